// Inside the scripted provider: its handles, scripts and call log. One lock guards it all; it
// is recursive because an OnCall action or a handler may call entry points again.
#pragma once

#include "tests/client/ScriptedProvider.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace scripted {

struct TBinding {
    int VarType = 0;
    mvSQLdb::DBINT VarLen = 0;
    mvSQLdb::BYTE* VarAddr = nullptr;
};

}  // namespace scripted

struct mvSQLdb::LOGINREC {
    std::string Name;
    std::map<int, std::string> Items;
    int PacketSize = 0;
};

struct mvSQLdb::DBPROCESS {
    std::string Name;
    int PacketSize = 4096;
    bool Closed = false;
    std::deque<scripted::TResult> Pending;
    std::optional<scripted::TResult> Current;
    std::size_t NextRow = 0;   // the row after the current one
    std::map<int, scripted::TBinding> Bindings;
    std::string TextPointer = std::string(mvSQLdb::DBTXPLEN, '\x11');
    std::string TextTimestamp = std::string(mvSQLdb::DBTXTSLEN, '\x22');
    std::size_t TextOffset = 0;
    mvSQLdb::DBMSGHANDLE_PROC MessageHandler = nullptr;
};

namespace scripted {

struct TQueuedBatch {
    std::string Process;
    TBatch Batch;
};

struct TQueuedText {
    std::string Process;
    std::string Value;
};

struct TState {
    std::recursive_mutex Mutex;
    std::vector<std::string> Calls;
    std::map<std::string, std::deque<long long>> Pushed;
    std::map<std::string, long long> Set;
    std::map<std::string, std::deque<std::function<void()>>> Actions;
    std::deque<TQueuedBatch> Batches;
    std::deque<TQueuedText> Texts;
    std::vector<std::unique_ptr<mvSQLdb::LOGINREC>> Logins;
    std::vector<std::unique_ptr<mvSQLdb::DBPROCESS>> Processes;
    mvSQLdb::DBMSGHANDLE_PROC MessageHandler = nullptr;
    mvSQLdb::DBERRHANDLE_PROC ErrorHandler = nullptr;
};

TState& State();
using TLock = std::lock_guard<std::recursive_mutex>;

// Records the call and runs its pending action; then the scripted return, if any.
std::optional<long long> Enter(const std::string& EntryPoint, const std::string& Arguments);

// The results a batch just sent on Process gives.
void SendBatch(mvSQLdb::DBPROCESS* Process);

mvSQLdb::DBINT Convert(int SrcType, const mvSQLdb::BYTE* Src, mvSQLdb::DBINT SrcLen, int DestType,
                       mvSQLdb::BYTE* Dest, mvSQLdb::DBINT DestLen);
void CrackDate(const mvSQLdb::DBDATETIME& Value, mvSQLdb::DBDATEREC& Info);
// The size of a value of a fixed-length type, or 0 for the variable-length ones.
int FixedSize(int Type);
bool IsCharType(int Type);

}  // namespace scripted
