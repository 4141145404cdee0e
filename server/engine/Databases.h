// The databases of a data directory: one SQLite file each, `<name in lower case>.db`, with
// their ids and creation dates kept in master's registry. Sessions hold a lease on the file
// of the database they use, so that DROP DATABASE can tell a database in use from an idle one
// across every session and server process sharing the directory.
#pragma once

#include "server/engine/Session.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rowfeed::server {

// A plain name: a letter or '_', then letters, digits, '_', '-', '$', at most 128. It becomes
// a file name in the data directory and must never reach outside it.
bool is_plain_database_name(const std::string& name);

// Makes a new database file, its owner's alone whatever the umask (SQLite would make it
// readable by all); its journal files take the same mode from it. False when it existed.
bool create_private_file(const std::filesystem::path& path);
// Removes a database file with its journals.
void remove_database_files(const std::filesystem::path& path);

// A shared lock on a database file for as long as a session uses the database.
class DatabaseLease {
public:
    DatabaseLease() = default;
    // Takes the lease; empty when the file is gone (dropped meanwhile) or cannot be opened.
    static DatabaseLease take(const std::filesystem::path& path);
    ~DatabaseLease();
    DatabaseLease(DatabaseLease&& other) noexcept;
    DatabaseLease& operator=(DatabaseLease&& other) noexcept;
    DatabaseLease(const DatabaseLease&) = delete;
    DatabaseLease& operator=(const DatabaseLease&) = delete;
    explicit operator bool() const { return fd_ >= 0; }

private:
    explicit DatabaseLease(int fd) : fd_(fd) {}
    int fd_ = -1;
};

struct DatabaseEntry {
    std::string name;
    int id = 0;
    std::string create_date;        // yyyy-mm-dd hh:mm:ss.mmm
};

class DatabaseDirectory {
public:
    DatabaseDirectory() = default;
    explicit DatabaseDirectory(std::filesystem::path dir) : dir_(std::move(dir)) {}

    std::filesystem::path file_of(const std::string& name) const;
    bool exists(const std::string& name) const;

    // Makes the file with an empty catalogue (by `prepare`, which opens it as a session
    // does) and registers it; 1801 when it exists. Leaves nothing behind when it fails.
    using Prepare = std::function<std::optional<Message>(const std::filesystem::path&)>;
    std::optional<Message> create(const std::string& name, const Prepare& prepare);
    // 3701 when there is none, 3702 while any session uses it, 3708 for master.
    std::optional<Message> drop(const std::string& name);

    // Every database, master first, by id; files made before the registry get their ids here.
    std::vector<DatabaseEntry> list();
    std::optional<int> id_of(const std::string& name);
    std::optional<std::string> name_of(int id);

private:
    std::optional<Message> register_database(const std::string& name);

    std::filesystem::path dir_;
};

// 911, as USE reports a database that does not exist.
Message database_missing(const std::string& name);

}  // namespace rowfeed::server
