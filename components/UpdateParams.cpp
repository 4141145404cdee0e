// TUpdateParams: its lists, assignment and published properties.
#include "components/UpdateParams.h"

#include "host/classes/TypInfo.h"

namespace rowfeed {

// Both lists exist from construction on, and the setters only change their lines, so a pointer
// from KeyFields or UpdateFields stays valid for the object's lifetime.
TUpdateParams::TUpdateParams()
    : FKeyFields(std::make_unique<host::TStringList>()),
      FUpdateFields(std::make_unique<host::TStringList>()) {}

// The update fields go first, as they were made last.
TUpdateParams::~TUpdateParams() {
    FUpdateFields.reset();
    FKeyFields.reset();
}

const host::TClassInfo& TUpdateParams::StaticClassInfo() {
    // The mode names stand in the order of TUpdateMode, and the default repeats FUpdateMode's
    // initial value; a change to the enum or to that initial value has to be made here too.
    static const host::TClassInfo Info =
        host::TClassBuilder<TUpdateParams>("TUpdateParams", &host::TPersistent::StaticClassInfo())
            .Strings("KeyFields", &TUpdateParams::KeyFields, &TUpdateParams::SetKeyFields)
            .Strings("UpdateFields", &TUpdateParams::UpdateFields, &TUpdateParams::SetUpdateFields)
            .String("TableName", &TUpdateParams::TableName, &TUpdateParams::SetTableName)
            .Enum("UpdateMode", &TUpdateParams::UpdateMode, &TUpdateParams::SetUpdateMode,
                  {"upWhereAll", "upWhereChanged", "upWhereKeyOnly"}, upWhereChanged)
            .Build();
    return Info;
}

void TUpdateParams::SetKeyFields(const host::TStrings* Value) {
    if (Value)
        FKeyFields->Assign(Value);
    else
        FKeyFields->Clear();
}

void TUpdateParams::SetUpdateFields(const host::TStrings* Value) {
    if (Value)
        FUpdateFields->Assign(Value);
    else
        FUpdateFields->Clear();
}

void TUpdateParams::Assign(const host::TPersistent* Source) {
    if (!Source)
        return;
    // The lists are copied line by line through the setters, not shared, so later edits to either
    // object leave the other unchanged. Table name and mode follow as plain values.
    if (const auto* Other = dynamic_cast<const TUpdateParams*>(Source)) {
        SetUpdateFields(Other->UpdateFields());
        SetKeyFields(Other->KeyFields());
        FTableName = Other->TableName();
        FUpdateMode = Other->UpdateMode();
        return;
    }
    host::TPersistent::Assign(Source);
}

}  // namespace rowfeed
