// An update object: the statements with which a query writes its edits back, written by
// the application. :name is the field's value as posted, :OLD_name the value it had when the
// row was read, so a statement finds its row even when the edit changed the key. Here the
// query joins two tables and the statements write to one of them.
//
//   update_object [DATA_DIR]
#include <rowfeed/SQLServer.h>
#include "ExampleData.h"

#include <cstdio>
#include <exception>

namespace {

void PrintStock(rowfeed::TSQLServer& Server) {
    rowfeed::TRowfeed Stock(nullptr);
    Stock.SetSQLServer(&Server);
    Stock.SQL()->SetText("SELECT code, quantity FROM stock ORDER BY code");
    Stock.Open();
    std::printf("stock:");
    for (; !Stock.Eof(); Stock.Next())
        std::printf(" %s=%d", Stock.FieldByName("code")->AsString().c_str(), Stock.FieldByName("quantity")->AsInteger());
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        examples::TExampleData Data(argc, argv);
        rowfeed::TSQLServer Server(nullptr);
        Server.SetServerName(Data.ServerName());
        Server.Open();

        rowfeed::TRowfeed Setup(nullptr);
        Setup.SetSQLServer(&Server);
        Setup.SQL()->SetText(
            "CREATE TABLE products (code varchar(8) NOT NULL, title varchar(30) NOT NULL)\n"
            "CREATE TABLE stock (code varchar(8) NOT NULL, quantity int NOT NULL)\n"
            "INSERT INTO products VALUES ('A1', 'Anvil')\n"
            "INSERT INTO products VALUES ('B2', 'Bellows')\n"
            "INSERT INTO products VALUES ('C4', 'Chisel')\n"
            "INSERT INTO stock VALUES ('A1', 5)\n"
            "INSERT INTO stock VALUES ('B2', 0)");
        Setup.ExecSQL();

        rowfeed::TSQLUpdate Update(nullptr);
        Update.ModifySQL()->SetText("UPDATE stock SET code = :code, quantity = :quantity WHERE code = :OLD_code");
        Update.InsertSQL()->SetText("INSERT INTO stock (code, quantity) VALUES (:code, :quantity)");
        Update.DeleteSQL()->SetText("DELETE FROM stock WHERE code = :OLD_code");

        rowfeed::TRowfeed Query(nullptr);
        Query.SetSQLServer(&Server);
        Query.SQL()->SetText("SELECT s.code, p.title, s.quantity FROM stock s"
                             " JOIN products p ON p.code = s.code ORDER BY s.code");
        Query.SetUpdateObject(&Update);
        Query.Open();

        Query.Edit();                                       // A1: 5 -> 7
        Query.FieldByName("quantity")->SetAsInteger(7);
        Query.Post();
        Query.Next();                                       // B2 is renamed: found by its old code
        Query.Edit();
        Query.FieldByName("code")->SetAsString("B3");
        Query.Post();
        PrintStock(Server);

        // The insert statement writes stock only; the title is the joined row's, shown here.
        Query.Append();
        Query.FieldByName("code")->SetAsString("C4");
        Query.FieldByName("title")->SetAsString("Chisel");
        Query.FieldByName("quantity")->SetAsInteger(1);
        Query.Post();
        Query.First();
        Query.Delete();
        PrintStock(Server);

        // A statement that finds no row fails the post, and the record stays in edit.
        Update.ModifySQL()->SetText("UPDATE stock SET quantity = :quantity WHERE code = 'none'");
        Update.SQLChanged(Update.ModifySQL());
        Query.Edit();
        Query.FieldByName("quantity")->SetAsInteger(100);
        try {
            Query.Post();
        } catch (const std::exception& Failed) {
            std::printf("not written: %s\n", Failed.what());
            Query.Cancel();
        }
        PrintStock(Server);
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "update_object: %s\n", Error.what());
        return 1;
    }
}
