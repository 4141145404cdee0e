// The record cache: positions across chunk boundaries, inserts and deletes, the BLOB values
// a record owns, and the memory a cached row costs.
#include "components/mvBuffers.h"

#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using rowfeed::TBlobSlots;
using rowfeed::TmvBlobStore;
using rowfeed::TmvBuffers;

constexpr int RecordSize = 54;

std::vector<std::byte> Record(std::uint32_t Tag) {
    std::vector<std::byte> R(RecordSize);
    std::memcpy(R.data(), &Tag, sizeof Tag);
    return R;
}

std::uint32_t TagOf(const std::byte* R) {
    std::uint32_t Tag;
    std::memcpy(&Tag, R, sizeof Tag);
    return Tag;
}

TEST(RecordCache, PositionsSurviveChunkBoundariesInsertsAndDeletes) {
    TmvBuffers Cache;
    Cache.SetRecordSize(RecordSize);
    const int N = 5000;  // several chunks
    for (int I = 1; I <= N; ++I)
        ASSERT_EQ(Cache.AppendBuffer(Record(static_cast<std::uint32_t>(I)).data()), I);
    EXPECT_EQ(TagOf(Cache.GetBuffer(1)), 1u);
    EXPECT_EQ(TagOf(Cache.GetBuffer(N)), static_cast<std::uint32_t>(N));

    Cache.InsertBuffer(2, Record(9001).data());
    EXPECT_TRUE(Cache.DeleteBuffer(4));         // the record tagged 3
    EXPECT_FALSE(Cache.DeleteBuffer(0));
    EXPECT_FALSE(Cache.DeleteBuffer(N + 1));
    Cache.AppendBuffer(Record(9002).data());     // reuses the freed slot
    const std::vector<std::uint32_t> Expected{1, 9001, 2, 4, 5};
    for (std::size_t I = 0; I < Expected.size(); ++I)
        EXPECT_EQ(TagOf(Cache.GetBuffer(static_cast<int>(I) + 1)), Expected[I]);
    EXPECT_EQ(TagOf(Cache.GetBuffer(Cache.Count())), 9002u);
    EXPECT_EQ(Cache.Count(), N + 1);

    Cache.SetBuffer(1, Record(7).data());
    EXPECT_EQ(TagOf(Cache.GetBuffer(1)), 7u);
    EXPECT_THROW(Cache.GetBuffer(0), host::EListError);
    EXPECT_THROW(Cache.GetBuffer(Cache.Count() + 1), host::EListError);
    Cache.ClearBuffers();
    EXPECT_EQ(Cache.Count(), 0);
    EXPECT_EQ(Cache.AllocatedBytes(), 0u);
}

TEST(RecordCache, RecordsOwnCopiesOfTheirBlobValues) {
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
    EXPECT_NE(Cached, Handle);
    EXPECT_EQ(Store.Get(Cached), "first value");

    Store.Set(Handle, "second value");
    Cache.SetBuffer(1, Buffer.data());           // the old copy is released, a new one made
    EXPECT_EQ(Store.LiveCount(), 3u);
    std::memcpy(&Cached, Cache.GetBuffer(1) + Slots.Offset, 4);
    EXPECT_EQ(Store.Get(Cached), "second value");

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
        const int N = Size > 1000 ? 50 : 20000;
        for (int I = 0; I < N; ++I)
            Cache.AppendBuffer(Buffer.data());
        const double PerRow = static_cast<double>(Cache.AllocatedBytes()) / N;
        EXPECT_LE(PerRow, Size * 1.05 + 1);
    }
}

}  // namespace
