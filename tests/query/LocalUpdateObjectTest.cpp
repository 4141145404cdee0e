// Writing posted edits, inserts and deletes through an update object against the local
// server: the statements the application wrote are filled from the record (:name the value
// as posted, :OLD_name the value as read), run in the update object's own queries, and a
// statement that changes no row fails the post as a generated one does.
#include "tests/query/LocalFixture.h"

#include "client/mvSQLConst.h"
#include "components/SQLUpdate.h"
#include "host/classes/Stream.h"
#include "host/db/DBError.h"
#include "host/db/Field.h"
#include "host/sysutils/Exceptions.h"

#include <string>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

// The tables are made once for all tests, and these tests do post to the server. Each one
// therefore works on an id of its own, and a new test needs an id that no other uses. The update
// object is made afresh for each test, so changed statements do not carry over.
class LocalUpdateObject : public LocalQuery {
protected:
    static void SetUpTestSuite() {
        LocalQuery::SetUpTestSuite();
        Exec("create table uo (id int not null, a int null, note varchar(20) null, m text null, "
             "v varbinary(20) null, owner int null)");
        Exec("create table person (pid int not null, pname varchar(20) not null)");
        Exec("insert into person values (1, 'Ada')");
        for (int Id = 1; Id <= 9; ++Id)
            Exec("insert into uo (id, a, note, owner) values (" + std::to_string(Id) + ", 1, 'n', 1)");
    }

    // These texts are the defaults; a test that needs another statement sets it before the query
    // for that kind is first made, because later changes need SQLChanged. The modify and delete
    // statements find their row by :OLD_id, so an edited id does not lose it.
    void SetUp() override {
        Update = std::make_unique<TSQLUpdate>(nullptr);
        Update->ModifySQL()->SetText("update uo set a = :a, note = :note where id = :OLD_id");
        Update->InsertSQL()->SetText("insert into uo (id, a, note) values (:id, :a, :note)");
        Update->DeleteSQL()->SetText("delete from uo where id = :OLD_id");
    }

    // An id that is not in the table gives an open but empty result, which is how the insert test
    // starts. The update object is owned by the fixture, and the query is only linked to it.
    std::unique_ptr<TRowfeed> OpenRow(int Id) {
        auto Q = NewQuery("select id, a, note from uo where id = " + std::to_string(Id));
        Q->SetUpdateObject(Update.get());
        Q->Open();
        return Q;
    }

    // The server's row of Id as "a/note", or "<none>".
    static std::string ServerRow(int Id) {
        // A separate query reads the row anew, so the result shows what reached the server and not
        // what the edited query has cached.
        auto Check = NewQuery("select a, note from uo where id = " + std::to_string(Id));
        Check->Open();
        if (Check->IsEmpty())
            return "<none>";
        auto Text = [&](const char* Name) {
            host::TField* F = Check->FieldByName(Name);
            return F->IsNull() ? std::string("<null>") : F->AsString();
        };
        return Text("a") + "/" + Text("note");
    }

    std::unique_ptr<TSQLUpdate> Update;
};

TEST_F(LocalUpdateObject, AModifyFindsTheRowByItsOldKeyAndWritesTheNewValues) {
    auto Q = OpenRow(7);
    Q->Edit();
    Q->FieldByName("a")->SetAsInteger(2);
    // The statement does not assign id, so the server's row stays 7 even though the record now
    // holds 70.
    Q->FieldByName("id")->SetAsInteger(70);   // the key changed too: the row is found by 7
    Q->Post();
    EXPECT_EQ(ServerRow(7), "2/n");
    EXPECT_EQ(Q->State(), host::dsBrowse);
    // GetQuery returns the query the post ran, with its parameters still filled: :a has the posted
    // 2 and :OLD_id the 7 that was read.
    TParams& Params = *Update->GetQuery(host::ukModify)->Params();
    EXPECT_EQ(Params.ParamByName("a").GetAsInteger(), 2);
    EXPECT_EQ(Params.ParamByName("OLD_id").GetAsInteger(), 7);
    EXPECT_TRUE(Params.ParamByName("OLD_id").Bound());
}

TEST_F(LocalUpdateObject, InsertModifyAndDeleteOfOneSessionEachRunTheirStatement) {
    auto Q = OpenRow(100);
    ASSERT_TRUE(Q->IsEmpty());
    Q->Insert();
    Q->FieldByName("id")->SetAsInteger(100);
    Q->FieldByName("a")->SetAsInteger(5);
    Q->FieldByName("note")->SetAsString("new");
    Q->Post();
    EXPECT_EQ(ServerRow(100), "5/new");

    // The record is edited without being read again, so the values just posted must now count as
    // its old ones: :OLD_id has to be 100 for this update and for the delete below to find the
    // row.
    Q->Edit();
    Q->FieldByName("note")->Clear();
    Q->Post();
    EXPECT_EQ(ServerRow(100), "5/<null>");

    Q->Delete();
    EXPECT_EQ(ServerRow(100), "<none>");
    EXPECT_TRUE(Q->IsEmpty());
}

TEST_F(LocalUpdateObject, AParameterNamingNoFieldKeepsTheValueTheApplicationGave) {
    Update->ModifySQL()->SetText("update uo set a = :a, note = :stamp where id = :OLD_id");
    auto Q = OpenRow(6);
    // No field is called stamp, so filling the parameters from the record leaves this one alone.
    // GetQuery needs the link to a query, so this comes after OpenRow, and it must come before
    // Post.
    Update->GetQuery(host::ukModify)->ParamByName("stamp")->SetAsString("by app");
    Q->Edit();
    Q->FieldByName("a")->SetAsInteger(3);
    Q->Post();
    EXPECT_EQ(ServerRow(6), "3/by app");
}

TEST_F(LocalUpdateObject, AStatementThatChangesNoRowFailsThePostOrEndsItSilently) {
    // No row has id -1, so the server runs these statements without an error of its own; the
    // failure comes from the count of changed rows being zero.
    Update->ModifySQL()->SetText("update uo set a = :a where id = -1");
    Update->DeleteSQL()->SetText("delete from uo where id = -1");
    auto Q = OpenRow(5);
    Q->Edit();
    Q->FieldByName("a")->SetAsInteger(9);
    try {
        Q->Post();
        ADD_FAILURE() << "no row was changed";
    } catch (const host::EDatabaseError& E) {
        EXPECT_NE(std::string(E.what()).find(mvSQLConst::SUpdateFailed), std::string::npos) << E.what();
    }
    // The failed post leaves the record in edit state with its changes, which is why the same edit
    // can be posted again below without another Edit.
    EXPECT_EQ(Q->State(), host::dsEdit);
    EXPECT_EQ(ServerRow(5), "1/n");

    std::string Handed;
    // With a handler set, the error goes to it first. Answering daAbort makes Post raise EAbort in
    // place of the database error, and the handler still sees the original message.
    Q->OnUpdateError = [&](host::TDataSet&, host::EDatabaseError& E, host::TDataAction& Action) {
        Handed = E.what();
        Action = host::daAbort;
    };
    EXPECT_THROW(Q->Post(), host::EAbort);
    EXPECT_NE(Handed.find(mvSQLConst::SUpdateFailed), std::string::npos) << Handed;
    Q->Cancel();

    // Without the handler the failed delete raises the database error itself again.
    Q->OnUpdateError = nullptr;
    EXPECT_THROW(Q->Delete(), host::EDatabaseError);
    EXPECT_EQ(Q->CachedRecordCount(), 1) << "a failed delete keeps the record";
}

TEST_F(LocalUpdateObject, AChangedStatementReachesItsQueryOnlyThroughSQLChanged) {
    auto Q = OpenRow(4);
    Q->Edit();
    Q->FieldByName("a")->SetAsInteger(2);
    Q->Post();
    ASSERT_EQ(ServerRow(4), "2/n");

    // The first post has already made the modify query, so the new text does not reach it yet.
    // Calling SQLChanged with the insert statement or with an unrelated object leaves it as it
    // was: a = 3 is stored as 3, not 30.
    Update->ModifySQL()->SetText("update uo set a = :a * 10 where id = :OLD_id");
    Update->SQLChanged(Update->InsertSQL());
    Update->SQLChanged(Q.get());
    Q->Edit();
    Q->FieldByName("a")->SetAsInteger(3);
    Q->Post();
    EXPECT_EQ(ServerRow(4), "3/n") << "the query keeps the text it was made with";

    // Naming the modify statement itself passes the new text on, so 4 is now stored as 40.
    Update->SQLChanged(Update->ModifySQL());
    Q->Edit();
    Q->FieldByName("a")->SetAsInteger(4);
    Q->Post();
    EXPECT_EQ(ServerRow(4), "40/n");
}

TEST_F(LocalUpdateObject, AQueryJoiningTwoTablesWritesTheTableItsStatementNames) {
    auto Q = NewQuery("select u.id, u.a, p.pname from uo u join person p on p.pid = u.owner where u.id = 3");
    Update->ModifySQL()->SetText("update uo set a = :a where id = :OLD_id");
    Q->SetUpdateObject(Update.get());
    Q->Open();
    Q->Edit();
    Q->FieldByName("a")->SetAsInteger(8);
    // The field can be edited, but the statement has no parameter for it, so the post leaves the
    // person table alone.
    Q->FieldByName("pname")->SetAsString("not written");
    Q->Post();
    EXPECT_EQ(ServerRow(3), "8/n");
    auto Person = NewQuery("select pname from person where pid = 1");
    Person->Open();
    EXPECT_EQ(Person->FieldByName("pname")->AsString(), "Ada");
}

TEST_F(LocalUpdateObject, WithoutAQueryTheStatementsCannotRun) {
    TSQLUpdate Alone(nullptr);
    // The statement has no where clause, so if any of the three calls ran it, row 1 would read 0/n
    // instead of 1/n.
    Alone.ModifySQL()->SetText("update uo set a = 0");
    EXPECT_THROW(Alone.GetQuery(host::ukModify), host::EDatabaseError);
    EXPECT_THROW(Alone.ExecSQL(host::ukModify), host::EDatabaseError);
    EXPECT_THROW(Alone.Apply(host::ukModify), host::EDatabaseError);
    EXPECT_EQ(ServerRow(1), "1/n");
}

TEST_F(LocalUpdateObject, DestroyingTheUpdateObjectUnlinksItFromItsQuery) {
    auto Q = OpenRow(2);
    ASSERT_EQ(Update->GetDataSet(), Q.get());
    // Both orders of destruction are tried: here the update object goes first and the query must
    // drop its pointer; below the query goes first and the update object must drop its own. A
    // pointer left behind would dangle.
    Update.reset();
    EXPECT_EQ(Q->UpdateObject(), nullptr);
    auto Other = std::make_unique<TSQLUpdate>(nullptr);
    Q->SetUpdateObject(Other.get());
    Q.reset();
    EXPECT_EQ(Other->GetDataSet(), nullptr);
}

}  // namespace

namespace {

// A memo field's own value needs the query's BLOB stream; the memo here comes from a
// parameter the application fills, which makes the statement run prepared.
TEST_F(LocalUpdateObject, AMemoAndAVarbinaryValuePostThroughTheUpdateObject) {
    Update->InsertSQL()->SetText("insert into uo (id, m, v) values (:id, :text, :v)");
    auto Q = NewQuery("select id, v from uo where id = 200");
    Q->SetUpdateObject(Update.get());
    Q->Open();
    // The memo is 9001 characters, past the 8000 a varchar can hold, and ends in a different
    // character. It is set before the post, which leaves it alone because the query has no field
    // called text.
    Update->GetQuery(host::ukInsert)->ParamByName("text")->SetAsMemo(std::string(9000, 'm') + "!");
    Q->Insert();
    Q->FieldByName("id")->SetAsInteger(200);
    // The explicit length of 3 is needed because the value contains a zero byte, at which a plain
    // C string would end.
    Q->FieldByName("v")->SetAsString(std::string("\x01\x00\x02", 3));
    Q->Post();
    TRowfeed& Insert = *Update->GetQuery(host::ukInsert);
    EXPECT_TRUE(Insert.Prepared()) << "a memo parameter runs prepared";
    EXPECT_EQ(Insert.ParamByName("v")->DataType(), ftVarBytes) << "a varbinary column's value goes as varbinary";

    auto Check = NewQuery("select datalength(m) as ml, v from uo where id = 200");
    Check->Open();
    EXPECT_EQ(Check->FieldByName("ml")->AsInteger(), 9001) << "the memo arrives whole";
    EXPECT_EQ(Check->FieldByName("v")->AsString().substr(0, 3), std::string("\x01\x00\x02", 3));
}

}  // namespace

namespace {

// Memo values are set and read through the query's BLOB stream over the record.
TEST_F(LocalUpdateObject, ThePostedMemoAndNotItsOldValueBecomesTheRecordsCachedValue) {
    TRowfeed Q(nullptr);
    Q.SetSQLServer(Conn.get());
    Q.SQL()->SetText("select id, m from uo where id = 300");
    // The server stores the text in capitals, so reading back "first text" shows that the record
    // keeps the value as posted and does not fetch it again.
    Update->InsertSQL()->SetText("insert into uo (id, m) values (:id, upper(:m))");
    // The condition on :OLD_m is true for every value. It is there so that the statement has
    // parameters for both the new and the old memo, and the post must keep the right one in the
    // record.
    Update->ModifySQL()->SetText("update uo set m = :m where id = :OLD_id and (:OLD_m is null or 1 = 1)");
    Q.SetUpdateObject(Update.get());
    Q.Open();
    Q.Insert();
    Q.FieldByName("id")->SetAsInteger(300);
    Q.FieldByName("m")->SetAsString("first text");
    Q.Post();
    EXPECT_EQ(Q.FieldByName("m")->AsString(), "first text");

    Q.Edit();
    Q.FieldByName("m")->SetAsString("second text");
    Q.Post();
    EXPECT_EQ(Q.FieldByName("m")->AsString(), "second text") << "the old value's marker is not what the record holds";
    auto Check = NewQuery("select datalength(m) as n from uo where id = 300");
    Check->Open();
    // "second text" has 11 characters and "first text" 10, so the length tells which of the two
    // the server holds.
    EXPECT_EQ(Check->FieldByName("n")->AsInteger(), 11);
}

}  // namespace
