// The scripted provider: a stand-in for the DB-Library provider that tests load through the
// real InitializeDBLIB. Its 54 entry points record every call with its arguments and return
// what the test scripted, or by default what a healthy server would give.
//
// A test links the target scripted_provider_control, calls scripted::Load() (which points the
// loader at the provider's file and initializes the binding) and scripted::Reset() before each
// case, scripts what it needs, runs the code under test and reads the call log.
//
// The call log has one line per call: the entry point's name and its arguments, as in
//   dbopen(login1, 'local')   dbcmd(proc1, 'select 1')   dbnextrow(proc1)
//   dbrpcparam(proc1, '@p1', 0, 56, -1, -1, 0x2A000000)   dbbind(proc1, 1, 10, 0, buf)
// Handles are named by kind and number in order of creation (login1, proc1, proc2), reset by
// Reset(); a null pointer is null; texts are quoted; input bytes are hexadecimal, or quoted
// text for the character types; output buffers and other pointers are named by their role
// (buf, info, ind, rec, handler).
//
// Behaviour without a script:
// - dblogin and dbopen create handles; dbinit returns a version text; every RETCODE is SUCCEED.
// - Sending a batch (dbsqlexec, dbsqlsend, dbrpcsend, dbrpcexec) makes the next batch scripted
//   for that process (or for any process) its pending results; without one, a single result
//   without columns and without a row count. dbresults steps through them, then gives
//   NO_MORE_RESULTS; dbcancel drops them, dbcanquery drops the current result's rows.
// - dbnumcols, dbcolinfo, dbcoltype, dbcollen, dbcolname describe the current result;
//   dbcmdrow is SUCCEED for a result with columns; dbcount gives its count.
// - dbnextrow steps through the rows (REG_ROW, then NO_MORE_ROWS) and fills STRINGBIND-bound
//   buffers; dbdata points at the raw value (null for NULL), dbdatlen gives its length (0 for
//   NULL); dbtxptr and dbtxtimestamp are null for NULL and otherwise point at 16 and 8 bytes.
// - dbreadtext hands out the values queued with PushText in pieces of the buffer's size, gives
//   0 at the end of each value and NO_MORE_ROWS when none is left.
// - dbconvert converts between the integer, bit, float, money, date-time and character types
//   (returning the bytes written, -1 for a pair it does not know); dbdatecrack splits a
//   SQLDATETIME value.
// - dbmsghandle, dbprocmsghandle and dberrhandle install handlers and return the previous ones;
//   SendServerMessage and SendClientError call them as the library would.
// - dbdead is false, dbdataready true, dbgetpacket 4096 (or the login's dbsetlpacket size).
//
// A scripted return (PushReturn once, SetReturn for every later call) replaces the entry
// point's own behaviour for that call; the call is still recorded. For an entry point that
// returns a pointer, a scripted 0 returns null and any other value behaves as unscripted.
// OnCall actions run at the start of the next call of their entry point, after it is recorded,
// for instance to call the installed message handler before dbsqlexec returns FAIL.
#pragma once

#include "client/DBLib.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace scripted {

// A raw column value as the library hands it out; no value is NULL.
using TValue = std::optional<std::string>;

struct TColumn {
    std::string Name;
    int Type = mvSQLdb::SQLCHAR;
    mvSQLdb::DBINT MaxLength = 0;
    mvSQLdb::DBINT UserType = 0;
    bool VarLength = false;
    bool Nullable = true;
    mvSQLdb::BYTE Precision = 0;
    mvSQLdb::BYTE Scale = 0;
};

struct TResult {
    std::vector<TColumn> Columns;
    std::vector<std::vector<TValue>> Rows;
    // dbcount; when unset the number of rows, or -1 (no count) for a result without columns.
    std::optional<mvSQLdb::DBINT> Count;
};

// The results of one batch, one per statement.
using TBatch = std::vector<TResult>;

// The provider's file, as the loader is to be pointed at it.
std::string ProviderPath();
// Points the loader at the provider (ROWFEED_DBLIB) and runs InitializeDBLIB.
void Load();

// Forgets the log, every script, every handle and the installed handlers.
void Reset();

void PushReturn(const std::string& EntryPoint, long long Value);
void SetReturn(const std::string& EntryPoint, long long Value);
void OnCall(const std::string& EntryPoint, std::function<void()> Action);

// Queues the results of a batch for the named process ("proc1"), or for any when empty.
void PushBatch(TBatch Batch, const std::string& Process = "");
// Queues one text or image value for dbreadtext.
void PushText(std::string Value, const std::string& Process = "");

// Raw values in the library's forms (little-endian, as on the wire).
std::string Int1(int Value);
std::string Int2(int Value);
std::string Int4(int Value);
std::string Flt8(double Value);
std::string Money(long long TenThousandths);
std::string DateTime(int DaysSince1900, int Ticks300);

// Calls the installed handlers as the library does when a message or an error arrives; the
// result is the handler's, or INT_CANCEL when none is installed.
int SendServerMessage(mvSQLdb::DBPROCESS* Process, mvSQLdb::DBINT MsgNo, int MsgState,
                      int Severity, const char* MsgText, const char* SrvName = "",
                      const char* ProcName = "", mvSQLdb::DBUSMALLINT Line = 0);
int SendClientError(mvSQLdb::DBPROCESS* Process, int Severity, int DBErr, int OSErr,
                    const char* DBErrStr, const char* OSErrStr = "");
mvSQLdb::DBMSGHANDLE_PROC MessageHandler();
mvSQLdb::DBERRHANDLE_PROC ErrorHandler();

// A handle by its name, or null.
mvSQLdb::DBPROCESS* Process(const std::string& Name);
mvSQLdb::LOGINREC* Login(const std::string& Name);
// The text dbsetlname stored for an item of a login ("" when unset).
std::string LoginItem(const std::string& Login, int Item);

std::vector<std::string> Calls();
// The lines of one entry point only.
std::vector<std::string> CallsOf(const std::string& EntryPoint);
// All lines, each followed by "\n".
std::string CallsText();
void ClearCalls();

}  // namespace scripted
