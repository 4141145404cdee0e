// A designed form written to a form file: a connection, a query with a parameter and the
// update parameters its edits are posted by, and an update object with its three statements
// serving a second query. Everything the designer stores is a published property, so the
// stored form is the whole design; form_read reads it back in a program of its own.
//
//   form_write [DATA_DIR]      writes DATA_DIR/fruit.rff and the table it works on
#include <rowfeed/SQLServer.h>
#include "ExampleData.h"
#include "components/SQLUpdate.h"
#include "components/UpdateParams.h"
#include "host/classes/Stream.h"
#include "host/classes/Streaming.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        examples::TExampleData Data(argc, argv);
        host::TComponent Form(nullptr);
        Form.SetName("FruitForm");

        auto* Conn = new rowfeed::TSQLServer(&Form);
        Conn->SetName("Conn1");
        Conn->SetServerName(Data.ServerName());

        rowfeed::TRowfeed Setup(nullptr);
        Setup.SetSQLServer(Conn);
        Setup.SQL()->SetText("CREATE TABLE fruit (id int NOT NULL PRIMARY KEY, name varchar(20) NOT NULL,"
                             " price float NOT NULL)\n"
                             "INSERT INTO fruit VALUES (1, 'apple', 0.35)\n"
                             "INSERT INTO fruit VALUES (2, 'banana', 0.2)\n"
                             "INSERT INTO fruit VALUES (3, 'cherry', 4.5)");
        Setup.ExecSQL();

        // The cheap fruit, edited through statements the query generates from UpdateParams.
        auto* Cheap = new rowfeed::TRowfeed(&Form);
        Cheap->SetName("Cheap");
        Cheap->SetSQLServer(Conn);
        Cheap->SQL()->SetText("SELECT id, name, price FROM fruit WHERE price < :limit ORDER BY id");
        Cheap->ParamByName("limit")->SetAsFloat(1.0);
        rowfeed::TUpdateParams Update;
        Update.SetTableName("fruit");
        Update.KeyFields()->SetCommaText("id");
        Update.UpdateFields()->SetCommaText("name,price");
        Update.SetUpdateMode(rowfeed::upWhereKeyOnly);
        Cheap->SetUpdateParams(&Update);

        // All fruit, edited through the update object's statements (the update-SQL builder's
        // output for table fruit, key id, update fields name and price).
        auto* Writer = new rowfeed::TSQLUpdate(&Form);
        Writer->SetName("FruitUpdate");
        Writer->ModifySQL()->SetText("update fruit set name=:name\n, price=:price\nwhere \nid=:OLD_id");
        Writer->InsertSQL()->SetText("insert into fruit (name\n, price\n, id)\nValues(:name\n, :price\n, :id)");
        Writer->DeleteSQL()->SetText("delete from fruit\nwhere \nid=:OLD_id");
        auto* All = new rowfeed::TRowfeed(&Form);
        All->SetName("All");
        All->SetSQLServer(Conn);
        All->SQL()->SetText("SELECT id, name, price FROM fruit ORDER BY id");
        All->SetUpdateObject(Writer);

        const std::string FileName = Data.Directory() + "/fruit.rff";
        host::TFileStream File(FileName, host::fmCreate);
        host::WriteComponentToStream(File, Form);
        std::printf("wrote %s\n", FileName.c_str());
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "form_write: %s\n", Error.what());
        return 1;
    }
}
