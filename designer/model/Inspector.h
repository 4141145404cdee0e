// What the property inspector shows of a component and what it does when a value is entered:
// the published properties in published order, each with the kind of editor it takes, and
// the component editor's verbs. Every change goes through the document, which counts it as
// unsaved only when the stored form really changed.
#pragma once

#include "designer/model/Document.h"

#include <string>
#include <vector>

namespace rowfeed::designer {

enum class EditorKind {
    text,        // a string, edited in place
    secret,      // a string shown masked and never stored (a password)
    number,      // an integer or a floating-point number, edited in place as text
    boolean,     // True / False
    choice,      // an enumeration: one of its identifiers
    set,         // a set, edited in place as "[a, b]"
    lines,       // a string list, in a multi-line editor
    reference,   // a component of the form, or none
    dialog,      // the registered property editor's own dialog, behind "..."
    read_only
};

struct PropertyRow {
    std::string name;
    EditorKind kind = EditorKind::text;
    std::string value;                  // as shown; a string list's whole text
    std::vector<std::string> choices;   // choice and reference: what may be chosen ("" is none)
};

// Events are left out: a stored form never binds a handler.
std::vector<PropertyRow> property_rows(Document& document, host::TComponent& component);

// Sets a property from its text (a reference by component name, "" for none). A value the
// component refuses raises its error, with the component and the form as they were.
void set_property(Document& document, host::TComponent& component, const std::string& name,
                  const std::string& text);

// Runs the dialog of the property's registered editor. Counts a change when the form changed.
void edit_property(Document& document, host::TComponent& component, const std::string& name);

// The component editor's verbs, as its context menu lists them, and running one.
std::vector<std::string> verbs(Document& document, host::TComponent& component);
void run_verb(Document& document, host::TComponent& component, int index);

}  // namespace rowfeed::designer
