// One run of the shell against one server: the connection component, the sample database
// of the embedded default, and each batch run through a query dataset, its rows written in
// the chosen format.
#pragma once

#include "tools/rowfeed/messages.h"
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
class MessageCapture;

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
    // Runs one batch and writes, in the order the server sent them, every result, every
    // message and the row count of every statement without a result. False when anything
    // failed (an error of the failure severity, a cancel, a lost connection); the session
    // goes on.
    bool run_batch(const std::string& text);
    // Whether each batch's time is shown (--timing, :timing).
    void set_timing(bool on) { timing_ = on; }
    // The connection, once connect succeeded.
    TSQLServer& server() const { return *server_; }

private:
    enum class BatchOpen { result, no_result, cancelled };
    BatchOpen open_cancellable(TRowfeed& query, const InterruptScope& interrupts);
    // Logs in with database as the connection's, and checks that it is there.
    void open_server(const std::string& database);
    void check_database(const std::string& database);
    void create_sample_database();
    void write_error(const std::exception& error);
    struct EventsWritten {
        bool error_shown = false;   // a server error was among them
        bool failed = false;        // one of them counts as the batch's failure (-V)
    };
    // Writes what the queue holds; without notes_too, its errors only.
    EventsWritten write_events(bool notes_too = true);
    // Writes the current result of the query; false when Ctrl-C stopped it.
    bool write_result(TRowfeed& query, const InterruptScope& interrupts);
    // The session options of SQL Server's command-line tools, unless --dblib-defaults;
    // raises when they are refused.
    void set_session_options();
    std::ostream& notes() const;
    bool sample_wanted() const;
    // Tables of the current database, through the base process.
    int user_table_count();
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
    EventQueue events_;
    bool timing_ = false;
    // Declared after the connection, so it is gone before the connection's handlers are.
    std::unique_ptr<MessageCapture> capture_;
};

}  // namespace rowfeed::shell
