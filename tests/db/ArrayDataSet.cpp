/*
 * Keeps a data set's rows in memory, so the base class's navigation, editing, filtering and
 * searching can run without a database. A row is a fixed-size byte block plus a list of BLOB
 * strings; GetRecord copies it into a record buffer, fields work on that buffer, and InternalPost
 * copies it back. FCursor is an index into FRows, -1 before the first row and RowCount() after the
 * last, while a bookmark number stays with its row when indexes shift. StateBuffer picks the
 * buffer for field access from the state, so filtering and searching set FFilterBuffer and enter
 * dsFilter before reading fields.
 */
#include "tests/db/ArrayDataSet.h"

#include "host/classes/Stream.h"
#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
#include <cstring>

using namespace host;

namespace dbtest {

namespace {

// The BLOB stream: the value of one field of the state's record; write modes store the
// stream's bytes back into the record when the stream is released.
class TArrayBlobStream : public TMemoryStream {
public:
    // Loads the present value, except for bmWrite, which starts empty and replaces it. A null
    // field gives an empty stream too. Writing leaves the position at the end, so it is set back
    // to 0 for the first read.
    TArrayBlobStream(TArrayDataSet& DataSet, TField* Field, TBlobStreamMode Mode)
        : FDataSet(DataSet), FField(Field), FMode(Mode) {
        TRecordBuffer Buffer = FDataSet.StateBuffer();
        if (!Buffer || Mode == bmWrite)
            return;
        if (!FField->IsNull())
            if (const std::string* Value = FDataSet.BlobSlot(Buffer, FField); Value && !Value->empty())
                WriteBuffer(Value->data(), static_cast<std::int64_t>(Value->size()));
        SetPosition(0);
    }
    // The value reaches the record only here, and only if the data set is still in a write state.
    // A stream released after Post or Cancel therefore stores nothing.
    ~TArrayBlobStream() override {
        if (FMode == bmRead)
            return;
        try {
            TRecordBuffer Buffer = FDataSet.StateBuffer();
            if (!Buffer || !dsWriteModes.Contains(FDataSet.State()))
                return;
            *FDataSet.BlobSlot(Buffer, FField) = std::string(Bytes().begin(), Bytes().end());
            // Even a stream with no bytes clears the null flag: the field then holds an empty
            // value, which differs from null.
            FDataSet.SetNull(Buffer, FField, false);
            if (auto* Blob = dynamic_cast<TBlobField*>(FField))
                Blob->SetModified(true);
            FDataSet.DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(FField));
        } catch (...) {
            // A destructor must not throw; the value is simply not stored.
        }
    }

private:
    TArrayDataSet& FDataSet;
    TField* FField;
    TBlobStreamMode FMode;
};

// The bytes a value takes in its slot, without the null flag. A string has one more for its
// closing zero and ftVarBytes two more for the length in front. BLOB types take 0, because their
// value is kept outside the block.
int NativeSize(TFieldType Type, int Size) {
    switch (Type) {
    case ftString: return Size + 1;
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftFloat: case ftCurrency: case ftBCD: case ftDateTime: return 8;
    case ftBytes: return Size;
    case ftVarBytes: return Size + 2;
    default: return 0;
    }
}

}  // namespace

// Lays the slots out one after another. An ftInteger followed by an ftString of size 10 gets
// offsets 0 and 5 and a data size of 17, from slots of 1 + 4 and 1 + 11 bytes. BLOB columns are
// also numbered among themselves; the others get -1.
TArrayDataSet::TArrayDataSet(TComponent* AOwner, std::vector<TColumn> Columns)
    : TDataSet(AOwner), FColumns(std::move(Columns)) {
    for (const TColumn& C : FColumns) {
        FOffsets.push_back(FDataSize);
        FDataSize += SlotSize(C);
        FBlobOrdinal.push_back(IsBlobFieldType(C.Type) ? FBlobCount++ : -1);
    }
}

// Closing has to happen here and not be left to the base class: once this destructor is done,
// virtual calls no longer reach InternalClose or the buffer methods, and the rows and buffers are
// gone.
TArrayDataSet::~TArrayDataSet() {
    Destroying();
    Close();
}

int TArrayDataSet::SlotSize(const TColumn& Column) const { return 1 + NativeSize(Column.Type, Column.Size); }

// Writes one value as a flag byte followed by its native bytes. Zeroing the slot first makes a
// null value complete at once and gives shorter strings their closing zero. With size 3, 'abcd'
// becomes 1, 'a', 'b', 'c', 0.
void TArrayDataSet::Encode(std::byte* S, const TColumn& C, const Variant& V,
                           std::vector<std::string>& Blobs, int BlobIndex) const {
    std::memset(S, 0, static_cast<std::size_t>(SlotSize(C)));
    if (VarIsClear(V))
        return;
    S[0] = std::byte{1};
    std::byte* P = S + 1;
    // Copies as many bytes as the argument's type has, so each cast below must agree with
    // NativeSize; a wider type would run into the next slot. memcpy is used because slots are not
    // aligned.
    auto Put = [P](const auto& Native) { std::memcpy(P, &Native, sizeof Native); };
    switch (C.Type) {
    case ftString: {
        std::string Text = V.AsString();
        std::memcpy(P, Text.data(), std::min<std::size_t>(Text.size(), static_cast<std::size_t>(C.Size)));
        break;
    }
    case ftSmallint: Put(static_cast<std::int16_t>(V.AsInteger())); break;
    case ftWord: Put(static_cast<std::uint16_t>(V.AsInteger())); break;
    case ftBoolean: Put(static_cast<std::int16_t>(V.AsBoolean() ? 1 : 0)); break;
    case ftInteger: case ftAutoInc: Put(static_cast<std::int32_t>(V.AsInteger())); break;
    case ftFloat: case ftCurrency: Put(V.AsDouble()); break;
    case ftBCD: Put(V.AsCurrency().Raw()); break;
    case ftDate: Put(static_cast<std::int32_t>(DateTimeToTimeStamp(V.AsDateTime()).Date)); break;
    case ftTime: Put(static_cast<std::int32_t>(DateTimeToTimeStamp(V.AsDateTime()).Time)); break;
    // Dates are stored in the form the fields expect in a record buffer: a day number for ftDate,
    // milliseconds for ftTime, and milliseconds held in a double for ftDateTime.
    case ftDateTime: Put(static_cast<double>(TimeStampToMSecs(DateTimeToTimeStamp(V.AsDateTime())))); break;
    case ftBytes: {
        std::string Bytes = V.AsString();
        std::memcpy(P, Bytes.data(), std::min<std::size_t>(Bytes.size(), static_cast<std::size_t>(C.Size)));
        break;
    }
    case ftVarBytes: {
        std::string Bytes = V.AsString();
        auto Length = static_cast<std::uint16_t>(std::min<std::size_t>(Bytes.size(), static_cast<std::size_t>(C.Size)));
        // The length goes in after being cut to the column's size, so it always matches the bytes
        // that follow it.
        Put(Length);
        std::memcpy(P + 2, Bytes.data(), Length);
        break;
    }
    // Meant for BLOB types only, since BlobIndex is -1 for other columns. The slot itself then
    // holds nothing but the flag.
    default:
        Blobs[static_cast<std::size_t>(BlobIndex)] = V.AsString();
        break;
    }
}

// Values are matched to columns by position; missing ones at the end become null and surplus ones
// are ignored. Bookmark numbers only go up, so a deleted row's number is not given out again. An
// open data set is not refreshed.
void TArrayDataSet::AddRow(const std::vector<Variant>& Values) {
    TRow Row;
    Row.Data.resize(static_cast<std::size_t>(FDataSize));
    Row.Blobs.resize(static_cast<std::size_t>(FBlobCount));
    for (std::size_t I = 0; I < FColumns.size(); ++I)
        Encode(Row.Data.data() + FOffsets[I], FColumns[I], I < Values.size() ? Values[I] : Null(),
               Row.Blobs, FBlobOrdinal[I]);
    Row.Bookmark = ++FLastBookmark;
    FRows.push_back(std::move(Row));
}

// A stored null comes back as Null(), while a type this method does not decode comes back as
// Unassigned(), so the two can be told apart. An index out of range throws, from at().
Variant TArrayDataSet::StoredValue(int Row, int Column) const {
    // Read through a scratch dataset-free decode of the slot: the test compares what the
    // array holds with what the fields showed.
    const TRow& R = FRows.at(static_cast<std::size_t>(Row));
    const TColumn& C = FColumns.at(static_cast<std::size_t>(Column));
    const std::byte* S = R.Data.data() + FOffsets[static_cast<std::size_t>(Column)];
    if (IsBlobFieldType(C.Type))
        return S[0] == std::byte{0} ? Null() : Variant(R.Blobs[static_cast<std::size_t>(FBlobOrdinal[static_cast<std::size_t>(Column)])]);
    if (S[0] == std::byte{0})
        return Null();
    const std::byte* P = S + 1;
    auto Get = [P](auto Native) { std::memcpy(&Native, P, sizeof Native); return Native; };
    switch (C.Type) {
    case ftString: return Variant(std::string(reinterpret_cast<const char*>(P)));
    case ftInteger: case ftAutoInc: return Variant(Get(std::int32_t{}));
    case ftSmallint: return Variant(static_cast<int>(Get(std::int16_t{})));
    case ftFloat: case ftCurrency: return Variant(Get(double{}));
    case ftBoolean: return Variant(Get(std::int16_t{}) != 0);
    default: return Unassigned();
    }
}

// --- Buffers -----------------------------------------------------------------------------

TRecordBuffer TArrayDataSet::AllocRecordBuffer() {
    // A record buffer is raw bytes and cannot own strings, so the BLOB values live in an object
    // found through the buffer's address. That object also owns the block.
    auto Side = std::make_unique<TSideBlobs>();
    Side->Block = std::make_unique<std::byte[]>(static_cast<std::size_t>(BufferSize()));
    Side->Values.resize(static_cast<std::size_t>(FBlobCount));
    // The address has to be taken before Side is moved into the map on the next line.
    TRecordBuffer Buffer = Side->Block.get();
    FSide.emplace(Buffer, std::move(Side));
    return Buffer;
}

void TArrayDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
    FSide.erase(Buffer);   // frees the block with its values
    Buffer = nullptr;
}

// FieldNo counts from 1, the column tables from 0. Call it for BLOB fields only, as other columns
// have the ordinal -1. The result is null for a buffer that AllocRecordBuffer did not hand out.
std::string* TArrayDataSet::BlobSlot(TRecordBuffer Buffer, TField* Field) {
    int Ordinal = FBlobOrdinal[static_cast<std::size_t>(Field->FieldNo() - 1)];
    auto It = FSide.find(Buffer);
    return It == FSide.end() ? nullptr : &It->second->Values[static_cast<std::size_t>(Ordinal)];
}

// Changes the flag byte alone; the value's bytes stay as they are.
void TArrayDataSet::SetNull(TRecordBuffer Buffer, TField* Field, bool IsNull) {
    Slot(Buffer, Field->FieldNo())[0] = IsNull ? std::byte{0} : std::byte{1};
}

// The buffer holds the row data, the calculated fields, a 4-byte bookmark and a flag byte. With 17
// data bytes and 8 calculated ones, the bookmark is at 25 to 28 and the flag at 29. The calculated
// part is not filled here.
void TArrayDataSet::RowToBuffer(const TRow& Row, TRecordBuffer Buffer) {
    std::memcpy(Buffer, Row.Data.data(), static_cast<std::size_t>(FDataSize));
    FSide.at(Buffer)->Values = Row.Blobs;
    std::memcpy(Buffer + FDataSize + CalcFieldsSize(), &Row.Bookmark, 4);
    Buffer[FDataSize + CalcFieldsSize() + 4] = static_cast<std::byte>(bfCurrent);
}

// Leaves Row.Bookmark alone, so an edited row keeps its identity and bookmarks to it remain valid.
void TArrayDataSet::BufferToRow(TRecordBuffer Buffer, TRow& Row) {
    Row.Data.assign(Buffer, Buffer + FDataSize);
    Row.Blobs = FSide.at(Buffer)->Values;
}

// Zeroed flags make every field null. The BLOB strings lie outside the block and need clearing
// separately, or a reused buffer would bring along those of its previous record.
void TArrayDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    std::memset(Buffer, 0, static_cast<std::size_t>(FDataSize));
    for (std::string& Value : FSide.at(Buffer)->Values)
        Value.clear();
}

void TArrayDataSet::ClearCalcFields(TRecordBuffer Buffer) {
    std::memset(Buffer + FDataSize, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

void TArrayDataSet::GetBookmarkData(TRecordBuffer Buffer, std::byte* Data) {
    std::memcpy(Data, Buffer + FDataSize + CalcFieldsSize(), 4);
}

void TArrayDataSet::SetBookmarkData(TRecordBuffer Buffer, const std::byte* Data) {
    std::memcpy(Buffer + FDataSize + CalcFieldsSize(), Data, 4);
}

TBookmarkFlag TArrayDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
    return static_cast<TBookmarkFlag>(Buffer[FDataSize + CalcFieldsSize() + 4]);
}

void TArrayDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
    Buffer[FDataSize + CalcFieldsSize() + 4] = static_cast<std::byte>(Value);
}

// --- Cursor ------------------------------------------------------------------------------

bool TArrayDataSet::Accepts(TRecordBuffer Buffer) {
    if (!Filtered() || !OnFilterRecord)
        return true;
    // In dsFilter, StateBuffer returns FFilterBuffer, so the handler's field reads see the
    // candidate row and not the active record.
    TTempStateScope Scope(*this, dsFilter);
    FFilterBuffer = Buffer;
    bool Accept = true;
    OnFilterRecord(*this, Accept);
    return Accept;
}

// Moves the cursor and fills the buffer, repeating until the filter accepts a row or the rows run
// out. Without that loop a rejected row would look like the end of the data.
TGetResult TArrayDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
    ++GetRecordCalls;
    TGetResult Result = grOK;
    for (;;) {
        switch (GetMode) {
        case gmCurrent:
            Result = FCursor >= 0 && FCursor < RowCount() ? grOK : grError;
            break;
        case gmNext:
            if (FCursor < RowCount() - 1) {
                ++FCursor;
            } else {
                // The cursor goes just past the last row, so a following gmPrior returns that row:
                // with three rows it moves from 3 to 2. At the other end, -1 lets gmNext return
                // row 0.
                FCursor = RowCount();
                Result = grEOF;
            }
            break;
        case gmPrior:
            if (FCursor > 0) {
                --FCursor;
            } else {
                FCursor = -1;
                Result = grBOF;
            }
            break;
        }
        if (Result != grOK)
            break;
        RowToBuffer(FRows[static_cast<std::size_t>(FCursor)], Buffer);
        GetCalcFields(Buffer);
        if (Accepts(Buffer))
            break;
        // gmCurrent may not move to another row, so a rejected one is an error; looping would test
        // the same row for ever.
        if (GetMode == gmCurrent) {
            Result = grError;
            break;
        }
    }
    // Reaching either end is a normal result and is only returned, even with DoCheck.
    if (Result == grError && DoCheck)
        DatabaseError(SNoRecords, this);
    return Result;
}

int TArrayDataSet::FindRow(std::int32_t Bookmark) const {
    for (std::size_t I = 0; I < FRows.size(); ++I)
        if (FRows[I].Bookmark == Bookmark)
            return static_cast<int>(I);
    return -1;
}

void TArrayDataSet::InternalGotoBookmark(const std::byte* Bookmark) {
    std::int32_t Number = 0;
    std::memcpy(&Number, Bookmark, 4);
    int Row = FindRow(Number);
    if (Row < 0)
        DatabaseError("Bookmark not found", this);
    // Reached only when the row exists, so a stale bookmark leaves the cursor where it was.
    FCursor = Row;
}

void TArrayDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
    InternalGotoBookmark(Buffer + FDataSize + CalcFieldsSize());
}

bool TArrayDataSet::BookmarkValid(const std::byte* Bookmark) {
    if (!Bookmark)
        return false;
    std::int32_t Number = 0;
    std::memcpy(&Number, Bookmark, 4);
    return FindRow(Number) >= 0;
}

// Orders by the rows' present positions, not by bookmark number: if row 4 was inserted in front of
// row 1, it compares as lower. A null bookmark comes before any other, and two nulls are equal. A
// bookmark whose row is gone has position -1 and so comes before those still present.
int TArrayDataSet::CompareBookmarks(const std::byte* B1, const std::byte* B2) {
    if (!B1 || !B2)
        return (B1 == nullptr) == (B2 == nullptr) ? 0 : (B1 ? 1 : -1);
    std::int32_t N1 = 0, N2 = 0;
    std::memcpy(&N1, B1, 4);
    std::memcpy(&N2, B2, 4);
    int R1 = FindRow(N1), R2 = FindRow(N2);
    return R1 < R2 ? -1 : (R1 > R2 ? 1 : 0);
}

int TArrayDataSet::GetRecNo() {
    // The cursor may stand on another row that was read to fill the buffers, so it is first moved
    // to the active record. The 1 is added because record numbers start at 1.
    UpdateCursorPos();
    return FCursor + 1;
}

// Numbers out of range are ignored without an error or a scroll event. Otherwise any edit is
// finished first, and Resync then rebuilds the buffers around the new cursor.
void TArrayDataSet::SetRecNo(int Value) {
    if (Value < 1 || Value > RowCount())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    FCursor = Value - 1;
    Resync({});
    DoAfterScroll();
}

// --- Open and close ----------------------------------------------------------------------

void TArrayDataSet::InternalInitFieldDefs() {
    FieldDefs().Clear();
    for (const TColumn& C : FColumns)
        FieldDefs().Add(C.Name, C.Type, C.Size, C.Required);
}

void TArrayDataSet::InternalOpen() {
    InternalInitFieldDefs();
    // Fields are made from the definitions only when the program supplied none of its own. They
    // have to exist before BindFields connects them to the record.
    if (DefaultFields())
        CreateFields();
    BindFields(true);
    SetBookmarkSize(4);
    // One before the first row, so that the first gmNext reads row 0. The bookmark size of 4
    // matches the bytes copied throughout this class.
    FCursor = -1;
    FCursorOpen = true;
}

void TArrayDataSet::InternalClose() {
    FCursorOpen = false;
    // Fields are unbound before they are destroyed, the reverse of InternalOpen.
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
}

// --- Field data --------------------------------------------------------------------------

TRecordBuffer TArrayDataSet::StateBuffer() {
    // Returns null when the state has no record to work on, such as browsing an empty data set;
    // callers must check for it. While inserting, the active buffer is valid even if there are no
    // rows yet.
    switch (State()) {
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue: return ActiveBuffer();
    case dsCalcFields: return CalcBuffer();
    case dsFilter: return FFilterBuffer;
    default: return nullptr;
    }
}

bool TArrayDataSet::GetFieldData(TField* Field, void* Buffer) {
    if (State() == dsOldValue || State() == dsCurValue) {
        // The stored row of the active record; a record not posted yet has none, and
        // calculated fields exist only in record buffers.
        if (Field->FieldNo() < 1 || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
            return false;
        std::int32_t Number = 0;
        GetBookmarkData(ActiveBuffer(), reinterpret_cast<std::byte*>(&Number));
        int Row = FindRow(Number);
        if (Row < 0)
            return false;
        // An edit changes only the buffer until it is posted, so the row in the array still has
        // the value from before. That serves both the old and the current value.
        const std::byte* S = Slot(FRows[static_cast<std::size_t>(Row)].Data.data(), Field->FieldNo());
        if (S[0] == std::byte{0})
            return false;
        // A null Buffer only asks whether the field has a value. BLOB contents are never copied
        // this way; they go through a stream.
        if (Buffer && !Field->IsBlob())
            std::memcpy(Buffer, S + 1, static_cast<std::size_t>(Field->DataSize()));
        return true;
    }
    TRecordBuffer Rec = StateBuffer();
    if (!Rec)
        return false;
    if (Field->FieldNo() < 1) {
        // Calculated fields are readable in these states alone. In dsFilter and dsNewValue they
        // read as null.
        TDataSetState S = State();
        if (S != dsBrowse && S != dsEdit && S != dsInsert && S != dsCalcFields)
            return false;
        return GetCalcFieldData(Rec, Field, Buffer);
    }
    const std::byte* S = Slot(Rec, Field->FieldNo());
    if (S[0] == std::byte{0})
        return false;
    if (Buffer && !Field->IsBlob())
        std::memcpy(Buffer, S + 1, static_cast<std::size_t>(Field->DataSize()));
    return true;
}

// Stores a value in the record buffer; a null Buffer makes the field null. The array itself does
// not change until the record is posted.
void TArrayDataSet::SetFieldData(TField* Field, const void* Buffer) {
    TDataSetState S = State();
    if (!dsWriteModes.Contains(S))
        DatabaseError(SNotEditing, this);
    TRecordBuffer Rec = StateBuffer();
    if (!Rec)
        return;
    if (Field->FieldNo() < 1) {
        SetCalcFieldData(Rec, Field, Buffer);
    } else {
        if (S == dsCalcFields)
            DatabaseError(SNotEditing, this);
        if (Field->ReadOnly() && S != dsSetKey && S != dsFilter)
            DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()}, this);
        // Validation comes before the first byte is changed, so a value refused with an exception
        // leaves the record as it was.
        Field->Validate(Buffer);
        std::byte* Target = Slot(Rec, Field->FieldNo());
        Target[0] = Buffer ? std::byte{1} : std::byte{0};
        // For a BLOB only the flag and the clearing are handled here; its bytes are written by the
        // stream.
        if (Field->IsBlob()) {
            if (!Buffer)
                BlobSlot(Rec, Field)->clear();
        } else if (Buffer) {
            std::memcpy(Target + 1, Buffer, static_cast<std::size_t>(Field->DataSize()));
        }
    }
    if (S != dsCalcFields && S != dsFilter && S != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

// The stream keeps a reference to this data set, so it must be released first, and while the
// record is still being edited if its bytes are to be stored.
std::unique_ptr<TStream> TArrayDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    if (!Field->IsBlob())
        DatabaseErrorFmt(SNotBlobField, {Field->DisplayName()}, this);
    return std::make_unique<TArrayBlobStream>(*this, Field, Mode);
}

// --- Editing -----------------------------------------------------------------------------

void TArrayDataSet::InternalPost() {
    // Lets a test make posts fail: with FailPosts at 2 the next two raise and the third succeeds.
    // The check comes before anything is stored, so the array is unchanged by a refused post.
    if (FailPosts > 0) {
        --FailPosts;
        DatabaseError("The array refused the post", this);
    }
    TDataSet::InternalPost();
    // An edit overwrites the row under the cursor, which must therefore be on the active record.
    // Anything else is an insert at the cursor's place.
    if (State() == dsEdit)
        BufferToRow(ActiveBuffer(), FRows.at(static_cast<std::size_t>(FCursor)));
    else
        InternalAddRecord(ActiveBuffer(), false);
}

void TArrayDataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
    TRow Row;
    BufferToRow(Buffer, Row);
    Row.Bookmark = ++FLastBookmark;
    // A new row goes in front of the cursor's row. The clamp covers a cursor outside the rows: -1
    // inserts at the front, and with three rows a cursor of 3 adds at the end.
    int At = Append ? RowCount() : std::clamp(FCursor, 0, RowCount());
    FRows.insert(FRows.begin() + At, std::move(Row));
    FCursor = At;
    // The buffer now stands for a stored row and needs its bookmark and flag, or a later resync or
    // read of the old value could not find that row.
    SetBookmarkData(Buffer, reinterpret_cast<const std::byte*>(&FLastBookmark));
    SetBookmarkFlag(Buffer, bfCurrent);
}

void TArrayDataSet::InternalDelete() {
    if (FailDeletes > 0) {
        --FailDeletes;
        DatabaseError("The array refused the delete", this);
    }
    FRows.erase(FRows.begin() + FCursor);
    // After the last row is deleted the cursor steps back to the new last one, from 2 to 1 with
    // three rows. Deleting the only row leaves -1.
    if (FCursor >= RowCount())
        FCursor = RowCount() - 1;
}

// --- Searching ---------------------------------------------------------------------------

bool TArrayDataSet::LocateRow(const std::string& KeyFields, const Variant& KeyValues,
                              TLocateOptions Options, int& Row) {
    // Finds the first row whose key fields match, leaving the cursor and the active record alone.
    // A null key value finds nothing.
    if (VarIsNull(KeyValues))
        return false;
    std::vector<TField*> Keys;
    GetFieldList(Keys, KeyFields);
    // The candidate rows are read through a spare buffer in dsFilter, so the fields' normal Value
    // can be used without touching the displayed records.
    TTempStateScope Scope(*this, dsFilter);
    FFilterBuffer = TempBuffer();
    for (int R = 0; R < RowCount(); ++R) {
        RowToBuffer(FRows[static_cast<std::size_t>(R)], FFilterBuffer);
        bool Match = true;
        for (std::size_t K = 0; K < Keys.size() && Match; ++K) {
            // With one key field KeyValues is the value itself; with more it is an array in field
            // order, read from its own lower bound.
            const Variant& Key = Keys.size() == 1 ? KeyValues : KeyValues[KeyValues.ArrayLowBound() + static_cast<int>(K)];
            Variant Value = Keys[K]->Value();
            if (Keys[K]->DataType() == ftString && !VarIsNull(Value)) {
                std::string Have = Value.AsString(), Want = Key.AsString();
                // For a partial key the stored text is cut to the key's length, so 'Smithson'
                // matches 'Smith'.
                if (Options.Contains(loPartialKey))
                    Have = Have.substr(0, Want.size());
                Match = Options.Contains(loCaseInsensitive) ? AnsiSameText(Have, Want) : Have == Want;
            } else {
                Match = VarSameValue(Value, Key);
            }
        }
        if (Match) {
            Row = R;
            return true;
        }
    }
    return false;
}

bool TArrayDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    DoBeforeScroll();
    int Row = -1;
    // A failed search returns before the cursor moves, so the active record stays and only the
    // before-scroll event has run.
    if (!LocateRow(KeyFields, KeyValues, Options, Row))
        return false;
    FCursor = Row;
    // The found row must become the active record exactly, not a neighbour, and is placed near the
    // middle of the buffers where possible.
    Resync({rmExact, rmCenter});
    DoAfterScroll();
    return true;
}

// Reads fields of a matching row without moving to it: no resync and no scroll events.
Variant TArrayDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues,
                              const std::string& ResultFields) {
    int Row = -1;
    if (!LocateRow(KeyFields, KeyValues, {}, Row))
        return Null();
    // The state LocateRow entered ended with that call, so dsFilter is entered again and the found
    // row copied once more before its fields are read.
    TTempStateScope Scope(*this, dsFilter);
    FFilterBuffer = TempBuffer();
    RowToBuffer(FRows[static_cast<std::size_t>(Row)], FFilterBuffer);
    return GetFieldValue(ResultFields);
}

}  // namespace dbtest
