// TForm: a top-level window, headless. Its layout is a stored form read into it when it is
// made (LoadLayout); ShowModal runs it as a dialog.
//
// The modal loop belongs to whoever stands in for the screen: ShowModal positions the form,
// runs OnShow, hands the form to the application's modal driver (a test's script of user
// actions, or a renderer's event loop), and returns when the driver does. The form's result is
// the ModalResult a button or code set, or mrCancel when the driver ended without one (the
// window was closed). OnClose runs on every way out, also when OnShow or a user action raised,
// so a dialog always gives back what it took; the error then passes on.
#pragma once

#include "host/forms/StdCtrls.h"

#include <string_view>

namespace host {

enum TPosition { poDesigned, poScreenCenter };

class TForm : public TControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TPosition Position() const noexcept { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    TModalResult ModalResult() const noexcept { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }
    bool Modal() const noexcept { return FModal; }

    // The control with the focus; null when none has it.
    TControl* ActiveControl() const noexcept { return FActiveControl; }
    void SetActiveControl(TControl* Control);
    // The button that Enter clicks and the one that Escape clicks; null when none.
    TButton* DefaultButton() const;
    TButton* CancelButton() const;

    // Reads the stored form Text into this form. The text's top object must be of this
    // form's class or a class it derives from.
    void LoadLayout(std::string_view Text);

    TModalResult ShowModal();
    // Ends a modal run with mrCancel unless a result is set already.
    void Close();

    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

protected:
    // Enter clicks the default button and Escape the cancel button; every other key goes to
    // the control with the focus.
    void KeyPressed(char Key) override;

private:
    friend class TControl;
    void CentreOnScreen();
    TButton* FindButton(bool (TButton::*Flag)() const) const;

    TPosition FPosition = poDesigned;
    TModalResult FModalResult = mrNone;
    bool FModal = false;
    TControl* FActiveControl = nullptr;
};

} // namespace host
