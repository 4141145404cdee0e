// TRowfeed: posted edits, inserts and deletes, and how the cache follows them.
//
// A query shows the rows of an arbitrary SQL text and cannot yet write a change back to a
// table. With LocalEdit in Options a posted or inserted record changes the cache only, and
// so does a delete when the query has neither an update object nor update parameters. Any
// change that would have to reach the server raises EDatabaseError before anything is
// touched: the record keeps its edit state and the cache stays as it was, so a change is
// never reported as written when it was not.
#include "components/Rowfeed.h"

#include "host/db/DBError.h"
#include "host/db/Field.h"
#include "host/sysutils/Strings.h"

#include <cstring>

namespace rowfeed {

namespace {

constexpr const char* SServerWriteNotAvailable =
    "Writing changes to the server is not available yet. Use LocalEdit to keep them in the query";
constexpr const char* SSearchNotAvailable = "Searching the query's rows is not available yet";

bool IsEditableString(const host::TField* Field) {
    return Field->DataType() == host::ftString && Field->FieldKind() == host::fkData && !Field->ReadOnly();
}

}  // namespace

void TRowfeed::RefuseServerWrite() const { host::DatabaseError(SServerWriteNotAvailable, this); }

bool TRowfeed::DeletesLocally() const noexcept {
    return FOptions.Contains(LocalEdit) && !FUpdateObject && !FUpdateParams;
}

void TRowfeed::InternalPost() {
    const host::TDataSetState S = State();
    if (S != host::dsEdit && S != host::dsInsert)
        return;
    if (!FOptions.Contains(LocalEdit))
        RefuseServerWrite();
    host::TDataSet::InternalPost();
    host::TRecordBuffer Rec = nullptr;
    GetStateRecordBuffer(Rec);
    TrimStringFields();
    if (FOptions.Contains(ConvertBlankToNull))
        ClearBlankStringFields();
    if (S == host::dsInsert)
        AddToCache(Rec, false);
    else
        FBuffers->SetBuffer(FCurrentRec, Rec);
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

// The framework's InsertRecord and AppendRecord come here directly, without a post.
void TRowfeed::InternalAddRecord(host::TRecordBuffer Buffer, bool Append) {
    if (!FOptions.Contains(LocalEdit))
        RefuseServerWrite();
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
        RefuseServerWrite();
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

bool TRowfeed::Locate(const std::string&, const host::Variant&, host::TLocateOptions) {
    host::DatabaseError(SSearchNotAvailable, this);
}

host::Variant TRowfeed::Lookup(const std::string&, const host::Variant&, const std::string&) {
    host::DatabaseError(SSearchNotAvailable, this);
}

}  // namespace rowfeed
