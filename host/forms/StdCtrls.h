// The standard controls of a form: label, button, check box, one-line edit, multi-line edit,
// drop-down list, list box and group box. Each keeps what it shows as properties (published,
// so a stored form sets them) and offers the user's actions on it as methods, which fire the
// control's events; see Control.h for the rule that keeps the two apart.
#pragma once

#include "host/forms/Control.h"

#include <memory>
#include <vector>

namespace host {

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;

class TLabel : public TControl {
public:
    using TControl::TControl;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    bool CanFocus() const override { return false; }
};

// Clicking runs OnClick, then, when the handler did not raise, closes the form with the
// button's ModalResult (if any): a failing OK handler leaves the dialog open.
class TButton : public TControl {
public:
    using TControl::TControl;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool Default() const noexcept { return FDefault; }
    void SetDefault(bool Value) { FDefault = Value; }
    bool Cancel() const noexcept { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    TModalResult ModalResult() const noexcept { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }

    // The user clicks the button (nothing happens while it is disabled or hidden).
    void Click();

protected:
    void KeyPressed(char Key) override;

private:
    bool FDefault = false;
    bool FCancel = false;
    TModalResult FModalResult = mrNone;
};

class TCheckBox : public TControl {
public:
    using TControl::TControl;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool Checked() const noexcept { return FChecked; }
    void SetChecked(bool Value);
    // The user clicks the box: it toggles, then OnClick runs.
    void Click();

protected:
    void KeyPressed(char Key) override;

private:
    bool FChecked = false;
};

// A one-line edit. Typing replaces or extends the text and runs OnChange once per change.
class TEdit : public TControl {
public:
    using TControl::TControl;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& Text() const noexcept { return FText; }
    void SetText(const std::string& Value);
    void Clear() { SetText({}); }

    // The user replaces the whole text (select all, then type or paste).
    void TypeText(const std::string& Value);

    TNotifyEvent OnChange;

protected:
    // A printable key is appended, backspace removes the last character (a whole UTF-8
    // sequence), each a change of its own.
    void KeyPressed(char Key) override;

private:
    std::string FText;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A multi-line edit; its lines are a string list that code may change directly.
class TMemo : public TControl {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TStringList* Lines() const noexcept { return FLines.get(); }
    void SetLines(const TStrings* Value);
    TScrollStyle ScrollBars() const noexcept { return FScrollBars; }
    void SetScrollBars(TScrollStyle Value) { FScrollBars = Value; }

    // The user replaces the whole text; lines are split at line ends.
    void TypeText(const std::string& Value);

    TNotifyEvent OnChange;

private:
    std::unique_ptr<TStringList> FLines;
    TScrollStyle FScrollBars = ssNone;
};

// What the list controls share: their items and the item index (-1: none). Changing the
// items from code leaves no item selected.
class TItemsControl : public TControl {
public:
    explicit TItemsControl(TComponent* AOwner);
    ~TItemsControl() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TStringList* Items() const noexcept { return FItems.get(); }
    void SetItems(const TStrings* Value);
    int ItemIndex() const noexcept { return FItemIndex; }
    // -1 selects nothing; any other index outside the items raises EListError.
    virtual void SetItemIndex(int Value);

protected:
    void CheckItem(int Index) const;
    virtual void ItemsChanged();
    int FItemIndex = -1;

private:
    std::unique_ptr<TStringList> FItems;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

// A drop-down list. In the csDropDownList style its text is always the selected item's.
class TComboBox : public TItemsControl {
public:
    using TItemsControl::TItemsControl;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TComboBoxStyle Style() const noexcept { return FStyle; }
    void SetStyle(TComboBoxStyle Value) { FStyle = Value; }
    std::string Text() const;

    // The user picks an item from the list: OnClick, then OnChange.
    void SelectItem(int Index);

    TNotifyEvent OnChange;

protected:
    // A printable key picks the next item that starts with it, as the user would.
    void KeyPressed(char Key) override;

private:
    TComboBoxStyle FStyle = csDropDown;
};

// A list. With MultiSelect each click toggles the item clicked; without it a click selects
// that item alone. A sorted list keeps its items in order as they are added.
class TListBox : public TItemsControl {
public:
    using TItemsControl::TItemsControl;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool MultiSelect() const noexcept { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    bool Sorted() const { return Items()->Sorted(); }
    void SetSorted(bool Value);

    void SetItemIndex(int Value) override;
    bool Selected(int Index) const;
    void SetSelected(int Index, bool Value);
    int SelCount() const;
    // The selected items' texts, in list order.
    std::vector<std::string> SelectedItems() const;

    // The user clicks an item, then OnClick runs.
    void ClickItem(int Index);

protected:
    void ItemsChanged() override;

private:
    bool FMultiSelect = false;
    std::vector<bool> FSelected;
};

// A frame with a caption around the controls it holds.
class TGroupBox : public TControl {
public:
    using TControl::TControl;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    bool CanFocus() const override { return false; }
};

// Registers the control classes (these, the page control's and the form's) with the class
// registry, so stored forms can create them by name. Safe to call more than once.
void RegisterFormClasses();

} // namespace host
