// TRowfeedDataLink: the master's events that reach a detail query.
#include "components/RowfeedDataLink.h"

#include "components/Rowfeed.h"

namespace rowfeed {

void TRowfeedDataLink::ActiveChanged() {
    if (FQuery.Active())
        FQuery.ReopenForMaster();
}

void TRowfeedDataLink::CheckBrowseMode() {
    if (FQuery.Active())
        FQuery.CheckBrowseMode();
}

void TRowfeedDataLink::RecordChanged(host::TField* Field) {
    if (!Field && FQuery.Active())
        FQuery.ReopenForMaster();
}

}  // namespace rowfeed
