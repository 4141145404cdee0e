// The update-parameters builder driven as the user would, through the UpdateParams property
// editor: opening on stored values, storing the choice, help, and the failures.
#include "DesignFixture.h"

#include "design/mvSQLUpdateDialog.h"
#include "host/sysutils/Exceptions.h"

namespace design_test {
namespace {

using rowfeed::TmvSQLUpdateDialog;

// Runs the UpdateParams editor on Query, whose table and column lists come from the real tables
// the shared fixture creates on the embedded server. Store puts a starting choice on the query,
// EditUpdateParams plants the script and opens the dialog, and the tests then compare the query's
// update parameters and the number of changes the designer was told of. A script that clicks no
// button looks at the dialog without storing anything on purpose.
class UpdateDialog : public DesignTest {
protected:
    void EditUpdateParams(std::function<void(TmvSQLUpdateDialog&)> Script) {
        WhenShown([Script](host::TForm& F) { Script(dynamic_cast<TmvSQLUpdateDialog&>(F)); });
        host::GetPropertyEditor(Designer, *Query, "UpdateParams")->Edit();
    }
    void Store(const char* Table, const char* Keys, const char* Updates, rowfeed::TUpdateMode Mode) {
        rowfeed::TUpdateParams P;
        P.SetTableName(Table);
        P.KeyFields()->SetCommaText(Keys);
        P.UpdateFields()->SetCommaText(Updates);
        P.SetUpdateMode(Mode);
        // P ends with this function, so the later reads through Query->UpdateParams() rely on the
        // query having taken over the values and not the pointer.
        Query->SetUpdateParams(&P);
    }
};

TEST_F(UpdateDialog, OpensOnTheStoredTableFieldsAndMode) {
    Store("Docs", "Id,Title", "Body", rowfeed::upWhereKeyOnly);
    EditUpdateParams([](TmvSQLUpdateDialog& D) {
        EXPECT_EQ(D.Caption(), "Form1.Query1 Update parameters");
        EXPECT_EQ(D.TableCombo->Text(), "Docs");
        // Both lists are about the whole table: all columns appear in table order, and the stored
        // fields are merely the selected ones among them.
        EXPECT_EQ(LinesOf(*D.KeyList->Items()), (std::vector<std::string>{"Id", "Title", "Body"}));
        EXPECT_EQ(D.KeyList->SelectedItems(), (std::vector<std::string>{"Id", "Title"}));
        EXPECT_EQ(D.UpdateList->SelectedItems(), (std::vector<std::string>{"Body"}));
        EXPECT_EQ(D.UpdateMode->Text(), "upWhereKeyOnly");
        // Read while the dialog is still up, so a wait cursor set for loading the tables must
        // already be back to default.
        EXPECT_EQ(host::Application().Cursor(), host::crDefault);
    });
}

TEST_F(UpdateDialog, StoredTableWithoutFieldsOrUnknownTable) {
    struct Case { const char* Table; const char* Shown; int Columns; };
    // Docs is found and lists its three columns with none selected. Gone is not among the server's
    // tables, so the box stays empty and no columns are listed, yet the stored mode is shown in
    // both cases.
    for (const Case C : {Case{"Docs", "Docs", 3}, Case{"Gone", "", 0}}) {
        SCOPED_TRACE(C.Table);
        Store(C.Table, "", "", rowfeed::upWhereChanged);
        EditUpdateParams([&](TmvSQLUpdateDialog& D) {
            EXPECT_EQ(D.TableCombo->Text(), C.Shown);
            EXPECT_EQ(D.KeyList->Items()->Count(), C.Columns);
            EXPECT_EQ(D.KeyList->SelCount() + D.UpdateList->SelCount(), 0);
            EXPECT_EQ(D.UpdateMode->Text(), "upWhereChanged");
        });
    }
}

TEST_F(UpdateDialog, KeyFieldSetsWhereChangedAndTheChosenModeIsStored) {
    Query->UpdateParams()->SetTableName("");
    EditUpdateParams([](TmvSQLUpdateDialog& D) {
        // Looked up by name, so the test does not depend on the order in which the server lists
        // its tables.
        D.TableCombo->SelectItem(D.TableCombo->Items()->IndexOf("Notes"));
        ClickItems(*D.KeyList, {"NoteId"});
        EXPECT_EQ(D.UpdateMode->Text(), "upWhereChanged");
        ClickItems(*D.UpdateList, {"Text"});
        // Comes after the click on the key field, because that click sets the mode itself. Index 2
        // is upWhereKeyOnly, and the later choice is the one stored.
        D.UpdateMode->SelectItem(2);
        D.btnOK->Click();
    });
    const auto& P = *Query->UpdateParams();
    EXPECT_EQ(P.TableName(), "Notes");
    EXPECT_EQ(P.KeyFields()->CommaText(), "NoteId");
    EXPECT_EQ(P.UpdateFields()->CommaText(), "Text");
    EXPECT_EQ(P.UpdateMode(), rowfeed::upWhereKeyOnly);
    EXPECT_EQ(Designer.ModifiedCount(), 1);
}

TEST_F(UpdateDialog, OkWithoutATableAndCancelKeepTheStoredValues) {
    Store("Docs", "Id", "Title", rowfeed::upWhereAll);
    EditUpdateParams([](TmvSQLUpdateDialog& D) {
        // Without a selected table, OK stores nothing and keeps Docs, but it still counts as a
        // change for the designer.
        D.TableCombo->SetItemIndex(-1);
        D.btnOK->Click();
    });
    EditUpdateParams([](TmvSQLUpdateDialog& D) {
        D.TableCombo->SelectItem(D.TableCombo->Items()->IndexOf("Notes"));
        D.btnCancel->Click();
    });
    EXPECT_EQ(Query->UpdateParams()->TableName(), "Docs");
    EXPECT_EQ(Query->UpdateParams()->KeyFields()->CommaText(), "Id");
    EXPECT_EQ(Designer.ModifiedCount(), 1);    // only the OK run tells the designer
}

TEST_F(UpdateDialog, OkOnAQueryWithAnUpdateObjectGivesItUpdateParamsAndDetachesTheObject) {
    Query->SetUpdateObject(Update);
    // A query with an update object has no update parameters: the two exclude each other, and OK
    // in the dialog switches from one to the other.
    ASSERT_EQ(Query->UpdateParams(), nullptr);
    EditUpdateParams([](TmvSQLUpdateDialog& D) {
        D.TableCombo->SelectItem(D.TableCombo->Items()->IndexOf("Docs"));
        ClickItems(*D.KeyList, {"Id"});
        D.btnOK->Click();
    });
    ASSERT_NE(Query->UpdateParams(), nullptr);
    EXPECT_EQ(Query->UpdateParams()->TableName(), "Docs");
    EXPECT_EQ(Query->UpdateObject(), nullptr);
    // The link is undone at both ends, so the update object no longer points at the query either.
    EXPECT_EQ(Update->GetDataSet(), nullptr);
}

TEST_F(UpdateDialog, HelpButtonSetsTheHelpFileWhichStaysSet) {
    std::vector<std::string> Shown;
    host::Application().OnHelp = [&](const std::string& File, const std::string& Topic) {
        Shown.push_back(File + "#" + Topic);
        return true;
    };
    EditUpdateParams([](TmvSQLUpdateDialog& D) { D.Button1->Click(); });
    // Read after the dialog has closed, which shows that the file name is left on the application.
    EXPECT_EQ(host::Application().HelpFile(), "SQLSERVER.HLP");
    EXPECT_EQ(Shown, (std::vector<std::string>{"SQLSERVER.HLP#Scribble10000"}));
}

TEST_F(UpdateDialog, WithoutConnectionTheEditorFailsAndChangesNothing) {
    Query->SetSQLServer(nullptr);
    Store("Docs", "Id", "", rowfeed::upWhereAll);
    bool Driven = false;
    // The flag tells whether a dialog ever came up; the failure has to happen before that.
    WhenShown([&](host::TForm&) { Driven = true; });
    try {
        host::GetPropertyEditor(Designer, *Query, "UpdateParams")->Edit();
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "opened without a connection";
    } catch (const host::EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "No SQLServer connected to query.");
    }
    EXPECT_FALSE(Driven);
    EXPECT_EQ(Query->UpdateParams()->KeyFields()->CommaText(), "Id");
    // No half-built dialog stays behind after the exception, and the cursor is restored on this
    // path too.
    EXPECT_EQ(host::Application().ComponentCount(), 0);
    EXPECT_EQ(host::Application().Cursor(), host::crDefault);
}

}  // namespace
}  // namespace design_test
