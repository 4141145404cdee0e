// Labels, buttons, check boxes and group boxes: the controls that show a caption.
#include "host/classes/TypInfo.h"
#include "host/forms/Form.h"
#include "host/forms/StdCtrls.h"

namespace host {

// Describes the caption controls' stored properties and carries out their user actions. Each class
// info is built once, on first use, on top of TControl's. A key press leads to Click, which does
// nothing unless the control can take the focus.
const TClassInfo& TLabel::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TLabel>("TLabel", &TControl::StaticClassInfo()).Build();
    return Info;
}

const TClassInfo& TGroupBox::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TGroupBox>("TGroupBox", &TControl::StaticClassInfo()).Build();
    return Info;
}

const TClassInfo& TButton::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TButton>("TButton", &TControl::StaticClassInfo())
            .Boolean("Default", &TButton::Default, &TButton::SetDefault, false)
            .Boolean("Cancel", &TButton::Cancel, &TButton::SetCancel, false)
            .Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult, mrNone)
            .Build();
    return Info;
}

void TButton::Click()
{
    if (!CanFocus())
        return;
    // The handler runs before FModalResult is read, so it can still change the result the form
    // receives. A button on no form just fires its event.
    FireClick();
    if (FModalResult != mrNone)
        if (TForm* Form = ParentForm())
            Form->SetModalResult(FModalResult);
}

void TButton::KeyPressed(char Key)
{
    if (Key == ' ' || Key == VK_RETURN)
        Click();
}

const TClassInfo& TCheckBox::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TCheckBox>("TCheckBox", &TControl::StaticClassInfo())
            .Boolean("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked, false)
            .Build();
    return Info;
}

void TCheckBox::SetChecked(bool Value)
{
    // Returning early when nothing changes keeps watchers quiet. OnClick is not fired here, so
    // code can set the state without running the handler.
    if (Value == FChecked)
        return;
    FChecked = Value;
    Changed(caSelection);
}

void TCheckBox::Click()
{
    if (!CanFocus())
        return;
    // The state flips first, so watchers and then OnClick see the new value.
    SetChecked(!FChecked);
    FireClick();
}

void TCheckBox::KeyPressed(char Key)
{
    // Enter does not toggle a check box, though it does press a button.
    if (Key == ' ')
        Click();
}

} // namespace host
