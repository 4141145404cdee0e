// TSQLUpdate: the update object a query can be given for its edits. It holds the link to the
// query it serves, which the query sets and clears through SetDataSet, and its three
// statements (index 0 modify, 1 insert, 2 delete).
#pragma once

#include "host/classes/Component.h"
#include "host/classes/StringList.h"

#include <array>
#include <memory>

namespace rowfeed {

class TRowfeed;

class TSQLUpdate : public host::TComponent {
public:
    explicit TSQLUpdate(host::TComponent* AOwner);
    ~TSQLUpdate() override;

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The query this object serves, not owned; setting it does nothing else.
    TRowfeed* GetDataSet() const noexcept { return FDataSet; }
    void SetDataSet(TRowfeed* Value) noexcept { FDataSet = Value; }

    // The statement of each kind (index 0 modify, 1 insert, 2 delete); setting copies the lines.
    host::TStrings* GetSQLIndex(int Index) const;
    void SetSQLIndex(int Index, const host::TStrings* Value);
    host::TStrings* ModifySQL() const { return GetSQLIndex(0); }
    host::TStrings* InsertSQL() const { return GetSQLIndex(1); }
    host::TStrings* DeleteSQL() const { return GetSQLIndex(2); }

private:
    TRowfeed* FDataSet = nullptr;
    std::array<std::unique_ptr<host::TStringList>, 3> FSQLText;
};

}  // namespace rowfeed
