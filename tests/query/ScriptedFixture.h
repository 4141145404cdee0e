// What the scripted query tests share: a connection named Conn1 over the scripted provider,
// opened, and a query Query1 on it.
#pragma once

#include "components/SQLServer.h"
#include "tests/client/ScriptedProvider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace query_test {

class ScriptedQuery : public testing::Test {
protected:
    static void SetUpTestSuite() { scripted::Load(); }

    void SetUp() override {
        scripted::Reset();
        Conn = std::make_unique<rowfeed::TSQLServer>(nullptr);
        Conn->SetName("Conn1");
        Conn->SetServerName("srv");
        Conn->Open();
        Q = std::make_unique<rowfeed::TRowfeed>(nullptr);
        Q->SetName("Query1");
        Q->SetSQLServer(Conn.get());
        Q->SQL()->SetText("select * from t");
        scripted::ClearCalls();
    }

    void TearDown() override {
        Q.reset();
        Conn.reset();
    }

    // The batch a new process sends for its options, then the query's own.
    static void PushForNewProcess(scripted::TBatch Batch) {
        scripted::PushBatch({});
        scripted::PushBatch(std::move(Batch));
    }

    // A result of one integer column n with the values 1 .. Rows.
    static scripted::TResult Numbers(int Rows) {
        scripted::TResult R;
        R.Columns = {{"n", mvSQLdb::SQLINT4, 4, 7, false, false}};
        for (int I = 1; I <= Rows; ++I)
            R.Rows.push_back({scripted::Int4(I)});
        return R;
    }

    static scripted::TResult Count(int Rows) {
        scripted::TResult R;
        R.Count = Rows;
        return R;
    }

    std::unique_ptr<rowfeed::TSQLServer> Conn;
    std::unique_ptr<rowfeed::TRowfeed> Q;
};

}  // namespace query_test
