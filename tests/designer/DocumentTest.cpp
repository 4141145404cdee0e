// The designed form: names of placed components, unsaved changes, saving what an application
// reads unchanged, and files that cannot be read.
#include "ModelFixture.h"

#include "components/SQLServer.h"
#include "components/SQLUpdate.h"
#include "host/classes/Streaming.h"
#include "host/classes/TypInfo.h"

#include <fstream>

namespace designer_test {
namespace {

// Adds nothing to ModelTest, so each test starts with an empty Doc and a scratch directory of its
// own. It shares its name with the model's class, so a second document has to be declared as
// rowfeed::designer::Document.
class Document : public ModelTest {};

TEST_F(Document, PlacedComponentsAreNamedAfterTheirClass) {
    // TRowfeed comes twice to show that numbers count up per class: the second is Rowfeed2, while
    // the TSQLUpdate after it still starts at 1.
    for (const char* C : {"TSQLServer", "TRowfeed", "TRowfeed", "TSQLUpdate"})
        Place(C);
    std::vector<std::string> Names;
    for (host::TComponent* C : Doc.components())
        Names.push_back(C->Name());
    EXPECT_EQ(Names, (std::vector<std::string>{"SQLServer1", "Rowfeed1", "Rowfeed2", "SQLUpdate1"}));
    // With Rowfeed2 still on the form, the next TRowfeed must take the freed number 1. A counter
    // that only rose would give Rowfeed3.
    Doc.remove(*Doc.root().FindComponent("Rowfeed1"));
    EXPECT_EQ(Place("TRowfeed").Name(), "Rowfeed1");
}

TEST_F(Document, ChangesAreUnsavedUntilSaved) {
    EXPECT_EQ(Doc.title(), "Untitled");
    host::TComponent& Conn = Doc.place(ClassOf("TSQLServer"), 24, 16);
    EXPECT_EQ(Doc.title(), "Untitled*");
    EXPECT_THROW(Doc.save(), host::Exception);    // no file yet
    Doc.save_as(Dir / "Form1.rff");
    EXPECT_FALSE(Doc.modified());
    EXPECT_EQ(Doc.title(), "Form1.rff");
    // Compares equal to the 24, 16 given to place(), so the flag that save_as() cleared must stay
    // clear. The move to 40 below is the first real change.
    Doc.move(Conn, 24, 16);    // where it was already
    EXPECT_FALSE(Doc.modified());
    Doc.move(Conn, 40, 16);
    EXPECT_TRUE(Doc.modified());
    EXPECT_EQ(Doc.place_of(Conn).left, 40);
}

TEST_F(Document, WhatIsSavedAnApplicationReadsUnchanged) {
    // The casts are to references, so a component of the wrong class throws std::bad_cast here
    // instead of going on as a null pointer.
    auto& Conn = dynamic_cast<rowfeed::TSQLServer&>(Place("TSQLServer"));
    auto& Query = dynamic_cast<rowfeed::TRowfeed&>(Place("TRowfeed"));
    auto& Update = dynamic_cast<rowfeed::TSQLUpdate&>(Place("TSQLUpdate"));
    Conn.SetServerName("local:" + Dir.string());
    Query.SetSQLServer(&Conn);
    Query.SetUpdateObject(&Update);
    Query.SQL()->SetText("select * from customers where city = :city");
    Doc.save_as(Dir / "Form1.rff");

    // Read back with the host's own reader into a bare component, not with Document::load(), so
    // the test shows that the file needs nothing from the designer.
    std::ifstream In(Dir / "Form1.rff");
    const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    host::TComponent Form(nullptr);
    host::ReadComponentFromText(Text, Form);
    auto* Read = dynamic_cast<rowfeed::TRowfeed*>(Form.FindComponent("Rowfeed1"));
    ASSERT_NE(Read, nullptr);
    // Compares addresses within Form: the stored names must resolve to the components just read,
    // not to those still alive in Doc.
    EXPECT_EQ(Read->DataBaseName(), Form.FindComponent("SQLServer1"));
    EXPECT_EQ(Read->UpdateObject(), Form.FindComponent("SQLUpdate1"));
    EXPECT_EQ(Read->SQL()->Strings(0), "select * from customers where city = :city");

    rowfeed::designer::Document Again;
    Again.load(Dir / "Form1.rff");
    EXPECT_EQ(Again.text(), Doc.text());
    EXPECT_FALSE(Again.modified());
}

TEST_F(Document, IconsKeepTheirPlacesInTheFileAndAFormWithoutThemGetsSome) {
    // All four coordinates differ, so swapping left with top, or one icon with the other, would
    // fail below.
    Doc.place(ClassOf("TSQLServer"), 40, 24);
    Doc.place(ClassOf("TRowfeed"), 136, 300);
    Doc.save_as(Dir / "Placed.rff");
    rowfeed::designer::Document Again;
    Again.load(Dir / "Placed.rff");
    EXPECT_EQ(Again.place_of(*Again.components()[0]).left, 40);
    EXPECT_EQ(Again.place_of(*Again.components()[0]).top, 24);
    EXPECT_EQ(Again.place_of(*Again.components()[1]).left, 136);
    EXPECT_EQ(Again.place_of(*Again.components()[1]).top, 300);

    // As a program writes it: no places. The icons are laid out in stored order, apart.
    std::ofstream(Dir / "Written.rff") << "object Form1: TComponent\n  object A: TSQLServer\n  end\n"
                                          "  object B: TRowfeed\n  end\nend\n";
    // Again still holds the form from Placed.rff. Loading replaces it, so indexes 0 and 1 now mean
    // A and B.
    Again.load(Dir / "Written.rff");
    const auto A = Again.place_of(*Again.components()[0]), B = Again.place_of(*Again.components()[1]);
    EXPECT_GT(A.left, 0);
    EXPECT_GE(B.left - A.left, rowfeed::designer::icon_step);
    EXPECT_EQ(A.top, B.top);
}

TEST_F(Document, RemovingAComponentDropsTheReferencesToIt) {
    auto& Conn = Place("TSQLServer");
    auto& Query = dynamic_cast<rowfeed::TRowfeed&>(Place("TRowfeed"));
    Query.SetSQLServer(dynamic_cast<rowfeed::TSQLServer*>(&Conn));
    Doc.remove(Conn);
    EXPECT_EQ(Query.DataBaseName(), nullptr);
    EXPECT_EQ(Doc.components().size(), 1u);
}

TEST_F(Document, AFileThatCannotBeReadLeavesTheFormAsItWas) {
    Place("TSQLServer");
    // Doc is unsaved at this point, so a failed load that cleared the modified flag would show as
    // well as one that altered the text.
    const std::string Before = Doc.text();
    struct Case { const char* Name; const char* Text; };
    const Case Cases[] = {
        {"truncated.rff", "object Form1: TComponent\n  object SQLServer1: TSQLServer\n"},
        {"unknown.rff", "object Form1: TComponent\n  object X: TNoSuchClass\n  end\nend\n"},
        {"property.rff", "object Form1: TComponent\n  object X: TSQLServer\n    Colour = 1\n  end\nend\n"},
        {"missing.rff", nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A null Text means that no file is written, which makes missing.rff the case of an absent
        // file. For the others the temporary stream closes at the end of its statement, so the
        // text is on disk before load() opens it.
        if (C.Text)
            std::ofstream(Dir / C.Name) << C.Text;
        EXPECT_THROW(Doc.load(Dir / C.Name), host::Exception);
        EXPECT_EQ(Doc.text(), Before);
        EXPECT_TRUE(Doc.modified());
    }
}

TEST_F(Document, SavingWhereNoFileCanBeWrittenKeepsTheFormUnsaved) {
    Place("TSQLServer");
    EXPECT_THROW(Doc.save_as(Dir / "no-such-dir" / "Form1.rff"), host::Exception);
    EXPECT_TRUE(Doc.modified());
    // The path must not be kept after a failed write, or the document would count as having a file
    // that was never made.
    EXPECT_TRUE(Doc.file().empty());
}

}  // namespace
}  // namespace designer_test
