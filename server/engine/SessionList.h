// The sessions of this server process, for @@SPID and sp_who: each takes the lowest free
// session id from 51 (as SQL Server leaves the ids below to its own tasks) for as long as it
// lives.
#pragma once

#include <string>
#include <vector>

namespace rowfeed::server {

struct SessionEntry {
    int spid = 0;
    std::string login;
    std::string host;
    std::string program;
    std::string database;
};

class SessionRegistration {
public:
    SessionRegistration();
    ~SessionRegistration();
    SessionRegistration(const SessionRegistration&) = delete;
    SessionRegistration& operator=(const SessionRegistration&) = delete;

    int spid() const { return spid_; }
    void set_login(const std::string& login);
    void set_client(const std::string& host, const std::string& program);
    void set_database(const std::string& database);

    // Every live session, by spid.
    static std::vector<SessionEntry> all();

private:
    int spid_;
};

}  // namespace rowfeed::server
