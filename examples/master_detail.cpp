// Master and detail: a detail query names a data source over its master, and its :name
// parameters take the values of the master's fields of the same name. Each time the master
// moves to another record, the detail runs again for that record.
//
//   master_detail [DATA_DIR]
#include <rowfeed/SQLServer.h>
#include "ExampleData.h"
#include "host/db/DataSource.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        examples::TExampleData Data(argc, argv);
        rowfeed::TSQLServer Server(nullptr);
        Server.SetServerName(Data.ServerName());
        Server.Open();

        rowfeed::TRowfeed Setup(nullptr);
        Setup.SetSQLServer(&Server);
        Setup.SQL()->SetText(
            "CREATE TABLE customers (customer_id int NOT NULL, name varchar(20) NOT NULL)\n"
            "CREATE TABLE orders (order_id int NOT NULL, customer_id int NOT NULL, total money NOT NULL)\n"
            "INSERT INTO customers VALUES (1, 'Ada')\n"
            "INSERT INTO customers VALUES (2, 'Grace')\n"
            "INSERT INTO customers VALUES (3, 'Linus')\n"
            "INSERT INTO orders VALUES (10, 1, 12.50)\n"
            "INSERT INTO orders VALUES (11, 1, 3.20)\n"
            "INSERT INTO orders VALUES (12, 2, 99.00)");
        Setup.ExecSQL();

        rowfeed::TRowfeed Customers(nullptr);
        Customers.SetSQLServer(&Server);
        Customers.SQL()->SetText("SELECT customer_id, name FROM customers ORDER BY customer_id");
        host::TDataSource CustomerSource(nullptr);
        CustomerSource.SetDataSet(&Customers);

        // :customer_id is the master's field customer_id: nothing to set by hand.
        rowfeed::TRowfeed Orders(nullptr);
        Orders.SetSQLServer(&Server);
        Orders.SQL()->SetText("SELECT order_id, total FROM orders WHERE customer_id = :customer_id ORDER BY order_id");
        Orders.SetDataSource(&CustomerSource);

        Customers.Open();
        Orders.Open();
        for (; !Customers.Eof(); Customers.Next()) {
            std::printf("%s:", Customers.FieldByName("name")->AsString().c_str());
            if (Orders.IsEmpty())
                std::printf(" no orders");
            for (Orders.First(); !Orders.Eof(); Orders.Next())
                std::printf(" #%d %.2f", Orders.FieldByName("order_id")->AsInteger(),
                            Orders.FieldByName("total")->AsFloat());
            std::printf("\n");
        }

        // A query cannot be its own master, directly or through others.
        host::TDataSource OrderSource(nullptr);
        OrderSource.SetDataSet(&Orders);
        try {
            Customers.SetDataSource(&OrderSource);
        } catch (const std::exception& Refused) {
            std::printf("refused: %s\n", Refused.what());
        }
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "master_detail: %s\n", Error.what());
        return 1;
    }
}
