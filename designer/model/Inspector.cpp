// Inspector rows, property edits and component editor verbs over the published-property
// tables.
#include "designer/model/Inspector.h"

#include "host/classes/TypInfo.h"
#include "host/sysutils/Strings.h"

#include <functional>

namespace rowfeed::designer {

namespace {

// Names a string property whose value must never be shown.
bool is_secret(const host::TPropInfo& prop) { return host::SameText(prop.Name, "Password"); }

bool has_dialog(Document& document, host::TComponent& component, const host::TPropInfo& prop) {
    auto editor = host::GetPropertyEditor(document, component, prop.Name);
    return editor && editor->GetAttributes().Contains(host::paDialog);
}

// The form's components (and the root) a reference of this class may name.
std::vector<std::string> reference_choices(Document& document, const host::TPropInfo& prop) {
    std::vector<std::string> choices{""};
    const host::TClassInfo* wanted = prop.ObjectClass ? &prop.ObjectClass() : nullptr;
    for (host::TComponent* candidate : document.components())
        if (!wanted || candidate->InheritsFrom(*wanted))
            choices.push_back(candidate->Name());
    return choices;
}

PropertyRow row_of(Document& document, host::TComponent& component, const host::TPropInfo& prop) {
    PropertyRow row{prop.Name, EditorKind::text, {}, {}};
    if (has_dialog(document, component, prop)) {
        row.kind = EditorKind::dialog;
        row.value = host::GetPropertyEditor(document, component, prop.Name)->GetValue();
        return row;
    }
    if (prop.Kind == host::pkPersistent) {
        auto* sub = host::GetObjectProp(component, prop);
        row.kind = EditorKind::read_only;
        row.value = sub ? "(" + sub->ClassName() + ")" : std::string();
        return row;
    }
    row.value = host::GetPropText(component, prop.Name);
    switch (prop.Kind) {
    case host::pkString: row.kind = is_secret(prop) ? EditorKind::secret : EditorKind::text; break;
    case host::pkInteger:
    case host::pkFloat: row.kind = EditorKind::number; break;
    case host::pkBoolean: row.kind = EditorKind::boolean; break;
    case host::pkEnum:
        row.kind = EditorKind::choice;
        row.choices = prop.Names;
        break;
    case host::pkSet: row.kind = EditorKind::set; break;
    case host::pkStrings: row.kind = EditorKind::lines; break;
    case host::pkComponent:
        row.kind = EditorKind::reference;
        row.choices = reference_choices(document, prop);
        break;
    default: row.kind = EditorKind::read_only; break;
    }
    if (prop.IsReadOnly())
        row.kind = EditorKind::read_only;
    if (row.kind == EditorKind::secret)
        row.value = std::string(row.value.size(), '*');
    return row;
}

// Runs a change and tells the document only when the stored form differs afterwards, so a
// dialog left with Cancel, or a value set to what it was, leaves nothing unsaved.
void changing(Document& document, const std::function<void()>& change) {
    const std::string before = document.text();
    change();
    if (document.text() != before)
        document.Modified();
}

}  // namespace

std::vector<PropertyRow> property_rows(Document& document, host::TComponent& component) {
    std::vector<PropertyRow> rows;
    for (const host::TPropInfo* prop : host::GetPropList(component.ClassInfo()))
        if (prop->Kind != host::pkEvent)
            rows.push_back(row_of(document, component, *prop));
    return rows;
}

void set_property(Document& document, host::TComponent& component, const std::string& name,
                  const std::string& text) {
    const host::TPropInfo& prop = host::FindPropInfo(component, name);
    changing(document, [&] {
        // A password is not stored, so the form's text cannot tell that it changed.
        host::SetPropText(component, prop.Name, text);
        if (is_secret(prop))
            document.Modified();
    });
}

void edit_property(Document& document, host::TComponent& component, const std::string& name) {
    auto editor = host::GetPropertyEditor(document, component, name);
    if (!editor)
        return;
    changing(document, [&] { editor->Edit(); });
}

std::vector<std::string> verbs(Document& document, host::TComponent& component) {
    auto editor = host::GetComponentEditor(component, document);
    std::vector<std::string> result;
    for (int i = 0; i < editor->GetVerbCount(); ++i)
        result.push_back(editor->GetVerb(i));
    return result;
}

void run_verb(Document& document, host::TComponent& component, int index) {
    auto editor = host::GetComponentEditor(component, document);
    changing(document, [&] { editor->ExecuteVerb(index); });
}

}  // namespace rowfeed::designer
