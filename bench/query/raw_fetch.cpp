// The FreeTDS baseline of bench_query_fetch (see raw_fetch.h).
#include "bench/query/raw_fetch.h"

#include "bench/common/RawLogin.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace bench {

rowfeed::bench::Sample raw_fetch_all(std::uint16_t port, const std::string& password, const std::string& sql,
                                     long& rows) {
    DBPROCESS* db = raw_login(port, password);
    // Both clocks start only once the login has returned, and the CPU clock is that of the calling
    // thread, so a server running on other threads adds nothing to it.
    const double cpu = rowfeed::bench::thread_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    dbcmd(db, sql.c_str());
    if (dbsqlexec(db) == FAIL || dbresults(db) == FAIL) {
        dbclose(db);
        throw std::runtime_error("query failed");
    }
    const int columns = dbnumcols(db);
    // One buffer serves all rows: each row's values are packed from offset 0 over the previous
    // row's.
    std::vector<unsigned char> row(4096);
    rows = 0;
    while (dbnextrow(db) != NO_MORE_ROWS) {
        std::size_t at = 0;
        for (int c = 1; c <= columns; ++c) {
            const BYTE* data = dbdata(db, c);
            const auto length = static_cast<std::size_t>(dbdatlen(db, c));
            // A NULL column has no data pointer and is not copied. The bound keeps the copy inside
            // the buffer: at offset 4090, an 8-byte value would end at 4098, past 4096.
            if (data && at + length <= row.size())
                std::memcpy(row.data() + at, data, length);
            at += length;
        }
        ++rows;
    }
    // Consumes the rest of the response before the clocks are read, without adding to rows.
    while (dbresults(db) != NO_MORE_RESULTS) {
    }
    const rowfeed::bench::Sample sample{
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        rowfeed::bench::thread_cpu_seconds() - cpu};
    dbclose(db);
    return sample;
}

}  // namespace bench
