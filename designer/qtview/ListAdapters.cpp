// The drop-down list and the list box.
#include "designer/qtview/Adapters.h"

#include <QComboBox>
#include <QListWidget>

#include <algorithm>

namespace rowfeed::designer {

namespace {

QStringList items_of(const host::TStrings& items) {
    QStringList result;
    for (int i = 0; i < items.Count(); ++i)
        result << QString::fromStdString(items.Strings(i));
    return result;
}

}  // namespace

ComboBoxAdapter::ComboBoxAdapter(host::TComboBox& control, QWidget& parent, FormView& view)
    : ControlAdapter(control, *new QComboBox(&parent), view),
      combo_(control),
      widget_(static_cast<QComboBox&>(widget())) {
    // activated, unlike currentIndexChanged, comes from the user only.
    QObject::connect(&widget_, &QComboBox::activated, [this](int index) {
        act([this, index] { combo_.SelectItem(index); });
    });
}

// A zero key carries no character and is left unhandled; any other counts as handled, whatever the
// control makes of it.
bool ComboBoxAdapter::key_pressed(char key) {
    if (key == 0)
        return false;
    act([this, key] { combo_.PressKey(key); });
    return true;
}

void ComboBoxAdapter::show_items() {
    widget_.clear();
    widget_.addItems(items_of(*combo_.Items()));
    // Adding to an empty combo box makes Qt pick row 0, so the index is set last; an ItemIndex of
    // -1 then leaves nothing chosen.
    widget_.setCurrentIndex(combo_.ItemIndex());
}

void ComboBoxAdapter::show_selection() { widget_.setCurrentIndex(combo_.ItemIndex()); }

ListBoxAdapter::ListBoxAdapter(host::TListBox& control, QWidget& parent, FormView& view)
    : ControlAdapter(control, *new QListWidget(&parent), view),
      list_(control),
      widget_(static_cast<QListWidget&>(widget())) {
    widget_.setSelectionMode(list_.MultiSelect() ? QAbstractItemView::MultiSelection
                                                 : QAbstractItemView::SingleSelection);
    QObject::connect(&widget_, &QListWidget::itemClicked, [this](QListWidgetItem* item) {
        // The row is taken before the action, since clear() in show_items deletes the item while a
        // number stays usable.
        const int row = widget_.row(item);
        act([this, row] { list_.ClickItem(row); });
    });
}

bool ListBoxAdapter::key_pressed(char key) {
    if (key == 0)
        return false;
    act([this, key] { list_.PressKey(key); });
    return true;
}

// Moves the single selection and stops at the ends: with 5 items and ItemIndex 4, a step of 1
// clamps 5 to 4, clicks nothing and still returns true. From -1, a step of 1 gives row 0. An empty
// list leaves early, as clamp needs an upper bound no lower than 0.
bool ListBoxAdapter::step(int by) {
    const int count = list_.Items()->Count();
    if (list_.MultiSelect() || count == 0)
        return false;
    const int row = std::clamp(list_.ItemIndex() + by, 0, count - 1);
    if (row != list_.ItemIndex())
        act([this, row] { list_.ClickItem(row); });
    return true;
}

void ListBoxAdapter::show_items() {
    widget_.clear();
    widget_.addItems(items_of(*list_.Items()));
    show_selection();
}

void ListBoxAdapter::show_selection() {
    // The mode comes first: in single selection, selecting one item clears the others, which would
    // lose rows of a multiple selection.
    widget_.setSelectionMode(list_.MultiSelect() ? QAbstractItemView::MultiSelection
                                                 : QAbstractItemView::SingleSelection);
    for (int i = 0; i < widget_.count(); ++i)
        widget_.item(i)->setSelected(list_.Selected(i));
    // NoUpdate moves the current row without touching the selection just set.
    if (list_.ItemIndex() >= 0)
        widget_.setCurrentRow(list_.ItemIndex(), QItemSelectionModel::NoUpdate);
}

}  // namespace rowfeed::designer
