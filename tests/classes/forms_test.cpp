// Stored forms: the text written for a component tree, reading it back to the same state,
// the loading protocol, string escapes, and malformed input.
#include "tests/classes/SampleComponents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace host;
using sample::TSample;

namespace {

// The reader finds the classes of nested objects by name, so they are registered before each test.
// Repeating the registration does no harm.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override { sample::RegisterSampleClasses(); }
};

// Form1 owns A (with child A1) and B; A links to A.A1 and B to the root.
std::unique_ptr<TSample> BuildTree() {
    auto Root = std::make_unique<TSample>(nullptr);
    Root->SetName("Form1");
    Root->SetCaption("It's a form");
    // Zero differs from the default of 3, so it is written. The writer compares with the published
    // default, not with zero.
    Root->SetCount(0);
    Root->SetActive(true);
    // Set only to show that a property marked NotStored stays out of the text even when it has a
    // value.
    Root->SetPassword("secret");
    // Components created with an owner are freed by it, so the returned root is the only pointer a
    // caller has to look after.
    auto* A = new TSample(Root.get());
    A->SetName("A");
    A->SetColor(sample::clBlue);
    A->SetOptions({sample::soA, sample::soC});
    A->SetRatio(0.1);
    A->Lines()->SetText("select *\nfrom t\nwhere a = 'x'");
    A->Font()->SetSize(12);
    // The length is given because the bytes include a zero, which would otherwise end the string
    // after one byte.
    A->Data = std::string("\x01\x00\xff", 3);
    auto* A1 = new TSample(A);
    A1->SetName("A1");
    A1->SetTag(-5);
    // A link to a nested component is written as a path from the root, A.A1, while a link to the
    // root is written as the root's own name.
    A->SetLink(A1);
    auto* B = new sample::TDerived(Root.get());
    B->SetName("B");
    B->SetLink(Root.get());
    B->SetExtra(1);
    return Root;
}

// Serves both as the expected output and as input for reading. What it leaves out matters too: A
// has no Count line because 3 is the default, B has none because TDerived's default is 5, and
// Password does not appear at all. Own properties come before nested objects, and a sub-object's
// property is written with a dotted name, as in Font.Size.
const char* const ExpectedTree =
    "object Form1: TSample\n"
    "  Caption = 'It''s a form'\n"
    "  Count = 0\n"
    "  Active = True\n"
    "  object A: TSample\n"
    "    Color = clBlue\n"
    "    Options = [soA, soC]\n"
    "    Ratio = 0.1\n"
    "    Link = A.A1\n"
    "    Lines.Strings = (\n"
    "      'select *'\n"
    "      'from t'\n"
    "      'where a = ''x''')\n"
    "    Font.Size = 12\n"
    "    Data = {\n"
    "      0100FF}\n"
    "    object A1: TSample\n"
    "      Tag = -5\n"
    "    end\n"
    "  end\n"
    "  object B: TDerived\n"
    "    Link = Form1\n"
    "    Extra = 1\n"
    "  end\n"
    "end\n";

// Reads the text into a fresh TSample and returns the message of the error. On failure it also
// checks that the root is left without children and with its loading and reading states cleared,
// so each test of bad input covers the clean-up as well. Only EFilerError is caught; another kind
// of exception fails the test.
std::string ErrorOf(const std::string& Text) {
    TSample Root(nullptr);
    try {
        ReadComponentFromText(Text, Root);
    } catch (const EFilerError& E) {
        EXPECT_EQ(Root.ComponentCount(), 0) << "components left behind";
        EXPECT_FALSE(Root.IsLoading());
        EXPECT_FALSE(Root.IsReading());
        return E.Message();
    }
    return "no error";
}

} // namespace

TEST_F(FormTest, WritesStoredNonDefaultPropertiesInPublishedOrder) {
    auto Root = BuildTree();
    EXPECT_EQ(WriteComponentToText(*Root), ExpectedTree);
}

TEST_F(FormTest, ReadsBackToTheSameState) {
    // The count is taken relative to this value, so components alive elsewhere do not disturb it.
    const int Before = TSample::LiveCount;
    {
        // With a null owner the caller owns the result, and deleting the root frees the whole
        // tree.
        std::unique_ptr<TComponent> Made(CreateComponentFromText(ExpectedTree, nullptr));
        auto* Root = dynamic_cast<TSample*>(Made.get());
        ASSERT_NE(Root, nullptr);
        // Writing the tree again compares all stored properties at once; the checks below look at
        // what the text cannot show.
        EXPECT_EQ(WriteComponentToText(*Root), ExpectedTree);

        auto* A = dynamic_cast<TSample*>(Root->FindComponent("A"));
        ASSERT_NE(A, nullptr);
        auto* A1 = A->FindComponent("A1");
        auto* B = dynamic_cast<sample::TDerived*>(Root->FindComponent("B"));
        ASSERT_NE(B, nullptr);
        EXPECT_EQ(Root->Caption(), "It's a form");
        EXPECT_EQ(A->Link(), A1);
        EXPECT_EQ(B->Link(), Root);
        // The list was filled with bare line feeds, but Text joins its lines with CR LF and ends
        // the last one too.
        EXPECT_EQ(A->Lines()->Text(), "select *\r\nfrom t\r\nwhere a = 'x'\r\n");
        EXPECT_EQ(A->Data, std::string("\x01\x00\xff", 3));
        EXPECT_EQ(A->Font()->Size(), 12);
        EXPECT_EQ(B->Count(), 5);                    // its own default, not written
        EXPECT_EQ(A1->Owner(), A);
        EXPECT_EQ(Root->Password(), "");             // never written
        // Form1, A, A1 and B make four; B counts because TDerived derives from TSample.
        EXPECT_EQ(TSample::LiveCount - Before, 4);
    }
    EXPECT_EQ(TSample::LiveCount, Before);
}

TEST_F(FormTest, LoadedRunsOnceAfterAllPropertiesAndReferences) {
    TSample Root(nullptr);
    // A links to B before B has been read, so the reference can only be resolved once the whole
    // text is in.
    ReadComponentFromText("object Form1: TSample\n"
                          "  Active = True\n"
                          "  Password = 'pw'\n"
                          "  object A: TSample\n"
                          "    Link = B\n"
                          "    Active = True\n"
                          "  end\n"
                          "  object B: TSample\n"
                          "  end\n"
                          "end\n",
                          Root);
    auto* A = dynamic_cast<TSample*>(Root.FindComponent("A"));
    auto* B = dynamic_cast<TSample*>(Root.FindComponent("B"));
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(Root.Name(), "Form1");
    EXPECT_EQ(Root.Password(), "pw");                // read, though never written
    for (TSample* C : {&Root, A, B}) {
        SCOPED_TRACE(C->Name());
        EXPECT_EQ(C->LoadedCount, 1);
        // The field starts out true, so false proves that Loaded ran and that the loading state
        // had been cleared by then.
        EXPECT_FALSE(C->LoadedWhileLoading);
        EXPECT_FALSE(C->IsLoading());
    }
    // A and B could both be loaded in either order; what counts is that links are set before the
    // first Loaded.
    EXPECT_TRUE(A->LoadedSawLink);                   // resolved before any Loaded
    EXPECT_TRUE(A->ActiveSetWhileReading);
    EXPECT_TRUE(A->Active());                        // applied by Loaded
    // The root goes through the same delayed activation as its children.
    EXPECT_TRUE(Root.Active());
    EXPECT_EQ(WriteComponentToText(Root).find("Password"), std::string::npos);
}

TEST_F(FormTest, ReadingIntoARootReusesItsNamedComponents) {
    TSample Root(nullptr);
    auto* A = new TSample(&Root);
    // The name has to be set before reading, since it is what the object in the text is matched
    // by.
    A->SetName("A");
    ReadComponentFromText("object X: TSample\n object A: TSample\n Count = 9\n end\nend", Root);
    // One child means that the existing A was filled in and no second one created.
    EXPECT_EQ(Root.ComponentCount(), 1);
    EXPECT_EQ(A->Count(), 9);
    // The class named in the text must be the root's own or one of its ancestors. A TSample is a
    // TComponent and passes, but it is not a TDerived, so the next line fails.
    EXPECT_EQ(ErrorOf("object X: TComponent\nend"), "no error");      // an ancestor class is fine
    EXPECT_EQ(ErrorOf("object X: TDerived\nend"), "Form class TDerived does not match TSample on line 1");
}

TEST_F(FormTest, StringsAndFloatsRoundTripExactly) {
    struct Case { std::string Value; const char* Quoted; };
    // Quotes are doubled inside a quoted part, and control characters leave it as decimal codes.
    // Valid UTF-8 stays readable, whereas bytes that are not UTF-8 are written one by one: FF
    // becomes #255 and C3 becomes #195. A # inside quotes is an ordinary character. The case with
    // a zero byte gives its length so that both bytes are kept.
    const Case Cases[] = {
        {"", "''"},
        {"It's", "'It''s'"},
        {"a\r\nb", "'a'#13#10'b'"},
        {std::string("\0\x7f", 2), "#0#127"},
        {"h\xc3\xa9llo \xe2\x82\xac", "'h\xc3\xa9llo \xe2\x82\xac'"},
        {"\xff\xc3", "#255#195"},                    // not UTF-8: written as codes
        {"#'", "'#'''"},
        {"\t", "#9"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Quoted);
        EXPECT_EQ(QuoteFormString(C.Value), C.Quoted);
        TSample S(nullptr);
        S.SetCaption(C.Value);
        TSample Back(nullptr);
        // Goes through the complete writer and reader, so the quoted form is also shown to be
        // parsed back.
        ReadComponentFromText(WriteComponentToText(S), Back);
        EXPECT_EQ(Back.Caption(), C.Value);
    }
    // Values that expose lost digits or range: 0.1 and 1/3 have no exact binary form, and 5e-324
    // is the smallest positive double.
    for (double D : {0.1, 1e20, -2.5e-300, 1.0 / 3, 123456.789, 5e-324}) {
        SCOPED_TRACE(D);
        TSample S(nullptr);
        S.SetRatio(D);
        TSample Back(nullptr);
        ReadComponentFromText(WriteComponentToText(S), Back);
        // An exact comparison, not a tolerance: the text must carry enough digits to give the same
        // double.
        EXPECT_EQ(Back.Ratio(), D);
    }
    TSample Joined(nullptr);
    // A plus sign continues a string on the next line, and a code may follow a quoted part
    // directly: 'ab', 'cd' and #65 give abcdA.
    ReadComponentFromText("object T: TSample\n Caption = 'ab' +\n  'cd'#65\nend", Joined);
    EXPECT_EQ(Joined.Caption(), "abcdA");
}

TEST_F(FormTest, StreamsCarryTheSameText) {
    auto Root = BuildTree();
    TMemoryStream Stream;
    WriteComponentToStream(Stream, *Root);
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    Stream.SetPosition(0);
    std::unique_ptr<TComponent> Back(CreateComponentFromStream(Stream, nullptr));
    EXPECT_EQ(WriteComponentToText(*Back), ExpectedTree);
}

TEST_F(FormTest, MalformedFormsRaiseReadErrorsWithTheLineAndLeaveNothing) {
    struct Case { std::string Text; const char* Message; };
    const Case Cases[] = {
        {"", "'object' expected on line 1"},
        {"object", "Identifier expected on line 1"},
        {"object X: TSample\n", "'end' expected on line 2"},
        {"object X:\nend", "Class name expected on line 2"},
        {"object X: TSample\n Caption = 'abc\nend", "Unterminated string on line 2"},
        {"object X: TSample\n Caption 'a'\nend", "'=' expected on line 2"},
        {"object X: TSample\n Caption =", "Value expected on line 2"},
        {"object X: TSample\n Caption = #256\nend", "Invalid character code on line 2"},
        {"object X: TSample\n Caption = 'a' +\nend", "String expected on line 3"},
        {"object X: TSample\n Count = 99999999999999999999\nend", "Number out of range on line 2"},
        {"object X: TSample\n Count = 12ab\nend", "Invalid number on line 2"},
        {"object X: TSample\n Options = [soA soB]\nend", "',' or ']' expected on line 2"},
        {"object X: TSample\n Lines.Strings = ('a'\nend", "')' expected on line 3"},
        {"object X: TSample\n Data = {01F}\nend", "Invalid binary value on line 2"},
        {"object X: TSample\n Data = {0102\n", "'}' expected on line 3"},
        {"object X: TSample\nend\nend", "Text after the end of the form on line 3"},
        {"object X: TSample\n Nope = 1\nend", "Property Nope does not exist on line 2"},
        {"object X: TSample\n Font.Nope = 1\nend", "Property Nope does not exist on line 2"},
        {"object X: TSample\n Count.X = 1\nend", "Property Count has no sub-properties on line 2"},
        {"object X: TSample\n Count = 'x'\nend", "Invalid property value for Count on line 2"},
        {"object X: TSample\n Count = 4294967296\nend",
         "Error reading Count: Invalid value for property Count on line 2"},
        {"object X: TSample\n Color = clNope\nend",
         "Error reading Color: Invalid value for property Color on line 2"},
        {"object X: TSample\n Active = 1\nend", "Invalid property value for Active on line 2"},
        {"object X: TSample\n Data = 'x'\nend", "Error reading Data: Binary value expected on line 2"},
        {"object X: TSample\n Lines.Strings = (1)\nend", "Error reading Strings: String expected on line 2"},
        {"object X: TSample\n object A: TSample\n  Link = Ghost\n end\nend",
         "Unresolved reference to Ghost on line 3"},
        {"object X: TSample\n object A: TNope\n end\nend", "Class TNope not found on line 2"},
        {"object X: TSample\n object A: TSample\n end\n object a: TSample\n end\nend",
         "A component named a already exists on line 4"},
        {"object X: TSample\n object 9: TSample\n end\nend", "Identifier expected on line 2"},
        {"object X: TSample\n object A: TSample\n  Count = 1\n  object B: TSample\n   Count = x\n"
         "  end\n end\nend",
         "Invalid property value for Count on line 5"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(ErrorOf(C.Text), C.Message);
    }
}

TEST_F(FormTest, HostileNestingAndTruncationAreRefused) {
    std::string Deep;
    // The objects are never closed either, so the depth limit has to be reached before the end of
    // the text is.
    for (int I = 0; I < 5000; ++I)
        Deep += "object A: TSample\n";
    // A result of 0 means the message begins with these words; the line number after them is left
    // open.
    EXPECT_EQ(ErrorOf(Deep).find("Nesting too deep"), 0u);
    // Value lists nest as well, and the limit holds for them too, here within a single line.
    std::string Lists = "object X: TSample\n Lines.Strings = " + std::string(5000, '(');
    EXPECT_EQ(ErrorOf(Lists).find("Nesting too deep"), 0u);
    const std::string Full = ExpectedTree;
    const int Before = TSample::LiveCount;
    // Stops before the cut that would remove just the final line feed, because that text is still
    // a complete form and would be read without error. Steps of 7 make the cuts fall inside names,
    // strings, lists and binary data.
    for (std::size_t Cut = 0; Cut + 1 < Full.size(); Cut += 7) {
        SCOPED_TRACE(Cut);
        // Should a cut text be accepted after all, delete frees the result, so the failure does
        // not also leak components.
        EXPECT_THROW(delete CreateComponentFromText(Full.substr(0, Cut), nullptr), EFilerError);
        // Checked after each cut, so a leak is reported with the position that caused it.
        EXPECT_EQ(TSample::LiveCount, Before);
    }
}

TEST_F(FormTest, CreateByClassNameWithOwnerOrNone) {
    TComponent Owner(nullptr);
    // The new component belongs to Owner, so the test does not delete it.
    TComponent* Made = CreateComponentFromText("object Q: TDerived\n Extra = 3\nend", &Owner);
    EXPECT_EQ(Made->Owner(), &Owner);
    EXPECT_EQ(Owner.FindComponent("Q"), Made);
    EXPECT_EQ(dynamic_cast<sample::TDerived*>(Made)->Extra(), 3);
    EXPECT_THROW(CreateComponentFromText("object Q: TDerived\nend", &Owner), EReadError);   // name taken
    // The second Q was refused and is not left behind in Owner.
    EXPECT_EQ(Owner.ComponentCount(), 1);
    // TFont is not registered, so the class lookup fails before an object is made.
    EXPECT_THROW(CreateComponentFromText("object Q: TFont\nend", nullptr), EClassNotFound);
}

TEST_F(FormTest, ReferencesOutsideTheFormGoThroughTheGlobalFinder) {
    TComponent Module(nullptr);
    Module.SetName("Module1");
    auto* Connection = new TSample(&Module);
    Connection->SetName("Connection");
    TSample Form(nullptr);
    Form.SetName("Form1");
    auto* Query = new TSample(&Form);
    Query->SetName("Query");
    Query->SetLink(Connection);
    const std::string Text = WriteComponentToText(Form);
    // Connection belongs to another root, so its path starts with the name of that root, Module1.
    EXPECT_NE(Text.find("Link = Module1.Connection"), std::string::npos) << Text;

    TSample Back(nullptr);
    EXPECT_THROW(ReadComponentFromText(Text, Back), EReadError);    // no finder: unresolved
    // An unresolved link fails the whole read, and the Query already created is removed again.
    EXPECT_EQ(Back.ComponentCount(), 0);
    // The finder supplies only the root named by the first part of the path; Connection is then
    // looked up among its components.
    SetFindGlobalComponent([&](std::string_view Name) { return Name == "Module1" ? &Module : nullptr; });
    ReadComponentFromText(Text, Back);
    // The finder is global and refers to the local Module, so it is reset before the test ends.
    SetFindGlobalComponent(nullptr);
    // The link is the very component in Module, not a copy made while reading.
    EXPECT_EQ(dynamic_cast<TSample*>(Back.FindComponent("Query"))->Link(), Connection);
}

TEST_F(FormTest, DesignInfoTravelsAsLeftAndTopAfterThePublishedProperties) {
    const char* const Text =
        "object Form1: TSample\n"
        "  object A: TSample\n"
        "    Tag = 2\n"
        "    Left = 40\n"
        "    Top = 300\n"
        "  end\n"
        "end\n";
    TSample Root(nullptr);
    Root.SetName("Form1");
    auto* A = new TSample(&Root);
    A->SetName("A");
    A->SetTag(2);
    // Left is kept in the low 16 bits and Top in the high ones: 300 << 16 is 19660800, and adding
    // 40 gives 19660840.
    A->SetDesignInfo(300 << 16 | 40);
    // The root's design info was never set, so it gets neither line.
    EXPECT_EQ(WriteComponentToText(Root), Text);

    TSample Read(nullptr);
    ReadComponentFromText(Text, Read);
    EXPECT_EQ(Read.FindComponent("A")->DesignInfo(), 300 << 16 | 40);
    // 70000 is above 65535 and does not fit in 16 bits, so it is refused instead of spilling into
    // Top.
    EXPECT_NE(ErrorOf("object Form1: TSample\n  Left = 70000\nend\n").find("out of range"), std::string::npos);
}
