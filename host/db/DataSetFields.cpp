// A dataset's fields: default fields made from the definitions, binding to the cursor's
// columns and to the calculated-field area, access by name, and computing calculated and
// lookup fields into the calculation buffer.
#include "host/db/DataSet.h"

#include "host/db/DBConsts.h"
#include "host/db/DBError.h"
#include "host/sysutils/Strings.h"

#include <cstring>

namespace host {

// Builds a dataset's fields, ties them to the cursor's columns and computes those that have no
// column. CreateFields makes fields from the definitions; BindFields then gives each field its
// number and, for calculated and lookup fields, a slot in an area that follows the record's own
// bytes in the same buffer. GetCalcFields refills that area for one buffer, and GetCalcFieldData
// and SetCalcFieldData read and write single slots using the offsets BindFields assigned, so
// binding has to come first. Access by name accepts one name or a list separated by semicolons.
void TDataSet::CreateFields() {
    for (int I = 0; I < FFieldDefs.Count(); ++I) {
        const TFieldDef& Def = FFieldDefs[I];
        if (Def.DataType() != ftUnknown && Def.DataType() != ftCursor)
            Def.CreateField(this);
    }
}

void TDataSet::DestroyFields() { FFields.Clear(); }

// Default fields can be made again from the definitions, so they are left out of what is stored;
// other children stay in the list.
std::vector<TComponent*> TDataSet::StoredChildren() const {
    std::vector<TComponent*> Result = TComponent::StoredChildren();
    if (FDefaultFields)
        std::erase_if(Result, [this](TComponent* C) {
            auto* Field = dynamic_cast<TField*>(C);
            return Field && FFields.IndexOf(Field) >= 0;
        });
    return Result;
}

namespace {

// A persistent field may stand for a column of a closely related type.
bool Compatible(TFieldType FieldType, TFieldType DefType) {
    if (FieldType == DefType)
        return true;
    return (FieldType == ftInteger && DefType == ftAutoInc) ||
           (IsBlobFieldType(FieldType) && IsBlobFieldType(DefType));
}

}  // namespace

// Recomputes the layout from zero on each call. FFieldNo is 0 for an unbound field, -1 for a
// calculated or lookup field, and the definition's number for the rest.
void TDataSet::BindFields(bool Binding) {
    FCalcFieldsSize = 0;
    FBlobFieldCount = 0;
    FHasCalcFields = false;
    for (TField* Field : FFields) {
        if (!Binding) {
            Field->Bind(false);
            Field->FFieldNo = 0;
            continue;
        }
        if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
            Field->FFieldNo = -1;
            Field->FOffset = FCalcFieldsSize;
            // The extra byte is the slot's null flag. Fields of 4 and 8 bytes get offsets 0 and 5,
            // and the area totals 14 bytes.
            FCalcFieldsSize += Field->DataSize() + 1;
            FHasCalcFields = true;
        } else {
            int I = FFieldDefs.IndexOf(Field->FieldName());
            if (I < 0)
                DatabaseErrorFmt(SFieldNotFound, {Field->DisplayName()}, this);
            const TFieldDef& Def = FFieldDefs[I];
            if (!Compatible(Field->DataType(), Def.DataType()))
                DatabaseErrorFmt(SFieldTypeMismatch,
                                 {Field->DisplayName(), FieldTypeName(Field->DataType()),
                                  FieldTypeName(Def.DataType())},
                                 this);
            Field->FFieldNo = Def.FieldNo();
            if (Field->IsBlob()) {
                Field->FSize = Def.Size();
                // For a blob field the offset is its ordinal among the blob fields, 0, 1, 2 and so
                // on, not a byte position.
                Field->FOffset = FBlobFieldCount++;
            }
        }
        Field->Bind(true);
    }
}

TField* TDataSet::FieldByName(std::string_view FieldName) const { return FFields.FieldByName(FieldName); }

// Appends to List without clearing it. Names are trimmed and empty ones skipped, so "A; B;" yields
// A and B.
void TDataSet::GetFieldList(std::vector<TField*>& List, std::string_view FieldNames) const {
    std::size_t Pos = 0;
    while (Pos <= FieldNames.size()) {
        std::size_t End = FieldNames.find(';', Pos);
        if (End == std::string_view::npos)
            End = FieldNames.size();
        std::string Name = Trim(std::string(FieldNames.substr(Pos, End - Pos)));
        if (!Name.empty())
            List.push_back(FieldByName(Name));
        // When no separator is left, End is the string's length, so Pos passes it and the loop
        // ends.
        Pos = End + 1;
    }
}

void TDataSet::GetFieldNames(std::vector<std::string>& List) const {
    for (TField* Field : FFields)
        List.push_back(Field->FieldName());
}

// The semicolon decides the shape of the result: "A" gives a plain value, while "A;" gives an
// array of one.
Variant TDataSet::GetFieldValue(std::string_view FieldNames) const {
    if (FieldNames.find(';') == std::string_view::npos)
        return FieldByName(Trim(std::string(FieldNames)))->Value();
    std::vector<TField*> List;
    GetFieldList(List, FieldNames);
    std::vector<Variant> Values;
    Values.reserve(List.size());
    for (TField* Field : List)
        Values.push_back(Field->Value());
    return VarArrayOf(Values);
}

void TDataSet::SetFieldValue(std::string_view FieldNames, const Variant& Value) {
    if (!Value.IsArray()) {
        FieldByName(Trim(std::string(FieldNames)))->SetValue(Value);
        return;
    }
    std::vector<TField*> List;
    GetFieldList(List, FieldNames);
    // Elements are matched by position from the array's own lower bound: with a bound of 1 the
    // second field takes Value[2]. Elements beyond the named fields are ignored.
    int Low = Value.ArrayLowBound();
    for (std::size_t I = 0; I < List.size(); ++I)
        List[I]->SetValue(Value[Low + static_cast<int>(I)]);
}

// Stops at the first missing value, giving its control the focus before raising, so the user lands
// where the input is needed. Read-only fields are exempt.
void TDataSet::CheckRequiredFields() {
    for (TField* Field : FFields)
        if (Field->Required() && !Field->ReadOnly() && Field->FieldKind() == fkData && Field->IsNull()) {
            Field->FocusControl();
            DatabaseErrorFmt(SFieldRequired, {Field->DisplayName()}, this);
        }
}

// --- Calculated fields -------------------------------------------------------------------

void TDataSet::InitRecord(TRecordBuffer Buffer) {
    InternalInitRecord(Buffer);
    ClearCalcFields(Buffer);
    // Marks the buffer as holding a new record; AppendBufferAtEnd and InsertBufferAtCursor may
    // replace the flag afterwards.
    SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
    if (!FHasCalcFields)
        return;
    TTempStateScope Scope(*this, dsCalcFields);
    CalculateFields(Buffer);
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
    FCalcBuffer = Buffer;
    // Buffers are reused, so without this a field the handler leaves unset would show the value of
    // an earlier record.
    ClearCalcFields(Buffer);
    // Lookup fields come first, so an OnCalcFields handler can build on their values.
    for (TField* Field : FFields)
        if (Field->FieldKind() == fkLookup)
            Field->CalcLookupValue();
    Fire(OnCalcFields);
}

void TDataSet::UpdateCalcFields() {
    if (FState != dsSetKey && FAutoCalcFields && FHasCalcFields && ActiveBuffer())
        GetCalcFields(ActiveBuffer());
}

// The return value says whether the field has a value; a null Data asks just that. With a record
// size of 100 and an offset of 5, the flag is byte 105 and the value starts at 106.
bool TDataSet::GetCalcFieldData(TRecordBuffer Buffer, TField* Field, void* Data) {
    const std::byte* Slot = Buffer + GetRecordSize() + Field->Offset();
    if (Slot[0] == std::byte{0})
        return false;
    if (Data && Field->DataSize() > 0)
        std::memcpy(Data, Slot + 1, static_cast<std::size_t>(Field->DataSize()));
    return true;
}

void TDataSet::SetCalcFieldData(TRecordBuffer Buffer, TField* Field, const void* Data) {
    std::byte* Slot = Buffer + GetRecordSize() + Field->Offset();
    // Null Data clears the flag alone; the old value bytes stay but are no longer read.
    Slot[0] = Data ? std::byte{1} : std::byte{0};
    if (Data && Field->DataSize() > 0)
        std::memcpy(Slot + 1, Data, static_cast<std::size_t>(Field->DataSize()));
}

}  // namespace host
