// Tracing: with tracing on, every DB-Library call the components make is written as one
// line, to the file ~Rowfeed.log in the temporary directory or, as here, to a callback.
// It is the quickest way to see which statements a dataset really sends.
//
//   tracing [DATA_DIR]
#include <rowfeed/SQLServer.h>
#include "ExampleData.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// An asynchronous query traces from its worker thread too, hence the atomic.
std::atomic<int> TraceLines = 0;

// Receives each finished line. The trace is process-wide and lines come whole, one call
// each, without a line end.
void PrintTraceLine(const char* Line) {
    ++TraceLines;
    // The calls that walk results are many and alike; show the logins and the SQL sent.
    // A line is the time, the milliseconds right-aligned in three blanks, then the call.
    if (std::strstr(Line, "dbcmd") || std::strstr(Line, " connection"))
        std::printf("trace: %s\n", Line);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        examples::TExampleData Data(argc, argv);
        rowfeed::TSQLServer Server(nullptr);
        Server.SetServerName(Data.ServerName());
        // The callback and the switch may be set before Open, so the login is traced too.
        // The connection puts back the callback it replaced when it is destroyed.
        Server.RegisterTraceCallback(PrintTraceLine);
        Server.DBTrace(true);
        Server.Open();

        rowfeed::TRowfeed Query(nullptr);
        Query.SetSQLServer(&Server);
        Query.SQL()->SetText("SELECT :n * 2 AS twice");
        Query.ParamByName("n")->SetAsInteger(21);
        Query.Open();
        std::printf("twice = %d\n", Query.FieldByName("twice")->AsInteger());
        Query.Close();

        // Tracing can be switched off at any time, for example around a bulk load.
        Server.DBTrace(false);
        const int Before = TraceLines;
        Query.Open();
        Query.Close();
        std::printf("%d lines while tracing was off\n", TraceLines - Before);
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "tracing: %s\n", Error.what());
        return 1;
    }
}
