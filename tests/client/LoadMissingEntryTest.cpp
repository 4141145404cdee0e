// Loading a provider that lacks one entry point (dbwinexit): the error, the library staying
// loaded with the entry points it has, and the missing one never called.
#include "client/mvSQLdb.h"
#include "tests/client/ScriptedProvider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace mvSQLdb;

namespace {

void ExpectGetProcAddressError() {
    try {
        InitializeDBLIB();
        ADD_FAILURE() << "InitializeDBLIB did not raise";
    } catch (const EmvDBLIBError& E) {
        EXPECT_EQ(E.Message(), "GetProcAddress for ntwdblib.dll failed");
    }
}

TEST(LoadMissingEntry, RaisesAndKeepsTheLibraryWithWhatItHas) {
    setenv("ROWFEED_DBLIB", SCRIPTED_PROVIDER_FILE, 1);
    scripted::Reset();
    ExpectGetProcAddressError();

    dbwinexit();   // not resolved: calls nothing
    DBPROCESS* Process = dbopen(dblogin(), "server1");
    EXPECT_EQ(dbcmd(Process, "select 1"), SUCCEED);
    EXPECT_EQ(scripted::Calls(),
              (std::vector<std::string>{"dblogin()", "dbopen(login1, 'server1')", "dbcmd(proc1, 'select 1')"}));

    // The library stays loaded; the next call looks the names up again and still misses one,
    // even with the loader now pointed elsewhere.
    setenv("ROWFEED_DBLIB", "/nonexistent/libntwdblib.so", 1);
    ExpectGetProcAddressError();
    dbwinexit();
    EXPECT_EQ(scripted::CallsOf("dbwinexit"), std::vector<std::string>{});
}

}  // namespace
