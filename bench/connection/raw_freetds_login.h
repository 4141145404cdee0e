// The baselines of the connection benchmark, written directly against FreeTDS's DB-Library.
// Its header clashes with the system's declarations, so they live in a translation unit of
// their own behind this plain interface. Each throws std::runtime_error when a step fails.
#pragma once

#include <string>

namespace bench {

// A plain login: a login record, one dbopen, dbclose.
void raw_login_round(const std::string& server, const std::string& user, const std::string& password);

// What Open and one new process do: log in, open and close a test connection, open a
// process, make the database current and send the text-size option batch, close everything.
void raw_open_and_new_process(const std::string& server, const std::string& user,
                              const std::string& password, const std::string& database);

// One logged-in process, and Sql run on it Count times, every row read; gives the seconds of
// the round trips alone, the login left out.
double raw_round_trips(const std::string& server, const std::string& user, const std::string& password,
                     const std::string& sql, int count);

}  // namespace bench
