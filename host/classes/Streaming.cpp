// Writing component trees to their text form and reading them back: the published
// properties through the class tables, the rest through DefineProperties, references
// resolved once the whole form is read, then Loaded.
#include "host/classes/Streaming.h"

#include "host/classes/Errors.h"
#include "host/classes/Filer.h"
#include "host/classes/FormText.h"
#include "host/classes/Stream.h"
#include "host/classes/TypInfo.h"
#include "host/sysutils/Strings.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace host {

namespace {

// Limits both saving and reading. Depth 0 is the component itself, so 32 steps down pass and the
// next one raises. This also ends the recursion when a published sub-object leads back to its own
// instance.
constexpr int MaxSubObjectDepth = 32;

std::mutex GFinderLock;
TFindGlobalComponent GFindGlobalComponent;

// The finder runs while the lock is held, so lookups from several threads take turns and the
// finder must not call SetFindGlobalComponent itself. Without a finder the result is null.
TComponent* FindGlobal(std::string_view Name) {
    std::lock_guard Guard(GFinderLock);
    return GFindGlobalComponent ? GFindGlobalComponent(Name) : nullptr;
}

TFormValue MakeValue(TFormValueKind Kind) {
    TFormValue V;
    V.Kind = Kind;
    return V;
}

// Everything from the current position to the end counts as the form, so other data may precede it
// in the stream. A position past the end gives an empty text.
std::string ReadAll(TStream& Stream) {
    const std::int64_t Left = Stream.Size() - Stream.Position();
    std::string Text(static_cast<std::size_t>(Left > 0 ? Left : 0), '\0');
    Stream.ReadBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
    return Text;
}

} // namespace

// ---- writing ----

class TFormSaver {
public:
    explicit TFormSaver(TComponent& Root) : FRoot(Root) {}

    TFormObject SaveComponent(TComponent& C) {
        // Holds csWriting for as long as this call runs and clears it on an exception too. The
        // children are saved inside the same scope, so a parent still has the state while they are
        // written.
        struct TWritingState {
            TComponent& C;
            explicit TWritingState(TComponent& AC) : C(AC) { C.SetComponentStateItem(csWriting, true); }
            ~TWritingState() { C.SetComponentStateItem(csWriting, false); }
        } State(C);
        TFormObject Object;
        Object.Name = C.Name();
        Object.ClassName = C.ClassName();
        SaveProperties(C, "", Object.Properties, 0);
        for (TComponent* Child : C.StoredChildren())
            Object.Children.push_back(SaveComponent(*Child));
        return Object;
    }

private:
    void SaveProperties(TPersistent& Instance, const std::string& Prefix, std::vector<TFormProperty>& Out, int Depth) {
        if (Depth > MaxSubObjectDepth)
            throw EWriteError("Sub-objects nested too deep at %s", {Prefix});
        for (const TPropInfo* Prop : Instance.ClassInfo().Properties()) {
            // Events are never written, which matches the reader ignoring them.
            if (Prop->Kind == pkEvent || !Prop->IsStored(Instance))
                continue;
            const std::string Name = Prefix + Prop->Name;
            // A sub-object gets no entry of its own. Its properties are flattened into the same
            // list under a dotted prefix, for example Font.Size, and IsDefault is asked for each
            // of them rather than for the sub-object.
            if (Prop->Kind == pkStrings || Prop->Kind == pkPersistent) {
                if (TPersistent* Sub = Prop->GetObject(Instance))
                    SaveProperties(*Sub, Name + ".", Out, Depth + 1);
                continue;
            }
            if (Prop->IsDefault(Instance))
                continue;
            TFormValue Value;
            if (ValueOf(Instance, *Prop, Value))
                Out.push_back(TFormProperty{Name, std::move(Value), 0});
        }
        // Runs after the published properties of the same instance and appends to the same list,
        // with Prefix telling the writer which sub-object it is in.
        TWriter Writer(&FRoot, Prefix, Out);
        Instance.DefineProperties(Writer);
    }

    // Returns false when there is nothing to write, and SaveProperties then leaves the property
    // out. A value that cannot be named raises EWriteError instead, so the save stops rather than
    // losing it.
    bool ValueOf(const TPersistent& Instance, const TPropInfo& Prop, TFormValue& Value) const {
        switch (Prop.Kind) {
        case pkString:
            Value = MakeValue(fvString);
            Value.Text = Prop.GetStr(Instance);
            return true;
        case pkInteger:
            Value = MakeValue(fvInteger);
            Value.Integer = Prop.GetOrd(Instance);
            return true;
        case pkBoolean:
            Value = MakeValue(fvIdent);
            Value.Text = Prop.GetOrd(Instance) ? "True" : "False";
            return true;
        case pkEnum: {
            const std::int64_t Ord = Prop.GetOrd(Instance);
            if (Ord < 0 || Ord >= static_cast<std::int64_t>(Prop.Names.size()))
                throw EWriteError("Invalid value %d of property %s", {Ord, Prop.Name});
            Value = MakeValue(fvIdent);
            Value.Text = Prop.Names[static_cast<std::size_t>(Ord)];
            return true;
        }
        case pkSet: {
            const auto Mask = static_cast<std::uint64_t>(Prop.GetOrd(Instance));
            Value = MakeValue(fvSet);
            // Turns each set bit into the name at its ordinal: mask 5 has bits 0 and 2 and gives
            // Names[0] and Names[2]. A set bit beyond the names raises.
            for (std::size_t I = 0; I < 64; ++I) {
                if ((Mask & (std::uint64_t{1} << I)) == 0)
                    continue;
                if (I >= Prop.Names.size())
                    throw EWriteError("Invalid value of property %s", {Prop.Name});
                Value.Names.push_back(Prop.Names[I]);
            }
            return true;
        }
        case pkFloat: {
            const double D = Prop.GetFloat(Instance);
            // Infinities and NaN have no number form here, so they are written as identifiers,
            // which FloatOf accepts when reading.
            if (std::isfinite(D)) {
                Value = MakeValue(fvFloat);
                Value.Float = D;
            } else {
                Value = MakeValue(fvIdent);
                Value.Text = FormatFormFloat(D);
            }
            return true;
        }
        case pkComponent: {
            auto* Target = dynamic_cast<TComponent*>(Prop.GetObject(Instance));
            const std::string Path = Target ? ReferencePath(*Target) : std::string();
            // An unassigned reference, or one whose path has an unnamed component, is omitted,
            // since the reader could not find the target again.
            if (Path.empty())
                return false;
            Value = MakeValue(fvIdent);
            Value.Text = Path;
            return true;
        }
        default:
            return false;
        }
    }

    // The dotted path from the root, or from the target's top owner when it lies outside
    // the root's tree; empty when some component on the way has no name.
    std::string ReferencePath(TComponent& Target) const {
        if (&Target == &FRoot)
            return FRoot.Name();
        std::string Path;
        // Builds the path from the target upwards. For Edit1 owned by Panel1 owned by the root it
        // goes from Edit1 to Panel1.Edit1; the root's own name is left out.
        for (TComponent* C = &Target; C && C != &FRoot; C = C->Owner()) {
            if (C->Name().empty())
                return {};
            Path = Path.empty() ? C->Name() : C->Name() + "." + Path;
        }
        return Path;
    }

    TComponent& FRoot;
};

std::string WriteComponentToText(TComponent& Component) {
    return PrintFormText(TFormSaver(Component).SaveComponent(Component));
}

// The whole text is built before the first byte is written, so an error while saving the component
// leaves Stream untouched.
void WriteComponentToStream(TStream& Stream, TComponent& Component) {
    const std::string Text = WriteComponentToText(Component);
    Stream.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
}

// ---- reading ----

class TFormLoader {
public:
    explicit TFormLoader(TComponent& Root) : FRoot(Root) {}

    // Reads Tree into the root; on failure deletes what it created and clears the
    // loading states it set, then passes the error on.
    void Load(const TFormObject& Tree) {
        try {
            ReadComponent(FRoot, Tree);
            // References wait until every component exists, so a property may name a component
            // that comes later in the form.
            ResolveFixups();
        } catch (...) {
            // Must come before the deletions, because FRead also points at components listed in
            // FCreated.
            ClearStates();
            // Parents are created before their children, so the reverse order deletes each child
            // before the parent it was created under.
            for (auto It = FCreated.rbegin(); It != FCreated.rend(); ++It)
                delete *It;
            throw;
        }
        // The states are cleared on every component before the first Loaded call, so a Loaded that
        // looks at another component of the form finds it finished as well.
        ClearStates();
        for (TComponent* C : FRead)
            C->Loaded();
    }

private:
    // A reference waiting for its target. Instance may be a sub-object rather than a component,
    // and Line is kept so that a late failure can still name its place in the text.
    struct TFixup {
        TPersistent* Instance;
        const TPropInfo* Prop;
        std::string Path;
        int Line;
    };

    [[noreturn]] static void Fail(const std::string& Message, int Line) {
        throw EReadError("%s on line %d", {Message, Line});
    }

    void ClearStates() {
        for (TComponent* C : FRead) {
            C->SetComponentStateItem(csReading, false);
            C->SetComponentStateItem(csLoading, false);
        }
    }

    void ReadComponent(TComponent& C, const TFormObject& Node) {
        // Recorded before the states are set, so that ClearStates reaches this component if one of
        // its properties fails.
        FRead.push_back(&C);
        C.SetComponentStateItem(csLoading, true);
        C.SetComponentStateItem(csReading, true);
        for (const TFormProperty& Prop : Node.Properties)
            ReadProperty(C, C, Prop.Name, Prop.Value, Prop.Line, 0);
        // csReading covers only the component's own properties, whereas csLoading stays set until
        // the whole form is read and the references are resolved.
        C.SetComponentStateItem(csReading, false);
        for (const TFormObject& ChildNode : Node.Children)
            ReadComponent(ChildFor(C, ChildNode), ChildNode);
    }

    TComponent& ChildFor(TComponent& Parent, const TFormObject& Node) {
        if (TComponent* Existing = Parent.FindComponent(Node.Name)) {
            // An existing child, such as one made by the root's constructor, is filled in place if
            // its class matches. One already read means that the form uses the same name twice
            // under this parent.
            const bool ReadBefore = std::find(FRead.begin(), FRead.end(), Existing) != FRead.end();
            if (ReadBefore || !SameText(Existing->ClassName(), Node.ClassName))
                Fail("A component named " + Node.Name + " already exists", Node.Line);
            return *Existing;
        }
        const TClassInfo* Class = GetClass(Node.ClassName);
        if (!Class)
            throw EClassNotFound("Class %s not found on line %d", {Node.ClassName, Node.Line});
        if (!Class->CanCreate())
            Fail("Class " + Node.ClassName + " cannot be created", Node.Line);
        TComponent* Child = Class->Create(&Parent);
        // Listed before it is named, so a rejected name still gets the new component deleted by
        // Load.
        FCreated.push_back(Child);
        Child->SetComponentStateItem(csLoading, true);
        try {
            Child->SetName(Node.Name);
        } catch (const Exception& E) {
            Fail(E.Message(), Node.Line);
        }
        return *Child;
    }

    // Follows a dotted path one step per call. For Font.Size the first call finds Font and passes
    // Size on to the sub-object with Depth 1.
    void ReadProperty(TComponent& Owner, TPersistent& Instance, std::string_view Path, const TFormValue& Value,
                      int Line, int Depth) {
        if (Depth > MaxSubObjectDepth)
            Fail("Sub-objects nested too deep", Line);
        const auto Dot = Path.find('.');
        const std::string Head(Path.substr(0, Dot));
        const TPropInfo* Prop = Instance.ClassInfo().FindProperty(Head);
        try {
            if (Prop && Dot != std::string_view::npos) {
                if (Prop->Kind != pkStrings && Prop->Kind != pkPersistent && Prop->Kind != pkComponent)
                    Fail("Property " + Head + " has no sub-properties", Line);
                TPersistent* Sub = Prop->GetObject(Instance);
                // References read from this form are set only at the end, so a path through a
                // component property works only if that property was assigned beforehand.
                if (!Sub)
                    Fail("Property " + Head + " is not assigned", Line);
                ReadProperty(Owner, *Sub, Path.substr(Dot + 1), Value, Line, Depth + 1);
            } else if (Prop) {
                SetValue(Instance, *Prop, Value, Line);
            } else {
                // A name with no published property is offered to DefineProperties with the rest
                // of its path. Lines.Strings, for example, reaches the Lines object as Strings.
                TReader Reader(&FRoot, std::string(Path), Value);
                Instance.DefineProperties(Reader);
                if (!Reader.Found())
                    Fail("Property " + std::string(Path) + " does not exist", Line);
            }
        } catch (const EReadError&) {
            // Such an error already carries its line number; wrapping it again at each level of
            // the path would repeat the text.
            throw;
        } catch (const Exception& E) {
            Fail("Error reading " + std::string(Path) + ": " + E.Message(), Line);
        }
    }

    void SetValue(TPersistent& Instance, const TPropInfo& Prop, const TFormValue& Value, int Line) {
        // Always throws, so the code after each check can rely on the value having the right kind.
        auto Invalid = [&]() { Fail("Invalid property value for " + Prop.Name, Line); };
        switch (Prop.Kind) {
        case pkString:
            if (Value.Kind != fvString)
                Invalid();
            SetStrProp(Instance, Prop, Value.Text);
            return;
        case pkInteger:
            if (Value.Kind != fvInteger)
                Invalid();
            SetOrdProp(Instance, Prop, Value.Integer);
            return;
        case pkBoolean:
            if (Value.Kind != fvIdent || (!SameText(Value.Text, "True") && !SameText(Value.Text, "False")))
                Invalid();
            SetOrdProp(Instance, Prop, SameText(Value.Text, "True") ? 1 : 0);
            return;
        case pkEnum:
            if (Value.Kind != fvIdent)
                Invalid();
            SetOrdProp(Instance, Prop, GetEnumValue(Prop, Value.Text));
            return;
        case pkSet: {
            if (Value.Kind != fvSet)
                Invalid();
            // Names combine by or, so their order and repeats do not matter: ordinals 0 and 2 give
            // mask 5. The shift needs ordinals below 64.
            std::uint64_t Mask = 0;
            for (const std::string& Name : Value.Names)
                Mask |= std::uint64_t{1} << GetEnumValue(Prop, Name);
            SetOrdProp(Instance, Prop, static_cast<std::int64_t>(Mask));
            return;
        }
        case pkFloat:
            SetFloatProp(Instance, Prop, FloatOf(Value, Invalid));
            return;
        case pkComponent:
            if (Value.Kind != fvIdent)
                Invalid();
            // Checked here because the setter runs only later, in ResolveFixups.
            if (Prop.IsReadOnly())
                Fail("Property " + Prop.Name + " is read-only", Line);
            // Only nil is applied at once; any other identifier is queued as a path.
            if (SameText(Value.Text, "nil"))
                SetObjectProp(Instance, Prop, nullptr);
            else
                FFixups.push_back(TFixup{&Instance, &Prop, Value.Text, Line});
            return;
        case pkStrings: {
            // A list given to the property itself is the list's lines.
            TPersistent* Sub = Prop.GetObject(Instance);
            if (Value.Kind != fvList || !Sub)
                Invalid();
            // Presents the value under the name Strings, so that Lines = (...) takes the same
            // route as Lines.Strings = (...).
            TReader Reader(&FRoot, "Strings", Value);
            Sub->DefineProperties(Reader);
            if (!Reader.Found())
                Invalid();
            return;
        }
        case pkPersistent:
            // A sub-object cannot be given a value as a whole, only through its dotted properties.
            // The throw keeps control from reaching the next case.
            Invalid();
        case pkEvent:
            // Handlers are bound in code, never by name from a form.
            return;
        }
    }

    template <class F>
    static double FloatOf(const TFormValue& Value, F Invalid) {
        if (Value.Kind == fvFloat)
            return Value.Float;
        // Lets a form write a whole number such as 3 for a floating-point property.
        if (Value.Kind == fvInteger)
            return static_cast<double>(Value.Integer);
        double Special;
        if (Value.Kind == fvIdent && ReadFormFloatIdent(Value.Text, Special))
            return Special;
        Invalid();
        return 0;
    }

    // The form's own tree comes first, so a local component hides a global one of the same name.
    // Otherwise Module1.Query1 asks the global finder for Module1 and then looks for Query1 inside
    // it.
    TComponent* Resolve(std::string_view Path) {
        if (TComponent* C = FindComponentByPath(FRoot, Path))
            return C;
        const auto Dot = Path.find('.');
        TComponent* Global = FindGlobal(Path.substr(0, Dot));
        if (!Global || Dot == std::string_view::npos)
            return Global;
        return FindComponentByPath(*Global, Path.substr(Dot + 1));
    }

    void ResolveFixups() {
        for (const TFixup& F : FFixups) {
            TComponent* Target = Resolve(F.Path);
            if (!Target)
                Fail("Unresolved reference to " + F.Path, F.Line);
            try {
                SetObjectProp(*F.Instance, *F.Prop, Target);
            } catch (const Exception& E) {
                Fail("Error reading " + F.Prop->Name + ": " + E.Message(), F.Line);
            }
        }
    }

    TComponent& FRoot;
    std::vector<TComponent*> FRead;      // every component of the form, parents first
    std::vector<TComponent*> FCreated;   // those this read created, in creation order
    std::vector<TFixup> FFixups;
};

namespace {

// The form may name the root's class or one of its ancestors. A form of class TBase can be read
// into a TDerived descended from it, but not the other way round.
void CheckRootClass(const TComponent& Root, const TFormObject& Tree) {
    for (const TClassInfo* C = &Root.ClassInfo(); C; C = C->ClassParent())
        if (SameText(C->ClassName(), Tree.ClassName))
            return;
    throw EReadError("Form class %s does not match %s on line %d", {Tree.ClassName, Root.ClassName(), Tree.Line});
}

void ReadTree(const TFormObject& Tree, TComponent& Root) {
    CheckRootClass(Root, Tree);
    // A root that already has a name keeps it, and the name in the form is ignored.
    if (Root.Name().empty() && !Tree.Name.empty()) {
        try {
            Root.SetName(Tree.Name);
        } catch (const Exception& E) {
            throw EReadError("%s on line %d", {E.Message(), Tree.Line});
        }
    }
    TFormLoader(Root).Load(Tree);
}

} // namespace

void ReadComponentFromText(std::string_view Text, TComponent& Root) {
    ReadTree(ParseFormText(Text), Root);
}

void ReadComponentFromStream(TStream& Stream, TComponent& Root) {
    ReadComponentFromText(ReadAll(Stream), Root);
}

TComponent* CreateComponentFromText(std::string_view Text, TComponent* Owner) {
    // Parsing comes first, so a syntax error is raised before any component is created.
    const TFormObject Tree = ParseFormText(Text);
    const TClassInfo* Class = GetClass(Tree.ClassName);
    if (!Class)
        throw EClassNotFound("Class %s not found on line %d", {Tree.ClassName, Tree.Line});
    if (!Class->CanCreate())
        throw EReadError("Class %s cannot be created on line %d", {Tree.ClassName, Tree.Line});
    TComponent* Component = Class->Create(Owner);
    try {
        ReadTree(Tree, *Component);
    } catch (...) {
        // Load has already deleted the children it created; the new root is this function's to
        // delete.
        delete Component;
        throw;
    }
    return Component;
}

TComponent* CreateComponentFromStream(TStream& Stream, TComponent* Owner) {
    return CreateComponentFromText(ReadAll(Stream), Owner);
}

// Replaces the previous finder for the whole process; an empty one turns global lookups off.
void SetFindGlobalComponent(TFindGlobalComponent Finder) {
    std::lock_guard Guard(GFinderLock);
    GFindGlobalComponent = std::move(Finder);
}

} // namespace host
