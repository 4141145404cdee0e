// Running batches through TSQLServer and TRowfeed; see session.h.
#include "tools/rowfeed/session.h"

#include "client/mvSQLdb.h"
#include "components/SQLServer.h"
#include "host/classes/Thread.h"
#include "host/sysutils/Strings.h"
#include "tools/rowfeed/batches.h"
#include "tools/rowfeed/dataset_rows.h"
#include "tools/rowfeed/errors.h"
#include "tools/rowfeed/interrupt.h"
#include "tools/rowfeed/message_capture.h"
#include "tools/rowfeed/progress.h"
#include "tools/rowfeed/sample_database.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace rowfeed::shell {

namespace {

// How often the wait for a running batch looks for Ctrl-C.
constexpr int poll_ms = 20;

// The trace callback: one finished line of the client library's trace, which holds call
// names and command texts, never a login's password.
void write_trace_line(const char* line) {
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
}

std::unique_ptr<ResultWriter> make_writer(const Options& options, std::ostream& out) {
    switch (options.format) {
    case OutputFormat::csv: return make_csv_writer(out);
    case OutputFormat::json: return make_json_writer(out);
    case OutputFormat::table: break;
    }
    TableStyle style;
    style.max_width = options.max_width.value_or(default_max_width);
    style.fixed_max_width = options.fixed_max_width;
    style.line_width = options.line_width;
    style.headers_every = options.headers_every;
    style.separator = options.separator;
    style.trim = options.trim;
    return make_table_writer(out, std::move(style));
}

std::string elapsed_text(std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    std::ostringstream text;
    text << "Elapsed: " << std::fixed << std::setprecision(3) << seconds << " s";
    return text.str();
}

// The data directory of the embedded server, as the provider chooses it, for the message
// that tells where the sample went.
std::string embedded_data_directory(const std::string& server_name) {
    if (server_name.size() > 6)
        return server_name.substr(6);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::string(data) + "/rowfeed";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/rowfeed";
}

// Gives every :name marker of the batch the value of its --param; a marker without one is
// an error rather than a silent NULL.
void bind_params(TRowfeed& query, const Options& options) {
    TParams& params = *query.Params();
    for (int i = 0; i < params.Count(); ++i) {
        TParam& param = params[i];
        bool given = false;
        for (const auto& [name, value] : options.params)
            if (host::AnsiSameText(name, param.Name())) {
                param.SetText(value);
                given = true;
            }
        if (!given)
            throw host::EDatabaseError("No value for parameter ':" + param.Name() +
                                       "': give it with --param " + param.Name() + "=VALUE");
    }
}

// Closed on every way out, so the next batch starts from a closed dataset.
class CloseAtEnd {
public:
    explicit CloseAtEnd(TRowfeed& query) : query_(query) {}
    ~CloseAtEnd() {
        try {
            query_.Close();
        } catch (...) {
            // Closing only releases; the next batch's open reports what is wrong.
        }
    }
    CloseAtEnd(const CloseAtEnd&) = delete;
    CloseAtEnd& operator=(const CloseAtEnd&) = delete;

private:
    TRowfeed& query_;
};

}  // namespace

Session::Session(const Options& options, std::string password, std::ostream& out, std::ostream& err)
    : options_(options), password_(std::move(password)), out_(out), err_(err),
      writer_(make_writer(options, out)), timing_(options.timing) {}

Session::~Session() = default;

std::string Session::database_name() const {
    if (options_.database)
        return *options_.database;
    return is_embedded_server(options_.server) ? std::string(sample_database_name) : std::string();
}

bool Session::sample_wanted() const {
    return is_embedded_server(options_.server) && host::SameText(database_name(), sample_database_name);
}

namespace {

// What a server answers to a login or a USE naming a database that does not exist.
bool is_missing_database(const EmvSQLError& error) {
    return error.ErrorCode() == 911 || error.ErrorCode() == 4060;
}

}  // namespace

// The embedded default's sample database on a server that makes databases only when told
// to: made from master, before the login that uses it.
void Session::create_sample_database() {
    open_server("master");
    TRowfeed create(nullptr);
    create.SetSQLServer(server_.get());
    create.SetParamCheck(false);
    create.SQL()->SetText("CREATE DATABASE [" + std::string(sample_database_name) + "]");
    create.ExecSQL();
    create.Disconnect();
    server_.reset();
}

void Session::open_server(const std::string& database) {
    server_ = std::make_unique<TSQLServer>(nullptr);
    server_->SetApplicationName("rowfeed");
    server_->SetServerName(options_.server);
    server_->SetDataBaseName(database);
    if (options_.trusted || !options_.login) {
        server_->SetTrustedLogin(!is_embedded_server(options_.server));
    } else {
        server_->SetUsername(*options_.login);
        server_->SetPassword(password_);
    }
    if (options_.timeout_seconds)
        server_->SetServerTimeout(*options_.timeout_seconds);
    if (options_.trace) {
        server_->RegisterTraceCallback(write_trace_line);
        server_->DBTrace(true);
    }
    // The connection has one time-out for logins and statements: -l holds while it logs
    // in (and for every later login), -t for the statements after.
    const int statements = server_->ServerTimeout();
    if (options_.login_timeout_seconds)
        server_->SetServerTimeout(*options_.login_timeout_seconds);
    server_->Open();
    if (options_.login_timeout_seconds) {
        server_->SetServerTimeout(statements);
        mvSQLdb::dbsettime(statements);
    }
    check_database(database);
}

bool Session::connect() {
    try {
        try {
            open_server(database_name());
        } catch (const EmvSQLError& error) {
            if (!sample_wanted() || !is_missing_database(error))
                throw;
            create_sample_database();
            open_server(database_name());
        }
        server_->SetKeepConnections(true);
        server_->SetProcessPoolSize(2);  // a process let go is reset and kept for the next
        query_ = std::make_unique<TRowfeed>(nullptr);
        query_->SetSQLServer(server_.get());
        query_->SetMultipleRecordsets(true);
        // Rows are written as they are read: the cache need not keep them.
        query_->SetUniDirectional(true);
        // Markers are parameters only when the command line gives some: otherwise a colon
        // in a comment or a time ('10:30') is text like any other.
        query_->SetParamCheck(!options_.params.empty());
        query_->OnStatementDone = [this](TRowfeed&, int count) {
            BatchEvent event;
            event.kind = BatchEvent::Kind::count;
            event.count = count;
            events_.push(std::move(event));
        };
        capture_ = std::make_unique<MessageCapture>(events_);
        set_session_options();
        return true;
    } catch (const std::exception& error) {
        write_error(error);
        return false;
    }
}

// Every new process is switched to the database without looking at the outcome, so a
// database that does not exist would leave the statements running in the login's default
// one. A USE on the base process makes the server say so before anything runs.
void Session::check_database(const std::string& database) {
    if (database.empty()) {
        server_->GetBaseProcess();
        return;
    }
    std::string quoted = "[";
    for (char c : database) {
        quoted += c;
        if (c == ']')
            quoted += ']';
    }
    quoted += ']';
    TRowfeed use(nullptr);
    use.SetSQLServer(server_.get());
    use.SetParamCheck(false);
    // The embedded server's sample is made on the first run; any other database must exist.
    const std::string create = sample_wanted() ? "IF DB_ID('" + database + "') IS NULL CREATE DATABASE " + quoted + "\n" : "";
    use.SQL()->SetText(create + "USE " + quoted);
    use.ExecSQL();
    use.Disconnect();
}

// The options SQL Server's command-line tools start a session with, so that a script
// behaves as it does there; a DB-Library login starts with them off. They go to the
// process the batches run on, which logs in here, so that the notes of its login are not
// taken for a batch's.
void Session::set_session_options() {
    TRowfeed& query = *query_;
    const CloseAtEnd close_at_end(query);
    query.SQL()->SetText(options_.dblib_defaults
                             ? "SET NOCOUNT OFF"
                             : "SET ANSI_NULLS ON SET ANSI_PADDING ON SET ANSI_WARNINGS ON "
                               "SET ANSI_NULL_DFLT_ON ON SET CONCAT_NULL_YIELDS_NULL ON SET QUOTED_IDENTIFIER ON");
    const InterruptScope interrupts;
    try {
        open_cancellable(query, interrupts);
    } catch (...) {
        write_events(false);
        throw;
    }
    write_events(false);
}

int Session::user_table_count() {
    TRowfeed count(nullptr);
    count.SetSQLServer(server_.get());
    count.SetCacheAllRecords(true);
    count.SetParamCheck(false);
    count.SQL()->SetText("SELECT COUNT(*) FROM sysobjects WHERE type = 'U'");
    count.Open();
    return count.Fields()[0]->AsInteger();
}

bool Session::ensure_sample_database() {
    if (!sample_wanted())
        return true;
    try {
        // A read without a transaction first: the sample is there on every run but the
        // first, and a shell must start while another one holds a transaction open.
        if (user_table_count() > 0)
            return true;
        // The check and the creation are one transaction, so two first runs at once create
        // the sample once. Queries on the base process take part in it.
        server_->StartTransaction();
        try {
            const bool empty = user_table_count() == 0;
            if (empty) {
                TRowfeed script(nullptr);
                script.SetSQLServer(server_.get());
                script.SetParamCheck(false);
                script.SQL()->SetText(sample_database_script());
                script.ExecSQL();
                script.Disconnect();
            }
            server_->Commit();
            if (empty)
                err_ << "created sample database '" << sample_database_name << "' ("
                     << sample_customers << " customers, " << sample_products << " products, "
                     << sample_orders << " orders) in " << embedded_data_directory(options_.server)
                     << std::endl;
        } catch (...) {
            if (server_->InTransaction())
                server_->RollBack();
            throw;
        }
        return true;
    } catch (const std::exception& error) {
        write_error(error);
        return false;
    }
}

// The batch runs on the query's worker thread while this thread waits, runs what the worker
// hands back and watches for Ctrl-C, which cancels the batch on the server. A batch without
// a result set has its row count in RowsAffected; any other failure is raised here.
Session::BatchOpen Session::open_cancellable(TRowfeed& query, const InterruptScope& interrupts) {
    query.AsyncOpen();
    while (query.ThreadRunning()) {
        host::CheckSynchronize(poll_ms);
        if (interrupts.requested()) {
            query.AsyncClose();
            return BatchOpen::cancelled;
        }
    }
    if (query.ThreadError()) {
        try {
            std::rethrow_exception(query.ThreadError());
        } catch (const ENoResultSet&) {
            return BatchOpen::no_result;
        }
    }
    return BatchOpen::result;
}

bool Session::run_batch(const std::string& text) {
    const auto started = std::chrono::steady_clock::now();
    bool ok = true;
    events_.take();
    try {
        TRowfeed& query = *query_;
        const CloseAtEnd close_at_end(query);
        query.SQL()->SetText(text);
        if (!options_.params.empty())
            bind_params(query, options_);
        // Ctrl-C cancels the batch while it runs on the server and while its rows are read.
        InterruptScope interrupts;
        const BatchOpen opened = open_cancellable(query, interrupts);
        bool more = opened == BatchOpen::result;
        while (more) {
            if (query.RecordsetError())
                ok = false;
            ok = !write_events().failed && ok;
            if (!write_result(query, interrupts)) {
                write_events();
                err_ << "cancelled" << std::endl;
                return false;
            }
            more = query.NextRecordset();
        }
        ok = !write_events().failed && ok;
        if (opened == BatchOpen::cancelled) {
            err_ << "cancelled" << std::endl;
            return false;
        }
    } catch (const std::exception& error) {
        out_.flush();
        const EventsWritten written = write_events();
        const auto* sql = dynamic_cast<const EmvSQLError*>(&error);
        // A server error already stood among the messages; anything else is shown here.
        if (!sql || sql->ErrorCode() <= 0 || !written.error_shown)
            write_error(error);
        // Only a server error milder than -V's severity leaves the batch a success.
        if (!sql || sql->ErrorCode() <= 0 || sql->Severity() == 0 || sql->Severity() >= options_.failure_severity)
            ok = false;
    }
    out_.flush();
    if (timing_)
        err_ << elapsed_text(std::chrono::steady_clock::now() - started) << std::endl;
    return ok;
}

bool Session::write_result(TRowfeed& query, const InterruptScope& interrupts) {
    // The progress of a long result is for the person at the terminal, also with -o.
    Progress progress(std::cerr);
    writer_->begin_result(columns_of(query));
    long long rows = 0;
    Row row;
    for (query.First(); !query.Eof(); query.Next()) {
        if (interrupts.requested()) {
            // The rest of the result is dropped when the query closes.
            progress.done();
            writer_->end_result();
            out_.flush();
            return false;
        }
        read_row(query, row);
        writer_->add_row(row);
        progress.rows_fetched(++rows);
    }
    progress.done();
    writer_->end_result();
    notes() << count_text(rows) << '\n';
    return true;
}

Session::EventsWritten Session::write_events(bool notes_too) {
    EventsWritten written;
    for (const BatchEvent& event : events_.take()) {
        if (!notes_too && (event.kind == BatchEvent::Kind::count || !is_error(event.message)))
            continue;
        if (event.kind == BatchEvent::Kind::count) {
            notes() << count_text(event.count) << '\n';
            continue;
        }
        const ServerMessage& message = event.message;
        if (is_context_note(message) && !options_.verbose)
            continue;
        if (is_error(message)) {
            out_.flush();
            err_ << message_text(message);
            err_.flush();
        } else {
            notes() << message_text(message);
        }
        written.error_shown = written.error_shown || is_error(message);
        written.failed = written.failed || counts_as_failure(message, options_.failure_severity);
    }
    return written;
}

// Counts and informational messages belong with a table; with CSV or JSON, standard
// output holds the data alone.
std::ostream& Session::notes() const { return options_.format == OutputFormat::table ? out_ : err_; }

void Session::write_error(const std::exception& error) {
    std::vector<std::string> lines;
    if (const auto* sql = dynamic_cast<const EmvSQLError*>(&error))
        lines = sql_error_lines(sql->ErrorCode(), sql->ErrorMessage(), sql->Severity(), sql->State());
    else if (const auto* own = dynamic_cast<const host::Exception*>(&error))
        lines = sql_error_lines(0, own->Message());
    else
        lines = sql_error_lines(0, error.what());
    for (const std::string& line : lines)
        err_ << line << '\n';
    err_.flush();
}

}  // namespace rowfeed::shell
