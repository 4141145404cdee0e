// The form's window: building the adapters, routing keys and focus, and the modal run.
#include "designer/qtview/FormView.h"

#include "designer/qtview/Adapters.h"
#include "host/forms/Application.h"
#include "host/sysutils/ShowException.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>

namespace rowfeed::designer {

namespace {

// A key as the forms layer knows keys; 0 for one it has no code for.
char host_key(const QKeyEvent& event) {
    // These keys are matched by code first, because their text is a control character that the
    // range check below would turn into 0.
    switch (event.key()) {
    case Qt::Key_Backspace: return host::VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return host::VK_RETURN;
    case Qt::Key_Escape: return host::VK_ESCAPE;
    default: break;
    }
    // Only a single printable ASCII character passes: "a" is one byte and is returned, "é" is two
    // bytes in UTF-8 and gives 0, as does Delete's 0x7F.
    const QByteArray text = event.text().toUtf8();
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7F)
        return text[0];
    return 0;
}

// The dialog that holds the widgets but leaves decisions to the form. Enter, Escape and closing
// would otherwise trigger QDialog's own default button and rejection, bypassing the form's
// handlers and its modal result.
class Window : public QDialog {
public:
    Window(FormView& view, QWidget* parent) : QDialog(parent), view_(view) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const char key = host_key(*event);
        if (key == host::VK_RETURN || key == host::VK_ESCAPE) {
            view_.user_action([this, key] { view_.form().PressKey(key); });
            return;
        }
        QDialog::keyPressEvent(event);
    }
    // Closing the window from its title bar arrives here as well, through QDialog's close event.
    // The base version is not called, so the window stays until the form agrees.
    void reject() override { view_.close_requested(); }

private:
    FormView& view_;
};

// Keys and focus of one control's widget.
class WidgetEvents : public QObject {
public:
    WidgetEvents(ControlAdapter& adapter, QObject* parent) : QObject(parent), adapter_(adapter) {}

    bool eventFilter(QObject*, QEvent* event) override {
        // The focus event is only observed; returning false lets the widget handle it as usual.
        if (event->type() == QEvent::FocusIn) {
            follow_focus();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto& key_event = static_cast<QKeyEvent&>(*event);
        // Arrow keys have no host code, so they are handled before the translation, and step's
        // result tells whether Qt should still see the key.
        if (auto* list = dynamic_cast<ListBoxAdapter*>(&adapter_)) {
            if (key_event.key() == Qt::Key_Up)
                return list->step(-1);
            if (key_event.key() == Qt::Key_Down)
                return list->step(1);
        }
        const char key = host_key(key_event);
        // Enter and Escape belong to the form (the dialog sees them when the widget does not
        // take them itself, as a memo takes Enter).
        if (key == host::VK_RETURN || key == host::VK_ESCAPE)
            return false;
        // True stops the event here. For a key without a host code the base adapter returns false,
        // and the widget handles it normally.
        return adapter_.key_pressed(key);
    }

private:
    void follow_focus() {
        host::TControl& control = adapter_.control();
        // The Focused test breaks the circle in which the control's focus moves the widget's
        // focus, whose event then leads back here.
        if (control.Focused() || !control.CanFocus() || !control.ParentForm())
            return;
        // Moving the focus can run the control's handlers, and an exception from them must not
        // pass through Qt's event delivery.
        try {
            control.SetFocus();
        } catch (const std::exception& error) {
            host::ShowException(error);
        }
    }

    ControlAdapter& adapter_;
};

}  // namespace

FormView::FormView(host::TForm& form, QWidget* parent)
    : form_(form), window_(std::make_unique<Window>(*this, parent)), alive_(std::make_shared<FormView*>(this)) {
    window_->setObjectName(QString::fromStdString(form.Name()));
    // The layouts are drawn for a small dialog font; a larger one would not fit their places.
    QFont font = window_->font();
    font.setPixelSize(11);
    window_->setFont(font);
    add_controls(form_, nullptr);
    // The form can outlive this view while its watcher stays registered. The watcher therefore
    // holds a weak reference, which no longer locks once the view is gone, and does nothing from
    // then on.
    std::weak_ptr<FormView*> alive = alive_;
    form_.Watch([alive](host::TControl&, host::TControlAspect aspect) {
        if (auto view = alive.lock())
            (*view)->show_form(aspect);
    });
    show_form(host::caGeometry);
    show_form(host::caText);
    // Done once the whole tree exists, so that each control's first display finds its parents and
    // children in place.
    for (auto& adapter : adapters_)
        adapter->show_all();
}

FormView::~FormView() {
    // The widgets go with the window; the adapters only refer to them.
    adapters_.clear();
    window_.reset();
}

// Walks the controls depth first, making each parent's adapter before those of its children, which
// need its client area. A control without an adapter is skipped with all it contains.
void FormView::add_controls(const host::TControl& container, ControlAdapter* parent) {
    for (host::TControl* control : container.Controls()) {
        auto adapter = make_adapter(*control, parent, *this);
        if (!adapter)
            continue;
        ControlAdapter* made = adapter.get();
        // The filter is a child of the widget it watches, so Qt deletes the two together.
        made->widget().installEventFilter(new WidgetEvents(*made, &made->widget()));
        std::weak_ptr<FormView*> alive = alive_;
        // The raw pointer survives growth of adapters_, since the vector moves only the owning
        // pointers, not the adapters. The weak reference keeps it from being used after the view
        // is gone.
        control->Watch([alive, made](host::TControl&, host::TControlAspect aspect) {
            if (alive.lock())
                made->show(aspect);
        });
        by_control_[control] = made;
        adapters_.push_back(std::move(adapter));
        add_controls(*control, made);
    }
}

void FormView::show_form(host::TControlAspect aspect) {
    if (aspect == host::caText) {
        window_->setWindowTitle(QString::fromStdString(form_.Caption()));
    } else if (aspect == host::caGeometry) {
        // The fixed size keeps the user from resizing a window whose controls have fixed places.
        window_->setFixedSize(form_.Width(), form_.Height());
        // A form at 0, 0 that is not centred has no position of its own, and the placement is left
        // to the window system. One with Left 200 is moved there.
        if (form_.Position() == host::poScreenCenter || form_.Left() != 0 || form_.Top() != 0)
            window_->move(form_.Left(), form_.Top());
    }
}

QWidget* FormView::widget_of(const host::TControl& control) const {
    const auto it = by_control_.find(&control);
    return it == by_control_.end() ? nullptr : &it->second->widget();
}

void FormView::focus_active_control() {
    if (host::TControl* active = form_.ActiveControl())
        if (QWidget* widget = widget_of(*active))
            widget->setFocus(Qt::OtherFocusReason);
}

void FormView::run_modal(const std::function<void(FormView&)>& on_shown) {
    // A result set beforehand means the run is already over; nothing is shown and on_shown is not
    // called.
    if (form_.ModalResult() != host::mrNone)
        return;
    // Set before anything is shown, because user_action ends the run only while this flag is up.
    running_ = true;
    window_->setModal(true);
    // The zero timer fires once events are processed, so the callback normally works on a window
    // that is already shown and running. It is dropped if the window is destroyed first.
    if (on_shown)
        QTimer::singleShot(0, window_.get(), [this, on_shown] { on_shown(*this); });
    window_->show();
    focus_active_control();
    window_->exec();
    running_ = false;
}

void FormView::user_action(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        host::ShowException(error);
    }
    // Checked after every action, failed ones included. done ends exec directly without passing
    // through reject, so ending the run does not ask the form to close again.
    if (running_ && form_.ModalResult() != host::mrNone)
        window_->done(form_.ModalResult());
}

void FormView::close_requested() {
    // The form may decline to close. During a modal run the result then stays mrNone, user_action
    // does not end the run, and the window remains open.
    user_action([this] { form_.Close(); });
    // Closed outside a modal run (a window shown for a picture): just hide it.
    if (!running_)
        window_->hide();
}

}  // namespace rowfeed::designer
