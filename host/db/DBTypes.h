// The vocabulary of the dataset framework: field types, dataset states, data events, the
// record-fetch protocol's modes and results, bookmark flags and the actions of the error
// events. Datasets, fields, data sources and data links all speak it, and descendants
// override the framework's operations in these terms.
#pragma once

#include "host/classes/Set.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// One byte; the ordinals are stored in saved parameter lists and must never move.
enum TFieldType : std::uint8_t {
    ftUnknown,      // 0
    ftString,       // 1
    ftSmallint,     // 2
    ftInteger,      // 3
    ftWord,         // 4
    ftBoolean,      // 5
    ftFloat,        // 6
    ftCurrency,     // 7
    ftBCD,          // 8
    ftDate,         // 9
    ftTime,         // 10
    ftDateTime,     // 11
    ftBytes,        // 12
    ftVarBytes,     // 13
    ftAutoInc,      // 14
    ftBlob,         // 15
    ftMemo,         // 16
    ftGraphic,      // 17
    ftFmtMemo,      // 18
    ftParadoxOle,   // 19
    ftDBaseOle,     // 20
    ftTypedBinary,  // 21
    ftCursor,       // 22
    // Kinds for the wider types of today's servers, at the ordinals other datasets of the
    // framework's family give them, so stored parameter lists keep their meaning.
    ftLargeint = 25,    // signed 64-bit integer (bigint)
    ftGuid = 35,        // a GUID as its canonical 36-character text (uniqueidentifier)
    ftFMTBcd = 37       // exact decimal of up to 38 digits with precision and scale (TBcd)
};
inline constexpr int ftLastFieldType = ftFMTBcd;

// "Unknown", "String", ... "Cursor"; "Type%d" for an ordinal outside the enumeration.
std::string FieldTypeName(TFieldType Type);
// Field types whose values live outside the record buffer and are reached through a stream.
bool IsBlobFieldType(TFieldType Type) noexcept;

enum TDataSetState {
    dsInactive,     // closed
    dsBrowse,       // open, no edit under way
    dsEdit,         // the active record is being changed
    dsInsert,       // a new record is being built
    dsSetKey,       // a search key is being entered
    dsCalcFields,   // calculated fields of CalcBuffer are being computed
    dsFilter,       // a record is being tested by a search or a filter
    dsNewValue,     // field access reads and writes the edited value
    dsOldValue,     // field access reads the value before the edit
    dsCurValue,     // field access reads the value stored now
    dsOpening       // an asynchronous open is under way
};
using TDataSetStates = TSet<TDataSetState>;
inline constexpr TDataSetStates dsEditModes{dsEdit, dsInsert, dsSetKey};
inline constexpr TDataSetStates dsWriteModes{dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter,
                                             dsNewValue};

// What a dataset tells its data sources, and through them the data links.
enum TDataEvent {
    deFieldChange,      // Info: the TField whose value changed
    deRecordChange,     // the active record changed as a whole (Info: a TField or 0)
    deDataSetChange,    // the buffered records were rebuilt
    deDataSetScroll,    // the buffers moved; Info: how far the buffer indexes moved
    deLayoutChange,     // fields were added, removed or rearranged
    deUpdateRecord,     // controls must write their pending value into the fields
    deUpdateState,      // the state changed
    deCheckBrowseMode,  // a record change is coming: links post or cancel what is pending
    dePropertyChange,   // a property that shapes the result changed (field defs are stale)
    deFieldListChange,  // the field list changed
    deFocusControl      // Info: the address of a TField* whose control should take focus
};

// The record-fetch protocol: GetRecord fills a buffer with the record at, after or before
// the cursor and moves the cursor there.
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

// Where a buffer's record stands: a real record, or a placeholder before the first or after
// the last one (an insert into an empty dataset, an append), or a record not yet posted.
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TResyncModeItem { rmExact, rmCenter };
using TResyncMode = TSet<TResyncModeItem>;

enum TDataAction { daFail, daAbort, daRetry };
enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum TFieldKind { fkData, fkCalculated, fkLookup };

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

// A record buffer: a raw block whose layout belongs to the dataset that allocated it.
using TRecordBuffer = std::byte*;

// A bookmark: BookmarkSize bytes that the dataset can find its record by again. A null
// bookmark (no bytes) stands for "no record".
class TBookmark {
public:
    TBookmark() = default;
    TBookmark(const std::byte* Data, std::size_t Size) : FData(Data, Data + Size) {}
    bool IsNull() const noexcept { return FData.empty(); }
    // Null for a null bookmark, so it can be handed to CompareBookmarks as it is.
    const std::byte* Data() const noexcept { return FData.empty() ? nullptr : FData.data(); }
    std::size_t Size() const noexcept { return FData.size(); }
    void Clear() noexcept { FData.clear(); }
    bool operator==(const TBookmark&) const = default;

private:
    std::vector<std::byte> FData;
};

}  // namespace host
