// The three output formats written from one result of every kind of cell.
#include "tools/rowfeed/result.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace rowfeed::shell;

namespace {

// The second member marks a column the table aligns to the right, as it does with id and flag;
// their headers stay at the left.
const std::vector<Column> columns{{"id", true}, {"name", false}, {"flag", true},
                                  {"data", false}, {"notes", false}};
// Shared by the table, CSV and JSON tests, so a change here alters three expected texts. The rows
// hold what the formats treat differently: quotes, a comma, a line break, empty text beside NULL,
// and binary values, one of them empty.
const std::vector<Row> rows{
    {Cell::of(CellKind::number, "1"), Cell::of(CellKind::text, "O'Brien, \"Ann\""),
     Cell::of(CellKind::boolean, "1"), Cell::of(CellKind::binary, "0x00FF"), Cell::of(CellKind::text, "a long note")},
    {Cell::of(CellKind::number, "-12.5"), Cell::of(CellKind::text, "line\nbreak"),
     Cell::of(CellKind::boolean, "0"), Cell::null_value(), Cell::of(CellKind::binary, "0xDEADBEEF")},
    {Cell::null_value(), Cell::of(CellKind::text, ""), Cell::null_value(),
     Cell::of(CellKind::binary, "0x"), Cell::null_value()},
};

// The table at its default width, in the form of the other writers' makers.
std::unique_ptr<ResultWriter> table_writer(std::ostream& out) { return make_table_writer(out); }

// Runs any of the three writers over the same rows through a plain function pointer. The cast at
// the end is unchecked, so out must really be an ostringstream.
std::string write(std::unique_ptr<ResultWriter> (*make)(std::ostream&), std::ostream& out) {
    auto writer = make(out);
    writer->begin_result(columns);
    for (const Row& row : rows)
        writer->add_row(row);
    // The text is read only after this call: the JSON array gets its closing bracket once the last
    // row is known.
    writer->end_result();
    return static_cast<std::ostringstream&>(out).str();
}

}  // namespace

// A column is as wide as its longest header or value: -12.5 makes id 5 wide and O'Brien, "Ann"
// makes name 14. The line break inside a value becomes a blank so that the row stays on one line,
// and the last column isn't padded.
TEST(ShellOutput, TableAlignsColumnsAndShowsNull) {
    std::ostringstream out;
    EXPECT_EQ(write(table_writer, out),
              "id    name           flag data   notes\n"
              "----- -------------- ---- ------ -----------\n"
              "    1 O'Brien, \"Ann\"    1 0x00FF a long note\n"
              "-12.5 line break        0 NULL   0xDEADBEEF\n"
              " NULL                NULL 0x     NULL\n");
}

// Only the table cuts, by characters (not bytes), marking the cut; CSV and JSON write all.
TEST(ShellOutput, TableCutsLongValuesAtTheWidthAsked) {
    struct Case {
        // The most characters shown, with the dots counted in; 0 means no limit.
        std::size_t max_width;
        std::string value;
        // Null when the value must come out unchanged, which saves repeating the 200 characters.
        const char* shown;
    };
    // Ten characters fit a width of 10, while eleven are cut to seven and three dots. At width 8,
    // Grüße has five characters but seven bytes, so counting bytes would cut it in another place.
    // A width of 3 leaves no room for text beside the dots, so the value is simply cut to "abc".
    const Case cases[] = {
        {10, "0123456789", "0123456789"},
        {10, "0123456789A", "0123456..."},
        {8, "Grüße aus Malmö", "Grüße..."},
        {3, "abcdef", "abc"},
        {0, std::string(200, 'x'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::ostringstream out;
        auto writer = make_table_writer(out, c.max_width);
        writer->begin_result({{"v", false}});
        writer->add_row({Cell::of(CellKind::text, c.value)});
        writer->end_result();
        const std::string shown = c.shown ? c.shown : c.value;
        // Finds the last dash of the line under the header and steps over it and its newline to
        // reach the value. This works only as long as no value in the cases holds a dash.
        EXPECT_EQ(out.str().substr(out.str().rfind('-') + 2), shown + "\n");
    }
    const std::string whole(500, 'y');
    for (auto make : {make_csv_writer, make_json_writer}) {
        std::ostringstream out;
        auto writer = make(out);
        writer->begin_result({{"v", false}});
        writer->add_row({Cell::of(CellKind::text, whole)});
        writer->end_result();
        EXPECT_NE(out.str().find(whole), std::string::npos);
    }
}

// The escape character would let a value drive the terminal, so it is shown as a question mark,
// while the tab becomes a blank. Each is replaced by one character, and the column is therefore 8
// wide.
TEST(ShellOutput, TableNeverPassesControlCharactersToTheTerminal) {
    std::ostringstream out;
    auto writer = make_table_writer(out);
    writer->begin_result({{"v", false}});
    writer->add_row({Cell::of(CellKind::text, "a\x1b[2Jb\tc")});
    writer->end_result();
    EXPECT_EQ(out.str(), "v\n--------\na?[2Jb c\n");
}

// Malmö is six bytes in UTF-8 but gets five dashes, and the number after it still lines up with
// the one below Oslo.
TEST(ShellOutput, TableMeasuresUtf8ByCharacter) {
    std::ostringstream out;
    auto writer = make_table_writer(out);
    writer->begin_result({{"city", false}, {"n", true}});
    writer->add_row({Cell::of(CellKind::text, "Malmö"), Cell::of(CellKind::number, "1")});
    writer->add_row({Cell::of(CellKind::text, "Oslo"), Cell::of(CellKind::number, "22")});
    writer->end_result();
    EXPECT_EQ(out.str(), "city  n\n----- --\nMalmö  1\nOslo  22\n");
}

// A result longer than the rows measured: the columns also hold what their types can, and
// a later value wider than that is cut to its column, so every line keeps the layout.
TEST(ShellOutput, TableKeepsItsColumnsForValuesAfterTheMeasuredRows) {
    struct Case {
        const char* what;
        std::size_t max_width;
        // The widest value the column's type can hold, in characters; 0 when no bound is known.
        std::size_t declared;
        // Empty stands for NULL in the second row, not for empty text.
        std::string later;
        const char* table;
    };
    // The width is the declared one, but no more than max_width and no less than the 4 of NULL.
    // Declared 50 with a cut at 6 gives 6 and "abc..."; no bound with a cut at 5 gives 5 and
    // "ab..."; declared 1 gives 4. A value of eight characters in a column declared as 4 is shown
    // as "a...".
    const Case cases[] = {
        {"a declared width that holds the value", 80, 8, "abcdefgh",
         "v        n\n-------- ----\na           1\nabcdefgh    2\n"},
        {"a declared width wider than the cut", 6, 50, "abcdefghij",
         "v      n\n------ ----\na         1\nabc...    2\n"},
        {"no declared bound: the cut is the width", 5, 0, "abcdefghij",
         "v     n\n----- ----\na        1\nab...    2\n"},
        {"a narrow type still holds NULL", 80, 1, "",
         "v    n\n---- ----\na       1\nNULL    2\n"},
        {"a value beyond its declared width", 80, 4, "abcdefgh",
         "v    n\n---- ----\na       1\na...    2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableStyle style;
        style.max_width = c.max_width;
        // Only the first row, "a", is measured, so the second arrives when the layout is already
        // fixed. With more rows measured, these cases wouldn't test the declared width.
        style.rows_measured = 1;
        std::ostringstream out;
        auto writer = make_table_writer(out, style);
        std::vector<Column> shape{{"v", false}, {"n", true}};
        shape[0].declared_width = c.declared;
        shape[1].declared_width = 1;  // a bit: as wide as NULL
        writer->begin_result(shape);
        writer->add_row({Cell::of(CellKind::text, "a"), Cell::of(CellKind::number, "1")});
        writer->add_row({c.later.empty() ? Cell::null_value() : Cell::of(CellKind::text, c.later),
                         Cell::of(CellKind::number, "2")});
        writer->end_result();
        EXPECT_EQ(out.str(), c.table);
    }
}

// Quotes inside a value are doubled, and a line break is kept as it is within the quotes. NULL is
// an empty field while empty text is "", so the last row starts with a bare comma followed by two
// quotes.
TEST(ShellOutput, CsvQuotesAsRfc4180) {
    std::ostringstream out;
    EXPECT_EQ(write(make_csv_writer, out),
              "id,name,flag,data,notes\r\n"
              "1,\"O'Brien, \"\"Ann\"\"\",1,0x00FF,a long note\r\n"
              "-12.5,\"line\nbreak\",0,,0xDEADBEEF\r\n"
              ",\"\",,0x,\r\n");
}

// The same writer is used twice because it has to remember that a result came before. The empty
// line stands between the results, not after the last, and a header holding a comma is quoted like
// a value.
TEST(ShellOutput, CsvSeparatesResultsByAnEmptyLine) {
    std::ostringstream out;
    auto writer = make_csv_writer(out);
    for (int i = 0; i < 2; ++i) {
        writer->begin_result({{"a,b", false}});
        writer->add_row({Cell::of(CellKind::text, "x")});
        writer->end_result();
    }
    EXPECT_EQ(out.str(), "\"a,b\"\r\nx\r\n\r\n\"a,b\"\r\nx\r\n");
}

// The kind of the cell decides the form: numbers stand without quotes, the booleans 1 and 0 become
// true and false, and binary values are strings. NULL is null, apart from the empty string.
TEST(ShellOutput, JsonWritesTypedValues) {
    std::ostringstream out;
    EXPECT_EQ(write(make_json_writer, out),
              "[\n"
              "  {\"id\": 1, \"name\": \"O'Brien, \\\"Ann\\\"\", \"flag\": true, \"data\": \"0x00FF\", "
              "\"notes\": \"a long note\"},\n"
              "  {\"id\": -12.5, \"name\": \"line\\nbreak\", \"flag\": false, \"data\": null, "
              "\"notes\": \"0xDEADBEEF\"},\n"
              "  {\"id\": null, \"name\": \"\", \"flag\": null, \"data\": \"0x\", \"notes\": null}\n"
              "]\n");
}

TEST(ShellOutput, JsonEscapesEveryByteSequence) {
    struct Case {
        // A std::string rather than a char pointer, so that a value can hold a zero byte.
        std::string text;
        const char* json;
    };
    const Case cases[] = {
        {"tab\there", "\"tab\\there\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"Malmö €", "\"Malmö €\""},
        {"bad\xff" "byte", "\"bad\\ufffdbyte\""},
        {"cut\xc3", "\"cut\\ufffd\""},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::ostringstream out;
        auto writer = make_json_writer(out);
        writer->begin_result({{"v", false}});
        writer->add_row({Cell::of(CellKind::text, c.text)});
        writer->end_result();
        EXPECT_EQ(out.str(), std::string("[\n  {\"v\": ") + c.json + "}\n]\n");
    }
}

// A result without rows still shows its columns in the table and in CSV. JSON names columns only
// inside rows, so it has just an empty array, written on one line.
TEST(ShellOutput, EmptyResultsKeepTheirShape) {
    std::ostringstream table, csv, json;
    using Maker = std::unique_ptr<ResultWriter> (*)(std::ostream&);
    // The makers need one common pointer type to share an array, which is why table_writer stands
    // in for make_table_writer and its further argument. Each writes to its own stream.
    const std::pair<Maker, std::ostringstream*> writers[] = {
        {table_writer, &table}, {make_csv_writer, &csv}, {make_json_writer, &json}};
    for (auto [make, out] : writers) {
        auto writer = make(*out);
        writer->begin_result({{"id", true}});
        writer->end_result();
    }
    EXPECT_EQ(table.str(), "id\n--\n");
    EXPECT_EQ(csv.str(), "id\r\n");
    EXPECT_EQ(json.str(), "[]\n");
}
