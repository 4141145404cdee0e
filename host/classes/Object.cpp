// Class information and the registry of classes that stored forms create by name.
#include "host/classes/Object.h"

#include "host/classes/Errors.h"
#include "host/sysutils/Strings.h"

#include <map>
#include <mutex>

namespace host {

// Describes classes at run time and finds them by name. Each TClassInfo merges its parent's
// property list with its own once, at construction, and later lookups walk that merged list of
// pointers. A process-wide map under a mutex links lower-case class names to these infos; it
// stores addresses and owns nothing, so a registered info must outlive its entry. Create then
// hands the owner to the class's factory.
bool TPropInfo::IsReadOnly() const {
    switch (Kind) {
    case pkString: return !SetStr;
    case pkFloat: return !SetFloat;
    case pkComponent: case pkStrings: case pkPersistent: return !SetObject;
    case pkEvent: return true;
    default: return !SetOrd;
    }
}

bool TPropInfo::IsStored(const TPersistent& Instance) const {
    return !StoredProc || StoredProc(Instance);
}

// HasDefault matters for ordinals and floats; a string is compared with DefaultStr regardless of
// it. A component reference is at its default when null, and a missing getter makes a string,
// float or ordinal count as not default.
bool TPropInfo::IsDefault(const TPersistent& Instance) const {
    switch (Kind) {
    case pkString: return GetStr && GetStr(Instance) == DefaultStr;
    case pkFloat: return HasDefault && GetFloat && GetFloat(Instance) == DefaultFloat;
    case pkComponent: return !GetObject || GetObject(Instance) == nullptr;
    case pkStrings: case pkPersistent: return false;   // sub-objects decide per property
    case pkEvent: return true;
    default: return HasDefault && GetOrd && GetOrd(Instance) == DefaultOrd;
    }
}

TClassInfo::TClassInfo(std::string Name, const TClassInfo* Parent, std::vector<TPropInfo> Properties,
                       TComponentFactory Factory)
    : FName(std::move(Name)), FParent(Parent), FOwn(std::move(Properties)), FFactory(std::move(Factory)) {
    // FAll points into the FOwn vectors of this info and its ancestors, so a parent must outlive
    // its descendants and FOwn must not change after construction.
    if (FParent)
        FAll = FParent->FAll;
    for (const TPropInfo& Prop : FOwn) {
        bool Replaced = false;
        for (const TPropInfo*& Inherited : FAll)
            if (SameText(Inherited->Name, Prop.Name)) {
                // Overwriting the pointer keeps the parent's position: a parent with [A, B] and
                // own properties [b, C] give [A, b, C].
                Inherited = &Prop;
                Replaced = true;
                break;
            }
        if (!Replaced)
            FAll.push_back(&Prop);
    }
}

TClassInfo::TClassInfo(TClassInfoArgs Args)
    : TClassInfo(std::move(Args.Name), Args.Parent, std::move(Args.Properties), std::move(Args.Factory)) {}

bool TClassInfo::InheritsFrom(const TClassInfo& Other) const noexcept {
    // The walk starts at this class, so a class inherits from itself. Classes are matched by
    // address, not by name.
    for (const TClassInfo* C = this; C; C = C->FParent)
        if (C == &Other)
            return true;
    return false;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view Name) const {
    for (const TPropInfo* Prop : FAll)
        if (SameText(Prop->Name, Name))
            return Prop;
    return nullptr;
}

TComponent* TClassInfo::Create(TComponent* AOwner) const {
    if (!FFactory)
        throw EComponentError("Cannot create an instance of class %s", {FName});
    return FFactory(AOwner);
}

TObject::~TObject() = default;

const TClassInfo& TObject::StaticClassInfo() {
    // Built on first use, so a derived class's info can take this address as its parent whatever
    // the order of static initialization.
    static const TClassInfo Info("TObject", nullptr, {}, {});
    return Info;
}

namespace {

struct TClassRegistry {
    std::mutex Lock;
    std::map<std::string, const TClassInfo*> Classes;   // by lower-case name
};

TClassRegistry& Registry() {
    static TClassRegistry Instance;
    return Instance;
}

} // namespace

void RegisterClass(const TClassInfo& Class) {
    auto& R = Registry();
    std::lock_guard Guard(R.Lock);
    // emplace leaves an existing entry alone, so the address comparison below tells a harmless
    // repeat from a name clash.
    auto [It, Added] = R.Classes.emplace(LowerCase(Class.ClassName()), &Class);
    if (!Added && It->second != &Class)
        throw EFilerError("A class named %s already exists", {Class.ClassName()});
}

void RegisterClasses(std::initializer_list<const TClassInfo*> Classes) {
    // The lock is taken per class; if one raises, those before it stay registered.
    for (const TClassInfo* Class : Classes)
        RegisterClass(*Class);
}

void UnRegisterClass(const TClassInfo& Class) {
    auto& R = Registry();
    std::lock_guard Guard(R.Lock);
    auto It = R.Classes.find(LowerCase(Class.ClassName()));
    // The address check keeps a class from removing another one registered under the same name.
    if (It != R.Classes.end() && It->second == &Class)
        R.Classes.erase(It);
}

const TClassInfo* GetClass(std::string_view Name) {
    auto& R = Registry();
    std::lock_guard Guard(R.Lock);
    auto It = R.Classes.find(LowerCase(std::string(Name)));
    return It == R.Classes.end() ? nullptr : It->second;
}

const TClassInfo& FindClass(std::string_view Name) {
    if (const TClassInfo* Class = GetClass(Name))
        return *Class;
    throw EClassNotFound("Class %s not found", {Name});
}

} // namespace host
