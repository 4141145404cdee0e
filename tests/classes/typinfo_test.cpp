// The published-property registry: tables in published order with inheritance, access by
// name as text and as variants, defaults and the stored predicate.
#include "tests/classes/SampleComponents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace host;
using sample::TDerived;
using sample::TSample;

namespace {

// Keeps the order GetPropList returns, which the table test compares as strictly as the names.
std::vector<std::string> NamesOf(const TClassInfo& Class) {
    std::vector<std::string> Names;
    for (const TPropInfo* Prop : GetPropList(Class))
        Names.push_back(Prop->Name);
    return Names;
}

} // namespace

TEST(PropertyRegistry, TablesListPropertiesInPublishedOrderWithInheritance) {
    const std::vector<std::string> Base = {"Name", "Tag", "Caption", "Count", "Active", "Color", "Options",
                                           "Ratio", "Link", "Lines", "Font", "Password", "OnClick"};
    EXPECT_EQ(NamesOf(TSample::StaticClassInfo()), Base);
    // Inherited properties come first and in the same order; the derived class adds its own at the
    // end.
    std::vector<std::string> Derived = Base;
    Derived.push_back("Extra");
    EXPECT_EQ(NamesOf(TDerived::StaticClassInfo()), Derived);
    // Count published again keeps its place with the new default.
    EXPECT_EQ(TDerived::StaticClassInfo().FindProperty("count")->DefaultOrd, 5);
    EXPECT_EQ(TSample::StaticClassInfo().FindProperty("Count")->DefaultOrd, 3);
    EXPECT_EQ(TSample::StaticClassInfo().FindProperty("Extra"), nullptr);
    EXPECT_EQ(TSample::StaticClassInfo().FindProperty("Color")->Kind, pkEnum);
}

TEST(PropertyRegistry, TextAccessRoundTripsEveryKind) {
    struct Case { const char* Name; const char* Text; const char* Back; };
    // Back is the normal form, which may differ from the input: blanks are trimmed, names take
    // their declared case, a lone set element gains brackets and lines end in CR LF.
    const Case Cases[] = {
        {"Caption", "Hello, world", "Hello, world"},
        {"Count", "42", "42"},
        {"Count", " -7 ", "-7"},
        {"Active", "true", "True"},
        {"Color", "clblue", "clBlue"},
        {"Options", "[soA, soC]", "[soA, soC]"},
        {"Options", "soB", "[soB]"},
        {"Options", "[]", "[]"},
        {"Ratio", "0.1", "0.1"},
        {"Ratio", "1E20", "1E+20"},
        {"Lines", "a\nb", "a\r\nb\r\n"},
        {"Tag", "9", "9"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + "=" + C.Text);
        // A fresh component for each case keeps one value from hiding the failure of the next.
        TSample S(nullptr);
        SetPropText(S, C.Name, C.Text);
        EXPECT_EQ(GetPropText(S, C.Name), C.Back);
    }
}

TEST(PropertyRegistry, BadValuesAndNamesRaisePropertyError) {
    struct Case { const char* Name; const char* Text; };
    // 4294967296 is 2 to the power 32: it fits a 64-bit parse but would wrap to 0 if cut to 32
    // bits, so it needs a range check of its own. The twenty-digit number is too large even for 64
    // bits.
    const Case Cases[] = {{"Count", "x"},         {"Count", "99999999999999999999"}, {"Count", "4294967296"},
                          {"Color", "clNope"},
                          {"Options", "[soZ]"},   {"Options", "[soA,]"},              {"Active", "yes"},
                          {"Ratio", "1.2.3"},     {"Link", "Nobody"},                 {"Font", "x"},
                          {"OnClick", "Handler"}, {"Missing", "1"}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + "=" + C.Text);
        TSample S(nullptr);
        EXPECT_THROW(SetPropText(S, C.Name, C.Text), EPropertyError);
        // The value stays at its default of 3, so a refused text must not be stored in part.
        EXPECT_EQ(S.Count(), 3);
    }
    TSample S(nullptr);
    // The typed accessors check as well: 3 is no valid Color ordinal, and Count cannot be read as
    // a string.
    EXPECT_THROW(SetOrdProp(S, FindPropInfo(S, "Color"), 3), EPropertyError);
    EXPECT_THROW(GetStrProp(S, FindPropInfo(S, "Count")), EPropertyError);
}

TEST(PropertyRegistry, VariantAccess) {
    TSample S(nullptr);
    SetPropValue(S, "Count", Variant("12"));
    EXPECT_EQ(S.Count(), 12);
    // An enumeration takes either its ordinal or its name, but reads back as the ordinal: clGreen
    // gives 1.
    SetPropValue(S, "Color", Variant(2));
    EXPECT_EQ(S.Color(), sample::clBlue);
    SetPropValue(S, "Color", Variant("clGreen"));
    EXPECT_EQ(GetPropValue(S, "Color").AsInteger(), 1);
    SetPropValue(S, "Active", Variant(true));
    EXPECT_TRUE(GetPropValue(S, "Active").AsBoolean());
    SetPropValue(S, "Ratio", Variant(2.5));
    EXPECT_EQ(GetPropValue(S, "Ratio").AsDouble(), 2.5);
    // A set travels as a bit mask: 5 is binary 101, so bits 0 and 2 select soA and soC.
    SetPropValue(S, "Options", Variant(static_cast<std::int64_t>(5)));
    EXPECT_EQ(S.Options(), (sample::TOptions{sample::soA, sample::soC}));
    EXPECT_EQ(GetPropValue(S, "Caption").AsString(), "");
    // The conversion inside the variant fails first, so the error is EVariantError and not the
    // EPropertyError that SetPropText raises for bad text.
    EXPECT_THROW(SetPropValue(S, "Count", Variant("abc")), EVariantError);
}

TEST(PropertyRegistry, DefaultsAndStoredPredicates) {
    TSample S(nullptr);
    const TClassInfo& Class = S.ClassInfo();
    // A new TSample starts at the declared default of 3; setting 4 below ends the match.
    EXPECT_TRUE(Class.FindProperty("Count")->IsDefault(S));
    S.SetCount(4);
    EXPECT_FALSE(Class.FindProperty("Count")->IsDefault(S));
    // Stored and default are separate questions: Caption counts as stored even while empty, and
    // Password is not stored although it can be written.
    EXPECT_TRUE(Class.FindProperty("Caption")->IsStored(S));
    EXPECT_FALSE(Class.FindProperty("Password")->IsStored(S));
    EXPECT_FALSE(Class.FindProperty("Password")->IsReadOnly());
    EXPECT_FALSE(Class.FindProperty("OnClick")->IsStored(S));
    EXPECT_FALSE(Class.FindProperty("Name")->IsStored(S));
}

TEST(PropertyRegistry, ReferencesAndSubObjectsByName) {
    // Builds a small tree: Form owns A and B, and B owns B1, so B1 can be reached from Form only
    // through B.
    TComponent Form(nullptr);
    Form.SetName("Form1");
    auto* A = new TSample(&Form);
    A->SetName("A");
    auto* B = new TSample(&Form);
    B->SetName("B");
    auto* B1 = new TSample(B);
    B1->SetName("B1");
    // B is a sibling of A and not its child, so the path is resolved from A's owner. Reading gives
    // the bare name "B1", so this text would not lead back to the same component.
    SetPropText(*A, "Link", "B.B1");
    EXPECT_EQ(A->Link(), B1);
    EXPECT_EQ(GetPropText(*A, "Link"), "B1");
    SetPropText(*A, "Link", "");
    EXPECT_EQ(A->Link(), nullptr);
    // The root answers to its own name as well, and each step of a path ignores case.
    EXPECT_EQ(FindComponentByPath(Form, "form1"), &Form);
    EXPECT_EQ(FindComponentByPath(Form, "B.b1"), B1);
    EXPECT_EQ(FindComponentByPath(Form, "B.Nope"), nullptr);

    // This is the live sub-object, not a copy: setting Size through it changes A's font directly.
    TPersistent* Font = GetObjectProp(*A, FindPropInfo(*A, "Font"));
    ASSERT_NE(Font, nullptr);
    SetPropText(*Font, "Size", "14");
    EXPECT_EQ(A->Font()->Size(), 14);
    sample::TFont Other;
    Other.SetName("Mono");
    SetObjectProp(*B, FindPropInfo(*B, "Font"), &Other);   // assigns into B's own font
    EXPECT_EQ(B->Font()->Name(), "Mono");
    // Other is a local, so keeping its address would leave B with a dangling pointer once the test
    // ends.
    EXPECT_NE(B->Font(), &Other);
}
