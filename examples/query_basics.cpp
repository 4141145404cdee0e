// The first thing anyone does with the library: connect to the embedded server, create a
// table, put rows in it and read them back through a query dataset.
//
//   query_basics [DATA_DIR]
#include <rowfeed/SQLServer.h>
#include "ExampleData.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        examples::TExampleData Data(argc, argv);

        // "local:DIR" starts the embedded server inside this process, on a loopback port,
        // with its databases as files in DIR. Open logs in once to prove the settings;
        // queries get their server processes from the connection later, on demand.
        rowfeed::TSQLServer Server(nullptr);
        Server.SetServerName(Data.ServerName());
        Server.Open();

        // ExecSQL is for statements without rows. One query can run a whole batch: the
        // statements go to the server together and RowsAffected sums their row counts.
        rowfeed::TRowfeed Setup(nullptr);
        Setup.SetSQLServer(&Server);
        Setup.SQL()->SetText(
            "CREATE TABLE fruit (id int NOT NULL PRIMARY KEY, name varchar(20) NOT NULL,"
            " price money NULL)\n"
            "INSERT INTO fruit VALUES (1, 'apple', 0.35)\n"
            "INSERT INTO fruit VALUES (2, 'banana', 0.20)\n"
            "INSERT INTO fruit VALUES (3, 'cherry', NULL)");
        Setup.ExecSQL();
        std::printf("inserted %d rows\n", Setup.RowsAffected());

        // Open runs the text and reads rows into the query's cache as the cursor moves.
        rowfeed::TRowfeed Fruit(nullptr);
        Fruit.SetSQLServer(&Server);
        Fruit.SQL()->SetText("SELECT id, name, price FROM fruit ORDER BY id");
        Fruit.Open();

        // Look fields up once, outside the loop: FieldByName searches by name every call.
        host::TField* Id = Fruit.FieldByName("id");
        host::TField* Name = Fruit.FieldByName("name");
        host::TField* Price = Fruit.FieldByName("price");
        for (Fruit.First(); !Fruit.Eof(); Fruit.Next()) {
            // A NULL reads as an empty string or zero; ask IsNull to tell it from a value.
            const std::string PriceText = Price->IsNull() ? "(no price)" : Price->AsString();
            std::printf("%d %s %s\n", Id->AsInteger(), Name->AsString().c_str(), PriceText.c_str());
        }
        std::printf("%d rows read\n", Fruit.RecordCount());

        // Closing hands the query's server process back to the connection's pool.
        Fruit.Close();
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "query_basics: %s\n", Error.what());
        return 1;
    }
}
