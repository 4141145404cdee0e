// TSQLUpdate: the update object a query can be given for its edits. Here it holds only the
// link to the query it serves, which the query sets and clears through SetDataSet.
#pragma once

#include "host/classes/Component.h"

namespace rowfeed {

class TRowfeed;

class TSQLUpdate : public host::TComponent {
public:
    explicit TSQLUpdate(host::TComponent* AOwner) : host::TComponent(AOwner) {}

    static const host::TClassInfo& StaticClassInfo();
    const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The query this object serves, not owned; setting it does nothing else.
    TRowfeed* GetDataSet() const noexcept { return FDataSet; }
    void SetDataSet(TRowfeed* Value) noexcept { FDataSet = Value; }

private:
    TRowfeed* FDataSet = nullptr;
};

}  // namespace rowfeed
