// The designer's interfaces for a package of components: putting component classes on the
// palette, editors for properties (chosen by the property's type, the component's class and
// the property's name) and editors for whole components (a menu of verbs), and the designer
// an editor tells that a component changed.
//
// A package's Register procedure calls RegisterComponents, RegisterPropertyEditor and
// RegisterComponentEditor; a designer (rowfeed's, or a test) then asks for the palette and
// for the editor of a property or a component. Registering again what is registered already
// changes nothing; the latest registration that fits wins, as a package loaded later
// overrides an earlier one.
#pragma once

#include "host/classes/Component.h"
#include "host/classes/Set.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The form designer as editors see it. Modified marks the designed form as changed, so that
// the designer saves it and refreshes what it shows.
class TDesigner {
public:
    virtual ~TDesigner();
    virtual void Modified();
    int ModifiedCount() const noexcept { return FModifiedCount; }

private:
    int FModifiedCount = 0;
};

// Palette -------------------------------------------------------------------------------

// Puts the classes on the palette page, in this order, and registers them for stored forms.
void RegisterComponents(const std::string& Page, std::initializer_list<const TClassInfo*> Classes);
// Pages in order of first registration, and a page's classes in order.
std::vector<std::string> PalettePages();
std::vector<const TClassInfo*> PaletteComponents(std::string_view Page);

// Property editors ----------------------------------------------------------------------

enum TPropertyAttribute {
    paValueList, paSubProperties, paDialog, paMultiSelect, paAutoUpdate, paSortList,
    paReadOnly, paRevertable
};
using TPropertyAttributes = TSet<TPropertyAttribute>;

// Edits one published property of the selected components (the first selected is
// GetComponent(0)).
class TPropertyEditor {
public:
    TPropertyEditor(TDesigner& Designer, std::vector<TPersistent*> Components, const TPropInfo& Prop);
    virtual ~TPropertyEditor();
    TPropertyEditor(const TPropertyEditor&) = delete;
    TPropertyEditor& operator=(const TPropertyEditor&) = delete;

    // Raises EListError for a position outside the selection.
    TPersistent* GetComponent(int Index) const;
    int PropCount() const noexcept { return static_cast<int>(FComponents.size()); }
    const TPropInfo& GetPropInfo() const noexcept { return FProp; }
    const std::string& GetName() const noexcept { return FProp.Name; }
    TDesigner& Designer() const noexcept { return FDesigner; }

    // Runs the property's own editor (the dialog behind the "..." button); nothing by default.
    virtual void Edit();
    // paRevertable by default: the designer may offer to undo a change.
    virtual TPropertyAttributes GetAttributes();
    // The value as the property inspector shows it: the value of a text, number, truth value
    // or enumeration; "(TClass)" of an object.
    virtual std::string GetValue();
    // Tells the designer that the component changed.
    void Modified();

private:
    TDesigner& FDesigner;
    std::vector<TPersistent*> FComponents;
    const TPropInfo& FProp;
};

using TPropertyEditorFactory = std::function<std::unique_ptr<TPropertyEditor>(
    TDesigner& Designer, std::vector<TPersistent*> Components, const TPropInfo& Prop)>;

// PropertyType: the class of the property's value. ComponentClass: the components it edits
// on (those of that class or derived; null for any). PropertyName: the property's name
// (without regard to case; empty for any).
void RegisterPropertyEditor(const TClassInfo& PropertyType, const TClassInfo* ComponentClass,
                            std::string PropertyName, TPropertyEditorFactory Factory);

template <class TEditor>
void RegisterPropertyEditor(const TClassInfo& PropertyType, const TClassInfo* ComponentClass,
                            std::string PropertyName)
{
    RegisterPropertyEditor(PropertyType, ComponentClass, std::move(PropertyName),
                           [](TDesigner& D, std::vector<TPersistent*> C, const TPropInfo& P) {
                               return std::make_unique<TEditor>(D, std::move(C), P);
                           });
}

// The editor registered for a property of Component (the latest registration that fits);
// null when none is, or when Component has no such property.
std::unique_ptr<TPropertyEditor> GetPropertyEditor(TDesigner& Designer, TPersistent& Component,
                                                   std::string_view PropName);

// Component editors ---------------------------------------------------------------------

// The menu of a component in the designer. The base editor has no verbs; its Edit (a
// double click) runs the first verb when there is one.
class TComponentEditor {
public:
    TComponentEditor(TComponent& Component, TDesigner& Designer);
    virtual ~TComponentEditor();
    TComponentEditor(const TComponentEditor&) = delete;
    TComponentEditor& operator=(const TComponentEditor&) = delete;

    TComponent& Component() const noexcept { return FComponent; }
    TDesigner& Designer() const noexcept { return FDesigner; }

    virtual void Edit();
    virtual void ExecuteVerb(int Index);
    virtual std::string GetVerb(int Index);
    virtual int GetVerbCount();
    // Copies the component for the clipboard; headless there is no clipboard, nothing is done.
    virtual void Copy();

private:
    TComponent& FComponent;
    TDesigner& FDesigner;
};

using TComponentEditorFactory =
    std::function<std::unique_ptr<TComponentEditor>(TComponent& Component, TDesigner& Designer)>;

void RegisterComponentEditor(const TClassInfo& ComponentClass, TComponentEditorFactory Factory);

template <class TEditor>
void RegisterComponentEditor(const TClassInfo& ComponentClass)
{
    RegisterComponentEditor(ComponentClass, [](TComponent& C, TDesigner& D) {
        return std::make_unique<TEditor>(C, D);
    });
}

// The editor registered for the nearest class of Component, else the base editor.
std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent& Component, TDesigner& Designer);

// Forgets every registration (a fresh designer, or a test's).
void ClearDesignRegistrations();

} // namespace host
