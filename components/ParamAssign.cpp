// Copying into and out of a parameter: from another parameter, from a dataset field or a
// value meant for it, from a string list; into a field.
#include "components/Params.h"

#include "host/classes/StringList.h"
#include "host/db/Field.h"

namespace rowfeed {

void TParam::Assign(const host::TPersistent* Source)
{
    if (const auto* Param = dynamic_cast<const TParam*>(Source))
        AssignParam(Param);
    else if (const auto* Field = dynamic_cast<const host::TField*>(Source))
        AssignField(Field);
    else if (const auto* Strings = dynamic_cast<const host::TStrings*>(Source))
        SetAsMemo(Strings->Text());
    else
        host::TPersistent::Assign(Source);
}

// A null parameter clears the field: its value slot holds a stand-in 0 that must not reach
// the field as a value.
void TParam::AssignTo(host::TPersistent& Dest) const
{
    if (auto* Field = dynamic_cast<host::TField*>(&Dest))
        Field->SetValue(FNull ? host::Null() : FData);
    else
        host::TPersistent::AssignTo(Dest);
}

void TParam::AssignParam(const TParam* Param)
{
    // Setting the type resets the value, which from itself would leave 0.
    if (!Param || Param == this)
        return;
    SetDataType(Param->FDataType);
    if (Param->FNull) {
        Clear();
    } else {
        MarkGiven();
        FData = Param->FData;
    }
    FBound = Param->FBound;
    FName = Param->FName;
    if (FParamType == ptUnknown)
        FParamType = Param->FParamType;
}

// A memo longer than a short string travels as a string.
void TParam::TakeFieldType(const host::TField& Field)
{
    SetDataType(Field.DataType() == ftMemo && Field.Size() > 255 ? ftString : Field.DataType());
}

void TParam::AssignField(const host::TField* Field)
{
    if (!Field)
        return;
    TakeFieldType(*Field);
    if (Field->IsNull()) {
        Clear();
    } else {
        MarkGiven();
        FData = Field->Value();
    }
    FBound = true;
    FName = Field->FieldName();
}

void TParam::AssignFieldValue(const host::TField* Field, const host::Variant& Value)
{
    if (!Field)
        return;
    TakeFieldType(*Field);
    if (host::VarIsNull(Value)) {
        Clear();
    } else {
        MarkGiven();
        FData = Value;
    }
    FBound = true;
}

}  // namespace rowfeed
