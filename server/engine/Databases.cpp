/*
 * Keeps each database as one SQLite file in a directory, and its id and creation date as a row in
 * master.db. The file decides whether a database exists, and list() brings the rows back in line
 * with the files. Creating claims the file first, then prepares and registers it, and removes it
 * again on failure. Sessions hold a shared flock on the file through DatabaseLease, while dropping
 * needs the exclusive one, so a database in use is refused.
 */
#include "server/engine/Databases.h"

#include "server/engine/Errors.h"
#include "server/engine/Tokenizer.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace rowfeed::server {

namespace {

// Reported by list() directly; master is given no row of its own in the registry.
constexpr int master_id = 1;
// SQL Server numbers its system databases 1 to 4; the first user database is 5.
constexpr int first_user_id = 5;

struct RegistryCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Registry = std::unique_ptr<sqlite3, RegistryCloser>;

// If preparing fails, stmt stays null and both step_row() and run() return false, so callers need
// no separate check.
struct Query {
    sqlite3_stmt* stmt = nullptr;
    Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Query() { sqlite3_finalize(stmt); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& text(int i, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so value may go away before the step.
        sqlite3_bind_text(stmt, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // False at the end of the rows and on an error alike.
    bool step_row() { return stmt && sqlite3_step(stmt) == SQLITE_ROW; }
    bool run() { return stmt && sqlite3_step(stmt) == SQLITE_DONE; }
    std::string column_text(int i) const {
        const auto* p = sqlite3_column_text(stmt, i);
        return p ? reinterpret_cast<const char*>(p) : "";
    }
};

// NOCASE makes Sales and sales the same name here, as file_of() does by lower-casing.
constexpr const char* registry_sql = R"sql(
CREATE TABLE IF NOT EXISTS rowfeed_databases (
  database_id INTEGER PRIMARY KEY,
  name VARCHAR(128) NOT NULL COLLATE NOCASE UNIQUE,
  create_date DATETIME NOT NULL);
)sql";

// The registry lives in master, which exists from the first session on.
Registry open_registry(const std::filesystem::path& dir) {
    const std::filesystem::path master = dir / "master.db";
    // Made here with mode 0600 because the open below does not ask SQLite to create it; false is
    // the normal answer once the file exists.
    create_private_file(master);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(master.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Takes the handle before rc is tested, since SQLite usually hands one out even when opening
    // fails, and it must still be closed.
    Registry db(raw);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(db.get(), 5000);
    sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db.get(), registry_sql, nullptr, nullptr, nullptr) != SQLITE_OK) return nullptr;
    return db;
}

bool add_entry(sqlite3* db, const std::string& name) {
    // The next id is one above the highest: rows 5 and 7 give 8, an empty table gives 5. A name
    // already present is ignored, keeps its id and still counts as success, so the call can be
    // repeated.
    static const std::string sql = "INSERT OR IGNORE INTO rowfeed_databases (database_id, name, create_date) "
                                   "SELECT coalesce(max(database_id) + 1, " + std::to_string(first_user_id) + "), ?1, "
                                   "strftime('%Y-%m-%d %H:%M:%f', 'now') FROM rowfeed_databases";
    return Query(db, sql.c_str()).text(1, name).run();
}

Message registry_error(const std::string& name) {
    return make_error(5170, 16, 1, "Cannot register database '" + name + "' in master.");
}

}  // namespace

bool is_plain_database_name(const std::string& name) {
    if (name.empty() || name.size() > 128) return false;
    // The cast matters: isalpha is undefined for negative char values.
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (!(std::isalpha(first) || first == '_')) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '$'; });
}

bool create_private_file(const std::filesystem::path& path) {
    // O_EXCL makes creation itself the test, so of two callers racing for a name only one
    // succeeds. The umask can narrow the mode given here; fchmod then sets exactly 0600.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

void remove_database_files(const std::filesystem::path& path) {
    std::error_code ec;
    // The error code keeps remove from throwing; a journal that is absent is no failure.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path.string() + suffix, ec);
}

DatabaseLease DatabaseLease::take(const std::filesystem::path& path) {
    // A read-only descriptor is enough for flock, which waits below while a drop holds the
    // exclusive lock.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    // Owns the descriptor from here, so the early return below closes it.
    DatabaseLease lease(fd);
    struct stat st {};
    // A DROP that removed the file between the open and the lock leaves it without a name.
    if (::flock(fd, LOCK_SH) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) return {};
    return lease;
}

DatabaseLease::~DatabaseLease() {
    if (fd_ >= 0) ::close(fd_);
}

DatabaseLease::DatabaseLease(DatabaseLease&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DatabaseLease& DatabaseLease::operator=(DatabaseLease&& other) noexcept {
    if (this != &other) {
        // The incoming lease, if there is one, is already locked when the old one is released
        // here.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Message database_missing(const std::string& name) {
    return make_error(911, 16, 1, "Database '" + name + "' does not exist. Make sure that the name is entered correctly.");
}

// Does not check the name itself; create() and exists() test it before they build a path.
std::filesystem::path DatabaseDirectory::file_of(const std::string& name) const { return dir_ / (to_lower(name) + ".db"); }

bool DatabaseDirectory::exists(const std::string& name) const {
    std::error_code ec;
    return is_plain_database_name(name) && std::filesystem::is_regular_file(file_of(name), ec);
}

std::optional<Message> DatabaseDirectory::create(const std::string& name, const Prepare& prepare) {
    if (!is_plain_database_name(name))
        return make_error(102, 15, 1, "Incorrect syntax near '" + name + "'.");
    const std::filesystem::path path = file_of(name);
    if (!create_private_file(path))
        return make_error(1801, 16, 3, "Database '" + name + "' already exists. Choose a different database name.");
    // The file is still empty at this point, which SQLite opens as an empty database.
    std::optional<Message> error = prepare(path);
    if (!error) error = register_database(name);
    // Reached only after this call made the file, so a database that was there before is not
    // touched.
    if (error) remove_database_files(path);
    return error;
}

std::optional<Message> DatabaseDirectory::register_database(const std::string& name) {
    const Registry db = open_registry(dir_);
    if (!db || !add_entry(db.get(), name)) return registry_error(name);
    return std::nullopt;
}

std::optional<Message> DatabaseDirectory::drop(const std::string& name) {
    if (iequals(name, "master"))
        return make_error(3708, 16, 1, "Cannot drop the database '" + name + "' because it is a system database.");
    if (!exists(name))
        return make_error(3701, 11, 1, "Cannot drop the database '" + name + "', because it does not exist or you do not have permission.");
    const std::filesystem::path path = file_of(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return make_error(3701, 11, 1, "Cannot drop the database '" + name + "', because it does not exist or you do not have permission.");
    // LOCK_NB fails at once, instead of waiting, when a lease holds its shared lock.
    const bool idle = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Removed under the lock: a session waiting in take() gets its lock only after the close and
    // then sees a link count of zero.
    if (idle) remove_database_files(path);
    ::close(fd);
    if (!idle) return make_error(3702, 16, 4, "Cannot drop database \"" + name + "\" because it is currently in use.");
    // The file is already gone, so a failure here is not reported; list() later deletes a row
    // without a file.
    if (const Registry db = open_registry(dir_))
        Query(db.get(), "DELETE FROM rowfeed_databases WHERE name = ?1").text(1, name).run();
    return std::nullopt;
}

std::vector<DatabaseEntry> DatabaseDirectory::list() {
    std::vector<DatabaseEntry> out;
    const Registry db = open_registry(dir_);
    if (!db) return out;
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(dir_, ec)) {
        const std::string stem = file.path().stem().string();
        // Gives an id to a file that has no row. Otherwise the insert is ignored, which keeps the
        // spelling given at creation, such as Sales for sales.db.
        if (file.path().extension() == ".db" && stem != "master" && is_plain_database_name(stem)) add_entry(db.get(), stem);
    }
    std::string master_date;
    {
        // Master takes the oldest date among the rows, or the current time if there are none; the
        // text form sorts in time order.
        Query created(db.get(), "SELECT coalesce(min(create_date), strftime('%Y-%m-%d %H:%M:%f', 'now')) FROM rowfeed_databases");
        if (created.step_row()) master_date = created.column_text(0);
    }
    out.push_back(DatabaseEntry{"master", master_id, master_date});
    Query all(db.get(), "SELECT name, database_id, create_date FROM rowfeed_databases ORDER BY database_id");
    // Collected first, so that rows are not deleted while the table is being read.
    std::vector<std::string> gone;
    while (all.step_row()) {
        DatabaseEntry entry{all.column_text(0), sqlite3_column_int(all.stmt, 1), all.column_text(2)};
        if (exists(entry.name)) out.push_back(std::move(entry));
        else gone.push_back(std::move(entry.name));
    }
    for (const auto& name : gone) Query(db.get(), "DELETE FROM rowfeed_databases WHERE name = ?1").text(1, name).run();
    return out;
}

// Goes through list(), so even a lookup registers new files and removes stale rows.
std::optional<int> DatabaseDirectory::id_of(const std::string& name) {
    for (const auto& entry : list())
        if (iequals(entry.name, name)) return entry.id;
    return std::nullopt;
}

std::optional<std::string> DatabaseDirectory::name_of(int id) {
    for (const auto& entry : list())
        if (entry.id == id) return entry.name;
    return std::nullopt;
}

}  // namespace rowfeed::server
