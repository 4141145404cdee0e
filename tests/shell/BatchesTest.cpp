// Batches end at a line holding only "go" (with an optional repeat count); lines of the
// shell's own commands never reach the server; $(NAME) is replaced before anything else.
#include "tools/rowfeed/batches.h"

#include <gtest/gtest.h>

using namespace rowfeed::shell;

namespace {

// What a script asks for, one entry per action that is not a plain line: "run N: text",
// "include: file", "quit", "error: message".
std::vector<std::string> actions_of(const std::string& script,
                                    std::vector<std::pair<std::string, std::string>> variables = {}) {
    // A new collector for each call, so neither pending text nor a :setvar carries over from one
    // script to the next.
    BatchCollector collector(std::move(variables));
    std::vector<std::string> actions;
    for (const std::string& line : script_lines(script)) {
        // Lines are fed one at a time and a quit doesn't end the loop, so what follows an exit is
        // still collected and turns up in the "end" entry.
        const LineAction action = collector.add_line(line);
        switch (action.kind) {
        // The line asked for nothing yet: it was kept as batch text, set a variable, or was a go
        // with nothing to run.
        case LineAction::Kind::none: break;
        // The repeat count is part of the entry, so GO 3 shows up as one "run 3", not as three
        // runs.
        case LineAction::Kind::run: actions.push_back("run " + std::to_string(action.repeat) + ": " + action.batch); break;
        case LineAction::Kind::include: actions.push_back("include: " + action.file); break;
        case LineAction::Kind::quit: actions.push_back("quit"); break;
        case LineAction::Kind::timing: actions.push_back(action.timing_on ? "timing on" : "timing off"); break;
        case LineAction::Kind::error: actions.push_back("error: " + action.message); break;
        }
    }
    // Text that no go has ended comes out here, as an "end" entry. When nothing is left there is
    // no entry, which is why a script of only blank lines and go gives an empty list.
    if (auto rest = collector.finish())
        actions.push_back("end: " + *rest);
    return actions;
}

}  // namespace

TEST(ShellBatches, LinesBecomeBatchesAndCommands) {
    // The script and its complete list of actions, in order; an extra action fails the comparison
    // just as a missing one does.
    struct Case {
        const char* script;
        std::vector<std::string> actions;
    };
    // A go counts only with blanks around it or a positive number after it: "goto", "go 0" and "go
    // x" stay in the batch as text. An unknown colon command also drops the text before it, so
    // after :nonsense only "select 2" is run. $( is left alone when no variable name follows, as
    // in '$(' + ')'.
    const Case cases[] = {
        {"select 1\ngo\nselect 2\n", {"run 1: select 1\n", "end: select 2\n"}},
        {"select 1\n  GO  \r\nselect 2\r\nGo\n", {"run 1: select 1\n", "run 1: select 2\n"}},
        {"go\n\ngo\n  \n", {}},
        {"select 'go'\ngo\n", {"run 1: select 'go'\n"}},
        {"select 1 go\ngoto\ngo 0\ngo x\n", {"end: select 1 go\ngoto\ngo 0\ngo x\n"}},
        {"insert t default values\nGO 3\n", {"run 3: insert t default values\n"}},
        {":r other.sql\n:R \"with blank.sql\"\n", {"include: other.sql", "include: with blank.sql"}},
        {"select 1\nexit\nselect 2\n", {"quit", "end: select 1\nselect 2\n"}},
        {":QUIT\n", {"quit"}},
        {":timing ON\n:timing off\n:timing maybe\n", {"timing on", "timing off", "error: :timing takes on or off"}},
        {"-- at 10:30 :name\nselect 1\n", {"end: -- at 10:30 :name\nselect 1\n"}},
        {"select 1\n:nonsense\nselect 2\ngo\n", {"error: unknown command :nonsense", "run 1: select 2\n"}},
        {":setvar t orders\nselect * from $(t)\ngo\n", {"run 1: select * from orders\n"}},
        {"select '$(undefined_xyz)'\ngo\n", {"error: 'undefined_xyz' scripting variable not defined."}},
        {"select '$(' + ')'\ngo\n", {"run 1: select '$(' + ')'\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(actions_of(c.script), c.actions);
    }
}

// A name is looked up among the given variables first and in the environment only when it isn't
// there.
TEST(ShellBatches, VariablesFromTheCommandLineComeBeforeTheEnvironment) {
    ::setenv("ROWFEED_TEST_TABLE", "from_environment", 1);
    // n comes from the list and the table name from the environment, so both sources serve one
    // line.
    EXPECT_EQ(actions_of("select * from $(ROWFEED_TEST_TABLE) where n = $(n)\ngo\n", {{"n", "42"}}),
              std::vector<std::string>{"run 1: select * from from_environment where n = 42\n"});
    // Both sources define the name here, and the given value wins.
    EXPECT_EQ(actions_of("select $(ROWFEED_TEST_TABLE)\ngo\n", {{"ROWFEED_TEST_TABLE", "given"}}),
              std::vector<std::string>{"run 1: select given\n"});
    ::unsetenv("ROWFEED_TEST_TABLE");
}

// The number is that of the next line within the current batch: 3 after two lines, and 1 again
// once go has ended the batch.
TEST(ShellBatches, CollectorCountsLinesForThePrompt) {
    BatchCollector collector;
    EXPECT_EQ(collector.next_line_number(), 1);
    collector.add_line("select 1,");
    collector.add_line("  2");
    EXPECT_EQ(collector.next_line_number(), 3);
    EXPECT_TRUE(collector.pending());
    collector.add_line("go");
    EXPECT_FALSE(collector.pending());
    EXPECT_EQ(collector.next_line_number(), 1);
}

// Case, blanks at the ends and a leading colon make no difference, but the word must be alone on
// its line.
TEST(ShellBatches, ExitAndQuitAloneOnALine) {
    EXPECT_TRUE(is_exit_line("exit"));
    EXPECT_TRUE(is_exit_line(" QUIT "));
    EXPECT_TRUE(is_exit_line(":quit"));
    EXPECT_FALSE(is_exit_line("exit now"));
    EXPECT_FALSE(is_exit_line("select exit"));
}
