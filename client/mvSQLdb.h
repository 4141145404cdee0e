// The DB-Library binding: loads the provider library at run time, offers one wrapper per entry
// point under the entry point's own name, and keeps the trace of client-library calls.
//
// Every other part of the system calls DB-Library only through these wrappers. They are C++
// functions in namespace mvSQLdb, so they never collide with C symbols of the same names that
// another library in the process may export. Each takes the parameters of its entry point,
// passes them on unchanged and returns the result unchanged; seventeen of them also write a
// trace line while tracing is on.
//
// Where the provider is looked for: the environment variable ROWFEED_DBLIB, when set and not
// empty, names the library file and nothing else is tried. Otherwise "libntwdblib.so" is
// loaded through the dynamic loader's usual search (LD_LIBRARY_PATH, the program's run path,
// the system's library directories), and failing that the file of that name in the directory
// of the binding itself (where an installed provider sits beside the library that loads it)
// and in the directory of the running program. A failed load says what was looked for and
// every place tried.
#pragma once

#include "client/DBLib.h"
#include "host/sysutils/Exceptions.h"

namespace mvSQLdb {

// Raised only by InitializeDBLIB, when the provider cannot be loaded or lacks an entry point.
class EmvDBLIBError : public host::Exception {
public:
    using host::Exception::Exception;
};

// Loads the provider and looks up the 54 entry points; does nothing once that has succeeded.
// A failed load leaves nothing loaded, so the next call tries again. After a failed lookup the
// library stays loaded and the next call looks the names up again. The library is unloaded at
// program end, never earlier.
void InitializeDBLIB();

// The wrappers. Until InitializeDBLIB has found an entry point its wrapper calls nothing and
// returns what the entry point returns on failure: FAIL, a null pointer, 0, -1 from dbreadtext
// and dbconvert, NO_MORE_ROWS from dbnextrow, and true from dbdead and dbdataready (a process
// without a library is as good as dead, and a poll loop then goes on to the failing dbsqlok).
LOGINREC* dblogin();
DBPROCESS* dbopen(LOGINREC* Login, const char* Server);
const char* dbinit();
void dbexit();
RETCODE dbsetlname(LOGINREC* Login, const char* Value, int Item);
void dbfreelogin(LOGINREC* Login);
RETCODE bcp_setl(LOGINREC* Login, DBBOOL Enable);
void dbclose(DBPROCESS* Process);
RETCODE dbcmd(DBPROCESS* Process, const char* Command);
void dbfreebuf(DBPROCESS* Process);
RETCODE dbsqlexec(DBPROCESS* Process);
RETCODE dbresults(DBPROCESS* Process);
RETCODE dbbind(DBPROCESS* Process, int Column, int VarType, DBINT VarLen, BYTE* VarAddr);
RETCODE dbnullbind(DBPROCESS* Process, int Column, DBINT* Indicator);
RETCODE dbaltbind(DBPROCESS* Process, int ComputeId, int Column, int VarType, DBINT VarLen,
                  BYTE* VarAddr);
STATUS dbnextrow(DBPROCESS* Process);
BYTE* dbdata(DBPROCESS* Process, int Column);
DBINT dbdatlen(DBPROCESS* Process, int Column);
RETCODE dbrpcinit(DBPROCESS* Process, const char* RpcName, DBSMALLINT Options);
RETCODE dbrpcparam(DBPROCESS* Process, const char* ParamName, BYTE Status, int Type,
                   DBINT MaxLen, DBINT DataLen, const BYTE* Value);
RETCODE dbrpcsend(DBPROCESS* Process);
RETCODE dbsqlok(DBPROCESS* Process);
RETCODE dbcmdrow(DBPROCESS* Process);
BOOL dbdead(DBPROCESS* Process);
RETCODE dbsqlsend(DBPROCESS* Process);
BYTE* dbretdata(DBPROCESS* Process, int RetNum);
RETCODE dbrpcexec(DBPROCESS* Process);
RETCODE dbuse(DBPROCESS* Process, const char* Database);
STATUS dbreadtext(DBPROCESS* Process, void* Buffer, DBINT BufSize);
RETCODE dbcancel(DBPROCESS* Process);
RETCODE dbcanquery(DBPROCESS* Process);
RETCODE dbsetopt(DBPROCESS* Process, int Option, const char* Param);
BYTE* dbtxptr(DBPROCESS* Process, int Column);
BYTE* dbtxtimestamp(DBPROCESS* Process, int Column);
RETCODE dbwritetext(DBPROCESS* Process, const char* ObjName, const BYTE* TextPtr,
                    DBTINYINT TextPtrLen, const BYTE* Timestamp, DBBOOL Log, DBINT Size,
                    const BYTE* Text);
RETCODE dbmoretext(DBPROCESS* Process, DBINT Size, const BYTE* Text);
DBINT dbconvert(DBPROCESS* Process, int SrcType, const BYTE* Src, DBINT SrcLen, int DestType,
                BYTE* Dest, DBINT DestLen);
int dbcoltype(DBPROCESS* Process, int Column);
RETCODE dbsettime(int Seconds);
RETCODE dbsetlogintime(int Seconds);
BOOL dbdataready(DBPROCESS* Process);
int dbnumcols(DBPROCESS* Process);
DBINT dbcount(DBPROCESS* Process);
BOOL dbiscount(DBPROCESS* Process);
DBINT dbcollen(DBPROCESS* Process, int Column);
const char* dbcolname(DBPROCESS* Process, int Column);
RETCODE dbcolinfo(DBPROCESS* Process, int Kind, DBINT Column, DBINT ComputeId, DBCOL* Info);
RETCODE dbdatecrack(DBPROCESS* Process, DBDATEREC* Info, const DBDATETIME* Value);
DBMSGHANDLE_PROC dbmsghandle(DBMSGHANDLE_PROC Handler);
DBMSGHANDLE_PROC dbprocmsghandle(DBPROCESS* Process, DBMSGHANDLE_PROC Handler);
DBERRHANDLE_PROC dberrhandle(DBERRHANDLE_PROC Handler);
// The library takes the packet size as 16 bits; callers may pass any int, and the library and
// the trace line both see its low 16 bits (70000 arrives as 4464).
RETCODE dbsetlpacket(LOGINREC* Login, int PacketSize);
void dbwinexit();
int dbgetpacket(DBPROCESS* Process);

// The trace. While tracing is on the traced wrappers write one line per call, to the file
// "~Rowfeed.log" in the temporary directory or, when one is registered, to the callback.
// A line is the time of day (hh:nn:ss), a point, the milliseconds right-aligned in three
// characters, a blank and the message: "14:03:07.  5 dbsqlexec". Lines written at the same
// time from several threads each stay whole.
using TTraceCallback = void (*)(const char* TraceMessage);

// Writes one line whatever the tracing switch says. With a callback the line goes to it,
// without a line end; otherwise it is appended to the log file, which the first such line of
// a tracing period creates afresh. Failures to create or write the file lose the line quietly.
void SQLWriteTrace(const char* Message);
// Switches tracing. Switching on writes "Rowfeed logging started"; switching off without a
// callback writes "Rowfeed logging ended" and closes the file, so the next period starts an
// empty one. Switching to the state already set does nothing.
void SQLTraceActive(bool Active);
// Installs Callback (null switches back to the file) and returns the one installed before.
TTraceCallback dbRegisterTraceCallback(TTraceCallback Callback);

}  // namespace mvSQLdb
