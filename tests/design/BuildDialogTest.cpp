// The update-SQL builder driven as the user would: the catalogue it lists, generating,
// keeping or dropping the statements, and the component editor that opens it.
#include "DesignFixture.h"

#include "design/mvSQLBDialog.h"
#include "host/sysutils/Exceptions.h"

namespace design_test {
namespace {

using rowfeed::TmvSQLBuildDialog;

// Drives the dialog through the component editor of Update, with a script standing in for the
// user. SetUp links Update to Query and gives it one insert statement, so old text can be told
// from generated text. EditUpdateObject registers the script, then runs the editor's verb 0; the
// script works on the open form, and what was stored is checked after the call returns. Where no
// dialog is expected, tests look at Shown and the application's messages instead.
class BuildDialog : public DesignTest {
protected:
    void SetUp() override {
        DesignTest::SetUp();
        Query->SetUpdateObject(Update);
        Update->InsertSQL()->SetText("insert into Docs (Id) values (:Id)");
    }
    // Runs the update object's component editor with Script as the user.
    void EditUpdateObject(std::function<void(TmvSQLBuildDialog&)> Script) {
        // Cleared on each run, so it stays false unless a form really appears; the tests that
        // expect only a message rely on this.
        Shown = false;
        // Has to be registered before ExecuteVerb, which is what opens the dialog. A form of
        // another type makes the reference cast throw std::bad_cast.
        WhenShown([this, Script](host::TForm& F) {
            Shown = true;
            Script(dynamic_cast<TmvSQLBuildDialog&>(F));
        });
        host::GetComponentEditor(*Update, Designer)->ExecuteVerb(0);
    }
    // The table comes first, because selecting it fills both field lists. Id is clicked only as a
    // key, not as a field to update.
    static void ChooseDocs(TmvSQLBuildDialog& D) {
        D.TableCombo->SelectItem(D.TableCombo->Items()->IndexOf("Docs"));
        ClickItems(*D.UpdateList, {"Title", "Body"});
        ClickItems(*D.KeyList, {"Id"});
    }
    bool Shown = false;
};

TEST_F(BuildDialog, OpensOnTheCatalogueAndTheStatementsOfTheUpdateObject) {
    EditUpdateObject([](TmvSQLBuildDialog& D) {
        EXPECT_EQ(D.Caption(), "Form1.Update1 SQL Builder");
        EXPECT_EQ(LinesOf(*D.TableCombo->Items()), (std::vector<std::string>{"Docs", "it's", "Notes"}));
        EXPECT_EQ(D.TableCombo->ItemIndex(), -1);
        EXPECT_EQ(D.UpdateMode->ItemIndex(), 0);
        EXPECT_EQ(LinesOf(*D.Memo1->Lines()), (std::vector<std::string>{"insert into Docs (Id) values (:Id)"}));
        EXPECT_EQ(D.PageControl->ActivePage(), D.Generate);
        // Any busy cursor set while opening must be gone by the time the user can act.
        EXPECT_EQ(host::Application().Cursor(), host::crDefault);
        D.TableCombo->SelectItem(D.TableCombo->Items()->IndexOf("Docs"));
        EXPECT_EQ(LinesOf(*D.KeyList->Items()), (std::vector<std::string>{"Id", "Title", "Body"}));
        EXPECT_EQ(LinesOf(*D.UpdateList->Items()), LinesOf(*D.KeyList->Items()));
    });
    EXPECT_TRUE(Shown);
}

TEST_F(BuildDialog, GeneratesTheExampleStatementsAndOkStoresThemAsEdited) {
    EditUpdateObject([](TmvSQLBuildDialog& D) {
        ChooseDocs(D);
        EXPECT_EQ(D.UpdateMode->Text(), "upWhereKeyOnly");    // a key field chosen
        D.GenerateButton->Click();
        EXPECT_EQ(D.PageControl->ActivePage(), D.TInsertSQL);
        EXPECT_EQ(LinesOf(*D.Memo3->Lines()), (std::vector<std::string>{"delete from Docs", "where ", "Id=:OLD_Id"}));
        // Replaces the generated three lines with one, so the stored DeleteSQL proves that OK
        // takes the memo's text and doesn't generate again.
        D.Memo3->TypeText("delete from Docs where Id=:OLD_Id");
        D.btnOK->Click();
    });
    // Id was chosen only as a key, yet it is inserted too, after Title and Body. In ModifySQL it
    // appears only in the where part, as :OLD_Id.
    EXPECT_EQ(LinesOf(*Update->InsertSQL()),
              (std::vector<std::string>{"insert into Docs (Title", ", Body", ", Id)", "Values(:Title", ", :Body", ", :Id)"}));
    EXPECT_EQ(LinesOf(*Update->ModifySQL()),
              (std::vector<std::string>{"update Docs set Title=:Title", ", Body=:Body", "where ", "Id=:OLD_Id"}));
    EXPECT_EQ(LinesOf(*Update->DeleteSQL()), (std::vector<std::string>{"delete from Docs where Id=:OLD_Id"}));
    // Storing three statements counts as a single modification.
    EXPECT_EQ(Designer.ModifiedCount(), 1);
}

TEST_F(BuildDialog, KeyListClicksSwitchTheUpdateMode) {
    EditUpdateObject([](TmvSQLBuildDialog& D) {
        ChooseDocs(D);
        EXPECT_EQ(D.UpdateMode->ItemIndex(), 1);
        // A click toggles the item, so this second click on Id leaves no key and the mode falls
        // from 1 back to 0.
        ClickItems(*D.KeyList, {"Id"});    // the only key taken out again
        EXPECT_EQ(D.UpdateMode->ItemIndex(), 0);
        D.GenerateButton->Click();
        // With no key chosen, the where part compares old field values, ending with Body.
        EXPECT_EQ(LinesOf(*D.Memo2->Lines()).back(), "and Body=:OLD_Body");
    });
}

TEST_F(BuildDialog, TableNameWithAQuoteStillListsItsColumns) {
    EditUpdateObject([](TmvSQLBuildDialog& D) {
        // A single quote ends an SQL string literal, so this name would break a statement that
        // embedded it unescaped.
        D.TableCombo->SelectItem(D.TableCombo->Items()->IndexOf("it's"));
        EXPECT_EQ(LinesOf(*D.KeyList->Items()), (std::vector<std::string>{"a", "b"}));
    });
}

TEST_F(BuildDialog, CancelAfterGeneratingLeavesTheStatements) {
    EditUpdateObject([](TmvSQLBuildDialog& D) {
        ChooseDocs(D);
        D.GenerateButton->Click();
        D.PressKey(host::VK_ESCAPE);
    });
    // Generating fills only the memos; Update keeps its text from SetUp until OK is clicked.
    EXPECT_EQ(LinesOf(*Update->InsertSQL()), (std::vector<std::string>{"insert into Docs (Id) values (:Id)"}));
    EXPECT_EQ(Update->ModifySQL()->Count(), 0);
    EXPECT_EQ(Designer.ModifiedCount(), 0);
}

TEST_F(BuildDialog, ConnectionGoesBackToItsFormerState) {
    // Closed first, so the open connection seen by the script must come from opening the dialog.
    Conn->Close();
    EditUpdateObject([this](TmvSQLBuildDialog&) { EXPECT_TRUE(Conn->Connected()); });
    EXPECT_FALSE(Conn->Connected());
    EXPECT_EQ(host::Application().ComponentCount(), 0);
}

TEST_F(BuildDialog, EditorOfAnUnattachedUpdateObjectShowsAMessageAndOpensNothing) {
    Query->SetUpdateObject(nullptr);
    EditUpdateObject([](TmvSQLBuildDialog&) {});
    EXPECT_FALSE(Shown);
    EXPECT_EQ(host::Application().Messages(), (std::vector<std::string>{"Not assigned to any Rowfeed"}));
}

TEST_F(BuildDialog, EditorOfAQueryWithoutConnectionShowsAMessageAndOpensNothing) {
    // Update is still attached to Query here, so the editor gets past that check and stops at the
    // connection.
    Query->SetSQLServer(nullptr);
    EditUpdateObject([](TmvSQLBuildDialog&) {});
    EXPECT_FALSE(Shown);
    EXPECT_EQ(host::Application().Messages(), (std::vector<std::string>{"DataBaseName property missing"}));
}

TEST_F(BuildDialog, OpenedWithoutAQueryTheDialogFails) {
    Query->SetUpdateObject(nullptr);
    // Bypasses the editor, whose own check would stop with a message. The null owner suits a stack
    // object, which no owner may delete.
    TmvSQLBuildDialog D(nullptr);
    D.SetUpdateObject(Update);
    try {
        D.Execute();
        FAIL() << "opened without a query";
    } catch (const host::EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "Not assigned to any Rowfeed component.");
    }
}

}  // namespace
}  // namespace design_test
