// One run of the shell against one server: the connection component, the sample database
// of the embedded default, and each batch run through a query dataset, its rows written in
// the chosen format.
#pragma once

#include "tools/rowfeed/options.h"
#include "tools/rowfeed/result.h"

#include <memory>
#include <ostream>
#include <string>

namespace rowfeed {
class TRowfeed;
class TSQLServer;
}

namespace rowfeed::shell {

class InterruptScope;

class Session {
public:
    // password: the one the login uses (never shown); ignored for the embedded server.
    Session(const Options& options, std::string password, std::ostream& out, std::ostream& err);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Logs in and opens the first server process, so a wrong database is found here. False,
    // with the message written, when that fails.
    bool connect();
    // The embedded default's sample database, created when it has no tables yet. False,
    // with the message written, when that fails.
    bool ensure_sample_database();
    // Runs one batch and writes its result or its row count. False after an error, whose
    // message is written; the session goes on.
    bool run_batch(const std::string& text);
    // The connection, once connect succeeded.
    TSQLServer& server() const { return *server_; }

private:
    enum class BatchOpen { result, no_result, cancelled };
    BatchOpen open_cancellable(TRowfeed& query, const InterruptScope& interrupts);
    void check_database();
    void write_error(const std::exception& error);
    bool sample_wanted() const;
    std::string database_name() const;

    const Options& options_;
    std::string password_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<ResultWriter> writer_;
    std::unique_ptr<TSQLServer> server_;
    // Every batch runs through this one query, which keeps its server process from batch to
    // batch (the connection keeps connections), so the batches share one session: temporary
    // tables, SET options and transactions carry over as in SQL Server's tools.
    std::unique_ptr<TRowfeed> query_;
};

}  // namespace rowfeed::shell
