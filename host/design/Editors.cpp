// The designer's modified notification, the property and component editors and their
// registries.
#include "host/design/DesignIntf.h"

#include "host/classes/TypInfo.h"
#include "host/sysutils/Strings.h"

#include <mutex>

namespace host {

namespace design_detail {
// Keeps two lists of editor factories behind one mutex and answers the designer's lookups from
// them. Registering appends to a list; a lookup scans it from the back, copies the factory that
// matches and calls it once the lock is released. Property lookups match on value class, component
// class and name, while component lookups climb from the component's class to its ancestors. When
// nothing matches, a property yields null and a component yields the base editor. Editors keep
// references to the designer, the component and the property description, so these must outlive
// them.
void ClearPalette();
}

namespace {

// The class infos are held by pointer, so they must live as long as the entry; the function-local
// statics behind StaticClassInfo do.
struct TPropertyEditorEntry {
    const TClassInfo* PropertyType;
    const TClassInfo* ComponentClass;
    std::string PropertyName;
    TPropertyEditorFactory Factory;
};

struct TComponentEditorEntry {
    const TClassInfo* ComponentClass;
    TComponentEditorFactory Factory;
};

struct TEditorRegistry {
    std::mutex Lock;
    std::vector<TPropertyEditorEntry> Properties;
    std::vector<TComponentEditorEntry> Components;
};

// Built on the first call, so a registration made during another unit's static initialization
// finds it ready.
TEditorRegistry& Registry()
{
    static TEditorRegistry R;
    return R;
}

// The class of a property's value: the declared one, else that of the object it holds.
const TClassInfo* PropertyClass(const TPersistent& Component, const TPropInfo& Prop)
{
    // A declared class decides even while the property holds no object. With neither a declared
    // class nor a held object the result is null, which Fits refuses.
    if (Prop.ObjectClass)
        return &Prop.ObjectClass();
    if (Prop.GetObject)
        if (const TPersistent* Value = Prop.GetObject(Component))
            return &Value->ClassInfo();
    return nullptr;
}

// All three tests must hold. An entry for TControl, a null component class and an empty name fits
// a property declared as TButton, because TButton descends from TControl.
bool Fits(const TPropertyEditorEntry& E, const TPersistent& Component, const TPropInfo& Prop,
          const TClassInfo* Type)
{
    return Type && Type->InheritsFrom(*E.PropertyType) &&
           (!E.ComponentClass || Component.InheritsFrom(*E.ComponentClass)) &&
           (E.PropertyName.empty() || SameText(E.PropertyName, Prop.Name));
}

} // namespace

TDesigner::~TDesigner() = default;

void TDesigner::Modified() { ++FModifiedCount; }

TPropertyEditor::TPropertyEditor(TDesigner& Designer, std::vector<TPersistent*> Components,
                                 const TPropInfo& Prop)
    : FDesigner(Designer), FComponents(std::move(Components)), FProp(Prop)
{
}

TPropertyEditor::~TPropertyEditor() = default;

TPersistent* TPropertyEditor::GetComponent(int Index) const
{
    // With one component selected, index 0 is valid and 1 raises; with an empty selection even 0
    // raises.
    if (Index < 0 || Index >= PropCount())
        throw EListError("List index out of bounds (%d)", {Index});
    return FComponents[Index];
}

void TPropertyEditor::Edit() {}

TPropertyAttributes TPropertyEditor::GetAttributes() { return {paRevertable}; }

std::string TPropertyEditor::GetValue()
{
    // An object with a declared class is shown from the declaration alone, without reading the
    // component. Everything else is read from the first selected component, so it needs a
    // non-empty selection.
    const bool IsObject = FProp.Kind == pkStrings || FProp.Kind == pkPersistent;
    if (IsObject && FProp.ObjectClass)
        return "(" + FProp.ObjectClass().ClassName() + ")";
    return GetPropText(*GetComponent(0), FProp.Name);
}

// Nothing in the base class calls this, so a derived editor has to call it after changing a value.
void TPropertyEditor::Modified() { FDesigner.Modified(); }

void RegisterPropertyEditor(const TClassInfo& PropertyType, const TClassInfo* ComponentClass,
                            std::string PropertyName, TPropertyEditorFactory Factory)
{
    auto& R = Registry();
    std::lock_guard Guard(R.Lock);
    R.Properties.push_back({&PropertyType, ComponentClass, std::move(PropertyName), std::move(Factory)});
}

std::unique_ptr<TPropertyEditor> GetPropertyEditor(TDesigner& Designer, TPersistent& Component,
                                                   std::string_view PropName)
{
    const TPropInfo* Prop = GetPropInfo(Component, PropName);
    if (!Prop)
        return nullptr;
    const TClassInfo* Type = PropertyClass(Component, *Prop);
    // The factory is copied out so that it runs without the lock. One that registered or looked up
    // an editor itself would otherwise block on the mutex, which is not recursive.
    TPropertyEditorFactory Factory;
    {
        auto& R = Registry();
        std::lock_guard Guard(R.Lock);
        // The reverse scan makes position in the list the priority. An entry whose factory is
        // empty leaves Factory unset, so the search goes on to older entries.
        for (auto It = R.Properties.rbegin(); It != R.Properties.rend() && !Factory; ++It)
            if (Fits(*It, Component, *Prop, Type))
                Factory = It->Factory;
    }
    return Factory ? Factory(Designer, {&Component}, *Prop) : nullptr;
}

TComponentEditor::TComponentEditor(TComponent& Component, TDesigner& Designer)
    : FComponent(Component), FDesigner(Designer)
{
}

TComponentEditor::~TComponentEditor() = default;

// A derived editor must override GetVerbCount together with ExecuteVerb, or the double click finds
// no verb to run.
void TComponentEditor::Edit()
{
    if (GetVerbCount() > 0)
        ExecuteVerb(0);
}

void TComponentEditor::ExecuteVerb(int) {}
std::string TComponentEditor::GetVerb(int) { return {}; }
int TComponentEditor::GetVerbCount() { return 0; }
void TComponentEditor::Copy() {}

void RegisterComponentEditor(const TClassInfo& ComponentClass, TComponentEditorFactory Factory)
{
    auto& R = Registry();
    std::lock_guard Guard(R.Lock);
    R.Components.push_back({&ComponentClass, std::move(Factory)});
}

std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent& Component, TDesigner& Designer)
{
    // Class distance outranks registration order here, unlike for properties: for a TButton, an
    // editor registered for TButton beats one registered later for TControl.
    TComponentEditorFactory Factory;
    {
        auto& R = Registry();
        std::lock_guard Guard(R.Lock);
        // The nearest class wins; among registrations for one class, the latest.
        for (const TClassInfo* C = &Component.ClassInfo(); C && !Factory; C = C->ClassParent())
            for (auto It = R.Components.rbegin(); It != R.Components.rend() && !Factory; ++It)
                if (It->ComponentClass == C)
                    Factory = It->Factory;
    }
    return Factory ? Factory(Component, Designer) : std::make_unique<TComponentEditor>(Component, Designer);
}

void ClearDesignRegistrations()
{
    // The palette takes and releases its own lock before the editor lock is taken, so the two are
    // not held together.
    design_detail::ClearPalette();
    auto& R = Registry();
    std::lock_guard Guard(R.Lock);
    R.Properties.clear();
    R.Components.clear();
}

} // namespace host
