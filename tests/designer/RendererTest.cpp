// The renderer: each dialog's widgets at the places and with the texts of its layout, the
// dialogs' handlers run by Qt's mouse and keyboard, and the application's message box, busy
// cursor and error display.
#include "QtFixture.h"

#include "design/mvSQLBDialog.h"
#include "design/mvSQLPDialog.h"
#include "design/mvSQLUpdateDialog.h"
#include "components/UpdateParams.h"
#include "host/forms/Application.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <map>

namespace designer_test {
namespace {

using host::ftInteger;
using host::ftString;
using rowfeed::designer::FormView;

// The caption a widget shows, for the kinds that show one.
std::string CaptionShown(const QWidget& W) {
    // Push buttons and check boxes both pass as QAbstractButton. Any other kind gives an empty
    // string, so a control with a caption on such a widget fails the comparison in ExpectMirrored.
    if (auto* L = qobject_cast<const QLabel*>(&W))
        return L->text().toStdString();
    if (auto* B = qobject_cast<const QAbstractButton*>(&W))
        return B->text().toStdString();
    if (auto* G = qobject_cast<const QGroupBox*>(&W))
        return G->title().toStdString();
    return {};
}

// Every control below Container has a widget of its kind, at its place, showing its caption.
void ExpectMirrored(const FormView& View, const host::TControl& Container) {
    // Maps the host's class name to the exact Qt class. The name comes from the meta-object, so a
    // derived widget with Q_OBJECT would not match its base here, and at() throws for a control
    // class that is not listed.
    static const std::map<std::string, std::string> QtClassOf{
        {"TLabel", "QLabel"},       {"TButton", "QPushButton"},   {"TCheckBox", "QCheckBox"},
        {"TGroupBox", "QGroupBox"}, {"TEdit", "QLineEdit"},       {"TMemo", "QPlainTextEdit"},
        {"TComboBox", "QComboBox"}, {"TListBox", "QListWidget"}, {"TPageControl", "QTabWidget"},
        {"TTabSheet", "QWidget"}};
    for (host::TControl* C : Container.Controls()) {
        SCOPED_TRACE(C->Name());
        QWidget* W = View.widget_of(*C);
        // Leaves only this level of the recursion; the callers go on with their remaining
        // controls.
        ASSERT_NE(W, nullptr);
        EXPECT_EQ(W->metaObject()->className(), QtClassOf.at(C->ClassName()));
        // A label may grow to the right when the font needs more room than the layout gave: with a
        // layout width of 50 and a size hint of 62, at least 62 is expected. Position and height
        // stay exact.
        if (C->ClassName() == "TLabel") {    // as wide as its caption needs, at least
            EXPECT_EQ(W->pos(), QPoint(C->Left(), C->Top()));
            EXPECT_EQ(W->height(), C->Height());
            EXPECT_GE(W->width(), C->Width());
            EXPECT_GE(W->width(), W->sizeHint().width());
        } else if (C->ClassName() != "TTabSheet") {
            // Tab sheets are left out because QTabWidget sets the geometry of its pages itself and
            // shows their titles on its tab bar.
            EXPECT_EQ(W->geometry(), QRect(C->Left(), C->Top(), C->Width(), C->Height()));
        }
        if (C->ClassName() != "TTabSheet") {
            if (!C->Caption().empty()) {
                EXPECT_EQ(CaptionShown(*W), C->Caption());
            }
        }
        // Coordinates on both sides are relative to the direct parent, so nested controls compare
        // without adding offsets.
        ExpectMirrored(View, *C);
    }
}

void ExpectWindowOfForm(const FormView& View) {
    // Checks the window itself first, since ExpectMirrored looks only at what lies below the
    // container it is given.
    EXPECT_EQ(View.window().size(), QSize(View.form().Width(), View.form().Height()));
    EXPECT_EQ(View.window().windowTitle().toStdString(), View.form().Caption());
    EXPECT_TRUE(View.window().isModal());
    ExpectMirrored(View, View.form());
}

std::string TextOf(FormView& View, const host::TMemo* M) {
    return WidgetOf<QPlainTextEdit>(View, M).toPlainText().toStdString();
}

// Adds two parameters' worth of SQL and a link between query and update object to the Qt fixture,
// then opens the dialogs through their property and component editors, as the designer does.
class Renderer : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        // Only Id is created by hand, as an Integer holding 7. Title appears in the SQL alone, and
        // the dialog is expected to list it with neither type nor value.
        Query->SetParamCheck(false);
        Query->SQL()->SetText("select * from Docs where Id = :Id and Title = :Title");
        Query->Params()->CreateParam(ftInteger, "Id", rowfeed::ptInput)->SetAsInteger(7);
        // Without this link the update object's verb has no query to work on and gives a message
        // instead of the builder.
        Query->SetUpdateObject(Update);
    }
    // The script must be in place before Edit(), which shows the dialog modally, and it has to
    // close the dialog so that Edit() can return. Checking Shown afterwards catches an editor that
    // opened nothing, in which case none of the script's own checks would have run.
    void EditParams(std::function<void(FormView&, rowfeed::TmvParamsDialog&)> Script) {
        OnShown([Script](FormView& V) { Script(V, dynamic_cast<rowfeed::TmvParamsDialog&>(V.form())); });
        host::GetPropertyEditor(Designer, *Query, "Params")->Edit();
        EXPECT_TRUE(Shown);
    }
    // Works like EditParams, but goes through verb 0 of the update object's component editor.
    void BuildSQL(std::function<void(FormView&, rowfeed::TmvSQLBuildDialog&)> Script) {
        OnShown([Script](FormView& V) { Script(V, dynamic_cast<rowfeed::TmvSQLBuildDialog&>(V.form())); });
        host::GetComponentEditor(*Update, Designer)->ExecuteVerb(0);
        EXPECT_TRUE(Shown);
    }
    // Sends real mouse events to the widget, so the form's handler is reached through Qt's signals
    // and not called directly.
    static void Click(FormView& V, const host::TControl* Button) {
        QTest::mouseClick(&WidgetOf<QAbstractButton>(V, Button), Qt::LeftButton);
    }
};

TEST_F(Renderer, EachDialogIsItsLayoutInWidgets) {
    EditParams([](FormView& V, rowfeed::TmvParamsDialog& D) {
        ExpectWindowOfForm(V);
        Click(V, D.btnCancel);
    });
    BuildSQL([](FormView& V, rowfeed::TmvSQLBuildDialog& D) {
        ExpectWindowOfForm(V);
        Click(V, D.btnCancel);
    });
    OnShown([](FormView& V) {
        ExpectWindowOfForm(V);
        QTest::keyClick(&V.window(), Qt::Key_Escape);
    });
    // This property's dialog has no helper of its own, so the script is set with OnShown and Shown
    // is checked by hand.
    host::GetPropertyEditor(Designer, *Query, "UpdateParams")->Edit();
    EXPECT_TRUE(Shown);
}

TEST_F(Renderer, ParamsDialogRunsItsHandlersFromMouseAndKeys) {
    EditParams([](FormView& V, rowfeed::TmvParamsDialog& D) {
        auto& List = WidgetOf<QListWidget>(V, D.ParamList);
        auto& Type = WidgetOf<QComboBox>(V, D.TypeCombo);
        auto& Value = WidgetOf<QLineEdit>(V, D.edValue);
        auto& Null = WidgetOf<QCheckBox>(V, D.CheckBox1);
        // Opening selects the first parameter and shows its type and value.
        EXPECT_EQ(List.currentRow(), 0);
        EXPECT_EQ(Type.currentText().toStdString(), "Integer");
        EXPECT_EQ(Value.text().toStdString(), "7");

        ClickItem(List, "Title");
        // An index of -1 is Qt's way of saying that no item is chosen, here because Title has no
        // type yet.
        EXPECT_EQ(Type.currentIndex(), -1);
        EXPECT_TRUE(Value.text().isEmpty());
        ChooseItem(Type, "String");
        QTest::keyClicks(&Value, "abc");
        // Looks at the form's control, not the widget, to show that typed text reaches the side
        // that the dialog's handlers read.
        EXPECT_EQ(D.edValue->Text(), "abc");

        // Backspace in the type list takes the type away.
        ClickItem(List, "Id");
        EXPECT_EQ(Value.text().toStdString(), "7");
        // Taking the type away must empty the value too. That is why typing 42 after choosing
        // Integer again gives 42 and not 742.
        QTest::keyClick(&Type, Qt::Key_Backspace);
        EXPECT_EQ(Type.currentIndex(), -1);
        EXPECT_TRUE(Value.text().isEmpty());
        ChooseItem(Type, "Integer");
        QTest::keyClicks(&Value, "42");

        ClickItem(List, "Title");
        // The text typed before switching to Id must have been kept for Title, so moving through
        // the list loses nothing.
        EXPECT_EQ(Value.text().toStdString(), "abc");
        // Ticking the box empties the value but leaves the type, so after OK Title is a null
        // String.
        QTest::mouseClick(&Null, Qt::LeftButton);
        EXPECT_TRUE(Null.isChecked());
        EXPECT_TRUE(Value.text().isEmpty());
        // The key goes to the list, not to the button, so this also shows that Return finds the
        // default button from another control.
        QTest::keyClick(&List, Qt::Key_Return);    // the default button, OK
    });
    auto& Id = Query->Params()->ParamByName("Id");
    auto& Title = Query->Params()->ParamByName("Title");
    EXPECT_EQ(Id.DataType(), ftInteger);
    EXPECT_EQ(Id.GetAsInteger(), 42);
    EXPECT_EQ(Title.DataType(), ftString);
    EXPECT_TRUE(Title.IsNull());

    // Types into the value of Id, the parameter selected on opening, and then cancels. The 42
    // stored by the first run must survive, so edits may reach the query only through OK.
    EditParams([](FormView& V, rowfeed::TmvParamsDialog& D) {
        QTest::keyClicks(&WidgetOf<QLineEdit>(V, D.edValue), "0");
        QTest::keyClick(&V.window(), Qt::Key_Escape);    // the cancel button
    });
    EXPECT_EQ(Query->Params()->ParamByName("Id").GetAsInteger(), 42);
}

TEST_F(Renderer, AValueTheTypeCannotTakeIsShownAndTheDialogStaysOpen) {
    EditParams([](FormView& V, rowfeed::TmvParamsDialog& D) {
        std::string Message;
        // Must come before the typing: the message box opens inside keyClicks and holds it there
        // until the timer set up by Answer presses the button. Once keyClicks returns, Message is
        // filled.
        Answer(QMessageBox::Ok, &Message);
        QTest::keyClicks(&WidgetOf<QLineEdit>(V, D.edValue), "x");
        EXPECT_NE(Message.find("Integer"), std::string::npos) << Message;
        EXPECT_TRUE(V.window().isVisible());
        // Pressing OK now closes the dialog without the refused text, so Id keeps the 7 it had
        // from SetUp.
        Click(V, D.btnOK);
    });
    EXPECT_EQ(Query->Params()->ParamByName("Id").GetAsInteger(), 7);
}

TEST_F(Renderer, SqlBuilderFillsItsListsAndPagesFromTheCatalogue) {
    BuildSQL([](FormView& V, rowfeed::TmvSQLBuildDialog& D) {
        auto& Keys = WidgetOf<QListWidget>(V, D.KeyList);
        auto& Updates = WidgetOf<QListWidget>(V, D.UpdateList);
        // Choosing the table is what fills both lists, so it has to come before any click on a
        // field.
        ChooseItem(WidgetOf<QComboBox>(V, D.TableCombo), "Docs");
        for (auto* List : {&Keys, &Updates}) {
            // Stops before item(2) is used, since item() returns null for a row that does not
            // exist.
            ASSERT_EQ(List->count(), 3);
            EXPECT_EQ(List->item(0)->text().toStdString(), "Id");
            EXPECT_EQ(List->item(2)->text().toStdString(), "Body");
        }
        ClickItem(Keys, "Id");
        // The second click must add to the selection, not replace it: both Title and Body are
        // expected in the generated update statement.
        ClickItem(Updates, "Title");
        ClickItem(Updates, "Body");
        EXPECT_TRUE(Keys.item(0)->isSelected());
        EXPECT_EQ(WidgetOf<QComboBox>(V, D.UpdateMode).currentText().toStdString(), "upWhereKeyOnly");
        Click(V, D.GenerateButton);
        // Generating also turns to the second page, where the statements are shown.
        EXPECT_EQ(WidgetOf<QTabWidget>(V, D.PageControl).currentIndex(), 1);
        // Both chosen fields are set from parameters of their own names, while the key is matched
        // through :OLD_Id, the value from before the edit. The delete statement uses the same
        // condition.
        EXPECT_EQ(TextOf(V, D.Memo2), "update Docs set Title=:Title\n, Body=:Body\nwhere \nId=:OLD_Id");
        EXPECT_EQ(TextOf(V, D.Memo3), "delete from Docs\nwhere \nId=:OLD_Id");
        EXPECT_FALSE(TextOf(V, D.Memo1).empty());
        // What the user types into a page is what OK stores.
        auto& Delete = WidgetOf<QPlainTextEdit>(V, D.Memo3);
        // With everything selected, the first typed character replaces the generated statement, so
        // the result is the typed line alone.
        Delete.selectAll();
        QTest::keyClicks(&Delete, "delete from Docs where Id=:OLD_Id");
        Click(V, D.btnOK);
    });
    EXPECT_EQ(design_test::LinesOf(*Update->DeleteSQL()), (std::vector<std::string>{"delete from Docs where Id=:OLD_Id"}));
    // The generated text has line breaks, so the first line ends before ", Body=:Body".
    EXPECT_EQ(Update->ModifySQL()->Strings(0), "update Docs set Title=:Title");

    BuildSQL([](FormView& V, rowfeed::TmvSQLBuildDialog& D) {
        ChooseItem(WidgetOf<QComboBox>(V, D.TableCombo), "Notes");
        Click(V, D.GenerateButton);
        // Statements for Notes have been generated by now but not accepted, so the delete
        // statement for Docs must still be there afterwards.
        V.window().close();    // the window's close button: like Cancel
    });
    EXPECT_EQ(design_test::LinesOf(*Update->DeleteSQL()), (std::vector<std::string>{"delete from Docs where Id=:OLD_Id"}));
}

TEST_F(Renderer, UpdateParamsBuilderStoresWhatTheMouseChose) {
    OnShown([](FormView& V) {
        auto& D = dynamic_cast<rowfeed::TmvSQLUpdateDialog&>(V.form());
        ChooseItem(WidgetOf<QComboBox>(V, D.TableCombo), "Notes");
        ClickItem(WidgetOf<QListWidget>(V, D.KeyList), "NoteId");
        ClickItem(WidgetOf<QListWidget>(V, D.UpdateList), "Text");
        // This dialog opens with a different mode from the SQL builder, which shows
        // upWhereKeyOnly.
        EXPECT_EQ(WidgetOf<QComboBox>(V, D.UpdateMode).currentText().toStdString(), "upWhereChanged");
        // Help must leave the dialog open. The request is recorded by the application and its
        // topic is checked after the dialog has closed.
        QTest::mouseClick(&WidgetOf<QPushButton>(V, D.Button1), Qt::LeftButton);    // Help
        EXPECT_TRUE(V.window().isVisible());
        Click(V, D.btnOK);
    });
    host::GetPropertyEditor(Designer, *Query, "UpdateParams")->Edit();
    EXPECT_TRUE(Shown);
    // Read only after Edit() has returned, when OK has stored the choices in the query.
    const auto& P = *Query->UpdateParams();
    EXPECT_EQ(P.TableName(), "Notes");
    EXPECT_EQ(P.KeyFields()->CommaText(), "NoteId");
    EXPECT_EQ(P.UpdateFields()->CommaText(), "Text");
    ASSERT_EQ(host::Application().HelpRequests().size(), 1u);
    EXPECT_EQ(host::Application().HelpRequests()[0].Topic, rowfeed::SUpdateParamsHelpTopic);
}

TEST_F(Renderer, MessagesAndTheBusyCursorAreQtsOwn) {
    std::string Message;
    // Scheduled before ShowMessage, which does not return until the box is answered.
    Answer(QMessageBox::Ok, &Message);
    host::ShowMessage("Not assigned to any Rowfeed");
    EXPECT_EQ(Message, "Not assigned to any Rowfeed");

    // Qt returns null when no override is set, so this first makes sure that no earlier test left
    // a busy cursor behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        // The cursor lasts as long as this object, so it needs a name: an unnamed temporary would
        // be gone before the checks. The closing brace ends it, and the last check expects the
        // override to be gone.
        host::TBusyCursor Busy;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace designer_test
