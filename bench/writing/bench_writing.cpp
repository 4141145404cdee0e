// Writing back and prepared execution, against one local server on a loopback port, every
// ratio from interleaved pairs measured in this run:
//   posting   N single-row edits posted through a query (statements generated from its
//             UpdateParams) against the same UPDATE statements sent by a raw FreeTDS loop
//   prepared  N executions of a parameterised SELECT through the prepared procedure (RPC
//             with typed values) against the same query with its values written as literals
//
//   bench_writing [N] [pairs]      (defaults: 10000 edits, 7 pairs)
#include "bench/common/Pairs.h"
#include "bench/writing/raw_updates.h"
#include "components/SQLServer.h"
#include "components/UpdateParams.h"
#include "server/Server.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rowfeed::bench::interleaved_ratios;
using rowfeed::bench::print_ratios;

const char* const password = "bench-writing-pw";

std::unique_ptr<rowfeed::TRowfeed> new_query(rowfeed::TSQLServer& conn, const std::string& sql) {
    auto q = std::make_unique<rowfeed::TRowfeed>(nullptr);
    q->SetSQLServer(&conn);
    q->SQL()->SetText(sql);
    return q;
}

void create_rows(rowfeed::TSQLServer& conn, const char* table, int rows) {
    new_query(conn, std::string("create table ") + table + " (a int not null, b varchar(20) null)")->ExecSQL();
    // Keyed, so that each statement finds its row without a scan and the client's share shows.
    new_query(conn, std::string("create unique index ") + table + "_a on " + table + " (a)")->ExecSQL();
    auto insert = new_query(conn, std::string("insert into ") + table + " values (:a, 'start')");
    for (int a = 1; a <= rows; ++a) {
        insert->ParamByName("a")->SetAsInteger(a);
        insert->ExecSQL();
    }
}

// Each pass writes a value it has not written before, so that every post has a change to send.
std::string value_of(int a, int pass) { return "v" + std::to_string(a) + "_" + std::to_string(pass); }

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int pairs = argc > 2 ? std::atoi(argv[2]) : 7;
    std::string tmpl = (std::filesystem::temp_directory_path() / "rowfeed-bench-writing-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    int status = 0;
    try {
        rowfeed::server::ServerOptions options;
        options.data_dir = dir;
        options.logins = {{"sa", password}};
        rowfeed::server::Server server(options);
        setenv("ROWFEED_DBLIB", ROWFEED_DBLIB_PATH, 1);
        rowfeed::TSQLServer conn(nullptr);
        conn.SetName("Bench");
        conn.SetServerName("127.0.0.1:" + std::to_string(server.port()));
        conn.SetUsername("sa");
        conn.SetPassword(password);
        conn.Open();
        create_rows(conn, "posted", n);
        create_rows(conn, "raw", n);
        bench::RawSession raw(server.port(), password);

        // --- posting ------------------------------------------------------------------------
        auto edited = new_query(conn, "select a, b from posted order by a");
        edited->SetCacheAllRecords(true);
        rowfeed::TUpdateParams update;
        update.KeyFields()->SetText("a");
        update.UpdateFields()->SetText("b");
        update.SetTableName("posted");
        update.SetUpdateMode(rowfeed::upWhereKeyOnly);
        edited->SetUpdateParams(&update);
        edited->Open();
        int post_pass = 0, raw_pass = 0;
        const auto post_all = [&] {
            ++post_pass;
            for (edited->First(); !edited->Eof(); edited->Next()) {
                edited->Edit();
                edited->FieldByName("b")->SetAsString(value_of(edited->FieldByName("a")->AsInteger(), post_pass));
                edited->Post();
            }
        };
        // The raw side's statements are built before any clock starts: it only sends them.
        std::vector<std::vector<std::string>> statements(static_cast<std::size_t>(pairs));
        for (int pass = 1; pass <= pairs; ++pass)
            for (int a = 1; a <= n; ++a)
                statements[static_cast<std::size_t>(pass - 1)].push_back(
                    "update raw set b='" + value_of(a, pass) + "' where a=" + std::to_string(a));
        const auto raw_all = [&] {
            if (raw.run_each(statements[static_cast<std::size_t>(raw_pass++)]) != n)
                throw std::runtime_error("the raw loop did not change every row");
        };
        const auto posting = interleaved_ratios(pairs, post_all, raw_all);
        print_ratios(("posting " + std::to_string(n) + " edits, query/raw FreeTDS").c_str(), posting, pairs);
        auto check = new_query(conn, "select count(*) as n from posted where b = '" + value_of(n, post_pass) + "'");
        check->Open();
        if (check->FieldByName("n")->AsInteger() != 1)
            status = 1;

        // --- prepared -----------------------------------------------------------------------
        const std::string select = "select a, b from posted where a = :p";
        auto literal = new_query(conn, select);
        auto prepared = new_query(conn, select);
        prepared->ParamByName("p")->SetAsInteger(1);
        prepared->Prepare();
        const auto run = [&](rowfeed::TRowfeed& q) {
            return [&q, n] {
                for (int a = 1; a <= n; ++a) {
                    q.ParamByName("p")->SetAsInteger(a);
                    q.ExecSQL();
                }
            };
        };
        const auto preparing = interleaved_ratios(pairs, run(*prepared), run(*literal));
        print_ratios(("prepared SELECT x " + std::to_string(n) + ", prepared/literal").c_str(), preparing, pairs);
        if (!prepared->Prepared())
            status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_writing: %s\n", e.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
