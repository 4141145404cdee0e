// The FreeTDS baseline of bench_writing (see raw_updates.h).
#include "bench/writing/raw_updates.h"

#include "bench/common/RawLogin.h"

#include <stdexcept>

namespace bench {

struct RawSession::Impl {
    DBPROCESS* db = nullptr;
};

RawSession::RawSession(std::uint16_t port, const std::string& password) : impl_(std::make_unique<Impl>()) {
    impl_->db = raw_login(port, password);
}

// Defined here because unique_ptr can delete Impl only where the struct is complete.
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
        // Results are read to the end even though an UPDATE returns no rows: DB-Library refuses
        // the next dbsqlexec while results are pending.
        for (RETCODE r = dbresults(impl_->db); r != NO_MORE_RESULTS; r = dbresults(impl_->db)) {
            if (r == FAIL)
                throw std::runtime_error("statement failed: " + sql);
            // DBCOUNT is -1 when a result has no row count, so adding it unchecked would lower the
            // total.
            if (DBCOUNT(impl_->db) > 0)
                changed += DBCOUNT(impl_->db);
        }
    }
    return changed;
}

}  // namespace bench
