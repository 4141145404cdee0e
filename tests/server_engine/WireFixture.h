// A local server in a temporary directory and a DB-Library connection to it, for tests of
// what a client sees over the wire.
#pragma once

#include "server/Server.h"

#include <sybfront.h>
#include <sybdb.h>

// DB-Library's result codes, named before GoogleTest's macros of the same names hide them.
namespace rowfeed::server::testing {
constexpr RETCODE db_succeed = SUCCEED;
constexpr RETCODE db_fail = FAIL;
}  // namespace rowfeed::server::testing

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace rowfeed::server::testing {

// The numbers of the errors (severity above 10) the server sent this thread.
inline std::vector<int>& server_messages() {
    thread_local std::vector<int> numbers;
    return numbers;
}

// The numbers of the informational messages (severity 10 and below), warnings among them.
inline std::vector<int>& server_notices() {
    thread_local std::vector<int> numbers;
    return numbers;
}

inline int on_message(DBPROCESS*, DBINT number, int, int severity, char*, char*, char*, int) {
    (severity > 10 ? server_messages() : server_notices()).push_back(static_cast<int>(number));
    return 0;
}

inline int on_error(DBPROCESS*, int, int, int, char*, char*) { return INT_CANCEL; }

class WireTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::once_flag once;
        std::call_once(once, [] {
            dbinit();
            dbmsghandle(on_message);
            dberrhandle(on_error);
        });
        std::random_device random;
        dir = std::filesystem::temp_directory_path() / ("rowfeed-engine-wire-" + std::to_string(random()));
        std::filesystem::create_directories(dir);
        password = "pw-" + std::to_string(random());
        ServerOptions options;
        options.data_dir = dir;
        options.logins = {{"sa", password}};
        server = std::make_unique<Server>(options);
        db = open();
        ASSERT_NE(db, nullptr);
        server_messages().clear();
    }

    void TearDown() override {
        if (db) dbclose(db);
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    DBPROCESS* open() {
        LOGINREC* login = dblogin();
        DBSETLUSER(login, "sa");
        DBSETLPWD(login, password.c_str());
        DBSETLCHARSET(login, "UTF-8");
        dbsetlversion(login, DBVERSION_74);
        const std::string address = "127.0.0.1:" + std::to_string(server->port());
        DBPROCESS* p = dbopen(login, address.c_str());
        dbloginfree(login);
        return p;
    }

    // Runs a batch; per result with columns, its rows with every column as text.
    std::vector<std::vector<std::string>> results(const std::string& sql) { return results(db, sql); }
    std::vector<std::vector<std::string>> results(DBPROCESS* process, const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        dbcmd(process, sql.c_str());
        if (dbsqlexec(process) == db_fail) return out;
        RETCODE rc;
        while ((rc = dbresults(process)) != NO_MORE_RESULTS) {
            if (rc == db_fail || dbnumcols(process) == 0) continue;
            std::vector<std::string> rows;
            while (dbnextrow(process) == REG_ROW) {
                std::string line;
                for (int c = 1; c <= dbnumcols(process); ++c) {
                    if (c > 1) line += "|";
                    BYTE* data = dbdata(process, c);
                    const DBINT length = dbdatlen(process, c);
                    if (!data && length == 0) { line += "NULL"; continue; }
                    char buf[256];
                    const DBINT n = dbconvert(process, dbcoltype(process, c), data, length, SYBCHAR, reinterpret_cast<BYTE*>(buf), sizeof buf - 1);
                    line += n < 0 ? "?" : std::string(buf, static_cast<std::size_t>(n));
                }
                rows.push_back(line);
            }
            out.push_back(rows);
        }
        return out;
    }

    std::filesystem::path dir;
    std::string password;
    std::unique_ptr<Server> server;
    DBPROCESS* db = nullptr;
};

}  // namespace rowfeed::server::testing
