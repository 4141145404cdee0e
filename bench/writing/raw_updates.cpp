// The FreeTDS baseline of bench_writing (see raw_updates.h).
#include "bench/writing/raw_updates.h"

#include <sybfront.h>
#include <sybdb.h>

#include <stdexcept>

namespace bench {

struct RawSession::Impl {
    DBPROCESS* db = nullptr;
};

RawSession::RawSession(std::uint16_t port, const std::string& password) : impl_(std::make_unique<Impl>()) {
    static const bool initialised = dbinit() != FAIL;
    if (!initialised)
        throw std::runtime_error("dbinit failed");
    LOGINREC* login = dblogin();
    DBSETLUSER(login, "sa");
    DBSETLPWD(login, password.c_str());
    DBSETLCHARSET(login, "UTF-8");
    dbsetlversion(login, DBVERSION_74);
    const std::string server = "127.0.0.1:" + std::to_string(port);
    impl_->db = dbopen(login, server.c_str());
    dbloginfree(login);
    if (!impl_->db)
        throw std::runtime_error("cannot log in");
}

RawSession::~RawSession() {
    if (impl_->db)
        dbclose(impl_->db);
}

long RawSession::run_each(const std::vector<std::string>& statements) {
    long changed = 0;
    for (const std::string& sql : statements) {
        dbcmd(impl_->db, sql.c_str());
        if (dbsqlexec(impl_->db) == FAIL)
            throw std::runtime_error("statement failed: " + sql);
        for (RETCODE r = dbresults(impl_->db); r != NO_MORE_RESULTS; r = dbresults(impl_->db)) {
            if (r == FAIL)
                throw std::runtime_error("statement failed: " + sql);
            if (DBCOUNT(impl_->db) > 0)
                changed += DBCOUNT(impl_->db);
        }
    }
    return changed;
}

}  // namespace bench
