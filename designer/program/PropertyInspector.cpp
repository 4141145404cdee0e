// The inspector's rows and in-place editors.
#include "designer/program/PropertyInspector.h"

#include "designer/program/LinesDialog.h"
#include "host/classes/TypInfo.h"
#include "host/sysutils/ShowException.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace rowfeed::designer {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// How a string list reads in its row: its first line, and a mark when there are more.
QString lines_summary(const std::string& text) {
    // "a\r\nb" ends its first line at 1 and has further text at 3, so it reads "a" with the mark.
    // "a\r\n" has only line ends after 1 and reads plain "a".
    const auto end = text.find_first_of("\r\n");
    if (end == std::string::npos)
        return q(text);
    const bool more = text.find_first_not_of("\r\n", end) != std::string::npos;
    return q(text.substr(0, end)) + (more ? QString::fromUtf8(" \u2026") : QString());
}

// Shown text only: the list item keeps the empty string as its data, and that is what gets
// entered.
const char* const none_chosen = "(none)";

}  // namespace

PropertyInspector::PropertyInspector(Document& document, QWidget* parent)
    : QTableWidget(parent), document_(document) {
    setObjectName("inspector");
    setColumnCount(2);
    setHorizontalHeaderLabels({"Property", "Value"});
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMinimumWidth(300);
}

void PropertyInspector::show_component(host::TComponent* component) {
    // The pointer is borrowed. Before the component is destroyed, another one or null must be
    // shown here, since every later refresh or edit goes through it.
    component_ = component;
    refresh();
}

void PropertyInspector::refresh_later() {
    // Several requests before the event loop runs again end in a single rebuild.
    if (refresh_pending_)
        return;
    refresh_pending_ = true;
    // A rebuild deletes the editors, so it waits until the editor whose signal is being handled
    // has returned. With this as the timer's context, the call lapses if the inspector is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void PropertyInspector::refresh() {
    // Cleared before the rebuild, so that a request made while it runs is scheduled rather than
    // lost.
    refresh_pending_ = false;
    clearContents();
    // Dropping the rows also drops their cell widgets; no pointer from editor_of may be kept
    // across a refresh.
    setRowCount(0);
    if (!component_)
        return;
    const auto rows = property_rows(document_, *component_);
    setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        auto* name = new QTableWidgetItem(q(rows[i].name));
        name->setFlags(Qt::ItemIsEnabled);
        setItem(i, 0, name);
        QWidget* editor = make_editor(rows[i]);
        editor->setObjectName(q(rows[i].name));
        setCellWidget(i, 1, editor);
    }
}

QWidget* PropertyInspector::editor_of(const std::string& name) const {
    // Compares the name column's text, so it finds just the rows of the last refresh; after a
    // pending one has run, the answer may be a different widget.
    for (int i = 0; i < rowCount(); ++i)
        if (item(i, 0) && item(i, 0)->text() == q(name))
            return cellWidget(i, 1);
    return nullptr;
}

bool PropertyInspector::enter(const std::string& name, const std::string& text) {
    if (!component_)
        return false;
    bool done = false;
    // The refusal is shown here and goes no further, because the callers are Qt slots and an
    // exception must not travel through Qt's event loop. They learn of it from the result.
    try {
        set_property(document_, *component_, name, text);
        done = true;
    } catch (const std::exception& error) {
        host::ShowException(error);
    }
    // Needed after a failure too: the editor still holds the refused text, and the rebuild puts
    // the component's own value back.
    refresh_later();
    return done;
}

void PropertyInspector::edit_lines(const std::string& name) {
    if (!component_)
        return;
    // The text is read from the component now, not taken from the row, whose label may show just
    // the first line. An accepted text goes through enter and so gets the same error handling as a
    // typed one.
    LinesDialog dialog(q(component_->Name() + "." + name), q(host::GetPropText(*component_, name)), this);
    if (dialog.exec() == QDialog::Accepted)
        enter(name, dialog.text().toStdString());
}

void PropertyInspector::run_dialog(const std::string& name) {
    if (!component_)
        return;
    try {
        edit_property(document_, *component_, name);
    } catch (const std::exception& error) {
        host::ShowException(error);
    }
    // Runs whether or not the dialog raised an error, as it may have changed properties before
    // failing.
    refresh_later();
}

QWidget* PropertyInspector::with_button(const PropertyRow& row, const std::function<void()>& pressed) {
    auto* cell = new QWidget;
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(4, 0, 0, 0);
    auto* value = new QLabel(row.kind == EditorKind::lines ? lines_summary(row.value) : q(row.value), cell);
    value->setObjectName("value");
    auto* button = new QToolButton(cell);
    button->setObjectName("edit");
    button->setText("...");
    QObject::connect(button, &QToolButton::clicked, this, pressed);
    line->addWidget(value, 1);
    line->addWidget(button);
    return cell;
}

QWidget* PropertyInspector::make_editor(const PropertyRow& row) {
    // The handlers below copy the name, and where needed the row, because the row belongs to a
    // vector local to refresh that is gone by the time a signal arrives.
    const std::string name = row.name;
    switch (row.kind) {
    case EditorKind::text:
    case EditorKind::secret:
    case EditorKind::number:
    case EditorKind::set: {
        auto* edit = new QLineEdit;
        if (row.kind == EditorKind::secret) {
            // The value itself is never put into the editor.
            edit->setEchoMode(QLineEdit::Password);
            edit->setPlaceholderText(row.value.empty() ? QString() : QString("(set)"));
        } else {
            edit->setText(q(row.value));
        }
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this, edit, name, row] {
            const std::string text = edit->text().toStdString();
            // Merely leaving a field also finishes the edit, so an unchanged value must not be
            // entered. A secret's editor starts empty and cannot be compared with the value;
            // without the modified flag, tabbing through it would replace the secret with an empty
            // text.
            const bool unchanged = row.kind == EditorKind::secret ? !edit->isModified() : text == row.value;
            if (unchanged)
                return;
            // A message box about a refused value takes the focus, which would finish the
            // edit a second time; this editor is replaced once the value is entered anyway.
            edit->blockSignals(true);
            enter(name, text);
        });
        return edit;
    }
    case EditorKind::boolean: {
        auto* box = new QCheckBox(q(row.value));
        box->setChecked(row.value == "True");
        // clicked comes from the user only, so the setChecked above could not enter a value even
        // if it ran after the connection.
        QObject::connect(box, &QCheckBox::clicked, this,
                         [this, name](bool on) { enter(name, on ? "True" : "False"); });
        return box;
    }
    case EditorKind::choice:
    case EditorKind::reference: {
        auto* list = new QComboBox;
        for (const std::string& choice : row.choices)
            list->addItem(choice.empty() ? QString(none_chosen) : q(choice), q(choice));
        // A value missing from the choices gives index -1, which leaves the list with nothing
        // selected instead of showing a wrong choice.
        list->setCurrentIndex(list->findData(q(row.value)));
        // activated also comes when the user picks the current item again, hence the comparison
        // with the row's value before entering.
        QObject::connect(list, &QComboBox::activated, this, [this, list, name, row](int index) {
            const std::string chosen = list->itemData(index).toString().toStdString();
            if (chosen != row.value)
                enter(name, chosen);
        });
        return list;
    }
    case EditorKind::lines: return with_button(row, [this, name] { edit_lines(name); });
    case EditorKind::dialog: return with_button(row, [this, name] { run_dialog(name); });
    case EditorKind::read_only: break;
    }
    auto* shown = new QLabel(q(row.value));
    shown->setEnabled(false);
    return shown;
}

}  // namespace rowfeed::designer
