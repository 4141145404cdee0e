// The controls: user actions fire events, changes from code only tell the watchers.
#include "host/forms/ComCtrls.h"
#include "host/forms/Form.h"
#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace host;

namespace {

// Records every event and every change a watcher hears of.
struct Recorder {
    std::vector<std::string> Events;
    std::vector<TControlAspect> Aspects;
    // The returned handler keeps a copy of Name but only a pointer to this Recorder, so the
    // Recorder must stay where it is for as long as the handler can fire.
    TNotifyEvent Event(const std::string& Name) {
        return [this, Name](TObject*) { Events.push_back(Name); };
    }
    // Aspects do not say which control changed, so a test that watches several controls has to
    // tell them apart by the order of its own calls.
    void WatchAll(TControl& C) {
        C.Watch([this](TControl&, TControlAspect A) { Aspects.push_back(A); });
    }
};

TEST(Controls, CodeChangesNotifyWatchersButFireNoEvents) {
    TForm Form(nullptr);
    auto* Edit = new TEdit(&Form);
    auto* Box = new TCheckBox(&Form);
    auto* Combo = new TComboBox(&Form);
    Recorder R;
    Edit->OnChange = R.Event("edit");
    Box->OnClick = R.Event("box");
    Combo->OnChange = R.Event("combo");
    // The casts give the braced list one element type; three different pointer types would leave
    // it undeducible.
    for (TControl* C : {static_cast<TControl*>(Edit), static_cast<TControl*>(Box), static_cast<TControl*>(Combo)})
        R.WatchAll(*C);

    Edit->SetText("x");
    Box->SetChecked(true);
    Combo->Items()->Add("a");
    Combo->SetItemIndex(0);
    Edit->SetBounds(1, 2, 3, 4);

    EXPECT_TRUE(R.Events.empty());
    // One aspect for each call above, in order. Adding the first item reports caItems alone, so it
    // does not select anything by itself, and SetItemIndex reports the selection without a
    // separate caText.
    EXPECT_EQ(R.Aspects, (std::vector<TControlAspect>{caText, caSelection, caItems, caSelection, caGeometry}));
}

TEST(Controls, UserActionsFireTheirEvents) {
    TForm Form(nullptr);
    auto* Edit = new TEdit(&Form);
    auto* Box = new TCheckBox(&Form);
    auto* Combo = new TComboBox(&Form);
    Recorder R;
    Edit->OnChange = R.Event("edit");
    Box->OnClick = R.Event("box");
    Combo->OnClick = R.Event("combo click");
    Combo->OnChange = R.Event("combo change");
    Combo->Items()->SetCommaText("Blob,Boolean,Date");

    Edit->TypeText("12");
    Edit->TypeText("12");          // the same text is no change
    Box->Click();
    // Index 2 counts from zero in Blob, Boolean, Date. A single pick fires both handlers, OnClick
    // before OnChange, and the expected list fixes that order.
    Combo->SelectItem(2);

    EXPECT_EQ(Edit->Text(), "12");
    EXPECT_TRUE(Box->Checked());
    EXPECT_EQ(Combo->Text(), "Date");
    EXPECT_EQ(R.Events, (std::vector<std::string>{"edit", "box", "combo click", "combo change"}));
}

TEST(Controls, DisabledControlsIgnoreTheUser) {
    TForm Form(nullptr);
    auto* Button = new TButton(&Form);
    auto* Edit = new TEdit(&Form);
    Recorder R;
    Button->OnClick = R.Event("button");
    Button->SetEnabled(false);
    // The edit stays enabled and is only hidden: being invisible is enough to make a control deaf
    // to the user.
    Edit->SetVisible(false);
    Button->Click();
    Edit->TypeText("x");
    EXPECT_TRUE(R.Events.empty());
    EXPECT_EQ(Edit->Text(), "");
}

TEST(Controls, KeysEditTextAndTheHandlerMaySwallowThem) {
    TForm Form(nullptr);
    auto* Edit = new TEdit(&Form);
    int Changes = 0;
    Edit->OnChange = [&](TObject*) { ++Changes; };
    for (char K : std::string("ab"))
        Edit->PressKey(K);
    // TypeText replaces the whole text, so the old text is passed along with the new letter. The
    // backspace that follows must take out both bytes of the letter; removing one would leave a
    // broken UTF-8 sequence after "ab".
    Edit->TypeText(Edit->Text() + "\xC3\xA9");    // an accented letter, two bytes
    Edit->PressKey(VK_BACK);
    EXPECT_EQ(Edit->Text(), "ab");
    // Two keys, one TypeText and one backspace make four changes.
    EXPECT_EQ(Changes, 4);

    // The key arrives by reference, and setting it to 0 drops it before it reaches the text.
    Edit->OnKeyPress = [](TObject*, char& Key) { Key = 0; };
    Edit->PressKey('c');
    EXPECT_EQ(Edit->Text(), "ab");
}

TEST(Controls, DropDownListPicksTheNextItemByItsInitial) {
    TForm Form(nullptr);
    auto* Combo = new TComboBox(&Form);
    Combo->SetStyle(csDropDownList);
    Combo->Items()->SetCommaText("Date,DateTime,Float");
    std::vector<char> Seen;
    Combo->OnKeyPress = [&](TObject*, char& Key) { Seen.push_back(Key); };
    // With nothing selected the search starts at the top and finds Date (0). The second 'd' goes
    // on from the current item and finds DateTime (1) instead of stopping at Date again.
    Combo->PressKey('d');
    EXPECT_EQ(Combo->ItemIndex(), 0);
    Combo->PressKey('d');
    EXPECT_EQ(Combo->ItemIndex(), 1);
    Combo->PressKey(VK_BACK);    // a drop-down list itself does nothing with backspace
    EXPECT_EQ(Combo->ItemIndex(), 1);
    // The handler hears of every key pressed, including the backspace that the list then ignores.
    EXPECT_EQ(Seen, (std::vector<char>{'d', 'd', VK_BACK}));
}

TEST(Controls, ListBoxSelection) {
    TForm Form(nullptr);
    auto* Single = new TListBox(&Form);
    Single->Items()->SetCommaText("a,b,c");
    Single->ClickItem(1);
    Single->ClickItem(2);
    // Without multi-select the click on item 2 replaces the selection of item 1.
    EXPECT_EQ(Single->SelectedItems(), (std::vector<std::string>{"c"}));

    auto* Multi = new TListBox(&Form);
    Multi->SetMultiSelect(true);
    Multi->Items()->SetCommaText("a,b,c");
    // Clicks on 2, 0, 1 and 1 again leave items 2 and 0 selected; they are reported in list order,
    // a then c, not in click order.
    Multi->ClickItem(2);
    Multi->ClickItem(0);
    Multi->ClickItem(1);
    Multi->ClickItem(1);      // a second click takes an item out again
    EXPECT_EQ(Multi->SelectedItems(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Multi->SelCount(), 2);

    Multi->Items()->Add("d");     // new items from code: nothing selected
    EXPECT_EQ(Multi->SelCount(), 0);
    EXPECT_EQ(Multi->ItemIndex(), -1);
    // The added item makes four, so 3 is the last valid index.
    EXPECT_THROW(Multi->ClickItem(4), EListError);
}

TEST(Controls, SortedListKeepsItsItemsInOrder) {
    TForm Form(nullptr);
    auto* List = new TListBox(&Form);
    List->SetSorted(true);
    for (const char* S : {"Kind", "Id", "amount"})
        List->Items()->Add(S);
    // Sorting disregards case: by byte values "amount" would come last, after "Id" and "Kind".
    EXPECT_EQ(List->Items()->CommaText(), "amount,Id,Kind");
}

TEST(Controls, PageControlActivatesPagesByIndexOrPage) {
    TForm Form(nullptr);
    auto* Pages = new TPageControl(&Form);
    // Constructing a sheet with the page control as its owner also adds it as a page, so creation
    // order gives the indexes 0 and 1.
    auto* First = new TTabSheet(Pages);
    auto* Second = new TTabSheet(Pages);
    int Changes = 0;
    Pages->OnChange = [&](TObject*) { ++Changes; };
    // Activating a page from code leaves OnChange silent; SelectPage acts as the user and fires
    // it, hence one change after two switches.
    Pages->SetActivePage(Second);
    EXPECT_EQ(Pages->ActivePageIndex(), 1);
    Pages->SelectPage(0);
    EXPECT_EQ(Pages->ActivePage(), First);
    EXPECT_EQ(Changes, 1);
    TPageControl Other(nullptr);
    // A page control accepts only its own pages as active, and First belongs to Pages.
    EXPECT_THROW(Other.SetActivePage(First), Exception);
    EXPECT_THROW(Pages->SetActivePageIndex(2), EListError);
}

}  // namespace
