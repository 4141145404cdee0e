// Moving about a result: the query keeps every row it has read in its cache, so it can go
// back as well as forward, jump to a record number and return to a bookmarked record,
// while rows still unread stay on the server until the cursor gets to them.
//
//   navigation [DATA_DIR]
#include <rowfeed/SQLServer.h>
#include "ExampleData.h"

#include <cstdio>
#include <exception>

namespace {

void Show(const char* What, rowfeed::TRowfeed& Query) {
    std::printf("%s: record %d of %d = %s\n", What, Query.RecNo(), Query.RecordCount(),
                Query.FieldByName("name")->AsString().c_str());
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
        Query.SQL()->SetText("CREATE TABLE planets (pos int NOT NULL, name varchar(10) NOT NULL)\n"
                             "INSERT INTO planets VALUES (1, 'Mercury'), (2, 'Venus'), (3, 'Earth'),"
                             " (4, 'Mars'), (5, 'Jupiter'), (6, 'Saturn')");
        Query.ExecSQL();

        Query.SQL()->SetText("SELECT pos, name FROM planets ORDER BY pos");
        Query.Open();
        // RecordCount is the number of rows read so far, not the size of the result: Open
        // fetched only the few rows the dataset's record buffers needed.
        Show("first", Query);
        Query.Next();
        Query.Next();
        Show("two on", Query);

        // A bookmark names a record of this open result; it stays valid wherever the
        // cursor goes, until the query is closed.
        host::TBookmark Earth = Query.GetBookmark();

        // Last reads the rest of the result, so from here on RecordCount is final.
        Query.Last();
        Show("last", Query);
        Query.Prior();
        Show("prior", Query);
        // Next at the last record stays there and sets Eof; the loop idiom relies on it.
        Query.Last();
        Query.Next();
        std::printf("past the end: Eof %s, record %d\n", Query.Eof() ? "yes" : "no", Query.RecNo());

        Query.GotoBookmark(Earth);
        Show("bookmark", Query);
        Query.SetRecNo(2);
        Show("record 2", Query);
        // Prior at the first record sets Bof the same way.
        Query.First();
        Query.Prior();
        std::printf("before the start: Bof %s, record %d\n", Query.Bof() ? "yes" : "no", Query.RecNo());
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "navigation: %s\n", Error.what());
        return 1;
    }
}
