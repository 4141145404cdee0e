// The published-property registry: building a class's table and reading or setting its
// properties by name. Stored forms and the design-time editors use nothing else.
//
// A class builds its table once, in published order, in its StaticClassInfo():
//
//   const host::TClassInfo& TSQLServer::StaticClassInfo() {
//       static const host::TClassInfo Info =
//           host::TClassBuilder<TSQLServer>("TSQLServer", &TComponent::StaticClassInfo())
//               .String("ServerName", &TSQLServer::ServerName, &TSQLServer::SetServerName)
//               .Boolean("Connected", &TSQLServer::Connected, &TSQLServer::FSetConnected)
//               .Integer("ServerTimeout", &TSQLServer::ServerTimeout,
//                        &TSQLServer::SetServerTimeout, 30)
//               .Enum("NetLibrary", &TSQLServer::NetLibrary, &TSQLServer::SetNetLibrary,
//                     {"nlConfigured", "nlNamedPipes", ...}, nlConfigured)
//               .String("Password", &TSQLServer::Password, &TSQLServer::SetPassword)
//               .NotStored()                       // read from a form, never written
//               .Event("OnLogin")
//               .Build();
//       return Info;
//   }
//
// Getters and setters are anything std::invoke can call with (const T&) and (T&, value):
// member functions or lambdas. Enumerations are stored by ordinal, sets (TSet<E> or an
// integral mask) by mask. A component class constructible from (TComponent* AOwner) gets
// a factory, so stored forms can create it by name once it is registered.
#pragma once

#include "host/classes/Component.h"
#include "host/classes/Object.h"
#include "host/classes/StringList.h"
#include "host/variants/Variant.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace host {

namespace typinfo_detail {
[[noreturn]] void RaiseInvalidValue(const std::string& PropName);
template <class V>
auto* AsPointer(V&& Value) {
    if constexpr (std::is_pointer_v<std::remove_cvref_t<V>>)
        return Value;
    else
        return &Value;
}
template <class C>
concept HasClassInfo = requires { { C::StaticClassInfo() } -> std::same_as<const TClassInfo&>; };
template <class C>
constexpr auto ClassInfoOf() -> const TClassInfo& (*)() {
    if constexpr (HasClassInfo<C>)
        return &C::StaticClassInfo;
    else
        return nullptr;
}
template <class S>
concept HasMask = requires(const S& Set) { { Set.Mask() } -> std::convertible_to<std::uint64_t>; };
} // namespace typinfo_detail

template <class T>
class TClassBuilder {
public:
    TClassBuilder(std::string Name, const TClassInfo* Parent)
        : FName(std::move(Name)), FParent(Parent) {}

    template <class G, class S>
    TClassBuilder& String(std::string Name, G Getter, S Setter, std::string Default = {}) {
        TPropInfo& P = New(std::move(Name), pkString);
        P.GetStr = [Getter](const TPersistent& I) { return std::string(std::invoke(Getter, Self(I))); };
        if constexpr (!std::is_null_pointer_v<S>)
            P.SetStr = [Setter](TPersistent& I, const std::string& V) { std::invoke(Setter, Self(I), V); };
        P.DefaultStr = std::move(Default);
        return *this;
    }

    template <class G, class S>
    TClassBuilder& Integer(std::string Name, G Getter, S Setter, std::int64_t Default = 0) {
        TPropInfo& P = New(std::move(Name), pkInteger);
        P.GetOrd = [Getter](const TPersistent& I) { return static_cast<std::int64_t>(std::invoke(Getter, Self(I))); };
        if constexpr (!std::is_null_pointer_v<S>)
            P.SetOrd = [Setter, PropName = P.Name](TPersistent& I, std::int64_t V) {
                InvokeIntegral(Setter, Self(I), V, PropName);
            };
        P.DefaultOrd = Default;
        return *this;
    }

    template <class G, class S>
    TClassBuilder& Boolean(std::string Name, G Getter, S Setter, bool Default = false) {
        TPropInfo& P = New(std::move(Name), pkBoolean);
        P.GetOrd = [Getter](const TPersistent& I) -> std::int64_t { return std::invoke(Getter, Self(I)) ? 1 : 0; };
        if constexpr (!std::is_null_pointer_v<S>)
            P.SetOrd = [Setter](TPersistent& I, std::int64_t V) { std::invoke(Setter, Self(I), V != 0); };
        P.DefaultOrd = Default ? 1 : 0;
        P.Names = {"False", "True"};
        return *this;
    }

    template <class G, class S, class E>
    TClassBuilder& Enum(std::string Name, G Getter, S Setter, std::vector<std::string> Names, E Default) {
        using TEnum = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
        TPropInfo& P = New(std::move(Name), pkEnum);
        P.GetOrd = [Getter](const TPersistent& I) { return static_cast<std::int64_t>(std::invoke(Getter, Self(I))); };
        if constexpr (!std::is_null_pointer_v<S>)
            P.SetOrd = [Setter](TPersistent& I, std::int64_t V) { std::invoke(Setter, Self(I), static_cast<TEnum>(V)); };
        P.Names = std::move(Names);
        P.DefaultOrd = static_cast<std::int64_t>(Default);
        return *this;
    }

    template <class G, class S>
    TClassBuilder& Set(std::string Name, G Getter, S Setter, std::vector<std::string> Names,
                       std::uint64_t DefaultMask = 0) {
        using TSetType = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
        TPropInfo& P = New(std::move(Name), pkSet);
        P.GetOrd = [Getter](const TPersistent& I) {
            if constexpr (typinfo_detail::HasMask<TSetType>)
                return static_cast<std::int64_t>(std::invoke(Getter, Self(I)).Mask());
            else
                return static_cast<std::int64_t>(std::invoke(Getter, Self(I)));
        };
        if constexpr (!std::is_null_pointer_v<S>)
            P.SetOrd = [Setter](TPersistent& I, std::int64_t V) {
                if constexpr (typinfo_detail::HasMask<TSetType>)
                    std::invoke(Setter, Self(I), TSetType::FromMask(static_cast<std::uint64_t>(V)));
                else
                    std::invoke(Setter, Self(I), static_cast<TSetType>(V));
            };
        P.Names = std::move(Names);
        P.DefaultOrd = static_cast<std::int64_t>(DefaultMask);
        return *this;
    }

    template <class G, class S>
    TClassBuilder& Float(std::string Name, G Getter, S Setter, double Default = 0) {
        TPropInfo& P = New(std::move(Name), pkFloat);
        P.GetFloat = [Getter](const TPersistent& I) { return static_cast<double>(std::invoke(Getter, Self(I))); };
        if constexpr (!std::is_null_pointer_v<S>)
            P.SetFloat = [Setter](TPersistent& I, double V) { std::invoke(Setter, Self(I), V); };
        P.DefaultFloat = Default;
        return *this;
    }

    // A reference to a component (never owned through the property). The setter receives
    // the getter's pointer type; a component of another class raises EConvertError.
    template <class G, class S>
    TClassBuilder& Component(std::string Name, G Getter, S Setter) {
        using TPtr = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
        using TTarget = std::remove_cv_t<std::remove_pointer_t<TPtr>>;
        TPropInfo& P = New(std::move(Name), pkComponent);
        P.ObjectClass = typinfo_detail::ClassInfoOf<TTarget>();
        P.GetObject = [Getter](const TPersistent& I) -> TPersistent* {
            return const_cast<TTarget*>(std::invoke(Getter, Self(I)));
        };
        if constexpr (!std::is_null_pointer_v<S>) {
            std::string PropName = P.Name;
            P.SetObject = [Setter, PropName](TPersistent& I, TPersistent* V) {
                auto* Target = dynamic_cast<TTarget*>(V);
                if (V && !Target)
                    typinfo_detail::RaiseInvalidValue(PropName);
                std::invoke(Setter, Self(I), Target);
            };
        }
        return *this;
    }

    // An owned string list. Without a setter, setting assigns into the list the getter
    // returns; the getter may return a pointer or a reference.
    template <class G, class S = std::nullptr_t>
    TClassBuilder& Strings(std::string Name, G Getter, S Setter = nullptr) {
        TPropInfo& P = New(std::move(Name), pkStrings);
        SubObjectAccess(P, Getter, Setter);
        return *this;
    }

    // An owned persistent sub-object, stored as Prop.Sub = value entries.
    template <class G, class S = std::nullptr_t>
    TClassBuilder& Persistent(std::string Name, G Getter, S Setter = nullptr) {
        TPropInfo& P = New(std::move(Name), pkPersistent);
        SubObjectAccess(P, Getter, Setter);
        return *this;
    }

    TClassBuilder& Event(std::string Name) {
        TPropInfo& P = New(std::move(Name), pkEvent);
        P.StoredProc = [](const TPersistent&) { return false; };
        return *this;
    }

    // Modifiers of the property added last.
    TClassBuilder& Stored(std::function<bool(const T&)> Predicate) {
        FProps.back().StoredProc = [Predicate = std::move(Predicate)](const TPersistent& I) { return Predicate(Self(I)); };
        return *this;
    }
    TClassBuilder& NotStored() {
        FProps.back().StoredProc = [](const TPersistent&) { return false; };
        return *this;
    }
    TClassBuilder& NoDefault() {
        FProps.back().HasDefault = false;
        return *this;
    }

    std::vector<TPropInfo> TakeProperties() { return std::move(FProps); }
    TComponentFactory Factory() const {
        if constexpr (std::is_base_of_v<TComponent, T> && !std::is_abstract_v<T> &&
                      std::is_constructible_v<T, TComponent*>)
            return [](TComponent* AOwner) -> TComponent* { return new T(AOwner); };
        else
            return {};
    }
    // The initializer of the class's static TClassInfo.
    TClassInfoArgs Build() { return TClassInfoArgs{FName, FParent, std::move(FProps), Factory()}; }

private:
    static const T& Self(const TPersistent& I) { return static_cast<const T&>(I); }
    static T& Self(TPersistent& I) { return static_cast<T&>(I); }

    // A setter of a narrower integer refuses values it cannot hold instead of wrapping them.
    template <class S>
    static void InvokeIntegral(const S& Setter, T& Instance, std::int64_t Value, const std::string& PropName) {
        using TArg = std::remove_cvref_t<typename SetterArg<std::remove_cv_t<S>>::Type>;
        if constexpr (std::is_integral_v<TArg> && !std::is_same_v<TArg, bool>) {
            if (!std::in_range<TArg>(Value))
                typinfo_detail::RaiseInvalidValue(PropName);
            std::invoke(Setter, Instance, static_cast<TArg>(Value));
        } else {
            std::invoke(Setter, Instance, Value);
        }
    }

    template <class G, class S>
    static void SubObjectAccess(TPropInfo& P, G Getter, S Setter) {
        using TSub = std::remove_cv_t<std::remove_pointer_t<
            decltype(typinfo_detail::AsPointer(std::invoke(Getter, std::declval<const T&>())))>>;
        P.ObjectClass = typinfo_detail::ClassInfoOf<TSub>();
        P.GetObject = [Getter](const TPersistent& I) -> TPersistent* {
            auto* Sub = typinfo_detail::AsPointer(std::invoke(Getter, Self(I)));
            return const_cast<std::remove_cv_t<std::remove_pointer_t<decltype(Sub)>>*>(Sub);
        };
        if constexpr (std::is_null_pointer_v<S>) {
            P.SetObject = [Getter](TPersistent& I, TPersistent* V) {
                auto* Sub = typinfo_detail::AsPointer(std::invoke(Getter, Self(I)));
                const_cast<std::remove_cv_t<std::remove_pointer_t<decltype(Sub)>>*>(Sub)->Assign(V);
            };
        } else {
            P.SetObject = [Setter](TPersistent& I, TPersistent* V) { CallSubSetter(Setter, Self(I), V); };
        }
    }
    template <class S>
    static void CallSubSetter(S& Setter, T& Instance, TPersistent* V) {
        using TArg = std::remove_cvref_t<typename SetterArg<std::remove_cv_t<S>>::Type>;
        if constexpr (std::is_pointer_v<TArg>) {
            std::invoke(Setter, Instance, dynamic_cast<TArg>(V));
        } else {
            auto* Typed = dynamic_cast<const TArg*>(V);
            if (!Typed)
                typinfo_detail::RaiseInvalidValue("");
            std::invoke(Setter, Instance, *Typed);
        }
    }
    // The value type a setter takes: the parameter of a member function, int64 otherwise.
    template <class S>
    struct SetterArg { using Type = std::int64_t; };
    template <class C, class A>
    struct SetterArg<void (C::*)(A)> { using Type = A; };
    template <class C, class A>
    struct SetterArg<void (C::*)(A) noexcept> { using Type = A; };

    TPropInfo& New(std::string Name, TPropKind Kind) {
        FProps.emplace_back();
        FProps.back().Name = std::move(Name);
        FProps.back().Kind = Kind;
        return FProps.back();
    }

    std::string FName;
    const TClassInfo* FParent;
    std::vector<TPropInfo> FProps;
};

// Looks a property up on an instance's class; null / EPropertyError when absent.
const TPropInfo* GetPropInfo(const TPersistent& Instance, std::string_view Name);
const TPropInfo& FindPropInfo(const TPersistent& Instance, std::string_view Name);
// The published properties of a class, in published order.
std::vector<const TPropInfo*> GetPropList(const TClassInfo& Class);

// Typed access; the wrong kind for the property raises EPropertyError.
std::int64_t GetOrdProp(const TPersistent& Instance, const TPropInfo& Prop);
void SetOrdProp(TPersistent& Instance, const TPropInfo& Prop, std::int64_t Value);
std::string GetStrProp(const TPersistent& Instance, const TPropInfo& Prop);
void SetStrProp(TPersistent& Instance, const TPropInfo& Prop, const std::string& Value);
double GetFloatProp(const TPersistent& Instance, const TPropInfo& Prop);
void SetFloatProp(TPersistent& Instance, const TPropInfo& Prop, double Value);
TPersistent* GetObjectProp(const TPersistent& Instance, const TPropInfo& Prop);
void SetObjectProp(TPersistent& Instance, const TPropInfo& Prop, TPersistent* Value);

// As text, in the stored form's spelling: strings raw; integers decimal; True/False;
// enumerators by identifier; sets "[a, b]"; floats shortest round-trip; a component
// reference by name (empty for none); TStrings as its Text. Setting a reference by text
// looks the name up from the instance's owner's tree (see FindComponentByPath).
std::string GetPropText(const TPersistent& Instance, std::string_view Name);
void SetPropText(TPersistent& Instance, std::string_view Name, std::string_view Value);
// As Variant: strings and TStrings text as strings, integers, booleans, enumerators by
// ordinal, sets by mask, floats as doubles; a reference as its name.
Variant GetPropValue(const TPersistent& Instance, std::string_view Name);
void SetPropValue(TPersistent& Instance, std::string_view Name, const Variant& Value);

// Text of enumerators and sets; an unknown identifier raises EPropertyError.
std::string GetEnumName(const TPropInfo& Prop, std::int64_t Ordinal);
std::int64_t GetEnumValue(const TPropInfo& Prop, std::string_view Name);
std::string SetToString(const TPropInfo& Prop, std::int64_t Mask);
std::int64_t StringToSet(const TPropInfo& Prop, std::string_view Text);

// A component by dotted name seen from Root: "A" is Root's component A (or Root itself
// when it is so named), "A.B" is B owned by A. Null when not found.
TComponent* FindComponentByPath(TComponent& Root, std::string_view Path);

} // namespace host
