// The record cache: positions across chunk boundaries, inserts and deletes, the BLOB values
// a record owns, and the memory a cached row costs.
#include "components/mvBuffers.h"

#include "client/DBLib.h"

#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using rowfeed::TBlobSlots;
using rowfeed::TmvBlobStore;
using rowfeed::TmvBuffers;

// Must stay at 13 or more, because the sort records below put a tag at bytes 0 to 3 and an int
// slot at bytes 8 to 12. The BLOB test puts its handle at 54 - 10 = 44, clear of the tag.
constexpr int RecordSize = 54;

// The vector is zero-filled and the tag goes into its first four bytes. Callers pass .data() of
// the returned temporary, which lives only to the end of the calling statement, so the cache has
// to copy the bytes during the call.
std::vector<std::byte> Record(std::uint32_t Tag) {
    std::vector<std::byte> R(RecordSize);
    std::memcpy(R.data(), &Tag, sizeof Tag);
    return R;
}

// Copies the bytes out instead of casting the pointer: 54 is not a multiple of 4, so records
// packed back to back cannot all be aligned for a 32-bit read.
std::uint32_t TagOf(const std::byte* R) {
    std::uint32_t Tag;
    std::memcpy(&Tag, R, sizeof Tag);
    return Tag;
}

TEST(RecordCache, PositionsSurviveChunkBoundariesInsertsAndDeletes) {
    TmvBuffers Cache;
    Cache.SetRecordSize(RecordSize);
    const int N = 5000;  // several chunks
    // Positions count from 1 and AppendBuffer returns the one it assigned, so tag and position
    // agree until the first insert.
    for (int I = 1; I <= N; ++I)
        ASSERT_EQ(Cache.AppendBuffer(Record(static_cast<std::uint32_t>(I)).data()), I);
    EXPECT_EQ(TagOf(Cache.GetBuffer(1)), 1u);
    EXPECT_EQ(TagOf(Cache.GetBuffer(N)), static_cast<std::uint32_t>(N));

    // The order becomes 1, 9001, 2, 3, 4, 5 and so on, which moves tag 3 from position 3 to
    // position 4.
    Cache.InsertBuffer(2, Record(9001).data());
    EXPECT_TRUE(Cache.DeleteBuffer(4));         // the record tagged 3
    // The insert and the delete cancel out, leaving N records, so 0 and N + 1 are the nearest
    // positions outside the range. DeleteBuffer answers them with false, whereas GetBuffer throws.
    EXPECT_FALSE(Cache.DeleteBuffer(0));
    EXPECT_FALSE(Cache.DeleteBuffer(N + 1));
    Cache.AppendBuffer(Record(9002).data());     // reuses the freed slot
    const std::vector<std::uint32_t> Expected{1, 9001, 2, 4, 5};
    for (std::size_t I = 0; I < Expected.size(); ++I)
        EXPECT_EQ(TagOf(Cache.GetBuffer(static_cast<int>(I) + 1)), Expected[I]);
    EXPECT_EQ(TagOf(Cache.GetBuffer(Cache.Count())), 9002u);
    // 5000 appended, one inserted, one deleted and one more appended make 5001.
    EXPECT_EQ(Cache.Count(), N + 1);

    Cache.SetBuffer(1, Record(7).data());
    EXPECT_EQ(TagOf(Cache.GetBuffer(1)), 7u);
    EXPECT_THROW(Cache.GetBuffer(0), host::EListError);
    EXPECT_THROW(Cache.GetBuffer(Cache.Count() + 1), host::EListError);
    Cache.ClearBuffers();
    EXPECT_EQ(Cache.Count(), 0);
    // Clearing has to give the chunks back, not merely reset the count and keep them for later
    // records.
    EXPECT_EQ(Cache.AllocatedBytes(), 0u);
}

TEST(RecordCache, RecordsOwnCopiesOfTheirBlobValues) {
    // Declared before the cache and so destroyed after it: the cache holds a pointer to the store
    // through its slots.
    TmvBlobStore Store;
    TmvBuffers Cache;
    Cache.SetRecordSize(RecordSize);
    const TBlobSlots Slots{RecordSize - 10, 1, &Store};
    Cache.SetBlobSlots(Slots);

    std::vector<std::byte> Buffer(RecordSize);
    std::uint32_t Handle = Store.Add("first value");
    std::memcpy(Buffer.data() + Slots.Offset, &Handle, 4);
    Cache.AppendBuffer(Buffer.data());
    Cache.AppendBuffer(Buffer.data());
    EXPECT_EQ(Store.LiveCount(), 3u);            // the buffer's and one per cached record

    std::uint32_t Cached;
    std::memcpy(&Cached, Cache.GetBuffer(1) + Slots.Offset, 4);
    // The cached record carries a handle of its own, so a later change to the caller's value
    // cannot reach into the cache.
    EXPECT_NE(Cached, Handle);
    EXPECT_EQ(Store.Get(Cached), "first value");

    // Changes the value behind the same handle. The bytes in Buffer stay as they were, so
    // SetBuffer must copy the value again even though the record looks unchanged.
    Store.Set(Handle, "second value");
    Cache.SetBuffer(1, Buffer.data());           // the old copy is released, a new one made
    EXPECT_EQ(Store.LiveCount(), 3u);
    // The handle is fetched again because the one read earlier belonged to the released copy.
    std::memcpy(&Cached, Cache.GetBuffer(1) + Slots.Offset, 4);
    EXPECT_EQ(Store.Get(Cached), "second value");

    // The count falls from 3 to 2 with the deleted record and to 1 with the cleared one. What
    // remains is the caller's own value, which the cache does not own, so the caller releases it
    // through the slots.
    Cache.DeleteBuffer(2);
    EXPECT_EQ(Store.LiveCount(), 2u);
    Cache.ClearBuffers();
    EXPECT_EQ(Store.LiveCount(), 1u);
    Slots.ReleaseValues(Buffer.data());
    EXPECT_EQ(Store.LiveCount(), 0u);
}

TEST(RecordCache, MemoryPerRowStaysAtTheRecordSize) {
    for (const int Size : {6, 54, 700, 70000}) {
        SCOPED_TRACE(Size);
        TmvBuffers Cache;
        Cache.SetRecordSize(Size);
        std::vector<std::byte> Buffer(static_cast<std::size_t>(Size));
        // 20000 rows of 70000 bytes would take 1.4 GB, while 50 rows take 3.5 MB.
        const int N = Size > 1000 ? 50 : 20000;
        for (int I = 0; I < N; ++I)
            Cache.AppendBuffer(Buffer.data());
        const double PerRow = static_cast<double>(Cache.AllocatedBytes()) / N;
        // Allows five percent for partly filled chunks plus one byte a row. For 6-byte records the
        // limit is 7.3 bytes, so even one 8-byte pointer kept per row would fail.
        EXPECT_LE(PerRow, Size * 1.05 + 1);
    }
}

}  // namespace

// --- Sorting -----------------------------------------------------------------------------------

// A record with a tag at 0 and an int column slot (null indicator, 4-byte payload) at 8.
constexpr int SortOffset = 8;

// A null Value gives a NULL slot: indicator 0 and a payload left at zero. Otherwise the indicator
// is 1 and the value fills bytes 9 to 12 in the machine's byte order.
std::vector<std::byte> IntRecord(std::uint32_t Tag, const std::int32_t* Value) {
    std::vector<std::byte> R = Record(Tag);
    R[SortOffset] = std::byte{Value ? std::uint8_t{1} : std::uint8_t{0}};
    if (Value)
        std::memcpy(R.data() + SortOffset + 1, Value, 4);
    return R;
}

TEST(RecordCache, SortBufferOrdersEveryShapeOfInputAndKeepsEveryRecord) {
    struct Shape { const char* Name; std::int32_t (*Value)(int I, int N); };
    // Sorted, reversed, equal and organ-pipe inputs are the classic cases that drive a simple
    // quicksort to quadratic time, hence the 20000 rows. The first shape yields only 50 distinct
    // values, -25 to 24. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    const Shape Shapes[] = {
        {"random with duplicates", [](int I, int) { return static_cast<std::int32_t>((I * 7919) % 50) - 25; }},
        {"ascending", [](int I, int) { return static_cast<std::int32_t>(I); }},
        {"descending", [](int I, int N) { return static_cast<std::int32_t>(N - I); }},
        {"all equal", [](int, int) { return std::int32_t{3}; }},
        {"organ pipe", [](int I, int N) { return static_cast<std::int32_t>(I < N / 2 ? I : N - I); }},
    };
    const int N = 20000;
    for (const Shape& S : Shapes) {
        SCOPED_TRACE(S.Name);
        for (const rowfeed::TmvSortOrder Order : {rowfeed::soAscending, rowfeed::soDescending}) {
            TmvBuffers Cache;
            Cache.SetRecordSize(RecordSize);
            for (int I = 0; I < N; ++I) {
                const std::int32_t Value = S.Value(I, N);
                Cache.AppendBuffer(IntRecord(static_cast<std::uint32_t>(I), I % 7 == 3 ? nullptr : &Value).data());
            }
            // Tags start at 0 and positions at 1, so position 5 holds tag 4.
            Cache.DeleteBuffer(5);  // the cache has an explicit order before the sort
            Cache.SortBuffer(mvSQLdb::SQLINT4, SortOffset, 4, Order);

            ASSERT_EQ(Cache.Count(), N - 1);
            // With N - 1 records, no tag met twice and tag 4 absent, the sorted cache must hold
            // exactly the records it had before. An order check alone would miss a record that was
            // lost and another doubled.
            std::vector<bool> Seen(N, false);
            for (int P = 1; P <= Cache.Count(); ++P) {
                const std::byte* R = Cache.GetBuffer(P);
                ASSERT_FALSE(Seen[TagOf(R)]);
                Seen[TagOf(R)] = true;
                if (P == 1)
                    continue;
                // Neighbours are compared with the cache's own comparison, and its sign is turned
                // for descending order. As NULL compares below a value, NULLs lead when ascending
                // and trail when descending.
                const int C = TmvBuffers::CompareColumnValues(Cache.GetBuffer(P - 1) + SortOffset, R + SortOffset,
                                                              mvSQLdb::SQLINT4, 4);
                ASSERT_LE(Order == rowfeed::soAscending ? C : -C, 0) << "at position " << P;
            }
            EXPECT_FALSE(Seen[4]) << "the deleted record stays deleted";
        }
    }
}

TEST(RecordCache, CompareColumnValuesOrdersPayloadsByTheirType) {
    struct Case { const char* Name; int Type; int Size; std::vector<std::uint8_t> A, B; int Expected; };
    // A and B are slot images: the indicator, then the payload. Bytes 0, 0, 0, 0x80 are the lowest
    // int4 in little-endian order, and it must sort below 1. A varbinary payload starts with a
    // two-byte length, so 1, 0, 7 is the single byte 7. In the last case 'B' precedes 'c' although
    // lower case goes first on a tie, which shows that case decides only between letters that fold
    // alike.
    const Case Cases[] = {
        {"NULL before a value", mvSQLdb::SQLINT4, 4, {0, 9, 9, 9, 9}, {1, 0, 0, 0, 0x80}, -1},
        {"two NULLs are equal", mvSQLdb::SQLINT4, 4, {0, 1, 0, 0, 0}, {0, 2, 0, 0, 0}, 0},
        {"int4 is signed", mvSQLdb::SQLINT4, 4, {1, 0, 0, 0, 0x80}, {1, 1, 0, 0, 0}, -1},
        {"tinyint is unsigned", mvSQLdb::SQLINT1, 1, {1, 200}, {1, 3}, 1},
        {"binary past a zero byte", mvSQLdb::SQLBINARY, 2, {1, 0, 1}, {1, 0, 2}, -1},
        {"varbinary prefix is less", mvSQLdb::SQLVARBINARY, 6, {1, 1, 0, 7}, {1, 2, 0, 7, 0}, -1},
        {"text with case: lower first", mvSQLdb::SQLVARCHAR, 3, {1, 'b', 0}, {1, 'B', 0}, -1},
        {"text: folded order first", mvSQLdb::SQLVARCHAR, 3, {1, 'B', 0}, {1, 'c', 0}, -1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Eight spare zero bytes keep a read of the full slot inside the vector: the varbinary
        // case has a slot of 1 + 6 bytes but lists only four for A.
        std::vector<std::byte> A(C.A.size() + 8), B(C.B.size() + 8);
        std::memcpy(A.data(), C.A.data(), C.A.size());
        std::memcpy(B.data(), C.B.data(), C.B.size());
        EXPECT_EQ(TmvBuffers::CompareColumnValues(A.data(), B.data(), C.Type, C.Size), C.Expected);
        // Swapping the sides must give the exact negation, since a sort relies on an antisymmetric
        // comparison.
        EXPECT_EQ(TmvBuffers::CompareColumnValues(B.data(), A.data(), C.Type, C.Size), -C.Expected);
    }
    EXPECT_FALSE(TmvBuffers::IsSortable(0x99, 4));
}
