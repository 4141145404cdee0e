// Text and image values against the local server: read on demand through BLOB streams,
// resolved to their base table, written by posting and read back by a second query.
#include "tests/query/LocalFixture.h"

#include "client/mvSQLConst.h"
#include "components/BlobStream.h"
#include "components/SQLUpdate.h"
#include "components/ServerErrors.h"
#include "components/UpdateParams.h"
#include "host/classes/Stream.h"
#include "host/db/FieldKinds.h"
#include "host/sysutils/Exceptions.h"

#include <cstdio>
#include <string>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

// Bytes of every value 0..255, repeated: zeros, quotes and invalid UTF-8 included.
std::string ImageBytes(std::size_t Size) {
    std::string Bytes(Size, '\0');
    // As 7 is odd, I * 7 runs through all 256 byte values in a block, and I / 256 shifts the next
    // block by one: byte 0 is 0 and byte 256 is 1. Neighbouring blocks therefore differ, and a
    // chunk that is lost, doubled or swapped with its neighbour shows up in the comparison.
    for (std::size_t I = 0; I < Size; ++I)
        Bytes[I] = static_cast<char>((I * 7 + I / 256) & 0xFF);
    return Bytes;
}

// Rows 1 and 2 are shared by the tests. Those that add a row use an id of their own (10, 11 or 50)
// and delete it at the end, and the file test puts row 1's image back.
class LocalBlob : public LocalQuery {
protected:
    static void SetUpTestSuite() {
        LocalQuery::SetUpTestSuite();
        Exec("create table docs (id int not null, body text null, pic image null)");
        Exec("create table notes (id int not null, note text null)");
        // The image holds a zero byte, a byte above 127 and 0x27, the quote character, each of
        // which a text-based transfer could spoil.
        Exec("insert into docs values (1, 'first body', 0x00FF27)");
        Exec("insert into docs values (2, null, null)");
        Exec("insert into notes values (1, 'a note')");
    }

    // The query becomes editable on docs only, with id as its key, so Sql must select id. The
    // parameters are set before Open. P ends with this function while the caller still edits and
    // posts, so this works only if the query keeps its own copy.
    static std::unique_ptr<TRowfeed> OpenEditable(const std::string& Sql) {
        auto Q = NewQuery(Sql);
        TUpdateParams P;
        P.KeyFields()->SetText("id");
        P.UpdateFields()->SetText("id\nbody\npic");
        P.SetTableName("docs");
        Q->SetUpdateParams(&P);
        Q->Open();
        return Q;
    }

    // Asks the server through a fresh query, so the answer cannot come from the record cache of
    // the query under test. A NULL and an empty text look alike here, since AsString gives an
    // empty string for both.
    static std::string ServerValue(int Id, const std::string& Column) {
        auto Check = NewQuery("select " + Column + " from docs where id = " + std::to_string(Id));
        Check->Open();
        return Check->FieldByName(Column)->AsString();
    }
};

TEST_F(LocalBlob, ValuesAreReadOnDemand) {
    auto Q = NewQuery("select id, body, pic from docs order by id");
    Q->Open();
    EXPECT_EQ(Q->FieldByName("body")->AsString(), "first body");
    // The length is given because the bytes start with zero, at which a plain C string would end.
    EXPECT_EQ(Q->FieldByName("pic")->AsString(), std::string("\x00\xFF\x27", 3));
    Q->Next();
    EXPECT_TRUE(Q->FieldByName("body")->IsNull());
    EXPECT_EQ(Q->FieldByName("body")->AsString(), "");
    EXPECT_EQ(static_cast<host::TBlobField*>(Q->FieldByName("pic"))->BlobSize(), 0);
}

// Chunks are the packet size less 100 bytes; odd read sizes cross every chunk boundary.
TEST_F(LocalBlob, AValueLargerThanAPacketReadsWholeInOddPieces) {
    const std::string Value = ImageBytes(100'003);
    // The value goes in as a hexadecimal literal, two digits a byte, so this test of reading does
    // not depend on writing BLOBs. C is unsigned because a negative char would give a negative
    // index into D.
    Exec("insert into docs values (50, null, 0x" + [&] {
        std::string Hex;
        static const char D[] = "0123456789ABCDEF";
        for (unsigned char C : Value) { Hex += D[C >> 4]; Hex += D[C & 15]; }
        return Hex;
    }() + ")");
    auto Q = NewQuery("select pic from docs where id = 50");
    Q->Open();
    auto Stream = Q->CreateBlobStream(Q->FieldByName("pic"), host::bmRead);
    ASSERT_EQ(Stream->Size(), static_cast<std::int64_t>(Value.size()));
    // Guards the test itself: with a packet larger than the value there would be no chunk boundary
    // to cross.
    EXPECT_GT(Stream->Size(), Conn->PacketSize());
    std::string Read;
    char Piece[997];
    // Read may return fewer bytes than asked for, so only N bytes are appended. In full pieces
    // that is 100 times 997 and a last one of 303.
    for (std::int64_t N; (N = Stream->Read(Piece, sizeof Piece)) > 0;)
        Read.append(Piece, static_cast<std::size_t>(N));
    EXPECT_EQ(Read, Value);
    Stream.reset();
    Exec("delete from docs where id = 50");
}

TEST_F(LocalBlob, UnicodeMemoAndLargeImageRoundTripThroughPosting) {
    // Mixes two- and three-byte characters, a four-byte one and a quote, so both a wrong character
    // conversion and missing quoting would change the text.
    const std::string Text = "Grüße, 日本語, emoji \xF0\x9F\x98\x80 and a quote ' here";
    const std::string Image = ImageBytes(5 * 1024 * 1024);
    {
        auto Q = OpenEditable("select id, body, pic from docs order by id");
        Q->Append();
        Q->FieldByName("id")->SetAsInteger(10);
        Q->FieldByName("body")->SetAsString(Text);
        Q->FieldByName("pic")->SetAsString(Image);
        Q->Post();
        // Before the server is asked, the query's own cached record must show the posted text.
        EXPECT_EQ(Q->FieldByName("body")->AsString(), Text);
    }
    EXPECT_EQ(ServerValue(10, "body"), Text);
    EXPECT_EQ(ServerValue(10, "pic"), Image);

    // A new query loads the row again, so the edit starts from values read from the server and not
    // from those just assigned.
    auto Q = OpenEditable("select id, body, pic from docs where id = 10");
    Q->Edit();
    Q->FieldByName("body")->SetAsString(Text + " edited");
    Q->Post();
    EXPECT_EQ(ServerValue(10, "body"), Text + " edited");
    EXPECT_EQ(ServerValue(10, "pic"), Image) << "an unchanged image is not written";
    Exec("delete from docs where id = 10");
}

struct ResolutionCase {
    const char* Sql;
    const char* BlobTableName;
    const char* Field;
    const char* Expected;
};

// Each way of finding the base table ends in the same value read.
TEST_F(LocalBlob, TheBaseTableIsFoundFromTheTextOrTheCatalogue) {
    // In the second case the qualifier n leads through the alias to notes. The third and fourth
    // name two tables but qualify no column, so the text cannot tell which table owns it and the
    // catalogue has to. In the fifth the FROM list ends at the join and leaves docs.
    const ResolutionCase Cases[] = {
        {"select body from docs where id = 1", "", "body", "first body"},
        {"select d.body, n.note from docs d, notes n where d.id = n.id", "", "note", "a note"},
        {"select body, note from docs, notes\r\nwhere docs.id = notes.id", "", "note", "a note"},
        {"select body, note from docs, notes where docs.id = notes.id", "", "body", "first body"},
        {"select body from docs d join notes n on d.id = n.id", "", "body", "first body"},
        {"select body from docs where id = 1", "docs", "body", "first body"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Sql);
        auto Q = NewQuery(C.Sql);
        Q->SetBlobTableName(C.BlobTableName);
        Q->Open();
        EXPECT_EQ(Q->FieldByName(C.Field)->AsString(), C.Expected);
    }
}

TEST_F(LocalBlob, AReadTheServerRefusesRaisesItsMessage) {
    auto Q = NewQuery("select body from docs where id = 1");
    Q->SetBlobTableName("nothere");
    // Opening succeeds even with a wrong table name, because the name is first used when the value
    // is read.
    Q->Open();
    try {
        (void)Q->FieldByName("body")->AsString();
        ADD_FAILURE() << "the server has no table nothere";
    } catch (const EmvSQLError& E) {
        EXPECT_NE(std::string(E.what()).find("nothere"), std::string::npos) << E.what();
    }
    // The same open query is read again without being reopened, so the failed read must leave both
    // its record and the connection intact.
    Q->SetBlobTableName("");
    EXPECT_EQ(Q->FieldByName("body")->AsString(), "first body") << "the process is usable again";
}

// The scan looks for FROM between blanks; a text written otherwise names no table for it.
TEST_F(LocalBlob, ATextWithoutFromHasNoTableToReadFrom) {
    auto Q = NewQuery("select body from[docs] where id = 1");
    Q->Open();
    try {
        (void)Q->FieldByName("body")->AsString();
        ADD_FAILURE() << "no FROM in the text";
    } catch (const EmvSQLError&) {
        // Handlers are tried in order. This one stands first so that a server error is not taken
        // for the name-resolution error, which the handler below accepts.
        ADD_FAILURE() << "resolution fails before the server is asked";
    } catch (const host::EDatabaseError& E) {
        EXPECT_NE(std::string(E.what()).find(mvSQLConst::SUnableToResolveName), std::string::npos) << E.what();
    }
    EXPECT_THROW((void)Q->FieldByName("body")->AsString(), EmvSQLError)
        << "the bare name goes to the server the second time";
}

TEST_F(LocalBlob, FilesLoadIntoAndSaveFromAField) {
    const std::string Path = Dir + "/picture.bin";
    const std::string Image = ImageBytes(70'000);
    {
        host::TMemoryStream File;
        File.WriteBuffer(Image.data(), static_cast<std::int64_t>(Image.size()));
        File.SaveToFile(Path);
    }
    auto Q = OpenEditable("select id, body, pic from docs where id = 1");
    // The cast is unchecked and relies on pic being an image column, which gives a BLOB field.
    auto* Pic = static_cast<host::TBlobField*>(Q->FieldByName("pic"));
    Q->Edit();
    Pic->LoadFromFile(Path);
    Q->Post();
    EXPECT_EQ(ServerValue(1, "pic"), Image);
    // The file is removed first, so SaveToFile has to create it and the bytes compared below
    // cannot be left over from the first write.
    std::remove(Path.c_str());
    Pic->SaveToFile(Path);
    host::TMemoryStream Saved;
    Saved.LoadFromFile(Path);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Saved.Memory()), Saved.Bytes().size()), Image);
    // Puts the three original bytes back, because the test of reading on demand expects them in
    // row 1 whatever order the tests run in.
    Q->Edit();
    Pic->SetAsString(std::string("\x00\xFF\x27", 3));
    Q->Post();
}

}  // namespace

namespace {

// The same values through an update object's statements, which carry them as parameters.
TEST_F(LocalBlob, UnicodeMemoAndLargeImageRoundTripThroughAnUpdateObject) {
    const std::string Text = "Ærø, Ελληνικά, \xF0\x9F\x93\x84 'quoted'";
    // The three extra bytes make the size 5242883, an odd number, so the value does not end on an
    // even block.
    const std::string Image = ImageBytes(5 * 1024 * 1024 + 3);
    // Declared before the query and so destroyed after it, which keeps the object valid for as
    // long as the query may use it.
    TSQLUpdate Update(nullptr);
    Update.InsertSQL()->SetText("insert into docs (id, body, pic) values (:id, :body, :pic)");
    Update.ModifySQL()->SetText("update docs set body = :body, pic = :pic where id = :OLD_id");
    // No row has this id yet, so the query opens empty and its only record is the one appended.
    auto Q = NewQuery("select id, body, pic from docs where id = 11");
    Q->SetUpdateObject(&Update);
    Q->Open();
    Q->Append();
    Q->FieldByName("id")->SetAsInteger(11);
    Q->FieldByName("body")->SetAsString(Text);
    Q->FieldByName("pic")->SetAsString(Image);
    Q->Post();
    EXPECT_EQ(ServerValue(11, "body"), Text);
    EXPECT_EQ(ServerValue(11, "pic"), Image);

    // Only body is edited, yet the update statement sets pic as well. The unchanged image
    // therefore has to be passed along as a parameter, or this post would overwrite it.
    Q->Edit();
    Q->FieldByName("body")->SetAsString(Text + Text);
    Q->Post();
    EXPECT_EQ(Q->FieldByName("body")->AsString(), Text + Text);
    EXPECT_EQ(ServerValue(11, "body"), Text + Text);
    EXPECT_EQ(ServerValue(11, "pic"), Image);
    // Unlinks the object while both still exist, once nothing more is to be posted.
    Q->SetUpdateObject(nullptr);
    Exec("delete from docs where id = 11");
}

}  // namespace
