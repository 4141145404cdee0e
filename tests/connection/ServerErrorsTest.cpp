// The pending error: which report CheckRetCode raises after a sequence of server messages and
// client-library errors, what the handlers return, and that each thread has its own record.
#include "components/ServerErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <variant>
#include <vector>

using namespace rowfeed;

namespace {

// A message as the server sends it. Severity decides whether it is recorded: the informational one
// in the table has severity 0.
struct TMsg {
    int Number;
    int Severity;
    const char* Text;
};
// An error raised by the client library. OSText may be null, which has to give the same text as an
// empty one: the message and a trailing space.
struct TErr {
    int Number;
    int Severity;
    const char* Text;
    const char* OSText;
};
using TReport = std::variant<TMsg, TErr>;

// Calls the handler directly with a null process, so no connection or script is needed. The state
// is fixed at 1; a test that cares about the state calls the handler itself.
void Send(const TReport& R) {
    if (const auto* M = std::get_if<TMsg>(&R))
        ServerMessageHandler(nullptr, M->Number, 1, M->Severity, M->Text, "srv", "", 1);
    else {
        const auto& E = std::get<TErr>(R);
        ClientErrorHandler(nullptr, E.Severity, E.Number, 0, E.Text, E.OSText);
    }
}

// Starts every case from an empty record.
void ClearPending() { CheckRetCode(mvSQLdb::SUCCEED); }

// Reports are sent in the order listed, which is what decides the result. Code is the server's
// message number, -1 for a library error and 0 when nothing was recorded.
struct TCase {
    const char* Name;
    std::vector<TReport> Reports;
    int Code;
    std::string Message;
};

// The last recorded report replaces the one before it: after message 208, library error 20003
// gives code -1 and 'Timeout os'. The exception is 10007, which only says that the server reported
// something, so it must not hide the server's own message. Reports of severity 0 leave the record
// as it was.
const TCase Cases[] = {
    {"server message", {TMsg{208, 16, "Invalid object name 'x'."}}, 208,
     "Invalid object name 'x'."},
    {"library error", {TErr{20003, 6, "Write to the server failed", "Broken pipe"}}, -1,
     "Write to the server failed Broken pipe"},
    {"library error without system text", {TErr{20009, 9, "Unable to connect", nullptr}}, -1,
     "Unable to connect "},
    {"10007 keeps the server message",
     {TMsg{2601, 14, "Cannot insert duplicate key"}, TErr{10007, 5, "General error", ""}}, 2601,
     "Cannot insert duplicate key"},
    {"a later library error wins",
     {TMsg{208, 16, "Invalid object"}, TErr{20003, 6, "Timeout", "os"}}, -1, "Timeout os"},
    {"a later server message wins",
     {TErr{20003, 6, "Timeout", "os"}, TMsg{102, 15, "Incorrect syntax"}}, 102,
     "Incorrect syntax"},
    {"informational messages are not recorded",
     {TMsg{208, 16, "Invalid object"}, TMsg{5701, 0, "Changed database context"}}, 208,
     "Invalid object"},
    {"server message without text", {TMsg{50000, 16, ""}}, 50000,
     "Undefined SQL Server error:50000"},
    {"library error of severity 0 is not recorded", {TErr{20003, 0, "Timeout", "os"}}, 0, ""},
    {"nothing recorded", {}, 0, ""},
};

TEST(CheckRetCode, FailRaisesTheReportThatCameLast) {
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Raising does not empty the record. Without this the severity 0 case, which expects code
        // 0, would still find message 50000 from the case before it.
        ClearPending();
        for (const TReport& R : C.Reports)
            Send(R);
        try {
            CheckRetCode(mvSQLdb::FAIL);
            ADD_FAILURE() << "no exception";
        } catch (const EmvSQLError& E) {
            EXPECT_EQ(E.ErrorCode(), C.Code);
            EXPECT_EQ(E.ErrorMessage(), C.Message);
            EXPECT_EQ(E.Message(), C.Message);
        }
    }
}

// Calls the handler directly to pass state 3, a value that neither Send nor an empty record would
// produce.
TEST(CheckRetCode, AServerErrorCarriesItsSeverityAndStateAndALibraryErrorNone) {
    ClearPending();
    ServerMessageHandler(nullptr, 208, 3, 16, "Invalid object", "srv", "", 1);
    try {
        CheckRetCode(mvSQLdb::FAIL);
        ADD_FAILURE() << "no exception";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.Severity(), 16);
        EXPECT_EQ(E.State(), 3);
    }
    // Sent without clearing first, so the server message with severity 16 and state 3 is still
    // recorded. The library error has to reset both to 0.
    Send(TErr{20003, 6, "Timeout", "os"});
    try {
        CheckRetCode(mvSQLdb::FAIL);
        ADD_FAILURE() << "no exception";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), -1);
        EXPECT_EQ(E.Severity(), 0);
        EXPECT_EQ(E.State(), 0);
    }
}

// The record is cleared by a successful return code, not by raising, so the same failure can be
// raised twice and still be read through LastMsgNo afterwards.
TEST(CheckRetCode, SuccessClearsAndAFailureLeavesThePendingErrorInPlace) {
    ClearPending();
    Send(TMsg{208, 16, "Invalid object"});
    EXPECT_THROW(CheckRetCode(mvSQLdb::FAIL), EmvSQLError);
    EXPECT_EQ(LastMsgNo(), 208) << "raising keeps the record";
    EXPECT_THROW(CheckRetCode(mvSQLdb::FAIL), EmvSQLError);

    // NO_MORE_RESULTS is an ordinary end and not a failure, so it must return true and clear the
    // record just as SUCCEED does.
    for (const mvSQLdb::RETCODE Code : {mvSQLdb::SUCCEED, mvSQLdb::NO_MORE_RESULTS}) {
        Send(TMsg{208, 16, "Invalid object"});
        Send(TErr{20003, 6, "Timeout", "os"});
        EXPECT_TRUE(CheckRetCode(Code));
        EXPECT_EQ(LastMsgNo(), 0);
        EXPECT_EQ(LastMsgText(), "");
        EXPECT_EQ(LastErrText(), "");
    }
    // FAIL raises even when no report explains it, with code 0 and an empty text, so a failure is
    // not lost for want of a message.
    try {
        CheckRetCode(mvSQLdb::FAIL);
        ADD_FAILURE() << "no exception";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), 0);
        EXPECT_EQ(E.ErrorMessage(), "");
    }
}

// INT_CANCEL makes DB-Library return failure from the call that went wrong, and CheckRetCode can
// then raise the error. The handlers must not throw themselves, since the library is what calls
// them. Message handlers return 0 whatever the severity.
TEST(Handlers, ErrorsCancelTheFailingCallAndMessagesReturnZero) {
    EXPECT_EQ(ClientErrorHandler(nullptr, 6, 20003, 0, "Timeout", ""), mvSQLdb::INT_CANCEL);
    EXPECT_EQ(ClientErrorHandler(nullptr, 5, 10007, 0, "General", ""), mvSQLdb::INT_CANCEL);
    EXPECT_EQ(ClientErrorHandler(nullptr, 0, 20003, 0, "Informational", ""), 0);
    EXPECT_EQ(ServerMessageHandler(nullptr, 208, 1, 16, "Invalid", "", "", 0), 0);
    EXPECT_EQ(ServerMessageHandler(nullptr, 5701, 2, 0, "Changed", "", "", 0), 0);
}

// Both threads record an error before either result is checked, so a shared record would show the
// worker's error on the main thread.
TEST(Handlers, EachThreadHasItsOwnPendingError) {
    ClearPending();
    Send(TMsg{208, 16, "Invalid object on the main thread"});

    // The starting value 1 is no code this test can produce, so it would show up if the worker
    // raised nothing. The worker catches its own exception, because one leaving a thread function
    // ends the program; the variables are read only after the join.
    int WorkerCode = 1;
    std::string WorkerText;
    std::thread Worker([&] {
        Send(TErr{20003, 6, "Worker timeout", "os"});
        try {
            CheckRetCode(mvSQLdb::FAIL);
        } catch (const EmvSQLError& E) {
            WorkerCode = E.ErrorCode();
            WorkerText = E.ErrorMessage();
        }
    });
    Worker.join();

    EXPECT_EQ(WorkerCode, -1);
    EXPECT_EQ(WorkerText, "Worker timeout os");
    try {
        CheckRetCode(mvSQLdb::FAIL);
        ADD_FAILURE() << "no exception";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), 208);
        EXPECT_EQ(E.ErrorMessage(), "Invalid object on the main thread");
    }
}

// The derived EmvSQLError is caught first, so a server error cannot pass as the plain
// EDatabaseError expected here.
TEST(RaiseDatabaseError, RaisesTheComponentsOwnError) {
    try {
        RaiseDatabaseError("No transaction active.");
        ADD_FAILURE() << "no exception";
    } catch (const EmvSQLError&) {
        ADD_FAILURE() << "a server error";
    } catch (const host::EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "No transaction active.");
    }
}

// Code that catches only the general database error must still get the text, so the message is
// read through a reference to the base class.
TEST(EmvSQLError, IsADatabaseError) {
    const EmvSQLError E(2601, "Cannot insert duplicate key");
    const host::EDatabaseError& Base = E;
    EXPECT_EQ(Base.Message(), "Cannot insert duplicate key");
    EXPECT_EQ(E.ClassName(), "EmvSQLError");
}

}  // namespace
