// TSQLUpdate's class information.
#include "components/SQLUpdate.h"

#include "host/classes/TypInfo.h"

namespace rowfeed {

const host::TClassInfo& TSQLUpdate::StaticClassInfo() {
    static const host::TClassInfo Info =
        host::TClassBuilder<TSQLUpdate>("TSQLUpdate", &host::TComponent::StaticClassInfo()).Build();
    return Info;
}

}  // namespace rowfeed
