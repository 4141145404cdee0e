// The control base: geometry, caption and state, parenthood through ownership, focus,
// watchers and keys.
#include "host/forms/Control.h"

#include "host/classes/Errors.h"
#include "host/classes/TypInfo.h"
#include "host/forms/Form.h"
#include "host/sysutils/Strings.h"

namespace host {

// Holds the state the controls share and reports its changes to watchers. A setter compares,
// stores and then calls Changed, so watchers read the new value and hear nothing when it is the
// same. Parent, form and child lookups are worked out from component ownership on each call, with
// no separate parent link to keep in step. User actions take another path, through PressKey and
// FireClick, to the event handlers.
const TClassInfo& TControl::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TControl>("TControl", &TComponent::StaticClassInfo())
            .Integer("Left", &TControl::Left, &TControl::SetLeft)
            .Integer("Top", &TControl::Top, &TControl::SetTop)
            .Integer("Width", &TControl::Width, &TControl::SetWidth)
            .Integer("Height", &TControl::Height, &TControl::SetHeight)
            .String("Caption", &TControl::Caption, &TControl::SetCaption)
            .Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled, true)
            .Boolean("Visible", &TControl::Visible, &TControl::SetVisible, true)
            .Event("OnClick")
            .Event("OnKeyPress")
            .Build();
    return Info;
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl()
{
    // A form must not keep pointing at a focused control that is going away.
    if (TForm* Form = ParentForm(); Form && Form != this && Form->ActiveControl() == this)
        Form->FActiveControl = nullptr;
}

// The four setters go through SetBounds to share its size check and its single notification.
void TControl::SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
void TControl::SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
void TControl::SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
void TControl::SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Checked before anything is stored, so a refused call leaves the geometry as it was. Zero
    // sizes are allowed.
    if (AWidth < 0 || AHeight < 0)
        throw EInvalidOperation("Control %s cannot have a negative size", {Name()});
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    // All four values are stored before the one notification, so a watcher does not see a
    // half-moved control.
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    Changed(caGeometry);
}

void TControl::SetCaption(const std::string& Value)
{
    if (Value == FCaption)
        return;
    FCaption = Value;
    Changed(caText);
}

void TControl::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    Changed(caState);
}

void TControl::SetVisible(bool Value)
{
    if (Value == FVisible)
        return;
    FVisible = Value;
    Changed(caState);
}

TControl* TControl::Parent() const { return dynamic_cast<TControl*>(Owner()); }

TForm* TControl::ParentForm() const
{
    // The climb starts at the control itself, which is why a form returns itself. It ends with
    // null at the first owner that is not a control.
    const TControl* C = this;
    while (C && !dynamic_cast<const TForm*>(C))
        C = C->Parent();
    return const_cast<TForm*>(static_cast<const TForm*>(C));
}

std::vector<TControl*> TControl::Controls() const
{
    std::vector<TControl*> Result;
    // Owned components that are not controls are skipped, so positions here can differ from those
    // in Components.
    for (int I = 0; I < ComponentCount(); ++I)
        if (auto* C = dynamic_cast<TControl*>(Components(I)))
            Result.push_back(C);
    return Result;
}

TControl* TControl::FindControl(std::string_view AName) const
{
    // The search is depth first: a match inside the first child is returned before a second child
    // of the same name is looked at. This control's own name is not tested.
    for (TControl* C : Controls()) {
        if (SameText(C->Name(), AName))
            return C;
        if (TControl* Deeper = C->FindControl(AName))
            return Deeper;
    }
    return nullptr;
}

bool TControl::Focused() const
{
    const TForm* Form = ParentForm();
    return Form && Form->ActiveControl() == this;
}

void TControl::SetFocus()
{
    TForm* Form = ParentForm();
    // A form is refused too, since it would become its own active control.
    if (!Form || Form == this)
        throw EInvalidOperation("Control %s lies on no form", {Name()});
    Form->SetActiveControl(this);
}

void TControl::PressKey(char Key)
{
    if (!CanFocus())
        return;
    // The handler gets the key by reference: turning 'a' into 'A' makes KeyPressed receive 'A',
    // and setting it to 0 stops the key here.
    if (OnKeyPress)
        OnKeyPress(this, Key);
    if (Key != 0)
        KeyPressed(Key);
}

void TControl::KeyPressed(char) {}

void TControl::Watch(TControlWatch Watcher) { FWatchers.push_back(std::move(Watcher)); }

void TControl::Changed(TControlAspect Aspect)
{
    // Watchers run in the order they were added. One must not call Watch on this same control from
    // here, as growing the vector would invalidate the loop.
    for (const auto& W : FWatchers)
        W(*this, Aspect);
}

void TControl::FireClick()
{
    if (OnClick)
        OnClick(this);
}

// ControlOf comes here both for a missing name and for a control of the wrong class, hence the
// wording that covers both.
void RaiseMissingControl(const TControl& Container, std::string_view AName, const std::string& ClassName)
{
    throw EComponentError("Control %s of %s not found or not a %s",
                          {std::string(AName), Container.Name(), ClassName});
}

} // namespace host
