// TSQLUpdate's class information and its statements.
#include "components/SQLUpdate.h"

#include "host/classes/TypInfo.h"
#include "host/db/DBError.h"

#include <string>

namespace rowfeed {

namespace {

std::size_t KindIndex(int Index) {
    if (Index < 0 || Index > 2)
        host::DatabaseError("No update statement of index " + std::to_string(Index), nullptr);
    return static_cast<std::size_t>(Index);
}

}  // namespace

TSQLUpdate::TSQLUpdate(host::TComponent* AOwner) : host::TComponent(AOwner) {
    for (auto& Text : FSQLText)
        Text = std::make_unique<host::TStringList>();
}

TSQLUpdate::~TSQLUpdate() = default;

const host::TClassInfo& TSQLUpdate::StaticClassInfo() {
    // Setting a statement property assigns into its list, as SetSQLIndex does.
    static const host::TClassInfo Info =
        host::TClassBuilder<TSQLUpdate>("TSQLUpdate", &host::TComponent::StaticClassInfo())
            .Strings("ModifySQL", &TSQLUpdate::ModifySQL)
            .Strings("InsertSQL", &TSQLUpdate::InsertSQL)
            .Strings("DeleteSQL", &TSQLUpdate::DeleteSQL)
            .Build();
    return Info;
}

host::TStrings* TSQLUpdate::GetSQLIndex(int Index) const { return FSQLText[KindIndex(Index)].get(); }

void TSQLUpdate::SetSQLIndex(int Index, const host::TStrings* Value) { FSQLText[KindIndex(Index)]->Assign(Value); }

}  // namespace rowfeed
