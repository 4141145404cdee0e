// The application's message and error handlers. FreeTDS always calls ours; ours call the
// application's with Microsoft's signatures and error numbers, so the handler an application
// gets back from dbmsghandle or dberrhandle is always the one it installed.
#pragma once

#include "client/DBLib.h"

namespace rowfeed::dblib {

mvSQLdb::DBMSGHANDLE_PROC install_message_handler(mvSQLdb::DBMSGHANDLE_PROC handler);
mvSQLdb::DBERRHANDLE_PROC install_error_handler(mvSQLdb::DBERRHANDLE_PROC handler);

// Microsoft's numbers for the client errors FreeTDS reports under its own; others pass as
// they are.
int microsoft_error_number(int freetds_error);

// The text SQL Server's own DB-Library gives a client error of that (Microsoft) number, for
// the errors whose FreeTDS wording names another product; nullptr keeps FreeTDS's text.
const char* microsoft_error_text(int microsoft_error);
// The operating system's text of a client error, or nullptr when there is none to tell:
// no error number, or the text of "no error" ("Success").
const char* operating_system_text(int os_error, const char* os_text);

// An error of this provider's own, reported as the library reports its errors.
inline constexpr int error_cannot_connect = 10004;  // the server is unavailable
inline constexpr int severity_communication = 9;
int report_client_error(mvSQLdb::DBPROCESS* process, int severity, int error, const char* text);

// Marks a call of the provider that may make FreeTDS report without a process (dbinit,
// dbconvert), so that the report comes to the application's handlers.
class ProviderCall {
public:
    ProviderCall();
    ~ProviderCall();
    ProviderCall(const ProviderCall&) = delete;
    ProviderCall& operator=(const ProviderCall&) = delete;
};

// Whether what a login attempt causes reaches the application's handlers. A first attempt
// that another will follow keeps its failure to itself, so that the application hears only
// how the login it asked for ended.
enum class Reporting { to_application, withheld };

// While a dbopen runs on this thread: a login the server refused with a message of its own is
// reported as the general "see the server's messages" error, so that the server's message is
// the one that stays recorded, as it is when a later statement fails.
class LoginAttempt {
    ProviderCall call_;

public:
    explicit LoginAttempt(Reporting reporting = Reporting::to_application);
    ~LoginAttempt();
    LoginAttempt(const LoginAttempt&) = delete;
    LoginAttempt& operator=(const LoginAttempt&) = delete;
};

}  // namespace rowfeed::dblib
