// The FreeTDS baseline of bench_connection_open (see raw_freetds_login.h).
#include "bench/connection/raw_freetds_login.h"

#include <sybfront.h>
#include <sybdb.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace bench {

namespace {

int quiet_message(DBPROCESS*, DBINT, int, int, char*, char*, char*, int) { return 0; }
int cancel_error(DBPROCESS*, int, int, int, char*, char*) { return INT_CANCEL; }

void check(RETCODE code, const char* step) {
    if (code == FAIL)
        throw std::runtime_error(std::string("FreeTDS failed: ") + step);
}

}  // namespace

void raw_open_and_new_process(const std::string& server, const std::string& user,
                              const std::string& password, const std::string& database) {
    dberrhandle(cancel_error);
    dbmsghandle(quiet_message);
    dbinit();
    dbsettime(30);
    dbsetlogintime(30);
    LOGINREC* login = dblogin();
    check(DBSETLAPP(login, "bench"), "application");
    char host[16] = "UNKNOWN";
    gethostname(host, sizeof host - 1);
    DBSETLHOST(login, host);
    check(DBSETLUSER(login, user.c_str()), "user");
    check(DBSETLPWD(login, password.c_str()), "password");
    check(DBSETLVERSION(login, DBVERSION_74), "version");

    DBPROCESS* test = dbopen(login, server.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (test == nullptr)
        throw std::runtime_error("FreeTDS could not log in");
    dbclose(test);

    DBPROCESS* process = dbopen(login, server.c_str());
    if (process == nullptr)
        throw std::runtime_error("FreeTDS could not open a process");
    dbuse(process, database.c_str());
    dbsettime(30);
    check(dbcmd(process, "set textsize 2147483647"), "dbcmd");
    check(dbsqlexec(process), "dbsqlexec");
    if (dbresults(process) == SUCCEED)
        while (dbnextrow(process) != NO_MORE_ROWS) {
        }
    dbclose(process);
    dbloginfree(login);
}

}  // namespace bench
