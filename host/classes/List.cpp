// TList: the untyped pointer list under the framework's collections.
#include "host/classes/List.h"

#include "host/classes/Errors.h"

#include <algorithm>

namespace host {

// Keeps an ordered vector of untyped pointers and reports changes through the virtual Notify,
// which a derived class can override to free or track its items. Adding, replacing and deleting
// change the vector first and notify afterwards, so a handler already sees the new state. A null
// item gets no added or deleted notification. Shrinking and clearing go through Delete, while
// exchanging, moving, packing and sorting notify nobody.
TList::~TList() {
    // The base Clear only: a derived Notify is already gone.
    FItems.clear();
}

void TList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (%d)", {Index});
}

void TList::SetCount(int NewCount) {
    if (NewCount < 0)
        throw EListError("List count out of bounds (%d)", {NewCount});
    // Going from 5 items to 2 deletes positions 4, 3 and 2 in that order, so each non-null item is
    // notified. The resize below then matters just for growing, and its new nulls are not
    // notified.
    while (Count() > NewCount)
        Delete(Count() - 1);
    FItems.resize(static_cast<std::size_t>(NewCount), nullptr);
}

void TList::SetCapacity(int NewCapacity) {
    if (NewCapacity < Count())
        throw EListError("List capacity out of bounds (%d)", {NewCapacity});
    FItems.reserve(static_cast<std::size_t>(NewCapacity));
}

void* TList::Items(int Index) const {
    CheckIndex(Index);
    return FItems[static_cast<std::size_t>(Index)];
}

void TList::SetItems(int Index, void* Item) {
    CheckIndex(Index);
    void*& Slot = FItems[static_cast<std::size_t>(Index)];
    if (Slot == Item)
        return;
    // Both pointers are held outside the vector before notifying: a handler that resizes the list
    // would leave Slot dangling.
    void* Old = Slot;
    Slot = Item;
    if (Old)
        Notify(Old, lnDeleted);
    if (Item)
        Notify(Item, lnAdded);
}

int TList::Add(void* Item) {
    FItems.push_back(Item);
    if (Item)
        Notify(Item, lnAdded);
    return Count() - 1;
}

void TList::Insert(int Index, void* Item) {
    if (Index < 0 || Index > Count())
        throw EListError("List index out of bounds (%d)", {Index});
    FItems.insert(FItems.begin() + Index, Item);
    if (Item)
        Notify(Item, lnAdded);
}

void TList::Delete(int Index) {
    CheckIndex(Index);
    void* Item = FItems[static_cast<std::size_t>(Index)];
    FItems.erase(FItems.begin() + Index);
    if (Item)
        Notify(Item, lnDeleted);
}

int TList::Remove(void* Item) {
    const int Index = IndexOf(Item);
    if (Index >= 0)
        Delete(Index);
    return Index;
}

void* TList::Extract(void* Item) {
    const int Index = IndexOf(Item);
    if (Index < 0)
        return nullptr;
    FItems.erase(FItems.begin() + Index);
    Notify(Item, lnExtracted);
    return Item;
}

int TList::IndexOf(const void* Item) const noexcept {
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
}

void TList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FItems[static_cast<std::size_t>(Index1)], FItems[static_cast<std::size_t>(Index2)]);
}

void TList::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex)
        return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    // NewIndex counts positions after the removal: in [A, B, C, D], Move(0, 2) first leaves [B, C,
    // D], then gives [B, C, A, D].
    void* Item = FItems[static_cast<std::size_t>(CurIndex)];
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, Item);
}

void TList::Pack() {
    FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
}

void TList::Sort(const TListSortCompare& Compare) {
    // Items that compare as equal keep their order; Compare must be consistent, as the standard
    // sort requires.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&Compare](void* A, void* B) { return Compare(A, B) < 0; });
}

void TList::Clear() {
    while (!FItems.empty())
        Delete(Count() - 1);
    FItems.shrink_to_fit();
}

void TList::Notify(void*, TListNotification) {}

} // namespace host
