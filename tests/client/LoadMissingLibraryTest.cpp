// Loading when the provider cannot be found: the error, wrappers that call nothing, and a later
// load that succeeds once the provider is there. One program, as the loader's state is the
// process's; the cases run in the order written.
#include "client/mvSQLdb.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace mvSQLdb;

namespace {

// The message table's text comes first; what follows names every place that was tried.
std::string LoadLibraryErrorText() {
    try {
        InitializeDBLIB();
        // A non-fatal failure, so control goes on to the empty return below and the caller's own
        // checks still run.
        ADD_FAILURE() << "InitializeDBLIB did not raise";
    } catch (const EmvDBLIBError& E) {
        // Binding to the base class proves the inheritance at compile time, and asking through it
        // for the class name proves that the derived name comes back.
        const host::Exception& Base = E;
        EXPECT_EQ(Base.ClassName(), "EmvDBLIBError");
        // Searching backwards from position 0 can only match at 0, so this is a starts-with test
        // that leaves the list of places free to vary.
        EXPECT_EQ(E.Message().rfind("Can not load library: ntwdblib.dll. Looked for libntwdblib.so in:", 0), 0u)
            << E.Message();
        return E.Message();
    }
    return {};
}

TEST(LoadMissingLibrary, RaisesAndTriesAgainNextTime) {
    // The last argument overwrites a value inherited from the environment; the setting then stays
    // for the later cases, as they share the process.
    setenv("ROWFEED_DBLIB", "/nonexistent/libntwdblib.so", 1);
    const std::string First = LoadLibraryErrorText();
    EXPECT_NE(First.find("ROWFEED_DBLIB=/nonexistent/libntwdblib.so"), std::string::npos) << First;
    EXPECT_EQ(First.find("dynamic loader"), std::string::npos) << "a configured path is the only place tried";
    // A second attempt must search again and end with the same text: a remembered failure that
    // returned quietly would give an empty string here, and a list that kept growing would differ
    // from the first.
    EXPECT_EQ(LoadLibraryErrorText(), First);
}

TEST(LoadMissingLibrary, DefaultSearchNamesEveryPlaceTried) {
    // The case before left a path set, and a configured path shuts out the default search. The
    // result also depends on the machine having no libntwdblib.so where that search looks.
    unsetenv("ROWFEED_DBLIB");
    const std::string Text = LoadLibraryErrorText();
    // readlink writes no terminator, so the zero fill and the byte held back keep Program a valid
    // string even when the path fills the buffer.
    char Program[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", Program, sizeof Program - 1), 0);
    // Keeps the final slash: /opt/t/prog gives /opt/t/, the form the message is expected to use.
    const std::string ProgramDirectory = std::string(Program).substr(0, std::string(Program).rfind('/') + 1);
    for (const std::string& Place : {std::string("the dynamic loader's search"),
                                     ProgramDirectory + " (the program's directory)",
                                     std::string("Set ROWFEED_DBLIB")})
        EXPECT_NE(Text.find(Place), std::string::npos) << Place << " missing from: " << Text;
}

// With nothing loaded every wrapper must return its failure result without calling anything.
TEST(LoadMissingLibrary, UnboundWrappersCallNothingAndReturnFailure) {
    setenv("ROWFEED_DBLIB", "/nonexistent/libntwdblib.so", 1);
    EXPECT_THROW(InitializeDBLIB(), EmvDBLIBError);
    BYTE Buffer[16] = {};
    DBCOL Column{};
    DBDATEREC Rec{};
    const DBDATETIME Value{};
    DBINT Indicator = 0;

    EXPECT_EQ(dblogin(), nullptr);
    EXPECT_EQ(dbopen(nullptr, "server"), nullptr);
    EXPECT_EQ(dbinit(), nullptr);
    // Void wrappers have no result to compare; they pass by coming back without a crash.
    dbexit();
    EXPECT_EQ(dbsetlname(nullptr, "sa", DBSETUSER), FAIL);
    dbfreelogin(nullptr);
    EXPECT_EQ(bcp_setl(nullptr, 1), FAIL);
    dbclose(nullptr);
    EXPECT_EQ(dbcmd(nullptr, "select 1"), FAIL);
    dbfreebuf(nullptr);
    EXPECT_EQ(dbsqlexec(nullptr), FAIL);
    EXPECT_EQ(dbresults(nullptr), FAIL);
    EXPECT_EQ(dbbind(nullptr, 1, STRINGBIND, 0, Buffer), FAIL);
    EXPECT_EQ(dbnullbind(nullptr, 1, &Indicator), FAIL);
    EXPECT_EQ(dbaltbind(nullptr, 1, 1, STRINGBIND, 0, Buffer), FAIL);
    EXPECT_EQ(dbnextrow(nullptr), NO_MORE_ROWS);
    EXPECT_EQ(dbdata(nullptr, 1), nullptr);
    EXPECT_EQ(dbdatlen(nullptr, 1), 0);
    EXPECT_EQ(dbrpcinit(nullptr, "p", 1), FAIL);
    EXPECT_EQ(dbrpcparam(nullptr, "@p", 0, SQLINT4, -1, -1, Buffer), FAIL);
    EXPECT_EQ(dbrpcsend(nullptr), FAIL);
    EXPECT_EQ(dbsqlok(nullptr), FAIL);
    EXPECT_EQ(dbcmdrow(nullptr), FAIL);
    // For yes-or-no questions failure is whichever answer stops the caller: a connection that
    // isn't there counts as dead.
    EXPECT_EQ(dbdead(nullptr), DB_TRUE);
    EXPECT_EQ(dbsqlsend(nullptr), FAIL);
    EXPECT_EQ(dbretdata(nullptr, 1), nullptr);
    EXPECT_EQ(dbrpcexec(nullptr), FAIL);
    EXPECT_EQ(dbuse(nullptr, "master"), FAIL);
    EXPECT_EQ(dbreadtext(nullptr, Buffer, 16), -1);
    EXPECT_EQ(dbcancel(nullptr), FAIL);
    EXPECT_EQ(dbcanquery(nullptr), FAIL);
    EXPECT_EQ(dbsetopt(nullptr, DBTEXTSIZE, "100"), FAIL);
    EXPECT_EQ(dbtxptr(nullptr, 1), nullptr);
    EXPECT_EQ(dbtxtimestamp(nullptr, 1), nullptr);
    EXPECT_EQ(dbwritetext(nullptr, "t.c", Buffer, 16, Buffer, 0, 1, Buffer), FAIL);
    EXPECT_EQ(dbmoretext(nullptr, 1, Buffer), FAIL);
    EXPECT_EQ(dbconvert(nullptr, SQLINT4, Buffer, 4, SQLFLT8, Buffer, 8), -1);
    EXPECT_EQ(dbcoltype(nullptr, 1), 0);
    EXPECT_EQ(dbsettime(10), FAIL);
    EXPECT_EQ(dbsetlogintime(10), FAIL);
    // Ready, so that a caller polling for data doesn't wait for ever.
    EXPECT_EQ(dbdataready(nullptr), DB_TRUE);
    EXPECT_EQ(dbnumcols(nullptr), 0);
    EXPECT_EQ(dbcount(nullptr), 0);
    EXPECT_EQ(dbiscount(nullptr), DB_FALSE);
    EXPECT_EQ(dbcollen(nullptr, 1), 0);
    EXPECT_EQ(dbcolname(nullptr, 1), nullptr);
    EXPECT_EQ(dbcolinfo(nullptr, CI_REGULAR, 1, 0, &Column), FAIL);
    EXPECT_EQ(dbdatecrack(nullptr, &Rec, &Value), FAIL);
    EXPECT_EQ(dbmsghandle(nullptr), nullptr);
    EXPECT_EQ(dbprocmsghandle(nullptr, nullptr), nullptr);
    EXPECT_EQ(dberrhandle(nullptr), nullptr);
    EXPECT_EQ(dbsetlpacket(nullptr, 4096), FAIL);
    dbwinexit();
    EXPECT_EQ(dbgetpacket(nullptr), 0);
}

// Last: after failed loads nothing stayed behind, so pointing at the provider now loads it.
TEST(LoadMissingLibrary, LoadsOnceTheProviderIsThere) {
    setenv("ROWFEED_DBLIB", SCRIPTED_PROVIDER_FILE, 1);
    EXPECT_NO_THROW(InitializeDBLIB());
    // The same call returned null in the case before, so a pointer shows that the wrappers are now
    // bound.
    EXPECT_NE(dbinit(), nullptr);
}

}  // namespace
