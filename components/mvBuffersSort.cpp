// Sorting the record cache by one column, in place: the order of positions is sorted, the
// records never move.
//
// Each column type has one way its payloads order (PayloadOrderOf); a new type token adds a
// line there. The sort picks the comparison once and runs a quicksort specialised for it, so
// the comparison of two rows is a direct, inlined call. Numeric columns are sorted by their
// values taken out of the records once (money and numeric through DB-Library), so the sort
// runs over one contiguous array; texts and bytes are sorted by reference to their slots.
#include "components/mvBuffers.h"

#include "client/mvSQLdb.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace rowfeed {

using namespace mvSQLdb;

namespace {

enum class TPayloadOrder {
    None,        // no order known: refused
    UInt8,
    Int16,
    Int32,
    Int64,
    Float32,
    Float64,
    Text,        // zero-terminated, locale-aware and case-sensitive
    Bytes,       // the whole fixed-length payload, byte by byte
    VarBytes,    // a 16-bit length, then the bytes
    BlobLength,  // the value length kept in a text or image descriptor
    Converted,   // through DB-Library into a double
};

// Date-times are kept in the framework's buffer form (a double) whatever their column type;
// the nullable tokens carry their width in the payload size.
TPayloadOrder PayloadOrderOf(int ColumnType, int PayloadSize) {
    switch (ColumnType) {
    case SQLINT1: case SQLBIT: return TPayloadOrder::UInt8;
    case SQLINT2: return TPayloadOrder::Int16;
    case SQLINT4: return TPayloadOrder::Int32;
    case SQLINT8: return TPayloadOrder::Int64;
    case SQLFLT4: return TPayloadOrder::Float32;
    case SQLFLT8: case SQLDATETIME: case SQLDATETIM4: case SQLDATETIMN: case SQLDATETIME2:
        return TPayloadOrder::Float64;
    case SQLCHAR: case SQLVARCHAR: return TPayloadOrder::Text;
    case SQLBINARY: case SQLUNIQUE: return TPayloadOrder::Bytes;
    case SQLVARBINARY: return TPayloadOrder::VarBytes;
    case SQLTEXT: case SQLIMAGE: return TPayloadOrder::BlobLength;
    case SQLMONEY: case SQLMONEY4: case SQLMONEYN: case SQLDECIMAL: case SQLNUMERIC: return TPayloadOrder::Converted;
    case SQLINTN:
        switch (PayloadSize) {
        case 1: return TPayloadOrder::UInt8;
        case 2: return TPayloadOrder::Int16;
        case 4: return TPayloadOrder::Int32;
        case 8: return TPayloadOrder::Int64;
        default: return TPayloadOrder::None;
        }
    case SQLFLTN:
        return PayloadSize == 4 ? TPayloadOrder::Float32 : PayloadSize == 8 ? TPayloadOrder::Float64 : TPayloadOrder::None;
    default: return TPayloadOrder::None;
    }
}

template <class T>
T Load(const std::byte* Payload) noexcept {
    T Value;
    std::memcpy(&Value, Payload, sizeof Value);
    return Value;
}

template <class T>
int Order(T A, T B) noexcept {
    return A < B ? -1 : B < A ? 1 : 0;
}

int Sign(int Value) noexcept { return Value < 0 ? -1 : Value > 0 ? 1 : 0; }

// Compares two payloads of one kind; Size is the payload's length in bytes.
template <TPayloadOrder Kind>
struct TPayloadCompare {
    int Size = 0;

    int operator()(const std::byte* A, const std::byte* B) const {
        if constexpr (Kind == TPayloadOrder::UInt8)
            return Order(Load<std::uint8_t>(A), Load<std::uint8_t>(B));
        else if constexpr (Kind == TPayloadOrder::Int16)
            return Order(Load<std::int16_t>(A), Load<std::int16_t>(B));
        else if constexpr (Kind == TPayloadOrder::Int32)
            return Order(Load<std::int32_t>(A), Load<std::int32_t>(B));
        else if constexpr (Kind == TPayloadOrder::Int64)
            return Order(Load<std::int64_t>(A), Load<std::int64_t>(B));
        else if constexpr (Kind == TPayloadOrder::Float32)
            return Order(Load<float>(A), Load<float>(B));
        else if constexpr (Kind == TPayloadOrder::Float64)
            return Order(Load<double>(A), Load<double>(B));
        else if constexpr (Kind == TPayloadOrder::Text)
            return Sign(host::AnsiCompareStr(reinterpret_cast<const char*>(A), reinterpret_cast<const char*>(B)));
        else if constexpr (Kind == TPayloadOrder::Bytes)
            return Sign(std::memcmp(A, B, static_cast<std::size_t>(Size)));
        else if constexpr (Kind == TPayloadOrder::VarBytes) {
            const std::uint16_t LengthA = Load<std::uint16_t>(A), LengthB = Load<std::uint16_t>(B);
            const int Common = std::memcmp(A + 2, B + 2, std::min(LengthA, LengthB));
            return Common != 0 ? Sign(Common) : Order(LengthA, LengthB);
        } else if constexpr (Kind == TPayloadOrder::BlobLength)
            return Order(Load<std::int32_t>(A + 24), Load<std::int32_t>(B + 24));
        else
            return 0;
    }
};

// Two slots, null indicator first: a NULL before every value, two NULLs equal.
template <class PayloadCompare>
struct TSlotCompare {
    PayloadCompare Payload;

    int operator()(const std::byte* A, const std::byte* B) const {
        const bool HasA = A[0] == std::byte{1}, HasB = B[0] == std::byte{1};
        if (!HasA || !HasB)
            return static_cast<int>(HasA) - static_cast<int>(HasB);
        return Payload(A + 1, B + 1);
    }
};

// A money or numeric payload as the double DB-Library makes of it.
double ConvertedValue(const std::byte* Payload, int ColumnType, int PayloadSize) {
    double Value = 0;
    dbconvert(nullptr, ColumnType, reinterpret_cast<const BYTE*>(Payload), PayloadSize, SQLFLT8,
              reinterpret_cast<BYTE*>(&Value), sizeof Value);
    return Value;
}

// One position of the cache while it is sorted: its record's slot number and either where
// its sort column is (texts and bytes) or the column's value itself (numbers, which then
// compare without touching the records: the sort runs over one contiguous array).
struct TSlotEntry {
    const std::byte* Slot;
    std::uint32_t Record;
};

template <class T>
struct TValueEntry {
    T Value;
    std::uint32_t Record;
    bool HasValue;
};

template <class Compare>
struct TSlotEntryCompare {
    Compare Slots;
    int operator()(const TSlotEntry& A, const TSlotEntry& B) const { return Slots(A.Slot, B.Slot); }
};

// A NULL before every value, two NULLs equal.
struct TValueEntryCompare {
    template <class T>
    int operator()(const TValueEntry<T>& A, const TValueEntry<T>& B) const {
        if (!A.HasValue || !B.HasValue)
            return static_cast<int>(A.HasValue) - static_cast<int>(B.HasValue);
        return Order(A.Value, B.Value);
    }
};

template <class Compare>
struct TReversed {
    Compare Inner;
    template <class E>
    int operator()(const E& A, const E& B) const { return Inner(B, A); }
};

// Hoare's partition around a copy of the middle entry. The smaller part is sorted by
// recursion and the larger one by the loop, so the depth of recursion stays logarithmic
// whatever the data.
template <class Entry, class Compare>
void QuickSort(Entry* Entries, int L, int R, const Compare& Cmp) {
    while (L < R) {
        int I = L, J = R;
        const Entry P = Entries[L + (R - L) / 2];
        do {
            while (Cmp(Entries[I], P) < 0)
                ++I;
            while (Cmp(Entries[J], P) > 0)
                --J;
            if (I <= J) {
                std::swap(Entries[I], Entries[J]);
                ++I;
                --J;
            }
        } while (I <= J);
        if (J - L < R - I) {
            if (L < J)
                QuickSort(Entries, L, J, Cmp);
            L = I;
        } else {
            if (I < R)
                QuickSort(Entries, I, R, Cmp);
            R = J;
        }
    }
}

template <class Entry, class Compare>
void SortEntries(std::vector<Entry>& Entries, const Compare& Cmp, TmvSortOrder Order) {
    if (Entries.size() < 2)
        return;
    const int Last = static_cast<int>(Entries.size()) - 1;
    if (Order == soAscending)
        QuickSort(Entries.data(), 0, Last, Cmp);
    else
        QuickSort(Entries.data(), 0, Last, TReversed<Compare>{Cmp});
}

template <TPayloadOrder Kind>
TSlotEntryCompare<TSlotCompare<TPayloadCompare<Kind>>> SlotEntryCompare(int PayloadSize) {
    return {{{PayloadSize}}};
}

// The value of a numeric slot, in the type its kind compares in.
template <class T>
T NumericValue(TPayloadOrder Kind, const std::byte* Payload, int ColumnType, int PayloadSize) {
    switch (Kind) {
    case TPayloadOrder::UInt8: return static_cast<T>(Load<std::uint8_t>(Payload));
    case TPayloadOrder::Int16: return static_cast<T>(Load<std::int16_t>(Payload));
    case TPayloadOrder::Int32: return static_cast<T>(Load<std::int32_t>(Payload));
    case TPayloadOrder::Int64: return static_cast<T>(Load<std::int64_t>(Payload));
    case TPayloadOrder::BlobLength: return static_cast<T>(Load<std::int32_t>(Payload + 24));
    case TPayloadOrder::Float32: return static_cast<T>(Load<float>(Payload));
    case TPayloadOrder::Float64: return static_cast<T>(Load<double>(Payload));
    case TPayloadOrder::Converted: return static_cast<T>(ConvertedValue(Payload, ColumnType, PayloadSize));
    default: return T{};
    }
}

// Kinds whose values fit 32 bits: sorted as one 64-bit word per row, the value (made
// unsigned, order kept) above the record number.
bool IsNarrowIntegral(TPayloadOrder Kind) {
    return Kind == TPayloadOrder::UInt8 || Kind == TPayloadOrder::Int16 || Kind == TPayloadOrder::Int32 ||
           Kind == TPayloadOrder::BlobLength;
}

bool IsIntegral(TPayloadOrder Kind) {
    return Kind == TPayloadOrder::UInt8 || Kind == TPayloadOrder::Int16 || Kind == TPayloadOrder::Int32 ||
           Kind == TPayloadOrder::Int64 || Kind == TPayloadOrder::BlobLength;
}

bool IsFloating(TPayloadOrder Kind) {
    return Kind == TPayloadOrder::Float32 || Kind == TPayloadOrder::Float64 || Kind == TPayloadOrder::Converted;
}

}  // namespace

bool TmvBuffers::IsSortable(int ColumnType, int PayloadSize) noexcept {
    return PayloadOrderOf(ColumnType, PayloadSize) != TPayloadOrder::None;
}

int TmvBuffers::CompareColumnValues(const std::byte* A, const std::byte* B, int ColumnType, int PayloadSize) {
    const bool HasA = A[0] == std::byte{1}, HasB = B[0] == std::byte{1};
    if (!HasA || !HasB)
        return static_cast<int>(HasA) - static_cast<int>(HasB);
    const int Size = PayloadSize;
    switch (PayloadOrderOf(ColumnType, PayloadSize)) {
    case TPayloadOrder::UInt8: return TPayloadCompare<TPayloadOrder::UInt8>{Size}(A + 1, B + 1);
    case TPayloadOrder::Int16: return TPayloadCompare<TPayloadOrder::Int16>{Size}(A + 1, B + 1);
    case TPayloadOrder::Int32: return TPayloadCompare<TPayloadOrder::Int32>{Size}(A + 1, B + 1);
    case TPayloadOrder::Int64: return TPayloadCompare<TPayloadOrder::Int64>{Size}(A + 1, B + 1);
    case TPayloadOrder::Float32: return TPayloadCompare<TPayloadOrder::Float32>{Size}(A + 1, B + 1);
    case TPayloadOrder::Float64: return TPayloadCompare<TPayloadOrder::Float64>{Size}(A + 1, B + 1);
    case TPayloadOrder::Text: return TPayloadCompare<TPayloadOrder::Text>{Size}(A + 1, B + 1);
    case TPayloadOrder::Bytes: return TPayloadCompare<TPayloadOrder::Bytes>{Size}(A + 1, B + 1);
    case TPayloadOrder::VarBytes: return TPayloadCompare<TPayloadOrder::VarBytes>{Size}(A + 1, B + 1);
    case TPayloadOrder::BlobLength: return TPayloadCompare<TPayloadOrder::BlobLength>{Size}(A + 1, B + 1);
    case TPayloadOrder::Converted:
        return Order(ConvertedValue(A + 1, ColumnType, Size), ConvertedValue(B + 1, ColumnType, Size));
    case TPayloadOrder::None: break;
    }
    throw host::EListError("Values of column type %d have no order", {ColumnType});
}

namespace {

// Sorts the values of the slots (in cache order) and hands back the records in their order.
template <class T>
std::vector<std::uint32_t> SortByValue(const std::vector<TSlotEntry>& Slots, TPayloadOrder Kind, int ColumnType,
                                       int PayloadSize, TmvSortOrder Order) {
    std::vector<TValueEntry<T>> Entries(Slots.size());
    for (std::size_t I = 0; I < Slots.size(); ++I) {
        const bool HasValue = Slots[I].Slot[0] == std::byte{1};
        Entries[I] = {HasValue ? NumericValue<T>(Kind, Slots[I].Slot + 1, ColumnType, PayloadSize) : T{},
                      Slots[I].Record, HasValue};
    }
    SortEntries(Entries, TValueEntryCompare{}, Order);
    std::vector<std::uint32_t> Records(Entries.size());
    for (std::size_t I = 0; I < Entries.size(); ++I)
        Records[I] = Entries[I].Record;
    return Records;
}

struct TWordCompare {
    int operator()(std::uint64_t A, std::uint64_t B) const { return Order(A, B); }
};

// NULLs apart (they are equal among themselves), the values as packed words.
std::vector<std::uint32_t> SortByWord(const std::vector<TSlotEntry>& Slots, TPayloadOrder Kind, int ColumnType,
                                      int PayloadSize, TmvSortOrder Order) {
    std::vector<std::uint32_t> Nulls;
    std::vector<std::uint64_t> Words;
    Words.reserve(Slots.size());
    for (const TSlotEntry& E : Slots) {
        if (E.Slot[0] != std::byte{1}) {
            Nulls.push_back(E.Record);
            continue;
        }
        const auto Value = NumericValue<std::int64_t>(Kind, E.Slot + 1, ColumnType, PayloadSize);
        const auto Biased = static_cast<std::uint64_t>(Value - INT32_MIN);
        Words.push_back(Biased << 32 | E.Record);
    }
    SortEntries(Words, TWordCompare{}, Order);
    std::vector<std::uint32_t> Records;
    Records.reserve(Slots.size());
    if (Order == soAscending)
        Records = Nulls;
    for (const std::uint64_t W : Words)
        Records.push_back(static_cast<std::uint32_t>(W));
    if (Order == soDescending)
        Records.insert(Records.end(), Nulls.begin(), Nulls.end());
    return Records;
}

std::vector<std::uint32_t> SortBySlot(std::vector<TSlotEntry>& Slots, TPayloadOrder Kind, int PayloadSize,
                                      TmvSortOrder Order) {
    switch (Kind) {
    case TPayloadOrder::Text: SortEntries(Slots, SlotEntryCompare<TPayloadOrder::Text>(PayloadSize), Order); break;
    case TPayloadOrder::Bytes: SortEntries(Slots, SlotEntryCompare<TPayloadOrder::Bytes>(PayloadSize), Order); break;
    case TPayloadOrder::VarBytes:
        SortEntries(Slots, SlotEntryCompare<TPayloadOrder::VarBytes>(PayloadSize), Order);
        break;
    default: break;
    }
    std::vector<std::uint32_t> Records(Slots.size());
    for (std::size_t I = 0; I < Slots.size(); ++I)
        Records[I] = Slots[I].Record;
    return Records;
}

}  // namespace

void TmvBuffers::SortBuffer(int ColumnType, int Offset, int PayloadSize, TmvSortOrder Order) {
    const TPayloadOrder Kind = PayloadOrderOf(ColumnType, PayloadSize);
    if (Kind == TPayloadOrder::None)
        throw host::EListError("Values of column type %d have no order", {ColumnType});
    // The records in the order they lie in memory, which reads them fastest; the order of
    // equal values is not kept anyway.
    std::vector<bool> Free(FSlotsUsed, false);
    for (const std::uint32_t Slot : FFree)
        Free[Slot] = true;
    std::vector<TSlotEntry> Slots;
    Slots.reserve(static_cast<std::size_t>(FCount));
    for (std::uint32_t Slot = 0; Slot < FSlotsUsed; ++Slot)
        if (!Free[Slot])
            Slots.push_back({SlotAddress(Slot) + Offset, Slot});
    std::vector<std::uint32_t> Records =
        IsNarrowIntegral(Kind) ? SortByWord(Slots, Kind, ColumnType, PayloadSize, Order)
        : IsIntegral(Kind) ? SortByValue<std::int64_t>(Slots, Kind, ColumnType, PayloadSize, Order)
        : IsFloating(Kind) ? SortByValue<double>(Slots, Kind, ColumnType, PayloadSize, Order)
                           : SortBySlot(Slots, Kind, PayloadSize, Order);
    MaterializeOrder();
    FOrder = std::move(Records);
}

}  // namespace rowfeed
