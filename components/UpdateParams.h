// TUpdateParams: what the statements a query generates for its edits write and how they find
// the row again: the table, its key fields, the fields written back, and which fields form
// the where clause. The names go into the SQL exactly as written.
#pragma once

#include "host/classes/Persistent.h"
#include "host/classes/StringList.h"

#include <memory>
#include <string>

namespace rowfeed {

enum TUpdateMode { upWhereAll, upWhereChanged, upWhereKeyOnly };

class TUpdateParams : public host::TPersistent {
public:
    TUpdateParams();
    ~TUpdateParams() override;

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    host::TStringList* KeyFields() const noexcept { return FKeyFields.get(); }
    // Takes a copy of Value's lines; null empties the list.
    void SetKeyFields(const host::TStrings* Value);
    host::TStringList* UpdateFields() const noexcept { return FUpdateFields.get(); }
    void SetUpdateFields(const host::TStrings* Value);
    const std::string& TableName() const noexcept { return FTableName; }
    void SetTableName(std::string Value) { FTableName = std::move(Value); }
    TUpdateMode UpdateMode() const noexcept { return FUpdateMode; }
    void SetUpdateMode(TUpdateMode Value) noexcept { FUpdateMode = Value; }

    // Null changes nothing; another TUpdateParams is copied; anything else is refused.
    void Assign(const host::TPersistent* Source) override;

private:
    std::unique_ptr<host::TStringList> FKeyFields;
    std::unique_ptr<host::TStringList> FUpdateFields;
    std::string FTableName;
    TUpdateMode FUpdateMode = upWhereChanged;
};

}  // namespace rowfeed
