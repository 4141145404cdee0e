// TRowfeed: sorting the cached rows by one field. Only a result read to its end can be
// sorted, since rows still on the server would arrive out of order.
#include "components/Rowfeed.h"

#include "client/DBLib.h"
#include "client/mvSQLConst.h"
#include "components/ServerErrors.h"
#include "host/db/DBError.h"
#include "host/db/Field.h"
#include "host/sysutils/Strings.h"

namespace rowfeed {

namespace {

constexpr const char* SSortNotColumn = "Field '%s' is not a column of the result and cannot be sorted";

}  // namespace

void TRowfeed::SortField(const std::string& FieldName, TmvSortOrder SortOrder) {
    if (!FCacheAllRecords && !FAllFetched)
        RaiseDatabaseError(mvSQLConst::SSortFieldError);
    const std::string Name = host::Trim(FieldName);
    for (host::TField* Field : Fields()) {
        if (!host::SameText(Field->FieldName(), Name))
            continue;
        const int Column = Field->FieldNo();
        if (Column < 1)
            host::DatabaseErrorFmt(SSortNotColumn, {Field->DisplayName()}, this);
        // A varbinary value kept as a bytes field has no length of its own in the payload.
        int Type = FColumnTypes[static_cast<std::size_t>(Column)];
        if (Type == mvSQLdb::SQLVARBINARY && Field->DataType() != host::ftVarBytes)
            Type = mvSQLdb::SQLBINARY;
        const int Size = static_cast<int>(SlotPayload(Column));
        if (!TmvBuffers::IsSortable(Type, Size))
            host::DatabaseErrorFmt(mvSQLConst::SFieldUnsupportedType, {Field->DisplayName()}, this);
        CheckBrowseMode();
        const host::TBookmark Mark = GetBookmark();
        FBuffers->SortBuffer(Type, FFieldOffsets[static_cast<std::size_t>(Column - 1)], Size, SortOrder);
        if (!Mark.Data())
            continue;
        InternalGotoBookmark(Mark.Data());
        Resync({host::rmExact, host::rmCenter});
        DoAfterScroll();
    }
}

}  // namespace rowfeed
