// The DB-Library interface as this system uses it: result codes, type tokens, handles, handler
// signatures, the column description and the date record, and the signature of each of the
// 54 entry points.
//
// This header is the contract between the loader in client/ and every provider of the entry
// points (the FreeTDS-backed libntwdblib.so, the scripted provider of the tests). It holds
// declarations only and depends on nothing else of the system. Everything sits in namespace
// mvSQLdb and the codes are typed constants, not macros, so that a provider may include a C
// header of its own library beside it; such a header defines SUCCEED, DBINT and friends as
// macros or global names, so include it after this one and keep to qualified names
// (mvSQLdb::SUCCEED) in that translation unit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvSQLdb {

// Scalar types by size: the ABI is fixed by these widths, not by the C types of any platform.
using DBINT = std::int32_t;
using DBSMALLINT = std::int16_t;
using DBUSMALLINT = std::uint16_t;
using DBTINYINT = std::uint8_t;
using BYTE = std::uint8_t;
using DBBOOL = std::uint8_t;   // a Boolean passed as a single byte
using BOOL = int;              // a Boolean passed as an int: 0 false, anything else true
using RETCODE = int;
using STATUS = int;

// Result codes.
inline constexpr RETCODE SUCCEED = 1;
inline constexpr RETCODE FAIL = 0;
inline constexpr RETCODE NO_MORE_RESULTS = 2;   // dbresults: no further statement result
inline constexpr STATUS MORE_ROWS = -1;          // dbnextrow: a regular row was read
inline constexpr STATUS REG_ROW = MORE_ROWS;
inline constexpr STATUS NO_MORE_ROWS = -2;       // dbnextrow: end of the result's rows
inline constexpr STATUS BUF_FULL = -3;
inline constexpr BOOL DB_TRUE = 1;
inline constexpr BOOL DB_FALSE = 0;

// What an error handler returns.
inline constexpr int INT_EXIT = 0;
inline constexpr int INT_CONTINUE = 1;
inline constexpr int INT_CANCEL = 2;    // the failing call returns FAIL

// Type tokens of column values, conversions and procedure parameters.
inline constexpr int SQLIMAGE = 0x22;
inline constexpr int SQLTEXT = 0x23;
inline constexpr int SQLVARBINARY = 0x25;
inline constexpr int SQLINTN = 0x26;
inline constexpr int SQLVARCHAR = 0x27;
inline constexpr int SQLBINARY = 0x2D;
inline constexpr int SQLCHAR = 0x2F;
inline constexpr int SQLINT1 = 0x30;
inline constexpr int SQLBIT = 0x32;
inline constexpr int SQLINT2 = 0x34;
inline constexpr int SQLINT4 = 0x38;
inline constexpr int SQLDATETIM4 = 0x3A;
inline constexpr int SQLFLT4 = 0x3B;
inline constexpr int SQLMONEY = 0x3C;
inline constexpr int SQLDATETIME = 0x3D;
inline constexpr int SQLFLT8 = 0x3E;
inline constexpr int SQLDECIMAL = 0x6A;
inline constexpr int SQLNUMERIC = 0x6C;
inline constexpr int SQLFLTN = 0x6D;
inline constexpr int SQLMONEYN = 0x6E;
inline constexpr int SQLDATETIMN = 0x6F;
inline constexpr int SQLMONEY4 = 0x7A;
// Tokens for the types of the newer protocol versions, reported by the provider beside the
// classic ones (dblib/README.md has the whole mapping).
inline constexpr int SQLINT8 = 0x7F;             // bigint: a signed 64-bit integer
inline constexpr int SQLUNIQUE = 0x24;           // uniqueidentifier: its 16 bytes as the server sends them
inline constexpr int SQLDATE = 0x28;             // date, time and datetime2: a DBDATETIMEALL
inline constexpr int SQLTIME = 0x29;
inline constexpr int SQLDATETIME2 = 0x2A;

// dbbind: the column is copied as zero-terminated text.
inline constexpr int STRINGBIND = 10;

// Login record items of dbsetlname. Trusted login and version 6.0 take the text "".
inline constexpr int DBSETHOST = 1;
inline constexpr int DBSETUSER = 2;
inline constexpr int DBSETPWD = 3;
inline constexpr int DBSETAPP = 4;
inline constexpr int DBSETSECURE = 7;
inline constexpr int DBSETVERSION = 9;

// Options of dbsetopt; they travel with the next batch sent.
inline constexpr int DBTEXTLIMIT = 4;
inline constexpr int DBTEXTSIZE = 5;
inline constexpr int DBANSItoOEM = 14;

// dbcolinfo: which kind of column is described.
inline constexpr int CI_REGULAR = 1;
inline constexpr int CI_ALTERNATE = 2;

// Fixed sizes of text and image bookkeeping values.
inline constexpr int DBTXPLEN = 16;   // text pointer, dbtxptr
inline constexpr int DBTXTSLEN = 8;   // text time stamp, dbtxtimestamp

// Opaque handles: a login record and one server process. Only a provider knows their content.
struct LOGINREC;
struct DBPROCESS;

// Server message handler; the line number is unsigned 16-bit.
using DBMSGHANDLE_PROC = int (*)(DBPROCESS* Process, DBINT MsgNo, int MsgState, int Severity,
                                 const char* MsgText, const char* SrvName, const char* ProcName,
                                 DBUSMALLINT Line);
// Client-library error handler; returns one of the INT_ codes.
using DBERRHANDLE_PROC = int (*)(DBPROCESS* Process, int Severity, int DBErr, int OSErr,
                                 const char* DBErrStr, const char* OSErrStr);

// A value of SQLDATE, SQLTIME or SQLDATETIME2: 100-nanosecond ticks since midnight, days
// since 1 January 1900 (negative before it), the offset from UTC in minutes, and bits of
// Info: 0-2 the digits of the fraction, 13 has a time, 14 has a date, 15 has an offset.
struct DBDATETIMEALL {
    std::uint64_t Time;
    DBINT Date;
    DBSMALLINT Offset;
    DBUSMALLINT Info;
};
static_assert(sizeof(DBDATETIMEALL) == 16);

#pragma pack(push, 2)
// Description of one result column, filled by dbcolinfo. SizeOfStruct is set by the caller.
struct DBCOL {
    DBINT SizeOfStruct;
    char Name[31];
    char ActualName[31];
    char TableName[31];
    DBSMALLINT Type;
    DBINT UserType;
    DBINT MaxLength;
    BYTE Precision;
    BYTE Scale;
    BOOL VarLength;
    BYTE Null;
    BYTE CaseSensitive;
    BYTE Updatable;
    BOOL Identity;
};
#pragma pack(pop)

static_assert(sizeof(DBCOL) == 122);
static_assert(offsetof(DBCOL, Name) == 4);
static_assert(offsetof(DBCOL, ActualName) == 35);
static_assert(offsetof(DBCOL, TableName) == 66);
static_assert(offsetof(DBCOL, Type) == 98);
static_assert(offsetof(DBCOL, UserType) == 100);
static_assert(offsetof(DBCOL, MaxLength) == 104);
static_assert(offsetof(DBCOL, Precision) == 108);
static_assert(offsetof(DBCOL, Scale) == 109);
static_assert(offsetof(DBCOL, VarLength) == 110);
static_assert(offsetof(DBCOL, Null) == 114);
static_assert(offsetof(DBCOL, CaseSensitive) == 115);
static_assert(offsetof(DBCOL, Updatable) == 116);
static_assert(offsetof(DBCOL, Identity) == 118);

// A SQLDATETIME value: days since 1 January 1900 and the time of day in 1/300 seconds.
struct DBDATETIME {
    DBINT Days;
    DBINT Time;
};
static_assert(sizeof(DBDATETIME) == 8);

// A date-time split by dbdatecrack. Month counts 1 to 12, Day 1 to 31.
struct DBDATEREC {
    DBINT Year;
    DBINT Quarter;
    DBINT Month;
    DBINT DayOfYear;
    DBINT Day;
    DBINT Week;
    DBINT Weekday;
    DBINT Hour;
    DBINT Minute;
    DBINT Second;
    DBINT Millisecond;
    DBINT TimeZone;
};
static_assert(sizeof(DBDATEREC) == 48);

// The 54 entry points in the order in which the loader looks them up (which is also the order
// of its table of addresses): X(Name, ResultType, (Parameters)). A user defines X, expands the
// list and undefines X again; the loader builds its table from it, a provider its exports.
// Single-byte parameters: the status of dbrpcparam, the log flag of dbwritetext and the
// switch of bcp_setl. The packet size of dbsetlpacket is 16 bits wide.
#define MVSQLDB_ENTRY_POINTS(X)                                                                  \
    X(dblogin, LOGINREC*, ())                                                                    \
    X(dbopen, DBPROCESS*, (LOGINREC* Login, const char* Server))                               \
    X(dbinit, const char*, ())                                                                   \
    X(dbexit, void, ())                                                                          \
    X(dbsetlname, RETCODE, (LOGINREC* Login, const char* Value, int Item))                     \
    X(dbfreelogin, void, (LOGINREC* Login))                                                     \
    X(bcp_setl, RETCODE, (LOGINREC* Login, DBBOOL Enable))                                     \
    X(dbclose, void, (DBPROCESS* Process))                                                      \
    X(dbcmd, RETCODE, (DBPROCESS* Process, const char* Command))                               \
    X(dbfreebuf, void, (DBPROCESS* Process))                                                    \
    X(dbsqlexec, RETCODE, (DBPROCESS* Process))                                                 \
    X(dbresults, RETCODE, (DBPROCESS* Process))                                                 \
    X(dbbind, RETCODE, (DBPROCESS* Process, int Column, int VarType, DBINT VarLen, BYTE* VarAddr)) \
    X(dbnullbind, RETCODE, (DBPROCESS* Process, int Column, DBINT* Indicator))                 \
    X(dbaltbind, RETCODE,                                                                        \
      (DBPROCESS* Process, int ComputeId, int Column, int VarType, DBINT VarLen, BYTE* VarAddr)) \
    X(dbnextrow, STATUS, (DBPROCESS* Process))                                                  \
    X(dbdata, BYTE*, (DBPROCESS* Process, int Column))                                          \
    X(dbdatlen, DBINT, (DBPROCESS* Process, int Column))                                        \
    X(dbrpcinit, RETCODE, (DBPROCESS* Process, const char* RpcName, DBSMALLINT Options))       \
    X(dbrpcparam, RETCODE,                                                                       \
      (DBPROCESS* Process, const char* ParamName, BYTE Status, int Type, DBINT MaxLen,         \
       DBINT DataLen, const BYTE* Value))                                                        \
    X(dbrpcsend, RETCODE, (DBPROCESS* Process))                                                 \
    X(dbsqlok, RETCODE, (DBPROCESS* Process))                                                   \
    X(dbcmdrow, RETCODE, (DBPROCESS* Process))                                                  \
    X(dbdead, BOOL, (DBPROCESS* Process))                                                       \
    X(dbsqlsend, RETCODE, (DBPROCESS* Process))                                                 \
    X(dbretdata, BYTE*, (DBPROCESS* Process, int RetNum))                                       \
    X(dbrpcexec, RETCODE, (DBPROCESS* Process))                                                 \
    X(dbuse, RETCODE, (DBPROCESS* Process, const char* Database))                              \
    X(dbreadtext, STATUS, (DBPROCESS* Process, void* Buffer, DBINT BufSize))                   \
    X(dbcancel, RETCODE, (DBPROCESS* Process))                                                  \
    X(dbcanquery, RETCODE, (DBPROCESS* Process))                                                \
    X(dbsetopt, RETCODE, (DBPROCESS* Process, int Option, const char* Param))                  \
    X(dbtxptr, BYTE*, (DBPROCESS* Process, int Column))                                         \
    X(dbtxtimestamp, BYTE*, (DBPROCESS* Process, int Column))                                   \
    X(dbwritetext, RETCODE,                                                                      \
      (DBPROCESS* Process, const char* ObjName, const BYTE* TextPtr, DBTINYINT TextPtrLen,    \
       const BYTE* Timestamp, DBBOOL Log, DBINT Size, const BYTE* Text))                         \
    X(dbmoretext, RETCODE, (DBPROCESS* Process, DBINT Size, const BYTE* Text))                 \
    X(dbconvert, DBINT,                                                                          \
      (DBPROCESS* Process, int SrcType, const BYTE* Src, DBINT SrcLen, int DestType,           \
       BYTE* Dest, DBINT DestLen))                                                               \
    X(dbcoltype, int, (DBPROCESS* Process, int Column))                                         \
    X(dbsettime, RETCODE, (int Seconds))                                                         \
    X(dbsetlogintime, RETCODE, (int Seconds))                                                    \
    X(dbdataready, BOOL, (DBPROCESS* Process))                                                  \
    X(dbnumcols, int, (DBPROCESS* Process))                                                     \
    X(dbcount, DBINT, (DBPROCESS* Process))                                                     \
    X(dbiscount, BOOL, (DBPROCESS* Process))                                                    \
    X(dbcollen, DBINT, (DBPROCESS* Process, int Column))                                        \
    X(dbcolname, const char*, (DBPROCESS* Process, int Column))                                \
    X(dbcolinfo, RETCODE,                                                                        \
      (DBPROCESS* Process, int Kind, DBINT Column, DBINT ComputeId, DBCOL* Info))              \
    X(dbdatecrack, RETCODE, (DBPROCESS* Process, DBDATEREC* Info, const DBDATETIME* Value))  \
    X(dbmsghandle, DBMSGHANDLE_PROC, (DBMSGHANDLE_PROC Handler))                                 \
    X(dbprocmsghandle, DBMSGHANDLE_PROC, (DBPROCESS* Process, DBMSGHANDLE_PROC Handler))       \
    X(dberrhandle, DBERRHANDLE_PROC, (DBERRHANDLE_PROC Handler))                                 \
    X(dbsetlpacket, RETCODE, (LOGINREC* Login, DBUSMALLINT PacketSize))                        \
    X(dbwinexit, void, ())                                                                       \
    X(dbgetpacket, int, (DBPROCESS* Process))

// The function type of each entry point: Tdbopen is DBPROCESS*(LOGINREC*, const char*).
#define MVSQLDB_DECLARE_TYPE(Name, Result, Params) using T##Name = Result Params;
MVSQLDB_ENTRY_POINTS(MVSQLDB_DECLARE_TYPE)
#undef MVSQLDB_DECLARE_TYPE

#define MVSQLDB_COUNT_ONE(Name, Result, Params) +1
inline constexpr int EntryPointCount = 0 MVSQLDB_ENTRY_POINTS(MVSQLDB_COUNT_ONE);
#undef MVSQLDB_COUNT_ONE
static_assert(EntryPointCount == 54);

}  // namespace mvSQLdb
