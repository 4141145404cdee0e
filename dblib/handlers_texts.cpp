// The wording of client errors as SQL Server's DB-Library gives it; see handlers.h. FreeTDS
// words them for the server product it began with, which a user of SQL Server's tools would
// not recognise, and hands "Success" as the operating system's text of no error at all.
#include "dblib/handlers.h"

#include <cstring>

namespace rowfeed::dblib {

namespace {

struct ErrorText {
    int number;
    const char* text;
};

constexpr ErrorText error_texts[] = {
    {10004, "Unable to connect: SQL Server is unavailable or does not exist."},
    {10005, "DBPROCESS is dead or not enabled."},
    {10010, "Read from SQL Server failed."},
    {10024, "SQL Server connection timed out."},
    {10025, "Write to SQL Server failed."},
};

}  // namespace

const char* microsoft_error_text(int microsoft_error) {
    for (const ErrorText& e : error_texts)
        if (e.number == microsoft_error)
            return e.text;
    return nullptr;
}

const char* operating_system_text(int os_error, const char* os_text) {
    if (os_error <= 0 || !os_text || !*os_text || std::strcmp(os_text, "Success") == 0)
        return nullptr;
    return os_text;
}

}  // namespace rowfeed::dblib
