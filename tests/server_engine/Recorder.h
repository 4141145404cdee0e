// A result sink that records everything the engine reports, and a fixture owning a data
// directory of its own, for tests that drive Session directly.
#pragma once

#include "server/engine/Session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace rowfeed::server::testing {

struct RecordedResult {
    std::vector<ColumnInfo> columns;
    std::vector<std::vector<Value>> rows;
};

class Recorder : public ResultSink {
public:
    std::vector<RecordedResult> results;
    std::vector<StatementEnd> ends;
    std::vector<Message> messages;
    std::vector<std::pair<std::string, std::string>> changes;
    std::vector<std::int32_t> statuses;
    const std::atomic<bool>* cancel = nullptr;      // set by another thread to cancel
    int cancel_polls = 0;

    void begin_result(const std::vector<ColumnInfo>& columns) override { results.push_back({columns, {}}); }
    void row(const std::vector<Value>& values) override { results.back().rows.push_back(values); }
    void end_statement(const StatementEnd& end) override { ends.push_back(end); }
    void message(const Message& m) override { messages.push_back(m); }
    void database_changed(const std::string& from, const std::string& to) override { changes.emplace_back(from, to); }
    void return_status(std::int32_t status) override { statuses.push_back(status); }
    bool cancel_requested() override {
        ++cancel_polls;
        return cancel && cancel->load();
    }

    // Error numbers (severity above 10) in order.
    std::vector<int> errors() const {
        std::vector<int> out;
        for (const auto& m : messages)
            if (m.severity > 10) out.push_back(m.number);
        return out;
    }
    // The first error's text, or empty.
    std::string first_error() const {
        for (const auto& m : messages)
            if (m.severity > 10) return m.text;
        return {};
    }
};

// A value as text: NULL, integers, floats with %.17g, bytes as they are, datetimes as
// yyyy-mm-dd hh:mm:ss.mmm, decimals as their unscaled low 64 bits.
std::string show(const Value& v);

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<Session> open_session();
    // Runs a batch on the default session and returns what it recorded.
    Recorder run(const std::string& sql);
    Recorder run(Session& session, const std::string& sql);
    // The rows of the single result of a query, each value shown, cells joined by '|'.
    std::vector<std::string> rows_of(const std::string& sql);

    std::filesystem::path dir;
    std::unique_ptr<Session> session;
};

}  // namespace rowfeed::server::testing
