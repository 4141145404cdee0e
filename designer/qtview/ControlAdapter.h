// One host control and the Qt widget that shows it. The adapter watches the control and
// copies every change of what it shows into the widget; the widget's user signals become the
// control's user actions (Click, TypeText, SelectItem ...), so the control's events run as
// the headless forms layer defines them and a dialog's handlers never know who draws them.
//
// A change copied into the widget must not come back as a user action: while the adapter
// writes to its widget it ignores the widget's signals.
#pragma once

#include "host/forms/Control.h"

#include <functional>
#include <memory>

class QWidget;

namespace rowfeed::designer {

class FormView;

class ControlAdapter {
public:
    ControlAdapter(host::TControl& control, QWidget& widget, FormView& view);
    virtual ~ControlAdapter();
    ControlAdapter(const ControlAdapter&) = delete;
    ControlAdapter& operator=(const ControlAdapter&) = delete;

    host::TControl& control() const noexcept { return control_; }
    QWidget& widget() const noexcept { return widget_; }
    // Where the control's own controls are put (a page's or a group's client area).
    virtual QWidget& client() const { return widget_; }

    // Copies an aspect of the control into the widget.
    void show(host::TControlAspect aspect);
    void show_all();

    // A key the user pressed on the widget, as the host knows keys (0: none it knows). True
    // when the adapter took it, so that Qt does nothing more with it.
    virtual bool key_pressed(char key);

protected:
    virtual void show_geometry();
    virtual void show_text() {}
    virtual void show_items() {}
    virtual void show_selection() {}
    virtual void show_state();

    // Runs a user action on the control through the form's view (errors shown, the modal
    // run ended when a result was set), then shows the control as it now is.
    void act(const std::function<void()>& action);
    bool showing() const noexcept { return showing_; }

private:
    host::TControl& control_;
    QWidget& widget_;
    FormView& view_;
    bool showing_ = false;
};

// The adapter of a host control, its widget made as a child of parent; null for a control
// kind that has no widget (the form itself is the view's window).
std::unique_ptr<ControlAdapter> make_adapter(host::TControl& control, ControlAdapter* parent,
                                             FormView& view);

}  // namespace rowfeed::designer
