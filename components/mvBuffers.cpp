// The record cache in chunks of slots, and the BLOB value store.
#include "components/mvBuffers.h"

#include "host/sysutils/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace rowfeed {

namespace {

// About 64 KiB per chunk: large enough that the allocator's own overhead vanishes, small
// enough that the last, partly used chunk costs little.
constexpr std::size_t ChunkBytes = 64 * 1024;

// Copied bytewise because a handle may lie at an address that is not aligned for a 32-bit read.
std::uint32_t ReadHandle(const std::byte* Slot) noexcept {
    std::uint32_t Handle;
    std::memcpy(&Handle, Slot, sizeof Handle);
    return Handle;
}

void WriteHandle(std::byte* Slot, std::uint32_t Handle) noexcept {
    std::memcpy(Slot, &Handle, sizeof Handle);
}

// Callers pass the position less one, so a request for position 0 is reported as -1.
[[noreturn]] void IndexError(int Index) {
    throw host::EListError("List index out of bounds (%d)", {Index});
}

}  // namespace

// --- TmvBlobStore --------------------------------------------------------------------------

std::uint32_t TmvBlobStore::Add(std::string Value) {
    // Freed handles are reused, the latest first, before the list grows. Handle 0 is not given out
    // by Release and stands for no value.
    if (!FFree.empty()) {
        std::uint32_t Handle = FFree.back();
        FFree.pop_back();
        FValues[Handle] = std::move(Value);
        return Handle;
    }
    FValues.push_back(std::move(Value));
    return static_cast<std::uint32_t>(FValues.size() - 1);
}

const std::string& TmvBlobStore::Get(std::uint32_t Handle) const {
    return Handle < FValues.size() ? FValues[Handle] : FValues[0];
}

// An existing value is replaced under the same handle; only a handle that is 0 or out of range is
// changed to a new one, which the caller must keep in its record.
void TmvBlobStore::Set(std::uint32_t& Handle, std::string Value) {
    if (Handle == 0 || Handle >= FValues.size())
        Handle = Add(std::move(Value));
    else
        FValues[Handle] = std::move(Value);
}

std::uint32_t TmvBlobStore::Copy(std::uint32_t Handle) {
    if (Handle == 0 || Handle >= FValues.size())
        return 0;
    std::string Value = FValues[Handle];
    return Add(std::move(Value));
}

// Swapping with an empty string gives the memory back. A handle must be released once only: a
// second release would list it twice, and two records would then get the same handle.
void TmvBlobStore::Release(std::uint32_t Handle) noexcept {
    if (Handle == 0 || Handle >= FValues.size())
        return;
    std::string().swap(FValues[Handle]);
    FFree.push_back(Handle);
}

// Entry 0 stays because Get falls back on it. Handles still held in records no longer refer to
// their values after this.
void TmvBlobStore::Clear() noexcept {
    FValues.resize(1);
    FFree.clear();
}

// --- TBlobSlots ----------------------------------------------------------------------------

void TBlobSlots::CopyRecord(std::byte* Dest, const std::byte* Source, int RecordSize) const {
    if (Dest == Source)
        return;
    if (Count == 0 || !Store) {
        std::memcpy(Dest, Source, static_cast<std::size_t>(RecordSize));
        return;
    }
    // Copies of the values first, so that a failing copy leaves Dest as it was.
    std::vector<std::uint32_t> Copies(static_cast<std::size_t>(Count), 0);
    // Entries not reached yet are still 0, which Release ignores, so the cleanup can walk the
    // whole list.
    try {
        for (int I = 0; I < Count; ++I)
            Copies[static_cast<std::size_t>(I)] = Store->Copy(ReadHandle(Source + Offset + 4 * I));
    } catch (...) {
        for (std::uint32_t Handle : Copies)
            Store->Release(Handle);
        throw;
    }
    // Dest's old handles must be released before the byte copy overwrites them. That copy brings
    // in Source's handles, which the loop replaces; otherwise both records would own the same
    // values.
    ReleaseValues(Dest);
    std::memcpy(Dest, Source, static_cast<std::size_t>(RecordSize));
    for (int I = 0; I < Count; ++I)
        WriteHandle(Dest + Offset + 4 * I, Copies[static_cast<std::size_t>(I)]);
}

// Zeroing each handle makes a second call on the same record harmless. With Offset 100 and Count 3
// the handles lie at bytes 100, 104 and 108.
void TBlobSlots::ReleaseValues(std::byte* Record) const noexcept {
    if (!Store)
        return;
    for (int I = 0; I < Count; ++I) {
        std::byte* Slot = Record + Offset + 4 * I;
        Store->Release(ReadHandle(Slot));
        WriteHandle(Slot, 0);
    }
}

// --- TmvBuffers ----------------------------------------------------------------------------

TmvBuffers::~TmvBuffers() { ClearBuffers(); }

void TmvBuffers::SetRecordSize(int Value) {
    if (FCount != 0 && Value != FRecordSize)
        throw host::EListError("The record size of a filled cache cannot change");
    FRecordSize = Value;
    // Records of 1000 bytes give 65536 / 1000 = 65 slots per chunk; one of 100000 bytes gives 0,
    // raised to 1.
    FPerChunk = std::max<int>(1, static_cast<int>(ChunkBytes / static_cast<std::size_t>(std::max(1, Value))));
}

// With 65 slots of 1000 bytes per chunk, slot 70 is in chunk 1 at byte 5000. Chunks are separate
// allocations, so adding one moves no record.
std::byte* TmvBuffers::SlotAddress(std::uint32_t Slot) const noexcept {
    const auto PerChunk = static_cast<std::uint32_t>(FPerChunk);
    return FChunks[Slot / PerChunk].get() +
           static_cast<std::size_t>(Slot % PerChunk) * static_cast<std::size_t>(FRecordSize);
}

// Positions start at 1. Until the order is materialized, position N is simply slot N - 1.
std::uint32_t TmvBuffers::SlotAt(int Index) const {
    if (Index < 1 || Index > FCount)
        IndexError(Index - 1);
    return FOrdered ? FOrder[static_cast<std::size_t>(Index - 1)] : static_cast<std::uint32_t>(Index - 1);
}

// A zero-filled slot: a freed one, or the next of the last chunk (a new chunk when full).
std::uint32_t TmvBuffers::TakeSlot() {
    if (!FFree.empty()) {
        std::uint32_t Slot = FFree.back();
        FFree.pop_back();
        std::memset(SlotAddress(Slot), 0, static_cast<std::size_t>(FRecordSize));
        return Slot;
    }
    if (FSlotsUsed == UINT32_MAX)
        throw host::EListError("The record cache is full");
    // A chunk is not cleared as a whole: every slot is written whole when it is taken, and
    // only a record's BLOB value slots are read first (to release what they held).
    if (FSlotsUsed / static_cast<std::uint32_t>(FPerChunk) >= FChunks.size())
        FChunks.push_back(std::make_unique_for_overwrite<std::byte[]>(
            static_cast<std::size_t>(FPerChunk) * static_cast<std::size_t>(FRecordSize)));
    // Counted only once its chunk exists, so a failed allocation uses up no slot number.
    const std::uint32_t Slot = FSlotsUsed++;
    // CopyRecord releases the handles it finds in the target; leftover bytes in a new chunk could
    // name values of other records.
    if (FBlobSlots.Count > 0)
        std::memset(SlotAddress(Slot), 0, static_cast<std::size_t>(FRecordSize));
    return Slot;
}

// A slot holding a copy of Buffer; the slot goes back to the free list when the copy fails.
std::uint32_t TmvBuffers::StoreRecord(const std::byte* Buffer) {
    const std::uint32_t Slot = TakeSlot();
    try {
        FBlobSlots.CopyRecord(SlotAddress(Slot), Buffer, FRecordSize);
    } catch (...) {
        FFree.push_back(Slot);
        throw;
    }
    return Slot;
}

// From the first insert or delete on, positions go through an explicit slot order.
void TmvBuffers::MaterializeOrder() {
    if (FOrdered)
        return;
    FOrder.resize(static_cast<std::size_t>(FCount));
    for (int I = 0; I < FCount; ++I)
        FOrder[static_cast<std::size_t>(I)] = static_cast<std::uint32_t>(I);
    // Set last, so that a failed resize leaves the cache working by plain slot numbers.
    FOrdered = true;
}

// Space in the order is reserved before the slot is taken, so the later push_back cannot fail and
// strand a stored record. The result is the new record's position.
int TmvBuffers::AppendBuffer(const std::byte* Buffer) {
    if (FOrdered)
        FOrder.reserve(FOrder.size() + 1);
    const std::uint32_t Slot = StoreRecord(Buffer);
    if (FOrdered)
        FOrder.push_back(Slot);
    return ++FCount;
}

// FCount + 1 is allowed and appends. Only slot numbers shift: inserting at 2 among slots 0, 1, 2
// gives the order 0, 3, 1, 2.
void TmvBuffers::InsertBuffer(int Index, const std::byte* Buffer) {
    if (Index < 1 || Index > FCount + 1)
        IndexError(Index - 1);
    MaterializeOrder();
    FOrder.reserve(FOrder.size() + 1);
    const std::uint32_t Slot = StoreRecord(Buffer);
    FOrder.insert(FOrder.begin() + (Index - 1), Slot);
    ++FCount;
}

// A position out of range returns false here instead of raising. The free list is enlarged before
// anything changes, so a failed allocation leaves the record in place.
bool TmvBuffers::DeleteBuffer(int Index) {
    if (Index < 1 || Index > FCount)
        return false;
    MaterializeOrder();
    FFree.reserve(FFree.size() + 1);
    std::uint32_t Slot = FOrder[static_cast<std::size_t>(Index - 1)];
    FBlobSlots.ReleaseValues(SlotAddress(Slot));
    FOrder.erase(FOrder.begin() + (Index - 1));
    FFree.push_back(Slot);
    --FCount;
    return true;
}

void TmvBuffers::SetBuffer(int Index, const std::byte* Buffer) {
    FBlobSlots.CopyRecord(SlotAddress(SlotAt(Index)), Buffer, FRecordSize);
}

// The pointer leads into the cache itself, so writing through it changes the stored record; after
// a delete the slot may be reused for another one.
std::byte* TmvBuffers::GetBuffer(int Index) const { return SlotAddress(SlotAt(Index)); }

// Values are released first, since their handles live in the chunks. Deleted slots need no visit
// because DeleteBuffer has already released theirs.
void TmvBuffers::ClearBuffers() noexcept {
    if (FBlobSlots.Count != 0)
        for (int I = FCount; I >= 1; --I)
            FBlobSlots.ReleaseValues(SlotAddress(FOrdered ? FOrder[static_cast<std::size_t>(I - 1)]
                                                          : static_cast<std::uint32_t>(I - 1)));
    FChunks.clear();
    FChunks.shrink_to_fit();
    std::vector<std::uint32_t>().swap(FFree);
    std::vector<std::uint32_t>().swap(FOrder);
    FOrdered = false;
    FCount = 0;
    FSlotsUsed = 0;
}

// Whole chunks are counted, unused and freed slots included, but not the BLOB values held in the
// store.
std::size_t TmvBuffers::AllocatedBytes() const noexcept {
    return FChunks.size() * static_cast<std::size_t>(FPerChunk) * static_cast<std::size_t>(FRecordSize) +
           FOrder.capacity() * sizeof(std::uint32_t) + FFree.capacity() * sizeof(std::uint32_t);
}

}  // namespace rowfeed
