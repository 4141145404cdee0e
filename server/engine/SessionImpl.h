// The inside of a Session: its connection, options, procedures and variables, and the parts
// that run each kind of statement. The parts live in their own files: Session.cpp
// (databases, batches, transactions, SET, WAITFOR), ControlFlow.cpp, Variables.cpp,
// Statements.cpp (statements run on SQLite, CREATE and DROP TABLE), Procedures.cpp and
// ReadText.cpp.
#pragma once

#include "server/engine/Batch.h"
#include "server/engine/Catalogue.h"
#include "server/engine/Databases.h"
#include "server/engine/Errors.h"
#include "server/engine/Functions.h"
#include "server/engine/RowReader.h"
#include "server/engine/Session.h"
#include "server/engine/SessionList.h"
#include "server/engine/SqlErrors.h"
#include "server/engine/SqliteSurface.h"
#include "server/engine/SqlTypes.h"
#include "server/engine/Tokenizer.h"
#include "server/engine/Translator.h"

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::server {

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

struct Procedure {
    std::string name;
    std::vector<std::pair<std::string, ColumnInfo>> params;     // lower-case name with '@'
    std::vector<std::optional<std::string>> defaults;           // default value as SQL, if any
    std::string body;
    // The line of the CREATE PROCEDURE batch on which the body starts: messages count lines
    // from the batch's start, as SQL Server's do.
    int first_line = 1;
};

// A database the session left by USE inside its transaction: its connection stays open, and
// in the transaction, until the transaction ends.
struct OpenDatabase {
    std::string name;
    Database db;
    DatabaseLease lease;
    std::unique_ptr<Catalogue> catalogue;
};

// A value bound to an @name of a statement.
struct Binding {
    std::string name;                   // lower-case, with '@'
    ColumnInfo type;
    Value value;
};

Value value_of_sqlite(sqlite3_value* v);
// A function argument as text; empty for NULL.
std::string text_of(sqlite3_value* v);
double decimal_to_double(const DecimalValue& d, int scale);
// An exact amount as the value to bind: a whole number, a double when that holds every
// digit, else its decimal text (which a money or numeric column keeps as it is).
Value amount_value(const DecimalValue& d, int scale);

// Levels of parentheses, CASE, blocks, IF, WHILE and ELSE one batch may nest.
inline constexpr int max_nesting_depth = 128;
inline constexpr int max_procedure_level = 32;

struct Session::Impl {
    std::filesystem::path data_dir;
    std::string login;
    std::string client_host;                          // as the client named itself at login
    std::string client_app;
    SessionRegistration registration;                 // the session's spid, in sp_who
    std::string database;
    DatabaseDirectory directory;
    DatabaseLease lease;                              // on the current database, while it is current
    std::string login_database;                       // the login's, current again after a reset
    Database db;
    std::unique_ptr<Catalogue> catalogue;
    std::vector<OpenDatabase> left_in_transaction;
    std::unique_ptr<SessionValues> values = std::make_unique<SessionValues>();
    TranslateOptions options;
    bool odbc_login = false;            // the options a reset goes back to are ODBC's
    std::int64_t textsize = -1;
    std::map<std::string, Procedure> procedures;     // by lower-case name
    std::vector<Value> row;                           // reused for every row
    bool cancelled = false;
    bool returning = false;                           // RETURN ends the batch or procedure
    enum class LoopExit { None, Break, Continue };
    LoopExit loop_exit = LoopExit::None;              // BREAK or CONTINUE seen in a WHILE body
    std::int32_t return_status = 0;                   // RETURN n of the running procedure
    bool error_caught = false;                        // a TRY block met an error: its statements stop
    bool xact_abort = false;                          // SET XACT_ABORT: an error ends the batch and its transaction
    std::uint64_t errors_reported = 0;                // errors of severity above 10 sent so far
    int procedure_level = 0;                          // procedures running inside each other
    std::int64_t lock_timeout_ms = -1;                // SET LOCK_TIMEOUT; -1 waits for ever
    struct LockWait {
        ResultSink* sink = nullptr;                   // of the running request, for its cancel
        std::chrono::steady_clock::time_point started;
        bool gave_up = false;                         // the last wait ran out of time or was cancelled
    } lock_wait;

    // The statement being run, for messages.
    struct Context {
        const std::vector<Token>* tokens = nullptr;
        std::string_view source;
        std::vector<Binding>* bindings = nullptr;      // the batch's or procedure's variables
        bool in_procedure = false;
        std::string procedure;
        int line = 1;
        int line_offset = 0;                           // lines before a procedure's body
    };

    // --- databases -------------------------------------------------------------------------

    // Opens an existing database with its lease (master is made when there is none); 911
    // when it does not exist.
    std::optional<Message> open(const std::string& name, Database& out, DatabaseLease& lease);
    std::optional<Message> open_file(const std::filesystem::path& path, const std::string& name, Database& out);
    // Makes the database current; a login's missing database fails with 4060, a USE's with 911.
    bool use(const std::string& name, ResultSink& sink, bool at_login);
    void use_statement(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    bool ensure_open(ResultSink& sink);
    // USE inside a transaction: the current database's connection stays in the transaction
    // and the next one joins it (BEGIN IMMEDIATE), so COMMIT and ROLLBACK reach both.
    void switch_in_transaction(const std::string& name, ResultSink& sink, const Context& ctx);
    // COMMIT or ROLLBACK on the databases left in the transaction, which are closed then; the
    // error of a COMMIT that failed.
    std::optional<Message> end_left_transactions(const char* sql, const Context& ctx);

    // --- CREATE and DROP DATABASE, the database list, DB_NAME and DB_ID: DatabaseStatements.cpp

    void create_database(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    void drop_database(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    // Makes the catalogue views in the session's connection, and fills its sys.databases and
    // sysdatabases, when the statement reads them: Metadata.cpp.
    void prepare_server_views(const std::vector<Token>& t, std::size_t first, std::size_t last);
    void ensure_catalogue_views();
    void register_metadata_functions(sqlite3* connection);
    void refresh_database_list(const std::vector<Token>& t, std::size_t first, std::size_t last);
    void register_database_functions(sqlite3* connection);
    // A name db.schema.object or db..object of a database other than the current one, which
    // the session cannot reach: the error to report.
    std::optional<Message> foreign_database_name(const std::vector<Token>& t, std::size_t first, std::size_t last) const;

    // --- reporting -------------------------------------------------------------------------

    void report(ResultSink& sink, Message m, const Context& ctx);
    void fail(ResultSink& sink, Message m, const Context& ctx);
    // The warnings of overflows and divisions by zero that gave NULL, sent as the statement ends.
    void send_arithmetic_warnings(ResultSink& sink, const Context& ctx);
    // @@IDENTITY and SCOPE_IDENTITY() after an INSERT into a table with an identity column.
    void note_identity(const Translation& translation);
    void done(ResultSink& sink, const Context& ctx, bool has_count = false, std::uint64_t count = 0);

    // --- batches ---------------------------------------------------------------------------

    void run_batch(std::string_view sql, ResultSink& sink, Context ctx);

    // --- control flow: IF ... ELSE, BEGIN ... END, RETURN ------------------------------------

    bool starts(const std::vector<Token>& t, const StatementRange& r, std::string_view word) const;
    bool is_block(const std::vector<Token>& t, const StatementRange& r) const;

    // One past the last statement of the unit starting at k: a statement, a block, or an IF
    // with its statement and ELSE part.
    std::size_t unit_end(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t k) const;
    // Whether the batch nests more than max_nesting_depth levels anywhere.
    bool nested_too_deeply(const std::vector<Token>& t, const std::vector<StatementRange>& s) const;
    // unit_end that gives up past max_nesting_depth.
    std::optional<std::size_t> nested_unit_end(const std::vector<Token>& t, const std::vector<StatementRange>& s,
                                               std::size_t k, int depth) const;
    void run_units(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t from, std::size_t to,
                   ResultSink& sink, const Context& ctx);
    std::size_t run_unit(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t k,
                         ResultSink& sink, const Context& ctx);

    // --- TRY ... CATCH and THROW (TryCatch.cpp) -----------------------------------------------

    bool is_try(const std::vector<Token>& t, const StatementRange& r, std::string_view edge, std::string_view kind) const;
    // One past END CATCH of the TRY block at k; none (or s.size()) when the construct is incomplete.
    std::optional<std::size_t> complete_try_end(const std::vector<Token>& t, const std::vector<StatementRange>& s,
                                                std::size_t k) const;
    std::size_t try_end(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t k) const;
    std::size_t run_try(const std::vector<Token>& t, const std::vector<StatementRange>& s, std::size_t k,
                        ResultSink& sink, const Context& ctx);
    void throw_error(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    void abort_batch();

    // The condition of an IF, run as SELECT CASE WHEN condition THEN 1 ELSE 0 END.
    std::optional<bool> evaluate_condition(const std::vector<Token>& t, std::size_t first, std::size_t last,
                                           ResultSink& sink, const Context& ctx);
    void run_statement(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    bool passed_over_for_format(const std::vector<Token>& t, std::size_t first, std::size_t last) const;

    // sp_reset_connection: the session as a fresh login leaves it (ResetConnection.cpp).
    void reset_connection(ResultSink& sink);

    // --- transactions ----------------------------------------------------------------------

    void begin_transaction(ResultSink& sink, const Context& ctx);
    void commit(ResultSink& sink, const Context& ctx);
    void rollback(ResultSink& sink, const Context& ctx);

    // A failed statement may have ended the whole SQLite transaction (a full disk, a lost
    // lock); the count then follows.
    void sync_transaction_state();
    // Why BEGIN or COMMIT failed, as SQL Server would say it.
    Message transaction_error(const Context& ctx);

    // --- waiting for locks: LockWait.cpp --------------------------------------------------

    void install_lock_wait(sqlite3* connection);
    // SQLite's busy handler: whether to try the lock again.
    bool keep_waiting_for_lock(int attempt);
    void set_lock_timeout(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    // What a statement that did not get its lock reports: 1222 when the wait ran out or was
    // cancelled, else 1205, its transaction rolled back.
    Message lock_failure();

    // --- SET -------------------------------------------------------------------------------

    void set_option(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);

    // --- variables -------------------------------------------------------------------------

    Binding* variable(const Context& ctx, const std::string& name);
    static Token token(TokenKind kind, std::string text);

    // The value of tokens [first, last) converted to the variable's type, as assignment does.
    std::optional<Value> value_for(const Binding& target, const std::vector<Token>& t, std::size_t first, std::size_t last,
                                   ResultSink& sink, const Context& ctx);

    // DECLARE @a type [= value], @b type ...
    void declare(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);

    // SET @a = value
    void assign(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);

    // SELECT @a = expression, @b = expression [FROM ...]: the variables take the last row's values.
    void select_into_variables(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);

    // --- WAITFOR ---------------------------------------------------------------------------

    void wait_for(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);

    // --- PRINT -----------------------------------------------------------------------------

    void print(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    // RAISERROR ('text', severity, state): message 50000 with that severity.
    void raise_error(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);

    // Runs SELECT <expression> and returns its value; reports the error and returns nothing
    // when it fails.
    std::optional<Value> evaluate(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    ErrorContext error_context(const Context& ctx);

    // --- statements run on SQLite ----------------------------------------------------------

    bool bind(sqlite3_stmt* stmt, const Context& ctx, ResultSink& sink);
    static void bind_value(sqlite3_stmt* stmt, int i, const Binding& b);
    void run_translated(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx, bool dml);
    void run_sql(Translation& translation, ResultSink& sink, const Context& ctx, bool dml);

    // Text and image values carry a pointer naming their row, so the rowids of their tables
    // ride along as hidden columns after the visible ones.
    bool prepare_text_rowids(Translation& translation, Statement& stmt, int visible);
    void run_query(const Translation& translation, sqlite3_stmt* stmt, int visible, ResultSink& sink, const Context& ctx);

    // --- CREATE TABLE, DROP TABLE ----------------------------------------------------------

    bool exec(const std::string& sql);
    void create_table(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    void drop_table(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    void add_columns(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    // The INTO of SELECT ... INTO table FROM ..., or last when there is none.
    std::size_t select_into_position(const std::vector<Token>& t, std::size_t first, std::size_t last) const;
    void select_into_table(const std::vector<Token>& t, std::size_t first, std::size_t into, std::size_t last,
                           ResultSink& sink, const Context& ctx);

    // --- CREATE VIEW, DROP VIEW: Views.cpp ---------------------------------------------------

    void create_view(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    void drop_view(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    bool sqlite_view_exists(const std::string& name);

    // --- procedures ------------------------------------------------------------------------

    // CREATE or ALTER PROCEDURE name params AS body; reports and returns nothing when malformed.
    std::optional<Procedure> parse_procedure(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink,
                                             const Context& ctx);
    // CREATE and ALTER PROCEDURE: stored in the database, or the session's own for #names.
    void create_procedure(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    std::optional<Procedure> find_procedure(const std::string& name, ResultSink& sink, const Context& ctx);
    void drop_procedure(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);

    // Runs a procedure's body with its parameters bound, as an RPC or an EXEC does; the
    // bindings keep the parameters' last values. Its return status, or nothing when it did not run.
    std::optional<std::int32_t> run_procedure(Procedure proc, std::vector<Binding>& bindings, ResultSink& sink, const Context& outer);
    struct Output {
        std::uint16_t ordinal;
        std::string name;                 // as the call named it
        std::string binding;              // the procedure's parameter it is
    };
    void return_outputs(const std::vector<Output>& outputs, std::vector<Binding>& finished, ResultSink& sink);
    void execute_procedure(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
    void execute_rpc(RpcRequest request, ResultSink& sink);
    // sp_executesql @statement, @parameter_declarations, values...: a one-off procedure.
    void execute_sql_rpc(const RpcRequest& request, ResultSink& sink);

    // --- system procedures: SystemProcedures.cpp --------------------------------------------

    static bool is_system_procedure(std::string_view name);
    // sp_helptext and the like, with the arguments in tokens [first, last).
    void run_system_procedure(const std::string& name, const std::vector<Token>& t, std::size_t first, std::size_t last,
                              ResultSink& sink, const Context& ctx);
    // The same with the arguments' values, as an EXEC or an RPC gives them.
    void run_system_procedure(const std::string& name, const std::vector<std::optional<std::string>>& args, ResultSink& sink,
                              const Context& ctx);

    // Runs a query of the catalogue with @p1, @p2 bound to the arguments, as a result of the
    // procedure; the last one of a procedure also reports its return status.
    void catalogue_query(const std::string& sql, const std::vector<std::optional<std::string>>& args, ResultSink& sink,
                         const Context& ctx, bool last = true);
    void who(const std::vector<std::optional<std::string>>& args, ResultSink& sink, const Context& ctx);

    // --- READTEXT --------------------------------------------------------------------------

    void read_text(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx);
};

}  // namespace rowfeed::server
