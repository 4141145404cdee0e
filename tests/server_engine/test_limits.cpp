// Batches of any shape get an answer and leave the session usable: nesting past the limit is
// refused with 191 before anything runs, within it the batch runs; a procedure that calls
// itself stops at SQL Server's nesting level.
#include "tests/server_engine/Recorder.h"

#include <functional>

namespace rowfeed::server::testing {

namespace {

// Builds batches nested to a chosen depth, or procedures that call or drop themselves, and checks
// both the answer and that the session still works afterwards. Each shape in a table turns a depth
// into SQL text, which one test runs at a depth that fits and at two that do not. The remaining
// tests cover a refused batch with an earlier statement, recursion and a procedure that drops
// itself.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct NestingShape {
    const char* name;
    std::function<std::string(int)> batch;      // nested n levels deep; selects 1 when it runs
    int runs = 100;                             // a depth that runs
};

// At depth 2 the first shape gives select ((1)). In the while shape the innermost body sets @i to
// 1, which ends all the loops around it after one pass.
const NestingShape nesting_shapes[] = {
    {"parentheses", [](int n) { return "select " + repeat("(", n) + "1" + repeat(")", n); }, 40},
    {"case", [](int n) { return "select " + repeat("case when 1 = 1 then ", n) + "1" + repeat(" end", n); }, 10},
    {"if", [](int n) { return repeat("if 1 = 1 ", n) + "select 1"; }},
    {"else if", [](int n) { return repeat("if 1 = 0 select 0 else ", n) + "select 1"; }},
    {"while", [](int n) { return "declare @i int = 0 " + repeat("while @i < 1 ", n) + "begin set @i = 1 select 1 end"; }},
    {"begin", [](int n) { return repeat("begin ", n) + "select 1" + repeat(" end", n); }},
    {"subquery", [](int n) { return repeat("select (", n) + "select 1" + repeat(")", n); }, 10},
};

TEST_F(EngineTest, NestingWithinTheLimitRunsAndPastItIsRefusedWhole) {
    for (const auto& shape : nesting_shapes) {
        SCOPED_TRACE(shape.name);
        Recorder within = run(shape.batch(shape.runs));
        EXPECT_TRUE(within.errors().empty()) << within.first_error();
        ASSERT_FALSE(within.results.empty());
        EXPECT_EQ(show(within.results.back().rows.at(0).at(0)), "1");

        for (int levels : {200, 20000}) {
            Recorder past = run(shape.batch(levels));
            EXPECT_EQ(past.errors(), std::vector<int>{191});
            EXPECT_EQ(past.first_error(),
                      "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller "
                      "queries.");
            // No result at all may come back, not even from outer levels.
            EXPECT_TRUE(past.results.empty());
        }
        EXPECT_EQ(rows_of("select 2"), std::vector<std::string>{"2"});
    }
}

TEST_F(EngineTest, NothingOfARefusedBatchRuns) {
    run("create table log (n int null)");
    // The first insert is not nested, yet it must not run either: the whole batch is checked
    // beforehand.
    Recorder r = run("insert into log values (1)\n" + repeat("if 1 = 1 ", 500) + "insert into log values (2)");
    EXPECT_EQ(r.errors(), std::vector<int>{191});
    EXPECT_EQ(rows_of("select count(*) from log"), std::vector<std::string>{"0"});
}

TEST_F(EngineTest, AProcedureCallingItselfStopsAtNestingLevel32) {
    run("create procedure #deeper @n int as begin select @n exec #deeper @n = @n + 1 end");
    Recorder r = run("exec #deeper @n = 1");
    EXPECT_EQ(r.errors(), std::vector<int>{217});
    EXPECT_EQ(r.first_error(), "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).");
    // Each level selects before it calls the next, so levels 1 to 32 give a result and the 33rd
    // call is refused.
    EXPECT_EQ(r.results.size(), 32u);
    EXPECT_EQ(rows_of("select 3"), std::vector<std::string>{"3"});
}

TEST_F(EngineTest, AProcedureThatDropsItselfFinishesItsBody) {
    run("create procedure #once as begin drop procedure #once select 'after' end");
    Recorder r = run("exec #once");
    EXPECT_TRUE(r.errors().empty()) << r.first_error();
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(show(r.results[0].rows.at(0).at(0)), "after");
    // The drop took effect although the running body went on to its end.
    EXPECT_EQ(run("exec #once").errors(), std::vector<int>{2812});
}

}  // namespace

}  // namespace rowfeed::server::testing
