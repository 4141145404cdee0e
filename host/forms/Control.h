// TControl: the base of every visible element of a form, headless. A control has its place
// (Left, Top, Width, Height, in pixels of its parent's client area), its caption, its enabled
// and visible states, and its parent: the control that owns it in the component tree, so a
// stored form's nesting is both ownership and parenthood.
//
// Two kinds of change are kept apart, so that a renderer can mirror a control without ever
// feeding its own change back:
//   * every change of what a control shows (geometry, text, items, selection, checked state,
//     the active page, focus) is announced to its watchers with the aspect that changed,
//     whoever made it;
//   * the control's events (OnClick, OnChange, OnKeyPress) fire only for a user action,
//     which a renderer or a test performs through the user-action methods (Click, TypeText,
//     SelectItem, PressKey ...). Setting a property from code never runs a handler.
#pragma once

#include "host/classes/Component.h"
#include "host/classes/StringList.h"

#include <functional>
#include <string>
#include <vector>

namespace host {

class TForm;

enum TControlAspect {
    caGeometry,    // Left, Top, Width, Height
    caText,        // caption or edited text, a memo's lines
    caItems,       // the items of a list or a drop-down list
    caSelection,   // item index, selected items, checked state, the active page
    caState,       // enabled, visible
    caFocus        // the control gained or lost the focus
};

class TControl;
using TControlWatch = std::function<void(TControl& Control, TControlAspect Aspect)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    int Left() const noexcept { return FLeft; }
    void SetLeft(int Value);
    int Top() const noexcept { return FTop; }
    void SetTop(int Value);
    int Width() const noexcept { return FWidth; }
    void SetWidth(int Value);
    int Height() const noexcept { return FHeight; }
    void SetHeight(int Value);
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    const std::string& Caption() const noexcept { return FCaption; }
    void SetCaption(const std::string& Value);
    bool Enabled() const noexcept { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const noexcept { return FVisible; }
    void SetVisible(bool Value);

    // The owner when it is a control; null for a form or a control owned by anything else.
    TControl* Parent() const;
    // The form this control lies on (itself for a form); null when on none.
    TForm* ParentForm() const;
    // Controls it holds, in the order they were created (the stored form's order).
    std::vector<TControl*> Controls() const;
    // A control anywhere below this one by name, without regard to case; null when none.
    TControl* FindControl(std::string_view AName) const;

    bool Focused() const;
    // Gives this control the focus on its form.
    void SetFocus();
    virtual bool CanFocus() const { return FEnabled && FVisible; }

    // A key pressed while this control has the focus: OnKeyPress first (it may change or
    // zero the key), then what the control does with the key.
    void PressKey(char Key);

    // Registers a watcher of what this control shows; watchers live as long as the control.
    void Watch(TControlWatch Watcher);

    TNotifyEvent OnClick;
    TKeyPressEvent OnKeyPress;

protected:
    void Changed(TControlAspect Aspect);
    void FireClick();
    virtual void KeyPressed(char Key);

private:
    friend class TForm;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 0;
    int FHeight = 0;
    std::string FCaption;
    bool FEnabled = true;
    bool FVisible = true;
    std::vector<TControlWatch> FWatchers;
};

// The key codes a form or a control reacts to.
inline constexpr char VK_BACK = 8;
inline constexpr char VK_RETURN = 13;
inline constexpr char VK_ESCAPE = 27;

// The named control of a form or a container, of the expected class. Raises
// EComponentError "Control %s of %s not found or not a %s" otherwise, so a layout that lacks
// what its form's code needs fails when the form is made, never later.
template <class T>
T& ControlOf(const TControl& Container, std::string_view AName);

[[noreturn]] void RaiseMissingControl(const TControl& Container, std::string_view AName,
                                      const std::string& ClassName);

template <class T>
T& ControlOf(const TControl& Container, std::string_view AName)
{
    auto* Found = dynamic_cast<T*>(Container.FindControl(AName));
    if (!Found)
        RaiseMissingControl(Container, AName, T::StaticClassInfo().ClassName());
    return *Found;
}

} // namespace host
