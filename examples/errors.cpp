// Errors: every failure is an exception. What the server or DB-Library reports arrives as
// EmvSQLError with the server's message number (2627 for a duplicate primary key, 208 for
// a missing table, ...); the components' own checks raise its base, host::EDatabaseError. After
// either, the connection and the query can be used again.
//
//   errors [DATA_DIR]
#include <rowfeed/SQLServer.h>
#include "ExampleData.h"

#include <cstdio>
#include <exception>

namespace {

// Runs Text and says how it went; only the server's errors are expected here.
void Run(rowfeed::TRowfeed& Query, const char* Text) {
    Query.SQL()->SetText(Text);
    try {
        Query.ExecSQL();
        std::printf("ok, %d row(s)\n", Query.RowsAffected());
    } catch (const rowfeed::EmvSQLError& Error) {
        // Test the number, not the text: the text is for people and may change. A duplicate
        // is 2627 for a primary key or unique constraint, 2601 for a unique index.
        if (Error.ErrorCode() == 2627 || Error.ErrorCode() == 2601)
            std::printf("duplicate key: %s\n", Error.ErrorMessage().c_str());
        else
            // Level 11 to 16 are the statement's own faults; 17 and above, the server's.
            std::printf("server error %d, level %d: %s\n", Error.ErrorCode(), Error.Severity(),
                        Error.ErrorMessage().c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        examples::TExampleData Data(argc, argv);
        rowfeed::TSQLServer Server(nullptr);
        Server.SetServerName(Data.ServerName());
        Server.Open();

        rowfeed::TRowfeed Query(nullptr);
        Query.SetSQLServer(&Server);
        Run(Query, "CREATE TABLE orders (id int NOT NULL PRIMARY KEY, qty int NOT NULL)");
        Run(Query, "INSERT INTO orders VALUES (1, 5)");
        Run(Query, "INSERT INTO orders VALUES (1, 7)");
        Run(Query, "INSERT INTO orders VALUES (2, NULL)");
        // A DB-Library connection starts with ANSI_WARNINGS off, where a division by zero
        // gives NULL and a warning; with it on, as ODBC clients have it, it is an error.
        Run(Query, "SET ANSI_WARNINGS ON");
        Run(Query, "SELECT qty / 0 FROM orders");
        Run(Query, "INSERT INTO orders VALUES (2, 7)");

        // A check of the components themselves, before anything goes to the server: the
        // query was given no connection (its DataBaseName, set with SetSQLServer).
        rowfeed::TRowfeed Unconnected(nullptr);
        Unconnected.SetName("Unconnected");   // the components' own messages name it
        Unconnected.SQL()->SetText("SELECT 1");
        try {
            Unconnected.Open();
        } catch (const host::EDatabaseError& Error) {
            std::printf("refused: %s\n", Error.Message().c_str());
        }

        // Open is for statements that return rows. One that returns none has run once it is
        // refused, and RowsAffected says what it did.
        Query.SQL()->SetText("UPDATE orders SET qty = qty + 1");
        try {
            Query.Open();
        } catch (const rowfeed::ENoResultSet&) {
            std::printf("no result set, %d row(s) changed\n", Query.RowsAffected());
        }
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "errors: %s\n", Error.what());
        return 1;
    }
}
