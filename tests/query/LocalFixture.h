// What the tests against the embedded local server share: one data directory and one
// connection (ServerName "local:DIR") per test suite, and queries on it.
#pragma once

#include "components/SQLServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <memory>
#include <stdexcept>
#include <string>

namespace query_test {

class LocalQuery : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ROWFEED_DBLIB", ROWFEED_DBLIB_PATH, 1);
        char Pattern[] = "/tmp/rowfeed-query-XXXXXX";
        if (!mkdtemp(Pattern))
            throw std::runtime_error("mkdtemp failed");
        Dir = Pattern;
        Conn = std::make_unique<rowfeed::TSQLServer>(nullptr);
        Conn->SetName("Conn1");
        Conn->SetServerName("local:" + Dir);
        Conn->Open();
    }

    static void TearDownTestSuite() {
        Conn.reset();
        // The embedded server may still be closing a session's files as they go.
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }

    static std::unique_ptr<rowfeed::TRowfeed> NewQuery(const std::string& Sql) {
        auto Q = std::make_unique<rowfeed::TRowfeed>(nullptr);
        Q->SetName("Query1");
        Q->SetSQLServer(Conn.get());
        Q->SQL()->SetText(Sql);
        return Q;
    }

    static int Exec(const std::string& Sql) {
        auto Q = NewQuery(Sql);
        Q->ExecSQL();
        return Q->RowsAffected();
    }

    static inline std::string Dir;
    static inline std::unique_ptr<rowfeed::TSQLServer> Conn;
};

}  // namespace query_test
