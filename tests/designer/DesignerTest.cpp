// rowfeed-designer's window driven as a person would: the palette, the surface, the inspector,
// the editors' dialogs and the File commands, against the embedded server's sample database;
// a separate program then opens the saved form and posts an edit. The same run takes the
// pictures of the four windows for the README.
#include "QtFixture.h"

#include "designer/program/FormSurface.h"
#include "designer/program/LinesDialog.h"
#include "designer/program/MainWindow.h"
#include "designer/program/PalettePage.h"
#include "designer/program/PropertyInspector.h"
#include "designer/qtview/FormView.h"
#include "designer/qtview/QtHost.h"
#include "components/SQLServer.h"
#include "components/SQLUpdate.h"
#include "design/mvSQLBDialog.h"
#include "design/mvSQLEditors.h"
#include "design/mvSQLPDialog.h"
#include "design/mvSQLUpdateDialog.h"
#include "host/forms/Application.h"
#include "tools/rowfeed/sample_database.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace designer_test {
namespace {

using rowfeed::designer::FormView;
using rowfeed::designer::MainWindow;

// A picture is of a window when it has its size and more than a handful of colours.
void ExpectPictureOfWindow(const QImage& Picture, QSize Size) {
    // Stops this helper on a missing or unreadable picture, but not the calling test, which goes
    // on to its next step.
    ASSERT_FALSE(Picture.isNull());
    EXPECT_EQ(Picture.size(), Size);
    QSet<QRgb> Colours;
    // A sample of every third pixel in both directions, about a ninth of them, is enough to tell a
    // drawn window from a blank one.
    for (int Y = 0; Y < Picture.height(); Y += 3)
        for (int X = 0; X < Picture.width(); X += 3)
            Colours.insert(Picture.pixel(X, Y));
    EXPECT_GT(Colours.size(), 8);
}

// Gives each test a fresh main window, while the suite shares one data directory filled with the
// sample database. Helpers act through simulated mouse and keys on the palette, surface and
// inspector, and the tests read the result from the components and the document. Dialogs block the
// action that opens them, so the scripts and answers for them (OnShown, WhenLinesEditor, Answer)
// are planted before that action. Changes one test makes to the database remain for those after
// it.
class DesignerWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ROWFEED_DBLIB", ROWFEED_DBLIB_PATH, 1);
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char Pattern[] = "/tmp/rowfeed-designer-XXXXXX";
        if (!mkdtemp(Pattern))
            throw std::runtime_error("mkdtemp failed");
        Dir = Pattern;
        rowfeed::Register();
        rowfeed::TSQLServer Setup(nullptr);
        Setup.SetServerName(Server());
        rowfeed::TRowfeed Script(nullptr);
        Script.SetSQLServer(&Setup);
        // The sample script is to be run as it stands, without its text being searched for
        // parameters.
        Script.SetParamCheck(false);
        Script.SQL()->SetText(rowfeed::shell::sample_database_script());
        // Script was declared after Setup and so is destroyed before the connection it uses.
        Script.ExecSQL();
    }
    static void TearDownTestSuite() {
        // The overload with an error code does not throw, so a leftover file cannot fail the suite
        // during cleanup.
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
    static std::string Server() { return "local:" + Dir.string(); }

    void SetUp() override {
        host::Application().Reset();
        // The Qt host is created before the window and, in TearDown, released after it, so it is
        // there for as long as the window can open dialogs.
        Qt = std::make_unique<rowfeed::designer::QtHost>();
        Window = std::make_unique<MainWindow>();
        Window->show();
        // Simulated clicks need a window that is really on screen, so the test waits for that
        // instead of assuming it after show.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Settle();
    }
    void TearDown() override {
        Window.reset();
        Qt.reset();
        host::Application().Reset();
    }

    rowfeed::designer::Document& Doc() { return Window->document(); }
    rowfeed::designer::FormSurface& Surface() { return Window->surface(); }
    rowfeed::designer::PropertyInspector& Inspector() { return Window->inspector(); }

    host::TComponent& Place(const char* ClassName, QPoint At) {
        // The first click arms the palette's button and the second, on the surface, places the
        // component at that point. The new component is selected afterwards, which is how it is
        // found and returned.
        QTest::mouseClick(Window->palette().button_of(ClassName), Qt::LeftButton);
        QTest::mouseClick(&Surface(), Qt::LeftButton, {}, At);
        Settle();
        return *Surface().selected();
    }
    void Select(host::TComponent& C) {
        QTest::mouseClick(Surface().icon_of(C), Qt::LeftButton);
        Settle();
        // Later steps edit through the inspector, so a click that selected something else must be
        // noticed here and not as a wrong property value.
        ASSERT_EQ(Inspector().component(), &C);
    }
    template <class W>
    W& Editor(const char* Property) {
        // The row is brought into view, where a click can reach it.
        for (int Row = 0; Row < Inspector().rowCount(); ++Row)
            if (Inspector().item(Row, 0)->text() == Property)
                Inspector().scrollToItem(Inspector().item(Row, 0));
        // Lets the scrolling take effect before the editor is fetched and clicked.
        Settle();
        QWidget* E = Inspector().editor_of(Property);
        EXPECT_NE(E, nullptr) << Property;
        // A reference cast throws when the property has another kind of editor than the test
        // expects.
        return dynamic_cast<W&>(*E);
    }
    void TypeInto(const char* Property, const std::string& Text) {
        auto& E = Editor<QLineEdit>(Property);
        // Selecting all makes the typed text replace the old value instead of being added to it;
        // Return then commits it.
        E.selectAll();
        QTest::keyClicks(&E, QString::fromStdString(Text));
        QTest::keyClick(&E, Qt::Key_Return);
        Settle();
    }
    void Choose(const char* Property, const char* Item) { ChooseItem(Editor<QComboBox>(Property), Item); }
    void Toggle(const char* Property) {
        auto& Box = Editor<QCheckBox>(Property);
        QTest::mouseClick(&Box, Qt::LeftButton, {}, {6, Box.height() / 2});    // on the box itself
        Settle();
    }
    void PressDots(const char* Property) {
        // A click on the button may open a modal dialog and return when that is closed, so
        // whatever is to handle the dialog must be in place already.
        QTest::mouseClick(Editor<QWidget>(Property).findChild<QToolButton*>("edit"), Qt::LeftButton);
        Settle();
    }
    // The lines the next string list editor is given, with OK.
    static void WhenLinesEditor(QString Text) {
        // Text is captured by value because this runs after the function has returned. Widgets of
        // another kind are declined with false.
        WhenUp([Text](QWidget* W) {
            auto* Dialog = dynamic_cast<rowfeed::designer::LinesDialog*>(W);
            if (!Dialog)
                return false;
            Dialog->editor().setPlainText(Text);
            Dialog->accept();
            return true;
        });
    }
    // Picks a verb of a component's context menu.
    void RunVerb(host::TComponent& C, const QString& Verb) {
        bool Found = false;
        WhenUp([&Found, Verb](QWidget* W) {
            auto* Menu = qobject_cast<QMenu*>(W);
            if (!Menu)
                return false;
            for (QAction* Action : Menu->actions())
                if (Action->text() == Verb) {
                    // Set before the trigger, since the verb may open a modal dialog. The menu is
                    // closed first so that it does not stay open over that dialog.
                    Found = true;
                    Menu->close();
                    Action->trigger();
                    return true;
                }
            // Without a matching verb the menu is still closed, which lets the event below finish;
            // Found stays false and the expectation at the end reports the verb.
            Menu->close();
            return true;
        });
        QWidget* Icon = Surface().icon_of(C);
        // The event is built by hand and needs the point twice, relative to the icon and on the
        // screen, where the menu opens. Sending it is synchronous, so Found outlives the handler
        // that refers to it.
        QContextMenuEvent Event(QContextMenuEvent::Mouse, {8, 8}, Icon->mapToGlobal(QPoint(8, 8)));
        QApplication::sendEvent(Icon, &Event);
        Settle();
        EXPECT_TRUE(Found) << Verb.toStdString();
    }
    void OnShown(std::function<void(FormView&)> Script) {
        // Cleared for each new script, so that checking Shown after the action proves that this
        // dialog came up and not an earlier one.
        Shown = false;
        Qt->on_shown = [this, Script](FormView& V) {
            Shown = true;
            Script(V);
        };
    }

    // The three components connected to the sample database, as a person sets them up.
    void DesignCustomersForm() {
        // The points are 96 apart, which keeps the icons from covering each other for the clicks
        // that follow.
        Conn = &dynamic_cast<rowfeed::TSQLServer&>(Place("TSQLServer", {40, 40}));
        Query = &dynamic_cast<rowfeed::TRowfeed&>(Place("TRowfeed", {136, 40}));
        Update = &dynamic_cast<rowfeed::TSQLUpdate&>(Place("TSQLUpdate", {232, 40}));
        Select(*Conn);
        // The server name has to be there before Connected is switched on, as the connection is
        // opened with it.
        TypeInto("ServerName", Server());
        Toggle("Connected");
        Select(*Query);
        // The inspector offers components by name; these are the names they got when placed.
        Choose("DataBaseName", "SQLServer1");
        Choose("UpdateObject", "SQLUpdate1");
        // Planted before the button is pressed. The text has two lines and one parameter, city,
        // which the parameter dialog finds later.
        WhenLinesEditor("select customer_id, name, city from customers\nwhere city = :city order by customer_id");
        PressDots("SQL");
    }

    static inline std::filesystem::path Dir;
    std::unique_ptr<rowfeed::designer::QtHost> Qt;
    std::unique_ptr<MainWindow> Window;
    rowfeed::TSQLServer* Conn = nullptr;
    rowfeed::TRowfeed* Query = nullptr;
    rowfeed::TSQLUpdate* Update = nullptr;
    bool Shown = false;
};

TEST_F(DesignerWindow, DesignsAFormThatAnApplicationOpensAndPostsThrough) {
    DesignCustomersForm();
    EXPECT_EQ(Conn->Name(), "SQLServer1");
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(Query->DataBaseName(), Conn);
    EXPECT_EQ(Query->UpdateObject(), Update);
    EXPECT_EQ(Query->SQL()->Count(), 2);

    OnShown([](FormView& V) {
        auto& D = dynamic_cast<rowfeed::TmvParamsDialog&>(V.form());
        // The one parameter, city, is already selected when the dialog opens, so type and value go
        // to it directly. The type comes first so that the text is taken as a String.
        ChooseItem(WidgetOf<QComboBox>(V, D.TypeCombo), "String");
        QTest::keyClicks(&WidgetOf<QLineEdit>(V, D.edValue), "Oslo");
        QTest::mouseClick(&WidgetOf<QPushButton>(V, D.btnOK), Qt::LeftButton);
    });
    PressDots("Params");
    EXPECT_TRUE(Shown);
    EXPECT_EQ(Query->ParamByName("city")->GetAsString(), "Oslo");

    OnShown([](FormView& V) {
        auto& D = dynamic_cast<rowfeed::TmvSQLBuildDialog&>(V.form());
        // The table comes first, because the key and update lists hold that table's columns.
        // Generate then writes the statements, and OK hands them to the update object.
        ChooseItem(WidgetOf<QComboBox>(V, D.TableCombo), "customers");
        ClickItem(WidgetOf<QListWidget>(V, D.KeyList), "customer_id");
        ClickItem(WidgetOf<QListWidget>(V, D.UpdateList), "name");
        QTest::mouseClick(&WidgetOf<QPushButton>(V, D.GenerateButton), Qt::LeftButton);
        QTest::mouseClick(&WidgetOf<QPushButton>(V, D.btnOK), Qt::LeftButton);
    });
    RunVerb(*Update, "SQL&Update editor...");
    EXPECT_TRUE(Shown);
    // Text ends each line with a carriage return and line feed, the last one too, and the line
    // with "where " keeps its trailing blank.
    EXPECT_EQ(Update->ModifySQL()->Text(), "update customers set name=:name\r\nwhere \r\ncustomer_id=:OLD_customer_id\r\n");

    Select(*Conn);
    // The second toggle disconnects, so the window's connection is closed while the separate
    // program works on the same data directory.
    Toggle("Connected");
    EXPECT_FALSE(Conn->Connected());
    const auto File = Dir / "Customers.rff";
    ASSERT_TRUE(Window->save_as(QString::fromStdString(File.string())));
    EXPECT_EQ(Window->windowTitle().toStdString(), "Customers.rff - rowfeed-designer");

    QProcess Program;
    // The program gets the saved file, the name of the query in it, a field and the text to append
    // to that field.
    Program.start(ROWFEED_DESIGNED_FORM_EDIT,
                  {QString::fromStdString(File.string()), "Rowfeed1", "name", " (edited)"});
    ASSERT_TRUE(Program.waitForFinished(30000));
    const std::string Out = Program.readAllStandardOutput().toStdString();
    EXPECT_EQ(Program.exitCode(), 0) << Program.readAllStandardError().toStdString();
    // The program prints the value before and after the edit. For a name Ann the first line would
    // be "before: Ann", and the expected later line "after: Ann (edited)".
    const auto Before = Out.substr(0, Out.find('\n'));
    // Must stop the test when it fails, because substr(8) below skips the eight characters of
    // "before: " and throws on a shorter string.
    ASSERT_EQ(Before.rfind("before: ", 0), 0u) << Out;
    EXPECT_NE(Out.find("after: " + Before.substr(8) + " (edited)\n"), std::string::npos) << Out;
}

TEST_F(DesignerWindow, AFailedLoginShowsTheServersMessageAndLeavesTheForm) {
    auto& C = dynamic_cast<rowfeed::TSQLServer&>(Place("TSQLServer", {40, 40}));
    Select(C);
    // A short timeout, set before the attempt to connect, bounds how long the failing login can
    // take.
    TypeInto("ServerTimeout", "2");
    TypeInto("ServerName", "127.0.0.1:1");
    // Saving gives a clean starting point: the modified mark is off, and the text is remembered
    // for comparison after the failure.
    ASSERT_TRUE(Window->save_as(QString::fromStdString((Dir / "Failing.rff").string())));
    const std::string Before = Doc().text();
    std::string Message;
    // The message box is modal, so its answer is arranged before the toggle that brings it up.
    Answer(QMessageBox::Ok, &Message);
    Toggle("Connected");
    EXPECT_FALSE(Message.empty());
    EXPECT_FALSE(C.Connected());
    // The check box itself has to fall back too, or the inspector would show a state the component
    // does not have.
    EXPECT_FALSE(Editor<QCheckBox>("Connected").isChecked());
    EXPECT_EQ(Doc().text(), Before);
    EXPECT_FALSE(Doc().modified());
}

TEST_F(DesignerWindow, TheSurfaceMovesAndDeletesAndTheMenuAsksBeforeDroppingChanges) {
    auto& C = Place("TSQLServer", {40, 40});
    EXPECT_EQ(Window->palette().armed(), nullptr);    // one click places one component
    QWidget* Icon = Surface().icon_of(C);
    // The drag goes 60 right and 40 down from 40, 40. That alone would give 100, 80; the expected
    // place is 104, 80, both multiples of 8.
    QTest::mousePress(Icon, Qt::LeftButton, {}, {10, 10});
    QTest::mouseMove(Icon, {70, 50});
    QTest::mouseRelease(Icon, Qt::LeftButton, {}, {70, 50});
    Settle();
    EXPECT_EQ(Doc().place_of(C).left, 104);
    EXPECT_EQ(Doc().place_of(C).top, 80);

    auto& Q = Place("TRowfeed", {200, 40});
    EXPECT_EQ(Window->windowTitle().toStdString(), "Untitled* - rowfeed-designer");
    std::string Asked;
    // Cancel has to stop the command as a whole: new_form returns false and both components are
    // still there.
    Answer(QMessageBox::Cancel, &Asked);
    EXPECT_FALSE(Window->new_form());
    EXPECT_EQ(Asked, "Save changes to Untitled?");
    EXPECT_EQ(Doc().components().size(), 2u);

    Select(Q);
    // The key goes to the surface, which deletes the selected component; the other one keeps its
    // icon.
    QTest::keyClick(&Surface(), Qt::Key_Delete);
    Settle();
    EXPECT_EQ(Doc().components().size(), 1u);
    EXPECT_EQ(Surface().icon_of(C), Surface().icon_of(*Doc().components()[0]));

    // The File menu's commands carry the usual shortcuts.
    const std::pair<const char*, QKeySequence::StandardKey> Shortcuts[] = {
        {"&New", QKeySequence::New}, {"&Open...", QKeySequence::Open}, {"&Save", QKeySequence::Save},
        {"Save &As...", QKeySequence::SaveAs}, {"&Quit", QKeySequence::Quit}};
    QAction* New = nullptr;
    for (const auto& [Text, Key] : Shortcuts) {
        SCOPED_TRACE(Text);
        QAction* Found = nullptr;
        for (QAction* A : Window->findChildren<QAction*>())
            if (A->text() == Text)
                Found = A;
        ASSERT_NE(Found, nullptr);
        // Compared with the standard key, not a fixed combination, so the check follows the
        // platform's own bindings.
        EXPECT_EQ(Found->shortcut(), QKeySequence(Key));
        if (Key == QKeySequence::New)
            New = Found;
    }
    // Discard lets New go ahead, leaving an empty, unmodified document. That is why the close at
    // the end needs no answer planted.
    Answer(QMessageBox::Discard);
    New->trigger();
    Settle();
    EXPECT_TRUE(Doc().components().empty());
    EXPECT_FALSE(Doc().modified());
    EXPECT_TRUE(Window->close());    // nothing to ask about
}

TEST_F(DesignerWindow, OpeningAFileThatIsNoFormShowsWhyAndKeepsTheForm) {
    Place("TSQLServer", {40, 40});
    ASSERT_TRUE(Window->save_as(QString::fromStdString((Dir / "Kept.rff").string())));
    const auto Bad = Dir / "bad.rff";
    std::FILE* F = std::fopen(Bad.c_str(), "w");
    // The file is well formed except that it names a class nobody registered, so reading fails at
    // the inner object, after the form's own line.
    std::fputs("object Form1: TComponent\n  object X: TNoSuchClass\n  end\nend\n", F);
    std::fclose(F);
    std::string Message;
    Answer(QMessageBox::Ok, &Message);
    EXPECT_FALSE(Window->open_file(QString::fromStdString(Bad.string())));
    EXPECT_NE(Message.find("TNoSuchClass"), std::string::npos) << Message;
    // A failed open leaves both the components and the file name, so a later Save would still go
    // to the earlier file.
    EXPECT_EQ(Doc().components().size(), 1u);
    EXPECT_EQ(Doc().file(), Dir / "Kept.rff");
}

// The README's pictures: the main window and the three dialogs, taken from the program's own
// windows. ROWFEED_SCREENSHOTS names where they go (the designer_screenshots target points it
// at doc/designer); without it they go to a scratch directory and are only checked.
TEST_F(DesignerWindow, PicturesOfTheFourWindowsAreWholeWindows) {
    const char* Target = std::getenv("ROWFEED_SCREENSHOTS");
    // A variable that is set but empty counts as not set.
    const std::filesystem::path Out = Target && *Target ? std::filesystem::path(Target) : Dir / "pictures";
    std::filesystem::create_directories(Out);
    auto Take = [&Out](QWidget& W, const char* Name) {
        // grab renders the widget itself rather than copying the screen, so windows lying over it
        // do not get into the picture.
        const QImage Picture = W.grab().toImage();
        ExpectPictureOfWindow(Picture, W.size());
        EXPECT_TRUE(Picture.save(QString::fromStdString((Out / Name).string()), "PNG"));
    };
    DesignCustomersForm();
    // With the query selected, the inspector in the picture shows its properties.
    Select(*Query);
    Take(*Window, "designer.png");

    OnShown([&Take](FormView& V) {
        Take(V.window(), "params.png");
        // Escape closes the dialog, which lets the press of the button return; the picture needs
        // no stored result.
        QTest::keyClick(&V.window(), Qt::Key_Escape);
    });
    PressDots("Params");
    EXPECT_TRUE(Shown);

    OnShown([&Take](FormView& V) {
        auto& D = dynamic_cast<rowfeed::TmvSQLUpdateDialog&>(V.form());
        ChooseItem(WidgetOf<QComboBox>(V, D.TableCombo), "customers");
        ClickItem(WidgetOf<QListWidget>(V, D.KeyList), "customer_id");
        ClickItem(WidgetOf<QListWidget>(V, D.UpdateList), "name");
        ClickItem(WidgetOf<QListWidget>(V, D.UpdateList), "city");
        Take(V.window(), "update_params.png");
        // Escape and not OK: OK would give the query update parameters and detach the update
        // object, whose editor is still to be opened below.
        QTest::keyClick(&V.window(), Qt::Key_Escape);
    });
    PressDots("UpdateParams");
    EXPECT_TRUE(Shown);

    OnShown([&Take](FormView& V) {
        auto& D = dynamic_cast<rowfeed::TmvSQLBuildDialog&>(V.form());
        ChooseItem(WidgetOf<QComboBox>(V, D.TableCombo), "customers");
        ClickItem(WidgetOf<QListWidget>(V, D.KeyList), "customer_id");
        ClickItem(WidgetOf<QListWidget>(V, D.UpdateList), "name");
        ClickItem(WidgetOf<QListWidget>(V, D.UpdateList), "city");
        Take(V.window(), "sql_builder.png");
        QTest::keyClick(&V.window(), Qt::Key_Escape);
    });
    RunVerb(*Update, "SQL&Update editor...");
    EXPECT_TRUE(Shown);
}

// The pictures the README shows are whole windows of the size each window has.
TEST(DesignerPictures, TheCommittedPicturesAreWholeWindows) {
    // This test has no fixture, so it registers the package itself before building windows.
    rowfeed::Register();
    const std::filesystem::path Doc = std::filesystem::path(ROWFEED_SOURCE_DIR) / "doc" / "designer";
    MainWindow Main;
    // The expected sizes are read from newly built windows, so a change to a window's size fails
    // here until its picture is taken again. The dialogs are temporaries without owner, made just
    // to be measured.
    const std::pair<const char*, QSize> Cases[] = {
        {"designer.png", Main.size()},
        {"params.png", QSize(rowfeed::TmvParamsDialog(nullptr).Width(), rowfeed::TmvParamsDialog(nullptr).Height())},
        {"update_params.png",
         QSize(rowfeed::TmvSQLUpdateDialog(nullptr).Width(), rowfeed::TmvSQLUpdateDialog(nullptr).Height())},
        {"sql_builder.png",
         QSize(rowfeed::TmvSQLBuildDialog(nullptr).Width(), rowfeed::TmvSQLBuildDialog(nullptr).Height())},
    };
    for (const auto& [Name, Size] : Cases) {
        SCOPED_TRACE(Name);
        // A missing file loads as a null image, which the helper reports under the picture's name.
        ExpectPictureOfWindow(QImage(QString::fromStdString((Doc / Name).string())), Size);
    }
}

}  // namespace
}  // namespace designer_test
