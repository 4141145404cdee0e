// The form: focus, default and cancel buttons, layout loading and the modal run.
#include "host/forms/Form.h"

#include "host/classes/Errors.h"
#include "host/classes/Streaming.h"
#include "host/classes/TypInfo.h"
#include "host/forms/Application.h"

namespace host {

const TClassInfo& TForm::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TForm>("TForm", &TControl::StaticClassInfo())
            .Enum("Position", &TForm::Position, &TForm::SetPosition,
                  {"poDesigned", "poScreenCenter"}, poDesigned)
            .Event("OnShow")
            .Event("OnClose")
            .Build();
    return Info;
}

TForm::TForm(TComponent* AOwner) : TControl(AOwner) { SetVisible(false); }

TForm::~TForm()
{
    // The controls go first, while this is still a form they can tell their focus to.
    DestroyComponents();
}

void TForm::SetActiveControl(TControl* Control)
{
    if (Control == FActiveControl)
        return;
    if (Control && (Control->ParentForm() != this || Control == this))
        throw EInvalidOperation("Control %s is not on form %s", {Control->Name(), Name()});
    if (Control && !Control->CanFocus())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    TControl* Old = FActiveControl;
    FActiveControl = Control;
    if (Old)
        Old->Changed(caFocus);
    if (Control)
        Control->Changed(caFocus);
}

TButton* TForm::FindButton(bool (TButton::*Flag)() const) const
{
    std::vector<TControl*> Pending = Controls();
    while (!Pending.empty()) {
        TControl* C = Pending.front();
        Pending.erase(Pending.begin());
        if (auto* B = dynamic_cast<TButton*>(C); B && (B->*Flag)() && B->CanFocus())
            return B;
        const auto Inner = C->Controls();
        Pending.insert(Pending.end(), Inner.begin(), Inner.end());
    }
    return nullptr;
}

TButton* TForm::DefaultButton() const { return FindButton(&TButton::Default); }
TButton* TForm::CancelButton() const { return FindButton(&TButton::Cancel); }

void TForm::LoadLayout(std::string_view Text)
{
    RegisterFormClasses();
    ReadComponentFromText(Text, *this);
}

void TForm::CentreOnScreen()
{
    const TApplication& App = Application();
    SetBounds((App.ScreenWidth() - Width()) / 2, (App.ScreenHeight() - Height()) / 2, Width(),
              Height());
}

TModalResult TForm::ShowModal()
{
    if (FModal)
        throw EInvalidOperation("Cannot make a visible window modal");
    if (FPosition == poScreenCenter)
        CentreOnScreen();
    FModalResult = mrNone;
    FModal = true;
    SetVisible(true);
    auto Finish = [this] {
        FModal = false;
        SetVisible(false);
        if (OnClose)
            OnClose(this);
    };
    try {
        if (OnShow)
            OnShow(this);
        Application().RunModal(*this);
    } catch (...) {
        try {
            Finish();
        } catch (...) {
        }
        throw;
    }
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
    Finish();
    return FModalResult;
}

void TForm::Close()
{
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
}

void TForm::KeyPressed(char Key)
{
    TButton* Button = Key == VK_RETURN ? DefaultButton() : Key == VK_ESCAPE ? CancelButton() : nullptr;
    const bool FocusTakesReturn = dynamic_cast<TMemo*>(FActiveControl) || dynamic_cast<TButton*>(FActiveControl);
    if (Button && !(Key == VK_RETURN && FocusTakesReturn)) {
        Button->Click();
        return;
    }
    if (FActiveControl)
        FActiveControl->PressKey(Key);
}

} // namespace host
