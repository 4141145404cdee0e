// An array-backed dataset for the framework's tests and benchmark: rows held in memory in
// the fields' native forms, navigated, edited and searched through the record-buffer
// protocol exactly as a real dataset is.
//
// Record buffer: [column slots][calculated fields][bookmark 4][flag 1], each column slot a
// null byte and then the field's native bytes. BLOB values of a buffer live beside it.
#pragma once

#include "host/db/DataSet.h"
#include "host/db/FieldKinds.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dbtest {

struct TColumn {
    std::string Name;
    host::TFieldType Type;
    int Size = 0;
    bool Required = false;
};

class TArrayDataSet : public host::TDataSet {
public:
    TArrayDataSet(host::TComponent* AOwner, std::vector<TColumn> Columns);
    ~TArrayDataSet() override;

    // Adds a row in column order (Null for NULL); allowed open or closed, but when open
    // the buffers are not refreshed.
    void AddRow(const std::vector<host::Variant>& Values);
    int RowCount() const noexcept { return static_cast<int>(FRows.size()); }
    // The stored value of a column of a row, read straight from the array.
    host::Variant StoredValue(int Row, int Column) const;
    void SetReadOnly(bool Value) noexcept { FReadOnly = Value; }
    // The stored bytes of a row and where a column's slot (null byte, then the native
    // value) starts in them: what a plain loop over the array reads.
    const std::byte* RowData(int Row) const { return FRows[static_cast<std::size_t>(Row)].Data.data(); }
    int ColumnOffset(int Column) const { return FOffsets[static_cast<std::size_t>(Column)]; }
    // Counts GetRecord calls, to show how much fetching an operation needed.
    int GetRecordCalls = 0;
    // Makes the next InternalPost fail this many times with EDatabaseError.
    int FailPosts = 0;
    int FailDeletes = 0;

    bool GetFieldData(host::TField* Field, void* Buffer) override;
    void SetFieldData(host::TField* Field, const void* Buffer) override;
    std::unique_ptr<host::TStream> CreateBlobStream(host::TField* Field, host::TBlobStreamMode Mode) override;
    bool Locate(const std::string& KeyFields, const host::Variant& KeyValues,
                host::TLocateOptions Options) override;
    host::Variant Lookup(const std::string& KeyFields, const host::Variant& KeyValues,
                         const std::string& ResultFields) override;
    using host::TDataSet::BookmarkValid;
    using host::TDataSet::CompareBookmarks;
    bool BookmarkValid(const std::byte* Bookmark) override;
    int CompareBookmarks(const std::byte* Bookmark1, const std::byte* Bookmark2) override;
    void SetRecNo(int Value) override;

    // For the BLOB stream: the record buffer of the state and its BLOB value of Field.
    host::TRecordBuffer StateBuffer();
    std::string* BlobSlot(host::TRecordBuffer Buffer, host::TField* Field);
    void SetNull(host::TRecordBuffer Buffer, host::TField* Field, bool IsNull);

protected:
    host::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(host::TRecordBuffer& Buffer) override;
    host::TGetResult GetRecord(host::TRecordBuffer Buffer, host::TGetMode GetMode, bool DoCheck) override;
    int GetRecordSize() override { return FDataSize; }
    void GetBookmarkData(host::TRecordBuffer Buffer, std::byte* Data) override;
    void SetBookmarkData(host::TRecordBuffer Buffer, const std::byte* Data) override;
    host::TBookmarkFlag GetBookmarkFlag(host::TRecordBuffer Buffer) override;
    void SetBookmarkFlag(host::TRecordBuffer Buffer, host::TBookmarkFlag Value) override;
    void InternalGotoBookmark(const std::byte* Bookmark) override;
    void InternalSetToRecord(host::TRecordBuffer Buffer) override;
    void InternalFirst() override { FCursor = -1; }
    void InternalLast() override { FCursor = RowCount(); }
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FCursorOpen; }
    void InternalInitFieldDefs() override;
    void InternalInitRecord(host::TRecordBuffer Buffer) override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalAddRecord(host::TRecordBuffer Buffer, bool Append) override;
    void ClearCalcFields(host::TRecordBuffer Buffer) override;
    bool GetCanModify() const override { return !FReadOnly; }
    int GetRecNo() override;
    int GetRecordCount() override { return RowCount(); }

private:
    struct TRow {
        std::vector<std::byte> Data;
        std::vector<std::string> Blobs;
        std::int32_t Bookmark = 0;
    };
    // A record buffer's memory and the BLOB values that go with it.
    struct TSideBlobs {
        std::unique_ptr<std::byte[]> Block;
        std::vector<std::string> Values;
    };

    int SlotSize(const TColumn& Column) const;
    int BufferSize() const { return FDataSize + CalcFieldsSize() + 5; }
    std::byte* Slot(std::byte* Data, int FieldNo) const { return Data + FOffsets[static_cast<std::size_t>(FieldNo - 1)]; }
    void Encode(std::byte* Slot, const TColumn& Column, const host::Variant& Value, std::vector<std::string>& Blobs, int BlobIndex) const;
    void RowToBuffer(const TRow& Row, host::TRecordBuffer Buffer);
    void BufferToRow(host::TRecordBuffer Buffer, TRow& Row);
    int FindRow(std::int32_t Bookmark) const;
    bool Accepts(host::TRecordBuffer Buffer);
    bool LocateRow(const std::string& KeyFields, const host::Variant& KeyValues,
                   host::TLocateOptions Options, int& Row);

    std::vector<TColumn> FColumns;
    std::vector<int> FOffsets;        // slot offset per column
    std::vector<int> FBlobOrdinal;    // per column: its index among BLOB columns, or -1
    int FBlobCount = 0;
    int FDataSize = 0;
    std::vector<TRow> FRows;
    std::map<host::TRecordBuffer, std::unique_ptr<TSideBlobs>> FSide;
    std::int32_t FLastBookmark = 0;
    int FCursor = -1;                 // -1 before the first row, RowCount() after the last
    bool FCursorOpen = false;
    bool FReadOnly = false;
    host::TRecordBuffer FFilterBuffer = nullptr;
};

}  // namespace dbtest
