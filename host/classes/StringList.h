// TStrings, the framework's abstract list of text lines each with an optional object, and
// TStringList, its ordinary implementation.
//
// Text is each line followed by a carriage return and a line feed; setting Text splits at
// CR LF, at a lone CR and at a lone LF, and a final line end adds no empty line. IndexOf,
// IndexOfName, Values and Find compare without regard to case unless CaseSensitive is set
// (on a TStringList), with the host's locale-aware comparison. Positions count from 0; a
// position outside the list raises EStringListError "List index out of bounds (%d)".
//
// Change notification: every change fires OnChanging before and OnChange after it. Between
// BeginUpdate and the matching EndUpdate nothing fires until the block ends; then
// OnChanging has fired once (at the first BeginUpdate) and OnChange fires once at the last
// EndUpdate. Assign, AddStrings, SetText and SetCommaText each run as one update block, so a
// list told to notify its owner of changes (a query's SQL text) hears of them once.
//
// A TStrings is a persistent object: stored forms write it as Prop.Strings = ( 'line' ... ).
#pragma once

#include "host/classes/Persistent.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class TStream;

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TStrings : public TPersistent {
public:
    TStrings() = default;
    ~TStrings() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The storage a descendant provides.
    virtual int Count() const = 0;
    virtual std::string Get(int Index) const = 0;
    virtual void Put(int Index, const std::string& S);
    virtual TObject* GetObject(int Index) const;
    virtual void PutObject(int Index, TObject* AObject);
    virtual void Insert(int Index, const std::string& S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int Index1, int Index2);
    virtual void Move(int CurIndex, int NewIndex);

    // Returns the position of the new line (a sorted list chooses it).
    virtual int Add(const std::string& S);
    virtual int AddObject(const std::string& S, TObject* AObject);
    void Append(const std::string& S) { Add(S); }
    virtual void InsertObject(int Index, const std::string& S, TObject* AObject);
    virtual void AddStrings(const TStrings& Strings);

    std::string Strings(int Index) const { return Get(Index); }
    void SetStrings(int Index, const std::string& S) { Put(Index, S); }
    std::string operator[](int Index) const { return Get(Index); }
    TObject* Objects(int Index) const { return GetObject(Index); }
    void SetObjects(int Index, TObject* AObject) { PutObject(Index, AObject); }

    virtual int IndexOf(std::string_view S) const;
    int IndexOfObject(const TObject* AObject) const;
    // Lines of the form name=value: the position of the first whose name matches, or -1.
    int IndexOfName(std::string_view Name) const;
    // The part before the first '=', empty for a line without one.
    std::string Names(int Index) const;
    std::string Values(std::string_view Name) const;
    std::string ValueFromIndex(int Index) const;
    // Sets name=value, adding the line when absent; an empty value deletes the line.
    void SetValues(std::string_view Name, const std::string& Value);

    virtual std::string Text() const;
    virtual void SetText(std::string_view Value);
    // Lines separated by commas; a line holding a blank, comma, quote or control character is
    // written in double quotes with inner quotes doubled.
    std::string CommaText() const;
    void SetCommaText(std::string_view Value);

    // Same count and the same lines in the same order (exact comparison).
    virtual bool Equals(const TStrings& Strings) const;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const noexcept { return FUpdateCount; }

    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;

    // A TStrings source copies lines and objects; anything else is the inherited error.
    void Assign(const TPersistent* Source) override;
    // Writes and reads the "Strings" list of stored forms.
    void DefineProperties(TFiler& Filer) override;

protected:
    // Called with true when the outermost update block begins and false when it ends.
    virtual void SetUpdateState(bool Updating);
    // Compares two lines the way IndexOf does; TStringList honours CaseSensitive.
    virtual int CompareStrings(std::string_view S1, std::string_view S2) const;

private:
    int FUpdateCount = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Compare two positions of the list for CustomSort.
using TStringListSortCompare = std::function<int(const class TStringList& List, int Index1, int Index2)>;

class TStringList : public TStrings {
public:
    TStringList() = default;
    ~TStringList() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    int Count() const override { return static_cast<int>(FItems.size()); }
    std::string Get(int Index) const override;
    void Put(int Index, const std::string& S) override;       // not on a sorted list
    TObject* GetObject(int Index) const override;
    void PutObject(int Index, TObject* AObject) override;
    int Add(const std::string& S) override { return AddObject(S, nullptr); }
    // On a sorted list with dupIgnore, a line already present keeps its object.
    int AddObject(const std::string& S, TObject* AObject) override;
    void Insert(int Index, const std::string& S) override { InsertObject(Index, S, nullptr); }
    void InsertObject(int Index, const std::string& S, TObject* AObject) override;   // not on a sorted list
    void Delete(int Index) override;
    void Clear() override;
    void Exchange(int Index1, int Index2) override;
    int IndexOf(std::string_view S) const override;           // binary search when sorted

    // On a sorted list: true when S is present, Index its position; otherwise Index is
    // where S would go. Uses the list's comparison; with duplicates, the first of them.
    bool Find(std::string_view S, int& Index) const;
    virtual void Sort();
    void CustomSort(const TStringListSortCompare& Compare);

    bool Sorted() const noexcept { return FSorted; }
    void SetSorted(bool Value);                               // sorting on when turned on
    TDuplicates Duplicates() const noexcept { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool CaseSensitive() const noexcept { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);                        // re-sorts a sorted list

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool Updating) override;
    int CompareStrings(std::string_view S1, std::string_view S2) const override;
    // Fire OnChanging / OnChange unless an update block is open.
    virtual void Changing();
    virtual void Changed();

private:
    struct TItem {
        std::string S;
        TObject* Object = nullptr;
    };
    void CheckIndex(int Index) const;
    void InsertItem(int Index, const std::string& S, TObject* AObject);
    void SortItems(const std::function<bool(const TItem&, const TItem&)>& Less);

    std::vector<TItem> FItems;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
    bool FCaseSensitive = false;
};

} // namespace host
