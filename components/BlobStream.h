// TBlobStream: the stream through which the value of one BLOB or memo field of a TRowfeed's
// current record is read and written. A row brings only a descriptor of such a value (text
// pointer, length, list index); the stream fetches the value on demand with READTEXT, in
// chunks of the connection's packet size, and leaves it in the record buffer so that later
// streams on the same record and field do not ask the server again. Writing never reaches
// the server: the stream hands its bytes to the record when it is destroyed, and posting the
// record writes them.
//
//   mode        field not changed in this edit       field already changed    when destroyed
//   bmRead      the current value                    the record's value       nothing stored
//   bmWrite     empty, the record's value emptied    the same                 bytes become the value
//   bmReadWrite empty                                the record's value       Truncate's emptying stays
#pragma once

#include "client/DBLib.h"
#include "host/classes/Stream.h"
#include "host/db/DBTypes.h"

#include <string>

namespace host {
class TBlobField;
}

namespace rowfeed {

class TRowfeed;

class TBlobStream : public host::TMemoryStream {
public:
    // Field must belong to a TRowfeed. Raises what reading the value raises: EmvSQLError
    // for a READTEXT the server refuses, EDatabaseError when the value cannot be read back.
    TBlobStream(host::TBlobField* Field, host::TBlobStreamMode Mode);
    ~TBlobStream() override;
    TBlobStream(const TBlobStream&) = delete;
    TBlobStream& operator=(const TBlobStream&) = delete;

    // Empties the value held in the record and marks the stream modified; the stream's own
    // bytes stay. Does nothing on a stream that found no record or a null value.
    void Truncate();

    bool Opened() const noexcept { return FOpened; }
    bool Modified() const noexcept { return FModified; }

private:
    void LoadValue(const std::string& Value);
    void ReadFromServer(const std::byte* Descriptor);
    void StoreValue();

    host::TBlobField* FField;          // not owned
    TRowfeed* FDataSet;                // not owned
    host::TBlobStreamMode FMode;
    bool FOpened = false;
    bool FModified = false;
    host::TRecordBuffer FBuffer = nullptr;
};

}  // namespace rowfeed
