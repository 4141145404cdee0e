// TBlobStream: loading a value from the record, the query's value list or the server (READTEXT
// in chunks), and storing a written value back into the record; see BlobStream.h.
#include "components/BlobStream.h"

#include "client/mvSQLdb.h"
#include "components/Rowfeed.h"
#include "components/SQLServer.h"
#include "components/ServerErrors.h"
#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/db/FieldKinds.h"
#include "host/sysutils/ShowException.h"

#include <cstring>
#include <vector>

namespace rowfeed {

using namespace mvSQLdb;

namespace {

// Byte offsets in a BLOB descriptor.
constexpr std::size_t PointerBytes = 16;
constexpr std::size_t LengthAt = 24;
constexpr std::size_t IndexAt = 28;
constexpr std::size_t DescriptorSize = 32;
// Packet size when the library reports none, and what a chunk leaves of a packet.
constexpr int DefaultPacketSize = 8192;
constexpr int PacketOverhead = 100;

std::int32_t DescriptorInt(const std::byte* Descriptor, std::size_t At) {
    std::int32_t Value;
    std::memcpy(&Value, Descriptor + At, sizeof Value);
    return Value;
}

std::string PointerText(const std::byte* Descriptor) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string Text = "0x";
    for (std::size_t I = 0; I < PointerBytes; ++I) {
        const auto B = static_cast<unsigned>(Descriptor[I]);
        Text += Digits[B >> 4];
        Text += Digits[B & 15];
    }
    return Text;
}

// Whatever the batch of the process still has to say is read and dropped, so that the next
// statement sent there is not refused for pending results.
void DrainResults(DBPROCESS* Process) {
    for (RETCODE R = dbresults(Process); R == SUCCEED; R = dbresults(Process))
        dbcanquery(Process);
}

}  // namespace

TBlobStream::TBlobStream(host::TBlobField* Field, host::TBlobStreamMode Mode)
    : FField(Field), FDataSet(dynamic_cast<TRowfeed*>(Field->DataSet())), FMode(Mode) {
    if (!FDataSet)
        host::DatabaseErrorFmt(host::SNoBlobStream, {Field->DataSet() ? Field->DataSet()->Name() : ""}, Field);
    if (!FDataSet->GetStateRecordBuffer(FBuffer))
        return;
    if (Field->Modified() && Mode != host::bmWrite) {
        LoadValue(FDataSet->ReadBlobCache(Field, FBuffer));
    } else if (Mode == host::bmRead) {
        const std::string& Cached = FDataSet->ReadBlobCache(Field, FBuffer);
        if (!Cached.empty()) {
            if (!Field->IsNull())
                LoadValue(Cached);
        } else {
            std::byte Descriptor[DescriptorSize]{};
            if (!FDataSet->GetFieldData(Field, Descriptor))
                return;
            const std::int32_t Index = DescriptorInt(Descriptor, IndexAt);
            if (Index != -1)
                LoadValue(FDataSet->BlobValues()->Strings(Index));
            else
                ReadFromServer(Descriptor);
        }
    }
    FOpened = true;
    if (Mode == host::bmWrite)
        Truncate();
}

// Without a record there is nothing to store the value in, and the field may be gone with
// it (a dataset's default fields go when it closes): then the field is not touched at all.
TBlobStream::~TBlobStream() {
    if (!FModified || !FDataSet->GetStateRecordBuffer(FBuffer))
        return;
    FField->SetModified(true);
    try {
        if (FMode == host::bmWrite)
            StoreValue();
        FDataSet->DataEvent(host::deFieldChange, reinterpret_cast<std::intptr_t>(FField));
    } catch (const std::exception& E) {
        host::ShowException(E);
    }
}

void TBlobStream::Truncate() {
    if (!FOpened || !FDataSet->GetStateRecordBuffer(FBuffer))
        return;
    FModified = true;
    FDataSet->WriteBlobCache(FField, FBuffer, std::string());
}

void TBlobStream::LoadValue(const std::string& Value) {
    if (!Value.empty())
        WriteBuffer(Value.data(), static_cast<std::int64_t>(Value.size()));
    SetPosition(0);
}

// The whole of the stream, whatever its position, becomes the record's value.
void TBlobStream::StoreValue() {
    std::string Value(reinterpret_cast<const char*>(Memory()), static_cast<std::size_t>(Size()));
    FDataSet->WriteBlobCache(FField, FBuffer, Value);
    FDataSet->SetFieldData(FField, &Value);
}

// The value arrives in pieces of one chunk each. The stream is sized for the whole value
// first, so that it grows once and holds one copy.
void TBlobStream::ReadFromServer(const std::byte* Descriptor) {
    TSQLServer& Connection = *FDataSet->DataBaseName();
    DBPROCESS* Process = Connection.GetBaseProcess();
    if (Connection.PacketSize() == 0) {
        const int Size = dbgetpacket(Process);
        Connection.SetPacketSize(Size != 0 ? Size : DefaultPacketSize);
    }
    const int ChunkSize = Connection.PacketSize() - PacketOverhead;
    dbcanquery(Process);
    const std::string Name = FDataSet->GetFullFieldName(FField->FieldName());
    const std::int32_t Length = DescriptorInt(Descriptor, LengthAt);
    dbcmd(Process, ("READTEXT " + Name).c_str());
    dbcmd(Process, (" " + PointerText(Descriptor) + " 0 " + std::to_string(Length)).c_str());
    CheckRetCode(dbsqlexec(Process));
    CheckRetCode(dbresults(Process));
    if (Length > 0) {
        SetSize(Length);
        SetSize(0);
    }
    std::vector<std::byte> Chunk(static_cast<std::size_t>(ChunkSize));
    STATUS N = dbreadtext(Process, Chunk.data(), ChunkSize);
    for (; N > 0; N = dbreadtext(Process, Chunk.data(), ChunkSize))
        WriteBuffer(Chunk.data(), N);
    if (N == -1) {
        dbcancel(Process);
        dbfreebuf(Process);
        host::DatabaseError("Error reading blob data (dbreadtext)", FDataSet);
    }
    for (STATUS Rest = N; Rest != NO_MORE_ROWS && Rest != -1;)
        Rest = dbreadtext(Process, Chunk.data(), ChunkSize);
    // The library keeps its copy of the value until the next result arrives: the record
    // takes its copy only once the closing statement's result is read, so that no more than
    // two copies are held at any time.
    DrainResults(Process);
    dbcmd(Process, "SELECT 'EOB' ");
    dbsqlexec(Process);
    DrainResults(Process);
    FDataSet->WriteBlobCache(FField, FBuffer,
                             std::string(reinterpret_cast<const char*>(Memory()), static_cast<std::size_t>(Size())));
    Connection.DropConnection(nullptr, Process);
    SetPosition(0);
}

}  // namespace rowfeed
