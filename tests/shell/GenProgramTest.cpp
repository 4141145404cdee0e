// `rowfeed gen` run end to end against the embedded local server: the statements and the
// UpdateParams lines it prints, and the names it refuses.
#include "tests/shell/ShellRun.h"

#include <gtest/gtest.h>

using shell_test::run_shell;
using shell_test::RunResult;
using shell_test::TempDir;

namespace {

// Each test gets a new fixture object and with it its own directory, where the database is kept.
// SetUp and gen() reach the same data because both build the server name from dir_.
class GenProgram : public ::testing::Test {
protected:
    // An ASSERT that fails in SetUp keeps the test body from running, so a missing table isn't
    // reported as a fault of gen.
    void SetUp() override {
        // The run starts in master because work doesn't exist yet; USE work then makes the table
        // land in the new database.
        const RunResult made = run_shell({"-S", server(), "-d", "master", "-Q",
                                          "CREATE DATABASE work\nUSE work\nCREATE TABLE Docs (Id int NOT NULL, Title varchar(40) NULL, "
                                          "Body varchar(200) NULL)"},
                                         {}, dir_.path());
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // args must start with the gen subcommand, such as "update-sql": the insert at begin() + 1
    // needs at least one element.
    RunResult gen(std::vector<std::string> args) {
        // This has to come before "gen" is put in front, while position 1 is still just after the
        // subcommand. The result reads gen update-sql -S ... -d work --table ...; the other way
        // round, the options would separate gen from its subcommand.
        args.insert(args.begin() + 1, {"-S", server(), "-d", "work"});
        args.insert(args.begin(), "gen");
        return run_shell(args, {}, dir_.path());
    }
    // Built from the directory on each call, so separate runs of the program open the same data.
    std::string server() const { return "local:" + dir_.path() + "/data"; }
    TempDir dir_;
};

// The names are given as docs and id, and the columns as Body,Title, yet the output has the
// table's own spelling and order: Title before Body. In the insert the key follows the updated
// columns, and the where clauses compare it with its old value, :OLD_Id.
TEST_F(GenProgram, UpdateSqlPrintsTheThreeStatementsInColumnOrder) {
    const RunResult r = gen({"update-sql", "--table", "docs", "--key", "id", "--update", "Body,Title"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "-- InsertSQL\n"
              "insert into Docs (Title\n, Body\n, Id)\nValues(:Title\n, :Body\n, :Id)\n"
              "-- ModifySQL\n"
              "update Docs set Title=:Title\n, Body=:Body\nwhere \nId=:OLD_Id\n"
              "-- DeleteSQL\n"
              "delete from Docs\nwhere \nId=:OLD_Id\n");
}

// The mode key is printed as upWhereKeyOnly, and each list keeps its closing parenthesis on the
// line of its last name.
TEST_F(GenProgram, UpdateParamsPrintsTheStoredFormLines) {
    const RunResult r = gen({"update-params", "--table=Docs", "--key=Id", "--update=Title", "--mode=key"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "  UpdateParams.KeyFields.Strings = (\n    'Id')\n"
              "  UpdateParams.UpdateFields.Strings = (\n    'Title')\n"
              "  UpdateParams.TableName = 'Docs'\n"
              "  UpdateParams.UpdateMode = upWhereKeyOnly\n");
}

TEST_F(GenProgram, NamesNotInTheCatalogueAreRefusedByName) {
    // Message is looked for anywhere in standard error, and also labels the case when it fails.
    struct Case { std::vector<std::string> Args; const char* Message; };
    const Case Cases[] = {
        {{"update-sql", "--table", "Gone", "--key", "Id"}, "Table Gone not found in the database"},
        {{"update-sql", "--table", "Docs", "--key", "Id", "--update", "Titel"}, "Column Titel not found in table Docs"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Message);
        const RunResult r = gen(C.Args);
        EXPECT_EQ(r.status, 2);
        // Nothing may be printed before the refusal, so a caller that saves the output isn't left
        // with part of a statement.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(C.Message), std::string::npos) << r.err;
    }
}

}  // namespace
