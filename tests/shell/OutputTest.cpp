// The three output formats written from one result of every kind of cell.
#include "tools/rowfeed/result.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace rowfeed::shell;

namespace {

Cell large(std::string length, bool is_text) {
    Cell cell = Cell::of(CellKind::large_value, std::move(length));
    cell.is_text = is_text;
    return cell;
}

const std::vector<Column> columns{{"id", true}, {"name", false}, {"flag", true},
                                  {"data", false}, {"notes", false}};
const std::vector<Row> rows{
    {Cell::of(CellKind::number, "1"), Cell::of(CellKind::text, "O'Brien, \"Ann\""),
     Cell::of(CellKind::boolean, "1"), Cell::of(CellKind::binary, "0x00FF"), large("12", true)},
    {Cell::of(CellKind::number, "-12.5"), Cell::of(CellKind::text, "line\nbreak"),
     Cell::of(CellKind::boolean, "0"), Cell::null_value(), large("3", false)},
    {Cell::null_value(), Cell::of(CellKind::text, ""), Cell::null_value(),
     Cell::of(CellKind::binary, "0x"), Cell::null_value()},
};

std::string write(std::unique_ptr<ResultWriter> (*make)(std::ostream&), std::ostream& out) {
    auto writer = make(out);
    writer->begin_result(columns);
    for (const Row& row : rows)
        writer->add_row(row);
    writer->end_result();
    return static_cast<std::ostringstream&>(out).str();
}

}  // namespace

TEST(ShellOutput, TableAlignsColumnsAndShowsNull) {
    std::ostringstream out;
    EXPECT_EQ(write(make_table_writer, out),
              "id    name           flag data   notes\n"
              "----- -------------- ---- ------ ---------------\n"
              "    1 O'Brien, \"Ann\"    1 0x00FF <text 12 bytes>\n"
              "-12.5 line break        0 NULL   <image 3 bytes>\n"
              " NULL                NULL 0x     NULL\n");
}

TEST(ShellOutput, TableNeverPassesControlCharactersToTheTerminal) {
    std::ostringstream out;
    auto writer = make_table_writer(out);
    writer->begin_result({{"v", false}});
    writer->add_row({Cell::of(CellKind::text, "a\x1b[2Jb\tc")});
    writer->end_result();
    EXPECT_EQ(out.str(), "v\n--------\na?[2Jb c\n");
}

TEST(ShellOutput, TableMeasuresUtf8ByCharacter) {
    std::ostringstream out;
    auto writer = make_table_writer(out);
    writer->begin_result({{"city", false}, {"n", true}});
    writer->add_row({Cell::of(CellKind::text, "Malmö"), Cell::of(CellKind::number, "1")});
    writer->add_row({Cell::of(CellKind::text, "Oslo"), Cell::of(CellKind::number, "22")});
    writer->end_result();
    EXPECT_EQ(out.str(), "city  n\n----- --\nMalmö  1\nOslo  22\n");
}

TEST(ShellOutput, CsvQuotesAsRfc4180) {
    std::ostringstream out;
    EXPECT_EQ(write(make_csv_writer, out),
              "id,name,flag,data,notes\r\n"
              "1,\"O'Brien, \"\"Ann\"\"\",1,0x00FF,<text 12 bytes>\r\n"
              "-12.5,\"line\nbreak\",0,,<image 3 bytes>\r\n"
              ",\"\",,0x,\r\n");
}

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

TEST(ShellOutput, JsonWritesTypedValues) {
    std::ostringstream out;
    EXPECT_EQ(write(make_json_writer, out),
              "[\n"
              "  {\"id\": 1, \"name\": \"O'Brien, \\\"Ann\\\"\", \"flag\": true, \"data\": \"0x00FF\", "
              "\"notes\": {\"length\": 12}},\n"
              "  {\"id\": -12.5, \"name\": \"line\\nbreak\", \"flag\": false, \"data\": null, "
              "\"notes\": {\"length\": 3}},\n"
              "  {\"id\": null, \"name\": \"\", \"flag\": null, \"data\": \"0x\", \"notes\": null}\n"
              "]\n");
}

TEST(ShellOutput, JsonEscapesEveryByteSequence) {
    struct Case {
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

TEST(ShellOutput, EmptyResultsKeepTheirShape) {
    std::ostringstream table, csv, json;
    using Maker = std::unique_ptr<ResultWriter> (*)(std::ostream&);
    const std::pair<Maker, std::ostringstream*> writers[] = {
        {make_table_writer, &table}, {make_csv_writer, &csv}, {make_json_writer, &json}};
    for (auto [make, out] : writers) {
        auto writer = make(*out);
        writer->begin_result({{"id", true}});
        writer->end_result();
    }
    EXPECT_EQ(table.str(), "id\n--\n");
    EXPECT_EQ(csv.str(), "id\r\n");
    EXPECT_EQ(json.str(), "[]\n");
}
