// Batches end at a line holding only "go"; nothing else splits them.
#include "tools/rowfeed/batches.h"

#include <gtest/gtest.h>

using namespace rowfeed::shell;

TEST(ShellBatches, GoLinesSplitAScript) {
    struct Case {
        const char* script;
        std::vector<std::string> batches;
    };
    const Case cases[] = {
        {"select 1\ngo\nselect 2\n", {"select 1\n", "select 2\n"}},
        {"select 1\n  GO  \r\nselect 2\r\nGo\n", {"select 1\n", "select 2\n"}},
        {"select 1\nselect 2\ngo", {"select 1\nselect 2\n"}},
        {"go\n\ngo\n  \n", {}},
        {"select 'go'\ngo\n", {"select 'go'\n"}},
        {"select 1 go\ngoto\n", {"select 1 go\ngoto\n"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(split_batches(c.script), c.batches);
    }
}

TEST(ShellBatches, CollectorCountsLinesForThePromptAndDropsBlankBatches) {
    BatchCollector collector;
    EXPECT_EQ(collector.next_line_number(), 1);
    EXPECT_FALSE(collector.add_line("select 1,"));
    EXPECT_FALSE(collector.add_line("  2"));
    EXPECT_EQ(collector.next_line_number(), 3);
    EXPECT_TRUE(collector.pending());
    EXPECT_EQ(collector.add_line("go"), std::optional<std::string>("select 1,\n  2\n"));
    EXPECT_FALSE(collector.pending());
    EXPECT_EQ(collector.next_line_number(), 1);
    EXPECT_FALSE(collector.add_line(""));
    EXPECT_FALSE(collector.add_line("go"));
    EXPECT_FALSE(collector.finish());
}

TEST(ShellBatches, ExitAndQuitAloneOnALine) {
    EXPECT_TRUE(is_exit_line("exit"));
    EXPECT_TRUE(is_exit_line(" QUIT "));
    EXPECT_FALSE(is_exit_line("exit now"));
    EXPECT_FALSE(is_exit_line("select exit"));
}
