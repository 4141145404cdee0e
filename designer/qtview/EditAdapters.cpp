// The one-line edit and the memo.
#include "designer/qtview/Adapters.h"

#include "host/classes/StringList.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace rowfeed::designer {

namespace {

// The lines as the editor shows them: one line end between lines, none after the last.
QString lines_shown(const host::TStrings& lines) {
    QStringList shown;
    for (int i = 0; i < lines.Count(); ++i)
        shown << QString::fromStdString(lines.Strings(i));
    return shown.join('\n');
}

// True when the editor's text splits into these lines, as typing it would give them; then
// the text stays as the user has it (a line end just typed at the end included).
bool shows_lines(const QString& text, const host::TStrings& lines) {
    host::TStringList typed;
    typed.SetText(text.toStdString());
    return typed.Text() == lines.Text();
}

}  // namespace

EditAdapter::EditAdapter(host::TEdit& control, QWidget& parent, FormView& view)
    : ControlAdapter(control, *new QLineEdit(&parent), view),
      edit_(control),
      widget_(static_cast<QLineEdit&>(widget())) {
    // textEdited, unlike textChanged, comes from the user only.
    QObject::connect(&widget_, &QLineEdit::textEdited, [this](const QString& text) {
        act([this, text] { edit_.TypeText(text.toStdString()); });
    });
}

void EditAdapter::show_text() {
    const QString text = QString::fromStdString(edit_.Text());
    if (widget_.text() != text)
        widget_.setText(text);
}

MemoAdapter::MemoAdapter(host::TMemo& control, QWidget& parent, FormView& view)
    : ControlAdapter(control, *new QPlainTextEdit(&parent), view),
      memo_(control),
      widget_(static_cast<QPlainTextEdit&>(widget())) {
    const bool scrolls_sideways = memo_.ScrollBars() == host::ssHorizontal || memo_.ScrollBars() == host::ssBoth;
    widget_.setLineWrapMode(scrolls_sideways ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    QObject::connect(&widget_, &QPlainTextEdit::textChanged, [this] {
        if (showing())
            return;
        act([this] { memo_.TypeText(widget_.toPlainText().toStdString()); });
    });
}

void MemoAdapter::show_text() {
    // Setting the text again would move the user's cursor to the start.
    if (!shows_lines(widget_.toPlainText(), *memo_.Lines()))
        widget_.setPlainText(lines_shown(*memo_.Lines()));
}

}  // namespace rowfeed::designer
