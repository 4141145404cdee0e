// The record cache of a query (TmvBuffers) and the string store behind the BLOB value slots
// of its records (TmvBlobStore).
//
// Every row a query reads stays in its cache until the dataset closes, so the cache is built
// for many small records: records live in chunks of contiguous slots, never one heap block
// per row, and positions map straight onto slots until the first insert or delete gives
// the cache an explicit order. Memory per cached row therefore stays at the record size
// (plus 4 bytes of order once rows were inserted or deleted).
//
// A BLOB value slot of a record is 4 bytes: a handle into the query's TmvBlobStore (0 for the
// empty value). A record owns the values its handles name: copying a record into or out of
// the cache copies those values under new handles, and releasing a record releases them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rowfeed {

class TmvBlobStore {
public:
    // A new handle (never 0) holding Value.
    std::uint32_t Add(std::string Value);
    // The value of a handle; the empty value for 0.
    const std::string& Get(std::uint32_t Handle) const;
    // Stores Value under Handle, taking a new handle when Handle is 0.
    void Set(std::uint32_t& Handle, std::string Value);
    // A copy of Handle's value under a new handle; 0 for 0.
    std::uint32_t Copy(std::uint32_t Handle);
    void Release(std::uint32_t Handle) noexcept;
    // Values held, for tests of the ownership rules.
    std::size_t LiveCount() const noexcept { return FValues.size() - 1 - FFree.size(); }
    void Clear() noexcept;

private:
    std::vector<std::string> FValues{std::string()};   // entry 0: the empty value
    std::vector<std::uint32_t> FFree;
};

// Where the BLOB value slots of a record are: Count 4-byte handles from Offset on.
struct TBlobSlots {
    int Offset = 0;
    int Count = 0;
    TmvBlobStore* Store = nullptr;

    // Dest receives Source's bytes; Dest's own values are released first, and the values
    // Source's slots name are copied under new handles for Dest.
    void CopyRecord(std::byte* Dest, const std::byte* Source, int RecordSize) const;
    // Releases a record's values and empties its slots.
    void ReleaseValues(std::byte* Record) const noexcept;
};

enum TmvSortOrder { soAscending, soDescending };

class TmvBuffers {
public:
    TmvBuffers() = default;
    ~TmvBuffers();
    TmvBuffers(const TmvBuffers&) = delete;
    TmvBuffers& operator=(const TmvBuffers&) = delete;

    // The size of every cached record; changed only while the cache is empty.
    int RecordSize() const noexcept { return FRecordSize; }
    void SetRecordSize(int Value);
    void SetBlobSlots(const TBlobSlots& Value) noexcept { FBlobSlots = Value; }

    // Positions are 1-based.
    int Count() const noexcept { return FCount; }
    // Appends a copy of Buffer; returns its position (the new count).
    int AppendBuffer(const std::byte* Buffer);
    // Inserts a copy of Buffer at Index (1 .. Count + 1); the records from Index on move up.
    void InsertBuffer(int Index, const std::byte* Buffer);
    // False for a position outside 1 .. Count; otherwise releases the record there.
    bool DeleteBuffer(int Index);
    // Copies Buffer over the record at Index.
    void SetBuffer(int Index, const std::byte* Buffer);
    // The record at Index; a position outside 1 .. Count raises EListError.
    std::byte* GetBuffer(int Index) const;
    // Releases every record, the last first.
    void ClearBuffers() noexcept;
    // Bytes the cache has allocated for records and their order.
    std::size_t AllocatedBytes() const noexcept;

    // Reorders the whole cache by the column whose slot starts at Offset in every record
    // (ColumnType its type token, PayloadSize the bytes of its payload). NULLs come first
    // ascending and last descending; rows with equal values may change their order.
    // Records stay where they are; only the order of positions changes. EListError for a
    // type token that has no order.
    void SortBuffer(int ColumnType, int Offset, int PayloadSize, TmvSortOrder Order);
    // Whether SortBuffer orders a column of this type.
    static bool IsSortable(int ColumnType, int PayloadSize) noexcept;
    // -1, 0 or 1 for two column slots (null indicator first) of the same column. A NULL
    // orders before every value; two NULLs are equal.
    static int CompareColumnValues(const std::byte* A, const std::byte* B, int ColumnType, int PayloadSize);

private:
    std::byte* SlotAddress(std::uint32_t Slot) const noexcept;
    std::uint32_t SlotAt(int Index) const;
    std::uint32_t TakeSlot();
    std::uint32_t StoreRecord(const std::byte* Buffer);
    void MaterializeOrder();

    int FRecordSize = 0;
    int FPerChunk = 1;
    int FCount = 0;
    std::uint32_t FSlotsUsed = 0;      // slots ever handed out (the high-water mark)
    std::vector<std::unique_ptr<std::byte[]>> FChunks;
    std::vector<std::uint32_t> FFree;  // slots of deleted records, for reuse
    // Slot of each position once the order is no longer the identity.
    std::vector<std::uint32_t> FOrder;
    bool FOrdered = false;
    TBlobSlots FBlobSlots;
};

}  // namespace rowfeed
