// TPersistent: assignment between objects and the hooks for stored data.
#include "host/classes/Persistent.h"

#include "host/classes/Filer.h"
#include "host/sysutils/Exceptions.h"

namespace host {

// Supplies the fallback steps of assignment between objects: Assign asks the source to copy itself
// through AssignTo, and the base AssignTo raises the error on the destination, so the message
// names both classes.
TPersistent::~TPersistent() = default;

const TClassInfo& TPersistent::StaticClassInfo() {
    static const TClassInfo Info("TPersistent", &TObject::StaticClassInfo(), {}, {});
    return Info;
}

void TPersistent::Assign(const TPersistent* Source) {
    // AssignError does not return, so Source is not null below.
    if (!Source)
        AssignError(nullptr);
    Source->AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& Dest) const {
    Dest.AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
    const std::string SourceName = Source ? Source->ClassName() : std::string("nil");
    throw EConvertError("Cannot assign a %s to a %s", {SourceName, ClassName()});
}

void TPersistent::DefineProperties(TFiler&) {}

TPersistent* TPersistent::GetOwner() const {
    return nullptr;
}

std::string TPersistent::GetNamePath() const {
    return ClassName();
}

} // namespace host
