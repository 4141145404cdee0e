// Server messages and client-library errors: the two handlers the connection installs with
// DB-Library, the error they leave pending, and the routines that turn a failing call into an
// exception carrying the server's own text.
//
// DB-Library reports trouble through the handlers and then returns FAIL from the call that
// failed. The handlers record the last message (ServerMessageHandler) or library error
// (ClientErrorHandler); CheckRetCode, called with the result of every call that can fail,
// raises EmvSQLError with what was recorded, or clears the record when the call succeeded.
//
// The pending error belongs to the calling thread. DB-Library calls the handlers on the thread
// that made the failing call, and every caller reads the record right after its own call, so
// a worker thread's failure never mixes with the main thread's.
#pragma once

#include "client/DBLib.h"
#include "host/sysutils/Exceptions.h"

#include <string>

namespace rowfeed {

// What the server or DB-Library reported. ErrorCode is the server's message number, -1 for a
// client-library error, 0 when a call failed with nothing recorded; ErrorMessage is the same
// text as the exception's message. Severity and State are the server message's own (0 for a
// client-library error), for tools that show a message as the server's own tools do.
class EmvSQLError : public host::EDatabaseError {
public:
    EmvSQLError(int ErrorCode, const std::string& Message, int Severity = 0, int State = 0);

    int ErrorCode() const noexcept { return FErrorCode; }
    const std::string& ErrorMessage() const noexcept { return FErrorMessage; }
    int Severity() const noexcept { return FSeverity; }
    int State() const noexcept { return FState; }

private:
    int FErrorCode;
    std::string FErrorMessage;
    int FSeverity;
    int FState;
};

// Installed with dbmsghandle. Records messages of a severity above 0 (informational ones,
// such as a change of database, are not errors) and returns 0.
int ServerMessageHandler(mvSQLdb::DBPROCESS* dbproc, mvSQLdb::DBINT msgno, int msgstate,
                         int severity, const char* msgtext, const char* srvname,
                         const char* procname, mvSQLdb::DBUSMALLINT line) noexcept;

// Installed with dberrhandle. Records errors of a severity above 0 as the library's text, a
// blank and the operating system's text, except error 10007, which only points at the server
// messages already recorded. Returns INT_CANCEL so that the failing call returns FAIL.
int ClientErrorHandler(mvSQLdb::DBPROCESS* dbproc, int severity, int dberr, int oserr,
                       const char* dberrstr, const char* oserrstr) noexcept;

// Returns true and clears the pending error when RetCode is not FAIL. On FAIL raises
// EmvSQLError: with the last server message when one came last (LastMsgNo > 0), else with the
// last library error; the pending error stays until the next successful call.
bool CheckRetCode(mvSQLdb::RETCODE RetCode);

// The components' own checks (no statement, transaction order): EDatabaseError.
[[noreturn]] void RaiseDatabaseError(const std::string& Message);

// The calling thread's pending error, for code that walks the results of a batch itself.
const std::string& LastMsgText();
int LastMsgNo();
int LastMsgSeverity();
int LastMsgState();
const std::string& LastErrText();

}  // namespace rowfeed
