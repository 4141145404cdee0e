// The FreeTDS baseline of bench_blob_read (see raw_readtext.h).
#include "bench/blob/raw_readtext.h"

#include "bench/common/RawLogin.h"

#include <cstdio>
#include <stdexcept>

namespace bench {

struct RawReader::Impl {
    DBPROCESS* db = nullptr;
};

namespace {

// Sends one statement and moves to its first result set; its rows stay pending, so the caller must
// read or cancel them before the next call. Errors quote at most 60 characters of the statement.
void run(DBPROCESS* db, const std::string& sql) {
    dbcmd(db, sql.c_str());
    if (dbsqlexec(db) == FAIL || dbresults(db) == FAIL)
        throw std::runtime_error("statement failed: " + sql.substr(0, 60));
}

void drain(DBPROCESS* db) {
    while (dbresults(db) == SUCCEED)
        dbcanquery(db);
}

}  // namespace

RawReader::RawReader(std::uint16_t port, const std::string& password) : impl_(std::make_unique<Impl>()) {
    impl_->db = raw_login(port, password);
    // dbdatlen later reports the length that arrived with the row, so a smaller text size would
    // cut both that length and the READTEXT built from it.
    run(impl_->db, "SET TEXTSIZE 2147483647");
    drain(impl_->db);
}

RawReader::~RawReader() {
    if (impl_->db)
        dbclose(impl_->db);
}

void RawReader::read(const std::string& table, const std::string& column, int id, std::vector<char>& value) {
    DBPROCESS* db = impl_->db;
    run(db, "select " + column + " from " + table + " where id = " + std::to_string(id));
    if (dbnextrow(db) != REG_ROW)
        throw std::runtime_error("no row");
    BYTE pointer[16];
    const BYTE* found = dbtxptr(db, 1);
    if (!found)
        throw std::runtime_error("no text pointer");
    // The pointer belongs to the current row, which dbcanquery discards, so its 16 bytes are
    // copied first.
    std::copy(found, found + 16, pointer);
    const DBINT length = dbdatlen(db, 1);
    dbcanquery(db);
    drain(db);
    // Room for "0x", 32 hex digits and the closing zero: 2 + 32 + 1 = 35.
    char hex[35] = "0x";
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 + 2 * i, 3, "%02X", pointer[i]);
    run(db, "READTEXT " + table + "." + column + " " + hex + " 0 " + std::to_string(length));
    const int chunk = dbgetpacket(db) - 100;
    std::vector<char> buffer(static_cast<std::size_t>(chunk));
    value.clear();
    value.reserve(static_cast<std::size_t>(length));
    STATUS n;
    while ((n = dbreadtext(db, buffer.data(), chunk)) > 0)
        value.insert(value.end(), buffer.data(), buffer.data() + n);
    if (n == -1)
        throw std::runtime_error("dbreadtext failed");
    // A return of 0 ends the value, not the result set; reading on to NO_MORE_ROWS leaves the
    // process ready for the next statement.
    while (n != NO_MORE_ROWS && n != -1)
        n = dbreadtext(db, buffer.data(), chunk);
    drain(db);
}

}  // namespace bench
