// CREATE VIEW and DROP VIEW: SQLite keeps the view; the catalogue keeps it as an object of
// the database with its text, for OBJECT_ID, sysobjects, syscomments and sp_helptext.
#include "server/engine/SessionImpl.h"

namespace rowfeed::server {

namespace {

// Passes everything on and remembers whether the statement failed.
class WatchingSink final : public ResultSink {
public:
    // Keeps only a reference, so the sink passed in must outlive this object; the two uses below
    // are locals that end before the caller's sink does.
    explicit WatchingSink(ResultSink& out) : out_(out) {}
    bool failed = false;
    void begin_result(const std::vector<ColumnInfo>& columns) override { out_.begin_result(columns); }
    void row(const std::vector<Value>& values) override { out_.row(values); }
    void end_statement(const StatementEnd& end) override {
        // Sticky: once one statement has ended in error, a later one that succeeds does not clear
        // the flag. Messages alone do not set it.
        failed = failed || end.error;
        out_.end_statement(end);
    }
    void message(const Message& m) override { out_.message(m); }
    void database_changed(const std::string& from, const std::string& to) override { out_.database_changed(from, to); }
    void return_status(std::int32_t status) override { out_.return_status(status); }
    bool cancel_requested() override { return out_.cancel_requested(); }

private:
    ResultSink& out_;
};

// The view's name in CREATE VIEW [dbo.]name or DROP VIEW [dbo.]name, or empty.
std::string view_name(const std::vector<Token>& t, std::size_t first, std::size_t last) {
    // Tokens first and first + 1 are the verb and VIEW. For DROP VIEW dbo.v with first 0 and last
    // 5, i starts at 2, t[3] is the dot and i moves to 4, the token v; without a dot it stays at
    // 2. The bound on i + 2 keeps the reads inside the statement.
    std::size_t i = first + 2;
    if (i + 2 < last && t[i + 1].is_symbol(".")) i += 2;
    return i < last && t[i].is_name() ? t[i].text : std::string();
}

}  // namespace

// A view SQLite holds that the catalogue does not: made before views were recorded there.
bool Session::Impl::sqlite_view_exists(const std::string& name) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT 1 FROM main.sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE", -1, &raw, nullptr);
    Statement s(raw);
    // A query that fails to prepare leaves raw null, which counts as no such view.
    if (!s) return false;
    sqlite3_bind_text(s.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

void Session::Impl::create_view(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    const std::string name = view_name(t, first, last);
    if (name.empty()) return fail(sink, syntax_error(t[last - 1].text), ctx);
    // The catalogue entry and the SQLite view must appear together or not at all, so both are made
    // inside one savepoint.
    exec("SAVEPOINT rowfeed_view");
    const std::string_view text = ctx.source.substr(t[first].begin, t[last - 1].end - t[first].begin);
    const Catalogue::ModuleResult recorded = catalogue->add_module(name, "V", text);
    if (recorded != Catalogue::ModuleResult::Done) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, so the RELEASE has to follow
        // on the failing paths too.
        exec("ROLLBACK TO rowfeed_view");
        exec("RELEASE rowfeed_view");
        if (recorded == Catalogue::ModuleResult::NameTaken)
            return fail(sink, make_error(2714, 16, 3, "There is already an object named '" + name + "' in the database."), ctx);
        return fail(sink, map_sqlite_error(db.get(), Translation{}, *catalogue, database, error_context(ctx)), ctx);
    }
    WatchingSink watching(sink);
    run_translated(t, first, last, watching, ctx, false);
    if (watching.failed) exec("ROLLBACK TO rowfeed_view");
    exec("RELEASE rowfeed_view");
}

void Session::Impl::drop_view(const std::vector<Token>& t, std::size_t first, std::size_t last, ResultSink& sink, const Context& ctx) {
    const std::string name = view_name(t, first, last);
    if (name.empty()) return fail(sink, syntax_error(t[last - 1].text), ctx);
    exec("SAVEPOINT rowfeed_view");
    // A view that only SQLite holds has no entry to remove and still goes on to the DROP; the
    // error is for a name neither side knows.
    if (catalogue->remove_module(name, "V") == Catalogue::ModuleResult::Missing && !sqlite_view_exists(name)) {
        exec("RELEASE rowfeed_view");
        return fail(sink, make_error(3701, 11, 5, "Cannot drop the view '" + name + "', because it does not exist or you do not have permission."), ctx);
    }
    WatchingSink watching(sink);
    run_translated(t, first, last, watching, ctx, false);
    // When the DROP fails, this brings back the catalogue entry removed above.
    if (watching.failed) exec("ROLLBACK TO rowfeed_view");
    exec("RELEASE rowfeed_view");
}

}  // namespace rowfeed::server
