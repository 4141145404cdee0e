// BLOB streams and base-table resolution against the scripted provider: the exact READTEXT
// and catalogue statements, the chunk size taken from the packet size, what is read once
// and kept, the three stream modes in an edit, and the failures.
#include "tests/query/ScriptedFixture.h"

#include "components/BlobStream.h"
#include "components/ServerErrors.h"
#include "host/db/FieldKinds.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/ShowException.h"

#include <algorithm>

using namespace rowfeed;
using query_test::ScriptedQuery;

namespace {

// Tests BLOB fields by scripting the database library: results, text and return codes are queued
// first, and the recorded library calls are compared afterwards. OpenDocs queues a one-row result
// and opens the query; the text for a later READTEXT is queued separately with PushText.
// ClearCalls usually sits between opening and reading, so that only the calls caused by the read
// are examined. The writing tests switch on LocalEdit, and their streams hand the value to the
// field when they are destroyed.
class ScriptedBlob : public ScriptedQuery {
protected:
    // id and body; body holds Body, or NULL when it is unset.
    void OpenDocs(const std::string& Sql, std::optional<std::string> Body) {
        Q->SQL()->SetText(Sql);
        scripted::TResult R;
        R.Columns = {{"id", mvSQLdb::SQLINT4, 4, 7, false, false}, {"body", mvSQLdb::SQLTEXT, 16, 19, true, true}};
        R.Rows.push_back({scripted::Int4(1), Body});
        // The result must be queued before Open, which consumes it.
        PushForNewProcess({R});
        Q->Open();
    }

    // The cast is unchecked and relies on body being declared as SQLTEXT in OpenDocs.
    host::TBlobField& Body() { return *static_cast<host::TBlobField*>(Q->FieldByName("body")); }

    // The calls of one entry point, without the process they were made on.
    static std::vector<std::string> ArgsOf(const std::string& EntryPoint) {
        std::vector<std::string> Args;
        for (const std::string& Call : scripted::CallsOf(EntryPoint))
            Args.push_back(Call.substr(Call.find(", ") + 2));
        return Args;
    }
    static std::vector<std::string> Commands() { return ArgsOf("dbcmd"); }

    // Moves to the start before reading, so the result does not depend on where the stream stood.
    static std::string ReadAll(host::TStream& S) {
        std::string Bytes(static_cast<std::size_t>(S.Size()), '\0');
        S.SetPosition(0);
        S.ReadBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
        return Bytes;
    }
};

// The text pointer in hex as it appears in the READTEXT command: 32 digits, or 16 bytes.
const std::string Pointer = "0x" + std::string(32, '1');

// Reported is what dbgetpacket answers, Stored the size the connection keeps from it, and ChunkArg
// the length then passed to dbreadtext.
struct PacketCase {
    long long Reported;
    int Stored;
    const char* ChunkArg;
};

TEST_F(ScriptedBlob, AValueIsReadInChunksOfThePacketSizeLessAHundred) {
    // 4096 less 100 gives 3996. A reported 0 is replaced by 8192, which gives 8092.
    const PacketCase Cases[] = {{4096, 4096, "3996"}, {0, 8192, "8092"}};
    const std::string Value(10000, 'v');
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Reported);
        Conn->SetPacketSize(0);  // as on a connection that has read no value yet
        scripted::SetReturn("dbgetpacket", C.Reported);
        OpenDocs("select id, body from docs where id = 1", Value);
        scripted::PushText(Value);
        scripted::ClearCalls();
        EXPECT_EQ(Body().AsString(), Value);
        EXPECT_EQ(Conn->PacketSize(), C.Stored);
        const auto Cmds = Commands();
        ASSERT_GE(Cmds.size(), 2u);
        // The statement goes out in two pieces: the column first, then the pointer, the offset 0
        // and the full length of 10000.
        EXPECT_EQ(Cmds[0], "'READTEXT docs.body')");
        EXPECT_EQ(Cmds[1], "' " + Pointer + " 0 10000')");
        // The requested length stays the same for the last, shorter chunk.
        for (const std::string& Chunk : ArgsOf("dbreadtext"))
            EXPECT_EQ(Chunk, std::string(C.ChunkArg) + ")");
        // The value takes several chunks, but the packet size is asked for once and then kept on
        // the connection.
        EXPECT_EQ(scripted::CallsOf("dbgetpacket").size(), 1u);
    }
}

TEST_F(ScriptedBlob, AValueIsAskedForOnceAndTheProcessLeftClean) {
    OpenDocs("select id, body from docs where id = 1", std::string("abc"));
    scripted::PushText("abc");
    scripted::ClearCalls();
    EXPECT_EQ(Body().AsString(), "abc");
    // The text was queued once, so the second read has to be answered from what the first one
    // kept.
    EXPECT_EQ(Body().AsString(), "abc");
    const auto Cmds = Commands();
    EXPECT_EQ(std::count_if(Cmds.begin(), Cmds.end(), [](const std::string& C) { return C.find("READTEXT") != std::string::npos; }), 1);
    EXPECT_EQ(Cmds.back(), "'SELECT 'EOB' ')");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // last call is a dbresults.
    EXPECT_EQ(scripted::Calls().back().rfind("dbresults(", 0), 0u) << "every result read before the process goes back";
}

TEST_F(ScriptedBlob, ANullValueGivesAnEmptyStreamThatStoresNothing) {
    OpenDocs("select id, body from docs where id = 1", std::nullopt);
    int Changes = 0;
    Body().OnChange = [&](host::TField&) { ++Changes; };
    scripted::ClearCalls();
    {
        auto Stream = Q->CreateBlobStream(&Body(), host::bmRead);
        auto& Blob = static_cast<TBlobStream&>(*Stream);
        EXPECT_EQ(Blob.Size(), 0);
        EXPECT_FALSE(Blob.Opened());
        // Truncating a read stream must not mark it as modified, or closing it would write to the
        // field.
        Blob.Truncate();
        EXPECT_FALSE(Blob.Modified());
    }
    EXPECT_EQ(Changes, 0);
    EXPECT_TRUE(Commands().empty()) << "the server is not asked";
}

TEST_F(ScriptedBlob, AFailingReadtextCancelsAndRaises) {
    OpenDocs("select id, body from docs where id = 1", std::string("abc"));
    // The failure is queued after opening, so it hits the read of the value.
    scripted::PushReturn("dbreadtext", -1);
    scripted::ClearCalls();
    try {
        (void)Body().AsString();
        ADD_FAILURE() << "dbreadtext failed";
    } catch (const EmvSQLError&) {
        ADD_FAILURE() << "the library's failure, not the server's";
    } catch (const host::EDatabaseError& E) {
        EXPECT_NE(std::string(E.what()).find("Error reading blob data (dbreadtext)"), std::string::npos);
    }
    // The unread rest is cancelled exactly once, and the command text is dropped from the buffer.
    EXPECT_EQ(scripted::CallsOf("dbcancel").size(), 1u);
    EXPECT_FALSE(scripted::CallsOf("dbfreebuf").empty());
}

TEST_F(ScriptedBlob, ARefusedReadtextRaisesTheServersMessage) {
    OpenDocs("select id, body from docs where id = 1", std::string("abc"));
    // The message arrives while dbsqlexec is running and the call then returns FAIL. The exception
    // must carry the server's text and not just report that the call failed.
    scripted::OnCall("dbsqlexec", [] {
        scripted::SendServerMessage(nullptr, 7123, 1, 16, "Invalid text pointer value.");
    });
    scripted::PushReturn("dbsqlexec", mvSQLdb::FAIL);
    try {
        (void)Body().AsString();
        ADD_FAILURE() << "the server refused the statement";
    } catch (const EmvSQLError& E) {
        EXPECT_NE(std::string(E.what()).find("Invalid text pointer value."), std::string::npos) << E.what();
    }
}

// The name READTEXT is sent for, found without asking the server's catalogue.
TEST_F(ScriptedBlob, TheBaseTableComesFromTheTextWhereItCan) {
    struct Case {
        const char* Sql;
        const char* BlobTableName;
        const char* Statement;
    };
    // A single table needs no qualifier, and an alias such as d is replaced by docs, even across a
    // line break. A qualifier that is already a table name stays, and x, which matches nothing in
    // the FROM list, is used as written. A set BlobTableName wins over the text.
    const Case Cases[] = {
        {"select id, body from docs where id = 1", "", "'READTEXT docs.body')"},
        {"select d.id, d.body from docs d, notes n where d.id = n.id", "", "'READTEXT docs.body')"},
        {"select n.id, notes.body from docs d, notes where d.id = 1", "", "'READTEXT notes.body')"},
        {"select x.body, id from docs d, notes n", "", "'READTEXT x.body')"},
        {"select id, body from docs\r\n  d join notes n on d.id = n.id", "", "'READTEXT docs.body')"},
        {"select id, body from docs", "archive", "'READTEXT archive.body')"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Sql);
        // One query object serves all cases, so it is closed before its text and table name
        // change.
        Q->Close();
        Q->SetBlobTableName(C.BlobTableName);
        OpenDocs(C.Sql, std::string("abc"));
        scripted::PushText("abc");
        scripted::ClearCalls();
        EXPECT_EQ(Body().AsString(), "abc");
        const auto Cmds = Commands();
        ASSERT_FALSE(Cmds.empty());
        EXPECT_EQ(Cmds.front(), C.Statement) << "no catalogue query before it";
    }
}

// Only fields without a qualifier send the catalogue query; it names every table and every
// BLOB field, each quote doubled so that a name cannot end its literal.
TEST_F(ScriptedBlob, TheCatalogueAnswersForAFieldWithoutQualifier) {
    // With two tables and a bare body the text cannot settle the owner. The second name contains a
    // quote to exercise the doubling.
    OpenDocs("select id, body from docs, [o'x]", std::string("abc"));
    scripted::TResult Catalogue;
    Catalogue.Columns = {{"name", mvSQLdb::SQLCHAR, 30, 2, true, false}, {"name", mvSQLdb::SQLCHAR, 30, 2, true, false}};
    // The answer pairs the column with its table, and here it assigns body to the second one.
    Catalogue.Rows.push_back({std::string("body"), std::string("[o'x]")});
    PushForNewProcess({Catalogue});  // the base process opens for the catalogue query
    scripted::PushText("abc");
    scripted::ClearCalls();
    EXPECT_EQ(Body().AsString(), "abc");
    // The quote is doubled inside the literal, [o''x], but not in the READTEXT line, where the
    // name is an identifier.
    const std::vector<std::string> Expected = {
        "'select c.name,o.name from sysobjects o, syscolumns c ')",
        "'where c.id=o.id ')",
        "'and (o.name='docs' ')",
        "'or o.name='[o''x]' ')",
        "') and (')",
        "'c.name='body' ')",
        "')')",
        "'READTEXT [o'x].body')",
    };
    const auto Cmds = Commands();
    ASSERT_GE(Cmds.size(), Expected.size());
    EXPECT_EQ(std::vector<std::string>(Cmds.begin(), Cmds.begin() + static_cast<long>(Expected.size())), Expected);
}

TEST_F(ScriptedBlob, WriteStreamsReplaceTheValueAndReadWriteStartsEmpty) {
    Q->SetOptions(TOption{LocalEdit});
    OpenDocs("select id, body from docs where id = 1", std::string("old"));
    int Changes = 0;
    Body().OnChange = [&](host::TField&) { ++Changes; };
    Q->Edit();
    {
        // The record holds "old", yet the stream starts at size 0 and the server is not asked for
        // the value.
        auto S = Q->CreateBlobStream(&Body(), host::bmReadWrite);
        EXPECT_EQ(S->Size(), 0) << "a field not changed in this edit";
    }
    EXPECT_EQ(Changes, 0);
    // The lengths fall from long to short to empty, so a leftover tail of the previous value would
    // show up.
    for (const std::string Value : {"a longer value", "short", ""}) {
        SCOPED_TRACE(Value);
        {
            auto S = Q->CreateBlobStream(&Body(), host::bmWrite);
            S->WriteBuffer(Value.data(), static_cast<std::int64_t>(Value.size()));
        }
        EXPECT_TRUE(Body().Modified());
        EXPECT_EQ(Body().AsString(), Value);
        auto S = Q->CreateBlobStream(&Body(), host::bmReadWrite);
        EXPECT_EQ(ReadAll(*S), Value) << "a changed field reads its new value in read-write mode";
    }
    EXPECT_GE(Changes, 3);
    Q->Post();
    EXPECT_EQ(Body().AsString(), "");
}

TEST_F(ScriptedBlob, WritingOutsideAnEditIsRefusedAndChangesNothing) {
    Q->SetOptions(TOption{LocalEdit});
    OpenDocs("select id, body from docs where id = 1", std::string("old"));
    // The queued text is meant for the last read, which shows that the refused writes left the
    // value alone.
    scripted::PushText("old");
    EXPECT_THROW(Body().SetAsString("new"), host::EDatabaseError);
    EXPECT_THROW(Q->CreateBlobStream(&Body(), host::bmReadWrite), host::EDatabaseError);
    // A field that is not a BLOB is refused even for reading.
    EXPECT_THROW(Q->CreateBlobStream(Q->FieldByName("id"), host::bmRead), host::EDatabaseError);
    EXPECT_EQ(Body().AsString(), "old");
}

TEST_F(ScriptedBlob, AWriteStreamOutlivingItsRecordStoresNothing) {
    Q->SetOptions(TOption{LocalEdit});
    OpenDocs("select id, body from docs where id = 1", std::string("old"));
    int Changes = 0;
    Body().OnChange = [&](host::TField&) { ++Changes; };
    Q->Edit();
    auto S = Q->CreateBlobStream(&Body(), host::bmWrite);
    S->WriteBuffer("new", 3);
    // The count restarts here, so only changes made by Cancel, Close or the stream's end would be
    // seen.
    Changes = 0;
    Q->Cancel();
    Q->Close();
    // The stream goes last, when the edit is cancelled and the query closed, so it has no record
    // left to store into.
    S.reset();
    EXPECT_EQ(Changes, 0);
}

// An error from a field-change handler cannot leave the destructor; it is shown instead.
TEST_F(ScriptedBlob, AnErrorOfTheChangeEventIsShownNotThrown) {
    Q->SetOptions(TOption{LocalEdit});
    OpenDocs("select id, body from docs where id = 1", std::string("old"));
    std::string Shown;
    // The display function captures the local Shown by reference. The previous one is therefore
    // kept and put back before the test ends.
    const auto Previous = host::SetExceptionDisplay([&](const std::exception& E) { Shown = E.what(); });
    Body().OnChange = [](host::TField&) { throw host::Exception("handler failed"); };
    Q->Edit();
    // The reset destroys the stream inside the checked expression. Destructors are noexcept by
    // default, so an escaping exception would end the program.
    EXPECT_NO_THROW(Q->CreateBlobStream(&Body(), host::bmWrite).reset());
    host::SetExceptionDisplay(Previous);
    EXPECT_EQ(Shown, "handler failed");
}

}  // namespace
