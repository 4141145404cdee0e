// TList: the framework's ordered list of untyped pointers. It owns nothing; owners of the
// pointed-to objects (a parameter collection, a component's children) free them themselves.
// Positions count from 0; a position outside the list raises EListError
// "List index out of bounds (%d)".
#pragma once

#include <functional>
#include <vector>

namespace host {

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// Compare two items for Sort: negative, zero or positive.
using TListSortCompare = std::function<int(void* Item1, void* Item2)>;

class TList {
public:
    TList() = default;
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    virtual ~TList();

    int Count() const noexcept { return static_cast<int>(FItems.size()); }
    // Growing fills with null; shrinking drops the tail (each dropped item is notified).
    void SetCount(int NewCount);
    int Capacity() const noexcept { return static_cast<int>(FItems.capacity()); }
    void SetCapacity(int NewCapacity);

    void* Items(int Index) const;
    void SetItems(int Index, void* Item);
    void* operator[](int Index) const { return Items(Index); }
    void* First() const { return Items(0); }
    void* Last() const { return Items(Count() - 1); }

    int Add(void* Item);
    void Insert(int Index, void* Item);          // Index may equal Count (appends)
    void Delete(int Index);
    // Removes the first occurrence; returns its former position or -1.
    int Remove(void* Item);
    // Takes the first occurrence out without deleting it; returns it, or null.
    void* Extract(void* Item);
    int IndexOf(const void* Item) const noexcept;
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    // Removes every null item.
    void Pack();
    void Sort(const TListSortCompare& Compare);
    virtual void Clear();

    // Called after an item is added and before one is deleted or extracted.
    virtual void Notify(void* Item, TListNotification Action);

    const std::vector<void*>& List() const noexcept { return FItems; }

private:
    void CheckIndex(int Index) const;
    std::vector<void*> FItems;
};

} // namespace host
