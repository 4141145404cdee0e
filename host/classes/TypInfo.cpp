// Property access by name, as typed values, as text and as variants.
#include "host/classes/TypInfo.h"

#include "host/classes/Errors.h"
#include "host/classes/FormText.h"
#include "host/sysutils/Strings.h"

namespace host {

namespace typinfo_detail {
// Reads and writes published properties by name or through a TPropInfo, as typed values, text or
// variants. The typed functions check the property's kind, refuse a write when there is no setter,
// then call the accessor that TClassBuilder stored in the TPropInfo. The text and variant
// functions look the property up by name, switch on its kind and send most writes through the
// typed setters, so range and read-only checks sit in one place. A refused value or an unknown
// name surfaces as EPropertyError.
void RaiseInvalidValue(const std::string& PropName) {
    if (PropName.empty())
        throw EPropertyError("Invalid property value");
    throw EPropertyError("Invalid value for property %s", {PropName});
}
} // namespace typinfo_detail

using typinfo_detail::RaiseInvalidValue;

namespace {

bool IsOrdinal(TPropKind Kind) {
    return Kind == pkInteger || Kind == pkBoolean || Kind == pkEnum || Kind == pkSet;
}
bool IsObject(TPropKind Kind) {
    return Kind == pkComponent || Kind == pkStrings || Kind == pkPersistent;
}

// Runs before an accessor is touched, because TClassBuilder fills in only the accessors that
// belong to a property's kind; the others stay unset and must not be called.
void CheckKind(const TPropInfo& Prop, bool Matches) {
    if (!Matches)
        throw EPropertyError("Property %s is not of the requested kind", {Prop.Name});
}

[[noreturn]] void RaiseReadOnly(const TPropInfo& Prop) {
    throw EPropertyError("Property %s is read-only", {Prop.Name});
}

// Climbs the Owner chain to the outermost component, which is Instance itself when it has no
// owner. The result is null when Instance is not a component, so callers must test it.
TComponent* TopOwner(TPersistent& Instance) {
    auto* C = dynamic_cast<TComponent*>(&Instance);
    while (C && C->Owner())
        C = C->Owner();
    return C;
}

} // namespace

const TPropInfo* GetPropInfo(const TPersistent& Instance, std::string_view Name) {
    return Instance.ClassInfo().FindProperty(Name);
}

// The throwing form of GetPropInfo: callers get a reference and need no null test.
const TPropInfo& FindPropInfo(const TPersistent& Instance, std::string_view Name) {
    if (const TPropInfo* Prop = GetPropInfo(Instance, Name))
        return *Prop;
    throw EPropertyError("Property %s does not exist", {Name});
}

std::vector<const TPropInfo*> GetPropList(const TClassInfo& Class) {
    return Class.Properties();
}

std::int64_t GetOrdProp(const TPersistent& Instance, const TPropInfo& Prop) {
    CheckKind(Prop, IsOrdinal(Prop.Kind));
    return Prop.GetOrd(Instance);
}

void SetOrdProp(TPersistent& Instance, const TPropInfo& Prop, std::int64_t Value) {
    CheckKind(Prop, IsOrdinal(Prop.Kind));
    if (!Prop.SetOrd)
        RaiseReadOnly(Prop);
    // Any nonzero value becomes 1, so the setter sees only 0 or 1; 5 is stored as 1.
    if (Prop.Kind == pkBoolean)
        Value = Value != 0;
    const auto NameCount = static_cast<std::int64_t>(Prop.Names.size());
    // An enumeration with three names accepts 0 to 2. Plain integers get no range check here; the
    // setter that TClassBuilder::Integer builds refuses what its argument type cannot hold.
    if (Prop.Kind == pkEnum && (Value < 0 || Value >= NameCount))
        RaiseInvalidValue(Prop.Name);
    // No bit may lie beyond the last name: with three names 7 passes, while 8 >> 3 leaves 1 and
    // raises. The unsigned cast makes a negative value fail too, through its high bits. The shift
    // is skipped from 64 names on, where shifting a 64-bit value that far would be undefined.
    if (Prop.Kind == pkSet && NameCount < 64 && (static_cast<std::uint64_t>(Value) >> NameCount) != 0)
        RaiseInvalidValue(Prop.Name);
    Prop.SetOrd(Instance, Value);
}

std::string GetStrProp(const TPersistent& Instance, const TPropInfo& Prop) {
    CheckKind(Prop, Prop.Kind == pkString);
    return Prop.GetStr(Instance);
}

void SetStrProp(TPersistent& Instance, const TPropInfo& Prop, const std::string& Value) {
    CheckKind(Prop, Prop.Kind == pkString);
    if (!Prop.SetStr)
        RaiseReadOnly(Prop);
    Prop.SetStr(Instance, Value);
}

double GetFloatProp(const TPersistent& Instance, const TPropInfo& Prop) {
    CheckKind(Prop, Prop.Kind == pkFloat);
    return Prop.GetFloat(Instance);
}

void SetFloatProp(TPersistent& Instance, const TPropInfo& Prop, double Value) {
    CheckKind(Prop, Prop.Kind == pkFloat);
    if (!Prop.SetFloat)
        RaiseReadOnly(Prop);
    Prop.SetFloat(Instance, Value);
}

TPersistent* GetObjectProp(const TPersistent& Instance, const TPropInfo& Prop) {
    CheckKind(Prop, IsObject(Prop.Kind));
    return Prop.GetObject(Instance);
}

// Value may be null, which clears a component reference. Whether the object's class suits the
// property is checked inside the stored SetObject, not here.
void SetObjectProp(TPersistent& Instance, const TPropInfo& Prop, TPersistent* Value) {
    CheckKind(Prop, IsObject(Prop.Kind));
    if (!Prop.SetObject)
        RaiseReadOnly(Prop);
    Prop.SetObject(Instance, Value);
}

// An ordinal without a name comes back as its decimal number instead of raising, so a property
// holding an unexpected value can still be shown.
std::string GetEnumName(const TPropInfo& Prop, std::int64_t Ordinal) {
    if (Ordinal < 0 || Ordinal >= static_cast<std::int64_t>(Prop.Names.size()))
        return IntToStr(Ordinal);
    return Prop.Names[static_cast<std::size_t>(Ordinal)];
}

std::int64_t GetEnumValue(const TPropInfo& Prop, std::string_view Name) {
    for (std::size_t I = 0; I < Prop.Names.size(); ++I)
        if (SameText(Prop.Names[I], Name))
            return static_cast<std::int64_t>(I);
    // Declared [[noreturn]] in the header, which is why no return follows.
    RaiseInvalidValue(Prop.Name);
}

std::string SetToString(const TPropInfo& Prop, std::int64_t Mask) {
    std::string Result = "[";
    // Names go out in bit order: with names a, b, c a mask of 5 gives "[a, c]" and 0 gives "[]".
    // Bits without a name are dropped, and the limit of 64 keeps the shift below within the mask's
    // width.
    for (std::size_t I = 0; I < Prop.Names.size() && I < 64; ++I) {
        if ((static_cast<std::uint64_t>(Mask) & (std::uint64_t{1} << I)) == 0)
            continue;
        if (Result.size() > 1)
            Result += ", ";
        Result += Prop.Names[I];
    }
    return Result + "]";
}

// Inverse of SetToString, with the brackets optional and blanks around items ignored. For names a,
// b, c the text "[a, c]" loses its brackets, then "a" sets bit 0 and "c" sets bit 2, giving 5.
// Empty text and "[]" give 0.
std::int64_t StringToSet(const TPropInfo& Prop, std::string_view Text) {
    std::string_view S = Text;
    auto TrimView = [](std::string_view V) {
        while (!V.empty() && static_cast<unsigned char>(V.front()) <= ' ')
            V.remove_prefix(1);
        while (!V.empty() && static_cast<unsigned char>(V.back()) <= ' ')
            V.remove_suffix(1);
        return V;
    };
    S = TrimView(S);
    if (!S.empty() && S.front() == '[') {
        // A lone "[" fails here as well, since its last character is not "]"; the substr below can
        // therefore count on two characters.
        if (S.back() != ']')
            RaiseInvalidValue(Prop.Name);
        S = TrimView(S.substr(1, S.size() - 2));
    }
    std::uint64_t Mask = 0;
    while (!S.empty()) {
        const auto Comma = S.find(',');
        const std::string_view Item = TrimView(S.substr(0, Comma));
        // Items are combined with OR, so a repeated name has no further effect; an unknown one
        // raises in GetEnumValue.
        Mask |= std::uint64_t{1} << GetEnumValue(Prop, Item);
        if (Comma == std::string_view::npos)
            break;
        S = S.substr(Comma + 1);
        // Text that ends in a comma, such as "a,", is refused here; otherwise blanks after it
        // would be looked up as a name.
        if (TrimView(S).empty())
            RaiseInvalidValue(Prop.Name);
    }
    return static_cast<std::int64_t>(Mask);
}

TComponent* FindComponentByPath(TComponent& Root, std::string_view Path) {
    TComponent* Current = nullptr;
    bool First = true;
    while (true) {
        const auto Dot = Path.find('.');
        const std::string_view Part = Path.substr(0, Dot);
        if (First) {
            // Components owned by Root win over Root's own name. For "Form1.Edit1" seen from
            // Form1, the first part normally matches Root itself and the second is then looked up
            // among its components. The empty test stops an unnamed Root from matching an empty
            // part.
            Current = Root.FindComponent(Part);
            if (!Current && !Part.empty() && SameText(Root.Name(), Part))
                Current = &Root;
            First = false;
        } else {
            // Current is not null here, because the loop returns as soon as a part is not found.
            Current = Current->FindComponent(Part);
        }
        if (!Current || Dot == std::string_view::npos)
            return Current;
        Path = Path.substr(Dot + 1);
    }
}

std::string GetPropText(const TPersistent& Instance, std::string_view Name) {
    const TPropInfo& Prop = FindPropInfo(Instance, Name);
    switch (Prop.Kind) {
    case pkString: return Prop.GetStr(Instance);
    case pkInteger: return IntToStr(Prop.GetOrd(Instance));
    case pkBoolean: return Prop.GetOrd(Instance) ? "True" : "False";
    case pkEnum: return GetEnumName(Prop, Prop.GetOrd(Instance));
    case pkSet: return SetToString(Prop, Prop.GetOrd(Instance));
    case pkFloat: return FormatFormFloat(Prop.GetFloat(Instance));
    // No reference and a reference to an unnamed component both read as empty text.
    case pkComponent: {
        auto* C = dynamic_cast<TComponent*>(Prop.GetObject(Instance));
        return C ? C->Name() : std::string();
    }
    case pkStrings: {
        auto* S = dynamic_cast<TStrings*>(Prop.GetObject(Instance));
        return S ? S->Text() : std::string();
    }
    case pkPersistent: {
        TPersistent* P = Prop.GetObject(Instance);
        return P ? "(" + P->ClassName() + ")" : std::string();
    }
    case pkEvent: return {};
    }
    return {};
}

void SetPropText(TPersistent& Instance, std::string_view Name, std::string_view Value) {
    const TPropInfo& Prop = FindPropInfo(Instance, Name);
    const std::string Text(Value);
    switch (Prop.Kind) {
    // Strings are stored exactly as given; the other scalar kinds ignore surrounding blanks.
    case pkString: SetStrProp(Instance, Prop, Text); return;
    case pkInteger: {
        std::int64_t N = 0;
        if (!TryStrToInt64(Trim(Text), N))
            RaiseInvalidValue(Prop.Name);
        SetOrdProp(Instance, Prop, N);
        return;
    }
    case pkBoolean:
        if (SameText(Trim(Text), "True"))
            SetOrdProp(Instance, Prop, 1);
        else if (SameText(Trim(Text), "False"))
            SetOrdProp(Instance, Prop, 0);
        else
            RaiseInvalidValue(Prop.Name);
        return;
    case pkEnum: SetOrdProp(Instance, Prop, GetEnumValue(Prop, Trim(Text))); return;
    case pkSet: SetOrdProp(Instance, Prop, StringToSet(Prop, Text)); return;
    case pkFloat: {
        double D = 0;
        if (!TryStrToFloat(Trim(Text), D))
            RaiseInvalidValue(Prop.Name);
        SetFloatProp(Instance, Prop, D);
        return;
    }
    case pkComponent: {
        TComponent* Target = nullptr;
        // Blank text clears the reference. A name is resolved from the outermost owner, so it can
        // reach components anywhere below it by dotted path; an instance that is not a component
        // has no such root, and a name then raises.
        if (!Trim(Text).empty()) {
            TComponent* Root = TopOwner(Instance);
            Target = Root ? FindComponentByPath(*Root, Trim(Text)) : nullptr;
            if (!Target)
                RaiseInvalidValue(Prop.Name);
        }
        SetObjectProp(Instance, Prop, Target);
        return;
    }
    case pkStrings: {
        // Fills the existing list in place rather than calling SetObject, so a list property needs
        // no setter to be set by text.
        auto* S = dynamic_cast<TStrings*>(GetObjectProp(Instance, Prop));
        if (!S)
            RaiseInvalidValue(Prop.Name);
        S->SetText(Text);
        return;
    }
    case pkPersistent:
    case pkEvent: RaiseReadOnly(Prop);
    }
}

Variant GetPropValue(const TPersistent& Instance, std::string_view Name) {
    const TPropInfo& Prop = FindPropInfo(Instance, Name);
    switch (Prop.Kind) {
    case pkString: return Variant(Prop.GetStr(Instance));
    case pkInteger: case pkSet: return Variant(static_cast<std::int64_t>(Prop.GetOrd(Instance)));
    case pkBoolean: return Variant(Prop.GetOrd(Instance) != 0);
    case pkEnum: return Variant(static_cast<int>(Prop.GetOrd(Instance)));
    case pkFloat: return Variant(Prop.GetFloat(Instance));
    case pkComponent: case pkStrings: return Variant(GetPropText(Instance, Name));
    case pkPersistent: case pkEvent: return Null();
    }
    return Null();
}

// Enumerations and sets take either form: a string goes through SetPropText and is matched by
// name, anything else is taken as an ordinal or mask and range-checked by SetOrdProp.
void SetPropValue(TPersistent& Instance, std::string_view Name, const Variant& Value) {
    const TPropInfo& Prop = FindPropInfo(Instance, Name);
    switch (Prop.Kind) {
    case pkString: SetStrProp(Instance, Prop, VarToStr(Value)); return;
    case pkInteger: SetOrdProp(Instance, Prop, Value.AsInt64()); return;
    case pkBoolean: SetOrdProp(Instance, Prop, Value.AsBoolean() ? 1 : 0); return;
    case pkEnum:
    case pkSet:
        if (VarIsStr(Value))
            SetPropText(Instance, Name, Value.AsString());
        else
            SetOrdProp(Instance, Prop, Value.AsInt64());
        return;
    case pkFloat: SetFloatProp(Instance, Prop, Value.AsDouble()); return;
    case pkComponent:
    case pkStrings: SetPropText(Instance, Name, VarToStr(Value)); return;
    case pkPersistent:
    case pkEvent: RaiseReadOnly(Prop);
    }
}

} // namespace host
