// Reading values of the common server types. Each column becomes a field of a matching kind
// (int: integer, bigint: large integer, bit: boolean, money: currency, decimal: exact
// decimal, float: float, datetime: date-time, varchar: string); the As... accessors convert,
// so pick the one that keeps the value whole: AsString or AsBcd for a decimal (every digit),
// AsLargeInt for a bigint, AsCurrency for money (exact to four places), AsDateTime for dates.
//
//   field_types [DATA_DIR]
#include <rowfeed/SQLServer.h>
#include "ExampleData.h"
#include "host/db/FieldKinds.h"
#include "host/sysutils/Currency.h"
#include "host/sysutils/DateTime.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        examples::TExampleData Data(argc, argv);
        rowfeed::TSQLServer Server(nullptr);
        Server.SetServerName(Data.ServerName());
        Server.Open();

        rowfeed::TRowfeed Query(nullptr);
        Query.SetSQLServer(&Server);
        Query.SQL()->SetText(
            "CREATE TABLE invoice (no int NOT NULL, account bigint NOT NULL, paid bit NOT NULL,"
            " total money NOT NULL, rate decimal(18,4) NOT NULL, ratio float NOT NULL,"
            " issued datetime NOT NULL, note varchar(30) NULL)\n"
            "INSERT INTO invoice VALUES (7, 9007199254740993, 1, 1234.5678, 12345678901234.5678, 0.1,"
            " '20240131 14:05:09.123', 'Zoë’s order')");
        Query.ExecSQL();

        Query.SQL()->SetText("SELECT no, account, paid, total, rate, ratio, issued, note FROM invoice");
        Query.Open();
        for (int I = 0; I < Query.FieldCount(); ++I) {
            const host::TField* Field = Query.Fields()[I];
            std::printf("%s: %s, text '%s'\n", Field->FieldName().c_str(),
                        host::FieldTypeName(Field->DataType()).c_str(), Field->AsString().c_str());
        }

        auto* Account = dynamic_cast<host::TLargeintField*>(Query.FieldByName("account"));
        std::printf("account + 1: %lld\n", static_cast<long long>(Account->AsLargeInt() + 1));
        std::printf("rate as a double: %.17g\n", Query.FieldByName("rate")->AsFloat());
        std::printf("paid: %s\n", Query.FieldByName("paid")->AsBoolean() ? "yes" : "no");
        std::printf("total: %s\n", host::CurrToStrF(Query.FieldByName("total")->AsCurrency(), 4).c_str());
        // A date-time is a TDateTime (days since 1899-12-30); format it for people.
        const host::TDateTime Issued = Query.FieldByName("issued")->AsDateTime();
        std::printf("issued: %s\n", host::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Issued).c_str());
        // Text is UTF-8 end to end.
        std::printf("note: %s\n", Query.FieldByName("note")->AsString().c_str());
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "field_types: %s\n", Error.what());
        return 1;
    }
}
