// Sorting the record cache by one column, in place: the order of positions is sorted, the
// records never move.
//
// Each column type has one way its payloads order (PayloadOrderOf); a new type token adds a
// line there. The sort picks the comparison once and runs a quicksort specialised for it, so
// the comparison of two rows is a direct, inlined call. Payloads that need DB-Library to
// become comparable (money, numeric) are converted once per row before the sort, never once
// per comparison.
#include "components/mvBuffers.h"

#include "client/mvSQLdb.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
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
    case SQLFLT4: return TPayloadOrder::Float32;
    case SQLFLT8: case SQLDATETIME: case SQLDATETIM4: case SQLDATETIMN: return TPayloadOrder::Float64;
    case SQLCHAR: case SQLVARCHAR: return TPayloadOrder::Text;
    case SQLBINARY: return TPayloadOrder::Bytes;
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
        else if constexpr (Kind == TPayloadOrder::Float64 || Kind == TPayloadOrder::Converted)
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

// One position of the cache: its record's slot number and where its sort column is.
struct TSortEntry {
    const std::byte* Slot;
    std::uint32_t Record;
};

// Hoare's partition around the middle entry's value, whose slot pointer stays valid while
// entries are exchanged. The smaller part is sorted by recursion and the larger one by the
// loop, so the depth of recursion stays logarithmic whatever the data.
template <class Compare>
void QuickSort(TSortEntry* Entries, int L, int R, const Compare& Cmp) {
    while (L < R) {
        int I = L, J = R;
        const std::byte* P = Entries[L + (R - L) / 2].Slot;
        do {
            while (Cmp(Entries[I].Slot, P) < 0)
                ++I;
            while (Cmp(Entries[J].Slot, P) > 0)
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

template <class Compare>
struct TReversed {
    Compare Inner;
    int operator()(const std::byte* A, const std::byte* B) const { return Inner(B, A); }
};

template <TPayloadOrder Kind>
void SortEntries(std::vector<TSortEntry>& Entries, int PayloadSize, TmvSortOrder Order) {
    if (Entries.size() < 2)
        return;
    const TSlotCompare<TPayloadCompare<Kind>> Cmp{{PayloadSize}};
    const int Last = static_cast<int>(Entries.size()) - 1;
    if (Order == soAscending)
        QuickSort(Entries.data(), 0, Last, Cmp);
    else
        QuickSort(Entries.data(), 0, Last, TReversed<decltype(Cmp)>{Cmp});
}

void SortByKind(TPayloadOrder Kind, std::vector<TSortEntry>& Entries, int PayloadSize, TmvSortOrder Order) {
    switch (Kind) {
    case TPayloadOrder::UInt8: return SortEntries<TPayloadOrder::UInt8>(Entries, PayloadSize, Order);
    case TPayloadOrder::Int16: return SortEntries<TPayloadOrder::Int16>(Entries, PayloadSize, Order);
    case TPayloadOrder::Int32: return SortEntries<TPayloadOrder::Int32>(Entries, PayloadSize, Order);
    case TPayloadOrder::Int64: return SortEntries<TPayloadOrder::Int64>(Entries, PayloadSize, Order);
    case TPayloadOrder::Float32: return SortEntries<TPayloadOrder::Float32>(Entries, PayloadSize, Order);
    case TPayloadOrder::Float64: return SortEntries<TPayloadOrder::Float64>(Entries, PayloadSize, Order);
    case TPayloadOrder::Converted: return SortEntries<TPayloadOrder::Converted>(Entries, PayloadSize, Order);
    case TPayloadOrder::Text: return SortEntries<TPayloadOrder::Text>(Entries, PayloadSize, Order);
    case TPayloadOrder::Bytes: return SortEntries<TPayloadOrder::Bytes>(Entries, PayloadSize, Order);
    case TPayloadOrder::VarBytes: return SortEntries<TPayloadOrder::VarBytes>(Entries, PayloadSize, Order);
    case TPayloadOrder::BlobLength: return SortEntries<TPayloadOrder::BlobLength>(Entries, PayloadSize, Order);
    case TPayloadOrder::None: return;
    }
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

void TmvBuffers::SortBuffer(int ColumnType, int Offset, int PayloadSize, TmvSortOrder Order) {
    const TPayloadOrder Kind = PayloadOrderOf(ColumnType, PayloadSize);
    if (Kind == TPayloadOrder::None)
        throw host::EListError("Values of column type %d have no order", {ColumnType});
    std::vector<TSortEntry> Entries(static_cast<std::size_t>(FCount));
    for (int I = 1; I <= FCount; ++I) {
        const std::uint32_t Slot = SlotAt(I);
        Entries[static_cast<std::size_t>(I - 1)] = {SlotAddress(Slot) + Offset, Slot};
    }
    // Converted values: a null indicator and a double per record, in a slot of their own.
    constexpr std::size_t ConvertedSlot = 1 + sizeof(double);
    std::vector<std::byte> Converted;
    if (Kind == TPayloadOrder::Converted) {
        Converted.resize(Entries.size() * ConvertedSlot);
        for (std::size_t I = 0; I < Entries.size(); ++I) {
            std::byte* Target = Converted.data() + I * ConvertedSlot;
            Target[0] = Entries[I].Slot[0];
            if (Target[0] == std::byte{1}) {
                const double Value = ConvertedValue(Entries[I].Slot + 1, ColumnType, PayloadSize);
                std::memcpy(Target + 1, &Value, sizeof Value);
            }
            Entries[I].Slot = Target;
        }
    }
    SortByKind(Kind, Entries, PayloadSize, Order);
    MaterializeOrder();
    for (std::size_t I = 0; I < Entries.size(); ++I)
        FOrder[I] = Entries[I].Record;
}

}  // namespace rowfeed
