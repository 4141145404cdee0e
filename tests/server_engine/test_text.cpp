// Text and image values carry a pointer in their rows by which READTEXT reads a slice; the
// catalogue views list the declared tables and columns as the system queries them.
#include "tests/server_engine/Recorder.h"

#include <cstdio>

namespace rowfeed::server::testing {

namespace {

// Writes a pointer as the literal READTEXT expects: "0x" and two digits for each of the 16 bytes,
// 34 characters in all.
std::string hex(const std::array<std::uint8_t, 16>& bytes) {
    std::string out = "0x";
    // Two digits and the terminating zero that snprintf writes.
    char buf[3];
    for (auto b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

// Prepares a table with one filled and one NULL row and keeps the first as a client would receive
// it, text pointers included.
class TextTest : public EngineTest {
protected:
    // The base class must be set up first, since run needs its session.
    void SetUp() override {
        EngineTest::SetUp();
        run("create table docs (id int not null primary key, body text null, pic image null)\n"
            "insert into docs values (1, 'Hello, Grüße world', 0x00010203)\n"
            "insert into docs values (2, null, null)");
        Recorder r = run("select id, body, pic from docs order by id");
        ASSERT_EQ(r.results.size(), 1u);
        // Copied out because the recorder ends with this function.
        row1 = r.results[0].rows.at(0);
        columns = r.results[0].columns;
    }

    // The row with id 1: index 1 is the text body and index 2 the image.
    std::vector<Value> row1;
    std::vector<ColumnInfo> columns;
};

// The column information names the table the value comes from, which a client needs to build a
// READTEXT. Two columns of the same row have different pointers.
TEST_F(TextTest, RowsCarryTextPointersNamingTheBaseTable) {
    EXPECT_EQ(columns[1].type, SqlType::Text);
    EXPECT_EQ(columns[1].table, "docs");
    EXPECT_EQ(columns[2].type, SqlType::Image);
    EXPECT_EQ(row1[1].bytes, "Hello, Grüße world");
    EXPECT_NE(row1[1].text_pointer.pointer, row1[2].text_pointer.pointer);
}

TEST_F(TextTest, ReadtextReturnsTheSliceTheSystemAsksFor) {
    const std::string pointer = hex(row1[1].text_pointer.pointer);
    EXPECT_EQ(rows_of("READTEXT docs.body " + pointer + " 0 " + std::to_string(row1[1].bytes.size())),
              std::vector<std::string>{"Hello, Grüße world"});
    // Offset and size count bytes of UTF-8. "Hello, " takes 7, and "Grüß" takes 6 because ü and ß
    // need two each.
    EXPECT_EQ(rows_of("READTEXT dbo.docs.body " + pointer + " 7 6"), std::vector<std::string>{"Grüß"});
    const std::string pic = hex(row1[2].text_pointer.pointer);
    // Offset 1 and size 2 of the bytes 00 01 02 03 give 01 02, and the result keeps the image
    // type.
    Recorder image = run("READTEXT docs.pic " + pic + " 1 2");
    ASSERT_EQ(image.results.size(), 1u);
    EXPECT_EQ(image.results[0].columns[0].type, SqlType::Image);
    EXPECT_EQ(image.results[0].rows.at(0)[0].bytes, std::string("\x01\x02", 2));
}

// The order matters: the checks that need the value come first, then it is set to NULL, and the
// row is deleted last.
TEST_F(TextTest, ReadtextFailuresUseSqlServerNumbers) {
    const std::string pointer = hex(row1[1].text_pointer.pointer);
    EXPECT_EQ(run("READTEXT nodocs.body " + pointer + " 0 1").errors(), std::vector<int>{208});
    EXPECT_EQ(run("READTEXT docs.nobody " + pointer + " 0 1").errors(), std::vector<int>{207});
    EXPECT_EQ(run("READTEXT docs.body 0x00000000000000000000000000000000 0 1").errors(), std::vector<int>{7123});
    // The body has 20 bytes, so a size of 1000 reaches past its end.
    EXPECT_EQ(run("READTEXT docs.body " + pointer + " 0 1000").errors(), std::vector<int>{7124});
    run("update docs set body = null where id = 1");
    // The row still exists, so the pointer is found but has no value behind it. Once the row is
    // deleted the same pointer is unknown and gives 7123.
    EXPECT_EQ(run("READTEXT docs.body " + pointer + " 0 1").errors(), std::vector<int>{7133});
    run("delete from docs where id = 1");
    EXPECT_EQ(run("READTEXT docs.body " + pointer + " 0 1").errors(), std::vector<int>{7123});
}

// The limit cuts values in later selects of the session and not the stored data: raising it brings
// the whole text back.
TEST_F(TextTest, TextsizeLimitsTheBytesOfTextValues) {
    run("SET TEXTSIZE 5");
    EXPECT_EQ(rows_of("select body from docs where id = 1"), std::vector<std::string>{"Hello"});
    EXPECT_EQ(rows_of("select @@TEXTSIZE"), std::vector<std::string>{"5"});
    run("SET TEXTSIZE 2147483647");
    EXPECT_EQ(rows_of("select body from docs where id = 1"), std::vector<std::string>{"Hello, Grüße world"});
}

// Names keep the case they were declared with. The queries use both quote styles for strings and
// both the JOIN and the comma form.
TEST_F(TextTest, CatalogueListsTablesAndColumnsAsTheSystemAsks) {
    run("create table Alpha (a int null, b varchar(3) null)");
    EXPECT_EQ(rows_of("select name from sysobjects where type=\"U\" order by name"),
              (std::vector<std::string>{"Alpha", "docs"}));
    EXPECT_EQ(rows_of("select c.name from syscolumns c join sysobjects o on (o.id=c.id) where o.type=\"U\" and o.name='docs'"),
              (std::vector<std::string>{"id", "body", "pic"}));
    // Of the five columns in both tables only b and body pass the filter, one from each table.
    EXPECT_EQ(rows_of("select c.name,o.name from sysobjects o, syscolumns c where c.id=o.id and (o.name='Alpha' or "
                      "o.name='docs' ) and (c.name='b'  or c.name='body' ) order by o.name"),
              (std::vector<std::string>{"b|Alpha", "body|docs"}));
    run("drop table Alpha");
    EXPECT_EQ(rows_of("select name from sysobjects where type='U'"), std::vector<std::string>{"docs"});
}

}  // namespace

}  // namespace rowfeed::server::testing
