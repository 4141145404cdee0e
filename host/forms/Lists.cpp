// The list controls: the items and item index they share, the drop-down list and the list box
// with single or multiple selection.
#include "host/classes/TypInfo.h"
#include "host/forms/StdCtrls.h"
#include "host/sysutils/Strings.h"

namespace host {

const TClassInfo& TItemsControl::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TItemsControl>("TItemsControl", &TControl::StaticClassInfo())
            .Strings("Items", &TItemsControl::Items, &TItemsControl::SetItems)
            .Build();
    return Info;
}

TItemsControl::TItemsControl(TComponent* AOwner)
    : TControl(AOwner), FItems(std::make_unique<TStringList>())
{
    FItems->OnChange = [this](TObject*) { ItemsChanged(); };
}

TItemsControl::~TItemsControl() { FItems->OnChange = nullptr; }

void TItemsControl::SetItems(const TStrings* Value) { FItems->Assign(Value); }

void TItemsControl::CheckItem(int Index) const
{
    if (Index < 0 || Index >= FItems->Count())
        throw EListError("List index out of bounds (%d)", {Index});
}

void TItemsControl::SetItemIndex(int Value)
{
    if (Value != -1)
        CheckItem(Value);
    if (Value == FItemIndex)
        return;
    FItemIndex = Value;
    Changed(caSelection);
}

void TItemsControl::ItemsChanged()
{
    const bool HadSelection = FItemIndex != -1;
    FItemIndex = -1;
    Changed(caItems);
    if (HadSelection)
        Changed(caSelection);
}

const TClassInfo& TComboBox::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TComboBox>("TComboBox", &TItemsControl::StaticClassInfo())
            .Enum("Style", &TComboBox::Style, &TComboBox::SetStyle,
                  {"csDropDown", "csDropDownList"}, csDropDown)
            .Event("OnChange")
            .Build();
    return Info;
}

std::string TComboBox::Text() const { return FItemIndex < 0 ? std::string() : Items()->Strings(FItemIndex); }

void TComboBox::SelectItem(int Index)
{
    if (!CanFocus())
        return;
    CheckItem(Index);
    SetItemIndex(Index);
    FireClick();
    if (OnChange)
        OnChange(this);
}

void TComboBox::KeyPressed(char Key)
{
    if (static_cast<unsigned char>(Key) < 0x20)
        return;
    const int Count = Items()->Count();
    const std::string Initial(1, Key);
    for (int Step = 1; Step <= Count; ++Step) {
        const int I = (FItemIndex + Step + Count) % Count;
        const std::string Item = Items()->Strings(I);
        if (SameText(Item.substr(0, 1), Initial)) {
            SelectItem(I);
            return;
        }
    }
}

const TClassInfo& TListBox::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TListBox>("TListBox", &TItemsControl::StaticClassInfo())
            .Boolean("MultiSelect", &TListBox::MultiSelect, &TListBox::SetMultiSelect, false)
            .Boolean("Sorted", &TListBox::Sorted, &TListBox::SetSorted, false)
            .Build();
    return Info;
}

void TListBox::SetMultiSelect(bool Value)
{
    if (Value == FMultiSelect)
        return;
    FMultiSelect = Value;
    FSelected.assign(FSelected.size(), false);
    if (FItemIndex >= 0 && !FSelected.empty())
        FSelected[FItemIndex] = true;
    Changed(caSelection);
}

void TListBox::SetSorted(bool Value) { Items()->SetSorted(Value); }

void TListBox::SetItemIndex(int Value)
{
    if (Value != -1)
        CheckItem(Value);
    if (Value == FItemIndex)
        return;
    // Without multiple selection the item index is the selection.
    if (!FMultiSelect) {
        FSelected.assign(FSelected.size(), false);
        if (Value >= 0)
            FSelected[Value] = true;
    }
    FItemIndex = Value;
    Changed(caSelection);
}

bool TListBox::Selected(int Index) const
{
    CheckItem(Index);
    return FSelected[Index];
}

void TListBox::SetSelected(int Index, bool Value)
{
    CheckItem(Index);
    if (!FMultiSelect) {
        SetItemIndex(Value ? Index : (FItemIndex == Index ? -1 : FItemIndex));
        return;
    }
    if (FSelected[Index] == Value)
        return;
    FSelected[Index] = Value;
    Changed(caSelection);
}

int TListBox::SelCount() const
{
    int Count = 0;
    for (bool S : FSelected)
        Count += S ? 1 : 0;
    return Count;
}

std::vector<std::string> TListBox::SelectedItems() const
{
    std::vector<std::string> Result;
    for (int I = 0; I < static_cast<int>(FSelected.size()); ++I)
        if (FSelected[I])
            Result.push_back(Items()->Strings(I));
    return Result;
}

void TListBox::ClickItem(int Index)
{
    if (!CanFocus())
        return;
    CheckItem(Index);
    if (FMultiSelect) {
        FSelected[Index] = !FSelected[Index];
        FItemIndex = Index;
        Changed(caSelection);
    } else {
        SetItemIndex(Index);
    }
    FireClick();
}

void TListBox::ItemsChanged()
{
    FSelected.assign(Items()->Count(), false);
    TItemsControl::ItemsChanged();
}

} // namespace host
