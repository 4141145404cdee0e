// The inspector's rows (published order, the editor each property takes), setting values
// from text, opening a connection from the inspector, and the component editor's verbs.
#include "ModelFixture.h"

#include "components/SQLServer.h"
#include "designer/model/Inspector.h"
#include "host/classes/TypInfo.h"

namespace designer_test {
namespace {

using rowfeed::designer::EditorKind;
using rowfeed::designer::PropertyRow;

// Starts each test with one connection, one query and one update object, none of them linked to
// another.
class Inspector : public ModelTest {
protected:
    // The base SetUp goes first because it resets the application and makes Dir. The components
    // then get the names SQLServer1, Rowfeed1 and SQLUpdate1, which the tests below spell out.
    void SetUp() override {
        ModelTest::SetUp();
        Conn = &dynamic_cast<rowfeed::TSQLServer&>(Place("TSQLServer"));
        Query = &dynamic_cast<rowfeed::TRowfeed&>(Place("TRowfeed"));
        Update = &Place("TSQLUpdate");
    }
    // Asks for the rows anew on each call, so the value is the current one. A missing name is
    // recorded as a failure and yields an empty row, since gtest's ASSERT macros cannot be used in
    // a function that returns a value.
    PropertyRow RowOf(host::TComponent& C, const std::string& Name) {
        for (auto& Row : rowfeed::designer::property_rows(Doc, C))
            if (Row.name == Name)
                return Row;
        ADD_FAILURE() << "no row " << Name;
        return {};
    }
    rowfeed::TSQLServer* Conn = nullptr;
    rowfeed::TRowfeed* Query = nullptr;
    host::TComponent* Update = nullptr;
};

TEST_F(Inspector, RowsAreThePublishedPropertiesInOrderWithoutEvents) {
    for (host::TComponent* C : Doc.components()) {
        SCOPED_TRACE(C->Name());
        std::vector<std::string> Published, Shown;
        // The expectation comes from the type information, not from a fixed list, so a newly
        // published property needs no change here. Comparing whole vectors checks order and number
        // as well as names.
        for (const host::TPropInfo* P : host::GetPropList(C->ClassInfo()))
            if (P->Kind != host::pkEvent)
                Published.push_back(P->Name);
        for (const auto& Row : rowfeed::designer::property_rows(Doc, *C))
            Shown.push_back(Row.name);
        EXPECT_EQ(Shown, Published);
    }
}

TEST_F(Inspector, EachPropertyTakesTheEditorOfItsKind) {
    // Gives the secret row something to hide: it must show **** and not the text set here.
    Conn->SetPassword("hush");
    // Choices stays empty except for references and enumerations. A reference offers an empty
    // entry for none, then the components that fit: DataBaseName lists SQLServer1 but not
    // SQLUpdate1.
    struct Case { host::TComponent* C; const char* Name; EditorKind Kind; std::string Value; std::vector<std::string> Choices; };
    const Case Cases[] = {
        {Query, "Name", EditorKind::text, "Rowfeed1", {}},
        {Query, "SQL", EditorKind::lines, "", {}},
        {Query, "Params", EditorKind::dialog, "(TParams)", {}},
        {Query, "UpdateParams", EditorKind::dialog, "(TUpdateParams)", {}},
        {Query, "DataBaseName", EditorKind::reference, "", {"", "SQLServer1"}},
        {Query, "UpdateObject", EditorKind::reference, "", {"", "SQLUpdate1"}},
        {Query, "CacheAllRecords", EditorKind::boolean, "False", {}},
        {Query, "MaxTimeSlice", EditorKind::number, "50", {}},
        {Query, "Options", EditorKind::set, host::GetPropText(*Query, "Options"), {}},
        {Conn, "NetLibrary", EditorKind::choice, "nlConfigured",
         {"nlConfigured", "nlNamedPipes", "nlMultiProtocol", "nlIPX", "nlTCPIP"}},
        {Conn, "Password", EditorKind::secret, "****", {}},
        {Update, "ModifySQL", EditorKind::lines, "", {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const PropertyRow Row = RowOf(*C.C, C.Name);
        EXPECT_EQ(Row.kind, C.Kind);
        EXPECT_EQ(Row.value, C.Value);
        EXPECT_EQ(Row.choices, C.Choices);
    }
}

TEST_F(Inspector, AValueTheComponentRefusesLeavesTheFormAsItWas) {
    // Saving first clears the modified flag, which placing the components had set. Without it the
    // checks for an unmodified form could not hold.
    Doc.save_as(Dir / "Form1.rff");
    const std::string Before = Doc.text();
    struct Case { const char* Name; const char* Text; };
    const Case Cases[] = {
        {"MaxTimeSlice", "fifty"},
        {"Name", "1st"},
        {"Name", "SQLServer1"},          // taken
        {"DataBaseName", "NoSuchServer"},
        {"CacheAllRecords", "Maybe"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + " = " + C.Text);
        EXPECT_THROW(rowfeed::designer::set_property(Doc, *Query, C.Name, C.Text), std::exception);
        EXPECT_EQ(Doc.text(), Before);
        EXPECT_FALSE(Doc.modified());
    }
    // MaxTimeSlice starts at 50, so this is accepted but changes nothing, and the form must stay
    // unmodified.
    rowfeed::designer::set_property(Doc, *Query, "MaxTimeSlice", "50");    // its value already
    EXPECT_FALSE(Doc.modified());
    rowfeed::designer::set_property(Doc, *Query, "DataBaseName", "SQLServer1");
    EXPECT_EQ(Query->DataBaseName(), Conn);
    EXPECT_TRUE(Doc.modified());
}

TEST_F(Inspector, ConnectedOpensTheConnectionOrGivesTheServersMessage) {
    // Set on the component directly and before the save, so Before already holds both settings and
    // any later difference comes from the attempt to connect.
    Conn->SetServerName("127.0.0.1:1");    // nothing listens there
    Conn->SetServerTimeout(2);
    Doc.save_as(Dir / "Form1.rff");
    const std::string Before = Doc.text();
    // Written as try and catch rather than EXPECT_THROW because the message must be looked at too:
    // an empty one would tell the user nothing.
    try {
        rowfeed::designer::set_property(Doc, *Conn, "Connected", "True");
        ADD_FAILURE() << "connected to nothing";
    } catch (const std::exception& Error) {
        EXPECT_NE(std::string(Error.what()), "");
    }
    EXPECT_FALSE(Conn->Connected());
    EXPECT_EQ(Doc.text(), Before);
    EXPECT_FALSE(Doc.modified());

    rowfeed::designer::set_property(Doc, *Conn, "ServerName", "local:" + Dir.string());
    rowfeed::designer::set_property(Doc, *Conn, "Connected", "True");
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(RowOf(*Conn, "Connected").value, "True");
    // TearDown deletes Dir while Doc is still alive, since members are destroyed after it.
    // Disconnecting here closes the connection before its directory goes.
    rowfeed::designer::set_property(Doc, *Conn, "Connected", "False");
}

TEST_F(Inspector, VerbsAreTheComponentEditorsAndRunWithoutChangingWhatTheyDidNot) {
    // The ampersand is part of the verb's text and marks the menu's shortcut letter.
    EXPECT_EQ(rowfeed::designer::verbs(Doc, *Update), (std::vector<std::string>{"SQL&Update editor..."}));
    EXPECT_TRUE(rowfeed::designer::verbs(Doc, *Query).empty());
    Doc.save_as(Dir / "Form1.rff");
    // The index counts into the list that verbs() returns. With no query using Update, the verb
    // only leaves a message, and since SetUp reset the application it must be the only one there.
    rowfeed::designer::run_verb(Doc, *Update, 0);    // on no query yet
    EXPECT_EQ(host::Application().Messages(), (std::vector<std::string>{"Not assigned to any Rowfeed"}));
    EXPECT_FALSE(Doc.modified());
}

}  // namespace
}  // namespace designer_test
