/*
 * Wraps DB-Library for tests: db_open logs in to the local server, db_results runs a batch and
 * turns its rows into strings, and db_sees_rows repeats that until an expected result appears. The
 * handlers installed by the first db_open append errors and server messages to one list per
 * thread, which saw_message searches. Nothing here empties that list, so a test clears it itself
 * before looking for something new.
 */
#include "tests/server/DbLib.h"

#include <mutex>
#include <thread>

namespace rowfeed::server::test {
namespace {

// INT_CANCEL makes the failing DB-Library call return FAIL to its caller, so tests see an error as
// a result code plus a recorded entry.
int on_error(DBPROCESS*, int severity, int dberr, int, char* text, char*) {
    db_messages().push_back({dberr, severity, text ? text : ""});
    return INT_CANCEL;
}

int on_message(DBPROCESS*, DBINT number, int, int severity, char* text, char*, char*, int) {
    db_messages().push_back({static_cast<int>(number), severity, text ? text : ""});
    return 0;
}

// The library's initialisation and handlers belong to the whole process, so threads that open
// connections together must not repeat them; dbinit has to come first.
void init_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        dbinit();
        dberrhandle(on_error);
        dbmsghandle(on_message);
    });
}

std::string column_text(DBPROCESS* db, int col) {
    BYTE* data = dbdata(db, col);
    DBINT len = dbdatlen(db, col);
    // A zero length with a non-null pointer is not NULL: for character types it gives an empty
    // string.
    if (data == nullptr && len == 0)
        return "NULL";
    int type = dbcoltype(db, col);
    // Character data carries no terminator, so it is copied by its length, which also spares long
    // texts the 512-byte buffer below.
    if (type == SYBCHAR || type == SYBVARCHAR || type == SYBTEXT)
        return std::string(reinterpret_cast<char*>(data), static_cast<std::size_t>(len));
    char buf[512];
    DBINT n = dbconvert(db, type, data, len, SYBCHAR, reinterpret_cast<BYTE*>(buf), sizeof buf - 1);
    return n < 0 ? "?" : std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string db_column_text(DBPROCESS* db, int column) { return column_text(db, column); }

std::vector<DbMessage>& db_messages() {
    thread_local std::vector<DbMessage> messages;
    return messages;
}

bool saw_message(int number) {
    for (const auto& m : db_messages())
        if (m.number == number)
            return true;
    return false;
}

DBPROCESS* db_open(std::uint16_t port, const std::string& user, const std::string& password,
                   const std::string& database, BYTE tds_version) {
    init_once();
    LOGINREC* login = dblogin();
    DBSETLUSER(login, user.c_str());
    DBSETLPWD(login, password.c_str());
    DBSETLAPP(login, "test_server");
    DBSETLCHARSET(login, "UTF-8");
    dbsetlversion(login, tds_version);
    if (!database.empty())
        DBSETLDBNAME(login, database.c_str());
    std::string server = "127.0.0.1:" + std::to_string(port);
    DBPROCESS* db = dbopen(login, server.c_str());
    // dbopen is done with the login record whether it succeeded or not, so it is freed on both
    // paths.
    dbloginfree(login);
    return db;
}

std::vector<Rows> db_results(DBPROCESS* db, const std::string& sql) {
    std::vector<Rows> out;
    dbcmd(db, sql.c_str());
    if (dbsqlexec(db) == FAIL)
        return out;
    RETCODE rc;
    while ((rc = dbresults(db)) != NO_MORE_RESULTS) {
        if (rc == FAIL)
            continue;
        // A statement without columns adds no entry, so an insert followed by a select yields one
        // Rows, not two.
        if (dbnumcols(db) == 0)
            continue;
        Rows rows;
        // A failing fetch (a connection lost) ends the rows as surely as the last one.
        while (dbnextrow(db) == REG_ROW) {
            std::vector<std::string> row;
            for (int c = 1; c <= dbnumcols(db); ++c)
                row.push_back(column_text(db, c));
            rows.push_back(std::move(row));
        }
        out.push_back(std::move(rows));
    }
    return out;
}

bool db_sees_rows(DBPROCESS* db, const std::string& sql, const Rows& expected,
                  std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto results = db_results(db, sql);
        if (results.size() == 1 && results[0] == expected)
            return true;
        // Tested after the query, so even a limit of zero gets one attempt.
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace rowfeed::server::test
