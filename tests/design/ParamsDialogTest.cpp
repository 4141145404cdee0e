// The parameter editor: the scan of the SQL text on opening, editing types, values and the
// null state, and the property editor keeping or dropping the working copy.
#include "DesignFixture.h"

#include "design/mvSQLPDialog.h"
#include "host/sysutils/Exceptions.h"

namespace design_test {
namespace {

using rowfeed::TmvParamsDialog;

// Drives the Params property editor of Query as a user would. A test sets the SQL text, then
// EditParams plants a script and calls Edit; the script runs while the dialog is modal and works
// its controls, and the expectations after Edit read what has reached Query->Params(). Edits thus
// pass from controls to a working copy and, on OK, to the query. The script has to be planted
// before Edit is called, because Edit does not return until the dialog is done.
class ParamsDialog : public DesignTest {
protected:
    void SetUp() override {
        DesignTest::SetUp();
        // With the check off, a parameter found on the query after a run was put there by the
        // dialog or by the test, so a count of 0 after Cancel really shows that the dialog's scan
        // was dropped.
        Query->SetParamCheck(false);    // the query itself keeps no parameters of its text
    }
    void SetSQL(const std::string& Text) { Query->SQL()->SetText(Text); }

    // Runs the Params property editor with Script as the user.
    void EditParams(std::function<void(TmvParamsDialog&)> Script) {
        // Script can be captured by reference because it runs inside the Edit call below. The cast
        // to a reference throws if some other form comes up, so a wrong dialog fails the test.
        WhenShown([&](host::TForm& F) { Script(dynamic_cast<TmvParamsDialog&>(F)); });
        host::GetPropertyEditor(Designer, *Query, "Params")->Edit();
    }
    std::vector<std::string> ParamNames() const {
        std::vector<std::string> Names;
        for (int I = 0; I < Query->Params()->Count(); ++I)
            Names.push_back(Query->Params()->GetParam(I).Name());
        return Names;
    }
};

TEST_F(ParamsDialog, OpeningListsEachNameTheTextUsesOnce) {
    struct Case { const char* SQL; std::vector<std::string> Listed; };
    // An Id used twice is listed once, a colon inside quotes or a doubled colon starts no name,
    // and a quoted name keeps its blank. The last text uses Title, Body, Id in that order; they
    // come out as Body, Id, Title because the list box is sorted.
    const Case Cases[] = {
        {"select Body from Docs where Id = :Id and Kind = :Kind", {"Id", "Kind"}},
        {"select * from Docs where Id = :Id or Id > :Id", {"Id"}},
        {"select * from Docs where Note = 'a:b' and t = 10::30", {}},
        {"select * from Orders where :'Order Id' = 1", {"Order Id"}},
        {"update Docs set Title = :Title, Body = :Body\nwhere Id = :Id", {"Body", "Id", "Title"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.SQL);
        SetSQL(C.SQL);
        std::vector<std::string> Listed;
        EditParams([&](TmvParamsDialog& D) { Listed = LinesOf(*D.ParamList->Items()); });
        EXPECT_EQ(Listed, C.Listed);
    }
}

TEST_F(ParamsDialog, OkKeepsTheScannedParametersAndCancelDropsThem) {
    SetSQL("select Body from Docs where Id = :Id and Kind = :Kind");
    // Cancel comes first, while the query has no parameters, so anything leaking out of the scan
    // would show in the count.
    EditParams([](TmvParamsDialog& D) { D.btnCancel->Click(); });
    EXPECT_EQ(Query->Params()->Count(), 0);

    EditParams([](TmvParamsDialog& D) {
        EXPECT_EQ(D.Caption(), "Form1.Query1.Params");
        EXPECT_TRUE(D.ParamList->Focused());
        // The first name is selected on opening, so the type list already speaks for Id; an
        // unknown type shows as index -1.
        EXPECT_EQ(D.ParamList->ItemIndex(), 0);
        EXPECT_EQ(D.TypeCombo->ItemIndex(), -1);    // no type yet
        D.btnOK->Click();
    });
    EXPECT_EQ(ParamNames(), (std::vector<std::string>{"Id", "Kind"}));
    EXPECT_EQ(Query->Params()->ParamByName("Kind").DataType(), rowfeed::ftUnknown);
    EXPECT_EQ(host::Application().ComponentCount(), 0);    // the dialog is gone
}

TEST_F(ParamsDialog, TypeAndValueGoToTheSelectedParameter) {
    SetSQL("select * from Docs where Id = :Id and Title = :Title");
    EditParams([](TmvParamsDialog& D) {
        D.ParamList->ClickItem(D.ParamList->Items()->IndexOf("Id"));
        // Indexes count from 0 in the type list: Boolean, Blob, Currency, Date, DateTime, Float,
        // Integer makes Integer 6, and String follows at 9.
        D.TypeCombo->SelectItem(6);           // Integer
        D.edValue->TypeText("42");
        D.ParamList->ClickItem(D.ParamList->Items()->IndexOf("Title"));
        EXPECT_EQ(D.edValue->Text(), "");
        D.TypeCombo->SelectItem(9);           // String
        // The leading zeros show that a String value is kept as text and not turned into the
        // number 42.
        D.edValue->TypeText("0042");
        // Going back to Id shows that type and value were stored with their own parameter when the
        // selection moved on.
        D.ParamList->ClickItem(D.ParamList->Items()->IndexOf("Id"));
        EXPECT_EQ(D.TypeCombo->Text(), "Integer");
        EXPECT_EQ(D.edValue->Text(), "42");
        EXPECT_FALSE(D.CheckBox1->Checked());
        D.PressKey(host::VK_RETURN);          // Enter presses OK
    });
    const auto& Id = Query->Params()->ParamByName("Id");
    EXPECT_EQ(Id.DataType(), rowfeed::ftInteger);
    EXPECT_EQ(Id.GetAsVariant().AsInteger(), 42);
    EXPECT_EQ(Query->Params()->ParamByName("Title").GetAsVariant().AsString(), "0042");
}

TEST_F(ParamsDialog, BackspaceInTheTypeListLeavesTheParameterWithoutType) {
    SetSQL("select * from Docs where Id = :Id");
    EditParams([](TmvParamsDialog& D) {
        D.TypeCombo->SelectItem(6);
        D.edValue->TypeText("7");
        // Backspace has to reach the type list, so the focus moves there from the value box. It
        // takes the value 7 away together with the type.
        D.TypeCombo->SetFocus();
        D.PressKey(host::VK_BACK);
        EXPECT_EQ(D.TypeCombo->ItemIndex(), -1);
        EXPECT_EQ(D.edValue->Text(), "");
        D.btnOK->Click();
    });
    EXPECT_EQ(Query->Params()->ParamByName("Id").DataType(), rowfeed::ftUnknown);
}

TEST_F(ParamsDialog, NullCheckBoxClearsTheValueAndTypingSetsOneAgain) {
    SetSQL("select * from Docs where Id = :Id");
    // The parameter exists before the dialog opens, so the scan has to find Id and keep its value
    // 5 instead of adding a second Id.
    Query->Params()->CreateParam(rowfeed::ftInteger, "Id", rowfeed::ptInput)->SetAsVariant(host::Variant(5));
    EditParams([](TmvParamsDialog& D) {
        EXPECT_EQ(D.edValue->Text(), "5");
        D.CheckBox1->Click();
        EXPECT_EQ(D.edValue->Text(), "");
        D.btnOK->Click();
    });
    EXPECT_TRUE(Query->Params()->ParamByName("Id").IsNull());
    EXPECT_EQ(Query->Params()->Count(), 1);    // the name the text uses was there already

    // The second run opens on the null stored by the first; typing a value is enough to lift the
    // null state, without touching the check box.
    EditParams([](TmvParamsDialog& D) {
        EXPECT_TRUE(D.CheckBox1->Checked());
        D.edValue->TypeText("9");
        D.btnOK->Click();
    });
    EXPECT_FALSE(Query->Params()->ParamByName("Id").IsNull());
    EXPECT_EQ(Query->Params()->ParamByName("Id").GetAsVariant().AsInteger(), 9);
}

TEST_F(ParamsDialog, TextTheTypeCannotTakeRaisesAndChangesNothing) {
    SetSQL("select * from Docs where Id = :Id");
    Query->Params()->CreateParam(rowfeed::ftInteger, "Id", rowfeed::ptInput)->SetAsVariant(host::Variant(5));
    EditParams([](TmvParamsDialog& D) {
        // The conversion happens while typing, so the exception comes out of TypeText and not out
        // of OK. It is caught here, which lets the script go on to OK with the working copy still
        // holding 5.
        EXPECT_THROW(D.edValue->TypeText("five"), host::Exception);
        D.btnOK->Click();
    });
    EXPECT_EQ(Query->Params()->ParamByName("Id").GetAsVariant().AsInteger(), 5);
}

}  // namespace
}  // namespace design_test
