// The scripted provider's 54 exports. Each records its call, then returns the scripted value or
// does what the library would (see ScriptedProvider.h). A build with SCRIPTED_OMIT_dbwinexit
// lacks that one export, for the loader's missing-entry-point path.
#include "tests/client/ScriptedState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

using namespace mvSQLdb;

// Declared from the shared list, so that any export whose signature differs from what the
// loader expects fails to compile.
extern "C" {
// Each T##Name is a function type, so the line declares the export itself. Default visibility
// keeps the symbols findable by the loader in a library built with hidden visibility. The Result
// and Params arguments are there because the shared list passes them.
#define SCRIPTED_DECLARE(Name, Result, Params) __attribute__((visibility("default"))) mvSQLdb::T##Name Name;
MVSQLDB_ENTRY_POINTS(SCRIPTED_DECLARE)
#undef SCRIPTED_DECLARE
}

namespace scripted {
namespace {

std::string Args(std::initializer_list<std::string> Parts) {
    std::string Result;
    for (const std::string& Part : Parts)
        Result += (Result.empty() ? "" : ", ") + Part;
    return Result;
}

std::string Name(const LOGINREC* Login) { return Login ? Login->Name : "null"; }
std::string Name(const DBPROCESS* Process) { return Process ? Process->Name : "null"; }
std::string Quoted(const char* Text) { return Text ? "'" + std::string(Text) + "'" : "null"; }
// Logs what a pointer is for rather than its address, which would change from run to run and spoil
// comparisons with expected lines.
std::string Role(const void* Pointer, const char* Role) { return Pointer ? Role : "null"; }
std::string Number(long long Value) { return std::to_string(Value); }

// Two digits per byte, so 01 AB becomes 0x01AB. A null pointer logs as null whatever the length,
// and isn't read; a length of 0 gives a bare 0x.
std::string Hex(const BYTE* Bytes, long long Length) {
    if (!Bytes)
        return "null";
    std::string Result = "0x";
    char Digits[3];
    for (long long I = 0; I < Length; ++I) {
        std::snprintf(Digits, sizeof Digits, "%02X", Bytes[I]);
        Result += Digits;
    }
    return Result;
}

// Bytes of a typed value: text for the character types, hexadecimal otherwise. A length of -1
// stands for the type's fixed size.
std::string Value(int Type, const BYTE* Bytes, DBINT Length) {
    if (!Bytes)
        return "null";
    const long long Size = Length >= 0 ? Length : FixedSize(Type);
    if (IsCharType(Type))
        return "'" + std::string(reinterpret_cast<const char*>(Bytes), static_cast<std::size_t>(Size)) + "'";
    return Hex(Bytes, Size);
}

// A script can't name a real address, so only a scripted 0 counts here and makes the call return
// null. Other values leave the normal pointer in place.
template <class T>
T* PointerResult(const std::optional<long long>& Scripted, T* Otherwise) {
    return Scripted && *Scripted == 0 ? nullptr : Otherwise;
}

// Columns count from 1, as in the library: column 1 is Columns[0]. The caller holds the lock.
// Parameters of the exports are also called Column, hence the qualified scripted::Column at the
// calls.
const TColumn* Column(DBPROCESS* Process, int Column) {
    if (!Process || !Process->Current || Column < 1 ||
        static_cast<std::size_t>(Column) > Process->Current->Columns.size())
        return nullptr;
    return &Process->Current->Columns[static_cast<std::size_t>(Column) - 1];
}

// The current row's value of a column, or null when there is no row or the value is NULL.
const std::string* CurrentValue(DBPROCESS* Process, int Column) {
    if (!scripted::Column(Process, Column) || Process->NextRow == 0 ||
        Process->NextRow > Process->Current->Rows.size())
        return nullptr;
    // NextRow counts the rows fetched, so the current row is one below it: after the first
    // dbnextrow it is 1 and Rows[0] is read. 0 (nothing fetched) and Rows.size() + 1 (past the
    // end) were ruled out above.
    const auto& Row = Process->Current->Rows[Process->NextRow - 1];
    const auto Index = static_cast<std::size_t>(Column) - 1;
    // A row may hold fewer values than there are columns; the rest count as NULL. The pointer
    // leads into the stored row and lasts until the result is dropped.
    return Index < Row.size() && Row[Index] ? &*Row[Index] : nullptr;
}

// Runs after dbnextrow has moved on, and copies the row into the buffers given to dbbind. Only
// STRINGBIND is served. NULL arrives as an empty string. The bound length isn't consulted, so a
// buffer needs room for the value and its terminator.
void FillBindings(DBPROCESS* Process) {
    for (const auto& [Column, Binding] : Process->Bindings) {
        if (Binding.VarType != STRINGBIND || !Binding.VarAddr)
            continue;
        const std::string* Value = CurrentValue(Process, Column);
        const std::string Text = Value ? *Value : std::string();
        std::memcpy(Binding.VarAddr, Text.c_str(), Text.size() + 1);
    }
}

template <class T>
T Scripted(const std::optional<long long>& Value) {
    return static_cast<T>(*Value);
}

}  // namespace
}  // namespace scripted

using namespace scripted;

extern "C" {

// The record lives on the heap, so the pointer stays good while the list grows, until Reset.
// dbfreelogin leaves it there, which lets a test read the items of a freed login.
LOGINREC* dblogin() {
    const auto S = Enter("dblogin", "");
    const TLock Lock(State().Mutex);
    auto Login = std::make_unique<LOGINREC>();
    Login->Name = "login" + std::to_string(State().Logins.size() + 1);
    State().Logins.push_back(std::move(Login));
    return PointerResult(S, State().Logins.back().get());
}

// A scripted 0 refuses the connection before a process is made, so the next success still takes
// the next free number. Otherwise the login's packet size, if set, replaces the process's default.
DBPROCESS* dbopen(LOGINREC* Login, const char* Server) {
    const auto S = Enter("dbopen", Args({Name(Login), Quoted(Server)}));
    if (S && *S == 0)
        return nullptr;
    const TLock Lock(State().Mutex);
    auto Process = std::make_unique<DBPROCESS>();
    Process->Name = "proc" + std::to_string(State().Processes.size() + 1);
    if (Login && Login->PacketSize)
        Process->PacketSize = Login->PacketSize;
    State().Processes.push_back(std::move(Process));
    return State().Processes.back().get();
}

const char* dbinit() {
    return PointerResult(Enter("dbinit", ""), "scripted DB-Library 1.0");
}

void dbexit() { Enter("dbexit", ""); }

RETCODE dbsetlname(LOGINREC* Login, const char* Value, int Item) {
    if (const auto S = Enter("dbsetlname", Args({Name(Login), Quoted(Value), Number(Item)})))
        return Scripted<RETCODE>(S);
    const TLock Lock(State().Mutex);
    if (!Login)
        return FAIL;
    // A null value is kept as an empty string, and setting an item again replaces it; LoginItem
    // reads the outcome.
    Login->Items[Item] = Value ? Value : "";
    return SUCCEED;
}

void dbfreelogin(LOGINREC* Login) { Enter("dbfreelogin", Name(Login)); }

RETCODE bcp_setl(LOGINREC* Login, DBBOOL Enable) {
    const auto S = Enter("bcp_setl", Args({Name(Login), Number(Enable)}));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

// The process stays in the list, marked, so that a later lookup by name works and the numbering of
// new ones doesn't repeat.
void dbclose(DBPROCESS* Process) {
    Enter("dbclose", Name(Process));
    const TLock Lock(State().Mutex);
    if (Process)
        Process->Closed = true;
}

RETCODE dbcmd(DBPROCESS* Process, const char* Command) {
    const auto S = Enter("dbcmd", Args({Name(Process), Quoted(Command)}));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

void dbfreebuf(DBPROCESS* Process) { Enter("dbfreebuf", Name(Process)); }

// The four sending calls share this. A scripted value, even SUCCEED, returns before a batch is
// taken, so the queue and any earlier results stay as they were.
static RETCODE SendOn(const char* EntryPoint, DBPROCESS* Process) {
    if (const auto S = Enter(EntryPoint, Name(Process)))
        return Scripted<RETCODE>(S);
    if (!Process)
        return FAIL;
    SendBatch(Process);
    return SUCCEED;
}

RETCODE dbsqlexec(DBPROCESS* Process) { return SendOn("dbsqlexec", Process); }

RETCODE dbresults(DBPROCESS* Process) {
    if (const auto S = Enter("dbresults", Name(Process)))
        return Scripted<RETCODE>(S);
    const TLock Lock(State().Mutex);
    if (!Process)
        return FAIL;
    // Row position and bindings belong to one result, so they go before the next is looked for,
    // and must be set again with dbbind after each dbresults. A batch of two results gives
    // SUCCEED, SUCCEED, NO_MORE_RESULTS.
    Process->Current.reset();
    Process->NextRow = 0;
    Process->Bindings.clear();
    if (Process->Pending.empty())
        return NO_MORE_RESULTS;
    Process->Current = std::move(Process->Pending.front());
    Process->Pending.pop_front();
    return SUCCEED;
}

RETCODE dbbind(DBPROCESS* Process, int Column, int VarType, DBINT VarLen, BYTE* VarAddr) {
    const auto S = Enter("dbbind", Args({Name(Process), Number(Column), Number(VarType),
                                         Number(VarLen), Role(VarAddr, "buf")}));
    if (S)
        return Scripted<RETCODE>(S);
    const TLock Lock(State().Mutex);
    // Works only after dbresults has made a result current, as the column is looked up there.
    if (!scripted::Column(Process, Column))
        return FAIL;
    Process->Bindings[Column] = {VarType, VarLen, VarAddr};
    return SUCCEED;
}

// Indicator is logged by role and stored nowhere, so it is not written to.
RETCODE dbnullbind(DBPROCESS* Process, int Column, DBINT* Indicator) {
    const auto S = Enter("dbnullbind", Args({Name(Process), Number(Column), Role(Indicator, "ind")}));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

RETCODE dbaltbind(DBPROCESS* Process, int ComputeId, int Column, int VarType, DBINT VarLen,
                  BYTE* VarAddr) {
    const auto S = Enter("dbaltbind", Args({Name(Process), Number(ComputeId), Number(Column),
                                            Number(VarType), Number(VarLen), Role(VarAddr, "buf")}));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

STATUS dbnextrow(DBPROCESS* Process) {
    if (const auto S = Enter("dbnextrow", Name(Process)))
        return Scripted<STATUS>(S);
    const TLock Lock(State().Mutex);
    if (!Process || !Process->Current || Process->NextRow >= Process->Current->Rows.size()) {
        // Moves past the last row, so that dbdata and the others find no current value. With two
        // rows NextRow goes 1, 2, then 3, and stays at 3 however often the call is repeated.
        if (Process && Process->Current)
            Process->NextRow = Process->Current->Rows.size() + 1;
        return NO_MORE_ROWS;
    }
    ++Process->NextRow;
    FillBindings(Process);
    return REG_ROW;
}

BYTE* dbdata(DBPROCESS* Process, int Column) {
    const auto S = Enter("dbdata", Args({Name(Process), Number(Column)}));
    const TLock Lock(State().Mutex);
    // An empty value gives a pointer and a length of 0, NULL gives null and 0; only the pointer
    // tells them apart.
    const std::string* Value = CurrentValue(Process, Column);
    return PointerResult(S, Value ? reinterpret_cast<BYTE*>(const_cast<char*>(Value->data())) : nullptr);
}

DBINT dbdatlen(DBPROCESS* Process, int Column) {
    if (const auto S = Enter("dbdatlen", Args({Name(Process), Number(Column)})))
        return Scripted<DBINT>(S);
    const TLock Lock(State().Mutex);
    const std::string* Value = CurrentValue(Process, Column);
    return Value ? static_cast<DBINT>(Value->size()) : 0;
}

RETCODE dbrpcinit(DBPROCESS* Process, const char* RpcName, DBSMALLINT Options) {
    const auto S = Enter("dbrpcinit", Args({Name(Process), Quoted(RpcName), Number(Options)}));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

RETCODE dbrpcparam(DBPROCESS* Process, const char* ParamName, BYTE Status, int Type,
                   DBINT MaxLen, DBINT DataLen, const BYTE* Value) {
    // A DataLen of -1 logs the fixed size of the type, so an SQLINT4 holding 5 appears as
    // 0x05000000.
    const auto S = Enter("dbrpcparam", Args({Name(Process), Quoted(ParamName), Number(Status),
                                             Number(Type), Number(MaxLen), Number(DataLen),
                                             scripted::Value(Type, Value, DataLen)}));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

RETCODE dbrpcsend(DBPROCESS* Process) { return SendOn("dbrpcsend", Process); }

RETCODE dbsqlok(DBPROCESS* Process) {
    const auto S = Enter("dbsqlok", Name(Process));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

RETCODE dbcmdrow(DBPROCESS* Process) {
    if (const auto S = Enter("dbcmdrow", Name(Process)))
        return Scripted<RETCODE>(S);
    const TLock Lock(State().Mutex);
    // A result without columns, such as that of an update, has no rows by nature and answers FAIL;
    // a select that found nothing still succeeds.
    return Process && Process->Current && !Process->Current->Columns.empty() ? SUCCEED : FAIL;
}

BOOL dbdead(DBPROCESS* Process) {
    const auto S = Enter("dbdead", Name(Process));
    return S ? Scripted<BOOL>(S) : DB_FALSE;
}

RETCODE dbsqlsend(DBPROCESS* Process) { return SendOn("dbsqlsend", Process); }

// Output parameters aren't scripted: the value from Enter is dropped and the result is null
// throughout.
BYTE* dbretdata(DBPROCESS* Process, int RetNum) {
    Enter("dbretdata", Args({Name(Process), Number(RetNum)}));
    return nullptr;
}

RETCODE dbrpcexec(DBPROCESS* Process) { return SendOn("dbrpcexec", Process); }

RETCODE dbuse(DBPROCESS* Process, const char* Database) {
    const auto S = Enter("dbuse", Args({Name(Process), Quoted(Database)}));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

STATUS dbreadtext(DBPROCESS* Process, void* Buffer, DBINT BufSize) {
    if (const auto S = Enter("dbreadtext", Args({Name(Process), Number(BufSize)})))
        return Scripted<STATUS>(S);
    const TLock Lock(State().Mutex);
    auto& Texts = State().Texts;
    auto It = std::find_if(Texts.begin(), Texts.end(), [&](const TQueuedText& T) {
        return T.Process.empty() || (Process && T.Process == Process->Name);
    });
    if (!Process || It == Texts.end())
        return NO_MORE_ROWS;
    // One text is read in pieces, with TextOffset as the position. For abcdef and a 4-byte buffer
    // the calls return 4, 2 and 0. The 0 marks the end and removes the text, so the next call
    // starts the next one, or returns NO_MORE_ROWS when none is left for this process.
    const std::size_t Left = It->Value.size() - Process->TextOffset;
    if (Left == 0) {
        Texts.erase(It);
        Process->TextOffset = 0;
        return 0;
    }
    // A negative BufSize counts as 0, since the cast to an unsigned size would otherwise make it
    // huge.
    const std::size_t Size = std::min(Left, static_cast<std::size_t>(std::max<DBINT>(BufSize, 0)));
    std::memcpy(Buffer, It->Value.data() + Process->TextOffset, Size);
    Process->TextOffset += Size;
    return static_cast<STATUS>(Size);
}

// Drops the rest of the batch as well as the current result; dbcanquery below only steps past the
// rows, so dbresults can go on to the next result.
RETCODE dbcancel(DBPROCESS* Process) {
    if (const auto S = Enter("dbcancel", Name(Process)))
        return Scripted<RETCODE>(S);
    const TLock Lock(State().Mutex);
    if (Process) {
        Process->Pending.clear();
        Process->Current.reset();
    }
    return SUCCEED;
}

RETCODE dbcanquery(DBPROCESS* Process) {
    if (const auto S = Enter("dbcanquery", Name(Process)))
        return Scripted<RETCODE>(S);
    const TLock Lock(State().Mutex);
    if (Process && Process->Current)
        Process->NextRow = Process->Current->Rows.size() + 1;
    return SUCCEED;
}

RETCODE dbsetopt(DBPROCESS* Process, int Option, const char* Param) {
    const auto S = Enter("dbsetopt", Args({Name(Process), Number(Option), Quoted(Param)}));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

BYTE* dbtxptr(DBPROCESS* Process, int Column) {
    const auto S = Enter("dbtxptr", Args({Name(Process), Number(Column)}));
    const TLock Lock(State().Mutex);
    // The pointer leads to a buffer of the process that is the same for all its columns. Null is
    // the answer for a NULL value or no current row.
    const bool HasValue = CurrentValue(Process, Column) != nullptr;
    return PointerResult(S, HasValue ? reinterpret_cast<BYTE*>(Process->TextPointer.data()) : nullptr);
}

BYTE* dbtxtimestamp(DBPROCESS* Process, int Column) {
    const auto S = Enter("dbtxtimestamp", Args({Name(Process), Number(Column)}));
    const TLock Lock(State().Mutex);
    const bool HasValue = CurrentValue(Process, Column) != nullptr;
    return PointerResult(S, HasValue ? reinterpret_cast<BYTE*>(Process->TextTimestamp.data()) : nullptr);
}

RETCODE dbwritetext(DBPROCESS* Process, const char* ObjName, const BYTE* TextPtr,
                    DBTINYINT TextPtrLen, const BYTE* Timestamp, DBBOOL Log, DBINT Size,
                    const BYTE* Text) {
    // A null Text with a Size logs as null and isn't read, which suits a text sent afterwards in
    // pieces by dbmoretext.
    const auto S = Enter("dbwritetext", Args({Name(Process), Quoted(ObjName), Hex(TextPtr, TextPtrLen),
                                              Number(TextPtrLen), Hex(Timestamp, DBTXTSLEN),
                                              Number(Log), Number(Size), Hex(Text, Size)}));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

RETCODE dbmoretext(DBPROCESS* Process, DBINT Size, const BYTE* Text) {
    const auto S = Enter("dbmoretext", Args({Name(Process), Number(Size), Hex(Text, Size)}));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

DBINT dbconvert(DBPROCESS* Process, int SrcType, const BYTE* Src, DBINT SrcLen, int DestType,
                BYTE* Dest, DBINT DestLen) {
    // Fixed types log their own width whatever SrcLen says, as Convert reads that many bytes; the
    // rest, nullable ones included, go by SrcLen.
    const DBINT SourceSize = FixedSize(SrcType) ? FixedSize(SrcType) : SrcLen;
    const auto S = Enter("dbconvert", Args({Name(Process), Number(SrcType), Value(SrcType, Src, SourceSize),
                                            Number(SrcLen), Number(DestType), Role(Dest, "buf"),
                                            Number(DestLen)}));
    if (S)
        return Scripted<DBINT>(S);
    return Convert(SrcType, Src, SrcLen, DestType, Dest, DestLen);
}

int dbcoltype(DBPROCESS* Process, int Column) {
    if (const auto S = Enter("dbcoltype", Args({Name(Process), Number(Column)})))
        return Scripted<int>(S);
    const TLock Lock(State().Mutex);
    const TColumn* C = scripted::Column(Process, Column);
    return C ? C->Type : -1;
}

RETCODE dbsettime(int Seconds) {
    const auto S = Enter("dbsettime", Number(Seconds));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

RETCODE dbsetlogintime(int Seconds) {
    const auto S = Enter("dbsetlogintime", Number(Seconds));
    return S ? Scripted<RETCODE>(S) : SUCCEED;
}

BOOL dbdataready(DBPROCESS* Process) {
    const auto S = Enter("dbdataready", Name(Process));
    // Ready by default, so polling callers go straight on; a test that wants a wait pushes
    // DB_FALSE values first.
    return S ? Scripted<BOOL>(S) : DB_TRUE;
}

int dbnumcols(DBPROCESS* Process) {
    if (const auto S = Enter("dbnumcols", Name(Process)))
        return Scripted<int>(S);
    const TLock Lock(State().Mutex);
    return Process && Process->Current ? static_cast<int>(Process->Current->Columns.size()) : 0;
}

// A count set in the script wins; failing that, a result with columns counts its rows. -1 means
// there is no count, which dbiscount turns into DB_FALSE, while a count of 0 is still a count. The
// caller holds the lock.
static DBINT CountOf(const DBPROCESS* Process) {
    if (!Process || !Process->Current)
        return -1;
    const TResult& R = *Process->Current;
    if (R.Count)
        return *R.Count;
    return R.Columns.empty() ? -1 : static_cast<DBINT>(R.Rows.size());
}

DBINT dbcount(DBPROCESS* Process) {
    if (const auto S = Enter("dbcount", Name(Process)))
        return Scripted<DBINT>(S);
    const TLock Lock(State().Mutex);
    return CountOf(Process);
}

BOOL dbiscount(DBPROCESS* Process) {
    if (const auto S = Enter("dbiscount", Name(Process)))
        return Scripted<BOOL>(S);
    const TLock Lock(State().Mutex);
    return CountOf(Process) >= 0 ? DB_TRUE : DB_FALSE;
}

DBINT dbcollen(DBPROCESS* Process, int Column) {
    if (const auto S = Enter("dbcollen", Args({Name(Process), Number(Column)})))
        return Scripted<DBINT>(S);
    const TLock Lock(State().Mutex);
    const TColumn* C = scripted::Column(Process, Column);
    return C ? C->MaxLength : -1;
}

const char* dbcolname(DBPROCESS* Process, int Column) {
    const auto S = Enter("dbcolname", Args({Name(Process), Number(Column)}));
    const TLock Lock(State().Mutex);
    const TColumn* C = scripted::Column(Process, Column);
    // The text belongs to the stored column and is gone once the next dbresults replaces the
    // result.
    return PointerResult(S, C ? C->Name.c_str() : nullptr);
}

RETCODE dbcolinfo(DBPROCESS* Process, int Kind, DBINT Column, DBINT ComputeId, DBCOL* Info) {
    const auto S = Enter("dbcolinfo", Args({Name(Process), Number(Kind), Number(Column),
                                            Number(ComputeId), Role(Info, "info")}));
    if (S)
        return Scripted<RETCODE>(S);
    const TLock Lock(State().Mutex);
    const TColumn* C = scripted::Column(Process, Column);
    // The caller fills in SizeOfStruct beforehand; a size that differs from DBCOL's would mean
    // another layout, so nothing is written then.
    if (!C || !Info || Kind != CI_REGULAR || Info->SizeOfStruct != sizeof(DBCOL))
        return FAIL;
    // Clears the struct but not the leading size field, so that fields not set below are 0.
    std::memset(reinterpret_cast<char*>(Info) + sizeof Info->SizeOfStruct, 0,
                sizeof(DBCOL) - sizeof Info->SizeOfStruct);
    std::snprintf(Info->Name, sizeof Info->Name, "%s", C->Name.c_str());
    std::snprintf(Info->ActualName, sizeof Info->ActualName, "%s", C->Name.c_str());
    Info->Type = static_cast<DBSMALLINT>(C->Type);
    Info->UserType = C->UserType;
    Info->MaxLength = C->MaxLength;
    Info->VarLength = C->VarLength ? DB_TRUE : DB_FALSE;
    Info->Precision = C->Precision;
    Info->Scale = C->Scale;
    Info->Null = C->Nullable ? 1 : 0;
    Info->Updatable = 1;
    return SUCCEED;
}

RETCODE dbdatecrack(DBPROCESS* Process, DBDATEREC* Info, const DBDATETIME* Value) {
    const auto S = Enter("dbdatecrack", Args({Name(Process), Role(Info, "rec"),
                                              Hex(reinterpret_cast<const BYTE*>(Value), sizeof(DBDATETIME))}));
    if (S)
        return Scripted<RETCODE>(S);
    if (!Info || !Value)
        return FAIL;
    CrackDate(*Value, *Info);
    return SUCCEED;
}

DBMSGHANDLE_PROC dbmsghandle(DBMSGHANDLE_PROC Handler) {
    Enter("dbmsghandle", Role(reinterpret_cast<const void*>(Handler), "handler"));
    const TLock Lock(State().Mutex);
    // Hands back the previous handler, so a caller can put it back later. The scripted value is
    // ignored for the three handler calls.
    return std::exchange(State().MessageHandler, Handler);
}

DBMSGHANDLE_PROC dbprocmsghandle(DBPROCESS* Process, DBMSGHANDLE_PROC Handler) {
    Enter("dbprocmsghandle", Args({Name(Process), Role(reinterpret_cast<const void*>(Handler), "handler")}));
    const TLock Lock(State().Mutex);
    // SendServerMessage prefers this handler to the shared one; null removes it.
    return Process ? std::exchange(Process->MessageHandler, Handler) : nullptr;
}

DBERRHANDLE_PROC dberrhandle(DBERRHANDLE_PROC Handler) {
    Enter("dberrhandle", Role(reinterpret_cast<const void*>(Handler), "handler"));
    const TLock Lock(State().Mutex);
    return std::exchange(State().ErrorHandler, Handler);
}

RETCODE dbsetlpacket(LOGINREC* Login, DBUSMALLINT PacketSize) {
    if (const auto S = Enter("dbsetlpacket", Args({Name(Login), Number(PacketSize)})))
        return Scripted<RETCODE>(S);
    const TLock Lock(State().Mutex);
    if (!Login)
        return FAIL;
    // Takes effect at the next dbopen with this login, which copies it: 4096 set here is what
    // dbgetpacket then returns. A process already open keeps its size.
    Login->PacketSize = PacketSize;
    return SUCCEED;
}

#ifndef SCRIPTED_OMIT_dbwinexit
void dbwinexit() { Enter("dbwinexit", ""); }
#endif

int dbgetpacket(DBPROCESS* Process) {
    if (const auto S = Enter("dbgetpacket", Name(Process)))
        return Scripted<int>(S);
    const TLock Lock(State().Mutex);
    return Process ? Process->PacketSize : 0;
}

}  // extern "C"
