// The 54 wrappers: each forwards its arguments unchanged to the provider's entry point of the
// same name and returns its result unchanged; seventeen also write a trace line, before the
// call or, where the line reports the call's result, after it. An entry point that is not
// resolved is never called; its wrapper returns the entry point's failure result instead.
#include "client/mvSQLdb.h"

#include "client/mvSQLdbTrace.h"
#include "client/mvSQLdbUnit.h"

#include <string>

namespace mvSQLdb {

namespace {

// The function type of each entry point by its index, so a wrapper cannot pair an index with
// another entry point's type.
template <Internal::TEntryPoint E>
struct TEntryType;
// For dbopen this gives TEntryType<Internal::epdbopen> with Type = Tdbopen. Result and Params stay
// unused, because the T type already carries the whole signature.
#define MVSQLDB_ENTRY_TYPE(Name, Result, Params) \
    template <>                                  \
    struct TEntryType<Internal::ep##Name> {      \
        using Type = T##Name;                    \
    };
// Expands the same list that builds the TEntryPoint enum, so indexes and types stay in step when
// an entry is added. The primary template has no body, so an index without a specialisation does
// not compile.
MVSQLDB_ENTRY_POINTS(MVSQLDB_ENTRY_TYPE)
#undef MVSQLDB_ENTRY_TYPE

template <class TFunction>
struct TResultOf;
template <class TResult, class... TParams>
struct TResultOf<TResult(TParams...)> {
    using Type = TResult;
};

// A parameter of this type takes no part in template deduction, so a wrapper can pass nullptr, 0
// or -1 as its fallback and have it converted to the entry point's own result type.
template <Internal::TEntryPoint E>
using TEntryResult = typename TResultOf<typename TEntryType<E>::Type>::Type;

// The caller names E; the argument types are deduced from the wrapper's parameters and converted
// to the entry point's own only at the call through the pointer.
template <Internal::TEntryPoint E, class... TArgs>
TEntryResult<E> Call(TEntryResult<E> Fallback, TArgs... Args) {
    // The address is loaded once and kept in a local, so the pointer that was tested is the one
    // that gets called, even if the table changes in between.
    if (auto* Function = Internal::EntryPointAddress<typename TEntryType<E>::Type>(E))
        return Function(Args...);
    return Fallback;
}

// The name goes to the trace, when it is on, before the call.
template <Internal::TEntryPoint E, class... TArgs>
TEntryResult<E> TracedCall(const char* Name, TEntryResult<E> Fallback, TArgs... Args) {
    // This comes before the address is looked up, so the name is logged even when the entry point
    // is unresolved and only the fallback is returned.
    if (Internal::TraceOn())
        Internal::TraceIfActive(Name);
    return Call<E>(Fallback, Args...);
}

// For entry points that return void: Call cannot serve them, as it needs a fallback value to take
// and return. Unresolved, the call does nothing.
template <Internal::TEntryPoint E, class... TArgs>
void CallIfBound(TArgs... Args) {
    if (auto* Function = Internal::EntryPointAddress<typename TEntryType<E>::Type>(E))
        Function(Args...);
}

// Building a std::string from a null pointer is undefined, so trace text goes through here. Only
// the log sees the empty text; the provider still receives the caller's null.
const char* TextOrEmpty(const char* Text) {
    return Text ? Text : "";
}

}  // namespace

// With no library loaded this null is followed by FAIL from dbsetlname, and that is what
// TSQLServer::Open hands to CheckRetCode.
LOGINREC* dblogin() {
    return Call<Internal::epdblogin>(nullptr);
}

DBPROCESS* dbopen(LOGINREC* Login, const char* Server) {
    // The test also spares the cost of the text: the argument is built before TraceIfActive runs,
    // so without it each call would concatenate strings even with tracing off.
    if (Internal::TraceOn())
        Internal::TraceIfActive(std::string("Open connection to server ") + TextOrEmpty(Server));
    return Call<Internal::epdbopen>(nullptr, Login, Server);
}

const char* dbinit() {
    return TracedCall<Internal::epdbinit>("dbinit", nullptr);
}

// Returns nothing, so TracedCall, which needs a fallback, cannot be used; dbclose is written out
// for the same reason.
void dbexit() {
    if (Internal::TraceOn())
        Internal::TraceIfActive("dbexit");
    CallIfBound<Internal::epdbexit>();
}

// Writes no trace line, so the login values that pass through here, the password among them, do
// not reach the log from this wrapper.
RETCODE dbsetlname(LOGINREC* Login, const char* Value, int Item) {
    return Call<Internal::epdbsetlname>(FAIL, Login, Value, Item);
}

void dbfreelogin(LOGINREC* Login) {
    CallIfBound<Internal::epdbfreelogin>(Login);
}

RETCODE bcp_setl(LOGINREC* Login, DBBOOL Enable) {
    return Call<Internal::epbcp_setl>(FAIL, Login, Enable);
}

void dbclose(DBPROCESS* Process) {
    if (Internal::TraceOn())
        Internal::TraceIfActive("Close connection");
    CallIfBound<Internal::epdbclose>(Process);
}

// The whole command text is logged, with quotes inside it left as they are. A statement built in
// pieces gives one line per piece: TBlobStream's READTEXT shows as two dbcmd lines.
RETCODE dbcmd(DBPROCESS* Process, const char* Command) {
    if (Internal::TraceOn())
        Internal::TraceIfActive("dbcmd:'" + std::string(TextOrEmpty(Command)) + "'");
    return Call<Internal::epdbcmd>(FAIL, Process, Command);
}

void dbfreebuf(DBPROCESS* Process) {
    CallIfBound<Internal::epdbfreebuf>(Process);
}

// The line follows the call, unlike that of dbsqlsend, so anything traced while the statement runs
// stands before it in the log.
RETCODE dbsqlexec(DBPROCESS* Process) {
    const RETCODE Result = Call<Internal::epdbsqlexec>(FAIL, Process);
    if (Internal::TraceOn())
        Internal::TraceIfActive("dbsqlexec");
    return Result;
}

// The FAIL fallback matters to loops that run while the result is SUCCEED, such as DrainResults in
// BlobStream.cpp: with no library they end at once.
RETCODE dbresults(DBPROCESS* Process) {
    return TracedCall<Internal::epdbresults>("dbresults", FAIL, Process);
}

RETCODE dbbind(DBPROCESS* Process, int Column, int VarType, DBINT VarLen, BYTE* VarAddr) {
    return Call<Internal::epdbbind>(FAIL, Process, Column, VarType, VarLen, VarAddr);
}

RETCODE dbnullbind(DBPROCESS* Process, int Column, DBINT* Indicator) {
    return Call<Internal::epdbnullbind>(FAIL, Process, Column, Indicator);
}

RETCODE dbaltbind(DBPROCESS* Process, int ComputeId, int Column, int VarType, DBINT VarLen, BYTE* VarAddr) {
    return Call<Internal::epdbaltbind>(FAIL, Process, ComputeId, Column, VarType, VarLen, VarAddr);
}

// The fallback is NO_MORE_ROWS rather than FAIL, so a loop that fetches until the rows run out
// ends when nothing is resolved.
STATUS dbnextrow(DBPROCESS* Process) {
    return TracedCall<Internal::epdbnextrow>("dbnextrow", NO_MORE_ROWS, Process);
}

BYTE* dbdata(DBPROCESS* Process, int Column) {
    return Call<Internal::epdbdata>(nullptr, Process, Column);
}

DBINT dbdatlen(DBPROCESS* Process, int Column) {
    return Call<Internal::epdbdatlen>(0, Process, Column);
}

// Only the entry point's name is logged, not RpcName; dbrpcparam writes no line, so parameter
// values are not logged either.
RETCODE dbrpcinit(DBPROCESS* Process, const char* RpcName, DBSMALLINT Options) {
    return TracedCall<Internal::epdbrpcinit>("dbrpcinit", FAIL, Process, RpcName, Options);
}

RETCODE dbrpcparam(DBPROCESS* Process, const char* ParamName, BYTE Status, int Type, DBINT MaxLen, DBINT DataLen, const BYTE* Value) {
    return Call<Internal::epdbrpcparam>(FAIL, Process, ParamName, Status, Type, MaxLen, DataLen, Value);
}

RETCODE dbrpcsend(DBPROCESS* Process) {
    return TracedCall<Internal::epdbrpcsend>("dbrpcsend", FAIL, Process);
}

RETCODE dbsqlok(DBPROCESS* Process) {
    return TracedCall<Internal::epdbsqlok>("dbsqlok", FAIL, Process);
}

RETCODE dbcmdrow(DBPROCESS* Process) {
    return Call<Internal::epdbcmdrow>(FAIL, Process);
}

// Falls back to true: without the library a connection counts as dead, so a caller that checks
// first does not go on using it.
BOOL dbdead(DBPROCESS* Process) {
    return TracedCall<Internal::epdbdead>("dbdead", DB_TRUE, Process);
}

RETCODE dbsqlsend(DBPROCESS* Process) {
    return TracedCall<Internal::epdbsqlsend>("dbsqlsend", FAIL, Process);
}

BYTE* dbretdata(DBPROCESS* Process, int RetNum) {
    return Call<Internal::epdbretdata>(nullptr, Process, RetNum);
}

RETCODE dbrpcexec(DBPROCESS* Process) {
    return TracedCall<Internal::epdbrpcexec>("dbrpcexec", FAIL, Process);
}

RETCODE dbuse(DBPROCESS* Process, const char* Database) {
    return Call<Internal::epdbuse>(FAIL, Process, Database);
}

// The fallback must be -1, which TBlobStream::ReadFromServer takes as a read error and raises.
// With 0 its loop, which waits for NO_MORE_ROWS or -1, would never end.
STATUS dbreadtext(DBPROCESS* Process, void* Buffer, DBINT BufSize) {
    const STATUS Result = Call<Internal::epdbreadtext>(-1, Process, Buffer, BufSize);
    // The result is logged as it came: a full chunk of 8092 gives "dbreadtext 8092 bytes", a
    // failure "dbreadtext -1 bytes".
    if (Internal::TraceOn())
        Internal::TraceIfActive("dbreadtext " + std::to_string(Result) + " bytes");
    return Result;
}

RETCODE dbcancel(DBPROCESS* Process) {
    return Call<Internal::epdbcancel>(FAIL, Process);
}

RETCODE dbcanquery(DBPROCESS* Process) {
    return Call<Internal::epdbcanquery>(FAIL, Process);
}

RETCODE dbsetopt(DBPROCESS* Process, int Option, const char* Param) {
    return Call<Internal::epdbsetopt>(FAIL, Process, Option, Param);
}

BYTE* dbtxptr(DBPROCESS* Process, int Column) {
    return Call<Internal::epdbtxptr>(nullptr, Process, Column);
}

BYTE* dbtxtimestamp(DBPROCESS* Process, int Column) {
    return Call<Internal::epdbtxtimestamp>(nullptr, Process, Column);
}

RETCODE dbwritetext(DBPROCESS* Process, const char* ObjName, const BYTE* TextPtr, DBTINYINT TextPtrLen, const BYTE* Timestamp, DBBOOL Log, DBINT Size, const BYTE* Text) {
    return Call<Internal::epdbwritetext>(FAIL, Process, ObjName, TextPtr, TextPtrLen, Timestamp, Log, Size, Text);
}

RETCODE dbmoretext(DBPROCESS* Process, DBINT Size, const BYTE* Text) {
    return Call<Internal::epdbmoretext>(FAIL, Process, Size, Text);
}

// Falls back to -1 and not 0, since 0 could pass for the length of an empty converted value.
DBINT dbconvert(DBPROCESS* Process, int SrcType, const BYTE* Src, DBINT SrcLen, int DestType, BYTE* Dest, DBINT DestLen) {
    return Call<Internal::epdbconvert>(-1, Process, SrcType, Src, SrcLen, DestType, Dest, DestLen);
}

int dbcoltype(DBPROCESS* Process, int Column) {
    return Call<Internal::epdbcoltype>(0, Process, Column);
}

RETCODE dbsettime(int Seconds) {
    return Call<Internal::epdbsettime>(FAIL, Seconds);
}

RETCODE dbsetlogintime(int Seconds) {
    return Call<Internal::epdbsetlogintime>(FAIL, Seconds);
}

// Falls back to true so that a loop polling for data stops waiting; the dbsqlok that follows then
// reports FAIL.
BOOL dbdataready(DBPROCESS* Process) {
    return Call<Internal::epdbdataready>(DB_TRUE, Process);
}

int dbnumcols(DBPROCESS* Process) {
    return Call<Internal::epdbnumcols>(0, Process);
}

DBINT dbcount(DBPROCESS* Process) {
    return Call<Internal::epdbcount>(0, Process);
}

// False goes with dbcount's fallback of 0: that 0 is not to be read as a real row count.
BOOL dbiscount(DBPROCESS* Process) {
    return Call<Internal::epdbiscount>(DB_FALSE, Process);
}

DBINT dbcollen(DBPROCESS* Process, int Column) {
    return Call<Internal::epdbcollen>(0, Process, Column);
}

const char* dbcolname(DBPROCESS* Process, int Column) {
    return Call<Internal::epdbcolname>(nullptr, Process, Column);
}

RETCODE dbcolinfo(DBPROCESS* Process, int Kind, DBINT Column, DBINT ComputeId, DBCOL* Info) {
    return Call<Internal::epdbcolinfo>(FAIL, Process, Kind, Column, ComputeId, Info);
}

RETCODE dbdatecrack(DBPROCESS* Process, DBDATEREC* Info, const DBDATETIME* Value) {
    return Call<Internal::epdbdatecrack>(FAIL, Process, Info, Value);
}

// Returns the handler that was in place. THandlerUsers in Connection.cpp keeps it from the first
// connection and puts it back after the last, so the result must be passed on; dberrhandle works
// alike.
DBMSGHANDLE_PROC dbmsghandle(DBMSGHANDLE_PROC Handler) {
    return Call<Internal::epdbmsghandle>(nullptr, Handler);
}

DBMSGHANDLE_PROC dbprocmsghandle(DBPROCESS* Process, DBMSGHANDLE_PROC Handler) {
    return Call<Internal::epdbprocmsghandle>(nullptr, Process, Handler);
}

DBERRHANDLE_PROC dberrhandle(DBERRHANDLE_PROC Handler) {
    return Call<Internal::epdberrhandle>(nullptr, Handler);
}

// The entry point takes a 16-bit size, so only the low 16 bits of PacketSize are used: 8192 stays
// 8192, 70000 becomes 4464. The trace shows the narrowed value, whether or not the call succeeded.
RETCODE dbsetlpacket(LOGINREC* Login, int PacketSize) {
    const auto Size16 = static_cast<DBUSMALLINT>(PacketSize);
    const RETCODE Result = Call<Internal::epdbsetlpacket>(FAIL, Login, Size16);
    if (Internal::TraceOn())
        Internal::TraceIfActive("dbsetlpacket " + std::to_string(Size16) + " bytes");
    return Result;
}

void dbwinexit() {
    CallIfBound<Internal::epdbwinexit>();
}

// The fallback 0 reads as "no size known": TBlobStream::ReadFromServer then stores 8192 for the
// connection and reads in chunks of 8092.
int dbgetpacket(DBPROCESS* Process) {
    const int Result = Call<Internal::epdbgetpacket>(0, Process);
    if (Internal::TraceOn())
        Internal::TraceIfActive("dbgetpacket " + std::to_string(Result) + " bytes");
    return Result;
}

}  // namespace mvSQLdb
