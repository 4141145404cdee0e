// The FreeTDS baselines of bench_connection_open (see raw_freetds_login.h).
#include "bench/connection/raw_freetds_login.h"

#include <sybfront.h>
#include <sybdb.h>

#include <chrono>
#include <stdexcept>
#include <unistd.h>

namespace bench {

namespace {

int quiet_message(DBPROCESS*, DBINT, int, int, char*, char*, char*, int) { return 0; }
// INT_CANCEL makes the failing DB-Library call return its error code instead of ending the
// program, so check and open_process can turn it into an exception.
int cancel_error(DBPROCESS*, int, int, int, char*, char*) { return INT_CANCEL; }

void check(RETCODE code, const char* step) {
    if (code == FAIL)
        throw std::runtime_error(std::string("FreeTDS failed: ") + step);
}

// Installs the handlers for the whole program, sets both timeouts to 30 seconds and builds a login
// record that the caller must free with dbloginfree.
LOGINREC* new_login(const std::string& user, const std::string& password) {
    dberrhandle(cancel_error);
    dbmsghandle(quiet_message);
    dbinit();
    dbsettime(30);
    dbsetlogintime(30);
    LOGINREC* login = dblogin();
    check(DBSETLAPP(login, "bench"), "application");
    char host[16] = "UNKNOWN";
    // One byte less than the buffer is offered, so the last byte stays zero; if the call fails,
    // the name stays UNKNOWN.
    gethostname(host, sizeof host - 1);
    DBSETLHOST(login, host);
    check(DBSETLUSER(login, user.c_str()), "user");
    check(DBSETLPWD(login, password.c_str()), "password");
    check(DBSETLVERSION(login, DBVERSION_74), "version");
    return login;
}

DBPROCESS* open_process(LOGINREC* login, const std::string& server) {
    DBPROCESS* process = dbopen(login, server.c_str());
    if (process == nullptr)
        throw std::runtime_error("FreeTDS could not log in");
    return process;
}

void run(DBPROCESS* process, const char* sql) {
    check(dbcmd(process, sql), "dbcmd");
    check(dbsqlexec(process), "dbsqlexec");
    // Reads through the result sets and drops their rows, since pending results would block the
    // next statement on this process.
    while (dbresults(process) == SUCCEED)
        while (dbnextrow(process) != NO_MORE_ROWS) {
        }
}

}  // namespace

// Builds and frees its own login record, so a timed round includes that work as well as the
// connection.
void raw_login_round(const std::string& server, const std::string& user, const std::string& password) {
    LOGINREC* login = new_login(user, password);
    dbclose(open_process(login, server));
    dbloginfree(login);
}

void raw_open_and_new_process(const std::string& server, const std::string& user,
                              const std::string& password, const std::string& database) {
    LOGINREC* login = new_login(user, password);
    // The first process is closed before the second opens; both use the same login record, which
    // is freed only at the end.
    dbclose(open_process(login, server));
    DBPROCESS* process = open_process(login, server);
    dbuse(process, database.c_str());
    dbsettime(30);
    run(process, "set textsize 2147483647");
    dbclose(process);
    dbloginfree(login);
}

double raw_round_trips(const std::string& server, const std::string& user, const std::string& password,
                       const std::string& sql, int count) {
    LOGINREC* login = new_login(user, password);
    DBPROCESS* process = open_process(login, server);
    // Timing starts after the login and stops before the close, so only the statements count. The
    // result is the total for count runs, not the time of one.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        run(process, sql.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    dbclose(process);
    dbloginfree(login);
    return seconds;
}

}  // namespace bench
