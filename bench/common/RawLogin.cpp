/*
 * Starts DB-Library on first use, then fills a login record and opens a process from it, which the
 * caller must close.
 */
#include "bench/common/RawLogin.h"

#include <stdexcept>

namespace bench {

DBPROCESS* raw_login(std::uint16_t port, const std::string& password) {
    // Runs once per program; a failure is remembered and throws on later calls too.
    static const bool initialised = dbinit() != FAIL;
    if (!initialised)
        throw std::runtime_error("dbinit failed");
    LOGINREC* login = dblogin();
    DBSETLUSER(login, "sa");
    DBSETLPWD(login, password.c_str());
    DBSETLCHARSET(login, "UTF-8");
    dbsetlversion(login, DBVERSION_74);
    const std::string server = "127.0.0.1:" + std::to_string(port);
    DBPROCESS* db = dbopen(login, server.c_str());
    dbloginfree(login);
    if (!db)
        throw std::runtime_error("cannot log in");
    return db;
}

}  // namespace bench
