// Registration: the palette page, the editors each property and the update object get, the
// palette bitmaps, and the dialogs' layouts as the designer shows them.
#include "DesignFixture.h"

#include "design/mvSQLBDialog.h"
#include "design/mvSQLPDialog.h"
#include "design/mvSQLUpdateDialog.h"
#include "host/forms/Resources.h"

#include <set>

namespace design_test {
namespace {

using RegisterTest = DesignTest;

// Checks what rowfeed::Register, called by the fixture before the tests, makes available to a
// designer: palette entries, the editors found for a property or component, and bitmap resources
// named after the classes in capitals. The layout tests construct each dialog without an owner and
// without showing it, so they read the values it has straight after construction. They hand their
// tables of expected controls to ExpectPlaced, which looks the controls up by name.
TEST_F(RegisterTest, PaletteListsTheThreeComponentsInOrderOnRowfeed) {
    const auto Classes = host::PaletteComponents("Rowfeed");
    // An assertion that stops the test, because the lines below index three entries.
    ASSERT_EQ(Classes.size(), 3u);
    EXPECT_EQ(Classes[0]->ClassName(), "TSQLServer");
    EXPECT_EQ(Classes[1]->ClassName(), "TRowfeed");
    EXPECT_EQ(Classes[2]->ClassName(), "TSQLUpdate");
}

TEST_F(RegisterTest, ParamsAndUpdateParamsOpenTheirDialogEditors) {
    struct Case { const char* Property; const char* Value; };
    for (const Case C : {Case{"Params", "(TParams)"}, Case{"UpdateParams", "(TUpdateParams)"}}) {
        SCOPED_TRACE(C.Property);
        auto Editor = host::GetPropertyEditor(Designer, *Query, C.Property);
        ASSERT_NE(Editor, nullptr);
        // The value shown for such a property is its class name in brackets, not its contents, as
        // those are edited in the dialog.
        EXPECT_EQ(Editor->GetValue(), C.Value);
        // The mask is compared as a whole: 4 is a single bit, so any further attribute would
        // change the number and fail.
        EXPECT_EQ(Editor->GetAttributes().Mask(), 4u);    // the dialog attribute alone
    }
    // Value and mask would also fit another dialog editor, so the class itself is checked.
    auto UpdateEditor = host::GetPropertyEditor(Designer, *Query, "UpdateParams");
    EXPECT_NE(dynamic_cast<rowfeed::TmvUpdateParamsProperty*>(UpdateEditor.get()), nullptr);
}

TEST_F(RegisterTest, UpdateObjectEditorHasOneVerb) {
    auto Editor = host::GetComponentEditor(*Update, Designer);
    // The cast gives null both for a missing editor and for one of another class, so one assertion
    // covers both before Editor is used.
    ASSERT_NE(dynamic_cast<rowfeed::TmvSQLBuildEditor*>(Editor.get()), nullptr);
    EXPECT_EQ(Editor->GetVerbCount(), 1);
    EXPECT_EQ(Editor->GetVerb(0), "SQL&Update editor...");
    // Index 1 is just past the one verb and gives an empty string instead of failing.
    EXPECT_EQ(Editor->GetVerb(1), "");
}

TEST_F(RegisterTest, PaletteBitmapsAre24By24With16Colours) {
    for (const char* Name : {"TSQLSERVER", "TROWFEED", "TSQLUPDATE"}) {
        SCOPED_TRACE(Name);
        const std::string_view Bytes = host::FindResource(Name);
        // 54 bytes are the 14 of the file header and the 40 of the info header. This must stop the
        // test when it fails, since U32 indexes the view without a bounds check; the last read
        // starts at 30 and ends at 33.
        ASSERT_GE(Bytes.size(), 54u);
        // Builds a little-endian number byte by byte, so it depends neither on alignment nor on
        // the machine's byte order. The cast to unsigned char keeps bytes above 127 from being
        // sign-extended into the higher bits.
        auto U32 = [&](std::size_t At) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At])) |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At + 1])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At + 2])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[At + 3])) << 24;
        };
        EXPECT_EQ(Bytes.substr(0, 2), "BM");
        EXPECT_EQ(U32(2), Bytes.size());          // file size
        EXPECT_EQ(U32(14), 40u);                   // info header size
        EXPECT_EQ(U32(18), 24u);                   // width
        EXPECT_EQ(U32(22), 24u);                   // height, bottom-up
        // Two 16-bit fields share the four bytes at 26: planes in the low half, bits per pixel in
        // the high half. One plane and 4 bits read as 0x00040001, and 4 bits allow the 16 palette
        // entries checked below.
        EXPECT_EQ(U32(26) & 0xFFFF, 1u);           // planes
        EXPECT_EQ(U32(26) >> 16, 4u);              // bits per pixel
        EXPECT_EQ(U32(30), 0u);                    // uncompressed

        // The same resource is now read through the toolkit's own bitmap class, so its decoding is
        // tested as well as the raw header.
        host::TBitmap Bmp;
        Bmp.LoadFromResourceName(Name);
        EXPECT_EQ(Bmp.Palette().size(), 16u);
        // Collects palette indexes, not colour values, over all 576 pixels.
        std::set<int> Colours;
        for (int Y = 0; Y < 24; ++Y)
            for (int X = 0; X < 24; ++X)
                Colours.insert(Bmp.PixelIndex(X, Y));
        EXPECT_GE(Colours.size(), 4u) << "a drawing, not a blank";
    }
}

// What the design fixes for one control. Left, Top and Caption are compared for each entry, so a
// control without a caption is listed with an empty one.
struct Placed {
    const char* Name;
    int Left, Top, Width, Height;     // -1: not fixed by the design
    const char* Caption;
};

void ExpectPlaced(const host::TForm& Dialog, std::initializer_list<Placed> Controls) {
    for (const auto& P : Controls) {
        SCOPED_TRACE(P.Name);
        // Looking controls up as the common base class lets labels, lists, buttons and tab pages
        // go through the same checks; the trace names the control when one differs.
        const host::TControl& C = host::ControlOf<host::TControl>(Dialog, P.Name);
        EXPECT_EQ(C.Left(), P.Left);
        EXPECT_EQ(C.Top(), P.Top);
        if (P.Width >= 0) {
            EXPECT_EQ(C.Width(), P.Width);
        }
        if (P.Height >= 0) {
            EXPECT_EQ(C.Height(), P.Height);
        }
        EXPECT_EQ(C.Caption(), P.Caption);
    }
}

TEST_F(RegisterTest, ParamsDialogLayout) {
    rowfeed::TmvParamsDialog D(nullptr);
    // This is the caption before an editor opens the dialog; opened through the Params property it
    // reads Form1.Query1.Params instead.
    EXPECT_EQ(D.Caption(), "Edit Rowfeed Params");
    EXPECT_EQ(D.Width(), 385);
    EXPECT_EQ(D.Height(), 265);
    ExpectPlaced(D, {{"GroupBox1", 8, 12, 361, 173, "Define Rowfeed Parameters"},
                     {"Label1", 12, 24, -1, -1, "Parameter name:"},
                     {"ParamList", 12, 40, 125, 117, ""},
                     {"Label2", 152, 44, -1, -1, "Data type:"},
                     {"TypeCombo", 208, 40, 140, -1, ""},
                     {"Label3", 152, 68, -1, -1, "Value:"},
                     {"edValue", 208, 64, 140, -1, ""},
                     {"CheckBox1", 152, 140, -1, -1, "Null value"},
                     {"btnOK", 80, 200, -1, -1, "OK"},
                     {"btnCancel", 164, 200, -1, -1, "Cancel"},
                     {"btnHelp", 248, 200, -1, -1, "Help"}});
    // The order matters beyond the looks: the parameter dialog tests pick types by index, such as
    // 6 for Integer.
    EXPECT_EQ(D.TypeCombo->Items()->CommaText(),
              "Boolean,Blob,Currency,Date,DateTime,Float,Integer,Memo,Smallint,String,Time");
    EXPECT_EQ(D.TypeCombo->Style(), host::csDropDownList);
    EXPECT_TRUE(D.ParamList->Sorted());
    EXPECT_FALSE(D.ParamList->MultiSelect());
    // Positions are relative to the parent. The value box at 208, 64 therefore lies inside the
    // group box, which ends at 12 + 173 = 185, above the buttons at 200.
    EXPECT_EQ(D.edValue->Parent(), D.GroupBox1);
    // Enter presses the default button and Escape the cancel button.
    EXPECT_EQ(D.DefaultButton(), D.btnOK);
    EXPECT_EQ(D.CancelButton(), D.btnCancel);
}

TEST_F(RegisterTest, SQLBuildDialogLayout) {
    rowfeed::TmvSQLBuildDialog D(nullptr);
    EXPECT_EQ(D.Caption(), "SQLUpdate SQL builder");
    EXPECT_EQ(D.Width(), 502);
    EXPECT_EQ(D.Height(), 349);
    EXPECT_EQ(D.Position(), host::poScreenCenter);
    // The page control ends at 12 + 269 = 281, above the button row at 292. Controls on its pages
    // are placed relative to their page, which is why the three memos can share one position.
    ExpectPlaced(D, {{"PageControl", 8, 12, 481, 269, ""},
                     {"Generate", 0, 0, -1, -1, "SQL Generation"},
                     {"Label6", 12, 6, -1, -1, "Select table name:"},
                     {"TableCombo", 12, 20, 145, -1, ""},
                     {"Label2", 12, 52, -1, -1, "UpdateMode"},
                     {"UpdateMode", 12, 68, 145, -1, ""},
                     {"GenerateButton", 12, 104, 145, 25, "&Generate SQL"},
                     {"Label5", 172, 6, -1, -1, "Select key fields:"},
                     {"KeyList", 172, 20, 141, 209, ""},
                     {"Label1", 320, 6, -1, -1, "Select update fields:"},
                     {"UpdateList", 320, 20, 137, 209, ""},
                     {"TInsertSQL", 0, 0, -1, -1, "InsertSQL"},
                     {"TModifySQL", 0, 0, -1, -1, "ModifySQL"},
                     {"TDeleteSQL", 0, 0, -1, -1, "DeleteSQL"},
                     {"Memo1", 8, 24, 457, 205, ""},
                     {"Memo2", 8, 24, 457, 205, ""},
                     {"Memo3", 8, 24, 457, 205, ""},
                     {"btnOK", 312, 292, -1, -1, "OK"},
                     {"btnCancel", 396, 292, -1, -1, "&Cancel"},
                     {"Label4", 192, 64, -1, -1, "Select key fields"},
                     {"Label3", 32, 64, -1, -1, "Select table name:"}});
    // Two modes here against three in the update parameters dialog: GenerateUpdateSQL takes a yes
    // or no for key-only, so there is no choice for changed fields.
    EXPECT_EQ(D.UpdateMode->Items()->CommaText(), "upWhereAll,upWhereKeyOnly");
    EXPECT_TRUE(D.KeyList->MultiSelect());
    EXPECT_TRUE(D.UpdateList->MultiSelect());
    EXPECT_EQ(D.PageControl->ActivePage(), D.Generate);
    // With equal bounds for all three memos, the parent is what ties Memo2 to the modify
    // statement.
    EXPECT_EQ(D.Memo2->Parent(), &host::ControlOf<host::TControl>(D, "TModifySQL"));
    EXPECT_EQ(D.Memo1->ScrollBars(), host::ssVertical);
}

TEST_F(RegisterTest, UpdateParamsDialogLayout) {
    rowfeed::TmvSQLUpdateDialog D(nullptr);
    EXPECT_EQ(D.Caption(), "Rowfeed update info builder");
    EXPECT_EQ(D.Width(), 493);
    EXPECT_EQ(D.Height(), 324);
    EXPECT_EQ(D.Position(), host::poScreenCenter);
    ExpectPlaced(D, {{"Label6", 20, 18, -1, -1, "Select table name:"},
                     {"TableCombo", 20, 32, 145, -1, ""},
                     {"Label2", 20, 64, -1, -1, "UpdateMode"},
                     {"UpdateMode", 20, 80, 145, -1, ""},
                     {"Label4", 180, 16, -1, -1, "Select key fields"},
                     {"KeyList", 180, 32, 141, 209, ""},
                     {"Label1", 332, 16, -1, -1, "Select update fields"},
                     {"UpdateList", 328, 32, 137, 209, ""},
                     {"btnOK", 232, 256, -1, -1, "OK"},
                     {"btnCancel", 312, 256, -1, -1, "&Cancel"},
                     {"Button1", 392, 256, -1, -1, "&Help"}});
    // The order is relied on where tests select a mode by index: 2 is upWhereKeyOnly here, while
    // the SQL builder's list has it at 1.
    EXPECT_EQ(D.UpdateMode->Items()->CommaText(), "upWhereAll,upWhereChanged,upWhereKeyOnly");
    // This style accepts list entries alone, so a stored table that the server does not have
    // cannot be shown as text.
    EXPECT_EQ(D.TableCombo->Style(), host::csDropDownList);
}

}  // namespace
}  // namespace design_test
