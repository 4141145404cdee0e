// TRowfeedDataLink: the link by which a detail query follows its master. The query owns it;
// when the master moves to another record, or opens, the link has an active query execute
// its statement again with parameters taken from the master's new current record.
#pragma once

#include "host/db/DataLink.h"

namespace rowfeed {

class TRowfeed;

class TRowfeedDataLink : public host::TDataLink {
public:
    explicit TRowfeedDataLink(TRowfeed& Query) : FQuery(Query) {}

protected:
    void ActiveChanged() override;
    // A pending edit of the detail is posted or cancelled before the master's record changes.
    void CheckBrowseMode() override;
    // Only a change of the record as a whole (Field null) reopens: a master field being
    // edited does not.
    void RecordChanged(host::TField* Field) override;

private:
    TRowfeed& FQuery;
};

}  // namespace rowfeed
