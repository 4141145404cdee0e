// The provider as the system loads it: through the client binding's InitializeDBLIB, with
// ROWFEED_DBLIB naming the library, and its wrappers, against the embedded local server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

#include "client/mvSQLdb.h"

namespace {

TEST(DblibThroughClient, LoadsAndRunsAQuery) {
    setenv("ROWFEED_DBLIB", ROWFEED_DBLIB_PATH, 1);
    ASSERT_NO_THROW(mvSQLdb::InitializeDBLIB());
    char pattern[] = "/tmp/rowfeed-dblib-client-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;

    ASSERT_NE(mvSQLdb::dbinit(), nullptr);
    mvSQLdb::LOGINREC* login = mvSQLdb::dblogin();
    ASSERT_NE(login, nullptr);
    ASSERT_EQ(mvSQLdb::dbsetlname(login, "test_dblib_client", mvSQLdb::DBSETAPP), mvSQLdb::SUCCEED);
    mvSQLdb::DBPROCESS* process = mvSQLdb::dbopen(login, ("local:" + dir).c_str());
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(mvSQLdb::dbcmd(process, "SELECT 'through the binding'"), mvSQLdb::SUCCEED);
    ASSERT_EQ(mvSQLdb::dbsqlexec(process), mvSQLdb::SUCCEED);
    ASSERT_EQ(mvSQLdb::dbresults(process), mvSQLdb::SUCCEED);
    ASSERT_EQ(mvSQLdb::dbnextrow(process), mvSQLdb::REG_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mvSQLdb::dbdata(process, 1)),
                          static_cast<std::size_t>(mvSQLdb::dbdatlen(process, 1))),
              "through the binding");
    EXPECT_EQ(mvSQLdb::dbnextrow(process), mvSQLdb::NO_MORE_ROWS);
    mvSQLdb::dbclose(process);
    mvSQLdb::dbfreelogin(login);
    mvSQLdb::dbexit();
    // The embedded server may still be closing a session's files as they go.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
