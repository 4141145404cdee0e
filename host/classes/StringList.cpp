// TStrings and TStringList: text lines with objects, change notification and sorting.
#include "host/classes/StringList.h"

#include "host/classes/Errors.h"
#include "host/classes/Filer.h"
#include "host/classes/Stream.h"
#include "host/sysutils/Strings.h"

#include <algorithm>

namespace host {

// ---- TStrings ----

TStrings::~TStrings() = default;

// Holds text lines with optional objects and converts them to and from plain text, comma text,
// name=value pairs, streams and stored forms. TStrings builds this on a descendant's Count, Get,
// Insert, Delete and Clear; TStringList supplies them over a vector and does some operations
// directly. TStringList edits check their arguments, then change the items between Changing and
// Changed, which stay silent while an update block is open. While FSorted is set the items must
// stay ordered by CompareStrings, since Find is a binary search, so adding a line takes its
// position from Find.
const TClassInfo& TStrings::StaticClassInfo() {
    static const TClassInfo Info("TStrings", &TPersistent::StaticClassInfo(), {}, {});
    return Info;
}

// Replaces by delete and insert, for storage with no direct way to overwrite a line. The object is
// read first because Delete drops it with the line, and the block merges the two edits into one
// notification.
void TStrings::Put(int Index, const std::string& S) {
    TObject* Object = GetObject(Index);
    BeginUpdate();
    Delete(Index);
    InsertObject(Index, S, Object);
    EndUpdate();
}

// A descendant without objects can keep this default and the next: every object reads as null and
// storing one does nothing, so the shared code still works for text.
TObject* TStrings::GetObject(int) const {
    return nullptr;
}

void TStrings::PutObject(int, TObject*) {}

// Put keeps the object already at a position, so lines and objects are swapped separately. S1 and
// O1 must be saved before position Index1 is overwritten.
void TStrings::Exchange(int Index1, int Index2) {
    BeginUpdate();
    const std::string S1 = Get(Index1);
    TObject* O1 = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, S1);
    PutObject(Index2, O1);
    EndUpdate();
}

// NewIndex is the position after the line has been taken out. With A B C D, Move(0, 2) deletes A
// to leave B C D, then inserts at 2 to give B C A D.
void TStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex)
        return;
    BeginUpdate();
    const std::string S = Get(CurIndex);
    TObject* Object = GetObject(CurIndex);
    Delete(CurIndex);
    InsertObject(NewIndex, S, Object);
    EndUpdate();
}

int TStrings::Add(const std::string& S) {
    const int Index = Count();
    Insert(Index, S);
    return Index;
}

// The object is attached at the position Add returned, not at the end, because an overridden Add
// may place the line elsewhere.
int TStrings::AddObject(const std::string& S, TObject* AObject) {
    const int Index = Add(S);
    PutObject(Index, AObject);
    return Index;
}

// Relies on Insert not calling back here. TStringList implements Insert through InsertObject, so
// it has to override this method too.
void TStrings::InsertObject(int Index, const std::string& S, TObject* AObject) {
    Insert(Index, S);
    PutObject(Index, AObject);
}

// Each line goes through AddObject, so a sorted target places it by its own order and applies its
// Duplicates rule.
void TStrings::AddStrings(const TStrings& Strings) {
    BeginUpdate();
    for (int I = 0; I < Strings.Count(); ++I)
        AddObject(Strings.Get(I), Strings.GetObject(I));
    EndUpdate();
}

// CompareStrings is virtual, so a descendant's case setting applies here and in IndexOfName.
int TStrings::IndexOf(std::string_view S) const {
    for (int I = 0; I < Count(); ++I)
        if (CompareStrings(Get(I), S) == 0)
            return I;
    return -1;
}

// Compares pointers; passing null finds the first line that has no object.
int TStrings::IndexOfObject(const TObject* AObject) const {
    for (int I = 0; I < Count(); ++I)
        if (GetObject(I) == AObject)
            return I;
    return -1;
}

namespace {
// The name of a name=value line; false when the line has no '='.
bool SplitName(const std::string& Line, std::string_view& Name) {
    const auto Eq = Line.find('=');
    if (Eq == std::string::npos)
        return false;
    // Name is a view into Line, so callers keep the line in a local for as long as they use it.
    // Only the first '=' splits: "a=b=c" has the name "a" and the value "b=c".
    Name = std::string_view(Line).substr(0, Eq);
    return true;
}
} // namespace

int TStrings::IndexOfName(std::string_view Name) const {
    for (int I = 0; I < Count(); ++I) {
        const std::string Line = Get(I);
        std::string_view LineName;
        if (SplitName(Line, LineName) && CompareStrings(LineName, Name) == 0)
            return I;
    }
    return -1;
}

std::string TStrings::Names(int Index) const {
    const std::string Line = Get(Index);
    std::string_view Name;
    return SplitName(Line, Name) ? std::string(Name) : std::string();
}

std::string TStrings::ValueFromIndex(int Index) const {
    const std::string Line = Get(Index);
    const auto Eq = Line.find('=');
    return Eq == std::string::npos ? std::string() : Line.substr(Eq + 1);
}

// A missing name and a line with nothing after its '=' both give an empty string; IndexOfName
// tells them apart.
std::string TStrings::Values(std::string_view Name) const {
    const int Index = IndexOfName(Name);
    return Index < 0 ? std::string() : ValueFromIndex(Index);
}

void TStrings::SetValues(std::string_view Name, const std::string& Value) {
    const int Index = IndexOfName(Name);
    if (Value.empty()) {
        if (Index >= 0)
            Delete(Index);
        return;
    }
    // The line is rebuilt with the caller's spelling of Name, so updating "Key=1" through "KEY"
    // under a case-blind comparison also changes the name's case.
    const std::string Line = std::string(Name) + "=" + Value;
    if (Index < 0)
        Add(Line);
    else
        Put(Index, Line);
}

std::string TStrings::Text() const {
    std::string Result;
    for (int I = 0; I < Count(); ++I) {
        Result += Get(I);
        Result += "\r\n";
    }
    return Result;
}

// Tracing "a\r\n\nb": the CR at 1 adds "a" and skips the LF at 2, the LF at 3 adds an empty line,
// and the rest from 4 adds "b".
void TStrings::SetText(std::string_view Value) {
    BeginUpdate();
    Clear();
    std::size_t Start = 0;
    for (std::size_t I = 0; I < Value.size(); ++I) {
        if (Value[I] != '\r' && Value[I] != '\n')
            continue;
        Add(std::string(Value.substr(Start, I - Start)));
        if (Value[I] == '\r' && I + 1 < Value.size() && Value[I + 1] == '\n')
            ++I;
        Start = I + 1;
    }
    // Text after the last line end is still a line; when the value ends with a line end, Start
    // equals the size and nothing more is added.
    if (Start < Value.size())
        Add(std::string(Value.substr(Start)));
    EndUpdate();
}

namespace {
// An empty line needs quotes because a list holding just one empty line would otherwise give empty
// text, which reads back as no lines.
bool NeedsQuotes(const std::string& S) {
    if (S.empty())
        return true;
    // The cast keeps bytes of 0x80 and above, as in UTF-8 text, from being negative where char is
    // signed and so counting as control characters.
    return std::any_of(S.begin(), S.end(), [](char C) {
        return static_cast<unsigned char>(C) <= ' ' || C == ',' || C == '"';
    });
}
} // namespace

// The lines a, b c and say "x" become a,"b c","say ""x""", which SetCommaText splits back into the
// same three lines.
std::string TStrings::CommaText() const {
    std::string Result;
    for (int I = 0; I < Count(); ++I) {
        if (I > 0)
            Result += ',';
        const std::string S = Get(I);
        if (!NeedsQuotes(S)) {
            Result += S;
            continue;
        }
        Result += '"';
        for (char C : S) {
            if (C == '"')
                Result += '"';
            Result += C;
        }
        Result += '"';
    }
    return Result;
}

// Blanks separate items as commas do, so a b,c gives three lines. Blanks around a comma belong to
// the separator, so a , b gives two.
void TStrings::SetCommaText(std::string_view Value) {
    auto IsBlank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
    BeginUpdate();
    Clear();
    std::size_t P = 0;
    while (P < Value.size() && IsBlank(Value[P]))
        ++P;
    while (P < Value.size()) {
        std::string Item;
        if (Value[P] == '"') {
            ++P;
            // A doubled quote stands for one quote and a single one closes the item. An item left
            // unclosed runs to the end of the value.
            while (P < Value.size()) {
                if (Value[P] == '"') {
                    if (P + 1 < Value.size() && Value[P + 1] == '"') {
                        Item += '"';
                        P += 2;
                        continue;
                    }
                    ++P;
                    break;
                }
                Item += Value[P++];
            }
        } else {
            // Between two commas this loop takes nothing and an empty item is added; the comma is
            // consumed below, so the outer loop still advances. Thus a,,b gives a, an empty line
            // and b.
            while (P < Value.size() && Value[P] != ',' && !IsBlank(Value[P]))
                Item += Value[P++];
        }
        Add(Item);
        while (P < Value.size() && IsBlank(Value[P]))
            ++P;
        if (P < Value.size() && Value[P] == ',') {
            ++P;
            while (P < Value.size() && IsBlank(Value[P]))
                ++P;
            // A comma at the very end is followed by one more empty item, which the outer loop
            // would not reach.
            if (P == Value.size())
                Add(std::string());
        }
    }
    EndUpdate();
}

// Uses exact string comparison whatever the case setting, and does not compare objects.
bool TStrings::Equals(const TStrings& Strings) const {
    if (Count() != Strings.Count())
        return false;
    for (int I = 0; I < Count(); ++I)
        if (Get(I) != Strings.Get(I))
            return false;
    return true;
}

void TStrings::BeginUpdate() {
    // Called while the count is still 0, because TStringList's Changing fires only at 0. EndUpdate
    // lowers the count before its call for the same reason. Blocks nest, so inner pairs just move
    // the count.
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate() {
    // An unmatched EndUpdate is ignored rather than taking the count below zero.
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0)
        SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(std::string_view S1, std::string_view S2) const {
    return AnsiCompareText(S1, S2);
}

// Takes everything from the current position to the end of the stream, so text followed by other
// data cannot be read back this way.
void TStrings::LoadFromStream(TStream& Stream) {
    const std::int64_t Remaining = Stream.Size() - Stream.Position();
    // A position past the end gives a negative remainder, which would become a huge size when
    // cast; it is clamped to 0. The buffer is then cut to the count Read returns.
    std::string Buffer(static_cast<std::size_t>(std::max<std::int64_t>(Remaining, 0)), '\0');
    Buffer.resize(static_cast<std::size_t>(Stream.Read(Buffer.data(), static_cast<std::int64_t>(Buffer.size()))));
    SetText(Buffer);
}

void TStrings::SaveToStream(TStream& Stream) const {
    const std::string S = Text();
    Stream.WriteBuffer(S.data(), static_cast<std::int64_t>(S.size()));
}

void TStrings::LoadFromFile(const std::string& FileName) {
    TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(Stream);
}

void TStrings::SaveToFile(const std::string& FileName) const {
    TFileStream Stream(FileName, fmCreate);
    SaveToStream(Stream);
}

void TStrings::Assign(const TPersistent* Source) {
    if (auto* Strings = dynamic_cast<const TStrings*>(Source)) {
        // Without this check, assigning a list to itself would clear the lines it is about to
        // copy.
        if (Strings == this)
            return;
        BeginUpdate();
        Clear();
        AddStrings(*Strings);
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}

// Both callbacks must keep the same layout: list begin, one string per line, list end. Objects are
// not written, and reading replaces the current lines inside one update block.
void TStrings::DefineProperties(TFiler& Filer) {
    auto Read = [this](TReader& Reader) {
        BeginUpdate();
        Clear();
        Reader.ReadListBegin();
        while (!Reader.EndOfList())
            Add(Reader.ReadString());
        Reader.ReadListEnd();
        EndUpdate();
    };
    auto Write = [this](TWriter& Writer) {
        Writer.WriteListBegin();
        for (int I = 0; I < Count(); ++I)
            Writer.WriteString(Get(I));
        Writer.WriteListEnd();
    };
    Filer.DefineProperty("Strings", Read, Write, Count() > 0);
}

// ---- TStringList ----

TStringList::~TStringList() {
    OnChange = nullptr;
    OnChanging = nullptr;
}

const TClassInfo& TStringList::StaticClassInfo() {
    static const TClassInfo Info("TStringList", &TStrings::StaticClassInfo(), {}, {});
    return Info;
}

void TStringList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EStringListError("List index out of bounds (%d)", {Index});
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TStringList::SetUpdateState(bool Updating) {
    if (Updating)
        Changing();
    else
        Changed();
}

std::string TStringList::Get(int Index) const {
    CheckIndex(Index);
    return FItems[static_cast<std::size_t>(Index)].S;
}

void TStringList::Put(int Index, const std::string& S) {
    // Overwriting a line in place could break the order that Find depends on. The checks come
    // before Changing, so a refused call fires no event.
    if (FSorted)
        throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(Index);
    Changing();
    FItems[static_cast<std::size_t>(Index)].S = S;
    Changed();
}

TObject* TStringList::GetObject(int Index) const {
    CheckIndex(Index);
    return FItems[static_cast<std::size_t>(Index)].Object;
}

// Allowed on a sorted list, since objects play no part in the order.
void TStringList::PutObject(int Index, TObject* AObject) {
    CheckIndex(Index);
    Changing();
    FItems[static_cast<std::size_t>(Index)].Object = AObject;
    Changed();
}

// An unsorted list appends and ignores Duplicates. A sorted one inserts where Find says: adding b
// to a, c gives position 1. With dupAccept an equal line goes in front of the existing ones.
int TStringList::AddObject(const std::string& S, TObject* AObject) {
    int Index = Count();
    if (FSorted && Find(S, Index)) {
        if (FDuplicates == dupIgnore)
            return Index;
        if (FDuplicates == dupError)
            throw EStringListError("Duplicates not allowed");
    }
    InsertItem(Index, S, AObject);
    return Index;
}

void TStringList::InsertObject(int Index, const std::string& S, TObject* AObject) {
    if (FSorted)
        throw EStringListError("Operation not allowed on sorted list");
    // Index may equal Count, which appends.
    if (Index < 0 || Index > Count())
        throw EStringListError("List index out of bounds (%d)", {Index});
    InsertItem(Index, S, AObject);
}

// Does no checks of its own; AddObject and InsertObject must pass an Index from 0 to Count, and on
// a sorted list one that keeps the order.
void TStringList::InsertItem(int Index, const std::string& S, TObject* AObject) {
    Changing();
    FItems.insert(FItems.begin() + Index, TItem{S, AObject});
    Changed();
}

void TStringList::Delete(int Index) {
    CheckIndex(Index);
    Changing();
    FItems.erase(FItems.begin() + Index);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list changes nothing, so no event fires.
    if (FItems.empty())
        return;
    Changing();
    FItems.clear();
    Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    std::swap(FItems[static_cast<std::size_t>(Index1)], FItems[static_cast<std::size_t>(Index2)]);
    Changed();
}

int TStringList::IndexOf(std::string_view S) const {
    if (!FSorted)
        return TStrings::IndexOf(S);
    int Index = 0;
    return Find(S, Index) ? Index : -1;
}

// Requires the items to be ordered by the current CompareStrings. Searching a, b, b, c for b: Mid
// 1 matches and High becomes 0, Mid 0 is smaller and Low becomes 1, so Index is 1, the first b.
bool TStringList::Find(std::string_view S, int& Index) const {
    int Low = 0;
    int High = Count() - 1;
    bool Found = false;
    while (Low <= High) {
        const int Mid = Low + (High - Low) / 2;
        const int C = CompareStrings(FItems[static_cast<std::size_t>(Mid)].S, S);
        if (C < 0) {
            Low = Mid + 1;
        } else {
            High = Mid - 1;
            if (C == 0)
                Found = true;               // keep going left to the first equal line
        }
    }
    Index = Low;
    return Found;
}

// The sort is stable, so lines that compare equal keep their relative order, and each object moves
// with its line.
void TStringList::SortItems(const std::function<bool(const TItem&, const TItem&)>& Less) {
    Changing();
    std::stable_sort(FItems.begin(), FItems.end(), Less);
    Changed();
}

void TStringList::Sort() {
    SortItems([this](const TItem& A, const TItem& B) { return CompareStrings(A.S, B.S) < 0; });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
    // Compare sees positions of the list as it stands, so sort a permutation first.
    std::vector<int> Order(FItems.size());
    for (std::size_t I = 0; I < Order.size(); ++I)
        Order[I] = static_cast<int>(I);
    std::stable_sort(Order.begin(), Order.end(),
                     [&](int A, int B) { return Compare(*this, A, B) < 0; });
    // Order holds old positions in their new sequence: c, a, b sorted alphabetically gives 1, 2,
    // 0. The result is built aside, so if Compare throws, the list is unchanged and no event has
    // fired.
    std::vector<TItem> Sorted;
    Sorted.reserve(FItems.size());
    for (int I : Order)
        Sorted.push_back(FItems[static_cast<std::size_t>(I)]);
    Changing();
    FItems = std::move(Sorted);
    Changed();
}

void TStringList::SetSorted(bool Value) {
    if (Value == FSorted)
        return;
    // Sorting comes before FSorted is set, so handlers fired by Sort still see Sorted() as false.
    // Turning sorting off leaves the lines where they are.
    if (Value)
        Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (Value == FCaseSensitive)
        return;
    // The flag must change before Sort, which compares through it; the old order may not suit the
    // new comparison, and Find would then miss lines.
    FCaseSensitive = Value;
    if (FSorted)
        Sort();
}

int TStringList::CompareStrings(std::string_view S1, std::string_view S2) const {
    return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

} // namespace host
