// Text as the shell reads and lays it out: scripts decoded from their byte order mark, and
// the cells a value takes on a terminal.
#include "tools/rowfeed/script_text.h"
#include "tools/rowfeed/text_width.h"

#include <gtest/gtest.h>

using namespace rowfeed::shell;

TEST(ShellText, ScriptsAreDecodedByTheirByteOrderMark) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"UTF-8", "select 'ü'", "select 'ü'"},
        {"UTF-8 with BOM", "\xEF\xBB\xBFgo", "go"},
        {"UTF-16 LE", std::string("\xFF\xFEg\0o\0", 6), "go"},
        {"UTF-16 BE", std::string("\xFE\xFF\0g\0o", 6), "go"},
        {"UTF-16 LE, two bytes and three", std::string("\xFF\xFE\xFC\x00\xE5\x65", 6), "ü日"},
        {"UTF-16 LE, a surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
        {"no BOM: the bytes as they are", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(script_text(c.bytes), c.text);
    }
    EXPECT_THROW(script_text(std::string("\xFF\xFEg", 3)), ScriptTextError);
    EXPECT_THROW(script_text(std::string("\xFF\xFE\x00\xDE", 4)), ScriptTextError);
    EXPECT_THROW(script_text(std::string("\xFF\xFE\x3D\xD8g\0", 6)), ScriptTextError);
}

TEST(ShellText, WideCharactersTakeTwoCellsAndMarksNone) {
    const std::pair<const char*, std::size_t> cases[] = {
        {"abc", 3},          {"Grüße", 5},    {"日本", 4},
        {"한국어", 6},       {"\xF0\x9F\x98\x80", 2},  // an emoji
        {"e\xCC\x81", 1},    // e and a combining acute accent
        {"\xFF", 1},         // a byte that is not UTF-8
        {"", 0},
    };
    for (const auto& [text, width] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(display_width(text), width);
    }
    EXPECT_EQ(prefix_fitting("日本語", 5), 6u) << "two wide characters fit into five cells";
    EXPECT_EQ(prefix_fitting("abc", 10), 3u);
}
