// Text and image values. A text column becomes a memo field and an image column a BLOB
// field; their values are read from the server only when asked for (AsString, SaveToFile,
// a BLOB stream), from the column's base table, and kept with the record. A new value is
// assigned like any other, loaded from a file or written through a stream, and goes to the
// server when the record is posted.
//
//   large_values [DATA_DIR]
#include <rowfeed/SQLServer.h>
#include "ExampleData.h"
#include "components/UpdateParams.h"
#include "host/db/FieldKinds.h"

#include <cstdio>
#include <exception>
#include <fstream>

int main(int argc, char** argv) {
    try {
        examples::TExampleData Data(argc, argv);
        rowfeed::TSQLServer Server(nullptr);
        Server.SetServerName(Data.ServerName());
        Server.Open();

        rowfeed::TRowfeed Query(nullptr);
        Query.SetSQLServer(&Server);
        Query.SQL()->SetText("CREATE TABLE doc (id int NOT NULL, body text NULL, scan image NULL)\n"
                             "INSERT INTO doc VALUES (1, 'Grüße from the server', 0x89504E47)");
        Query.ExecSQL();

        // Posting needs to know what to write: the key and the fields to update. The table is
        // the one the SELECT reads from.
        rowfeed::TUpdateParams Update;
        Update.KeyFields()->SetText("id");
        Update.UpdateFields()->SetText("body\nscan");
        Query.SetUpdateParams(&Update);
        Query.SQL()->SetText("SELECT id, body, scan FROM doc");
        Query.Open();
        auto* Scan = static_cast<host::TBlobField*>(Query.FieldByName("scan"));
        std::printf("body: %s\n", Query.FieldByName("body")->AsString().c_str());
        std::printf("scan: %d bytes\n", Scan->BlobSize());

        const std::string File = Data.Directory() + "/scan.bin";
        std::ofstream(File, std::ios::binary) << std::string(100000, '\x7F');
        Query.Edit();
        Query.FieldByName("body")->SetAsString("a new body");
        Scan->LoadFromFile(File);
        Query.Post();

        rowfeed::TRowfeed Check(nullptr);
        Check.SetSQLServer(&Server);
        Check.SQL()->SetText("SELECT body, scan FROM doc WHERE id = 1");
        Check.Open();
        std::printf("on the server: '%s', %d bytes\n", Check.FieldByName("body")->AsString().c_str(),
                    static_cast<host::TBlobField*>(Check.FieldByName("scan"))->BlobSize());
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "large_values: %s\n", Error.what());
        return 1;
    }
}
