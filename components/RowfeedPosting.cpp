// TRowfeed: posted edits, inserts and deletes, and how the cache follows them.
//
// A change goes to the server through the update object's statements when the query has
// one, else through statements generated from UpdateParams; with
// LocalEdit in Options a posted or inserted record changes the cache only, and so does a
// delete when the query has neither an update object nor update parameters. The cache
// follows a change only once the server took it: when writing fails the record keeps its
// edit state and the cache stays as it was, so a change is never reported as written when
// it was not.
#include "components/Rowfeed.h"

#include "client/mvSQLConst.h"
#include "components/SQLUpdate.h"
#include "components/ServerErrors.h"
#include "host/db/DBError.h"
#include "host/db/Field.h"
#include "host/sysutils/Format.h"
#include "host/sysutils/Strings.h"

#include <cstring>

namespace rowfeed {

namespace {

// The server's error for a row whose key is already in a unique index.
constexpr int DuplicateKeyError = 2601;
constexpr const char* SSearchNotAvailable = "Searching the query's rows is not available yet";

bool IsEditableString(const host::TField* Field) {
    return Field->DataType() == host::ftString && Field->FieldKind() == host::fkData && !Field->ReadOnly();
}

}  // namespace

bool TRowfeed::DeletesLocally() const noexcept { return !FUpdateObject && !FUpdateParams; }

// A duplicate key that OnDuplicateKey answers with abort is dropped: the record is then
// kept in the cache only.
void TRowfeed::WriteToServer(host::TUpdateKind UpdateKind) {
    try {
        if (FUpdateObject)
            FUpdateObject->Apply(UpdateKind);
        else
            InternalUpdate(UpdateKind);
    } catch (EmvSQLError& E) {
        if (E.ErrorCode() != DuplicateKeyError || !OnDuplicateKey)
            throw;
        host::TDataAction Action = host::daFail;
        OnDuplicateKey(*this, E, Action);
        if (Action != host::daAbort)
            throw;
    }
}

void TRowfeed::InternalPost() {
    const host::TDataSetState S = State();
    if (S != host::dsEdit && S != host::dsInsert)
        return;
    host::TRecordBuffer Rec = nullptr;
    GetStateRecordBuffer(Rec);
    TrimStringFields();
    if (FOptions.Contains(ConvertBlankToNull))
        ClearBlankStringFields();
    // Required fields are checked on the values that will be written: a blank made NULL
    // above is a missing value.
    CheckRequiredValues();
    if (!FOptions.Contains(LocalEdit))
        WriteToServer(S == host::dsInsert ? host::ukInsert : host::ukModify);
    if (S == host::dsInsert)
        AddToCache(Rec, false);
    else
        FBuffers->SetBuffer(FCurrentRec, Rec);
}

// A required field that the user may write and that holds no value stops the post with the
// package's own message, before anything is sent.
void TRowfeed::CheckRequiredValues() {
    for (host::TField* Field : Fields())
        if (Field->Required() && !Field->ReadOnly() && Field->FieldKind() == host::fkData && Field->IsNull())
            RaiseDatabaseError(host::Format(mvSQLConst::SFieldRequired, {Field->DisplayName()}));
}

// Blanks and control characters at either end of a string value are not kept.
void TRowfeed::TrimStringFields() {
    for (host::TField* Field : Fields()) {
        if (!IsEditableString(Field))
            continue;
        const std::string Text = Field->AsString();
        if (std::string Trimmed = host::Trim(Text); Trimmed != Text)
            Field->SetAsString(Trimmed);
    }
}

// Read-only fields are left alone: clearing one would be refused and fail the post.
void TRowfeed::ClearBlankStringFields() {
    for (host::TField* Field : Fields())
        if (IsEditableString(Field) && !Field->IsNull() && host::Trim(Field->AsString()).empty())
            Field->Clear();
}

// The framework's InsertRecord and AppendRecord come here directly, without a post: the
// record is written as a posted insert is, so that it is not kept in the cache alone.
void TRowfeed::InternalAddRecord(host::TRecordBuffer Buffer, bool Append) {
    if (!FOptions.Contains(LocalEdit))
        WriteToServer(host::ukInsert);
    AddToCache(Buffer, Append);
}

// The new record takes the current position (the record there moves down), or goes after
// the last row when appended or when the cursor is on no record.
void TRowfeed::AddToCache(host::TRecordBuffer Buffer, bool Append) {
    if (Append)
        InternalLast();
    ++FLastBookmark;
    SetBookmarkFlag(Buffer, host::bfCurrent);
    std::memcpy(Buffer + FBookmarkOfs, &FLastBookmark, sizeof FLastBookmark);
    if (Append || FCurrentRec < 1 || FCurrentRec > FBuffers->Count())
        FCurrentRec = FBuffers->AppendBuffer(Buffer);
    else
        FBuffers->InsertBuffer(FCurrentRec, Buffer);
    ++FRowCount;
}

// The record after the deleted one becomes current; deleting the last makes the new last
// current. When the deleted record was the last one cached while the server has more, the
// next row is read so that it, not the record before, becomes current.
void TRowfeed::InternalDelete() {
    if (!DeletesLocally())
        WriteToServer(host::ukDelete);
    FBuffers->DeleteBuffer(FCurrentRec);
    --FRowCount;
    if (FCurrentRec <= FBuffers->Count())
        return;
    FCurrentRec = FBuffers->Count();
    if (!FAllFetched) {
        TScratchRecord Scratch(*this);
        GetRecord(Scratch.Get(), host::gmNext, false);
    }
}

void TRowfeed::DoOnNewRecord() {
    host::TDataSet::DoOnNewRecord();
    for (host::TField* Field : Fields())
        if (!Field->DefaultExpression().empty())
            Field->SetAsString(Field->DefaultExpression());
}

bool TRowfeed::Locate(const std::string&, const host::Variant&, host::TLocateOptions) {
    host::DatabaseError(SSearchNotAvailable, this);
}

host::Variant TRowfeed::Lookup(const std::string&, const host::Variant&, const std::string&) {
    host::DatabaseError(SSearchNotAvailable, this);
}

}  // namespace rowfeed
