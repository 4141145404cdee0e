// Editing: the order of events of each operation, inserts and deletes at every position,
// cancel, validation, the error events' retry and abort, old and new values.
#include "tests/db/TestSupport.h"

#include "host/db/DBConsts.h"
#include "host/sysutils/Format.h"

#include <functional>
#include <gtest/gtest.h>

using namespace host;
using namespace dbtest;

namespace {

// Records the dataset's events and its data source's state changes in one log.
struct Recorder {
    std::vector<std::string> Log;
    TDataSource Source{nullptr};
    // Attaching the source first means its state changes enter the same log as the dataset's own
    // events, so a test can check how the two interleave. The handlers hold this pointer, so a
    // Recorder must not be copied or moved once built.
    explicit Recorder(TDataSet& DS) {
        Source.SetDataSet(&DS);
        // Makes one handler per event name. Name is captured as a bare pointer, which holds up
        // because the arguments are string literals.
        auto On = [this](const char* Name) {
            return [this, Name](TDataSet&) { Log.push_back(Name); };
        };
        DS.BeforeOpen = On("BeforeOpen");
        DS.AfterOpen = On("AfterOpen");
        DS.BeforeClose = On("BeforeClose");
        DS.AfterClose = On("AfterClose");
        DS.BeforeInsert = On("BeforeInsert");
        DS.AfterInsert = On("AfterInsert");
        DS.BeforeEdit = On("BeforeEdit");
        DS.AfterEdit = On("AfterEdit");
        DS.BeforePost = On("BeforePost");
        DS.AfterPost = On("AfterPost");
        DS.BeforeCancel = On("BeforeCancel");
        DS.AfterCancel = On("AfterCancel");
        DS.BeforeDelete = On("BeforeDelete");
        DS.AfterDelete = On("AfterDelete");
        DS.BeforeScroll = On("BeforeScroll");
        DS.AfterScroll = On("AfterScroll");
        DS.OnNewRecord = On("OnNewRecord");
        // Logs the state just entered by name, so "dsEdit" lands between "BeforeEdit" and
        // "AfterEdit".
        Source.OnStateChange = [this](TDataSource& S) { Log.push_back(DataSetStateName(S.State())); };
    }
};

// Reads column 0, the ID, straight from the stored rows. The dataset's cursor, state and buffers
// are left alone, so this shows what was really stored even in the middle of an edit.
std::vector<int> Ids(TArrayDataSet& DS) {
    std::vector<int> Result;
    for (int R = 0; R < DS.RowCount(); ++R)
        Result.push_back(DS.StoredValue(R, 0).AsInteger());
    return Result;
}

// Goes through the field, so it gives the ID of the active record as the dataset sees it, unlike
// Ids, which bypasses the buffers.
int Current(TDataSet& DS) { return DS.FieldByName("ID")->AsInteger(); }

using Steps = std::vector<std::string>;

}  // namespace

TEST(DataSetEvents, EachOperationFiresItsEventsInOrder) {
    struct Case {
        const char* Name;
        std::function<void(TDataSet&)> Setup;
        std::function<void(TDataSet&)> Action;
        Steps Expected;
    };
    auto Nothing = [](TDataSet&) {};
    auto Open = [](TDataSet& DS) { DS.Open(); };
    // Enters edit state without writing a field, whereas Changed below also writes one. That
    // difference decides whether leaving the record cancels or posts.
    auto Editing = [](TDataSet& DS) { DS.Open(); DS.Edit(); };
    auto Changed = [](TDataSet& DS) { DS.Open(); DS.Edit(); DS.FieldByName("Name")->SetAsString("x"); };
    // State names appear only where the state really changes: a delete from browse stays in
    // dsBrowse and logs none. A Next that cannot move still logs BeforeScroll but no AfterScroll,
    // and CloseCursor skips both close events, leaving just dsInactive.
    const Case Cases[] = {
        {"open", Nothing, Open, {"BeforeOpen", "dsBrowse", "AfterOpen", "AfterScroll"}},
        {"close", Open, [](TDataSet& DS) { DS.Close(); }, {"BeforeClose", "dsInactive", "AfterClose"}},
        {"cursor closed under the dataset", Open, [](TDataSet& DS) { DS.CloseCursor(); }, {"dsInactive"}},
        {"next", Open, [](TDataSet& DS) { DS.Next(); }, {"BeforeScroll", "AfterScroll"}},
        {"next at the end", [](TDataSet& DS) { DS.Open(); DS.Last(); }, [](TDataSet& DS) { DS.Next(); },
         {"BeforeScroll"}},
        {"edit", Open, [](TDataSet& DS) { DS.Edit(); }, {"BeforeEdit", "dsEdit", "AfterEdit"}},
        {"insert", Open, [](TDataSet& DS) { DS.Insert(); },
         {"BeforeInsert", "BeforeScroll", "dsInsert", "OnNewRecord", "AfterInsert", "AfterScroll"}},
        {"append", Open, [](TDataSet& DS) { DS.Append(); },
         {"BeforeInsert", "BeforeScroll", "dsInsert", "OnNewRecord", "AfterInsert", "AfterScroll"}},
        {"post", Changed, [](TDataSet& DS) { DS.Post(); }, {"BeforePost", "dsBrowse", "AfterPost"}},
        {"cancel", Changed, [](TDataSet& DS) { DS.Cancel(); }, {"BeforeCancel", "dsBrowse", "AfterCancel"}},
        {"delete", Open, [](TDataSet& DS) { DS.Delete(); },
         {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
        {"delete while inserting cancels", [](TDataSet& DS) { DS.Open(); DS.Insert(); },
         [](TDataSet& DS) { DS.Delete(); }, {"BeforeCancel", "dsBrowse", "AfterCancel"}},
        {"scroll posts a changed record", Changed, [](TDataSet& DS) { DS.Next(); },
         {"BeforePost", "dsBrowse", "AfterPost", "BeforeScroll", "AfterScroll"}},
        {"scroll cancels an unchanged edit", Editing, [](TDataSet& DS) { DS.Next(); },
         {"BeforeCancel", "dsBrowse", "AfterCancel", "BeforeScroll", "AfterScroll"}},
        {"edit while editing does nothing", Editing, [](TDataSet& DS) { DS.Edit(); }, {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new dataset per case keeps one case's edits and deletes from reaching the next.
        auto DS = MakePeople(5);
        Recorder R(*DS);
        C.Setup(*DS);
        // Drops what Setup logged, so Expected lists the events of Action alone.
        R.Log.clear();
        C.Action(*DS);
        EXPECT_EQ(R.Log, C.Expected);
    }
}

TEST(DataSetEditing, InsertsLandWhereTheyAreMade) {
    struct Case {
        const char* Name;
        int Rows;
        int At;       // record to stand on; 0 = Append
        std::vector<int> Expected;
    };
    const Case Cases[] = {
        {"at the start", 5, 1, {99, 1, 2, 3, 4, 5}},
        {"in the middle", 5, 3, {1, 2, 99, 3, 4, 5}},
        {"at the last record", 5, 5, {1, 2, 3, 4, 99, 5}},
        {"appended", 5, 0, {1, 2, 3, 4, 5, 99}},
        {"into an empty dataset", 0, 1, {99}},
        {"appended to an empty dataset", 0, 0, {99}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto DS = MakePeople(C.Rows);
        TDataSource Source(nullptr);
        TRecordingLink Grid;
        // Four buffers against five rows: the window cannot hold the whole dataset, so the insert
        // also has to keep the link's active record right when the window scrolls.
        Grid.SetBufferCount(4);
        Source.SetDataSet(DS.get());
        Grid.SetDataSource(&Source);
        DS->Open();
        // Open stands on record 1 and MoveBy is relative, so At = 3 moves by 2. For At = 1 the
        // dataset is already in place, or is empty.
        if (C.At > 1)
            DS->MoveBy(C.At - 1);
        if (C.At == 0)
            DS->Append();
        else
            DS->Insert();
        EXPECT_EQ(DS->State(), dsInsert);
        // The new record starts out null rather than with the values of the record it was inserted
        // before.
        EXPECT_TRUE(DS->FieldByName("ID")->IsNull());
        DS->FieldByName("ID")->SetAsInteger(99);
        DS->Post();
        EXPECT_EQ(Ids(*DS), C.Expected);
        EXPECT_EQ(Current(*DS), 99) << "the new record stays current";
        // RecNo counts from 1 and the index from 0. For the middle case 99 is at index 2, so RecNo
        // must be 3.
        EXPECT_EQ(DS->RecNo(), static_cast<int>(std::find(C.Expected.begin(), C.Expected.end(), 99) -
                                                C.Expected.begin()) + 1);
        // WindowIds moves the link's active record while reading and puts it back afterwards, so
        // ActiveRecord below still points at the current record's place in the window.
        std::vector<int> Window = WindowIds(Grid);
        EXPECT_EQ(Window[static_cast<std::size_t>(Grid.ActiveRecord())], 99);
    }
}

TEST(DataSetEditing, CancelledInsertLeavesNoTrace) {
    auto DS = MakePeople(5);
    DS->Open();
    // Two steps from record 1 lead to record 3, where cancelling the insert must return.
    DS->MoveBy(2);
    DS->Insert();
    DS->FieldByName("ID")->SetAsInteger(99);
    DS->Cancel();
    EXPECT_EQ(Ids(*DS), Range(1, 5));
    EXPECT_EQ(Current(*DS), 3);
    // Append leaves record 3 for the end of the dataset, so cancelling it lands on the last
    // record, 5, and not on the record it was called from.
    DS->Append();
    DS->Cancel();
    EXPECT_EQ(Current(*DS), 5);
    EXPECT_EQ(DS->State(), dsBrowse);
}

TEST(DataSetEditing, DeletingTheLastRecordMovesToTheNewLast) {
    auto DS = MakePeople(3);
    DS->Open();
    DS->Last();
    // Record 3 has no successor, so the dataset falls back to record 2.
    DS->Delete();
    EXPECT_EQ(Current(*DS), 2);
    EXPECT_EQ(Ids(*DS), Range(1, 2));
    DS->First();
    DS->Delete();
    EXPECT_EQ(Current(*DS), 2) << "deleting another record moves to the next";
    // Record 2 is the only row left. With it gone, Bof and Eof hold together.
    DS->Delete();
    EXPECT_TRUE(DS->IsEmpty());
    EXPECT_TRUE(DS->Bof() && DS->Eof());
    DS->Edit();
    EXPECT_EQ(DS->State(), dsInsert) << "editing an empty dataset inserts";
}

TEST(DataSetEditing, CancelRestoresTheRecord) {
    auto DS = MakePeople(3);
    DS->Open();
    DS->Next();
    DS->Edit();
    // Edit alone does not count as a change; writing a field does.
    EXPECT_FALSE(DS->Modified());
    DS->FieldByName("Name")->SetAsString("Changed");
    EXPECT_TRUE(DS->Modified());
    EXPECT_EQ(DS->FieldByName("Name")->AsString(), "Changed");
    DS->Cancel();
    EXPECT_EQ(DS->FieldByName("Name")->AsString(), "Name2");
    // StoredValue counts from 0: row 1 is the second record and column 1 is Name. The edit lived
    // only in the record buffer, so the array never saw "Changed".
    EXPECT_EQ(DS->StoredValue(1, 1).AsString(), "Name2");
    DS->Edit();
    DS->FieldByName("Name")->SetAsString("Posted");
    DS->Post();
    EXPECT_EQ(DS->StoredValue(1, 1).AsString(), "Posted");
    EXPECT_EQ(Current(*DS), 2);
}

TEST(DataSetEditing, OldAndNewValuesDuringAnEdit) {
    auto DS = MakePeople(3);
    DS->Open();
    TField* Name = DS->FieldByName("Name");
    DS->Edit();
    Name->SetAsString("Edited");
    EXPECT_EQ(Name->OldValue().AsString(), "Name1");
    EXPECT_EQ(Name->NewValue().AsString(), "Edited");
    EXPECT_EQ(Name->Value().AsString(), "Edited");
    EXPECT_EQ(DS->State(), dsEdit) << "the temporary states are undone";
    EXPECT_TRUE(DS->Modified()) << "reading old values keeps the edit's modified flag";
    // Writing through NewValue changes the same edit buffer that AsString reads, and Post then
    // stores it.
    Name->SetNewValue("Via new value");
    EXPECT_EQ(Name->AsString(), "Via new value");
    DS->Post();
    // With the edit posted, the old value is the one just stored, no longer "Name1".
    EXPECT_EQ(Name->OldValue().AsString(), "Via new value");
    DS->Insert();
    EXPECT_TRUE(VarIsNull(Name->OldValue())) << "a new record has no old value";
    DS->Cancel();
}

TEST(DataSetEditing, ValidationRefusesAValueBeforeItIsStored) {
    auto DS = MakePeople(3);
    DS->Open();
    TField* Amount = DS->FieldByName("Amount");
    double Seen = 0;
    // The handler runs inside SetAsFloat, before the value reaches the record, so throwing from it
    // stops the write. While it runs, the field reads as the proposed value.
    Amount->OnValidate = [&](TField& F) {
        Seen = F.AsFloat();   // the proposed value
        if (F.AsFloat() < 0)
            DatabaseError("Amount must not be negative");
    };
    DS->Edit();
    EXPECT_THROW(Amount->SetAsFloat(-5), EDatabaseError);
    EXPECT_EQ(Seen, -5);
    // The first row's Amount is 1 * 1.5. The refused value leaves it intact and the edit open, so
    // a valid value can follow without another Edit.
    EXPECT_EQ(Amount->AsFloat(), 1.5) << "the record keeps its value";
    EXPECT_EQ(DS->State(), dsEdit);
    Amount->SetAsFloat(7);
    DS->Post();
    EXPECT_EQ(DS->StoredValue(0, 2).AsDouble(), 7);
}

TEST(DataSetEditing, PostRefusesAMissingRequiredValue) {
    auto DS = MakePeople(3);
    // A named dataset puts its name before the error text, which the expected message below relies
    // on.
    DS->SetName("People");
    DS->Open();
    DS->Insert();
    // ID is the only required column and is left null, so Post must refuse the record, keep the
    // insert open and add no row.
    DS->FieldByName("Name")->SetAsString("No id");
    try {
        DS->Post();
        FAIL() << "posted without a required value";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "People: " + Format(SFieldRequired, {"ID"}));
    }
    EXPECT_EQ(DS->State(), dsInsert);
    EXPECT_EQ(DS->RowCount(), 3);
}

TEST(DataSetEditing, PostErrorActions) {
    // Calls counts runs of the error handler. With daRetry and two failures it runs twice and the
    // third attempt succeeds; daFail and daAbort end at the first failure.
    struct Case { TDataAction Action; int Failures; bool Throws; bool Aborts; int Calls; };
    const Case Cases[] = {
        {daRetry, 2, false, false, 2},
        {daFail, 1, true, false, 1},
        {daAbort, 1, true, true, 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(static_cast<int>(C.Action));
        auto DS = MakePeople(3);
        DS->Open();
        int Calls = 0;
        DS->OnPostError = [&](TDataSet&, EDatabaseError& E, TDataAction& Action) {
            ++Calls;
            EXPECT_EQ(E.Message(), "The array refused the post");
            Action = C.Action;
        };
        DS->FailPosts = C.Failures;
        DS->Edit();
        DS->FieldByName("Name")->SetAsString("Retried");
        bool Threw = false, Aborted = false;
        try {
            DS->Post();
        } catch (const EAbort&) {
            Threw = Aborted = true;
        } catch (const EDatabaseError&) {
            Threw = true;
        }
        EXPECT_EQ(Threw, C.Throws);
        EXPECT_EQ(Aborted, C.Aborts);
        EXPECT_EQ(Calls, C.Calls);
        // A failed post stays in dsEdit with the stored row untouched, so the user's input is not
        // lost.
        EXPECT_EQ(DS->State(), C.Throws ? dsEdit : dsBrowse);
        EXPECT_EQ(DS->StoredValue(0, 1).AsString(), C.Throws ? "Name1" : "Retried");
    }
}

TEST(DataSetEditing, DeleteErrorActions) {
    struct Case { TDataAction Action; bool Deleted; };
    const Case Cases[] = {{daRetry, true}, {daAbort, false}, {daFail, false}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(static_cast<int>(C.Action));
        auto DS = MakePeople(3);
        DS->Open();
        DS->Next();
        // One failure is enough: a retry succeeds on the second attempt, while the other actions
        // give up on the first.
        DS->FailDeletes = 1;
        DS->OnDeleteError = [&](TDataSet&, EDatabaseError&, TDataAction& Action) { Action = C.Action; };
        if (C.Deleted)
            DS->Delete();
        else
            EXPECT_ANY_THROW(DS->Delete());
        EXPECT_EQ(Ids(*DS), C.Deleted ? (std::vector<int>{1, 3}) : Range(1, 3));
        // Deleting record 2 moves on to 3; a refused delete stays on 2.
        EXPECT_EQ(Current(*DS), C.Deleted ? 3 : 2);
        EXPECT_EQ(DS->State(), dsBrowse);
    }
}

TEST(DataSetEditing, ReadOnlyDatasetRefusesEveryChange) {
    auto DS = MakePeople(3);
    DS->Open();
    // Takes effect on the open dataset, because GetCanModify reads the flag when it is asked.
    DS->SetReadOnly(true);
    EXPECT_THROW(DS->Edit(), EDatabaseError);
    EXPECT_THROW(DS->Insert(), EDatabaseError);
    EXPECT_THROW(DS->Delete(), EDatabaseError);
    EXPECT_EQ(DS->State(), dsBrowse);
    EXPECT_EQ(DS->RowCount(), 3);
}

TEST(DataSetEditing, ReadOnlyFieldAndWritesOutsideEditMode) {
    auto DS = MakePeople(2);
    DS->Open();
    TField* Name = DS->FieldByName("Name");
    EXPECT_THROW(Name->SetAsString("x"), EDatabaseError) << "browse state";
    // Read-only applies to this one field. Edit below still succeeds, so the refusal that follows
    // comes from the field and not from the dataset's state.
    Name->SetReadOnly(true);
    DS->Edit();
    try {
        Name->SetAsString("x");
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message().find("'Name'"), std::string::npos);
    }
    EXPECT_FALSE(Name->CanModify());
    EXPECT_TRUE(DS->FieldByName("ID")->CanModify());
    DS->Post();
    EXPECT_EQ(DS->State(), dsBrowse);
}

TEST(DataSetEditing, InsertAndAppendRecordPostAtOnce) {
    auto DS = MakePeople(3);
    DS->Open();
    DS->Next();
    // Values are taken in field order, and the fields after the last one given stay null. The row
    // goes in before the current record, 2.
    DS->InsertRecord({50, "Inserted"});
    EXPECT_EQ(Ids(*DS), (std::vector<int>{1, 50, 2, 3}));
    EXPECT_EQ(Current(*DS), 50);
    // Unassigned skips a field without ending the list: Name stays null and 2.5 still reaches
    // Amount.
    DS->AppendRecord({60, Unassigned(), 2.5});
    EXPECT_EQ(Ids(*DS), (std::vector<int>{1, 50, 2, 3, 60}));
    EXPECT_EQ(DS->FieldByName("Amount")->AsFloat(), 2.5);
    EXPECT_TRUE(DS->FieldByName("Name")->IsNull());
    EXPECT_EQ(DS->State(), dsBrowse);
}

TEST(DataSetEditing, CheckBrowseModePostsOnlyChanges) {
    auto DS = MakePeople(2);
    Recorder R(*DS);
    DS->Open();
    DS->Edit();
    // Clears the events of Open and Edit, leaving those of CheckBrowseMode to compare.
    R.Log.clear();
    DS->CheckBrowseMode();
    EXPECT_EQ(R.Log, (Steps{"BeforeCancel", "dsBrowse", "AfterCancel"}));
    // The cancel returned the dataset to browse, so a second edit is needed. This one is changed,
    // and so is posted.
    DS->Edit();
    DS->FieldByName("Name")->SetAsString("y");
    R.Log.clear();
    DS->CheckBrowseMode();
    EXPECT_EQ(R.Log, (Steps{"BeforePost", "dsBrowse", "AfterPost"}));
}
