// Stored forms: writing a component tree to its text form and reading it back.
//
// Writing a component writes `object Name: TClass`, then its published properties that are
// stored and differ from their defaults, in published order (a sub-object's as
// Prop.Sub = value, a string list's as Prop.Strings = ( ... )), then the data its
// DefineProperties adds, then the components it owns (StoredChildren), each as a nested
// object, then `end`. A component reference is written as a dotted path from the root
// (Child.Grandchild), the root itself by its name; a reference outside the root's tree as
// the path from that component's top owner, resolved on reading through the global finder.
//
// Reading parses the whole text first (a malformed text creates nothing). Then, with
// csLoading set on every component of the form and csReading on each while its own
// properties are set, it creates the nested components by class name (or reuses an owned
// component of that name and class), sets properties in the order written, and remembers
// references. After the whole form is read, references are resolved, csLoading is cleared
// everywhere, and Loaded is called once on every component read, parents before children.
// Any failure raises an EFilerError naming the line: EParserError (an EReadError) for
// malformed text, EReadError for a form that does not fit the classes (an unknown property,
// a value of the wrong kind, an unresolved reference, a duplicate name), EClassNotFound for
// an unregistered class. The read then deletes the components it had created and clears
// the loading states; the root keeps the properties already set. Handlers are never bound
// from a form: an event property's value is accepted and ignored. A string-list property
// also takes its lines directly: SQL = ( 'line' ... ).
#pragma once

#include "host/classes/Component.h"

#include <functional>
#include <string>
#include <string_view>

namespace host {

class TStream;

std::string WriteComponentToText(TComponent& Component);
void WriteComponentToStream(TStream& Stream, TComponent& Component);

// Reads a form into an existing component, whose class must be the form's top class or
// derive from it; the form's nested components become (or update) components it owns.
// The top object's name, when the component has none yet, is given to it.
void ReadComponentFromText(std::string_view Text, TComponent& Root);
void ReadComponentFromStream(TStream& Stream, TComponent& Root);

// Creates the form's top component by class name, owned by Owner (the caller's when
// Owner is null), and reads the form into it. On failure nothing stays created.
TComponent* CreateComponentFromText(std::string_view Text, TComponent* Owner);
TComponent* CreateComponentFromStream(TStream& Stream, TComponent* Owner);

// Resolves the first part of a reference that leads outside the form being read (another
// form's connection). Empty by default: such references then fail to resolve.
using TFindGlobalComponent = std::function<TComponent*(std::string_view Name)>;
void SetFindGlobalComponent(TFindGlobalComponent Finder);

} // namespace host
