// The adapter base: geometry, enabled and visible states, focus, the guard against echoes,
// and the factory that picks each control kind's adapter.
#include "designer/qtview/ControlAdapter.h"

#include "designer/qtview/Adapters.h"
#include "designer/qtview/FormView.h"
#include "host/forms/ComCtrls.h"
#include "host/forms/StdCtrls.h"

#include <QDialog>
#include <QWidget>

namespace rowfeed::designer {

// The adapter keeps references only. Derived constructors create the widget as a child of a Qt
// parent, which deletes it; control, widget and view must all exist for as long as the adapter is
// used.
ControlAdapter::ControlAdapter(host::TControl& control, QWidget& widget, FormView& view)
    : control_(control), widget_(widget), view_(view) {
    widget_.setObjectName(QString::fromStdString(control.Name()));
}

ControlAdapter::~ControlAdapter() = default;

void ControlAdapter::show(host::TControlAspect aspect) {
    // Showing one aspect can set off another show of the same adapter. Restoring the earlier
    // value, not false, keeps the guard up until the outermost one is done.
    const bool was_showing = showing_;
    showing_ = true;
    try {
        switch (aspect) {
        case host::caGeometry: show_geometry(); break;
        case host::caText: show_text(); break;
        case host::caItems: show_items(); break;
        case host::caSelection: show_selection(); break;
        case host::caState: show_state(); break;
        case host::caFocus:
            // The check on the widget avoids a needless focus change when the focus came from the
            // widget in the first place.
            if (control_.Focused() && !widget_.hasFocus())
                widget_.setFocus(Qt::OtherFocusReason);
            break;
        }
    } catch (...) {
        // A guard left up would make act ignore every later user action on this control.
        showing_ = was_showing;
        throw;
    }
    showing_ = was_showing;
}

void ControlAdapter::show_all() {
    // Items come before the selection, which refers to them. Focus is left out, so refreshing a
    // control does not pull the focus to it.
    for (auto aspect : {host::caGeometry, host::caText, host::caItems, host::caSelection, host::caState})
        show(aspect);
}

void ControlAdapter::show_geometry() {
    widget_.setGeometry(control_.Left(), control_.Top(), control_.Width(), control_.Height());
}

void ControlAdapter::show_state() {
    widget_.setEnabled(control_.Enabled());
    widget_.setVisible(control_.Visible());
}

bool ControlAdapter::key_pressed(char key) {
    // Keys the widget turns into text or clicks itself: only the control's key handler sees
    // them first, and may swallow them.
    if (key == 0 || !control_.OnKeyPress)
        return false;
    // The handler gets the key by reference and swallows it by setting it to 0: 'a' left as 'a'
    // goes on to the widget, 'a' turned into 0 does not.
    char seen = key;
    bool swallowed = false;
    act([&] {
        control_.OnKeyPress(&control_, seen);
        swallowed = seen == 0;
    });
    return swallowed;
}

void ControlAdapter::act(const std::function<void()>& action) {
    if (showing_)
        return;
    view_.user_action(action);
    // Also reached after an action that failed with an error, since user_action catches it; the
    // widget, which Qt may already have changed, returns to the control's real state.
    show_all();
}

std::unique_ptr<ControlAdapter> make_adapter(host::TControl& control, ControlAdapter* parent, FormView& view) {
    QWidget* into = parent ? &parent->client() : static_cast<QWidget*>(&view.window());
    // The first cast that fits decides, so a class derived from another one tested here has to
    // come before its base.
    if (auto* c = dynamic_cast<host::TLabel*>(&control))
        return std::make_unique<LabelAdapter>(*c, *into, view);
    if (auto* c = dynamic_cast<host::TButton*>(&control))
        return std::make_unique<ButtonAdapter>(*c, *into, view);
    if (auto* c = dynamic_cast<host::TCheckBox*>(&control))
        return std::make_unique<CheckBoxAdapter>(*c, *into, view);
    if (auto* c = dynamic_cast<host::TGroupBox*>(&control))
        return std::make_unique<GroupBoxAdapter>(*c, *into, view);
    if (auto* c = dynamic_cast<host::TEdit*>(&control))
        return std::make_unique<EditAdapter>(*c, *into, view);
    if (auto* c = dynamic_cast<host::TMemo*>(&control))
        return std::make_unique<MemoAdapter>(*c, *into, view);
    if (auto* c = dynamic_cast<host::TComboBox*>(&control))
        return std::make_unique<ComboBoxAdapter>(*c, *into, view);
    if (auto* c = dynamic_cast<host::TListBox*>(&control))
        return std::make_unique<ListBoxAdapter>(*c, *into, view);
    if (auto* c = dynamic_cast<host::TPageControl*>(&control))
        return std::make_unique<PageControlAdapter>(*c, *into, view);
    if (auto* c = dynamic_cast<host::TTabSheet*>(&control)) {
        // A sheet can only be shown as a page of a tab widget; under any other parent it gets no
        // adapter.
        auto* pages = dynamic_cast<PageControlAdapter*>(parent);
        if (!pages)
            return nullptr;
        return std::make_unique<TabSheetAdapter>(*c, *pages, view);
    }
    // FormView::add_controls skips such a control together with everything inside it.
    return nullptr;
}

}  // namespace rowfeed::designer
