// sp_reset_connection: what a client's pool of idle server processes calls before it hands a
// process to its next user. The session is left as a fresh login leaves it: an open
// transaction rolled back, temporary tables and procedures dropped, SET options, NOCOUNT,
// TEXTSIZE and LOCK_TIMEOUT at their defaults, @@IDENTITY, @@ROWCOUNT and @@ERROR cleared,
// and the login's own database current again.
#include "server/engine/SessionImpl.h"

#include <string>
#include <vector>

namespace rowfeed::server {

namespace {

std::vector<std::string> temporary_tables(sqlite3* db) {
    std::vector<std::string> names;
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_temp_master WHERE type = 'table'", -1, &list, nullptr) ==
        SQLITE_OK)
        while (sqlite3_step(list) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    return names;
}

// Tells the client the database changed, as its library follows the current database, and
// keeps the rest of USE's report to itself.
class DatabaseChangeOnly final : public ResultSink {
public:
    explicit DatabaseChangeOnly(ResultSink& client) : client_(client) {}
    void begin_result(const std::vector<ColumnInfo>&) override {}
    void row(const std::vector<Value>&) override {}
    void end_statement(const StatementEnd&) override {}
    void message(const Message&) override {}
    void database_changed(const std::string& from, const std::string& to) override {
        client_.database_changed(from, to);
    }
    void return_status(std::int32_t) override {}
    bool cancel_requested() override { return false; }

private:
    ResultSink& client_;
};

}  // namespace

void Session::Impl::reset_connection(ResultSink& sink) {
    if (values->trancount > 0 || !sqlite3_get_autocommit(db.get())) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        end_left_transactions("ROLLBACK", Context{});
        values->trancount = 0;
    }
    for (const std::string& table : temporary_tables(db.get()))
        sqlite3_exec(db.get(), ("DROP TABLE temp." + quote_identifier(table)).c_str(), nullptr, nullptr, nullptr);
    catalogue->forget();
    std::erase_if(procedures, [](const auto& entry) { return !entry.first.empty() && entry.first[0] == '#'; });
    options = TranslateOptions{};
    if (odbc_login)
        options.use_odbc_defaults();
    textsize = -1;
    lock_timeout_ms = -1;
    const int spid = values->spid;
    *values = SessionValues{};
    values->spid = spid;
    values->options = &options;
    if (!login_database.empty() && login_database != database) {
        DatabaseChangeOnly change(sink);
        use(login_database, change, false);
    }
    sink.return_status(0);
}

}  // namespace rowfeed::server
