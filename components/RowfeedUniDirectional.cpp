// TRowfeed read forward only: the cache holds the rows the framework's record buffers may
// still be set back to (the ring of BufferCount records and the one being read), and every
// older row is let go as a new one arrives, so memory stays the same for any number of rows.
#include "components/Rowfeed.h"

#include "host/db/DBError.h"

namespace rowfeed {

namespace {

constexpr const char* SUniDirectional = "Operation not allowed on a unidirectional dataset";

}  // namespace

void TRowfeed::DropRowsBehind() {
    const int Keep = std::max(BufferCount(), 1) + 1;
    while (FBuffers->Count() > Keep) {
        FBuffers->DeleteBuffer(1);
        ++FDroppedRows;
    }
}

void TRowfeed::CheckBidirectional(bool NeedsDroppedRows) const {
    if (FUniDirectional && (!NeedsDroppedRows || FDroppedRows > 0))
        host::DatabaseError(SUniDirectional, this);
}

}  // namespace rowfeed
