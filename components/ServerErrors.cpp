// The pending error and the handlers that fill it; see ServerErrors.h.
#include "components/ServerErrors.h"

#include "host/sysutils/Format.h"

namespace rowfeed {

namespace {

// Error 10007 only says "the server sent messages", which ServerMessageHandler has already
// recorded with their own number and text.
constexpr int GeneralSqlServerError = 10007;

// LastMsgNo decides which text an exception carries: above 0 it is LastMsgText, otherwise
// LastErrText. Each recorded failure overwrites the one before, so only the last of several
// messages is kept.
struct TPendingError {
    std::string LastMsgText;
    int LastMsgNo = 0;             // server message number; -1 after a library error; 0 none
    int LastMsgSeverity = 0;       // of the last server message
    int LastMsgState = 0;
    std::string LastErrText;
};

// The state is built at a thread's first call and then shared by the handlers, CheckRetCode and
// the accessors running on that thread.
TPendingError& Pending() noexcept {
    thread_local TPendingError State;
    return State;
}

}  // namespace

EmvSQLError::EmvSQLError(int ErrorCode, const std::string& Message, int Severity, int State)
    : host::EDatabaseError(Message),
      FErrorCode(ErrorCode),
      FErrorMessage(Message),
      FSeverity(Severity),
      FState(State) {}

int ServerMessageHandler(mvSQLdb::DBPROCESS*, mvSQLdb::DBINT msgno, int msgstate, int severity,
                         const char* msgtext, const char*, const char*,
                         mvSQLdb::DBUSMALLINT) noexcept {
    if (severity > 0) {
        TPendingError& P = Pending();
        try {
            P.LastMsgText = msgtext ? msgtext : "";
        } catch (...) {
            // Out of memory while copying: the number still tells what failed.
            P.LastMsgText.clear();
        }
        // Set outside the try, so a failed text copy still leaves a number from which CheckRetCode
        // can build a message.
        P.LastMsgNo = msgno;
        P.LastMsgSeverity = severity;
        P.LastMsgState = msgstate;
    }
    return 0;
}

int ClientErrorHandler(mvSQLdb::DBPROCESS*, int severity, int dberr, int, const char* dberrstr,
                       const char* oserrstr) noexcept {
    if (severity <= 0)
        return 0;
    // Error 10007 must leave the record alone: writing -1 here would hide the server message that
    // explains the failure.
    if (dberr != GeneralSqlServerError) {
        TPendingError& P = Pending();
        try {
            P.LastErrText = dberrstr ? dberrstr : "";
            P.LastErrText += ' ';
            P.LastErrText += oserrstr ? oserrstr : "";
        } catch (...) {
            P.LastErrText.clear();
        }
        // The -1 replaces the number of an earlier server message, so CheckRetCode takes
        // LastErrText even if, say, message 208 was pending.
        P.LastMsgNo = -1;
        P.LastMsgSeverity = 0;
        P.LastMsgState = 0;
    }
    return mvSQLdb::INT_CANCEL;
}

bool CheckRetCode(mvSQLdb::RETCODE RetCode) {
    TPendingError& P = Pending();
    // Every code other than FAIL counts as success, NO_MORE_RESULTS included, and wipes what was
    // pending.
    if (RetCode != mvSQLdb::FAIL) {
        P.LastMsgText.clear();
        P.LastMsgNo = 0;
        P.LastMsgSeverity = 0;
        P.LastMsgState = 0;
        P.LastErrText.clear();
        return true;
    }
    if (P.LastMsgNo > 0) {
        // Message 208 without text becomes "Undefined SQL Server error:208".
        if (P.LastMsgText.empty())
            P.LastMsgText = host::Format("Undefined SQL Server error:%d", {P.LastMsgNo});
        throw EmvSQLError(P.LastMsgNo, P.LastMsgText, P.LastMsgSeverity, P.LastMsgState);
    }
    throw EmvSQLError(P.LastMsgNo, P.LastErrText);
}

void RaiseDatabaseError(const std::string& Message) {
    throw host::EDatabaseError(Message);
}

// The string accessors return references into the thread's live record; copy the text if it must
// outlast the next database call.
const std::string& LastMsgText() { return Pending().LastMsgText; }
int LastMsgNo() { return Pending().LastMsgNo; }
int LastMsgSeverity() { return Pending().LastMsgSeverity; }
int LastMsgState() { return Pending().LastMsgState; }
const std::string& LastErrText() { return Pending().LastErrText; }

}  // namespace rowfeed
