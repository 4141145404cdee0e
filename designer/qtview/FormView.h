// The window of one host form: a dialog with a widget for each of the form's controls at the
// form's size and the controls' places, kept in step with the form both ways while it lives.
// It is made for a modal run (see QtHost) or for a picture of the form.
//
// Enter and Escape go to the form, which clicks its default or cancel button as the forms
// layer defines; closing the window closes the form. A user action that raises shows the
// error and leaves the dialog open, as a failing OK handler must.
#pragma once

#include "host/forms/Form.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QDialog;
class QWidget;

namespace rowfeed::designer {

class ControlAdapter;

class FormView {
public:
    explicit FormView(host::TForm& form, QWidget* parent = nullptr);
    ~FormView();
    FormView(const FormView&) = delete;
    FormView& operator=(const FormView&) = delete;

    host::TForm& form() const noexcept { return form_; }
    QDialog& window() const noexcept { return *window_; }
    // The widget that shows a control of the form; null for one it does not show.
    QWidget* widget_of(const host::TControl& control) const;
    template <class W>
    W& widget_as(const host::TControl& control) const { return dynamic_cast<W&>(*widget_of(control)); }

    // Shows the window modally until the form has a result or the window is closed.
    // on_shown runs once the window is up, inside the modal loop (a script of user actions).
    void run_modal(const std::function<void(FormView&)>& on_shown = {});

    // Runs a user action on the form and ends the modal run when it set a result.
    void user_action(const std::function<void()>& action);
    // The user closed the window.
    void close_requested();

private:
    void add_controls(const host::TControl& container, ControlAdapter* parent);
    void show_form(host::TControlAspect aspect);
    void focus_active_control();

    host::TForm& form_;
    std::unique_ptr<QDialog> window_;
    std::vector<std::unique_ptr<ControlAdapter>> adapters_;
    std::map<const host::TControl*, ControlAdapter*> by_control_;
    // Watchers live as long as their controls, which may outlive this view: they hold only
    // this token's weak side.
    std::shared_ptr<FormView*> alive_;
    bool running_ = false;
};

}  // namespace rowfeed::designer
