// Bulk load over the wire: INSERT BULK and the bulk-load message built byte by byte as bulk
// copy clients send them, then FreeTDS's freebcp copying a table of every type out and back
// in, a query out, and a bad file.
#include "server/protocol/Packet.h"
#include "server/protocol/Wire.h"
#include "tests/server/DbLib.h"
#include "tests/server/TdsClient.h"
#include "tests/server/TestServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>

namespace rowfeed::server::test {
namespace {

using protocol::PacketType;
using protocol::put_u16_le;
using protocol::put_u32_le;
using protocol::put_u8;

// The collation bytes that end a varchar or text TYPE_INFO. The length is spelled out because the
// last byte is zero, which a string built from the bare literal would lose.
const std::string collation("\x09\x04\xD0\x24\x00", 5);

// Puts a zero byte after each character, which makes UTF-16LE of ASCII: "tb" becomes 74 00 62 00.
// Lengths written in front of such names count characters, not these bytes.
std::string ucs2(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// One column of the load: its TYPE_INFO and whether it is a text column (which carries its
// table's name in the metadata and a text pointer with each value).
struct Column {
    std::string name;
    std::string type_info;
    bool text = false;
};

// 0x26 is the nullable integer type, here of at most 4 bytes. Its values carry their own length
// byte, so a test can send NULL even for the NOT NULL id column.
Column int_column(const std::string& name) { return {name, "\x26\x04", false}; }
// The size is the column's limit in bytes, two bytes long on the wire: size 5 gives A7 05 00 and
// then the collation.
Column varchar_column(const std::string& name, std::uint16_t size) {
    std::string t("\xA7");
    put_u16_le(t, size);
    return {name, t + collation, false};
}
// 0x11 is the largest storage size, 17 bytes; a value may be shorter, as the 5-byte ones of
// decimal_value are.
Column decimal_column(const std::string& name, std::uint8_t precision, std::uint8_t scale) {
    std::string t("\x6A\x11");
    put_u8(t, precision);
    put_u8(t, scale);
    return {name, t, false};
}
// The true at the end makes bulk_message write a table name after the TYPE_INFO, which the wire
// format wants for text columns.
Column text_column(const std::string& name) {
    std::string t("\x23");
    put_u32_le(t, 0x7FFFFFFF);
    return {name, t + collation, true};
}

// The length byte, then the value in little-endian order: 1 becomes 04 01 00 00 00. The cast sends
// a negative number as its two's complement.
std::string int_value(std::int32_t v) {
    std::string out("\x04");
    put_u32_le(out, static_cast<std::uint32_t>(v));
    return out;
}
// A two-byte length and the bytes. The column's size is not checked here, so a test can send a
// value that is too long.
std::string varchar_value(const std::string& v) {
    std::string out;
    put_u16_le(out, static_cast<std::uint16_t>(v.size()));
    return out + v;
}
// A decimal as its unscaled magnitude, for example 12345 at scale 2 for 123.45.
std::string decimal_value(std::uint32_t unscaled) {
    // Length 5 covers the sign byte, where 1 means positive, and four bytes of magnitude. 12345 is
    // 0x3039, so it goes out as 05 01 39 30 00 00.
    std::string out("\x05\x01");
    put_u32_le(out, unscaled);
    return out;
}
std::string text_value(const std::string& v) {
    // 0x10 is the length of the text pointer: 16 bytes of it and 8 of timestamp follow, all
    // filler, and then the data's own length. A NULL text is a single zero in place of the pointer
    // length, which the rows below write as std::string(1, '\0').
    std::string out("\x10");
    out += std::string(16, '\xFF') + std::string(8, '\xFF');
    put_u32_le(out, static_cast<std::uint32_t>(v.size()));
    return out + v;
}
// A length of FFFF means NULL; a length of zero would be an empty string.
const std::string null_varchar("\xFF\xFF", 2);
// A zero length byte is NULL for integers and decimals alike, so the tests use this for the amount
// column too. Without the explicit length the string would be empty.
const std::string null_int("\x00", 1);

// Builds the column metadata, the rows and, if asked, a closing DONE. Row bytes are taken as they
// come and not checked against the columns, which lets the failure tests send rows that do not
// fit.
std::string bulk_message(const std::vector<Column>& columns, const std::vector<std::string>& rows,
                         bool with_done = true) {
    std::string out("\x81");
    put_u16_le(out, static_cast<std::uint16_t>(columns.size()));
    for (const auto& c : columns) {
        put_u32_le(out, 0);
        put_u16_le(out, 0x09);
        out += c.type_info;
        if (c.text) {
            // The table name's length in characters, so it must change together with the name on
            // the next line.
            put_u16_le(out, 2);
            out += ucs2("tb");
        }
        put_u8(out, static_cast<std::uint8_t>(c.name.size()));
        out += ucs2(c.name);
    }
    for (const auto& row : rows)
        out += "\xD1" + row;
    // After the token byte come status, command and an eight-byte row count, all zero. The count a
    // test reads back is therefore not one this message supplied.
    if (with_done)
        out += std::string("\xFD\x00\x00\x00\x00", 5) + std::string(8, '\0');
    return out;
}

// Works with two connections: raw sends INSERT BULK and then the load, which belongs to the
// statement before it on the same connection, while db makes the table and reads it from another
// session, so it sees what the load left for others.
class BulkWire : public ::testing::Test {
protected:
    void SetUp() override {
        db = db_open(server.port(), "sa", server.password);
        ASSERT_NE(db, nullptr);
        db_results(db, "CREATE TABLE tb (id int NOT NULL, name varchar(5) NULL, "
                       "amount decimal(5,2) NULL, note text NULL)");
        LoginRequest login;
        login.password = server.password;
        ASSERT_TRUE(raw.login(login).login_ack);
    }
    void TearDown() override { dbclose(db); }

    Response batch(const std::string& sql) {
        raw.send(frame(PacketType::SqlBatch, sql_batch_payload(sql)));
        return read_tokens(raw.receive());
    }
    Response load(const std::string& message) {
        // Packets hold at most 512 bytes here instead of the default 4096, so a longer load has to
        // be put together from several.
        raw.send(frame(PacketType::BulkLoad, message, 512));
        return read_tokens(raw.receive());
    }
    Rows table() { return db_results(db, "SELECT id, name, amount, note FROM tb ORDER BY id")[0]; }

    // Declared before raw, whose initializer asks it for the port; the server is then also
    // destroyed after raw.
    TestServer server;
    RawConnection raw{server.port()};
    DBPROCESS* db = nullptr;
    // Must list the same columns in the same order as insert_bulk below, or the server answers the
    // load with error 4804.
    const std::vector<Column> columns = {int_column("id"), varchar_column("name", 5),
                                         decimal_column("amount", 5, 2), text_column("note")};
    const std::string insert_bulk =
        "insert bulk tb ([id] INT, [name] VARCHAR(5) COLLATE Latin1_General_CI_AS, "
        "[amount] DECIMAL(5,2), [note] TEXT) with (TABLOCK)";
};

TEST_F(BulkWire, RowsLoadAndTheCountIsReported) {
    ASSERT_TRUE(batch(insert_bulk).errors.empty());
    // The second row is NULL wherever the table allows it, in three encodings: FF FF for varchar,
    // a zero length for decimal, a zero pointer length for text.
    const std::string message = bulk_message(columns, {
        int_value(1) + varchar_value("one") + decimal_value(12345) + text_value("first note"),
        int_value(2) + null_varchar + null_int + std::string(1, '\0'),
    });
    Response r = load(message);
    EXPECT_TRUE(r.errors.empty());
    ASSERT_FALSE(r.done_counts.empty());
    EXPECT_EQ(r.done_counts.back(), 2u);
    EXPECT_EQ(table(), (Rows{{"1", "one", "123.45", "first note"}, {"2", "NULL", "NULL", "NULL"}}));
    // A client that sends no DONE at the end (FreeTDS) is served the same.
    ASSERT_TRUE(batch(insert_bulk).errors.empty());
    // Here the end of the message is all that tells the server the rows are over.
    r = load(bulk_message(columns, {int_value(3) + null_varchar + null_int + std::string(1, '\0')}, false));
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(table().size(), 3u);
}

struct FailureCase {
    const char* what;
    std::string statement;      // empty: the bulk message is sent without one
    std::vector<std::string> rows;
    std::int32_t error;
};

TEST_F(BulkWire, AFailedLoadReportsWhyAndKeepsNoneOfItsRows) {
    // Leads the rows of each case, so a load that kept what came before the bad row would leave id
    // 7 in the table.
    const std::string good = int_value(7) + varchar_value("ok") + decimal_value(100) + text_value("x");
    // "toolong" has 7 bytes for a varchar(5). 1234567 at scale 2 is 12345.67, with five digits
    // before the point where decimal(5,2) has room for three. In the short row the byte 05 and the
    // FD of the DONE token read together as a varchar length of 0xFD05, or 64773, far more than
    // the message still holds.
    const FailureCase cases[] = {
        {"value longer than its column", insert_bulk, {good, int_value(8) + varchar_value("toolong") + null_int + std::string(1, '\0')}, 8152},
        {"decimal past its precision", insert_bulk, {good, int_value(8) + null_varchar + decimal_value(1234567) + std::string(1, '\0')}, 8115},
        {"NULL into NOT NULL", insert_bulk, {good, null_int + null_varchar + null_int + std::string(1, '\0')}, 515},
        {"row cut short", insert_bulk, {good, int_value(8) + "\x05"}, 4804},
        {"no INSERT BULK before it", "", {good}, 4804},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.statement.empty()) {
            ASSERT_TRUE(batch(c.statement).errors.empty());
        }
        Response r = load(bulk_message(columns, c.rows));
        // Compares the whole list, so a second error would fail the case as well.
        EXPECT_EQ(r.errors, std::vector<std::int32_t>{c.error});
        EXPECT_TRUE(table().empty());
        // The connection goes on.
        EXPECT_TRUE(batch("SELECT 1").errors.empty());
    }
}

TEST_F(BulkWire, AnInsertBulkNamingWhatIsNotThereIsRefused) {
    const struct {
        const char* statement;
        std::int32_t error;
    } cases[] = {
        {"insert bulk missing ([id] INT)", 208},
        {"insert bulk tb ([id] NOSUCHTYPE)", 2715},
        {"insert bulk tb ([id] INT); DROP TABLE tb", 102},
        {"insert bulk tb ([id] INT(1) AS x)", 2715},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(batch(c.statement).errors, std::vector<std::int32_t>{c.error});
        // Nothing is pending afterwards.
        EXPECT_EQ(load(bulk_message({int_column("id")}, {int_value(1)})).errors,
                  std::vector<std::int32_t>{4804});
    }
    // Also shows that the DROP TABLE behind the semicolon did not run, since the table is still
    // there to be counted.
    EXPECT_EQ(db_results(db, "SELECT COUNT(*) FROM tb")[0], (Rows{{"0"}}));
}

TEST_F(BulkWire, MetadataThatDisagreesWithTheStatementIsRefused) {
    ASSERT_TRUE(batch(insert_bulk).errors.empty());
    // The row fits its own metadata, so what is refused is one column where the statement named
    // four.
    EXPECT_EQ(load(bulk_message({int_column("id")}, {int_value(1)})).errors,
              std::vector<std::int32_t>{4804});
    EXPECT_TRUE(table().empty());
}

// freebcp, run as a user runs it; its output is kept for the failure message.
struct ProgramRun {
    int status = -1;
    std::string output;
};

ProgramRun freebcp(const std::vector<std::string>& args) {
    std::string command = "timeout 30 " ROWFEED_FREEBCP;
    // The quotes keep a query or a path together as one shell word. An argument must not contain a
    // single quote itself.
    for (const auto& a : args)
        command += " '" + a + "'";
    // Errors written to stderr land in the output too, where the tests look for them.
    command += " 2>&1";
    ProgramRun run;
    FILE* p = ::popen(command.c_str(), "r");
    char buf[4096];
    // Read to the end before pclose, so the program cannot block on a full pipe while it is being
    // waited for.
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        run.output.append(buf, n);
    int status = ::pclose(p);
    // When the 30 seconds run out, timeout exits with 124, so a hanging freebcp shows up as a
    // failed status; -1 means the shell did not exit normally.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class Freebcp : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(ROWFEED_FREEBCP).empty())
            GTEST_SKIP() << "freebcp is not installed (Debian: freetds-bin)";
        db = db_open(server.port(), "sa", server.password);
        ASSERT_NE(db, nullptr);
        // bcp learns a table's columns with SET FMTONLY ON; a server that still sends rows
        // there would leave freebcp waiting.
        auto probe = db_results(db, "SET FMTONLY ON SELECT 1 AS x SET FMTONLY OFF");
        if (!probe.empty() && !probe[0].empty())
            GTEST_SKIP() << "this server does not yet answer SET FMTONLY ON with metadata alone";
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, and the first skip comes before db is opened.
        if (db)
            dbclose(db);
    }
    // -c picks the character format, which the values in the tests are chosen for and which
    // queryout's text line depends on.
    std::vector<std::string> connection() const {
        return {"-c", "-S", "127.0.0.1:" + std::to_string(server.port()), "-U", "sa", "-P", server.password};
    }
    ProgramRun copy(std::vector<std::string> args) {
        for (auto& a : connection())
            args.push_back(a);
        return freebcp(args);
    }
    // Placed in the server's data directory, so the files go when TestServer removes it.
    std::string file(const char* name) const { return (server.dir / name).string(); }

    TestServer server;
    DBPROCESS* db = nullptr;
};

// Every type the server has; the date-time values are ones freebcp's character format keeps
// (datetime to the minute, the newer types to the millisecond without an offset).
const char* const every_type =
    "(i int NULL, si smallint NULL, ti tinyint NULL, bi bigint NULL, b bit NULL, "
    "dc decimal(12,3) NULL, nm numeric(5,0) NULL, m money NULL, sm smallmoney NULL, "
    "f float NULL, r real NULL, c char(4) NULL, vc varchar(20) NULL, t text NULL, "
    "nc nchar(4) NULL, nv nvarchar(20) NULL, nt ntext NULL, bn binary(3) NULL, "
    "vb varbinary(10) NULL, im image NULL, dt datetime NULL, sdt smalldatetime NULL, "
    "d date NULL, tm time(3) NULL, d2 datetime2(3) NULL, dto datetimeoffset(3) NULL, "
    "u uniqueidentifier NULL)";

TEST_F(Freebcp, OutThenInCopiesATableOfEveryTypeAndQueryoutCopiesAResult) {
    db_results(db, std::string("CREATE TABLE source ") + every_type);
    db_results(db, std::string("CREATE TABLE copy ") + every_type);
    // Many values sit at a type's limit, such as -32768 for smallint and 255 for tinyint. The N''
    // strings hold UTF-8 bytes outside ASCII, so the copy has to convert them both ways.
    db_results(db, "INSERT INTO source VALUES (-2147483648, -32768, 255, 9223372036854775807, 1, "
                   "-123456789.125, 99999, -922337203685477.5808, 214748.3647, 1.5, 3.25, 'ab', "
                   "'hello world', 'a long text', N'\xC3\xB1\xC3\xA1', N'\xC3\xBC\xC3\xB1', N'\xC3\xB1text', "
                   "0x010203, 0x00ff, 0xdeadbeef, '20240131 14:05', '20240131 14:05', '2024-01-31', "
                   "'14:05:09.123', '2024-01-31 14:05:09.123', '2024-01-31 14:05:09.123 +00:00', "
                   "'6F9619FF-8B86-D011-B42D-00C04FC964FF')");
    // The columns left out become NULL as well, so the file has to carry a NULL of every type.
    db_results(db, "INSERT INTO source (i) VALUES (NULL)");
    ProgramRun out = copy({"source", "out", file("every.txt")});
    ASSERT_EQ(out.status, 0) << out.output;
    ProgramRun in = copy({"copy", "in", file("every.txt")});
    ASSERT_EQ(in.status, 0) << in.output;
    EXPECT_NE(in.output.find("2 rows copied"), std::string::npos) << in.output;
    // Text, ntext and image are converted to bounded types for reading. The two rows differ in i,
    // so ORDER BY i gives both tables the same order and they can be compared whole.
    auto rows_of = [&](const char* table) {
        return db_results(db, std::string("SELECT i, si, ti, bi, b, dc, nm, m, sm, f, r, c, vc, "
                                          "CONVERT(varchar(50), t), nc, nv, CONVERT(nvarchar(50), nt), bn, vb, "
                                          "CONVERT(varbinary(10), im), dt, sdt, d, tm, d2, dto, u FROM ") + table + " ORDER BY i")[0];
    };
    // Without this, two empty results would pass the comparison below.
    ASSERT_EQ(rows_of("source").size(), 2u);
    EXPECT_EQ(rows_of("copy"), rows_of("source"));

    // The WHERE leaves only the row with values, so the first line of the file is known.
    ProgramRun query = copy({"SELECT vc, dc FROM source WHERE i IS NOT NULL", "queryout", file("query.txt")});
    ASSERT_EQ(query.status, 0) << query.output;
    std::ifstream written(file("query.txt"));
    std::string line;
    std::getline(written, line);
    EXPECT_EQ(line, "hello world\t-123456789.125");
}

TEST_F(Freebcp, ABadFileFailsAndLoadsNothing) {
    // The third line repeats a key: the server refuses the load whole.
    db_results(db, "CREATE TABLE target (id int NOT NULL PRIMARY KEY, name varchar(10) NULL)");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // freebcp opens it. Its first two lines are valid, which gives the final count of 0 its
    // meaning.
    std::ofstream(file("bad.txt")) << "1\tone\n2\ttwo\n1\tagain\n";
    ProgramRun in = copy({"target", "in", file("bad.txt")});
    EXPECT_NE(in.output.find("duplicate key"), std::string::npos) << in.output;
    EXPECT_EQ(db_results(db, "SELECT COUNT(*) FROM target")[0], (Rows{{"0"}}));
}

}  // namespace
}  // namespace rowfeed::server::test
