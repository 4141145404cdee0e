// A program that uses FreeTDS itself and loads the provider too: both share the one FreeTDS
// in the process (dlopen hands the provider the instance the program linked), yet each one's
// reports reach its own handlers and each one's calls work.
//
// FreeTDS's header and the provider's declarations name the same things, so this file
// declares the few provider entry points it calls with plain C types.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <memory>
#include <string>
#include <vector>

#include <sybfront.h>
#include <sybdb.h>

#include "server/Server.h"

namespace {

// Drives two users of FreeTDS in one process against one server on loopback: the test's own direct
// calls, and the provider loaded with dlopen and called through looked-up function pointers. The
// fixture starts the server, sets up FreeTDS and its handlers first, and then loads the provider
// and installs its handlers, so that a provider which displaced the earlier ones would be noticed.
// The handlers of the two sides write to separate lists. The test fails a login on each side and
// looks at both lists, then runs a query on each side with the calls interleaved.
struct Provider {
    using Message = int (*)(void*, std::int32_t, int, int, const char*, const char*, const char*,
                            std::uint16_t);
    using Error = int (*)(void*, int, int, int, const char*, const char*);
    Message (*msghandle)(Message) = nullptr;
    Error (*errhandle)(Error) = nullptr;
    const char* (*init)() = nullptr;
    void* (*login)() = nullptr;
    int (*setlname)(void*, const char*, int) = nullptr;
    void* (*open)(void*, const char*) = nullptr;
    void (*close)(void*) = nullptr;
    void (*freelogin)(void*) = nullptr;
    int (*cmd)(void*, const char*) = nullptr;
    int (*sqlexec)(void*) = nullptr;
    int (*results)(void*) = nullptr;
    int (*nextrow)(void*) = nullptr;

    // The names looked up are the plain exported ones; they equal FreeTDS's own, which is why they
    // are asked of this handle and not of the whole process.
    explicit Provider(void* handle) {
        resolve(handle, msghandle, "dbmsghandle");
        resolve(handle, errhandle, "dberrhandle");
        resolve(handle, init, "dbinit");
        resolve(handle, login, "dblogin");
        resolve(handle, setlname, "dbsetlname");
        resolve(handle, open, "dbopen");
        resolve(handle, close, "dbclose");
        resolve(handle, freelogin, "dbfreelogin");
        resolve(handle, cmd, "dbcmd");
        resolve(handle, sqlexec, "dbsqlexec");
        resolve(handle, results, "dbresults");
        resolve(handle, nextrow, "dbnextrow");
    }
    // F is deduced from the member passed in, so the cast always fits the pointer's declared type.
    // A name that the library lacks leaves the member null.
    template <typename F>
    static void resolve(void* handle, F& target, const char* name) {
        target = reinterpret_cast<F>(dlsym(handle, name));
    }
};

// Microsoft's item numbers, which the provider takes.
constexpr int provider_user = 2;
constexpr int provider_password = 3;

// Global because handlers are plain functions that carry no data of the caller's; the test clears
// them before it relies on them.
std::vector<int> raw_messages, provider_messages;

int raw_message(DBPROCESS*, DBINT number, int, int severity, char*, char*, char*, int) {
    // Messages of severity 10 and below are informational, such as the change of database at
    // login. Leaving them out lets the test compare the whole list.
    if (severity > 10)
        raw_messages.push_back(number);
    return 0;
}
// Cancelling makes the failed call return to the test; the handler's other choice, to exit, would
// end the process.
int raw_error(DBPROCESS*, int, int, int, char*, char*) { return INT_CANCEL; }
int provider_message(void*, std::int32_t number, int, int severity, const char*, const char*,
                     const char*, std::uint16_t) {
    if (severity > 10)
        provider_messages.push_back(number);
    return 0;
}
// 2 is the value of INT_CANCEL, written out because this handler belongs to the provider's side.
int provider_error(void*, int, int, int, const char*, const char*) { return 2; }

class DblibSharedFreeTds : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/rowfeed-dblib-shared-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        rowfeed::server::ServerOptions options;
        options.data_dir = dir;
        options.logins.push_back({"tester", "right password"});
        server = std::make_unique<rowfeed::server::Server>(options);
        // The port is asked of the running server, so the test does not depend on a fixed one
        // being free.
        address = "127.0.0.1:" + std::to_string(server->port());

        ASSERT_EQ(dbinit(), SUCCEED);
        dberrhandle(raw_error);
        dbmsghandle(raw_message);
        // RTLD_LOCAL keeps the provider's dbopen, dbinit and the like out of the global scope,
        // where they would meet FreeTDS's functions of the same names. RTLD_NOW makes an
        // unresolved symbol fail here and not at a later call.
        handle = dlopen(ROWFEED_DBLIB_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        provider = std::make_unique<Provider>(handle);
        provider->errhandle(provider_error);
        provider->msghandle(provider_message);
        ASSERT_NE(provider->init(), nullptr);
    }
    void TearDown() override {
        // The server goes first, as it works in the directory removed below.
        server.reset();
        // The embedded server may still be closing a session's files as they go.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    DBPROCESS* raw_open(const char* password) {
        LOGINREC* login = dblogin();
        DBSETLUSER(login, "tester");
        DBSETLPWD(login, password);
        DBPROCESS* process = dbopen(login, address.c_str());
        // The login record is needed only while dbopen runs, so it is freed whether or not the
        // login succeeded.
        dbloginfree(login);
        return process;
    }

    // The caller keeps the login record and may pass it again: the test opens with a wrong and
    // then the right password on one record, so a later value must replace the earlier.
    void* provider_open(void* login, const char* password) {
        provider->setlname(login, "tester", provider_user);
        provider->setlname(login, password, provider_password);
        return provider->open(login, address.c_str());
    }

    std::string dir, address;
    std::unique_ptr<rowfeed::server::Server> server;
    void* handle = nullptr;
    std::unique_ptr<Provider> provider;
};

TEST_F(DblibSharedFreeTds, EachSideKeepsItsHandlersAndItsQueries) {
    raw_messages.clear();
    provider_messages.clear();

    EXPECT_EQ(raw_open("wrong"), nullptr);
    // Comparing the whole list shows that 18456, login failed, arrived exactly once.
    EXPECT_EQ(raw_messages, std::vector<int>{18456});
    EXPECT_TRUE(provider_messages.empty());

    void* login = provider->login();
    raw_messages.clear();
    EXPECT_EQ(provider_open(login, "wrong"), nullptr);
    EXPECT_EQ(provider_messages, std::vector<int>{18456});
    // The provider's refusal must not leak into the handler that the program gave FreeTDS, though
    // both run on the same instance.
    EXPECT_TRUE(raw_messages.empty());

    void* ours = provider_open(login, "right password");
    ASSERT_NE(ours, nullptr);
    DBPROCESS* theirs = raw_open("right password");
    ASSERT_NE(theirs, nullptr);

    // From here both connections are active at once and the steps alternate, so state kept per
    // process instead of per connection would mix up the two results.
    ASSERT_EQ(dbcmd(theirs, "SELECT 1"), SUCCEED);
    ASSERT_EQ(provider->cmd(ours, "SELECT 2"), 1);
    ASSERT_EQ(dbsqlexec(theirs), SUCCEED);
    ASSERT_EQ(provider->sqlexec(ours), 1);
    ASSERT_EQ(dbresults(theirs), SUCCEED);
    ASSERT_EQ(provider->results(ours), 1);
    EXPECT_EQ(dbnextrow(theirs), REG_ROW);
    // -1 is a regular row and -2 the end of the rows, the values that REG_ROW and NO_MORE_ROWS
    // stand for.
    EXPECT_EQ(provider->nextrow(ours), -1);
    EXPECT_EQ(dbnextrow(theirs), NO_MORE_ROWS);
    EXPECT_EQ(provider->nextrow(ours), -2);

    dbclose(theirs);
    provider->close(ours);
    provider->freelogin(login);
}

}  // namespace
