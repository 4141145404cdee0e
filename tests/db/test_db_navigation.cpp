// Navigation over the ring of record buffers: the windows of data links, MoveBy, Resync,
// bookmarks, and what data links and data sources are told.
#include "tests/db/TestSupport.h"

#include <gtest/gtest.h>

using namespace host;
using namespace dbtest;

namespace {

struct Fixture {
    // Declared first and so destroyed last, after the source and the two links that refer to it.
    std::unique_ptr<TArrayDataSet> DS = MakePeople(100);
    TDataSource Source{nullptr};
    TRecordingLink Grid;      // ten rows, like a grid
    TRecordingLink Small;     // three rows
    // Everything is connected before the dataset opens, so the links have their sizes set when the
    // first records are read. The ring then has to serve the larger link, which makes it ten
    // buffers, and Small views three of them.
    Fixture() {
        Source.SetDataSet(DS.get());
        Grid.SetBufferCount(10);
        Grid.SetDataSource(&Source);
        Small.SetBufferCount(3);
        Small.SetDataSource(&Source);
        DS->Open();
    }
    int Current() const { return DS->FieldByName("ID")->AsInteger(); }
};

// A window that follows the current record with the least movement, as a grid scrolls.
struct ExpectedWindow {
    int Size;
    int Top = 1;
    // Moves Top only when the current record would fall outside. With Size 3 and Top 1, record 4
    // lies beyond 1 + 3 - 1 = 3, so Top becomes 4 - 3 + 1 = 2. Going back, Top stays at 2 until
    // record 1 is reached.
    void Follow(int Current) {
        if (Current < Top)
            Top = Current;
        if (Current > Top + Size - 1)
            Top = Current - Size + 1;
    }
};

// Assumes a full window, so the dataset must have at least as many records as the link has rows.
// IDs equal record positions here, and the active row counts from zero.
void CheckWindow(TRecordingLink& Link, const ExpectedWindow& W, int Current) {
    EXPECT_EQ(WindowIds(Link), Range(W.Top, W.Top + W.Size - 1));
    EXPECT_EQ(Link.ActiveRecord(), Current - W.Top);
}

}  // namespace

TEST(DataSetNavigation, WindowsFollowTheCurrentRecordBothWays) {
    Fixture F;
    ASSERT_EQ(F.DS->BufferCount(), 10);
    // Both models live through the two loops. The way back starts from the tops reached going
    // forward, 91 and 98, so the windows must hold still until the current record passes those
    // tops.
    ExpectedWindow GridWindow{10}, SmallWindow{3};
    for (int Id = 1; Id <= 100; ++Id) {
        SCOPED_TRACE("forward at " + std::to_string(Id));
        ASSERT_EQ(F.Current(), Id);
        GridWindow.Follow(Id);
        SmallWindow.Follow(Id);
        CheckWindow(F.Grid, GridWindow, Id);
        CheckWindow(F.Small, SmallWindow, Id);
        // Counts the dataset's fetches around a single Next(). Reloading the whole window would
        // show the right records too, and only this count tells the two apart.
        int Calls = F.DS->GetRecordCalls;
        F.DS->Next();
        EXPECT_LE(F.DS->GetRecordCalls - Calls, 1) << "a scroll fetches one record at most";
    }
    // The last Next() of the loop was called on record 100. It could not move, and that failed
    // attempt is what sets Eof. Bof is reached in the same way on record 1.
    EXPECT_TRUE(F.DS->Eof());
    EXPECT_EQ(F.Current(), 100);
    for (int Id = 100; Id >= 1; --Id) {
        SCOPED_TRACE("back at " + std::to_string(Id));
        ASSERT_EQ(F.Current(), Id);
        GridWindow.Follow(Id);
        SmallWindow.Follow(Id);
        CheckWindow(F.Grid, GridWindow, Id);
        CheckWindow(F.Small, SmallWindow, Id);
        F.DS->Prior();
    }
    EXPECT_TRUE(F.DS->Bof());
    EXPECT_EQ(F.Current(), 1);
}

TEST(DataSetNavigation, ScrollsReportHowFarTheWindowMoved) {
    Fixture F;
    // Nine steps lead from record 1 to record 10, the last row of the first window. Each is
    // reported as a scroll, but with distance 0, as only the active row changes. The tenth step
    // shifts the window to 2 through 11.
    for (int I = 0; I < 9; ++I)
        F.DS->Next();
    EXPECT_EQ(F.Grid.Scrolls, 9);
    EXPECT_EQ(F.Grid.LastDistance, 0) << "inside the window nothing scrolls";
    F.DS->Next();
    EXPECT_EQ(F.Grid.LastDistance, 1);
    F.DS->Last();
    EXPECT_EQ(WindowIds(F.Grid), Range(91, 100));
    EXPECT_EQ(F.Grid.ActiveRecord(), 9);
    F.DS->First();
    EXPECT_EQ(WindowIds(F.Grid), Range(1, 10));
    EXPECT_TRUE(F.DS->Bof());
    EXPECT_FALSE(F.DS->Eof());
}

TEST(DataSetNavigation, MoveByReturnsTheDistanceMoved) {
    struct Case { int From; int By; int Moved; int To; bool Bof; bool Eof; };
    // The end flags tell of an attempt to pass the end, not of standing on it. From 40 by -39
    // lands on record 1 with Bof still false, while from 3 by -5 moves only -2 and sets it. The
    // move from 10 by 30 goes further than the ten buffers hold, so it must count across refills.
    const Case Cases[] = {
        {1, 5, 5, 6, false, false},   {95, 10, 5, 100, false, true}, {3, -5, -2, 1, true, false},
        {50, 0, 0, 50, false, false}, {1, -1, 0, 1, true, false},    {100, 1, 0, 100, false, true},
        {10, 30, 30, 40, false, false}, {40, -39, -39, 1, false, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::to_string(C.From) + " by " + std::to_string(C.By));
        Fixture F;
        // Last() and First() place the dataset at an end directly; the other starts are reached by
        // a relative move from record 1.
        if (C.From == 100)
            F.DS->Last();
        else if (C.From > 1)
            F.DS->MoveBy(C.From - 1);
        else
            F.DS->First();
        ASSERT_EQ(F.Current(), C.From);
        EXPECT_EQ(F.DS->MoveBy(C.By), C.Moved);
        EXPECT_EQ(F.Current(), C.To);
        EXPECT_EQ(F.DS->Bof(), C.Bof);
        EXPECT_EQ(F.DS->Eof(), C.Eof);
    }
}

TEST(DataSetNavigation, SmallDatasetFillsPartOfTheWindow) {
    auto DS = MakePeople(4);
    TDataSource Source(nullptr);
    Source.SetDataSet(DS.get());
    TRecordingLink Grid;
    Grid.SetBufferCount(10);
    Grid.SetDataSource(&Source);
    DS->Open();
    EXPECT_EQ(WindowIds(Grid), Range(1, 4));
    // Only three records follow the first, so three is the distance moved. The row is then 3 and
    // the record number 4, because rows count from zero and record numbers from one.
    EXPECT_EQ(DS->MoveBy(10), 3);
    EXPECT_TRUE(DS->Eof());
    EXPECT_EQ(Grid.ActiveRecord(), 3);
    EXPECT_EQ(DS->RecNo(), 4);
    EXPECT_EQ(DS->RecordCount(), 4);
}

TEST(DataSetNavigation, EmptyDatasetIsBofEofAndEmpty) {
    auto DS = MakePeople(0);
    DS->Open();
    EXPECT_TRUE(DS->IsEmpty());
    // Both flags hold at once, so a loop that runs until Eof never starts. Reading a field gives
    // null and asking for a bookmark gives a null one, while Delete, which needs a record, throws.
    EXPECT_TRUE(DS->Bof());
    EXPECT_TRUE(DS->Eof());
    EXPECT_EQ(DS->MoveBy(1), 0);
    EXPECT_TRUE(DS->FieldByName("ID")->IsNull());
    EXPECT_TRUE(DS->GetBookmark().IsNull());
    EXPECT_THROW(DS->Delete(), EDatabaseError);
}

TEST(DataSetNavigation, ResyncKeepsTheCurrentRecordInView) {
    Fixture F;
    F.DS->MoveBy(49);   // record 50, at the bottom of the grid's window
    ASSERT_EQ(F.Grid.ActiveRecord(), 9);
    // Resync rebuilds the buffers around the dataset's underlying cursor, which may stand on
    // another buffered record. UpdateCursorPos first puts it on the current one, and so it
    // precedes each Resync here.
    F.DS->UpdateCursorPos();
    F.DS->Resync({});
    EXPECT_EQ(F.Current(), 50);
    EXPECT_EQ(F.Grid.ActiveRecord(), 9) << "the record keeps its row";
    EXPECT_EQ(WindowIds(F.Grid), Range(41, 50));
    F.DS->UpdateCursorPos();
    // Centring puts the record in row 4 of rows 0 to 9, so the window starts at 50 - 4 = 46 and
    // ends at 55.
    F.DS->Resync({rmExact, rmCenter});
    EXPECT_EQ(F.Current(), 50);
    EXPECT_EQ(F.Grid.ActiveRecord(), 4);
    EXPECT_EQ(WindowIds(F.Grid), Range(46, 55));
    F.DS->Last();
    F.DS->UpdateCursorPos();
    F.DS->Resync({rmCenter});
    EXPECT_EQ(WindowIds(F.Grid), Range(91, 100)) << "near the end the window fills from before";
    EXPECT_EQ(F.Current(), 100);
}

TEST(DataSetNavigation, RecNoMovesAndReports) {
    Fixture F;
    F.DS->SetRecNo(77);
    EXPECT_EQ(F.Current(), 77);
    EXPECT_EQ(F.DS->RecNo(), 77);
    // A number beyond the 100 records is ignored: nothing is thrown and the position stays.
    F.DS->SetRecNo(1000);
    EXPECT_EQ(F.Current(), 77);
}

TEST(DataSetBookmarks, SurviveInsertsAndDeletes) {
    Fixture F;
    F.DS->MoveBy(29);
    TBookmark Mark = F.DS->GetBookmark();
    ASSERT_FALSE(Mark.IsNull());
    EXPECT_EQ(static_cast<int>(Mark.Size()), F.DS->BookmarkSize());
    F.DS->First();
    F.DS->MoveBy(9);
    // The new record goes in before record 10, which moves record 30 to position 31. Deleting the
    // first record below moves it back to 30. A bookmark that stored a position would pass on
    // RecNo alone, so the ID is checked as well.
    F.DS->Insert();
    F.DS->FieldByName("ID")->SetAsInteger(1000);
    F.DS->Post();
    F.DS->First();
    F.DS->Delete();
    F.DS->GotoBookmark(Mark);
    EXPECT_EQ(F.Current(), 30);
    EXPECT_EQ(F.DS->RecNo(), 30) << "one inserted before it, one deleted";
    EXPECT_EQ(F.Grid.ActiveRecord(), 4) << "a bookmark's record is centred";
    EXPECT_TRUE(F.DS->BookmarkValid(Mark));

    // The comma guarantees that Next() is finished before the bookmark is taken, so Other marks
    // the record after Mark's.
    TBookmark Other = (F.DS->Next(), F.DS->GetBookmark());
    EXPECT_EQ(F.DS->CompareBookmarks(Mark, Other), -1);
    EXPECT_EQ(F.DS->CompareBookmarks(Other, Mark), 1);
    EXPECT_EQ(F.DS->CompareBookmarks(Mark, Mark), 0);
    // Two null bookmarks compare as equal.
    EXPECT_EQ(F.DS->CompareBookmarks(TBookmark(), TBookmark()), 0);

    F.DS->GotoBookmark(Mark);
    F.DS->Delete();
    EXPECT_FALSE(F.DS->BookmarkValid(Mark));
    // Once its record is deleted the bookmark can't be used to move, so callers that may hold an
    // old one should ask BookmarkValid first.
    EXPECT_THROW(F.DS->GotoBookmark(Mark), EDatabaseError);
    // Takes the variable by reference and leaves it null.
    F.DS->FreeBookmark(Mark);
    EXPECT_TRUE(Mark.IsNull());
}

TEST(DataSetControls, DisableControlsSuppressesAndEnableReplaysOneChange) {
    Fixture F;
    int DataChanges = 0;
    F.Source.OnDataChange = [&](TDataSource&, TField*) { ++DataChanges; };
    // Opening the dataset in the fixture has already filled the log, so it is emptied to hold only
    // what follows.
    F.Grid.Log.clear();
    F.DS->DisableControls();
    // Calls nest. The first EnableControls() only lowers the count, and the links are told nothing
    // until the second one matches this call.
    F.DS->DisableControls();
    F.DS->MoveBy(20);
    F.DS->Last();
    F.DS->Prior();
    F.DS->EnableControls();
    EXPECT_TRUE(F.Grid.Log.empty()) << "still disabled once";
    EXPECT_EQ(DataChanges, 0);
    F.DS->EnableControls();
    // Three moves are replayed as a single change. Links reread the final window, 91 to 100, with
    // record 99 in row 8.
    EXPECT_EQ(F.Grid.Log, std::vector<std::string>{"changed"});
    EXPECT_EQ(DataChanges, 1);
    EXPECT_EQ(WindowIds(F.Grid), Range(91, 100));
    EXPECT_EQ(F.Grid.ActiveRecord(), 8);
}

TEST(DataSetControls, EnableControlsReportsAStateChangedMeanwhile) {
    Fixture F;
    F.Grid.Log.clear();
    F.DS->DisableControls();
    F.DS->Edit();
    F.DS->EnableControls();
    // The new state is reported before the data, so a link already knows that it is editing when
    // it redraws.
    EXPECT_EQ(F.Grid.Log, (std::vector<std::string>{"editing", "changed"}));
    EXPECT_TRUE(F.Grid.Editing());
}

TEST(DataSources, FollowStateEnabledAndAutoEdit) {
    Fixture F;
    std::vector<std::string> States;
    // Attached after the fixture has opened the dataset, so the opening itself is not in the list.
    F.Source.OnStateChange = [&](TDataSource& S) { States.push_back(DataSetStateName(S.State())); };
    F.Grid.Log.clear();
    F.Source.SetEnabled(false);
    EXPECT_FALSE(F.Grid.Active());
    F.Source.SetEnabled(true);
    EXPECT_TRUE(F.Grid.Active());
    F.Source.SetAutoEdit(false);
    // Without AutoEdit a control may not start an edit through its link. The request returns false
    // and the dataset stays in browse state.
    EXPECT_FALSE(F.Grid.Edit());
    EXPECT_EQ(F.DS->State(), dsBrowse);
    F.Source.SetAutoEdit(true);
    EXPECT_TRUE(F.Grid.Edit());
    F.DS->Cancel();
    F.DS->Close();
    // The disabled source reports dsInactive although its dataset stays open, and enabling it
    // reports dsBrowse. The permitted edit, Cancel and Close account for the other three. The
    // refused edit adds none.
    EXPECT_EQ(States, (std::vector<std::string>{"dsInactive", "dsBrowse", "dsEdit", "dsBrowse", "dsInactive"}));
    EXPECT_EQ(F.Grid.Log, (std::vector<std::string>{"inactive", "active", "check", "editing", "record", "check",
                                                    "not editing", "changed", "inactive"}));
    EXPECT_EQ(F.Grid.RecordCount(), 0);
}

namespace {

// A detail dataset: its master is a data source, as a query's parameters can be.
class TDetail : public TArrayDataSet {
public:
    TDetail() : TArrayDataSet(nullptr, {{"ID", ftInteger}}) {}
    TDataSource* Master = nullptr;
    // Supplies the link that IsLinkedTo() follows from a dataset to its master. Master is only
    // borrowed and must outlive its use here.
    TDataSource* GetDataSource() const override { return Master; }
};

}  // namespace

TEST(DataSources, RefuseACircleOfMasterLinks) {
    TDetail Master, Detail;
    TDataSource MasterSource(nullptr), DetailSource(nullptr);
    MasterSource.SetDataSet(&Master);
    DetailSource.SetDataSet(&Detail);
    // Builds the chain DetailSource, Detail, MasterSource, Master. The checks below ask whether
    // following it from the argument reaches the object asked, so the answers differ with the
    // direction.
    Detail.Master = &MasterSource;
    EXPECT_TRUE(Master.IsLinkedTo(&MasterSource));
    EXPECT_FALSE(Detail.IsLinkedTo(&MasterSource)) << "the master does not lead to its detail";
    EXPECT_TRUE(Master.IsLinkedTo(&DetailSource)) << "the detail's source leads to its master";
    EXPECT_TRUE(MasterSource.IsLinkedTo(&Detail));
    EXPECT_FALSE(DetailSource.IsLinkedTo(&Master));

    // A source whose dataset's master is that same source would be its own master.
    TDataSource Loop(nullptr);
    Detail.Master = &Loop;
    // The circle has to be found before the dataset is assigned, so the refused source still has
    // none.
    EXPECT_THROW(Loop.SetDataSet(&Detail), EDatabaseError);
    EXPECT_EQ(Loop.DataSet(), nullptr);
    // Loop is declared last and destroyed first, so the pointer is cleared to keep Detail from
    // holding a source that no longer exists.
    Detail.Master = nullptr;
}

TEST(DataSources, DatasetDestroyedFirstLeavesLinksInactive) {
    TRecordingLink Link;
    TDataSource Source(nullptr);
    {
        auto DS = MakePeople(3);
        Source.SetDataSet(DS.get());
        Link.SetDataSource(&Source);
        DS->Open();
        EXPECT_TRUE(Link.Active());
    }
    EXPECT_EQ(Source.DataSet(), nullptr);
    EXPECT_FALSE(Link.Active());
}

TEST(DataSetNavigation, ResizingTheWindowKeepsTheCurrentRecord) {
    auto DS = MakePeople(100);
    TDataSource Source(nullptr);
    Source.SetDataSet(DS.get());
    TRecordingLink Grid;
    Grid.SetBufferCount(3);
    Grid.SetDataSource(&Source);
    DS->Open();
    DS->MoveBy(49);
    ASSERT_EQ(WindowIds(Grid), Range(48, 50));
    struct Step { int Rows; std::vector<int> Window; int Active; };
    // Each step starts from the window the one before left. Going from 48 to 51 down to two rows
    // by cutting only the end would leave 48 and 49 and lose record 50, so one row goes from each
    // end.
    const Step Steps[] = {
        {10, Range(48, 57), 2},   // grows after the records in view
        {4, Range(48, 51), 2},    // shrinks from the end
        {2, Range(49, 50), 1},    // then from the start, to keep the current record
    };
    for (const Step& S : Steps) {
        SCOPED_TRACE(S.Rows);
        Grid.SetBufferCount(S.Rows);
        // Grid is the only link, so the ring has exactly its number of rows and shrinks along with
        // it.
        EXPECT_EQ(DS->BufferCount(), S.Rows);
        EXPECT_EQ(WindowIds(Grid), S.Window);
        EXPECT_EQ(Grid.ActiveRecord(), S.Active);
        EXPECT_EQ(DS->FieldByName("ID")->AsInteger(), 50);
    }
    DS->Last();
    // At record 100 nothing follows, so the added rows are filled with earlier records.
    Grid.SetBufferCount(10);
    EXPECT_EQ(WindowIds(Grid), Range(91, 100)) << "at the end it grows before the records in view";
    EXPECT_EQ(Grid.ActiveRecord(), 9);
    // Filling from before moves the underlying cursor backwards, so one more step checks that
    // navigation still continues from record 100.
    DS->Prior();
    EXPECT_EQ(DS->FieldByName("ID")->AsInteger(), 99);
}

TEST(DataSetControls, ARebuildDuringATemporaryStateIsReportedOnceAfterIt) {
    Fixture F;
    F.DS->MoveBy(30);
    F.Grid.Log.clear();
    {
        // The scope sets the state and restores it when it is destroyed, so the links can be told
        // only after the closing brace.
        TTempStateScope Scope(*F.DS, dsCalcFields);
        F.DS->UpdateCursorPos();
        F.DS->Resync({rmCenter});
        EXPECT_TRUE(F.Grid.Log.empty()) << "the temporary state keeps the controls out";
        EXPECT_EQ(F.DS->State(), dsCalcFields);
    }
    EXPECT_EQ(F.DS->State(), dsBrowse);
    // The one entry stands for the rebuild. The row of 4 shows that the centring done inside the
    // scope lasted, with record 31 still current.
    EXPECT_EQ(F.Grid.Log, std::vector<std::string>{"changed"});
    EXPECT_EQ(F.Grid.ActiveRecord(), 4);
    EXPECT_EQ(F.Current(), 31);
}
