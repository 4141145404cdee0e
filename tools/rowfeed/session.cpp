// Running batches through TSQLServer and TRowfeed; see session.h.
#include "tools/rowfeed/session.h"

#include "components/SQLServer.h"
#include "host/classes/Thread.h"
#include "host/sysutils/Strings.h"
#include "tools/rowfeed/batches.h"
#include "tools/rowfeed/dataset_rows.h"
#include "tools/rowfeed/errors.h"
#include "tools/rowfeed/interrupt.h"
#include "tools/rowfeed/progress.h"
#include "tools/rowfeed/sample_database.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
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
    return make_table_writer(out, options.max_width.value_or(default_max_width));
}

std::string count_text(int count, const char* noun) {
    return "(" + std::to_string(count) + (count == 1 ? " row" : " rows") + noun + ")";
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

}  // namespace

Session::Session(const Options& options, std::string password, std::ostream& out, std::ostream& err)
    : options_(options), password_(std::move(password)), out_(out), err_(err),
      writer_(make_writer(options, out)) {}

Session::~Session() = default;

std::string Session::database_name() const {
    if (options_.database)
        return *options_.database;
    return is_embedded_server(options_.server) ? std::string(sample_database_name) : std::string();
}

bool Session::sample_wanted() const {
    return is_embedded_server(options_.server) && host::SameText(database_name(), sample_database_name);
}

bool Session::connect() {
    try {
        server_ = std::make_unique<TSQLServer>(nullptr);
        server_->SetApplicationName("rowfeed");
        server_->SetServerName(options_.server);
        server_->SetDataBaseName(database_name());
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
        server_->Open();
        check_database();
        server_->SetKeepConnections(true);
        query_ = std::make_unique<TRowfeed>(nullptr);
        query_->SetSQLServer(server_.get());
        return true;
    } catch (const std::exception& error) {
        write_error(error);
        return false;
    }
}

// Every new process is switched to the database without looking at the outcome, so a
// database that does not exist would leave the statements running in the login's default
// one. A USE on the base process makes the server say so before anything runs.
void Session::check_database() {
    const std::string database = database_name();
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

bool Session::ensure_sample_database() {
    if (!sample_wanted())
        return true;
    try {
        // The check and the creation are one transaction, so two first runs at once create
        // the sample once. Queries on the base process take part in it.
        server_->StartTransaction();
        try {
            TRowfeed count(nullptr);
            count.SetSQLServer(server_.get());
            count.SetCacheAllRecords(true);
            count.SQL()->SetText("SELECT COUNT(*) FROM sysobjects WHERE type = 'U'");
            count.Open();
            const int tables = count.Fields()[0]->AsInteger();
            count.Close();
            if (tables == 0) {
                TRowfeed script(nullptr);
                script.SetSQLServer(server_.get());
                script.SetParamCheck(false);
                script.SQL()->SetText(sample_database_script());
                script.ExecSQL();
                script.Disconnect();
            }
            server_->Commit();
            if (tables == 0)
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
    try {
        TRowfeed& query = *query_;
        // Closed on every way out, so the next batch starts from a closed dataset.
        struct CloseAtEnd {
            TRowfeed& query;
            ~CloseAtEnd() {
                try {
                    query.Close();
                } catch (...) {
                    // Closing only releases; the next batch's open reports what is wrong.
                }
            }
        } close_at_end{query};
        query.SQL()->SetText(text);
        bind_params(query, options_);
        // Ctrl-C cancels the batch while it runs on the server and while its rows are read.
        InterruptScope interrupts;
        const BatchOpen opened = open_cancellable(query, interrupts);
        if (opened == BatchOpen::cancelled) {
            err_ << "cancelled" << std::endl;
            return false;
        }
        if (opened == BatchOpen::no_result) {
            const int affected = std::max(query.RowsAffected(), 0);
            (options_.format == OutputFormat::table ? out_ : err_) << count_text(affected, " affected") << '\n';
        } else {
            Progress progress(err_);
            writer_->begin_result(columns_of(query));
            int rows = 0;
            for (query.First(); !query.Eof(); query.Next()) {
                if (interrupts.requested()) {
                    // The rest of the result is dropped when the query closes.
                    progress.done();
                    writer_->end_result();
                    out_.flush();
                    err_ << "cancelled" << std::endl;
                    return false;
                }
                writer_->add_row(current_row(query));
                progress.rows_fetched(++rows);
            }
            progress.done();
            writer_->end_result();
            (options_.format == OutputFormat::table ? out_ : err_) << count_text(rows, "") << '\n';
        }
        out_.flush();
        err_ << elapsed_text(std::chrono::steady_clock::now() - started) << std::endl;
        return true;
    } catch (const std::exception& error) {
        out_.flush();
        write_error(error);
        return false;
    }
}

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
