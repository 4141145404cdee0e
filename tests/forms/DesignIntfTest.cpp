// The designer's interfaces: the palette, which property editor a property gets, and the
// component editors' defaults.
#include "host/design/DesignIntf.h"

#include "host/classes/StringList.h"
#include "host/classes/TypInfo.h"

#include <gtest/gtest.h>

using namespace host;

namespace {

// A component whose properties differ in just what editor lookup depends on: two string lists told
// apart by name alone, a list property without an object, and a plain string. Lines and Other
// return the same object, so a different editor for them can only come from the property name.
class TThing : public TComponent {
public:
    explicit TThing(TComponent* AOwner) : TComponent(AOwner) {}
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo Info =
            TClassBuilder<TThing>("TThing", &TComponent::StaticClassInfo())
                .Strings("Lines", &TThing::Lines, nullptr)
                .Strings("Other", &TThing::Other, nullptr)
                .Persistent("Missing", &TThing::Missing, nullptr)
                .String("Title", &TThing::Title, &TThing::SetTitle)
                .Build();
        return Info;
    }
    // Code holding only a TComponent or TPersistent reference learns the real class through this
    // override. A descendant must override it too, or it would pass for a TThing.
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    TStringList* Lines() const { return FLines.get(); }
    TStringList* Other() const { return FLines.get(); }
    // With no object to ask, the return type is all that tells an editor lookup what the property
    // holds.
    TStringList* Missing() const { return nullptr; }
    const std::string& Title() const { return FTitle; }
    void SetTitle(std::string V) { FTitle = std::move(V); }

private:
    std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
    std::string FTitle = "hello";
};

// Adds no properties of its own; it inherits those of TThing and serves to test registrations
// limited to a descendant or made for an ancestor.
class TSpecial : public TThing {
public:
    using TThing::TThing;
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo Info = TClassBuilder<TSpecial>("TSpecial", &TThing::StaticClassInfo()).Build();
        return Info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// Each N is a separate editor class whose value names it, so a test can see which registration
// won.
template <int N>
class TTaggedEditor : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    std::string GetValue() override { return "editor " + std::to_string(N); }
};

class DesignIntf : public testing::Test {
protected:
    // Registrations outlive a test, so they are cleared on both sides of it; otherwise an editor
    // left by one test could win the lookup in the next.
    void SetUp() override { ClearDesignRegistrations(); }
    void TearDown() override { ClearDesignRegistrations(); }
    TDesigner Designer;
};

// Turns the null result of a failed lookup into "none", so that tests compare plain strings.
std::string EditorOf(TDesigner& D, TPersistent& C, const char* Prop) {
    auto E = GetPropertyEditor(D, C, Prop);
    return E ? E->GetValue() : "none";
}

TEST_F(DesignIntf, PaletteKeepsPagesAndClassesInRegistrationOrder) {
    RegisterComponents("Data", {&TThing::StaticClassInfo(), &TSpecial::StaticClassInfo()});
    RegisterComponents("More", {&TSpecial::StaticClassInfo()});
    // Page names match without regard to case and TThing is already on that page, so this call
    // adds neither a page nor a second entry.
    RegisterComponents("data", {&TThing::StaticClassInfo()});
    EXPECT_EQ(PalettePages(), (std::vector<std::string>{"Data", "More"}));
    EXPECT_EQ(PaletteComponents("Data"),
              (std::vector<const TClassInfo*>{&TThing::StaticClassInfo(), &TSpecial::StaticClassInfo()}));
    EXPECT_EQ(GetClass("TSpecial"), &TSpecial::StaticClassInfo());
}

TEST_F(DesignIntf, PropertyEditorIsChosenByTypeClassAndName) {
    // A null class and an empty name match anything, and a registration for TStrings also covers
    // its descendant TStringList. Special.Lines fits editors 1 and 2, Special.Other fits all
    // three, and the last registered wins, so the order of these calls matters.
    RegisterPropertyEditor<TTaggedEditor<1>>(TStrings::StaticClassInfo(), nullptr, "");
    RegisterPropertyEditor<TTaggedEditor<2>>(TStringList::StaticClassInfo(), &TSpecial::StaticClassInfo(), "");
    RegisterPropertyEditor<TTaggedEditor<3>>(TStrings::StaticClassInfo(), nullptr, "other");
    TThing Thing(nullptr);
    TSpecial Special(nullptr);
    EXPECT_EQ(EditorOf(Designer, Thing, "Lines"), "editor 1");
    EXPECT_EQ(EditorOf(Designer, Special, "Lines"), "editor 2");
    EXPECT_EQ(EditorOf(Designer, Special, "Other"), "editor 3");    // the latest that fits
    // Title is a string, and the registrations above are for list classes.
    EXPECT_EQ(EditorOf(Designer, Thing, "Title"), "none");
    EXPECT_EQ(EditorOf(Designer, Thing, "NoSuchProperty"), "none");
}

TEST_F(DesignIntf, PropertyWithoutObjectStillFindsTheEditorOfItsDeclaredType) {
    RegisterPropertyEditor<TTaggedEditor<1>>(TStringList::StaticClassInfo(), nullptr, "");
    TThing Thing(nullptr);
    EXPECT_EQ(EditorOf(Designer, Thing, "Missing"), "editor 1");
}

TEST_F(DesignIntf, BaseEditorsShowValuesAndMarkTheDesignerModified) {
    RegisterPropertyEditor(TComponent::StaticClassInfo(), nullptr, "",
                           [](TDesigner& D, std::vector<TPersistent*> C, const TPropInfo& P) {
                               return std::make_unique<TPropertyEditor>(D, std::move(C), P);
                           });
    TThing Thing(nullptr);
    // These editors are constructed directly rather than looked up, so the answers checked are
    // those of the base class itself.
    TPropertyEditor Title(Designer, {&Thing}, FindPropInfo(Thing, "Title"));
    TPropertyEditor Lines(Designer, {&Thing}, FindPropInfo(Thing, "Lines"));
    EXPECT_EQ(Title.GetValue(), "hello");
    // A property holding an object shows its class name in parentheses, not its contents.
    EXPECT_EQ(Lines.GetValue(), "(TStringList)");
    EXPECT_EQ(Title.GetAttributes(), TPropertyAttributes{paRevertable});
    // One component is being edited, so 0 is the only valid index.
    EXPECT_THROW(Title.GetComponent(1), EListError);
    Title.Modified();
    EXPECT_EQ(Designer.ModifiedCount(), 1);
}

TEST_F(DesignIntf, ComponentEditorOfTheNearestClassAndItsDefaultEdit) {
    struct TVerbEditor : TComponentEditor {
        using TComponentEditor::TComponentEditor;
        int GetVerbCount() override { return 2; }
        void ExecuteVerb(int Index) override { Ran.push_back(Index); }
        std::vector<int> Ran;
    };
    RegisterComponentEditor<TVerbEditor>(TThing::StaticClassInfo());
    TSpecial Special(nullptr);
    TComponent Plain(nullptr);
    // TSpecial has no registration of its own and gets the one of its ancestor TThing.
    auto Editor = GetComponentEditor(Special, Designer);
    auto* Verbs = dynamic_cast<TVerbEditor*>(Editor.get());
    ASSERT_NE(Verbs, nullptr);
    // The inherited Edit runs the first verb, so Ran holds just the index 0.
    Verbs->Edit();
    EXPECT_EQ(Verbs->Ran, std::vector<int>{0});
    // TComponent lies above TThing, so that registration does not apply. The default editor offers
    // no verbs and answers an index out of range with an empty name instead of an exception.
    auto Base = GetComponentEditor(Plain, Designer);
    EXPECT_EQ(Base->GetVerbCount(), 0);
    EXPECT_EQ(Base->GetVerb(0), "");
}

}  // namespace
