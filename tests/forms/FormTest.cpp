// Forms: stored layouts, focus, default and cancel buttons, and the modal run a driver
// stands in for the screen in.
#include "host/forms/Application.h"
#include "host/forms/ComCtrls.h"
#include "host/forms/Form.h"

#include "host/classes/Errors.h"
#include "host/classes/TypInfo.h"

#include <gtest/gtest.h>

using namespace host;

namespace {

// Has its own class info because the layout's first line names the class TTestDialog; everything
// else comes from TForm.
class TTestDialog : public TForm {
public:
    using TForm::TForm;
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo Info = TClassBuilder<TTestDialog>("TTestDialog", &TForm::StaticClassInfo()).Build();
        return Info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// The tests find controls by the names given here, so renaming one breaks them. ModalResult 1 and
// 2 are what the tests expect as mrOk and mrCancel, and Default and Cancel tie the buttons to
// Return and Escape.
constexpr const char* Layout = R"(object TestDialog: TTestDialog
  Width = 300
  Height = 200
  Caption = 'Test'
  Position = poScreenCenter
  object Box: TGroupBox
    Left = 8
    Top = 8
    object Name: TEdit
      Left = 4
      Top = 20
      Width = 120
      Text = 'start'
    end
  end
  object Notes: TMemo
    Lines.Strings = (
      'one'
      'two')
  end
  object btnOK: TButton
    Caption = 'OK'
    Default = True
    ModalResult = 1
  end
  object btnCancel: TButton
    Caption = 'Cancel'
    Cancel = True
    ModalResult = 2
  end
end
)";

class FormTest : public testing::Test {
protected:
    // Application() is shared by all tests, and the handlers set on it capture locals of a test
    // body. Resetting on both sides keeps one test's state out of the next.
    void SetUp() override { Application().Reset(); }
    void TearDown() override { Application().Reset(); }
};

TEST_F(FormTest, LayoutMakesTheNestedControls) {
    TTestDialog Dialog(nullptr);
    Dialog.LoadLayout(Layout);
    auto& Name = ControlOf<TEdit>(Dialog, "Name");
    EXPECT_EQ(Dialog.Caption(), "Test");
    // The edit's parent is the group box that encloses it in the layout, yet it is found by name
    // from the dialog, so the lookup is not limited to direct children.
    EXPECT_EQ(Name.Parent(), &ControlOf<TGroupBox>(Dialog, "Box"));
    EXPECT_EQ(Name.ParentForm(), &Dialog);
    EXPECT_EQ(Name.Text(), "start");
    EXPECT_EQ(Name.Width(), 120);
    EXPECT_EQ(ControlOf<TMemo>(Dialog, "Notes").Lines()->CommaText(), "one,two");
    // A control of another type is refused with the same error as a missing name, so callers get a
    // usable reference or an exception.
    EXPECT_THROW(ControlOf<TButton>(Dialog, "Name"), EComponentError);
    EXPECT_THROW(ControlOf<TButton>(Dialog, "Missing"), EComponentError);
}

TEST_F(FormTest, ModalResultComesFromTheButtonTheDriverPresses) {
    struct Case { char Key; TModalResult Result; };
    // In the third case the driver presses nothing; the modal run still ends when the driver
    // returns, with mrCancel as the result.
    for (const Case C : {Case{VK_RETURN, mrOk}, Case{VK_ESCAPE, mrCancel}, Case{0, mrCancel}}) {
        TTestDialog Dialog(nullptr);
        Dialog.LoadLayout(Layout);
        std::vector<std::string> Steps;
        Dialog.OnShow = [&](TObject*) { Steps.push_back("show"); };
        Dialog.OnClose = [&](TObject*) { Steps.push_back("close"); };
        // The driver is called from within ShowModal. It captures this round's locals by
        // reference, so each round sets a new one before showing its dialog.
        Application().OnModal = [&](TForm& F) {
            EXPECT_TRUE(F.Visible());
            Steps.push_back("driver");
            if (C.Key)
                F.PressKey(C.Key);
        };
        EXPECT_EQ(Dialog.ShowModal(), C.Result);
        EXPECT_FALSE(Dialog.Visible());
        EXPECT_EQ(Steps, (std::vector<std::string>{"show", "driver", "close"}));
    }
}

TEST_F(FormTest, ScreenCentredPositionIsSetWhenShown) {
    TTestDialog Dialog(nullptr);
    Dialog.LoadLayout(Layout);
    // The size is set after the layout is loaded and still counts, because the position is worked
    // out on showing: (1000 - 300) / 2 = 350 and (800 - 200) / 2 = 300.
    Application().SetScreenSize(1000, 800);
    Dialog.ShowModal();
    EXPECT_EQ(Dialog.Left(), 350);
    EXPECT_EQ(Dialog.Top(), 300);
}

TEST_F(FormTest, FailingOkHandlerKeepsTheDialogOpen) {
    TTestDialog Dialog(nullptr);
    Dialog.LoadLayout(Layout);
    auto& OK = ControlOf<TButton>(Dialog, "btnOK");
    OK.OnClick = [](TObject*) { throw EInvalidOperation("not now"); };
    Application().OnModal = [&](TForm& F) {
        // The exception passes through Click to the driver, and the button's ModalResult of 1 must
        // not have reached the form by then. Were it set before the handler ran, a failed OK would
        // close the dialog as a success.
        EXPECT_THROW(OK.Click(), EInvalidOperation);
        EXPECT_EQ(F.ModalResult(), mrNone);
        ControlOf<TButton>(F, "btnCancel").Click();
    };
    EXPECT_EQ(Dialog.ShowModal(), mrCancel);
}

TEST_F(FormTest, CloseRunsWhenShowingFails) {
    TTestDialog Dialog(nullptr);
    Dialog.LoadLayout(Layout);
    bool Closed = false, Driven = false;
    Dialog.OnShow = [](TObject*) { throw EInvalidOperation("no connection"); };
    Dialog.OnClose = [&](TObject*) { Closed = true; };
    Application().OnModal = [&](TForm&) { Driven = true; };
    // The error from OnShow reaches the caller only after OnClose has run and the modal state is
    // undone. The driver is never called, as the dialog was not successfully shown.
    EXPECT_THROW(Dialog.ShowModal(), EInvalidOperation);
    EXPECT_TRUE(Closed);
    EXPECT_FALSE(Driven);
    EXPECT_FALSE(Dialog.Modal());
}

TEST_F(FormTest, FocusFollowsSetFocusAndKeysGoToTheFocusedControl) {
    TTestDialog Dialog(nullptr);
    Dialog.LoadLayout(Layout);
    auto& Name = ControlOf<TEdit>(Dialog, "Name");
    // Focus can be set while the form is still hidden, and it survives until the form is shown. Of
    // the two keys only '!' arrives, appended to "start".
    Name.SetFocus();
    EXPECT_TRUE(Name.Focused());
    Dialog.PressKey('?');                 // a hidden form takes no keys
    Application().OnModal = [](TForm& F) { F.PressKey('!'); };
    Dialog.ShowModal();
    EXPECT_EQ(Name.Text(), "start!");
    // A group box cannot take the focus itself.
    EXPECT_THROW(ControlOf<TGroupBox>(Dialog, "Box").SetFocus(), EInvalidOperation);
}

TEST_F(FormTest, ApplicationRecordsMessagesHelpAndCursor) {
    std::vector<TCursor> Cursors;
    Application().OnCursorChange = [&](TCursor C) { Cursors.push_back(C); };
    ShowMessage("hello");
    EXPECT_FALSE(Application().HelpJump("topic"));    // no help file yet
    Application().SetHelpFile("APP.HLP");
    // Once a help file is set, the handler's return value decides what HelpJump reports.
    Application().OnHelp = [](const std::string& File, const std::string& Topic) {
        return File == "APP.HLP" && Topic == "topic";
    };
    EXPECT_TRUE(Application().HelpJump("topic"));
    try {
        // The cursor is held by scope: leaving the block through the exception destroys Busy and
        // brings back the default, which gives the two recorded changes.
        TBusyCursor Busy;
        throw EInvalidOperation("fails while busy");
    } catch (const EInvalidOperation&) {
    }
    EXPECT_EQ(Application().Messages(), (std::vector<std::string>{"hello"}));
    // The jump tried before a help file was set leaves no request behind.
    ASSERT_EQ(Application().HelpRequests().size(), 1u);
    EXPECT_EQ(Application().HelpRequests()[0].Topic, "topic");
    EXPECT_EQ(Cursors, (std::vector<TCursor>{crHourGlass, crDefault}));
}

}  // namespace
