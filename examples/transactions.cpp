// Transactions: StartTransaction, Commit and RollBack run on the connection's shared base
// process, so the statements that take part are the ones that run there: every ExecSQL,
// and opens of queries with CacheAllRecords. A second connection is another login, which
// sees only what was committed.
//
//   transactions [DATA_DIR]
#include <rowfeed/SQLServer.h>
#include "ExampleData.h"

#include <cstdio>
#include <exception>

namespace {

void Exec(rowfeed::TSQLServer& Server, const std::string& Text) {
    rowfeed::TRowfeed Query(nullptr);
    Query.SetSQLServer(&Server);
    Query.SQL()->SetText(Text);
    Query.ExecSQL();
}

// Counted on the base process (CacheAllRecords), so inside a transaction the count
// includes the transaction's own uncommitted rows.
int CountAccounts(rowfeed::TSQLServer& Server) {
    rowfeed::TRowfeed Query(nullptr);
    Query.SetSQLServer(&Server);
    Query.SetCacheAllRecords(true);
    Query.SQL()->SetText("SELECT COUNT(*) FROM accounts");
    Query.Open();
    return Query.Fields()[0]->AsInteger();
}

// The usual shape of a unit of work: commit when every statement went through, roll back
// on any failure and let the error go on to the caller.
void AddAccountAndReset(rowfeed::TSQLServer& Server) {
    Server.StartTransaction();
    try {
        Exec(Server, "INSERT INTO accounts VALUES (2, 50)");
        Exec(Server, "UPDATE no_such_table SET balance = 0");
        Server.Commit();
    } catch (...) {
        Server.RollBack();
        throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        examples::TExampleData Data(argc, argv);
        // Two connections to the same embedded server: the provider starts one server per
        // data directory and process, and both log in to it.
        rowfeed::TSQLServer Writer(nullptr), Reader(nullptr);
        Writer.SetServerName(Data.ServerName());
        Reader.SetServerName(Data.ServerName());
        Writer.Open();
        Reader.Open();
        Exec(Writer, "CREATE TABLE accounts (id int NOT NULL, balance money NOT NULL)");

        Writer.StartTransaction();
        Exec(Writer, "INSERT INTO accounts VALUES (1, 100)");
        std::printf("in transaction: writer sees %d, reader sees %d\n", CountAccounts(Writer),
                    CountAccounts(Reader));
        Writer.Commit();
        std::printf("after commit: reader sees %d\n", CountAccounts(Reader));

        // Its second statement names a table that does not exist.
        try {
            AddAccountAndReset(Writer);
        } catch (const rowfeed::EmvSQLError& Error) {
            std::printf("rolled back after error %d: %s\n", Error.ErrorCode(), Error.ErrorMessage().c_str());
        }
        std::printf("after rollback: writer sees %d, reader sees %d, in transaction: %s\n",
                    CountAccounts(Writer), CountAccounts(Reader), Writer.InTransaction() ? "yes" : "no");
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "transactions: %s\n", Error.what());
        return 1;
    }
}
