// Parameters: a :name in the SQL text is a value the program supplies. The query finds the
// names when its text is set (Params), and writes each value into the statement as a
// literal of the parameter's type, quoted and escaped, so a value never changes what the
// statement does.
//
//   parameters [DATA_DIR]
#include <rowfeed/SQLServer.h>
#include "ExampleData.h"
#include "host/sysutils/DateTime.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        examples::TExampleData Data(argc, argv);
        rowfeed::TSQLServer Server(nullptr);
        Server.SetServerName(Data.ServerName());
        Server.Open();

        rowfeed::TRowfeed Exec(nullptr);
        Exec.SetSQLServer(&Server);
        Exec.SQL()->SetText("CREATE TABLE people (id int NOT NULL, name varchar(40) NOT NULL,"
                            " born datetime NOT NULL)");
        Exec.ExecSQL();

        // Setting the text once and only the values in the loop: the parameter list is
        // rebuilt only when the text changes, and the values stay set between executions.
        Exec.SQL()->SetText("INSERT INTO people (id, name, born) VALUES (:id, :name, :born)");
        struct { int Id; const char* Name; int Year; } const People[] = {
            {1, "Ada", 1815}, {2, "O'Brien", 1950}, {3, "Grace", 1906}, {4, "Linus", 1969}};
        for (const auto& P : People) {
            Exec.ParamByName("id")->SetAsInteger(P.Id);
            // The quote in O'Brien is doubled in the literal: no escaping by hand.
            Exec.ParamByName("name")->SetAsString(P.Name);
            Exec.ParamByName("born")->SetAsDateTime(host::EncodeDate(P.Year, 12, 10));
            Exec.ExecSQL();
        }

        // RowsAffected counts the rows the statements of the last execution changed.
        Exec.SQL()->SetText("UPDATE people SET name = name + ' (20th c.)' WHERE born >= :since");
        Exec.ParamByName("since")->SetAsDateTime(host::EncodeDate(1900, 1, 1));
        Exec.ExecSQL();
        std::printf("updated %d rows\n", Exec.RowsAffected());

        // A colon inside a string literal is text, not a parameter: only :pattern is one.
        rowfeed::TRowfeed Find(nullptr);
        Find.SetSQLServer(&Server);
        Find.SQL()->SetText("SELECT id, name, 'at 10:30' AS note FROM people"
                            " WHERE name LIKE :pattern ORDER BY id");
        std::printf("%d parameter(s): %s\n", Find.Params()->Count(), (*Find.Params())[0].Name().c_str());
        Find.ParamByName("pattern")->SetAsString("%(20th c.)");
        Find.Open();
        for (Find.First(); !Find.Eof(); Find.Next())
            std::printf("%d %s %s\n", Find.FieldByName("id")->AsInteger(),
                        Find.FieldByName("name")->AsString().c_str(),
                        Find.FieldByName("note")->AsString().c_str());
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "parameters: %s\n", Error.what());
        return 1;
    }
}
