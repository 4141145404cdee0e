/*
 * Runs the input bytes as one batch on a session made at the first call and then shared by every
 * later one, and drops whatever the engine reports. The sink handed to a batch also carries its
 * deadline, which the engine can ask about through cancel_requested. A second batch then rolls
 * back whatever transaction the input left open.
 */
#include "tests/server/fuzz/FuzzSql.h"

#include "server/engine/Session.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

namespace rowfeed::server::test {
namespace {

class TimedSink final : public ResultSink {
public:
    // The time runs from construction, so a sink is made right before the batch it limits.
    explicit TimedSink(std::chrono::steady_clock::duration budget) : until_(std::chrono::steady_clock::now() + budget) {}
    void begin_result(const std::vector<ColumnInfo>&) override {}
    void row(const std::vector<Value>&) override {}
    void end_statement(const StatementEnd&) override {}
    void message(const Message&) override {}
    void database_changed(const std::string&, const std::string&) override {}
    void return_status(std::int32_t) override {}
    bool cancel_requested() override { return std::chrono::steady_clock::now() > until_; }

private:
    std::chrono::steady_clock::time_point until_;
};

struct FuzzSession {
    std::filesystem::path dir;
    std::unique_ptr<Session> session;
    FuzzSession() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "rowfeed-fuzz-sql-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        session = std::make_unique<Session>(dir, "sa");
        TimedSink sink(std::chrono::seconds(5));
        session->use_database("master", sink);
    }
    ~FuzzSession() {
        // The session goes before the directory its files lie in; the error_code overload keeps a
        // failed removal from throwing out of a destructor.
        session.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Session& fuzz_session() {
    static FuzzSession fuzz;
    return *fuzz.session;
}

}  // namespace

void fuzz_sql_one(const std::uint8_t* data, std::size_t size) {
    Session& session = fuzz_session();
    TimedSink sink(std::chrono::seconds(1));
    session.execute_batch(std::string_view(reinterpret_cast<const char*>(data), size), sink);
    // A sink of its own, because the first one's second may be spent and would cancel the rollback
    // too.
    TimedSink cleanup(std::chrono::seconds(1));
    session.execute_batch("while @@trancount > 0 rollback", cleanup);
}

}  // namespace rowfeed::server::test
