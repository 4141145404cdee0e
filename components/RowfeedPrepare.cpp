// TRowfeed: the temporary procedure of a prepared query. Preparing turns the SQL text into
// a procedure with one typed parameter per distinct parameter name, created on the query's
// process; every execution then calls it by RPC with the values as typed data instead of
// writing them into the text.
//
// A string parameter is declared VARCHAR(MAX), not VARCHAR(255), and a binary one
// VARBINARY(MAX), not BINARY or VARBINARY (one byte): the server would cut a longer value to
// the declared length without a word, and a procedure, once created, takes every later
// value of the parameter, whatever its length.
#include "components/Rowfeed.h"

#include "client/mvSQLConst.h"
#include "client/mvSQLdb.h"
#include "components/ParamText.h"
#include "components/ServerErrors.h"
#include "host/sysutils/Format.h"
#include "host/sysutils/Strings.h"
#include "host/sysutils/System.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace rowfeed {

namespace {

// The longest value the client library sends as a character or binary value.
constexpr std::size_t MaxShortValue = 8000;

// Names compared without regard to case: a name used twice is declared and passed once.
class TNameSet {
public:
    bool Add(const std::string& Name) {
        const std::string Key = host::UpperCase(Name);
        for (const std::string& Seen : FNames)
            if (Seen == Key)
                return false;
        FNames.push_back(Key);
        return true;
    }

private:
    std::vector<std::string> FNames;
};

// Types whose values travel as the text of their literal: a date-time with its milliseconds,
// and the exact types (64-bit integers, exact decimals, GUIDs), which the server converts to
// the column's type where the value meets it, with no digit lost on the way.
bool TravelsAsLiteralText(TFieldType Type) {
    return Type == ftDateTime || Type == ftLargeint || Type == ftFMTBcd || Type == ftGuid;
}

bool IsTextOrBytes(TFieldType Type) {
    return Type == ftString || Type == ftBytes || Type == ftVarBytes || Type == ftBlob || Type == ftMemo;
}

// Drops what a statement on Process left, ending also on a failed result.
void DrainResults(mvSQLdb::DBPROCESS* Process) {
    for (mvSQLdb::RETCODE R = mvSQLdb::dbresults(Process); R != mvSQLdb::NO_MORE_RESULTS && R != mvSQLdb::FAIL;
         R = mvSQLdb::dbresults(Process)) {
    }
}

// The text of the body: each marker's colon becomes the at sign of its procedure
// parameter; colons inside literals, comments or names stay as they are.
std::string ProcedureBody(const std::string& Text) {
    std::string Body = Text;
    for (const TParamMarker& Marker : FindParamMarkers(Text))
        Body[Marker.Start] = '@';
    return Body;
}

// The DB-Library type a parameter's data type travels as; 0 for a type without one.
int FieldTypeToDBType(TFieldType Type) {
    using namespace mvSQLdb;
    switch (Type) {
    case ftString: return SQLCHAR;
    case ftSmallint: return SQLINT2;
    case ftInteger: return SQLINT4;
    case ftBoolean: return SQLBIT;
    case ftFloat: return SQLFLT8;
    case ftCurrency: return SQLMONEY;
    case ftDateTime: return SQLDATETIME;
    case ftBytes: return SQLBINARY;
    case ftVarBytes: return SQLVARBINARY;
    case ftBlob: return SQLIMAGE;
    case ftMemo: return SQLTEXT;
    default: return 0;
    }
}

// The type a procedure parameter of that DB-Library type is declared as; empty when none.
std::string DBTypeName(int Type) {
    using namespace mvSQLdb;
    switch (Type) {
    case SQLCHAR: return "VARCHAR(MAX)";
    case SQLINT1: return "TINYINT";
    case SQLINT2: return "SMALLINT";
    case SQLINT4: return "INTEGER";
    case SQLBIT: return "BIT";
    case SQLFLT8: return "FLOAT";
    case SQLMONEY: return "MONEY";
    case SQLDATETIM4: return "SMALLDATETIME";
    case SQLDATETIME: return "DATETIME";
    case SQLBINARY: return "VARBINARY(MAX)";
    case SQLVARBINARY: return "VARBINARY(MAX)";
    case SQLIMAGE: return "IMAGE";
    case SQLTEXT: return "TEXT";
    default: return "";
    }
}

}  // namespace

// A date-time or an exact value travels as text, the same text its literal holds, so that a
// prepared statement finds the same rows as one sent as text.
std::string TRowfeed::ParamDeclaration(const TParam& Param) {
    const TFieldType Type = Param.DataType();
    return "@" + Param.Name() + " " + (TravelsAsLiteralText(Type) ? "VARCHAR(255)" : DBTypeName(FieldTypeToDBType(Type)));
}

void TRowfeed::Prepare() { DoPrepare(true); }

void TRowfeed::Unprepare() { DoPrepare(false); }

void TRowfeed::SetPrepared(bool Value) {
    if (Value)
        Prepare();
    else
        Unprepare();
}

void TRowfeed::DoPrepare(bool Value) {
    if (FPrepared == Value)
        return;
    if (!FProcess) {
        if (!FSQLServer)
            RaiseDatabaseError(host::Format(mvSQLConst::SUndefinedSQLServer, {Name()}));
        FProcess = FSQLServer->GetConnection(this, true);
        FSharedProcess = true;
    }
    if (!Value) {
        // Errors of the drop are not raised: the procedure ends with its process anyway.
        const std::string Drop = "DROP PROCEDURE " + FProcName;
        mvSQLdb::dbcmd(FProcess, Drop.c_str());
        if (mvSQLdb::dbsqlexec(FProcess) != mvSQLdb::FAIL)
            DrainResults(FProcess);
        FPrepared = false;
        FProcName.clear();
        return;
    }
    CreateProcedure();
    FPrepared = true;
}

// Checked before anything goes into the command buffer, so a parameter of no type sends
// nothing.
void TRowfeed::CreateProcedure() {
    for (int I = 0; I < FParams->Count(); ++I)
        if ((*FParams)[I].DataType() == ftUnknown)
            RaiseDatabaseError(host::Format(mvSQLConst::SFieldUndefinedType, {(*FParams)[I].Name()}));
    FProcName = FSQLServer->GetProcname();
    mvSQLdb::dbfreebuf(FProcess);
    const std::string Head = "CREATE PROCEDURE " + FProcName + " ";
    CheckRetCode(mvSQLdb::dbcmd(FProcess, Head.c_str()));
    TNameSet Names;
    for (int I = 0; I < FParams->Count(); ++I) {
        const TParam& Param = (*FParams)[I];
        if (!Names.Add(Param.Name()))
            continue;
        const std::string Declaration = (I == 0 ? "" : ", ") + ParamDeclaration(Param);
        CheckRetCode(mvSQLdb::dbcmd(FProcess, Declaration.c_str()));
    }
    const std::string Body = " AS " + (FParams->Count() > 0 ? ProcedureBody(FSQL->Text()) : FSQL->Text());
    CheckRetCode(mvSQLdb::dbcmd(FProcess, Body.c_str()));
    CheckRetCode(mvSQLdb::dbsqlexec(FProcess));
    CheckRetCode(mvSQLdb::dbresults(FProcess));
    DrainResults(FProcess);
}

// One typed RPC parameter: the value is copied into a buffer that lives until the call
// is queued, since the library reads it later.
void TRowfeed::PassParam(const TParam& Param) {
    const std::string Name = "@" + Param.Name();
    const TFieldType Type = Param.DataType();
    mvSQLdb::DBINT MaxLen = -1;
    mvSQLdb::DBINT DataLen = -1;
    std::size_t Size = 0;
    if (IsTextOrBytes(Type)) {
        Size = Param.GetDataSize();
        DataLen = static_cast<mvSQLdb::DBINT>(Size + 1);
        if (Size == 0)
            MaxLen = 0;
    }
    if (Param.IsNull())
        DataLen = 0;
    if (TravelsAsLiteralText(Type)) {
        const std::string Literal = ParamLiteral(Param);
        // The literal without its quotes; a null value passes none.
        const bool Quoted = Literal.size() >= 2 && Literal.front() == '\'' && Literal.back() == '\'';
        const std::string Text = Param.IsNull() ? std::string()
                                 : Quoted       ? Literal.substr(1, Literal.size() - 2)
                                                : Literal;
        CheckRetCode(mvSQLdb::dbrpcparam(FProcess, Name.c_str(), 0, mvSQLdb::SQLCHAR, MaxLen,
                                         static_cast<mvSQLdb::DBINT>(Text.size()),
                                         reinterpret_cast<const mvSQLdb::BYTE*>(Text.c_str())));
        return;
    }
    // The library cuts a character or binary value to 8000 bytes without a word; a longer one
    // goes as text or image, which the server takes into the (MAX) parameter whole.
    const bool Long = Size > MaxShortValue;
    const int Token = Long && Type == ftString                            ? mvSQLdb::SQLTEXT
                      : Long && (Type == ftBytes || Type == ftVarBytes) ? mvSQLdb::SQLIMAGE
                                                                        : FieldTypeToDBType(Type);
    std::vector<mvSQLdb::BYTE> Buffer;
    if (DataLen == 0 && Token == mvSQLdb::SQLBIT) {
        // A null Boolean travels as bit 0.
        Buffer.assign(Param.GetDataSize(), 0);
        DataLen = 1;
    } else if (DataLen != 0) {
        // A text's buffer keeps one zero byte past the value.
        const bool Text = Type == ftString || Type == ftBlob || Type == ftMemo;
        Buffer.assign(Text ? Size + 1 : IsTextOrBytes(Type) ? Size : Param.GetDataSize(), 0);
        if (IsTextOrBytes(Type))
            DataLen = static_cast<mvSQLdb::DBINT>(Size);
        if (!Buffer.empty())
            Param.GetData(Buffer.data());
        if (Token == mvSQLdb::SQLBIT)
            Buffer[0] = Buffer[0] != 0 ? 1 : 0;     // true is 1 in SQL, not the -1 of the binary form
        if (Type == ftCurrency) {
            mvSQLdb::BYTE Float[8];
            std::memcpy(Float, Buffer.data(), sizeof Float);
            mvSQLdb::dbconvert(nullptr, mvSQLdb::SQLFLT8, Float, 8, mvSQLdb::SQLMONEY, Buffer.data(), 8);
        }
    }
    CheckRetCode(mvSQLdb::dbrpcparam(FProcess, Name.c_str(), 0, Token, MaxLen, DataLen,
                                     Buffer.empty() ? nullptr : Buffer.data()));
}

bool TRowfeed::ExecPrepared() {
    if (GetDataSource())
        FillParamsFromMaster();
    if (!FPrepared)
        Prepare();
    mvSQLdb::dbcancel(FProcess);
    CheckRetCode(mvSQLdb::dbrpcinit(FProcess, FProcName.c_str(), 1));
    TNameSet Names;
    for (int I = 0; I < FParams->Count(); ++I) {
        const TParam& Param = (*FParams)[I];
        if (Param.DataType() != ftUnknown && Names.Add(Param.Name()))
            PassParam(Param);
    }
    CheckRetCode(mvSQLdb::dbrpcsend(FProcess));
    // Only the worker thread polls, so that an abort request can cancel the call between
    // polls; otherwise dbsqlok waits for the reply itself, without a pause of 5 ms per call.
    while (FThreadRunning && !mvSQLdb::dbdataready(FProcess)) {
        if (FAbortRequested) {
            mvSQLdb::dbcancel(FProcess);
            FThreadRunning = false;
            return false;
        }
        host::Sleep(5);
    }
    CheckRetCode(mvSQLdb::dbsqlok(FProcess));
    return true;
}

}  // namespace rowfeed
