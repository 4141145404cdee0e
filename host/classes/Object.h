// The root of the framework's class tree and its run-time class information.
//
// Every framework class can name its class and its parent (ClassName, ClassParent,
// InheritsFrom). A class that publishes properties or that stored forms create by name
// carries a TClassInfo: its name, its parent's info, its published properties in published
// order (the parent's first, then its own), and, for a component class, the factory that
// makes an instance with an owner (the framework's virtual constructor). The builder that
// fills a TClassInfo and the typed property access live in TypInfo.h.
//
// A class gives itself class information with two members:
//     static const host::TClassInfo& StaticClassInfo();            // one static per class
//     const host::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
// and registers it (RegisterClass) when stored forms must create it by name.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class TClassInfo;
class TObject;
class TPersistent;
class TComponent;

// What a published property holds; it decides how stored forms write it and how the
// design-time editors show it.
enum TPropKind {
    pkString,     // text
    pkInteger,    // 64-bit signed
    pkBoolean,    // False/True, ordinal 0/1
    pkEnum,       // ordinal, written as the enumerator's identifier
    pkSet,        // bit mask over an enumeration, written as [a, b]
    pkFloat,      // double
    pkComponent,  // reference to a component, written as its name, resolved after reading
    pkStrings,    // an owned TStrings sub-object, written through its Strings list
    pkPersistent, // an owned TPersistent sub-object, its properties written as Prop.Sub
    pkEvent       // an event handler: listed for the editors, never stored
};

// One published property. The accessors used depend on Kind:
//   pkInteger, pkBoolean, pkEnum, pkSet: GetOrd / SetOrd (a set as its mask);
//   pkString: GetStr / SetStr;   pkFloat: GetFloat / SetFloat;
//   pkComponent, pkStrings, pkPersistent: GetObject / SetObject (SetObject of a sub-object
//   assigns into it; a sub-object property may be read-only, its contents stay writable).
// A setter left empty makes the property read-only.
struct TPropInfo {
    std::string Name;
    TPropKind Kind = pkInteger;
    std::vector<std::string> Names;                 // enumerators of pkEnum and pkSet, by ordinal

    std::function<std::int64_t(const TPersistent&)> GetOrd;
    std::function<void(TPersistent&, std::int64_t)> SetOrd;
    std::function<std::string(const TPersistent&)> GetStr;
    std::function<void(TPersistent&, const std::string&)> SetStr;
    std::function<double(const TPersistent&)> GetFloat;
    std::function<void(TPersistent&, double)> SetFloat;
    std::function<TPersistent*(const TPersistent&)> GetObject;
    std::function<void(TPersistent&, TPersistent*)> SetObject;

    // The default: a value equal to it is not written. HasDefault false ("nodefault")
    // writes every value of an ordinal property.
    bool HasDefault = true;
    std::int64_t DefaultOrd = 0;
    std::string DefaultStr;
    double DefaultFloat = 0;

    // Empty: always stored. Otherwise the property is written only when this says so;
    // reading never consults it (a stored-false property is still read).
    std::function<bool(const TPersistent&)> StoredProc;

    // The declared class of a pkComponent, pkStrings or pkPersistent property (null when
    // the declared type carries no class information), so that editors chosen by property
    // type find a property whose object is not assigned. A function, not the info itself,
    // because classes that refer to each other build their tables on first use.
    const TClassInfo& (*ObjectClass)() = nullptr;

    bool IsReadOnly() const;
    bool IsStored(const TPersistent& Instance) const;
    // True when the instance's value equals the default and so would not be written.
    bool IsDefault(const TPersistent& Instance) const;
};

using TComponentFactory = std::function<TComponent*(TComponent* AOwner)>;

// What TClassBuilder<T>::Build() hands to the TClassInfo it initializes.
struct TClassInfoArgs {
    std::string Name;
    const TClassInfo* Parent = nullptr;
    std::vector<TPropInfo> Properties;
    TComponentFactory Factory;
};

class TClassInfo {
public:
    TClassInfo(std::string Name, const TClassInfo* Parent, std::vector<TPropInfo> Properties,
               TComponentFactory Factory);
    TClassInfo(TClassInfoArgs Args);                       // NOLINT: from Build() on purpose
    TClassInfo(const TClassInfo&) = delete;
    TClassInfo& operator=(const TClassInfo&) = delete;

    const std::string& ClassName() const noexcept { return FName; }
    const TClassInfo* ClassParent() const noexcept { return FParent; }
    bool InheritsFrom(const TClassInfo& Other) const noexcept;

    // Published properties, the parent's first, in published order. A property that a
    // class publishes again under a parent's name replaces the parent's in its place.
    const std::vector<const TPropInfo*>& Properties() const noexcept { return FAll; }
    // By name, without regard to case; null when the class has no such property.
    const TPropInfo* FindProperty(std::string_view Name) const;

    bool CanCreate() const noexcept { return static_cast<bool>(FFactory); }
    // The virtual constructor: a new instance owned by AOwner (the caller's when null).
    // Raises EComponentError for a class without a factory (not a creatable component).
    TComponent* Create(TComponent* AOwner) const;

private:
    std::string FName;
    const TClassInfo* FParent;
    std::vector<TPropInfo> FOwn;
    std::vector<const TPropInfo*> FAll;
    TComponentFactory FFactory;
};

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject();

    static const TClassInfo& StaticClassInfo();
    virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }

    const std::string& ClassName() const { return ClassInfo().ClassName(); }
    const TClassInfo* ClassParent() const { return ClassInfo().ClassParent(); }
    bool InheritsFrom(const TClassInfo& Other) const { return ClassInfo().InheritsFrom(Other); }
};

// The class registry stored forms create components from. Registering a class twice is
// harmless; a different class under a name already taken raises EFilerError.
void RegisterClass(const TClassInfo& Class);
void RegisterClasses(std::initializer_list<const TClassInfo*> Classes);
void UnRegisterClass(const TClassInfo& Class);
// Null when no class of that name (compared without regard to case) is registered.
const TClassInfo* GetClass(std::string_view Name);
// Raises EClassNotFound "Class %s not found" when none is registered.
const TClassInfo& FindClass(std::string_view Name);

} // namespace host
