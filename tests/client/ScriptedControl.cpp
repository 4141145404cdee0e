// The scripted provider's control side: scripts, handles, handlers and the call log.
#include "tests/client/ScriptedState.h"

#include <bit>
#include <cstring>

namespace scripted {

// A local static is built on first use, so the exports can run before other static objects are
// ready, and its construction is thread-safe. Callers take its mutex themselves.
TState& State() {
    static TState Instance;
    return Instance;
}

// Each export passes through here first. The call is logged, then one queued action runs, then the
// return value is chosen: a pushed value is used up once, a set value stays, and an empty result
// tells the export to do its default work. As the value is looked up last, an action can still
// push the return of the very call that runs it.
std::optional<long long> Enter(const std::string& EntryPoint, const std::string& Arguments) {
    TState& S = State();
    std::function<void()> Action;
    {
        const TLock Lock(S.Mutex);
        S.Calls.push_back(EntryPoint + "(" + Arguments + ")");
        auto Actions = S.Actions.find(EntryPoint);
        if (Actions != S.Actions.end() && !Actions->second.empty()) {
            Action = std::move(Actions->second.front());
            Actions->second.pop_front();
        }
    }
    // Runs with the mutex released, so an action may wait for another thread that uses the
    // provider.
    if (Action)
        Action();
    const TLock Lock(S.Mutex);
    auto Pushed = S.Pushed.find(EntryPoint);
    if (Pushed != S.Pushed.end() && !Pushed->second.empty()) {
        const long long Value = Pushed->second.front();
        Pushed->second.pop_front();
        return Value;
    }
    auto Set = S.Set.find(EntryPoint);
    if (Set != S.Set.end())
        return Set->second;
    return std::nullopt;
}

// Starts a new batch on Process, dropping what was left of the last one. The oldest queued batch
// that names this process or no process is taken. Process must not be null; SendOn checks that.
void SendBatch(mvSQLdb::DBPROCESS* Process) {
    TState& S = State();
    const TLock Lock(S.Mutex);
    Process->Pending.clear();
    Process->Current.reset();
    for (auto It = S.Batches.begin(); It != S.Batches.end(); ++It) {
        if (It->Process.empty() || It->Process == Process->Name) {
            Process->Pending.assign(It->Batch.begin(), It->Batch.end());
            S.Batches.erase(It);
            return;
        }
    }
    // With nothing queued, one default result is supplied, so dbresults returns SUCCEED once and
    // then NO_MORE_RESULTS.
    Process->Pending.push_back(TResult{});
}

// Deletes the logins and processes, so pointers handed out earlier die here; numbering starts
// again at login1 and proc1, as names come from the list sizes.
void Reset() {
    TState& S = State();
    const TLock Lock(S.Mutex);
    S.Calls.clear();
    S.Pushed.clear();
    S.Set.clear();
    S.Actions.clear();
    S.Batches.clear();
    S.Texts.clear();
    S.Logins.clear();
    S.Processes.clear();
    S.MessageHandler = nullptr;
    S.ErrorHandler = nullptr;
}

void PushReturn(const std::string& EntryPoint, long long Value) {
    const TLock Lock(State().Mutex);
    State().Pushed[EntryPoint].push_back(Value);
}

void SetReturn(const std::string& EntryPoint, long long Value) {
    const TLock Lock(State().Mutex);
    State().Set[EntryPoint] = Value;
}

void OnCall(const std::string& EntryPoint, std::function<void()> Action) {
    const TLock Lock(State().Mutex);
    State().Actions[EntryPoint].push_back(std::move(Action));
}

// An empty Process name suits whichever connection sends next.
void PushBatch(TBatch Batch, const std::string& Process) {
    const TLock Lock(State().Mutex);
    State().Batches.push_back({Process, std::move(Batch)});
}

void PushText(std::string Value, const std::string& Process) {
    const TLock Lock(State().Mutex);
    State().Texts.push_back({Process, std::move(Value)});
}

namespace {

template <class T>
std::string RawOf(T Value) {
    static_assert(std::endian::native == std::endian::little);
    std::string Result(sizeof(T), '\0');
    std::memcpy(Result.data(), &Value, sizeof(T));
    return Result;
}

}  // namespace

std::string Int1(int Value) { return RawOf(static_cast<std::uint8_t>(Value)); }
std::string Int2(int Value) { return RawOf(static_cast<std::int16_t>(Value)); }
std::string Int4(int Value) { return RawOf(static_cast<std::int32_t>(Value)); }
std::string Flt8(double Value) { return RawOf(Value); }

// The high 32 bits first, then the low 32 bits, each little-endian.
std::string Money(long long TenThousandths) {
    const auto Bits = static_cast<std::uint64_t>(TenThousandths);
    return RawOf(static_cast<std::uint32_t>(Bits >> 32)) + RawOf(static_cast<std::uint32_t>(Bits));
}

std::string DateTime(int DaysSince1900, int Ticks300) {
    return RawOf(mvSQLdb::DBDATETIME{DaysSince1900, Ticks300});
}

// The process's own handler goes before the shared one. It is called after the lock is released,
// so it may be slow or wait on other threads.
int SendServerMessage(mvSQLdb::DBPROCESS* Process, mvSQLdb::DBINT MsgNo, int MsgState,
                      int Severity, const char* MsgText, const char* SrvName,
                      const char* ProcName, mvSQLdb::DBUSMALLINT Line) {
    mvSQLdb::DBMSGHANDLE_PROC Handler = nullptr;
    {
        const TLock Lock(State().Mutex);
        Handler = Process && Process->MessageHandler ? Process->MessageHandler : State().MessageHandler;
    }
    return Handler ? Handler(Process, MsgNo, MsgState, Severity, MsgText, SrvName, ProcName, Line)
                   : mvSQLdb::INT_CANCEL;
}

int SendClientError(mvSQLdb::DBPROCESS* Process, int Severity, int DBErr, int OSErr,
                    const char* DBErrStr, const char* OSErrStr) {
    mvSQLdb::DBERRHANDLE_PROC Handler = ErrorHandler();
    return Handler ? Handler(Process, Severity, DBErr, OSErr, DBErrStr, OSErrStr) : mvSQLdb::INT_CANCEL;
}

mvSQLdb::DBMSGHANDLE_PROC MessageHandler() {
    const TLock Lock(State().Mutex);
    return State().MessageHandler;
}

mvSQLdb::DBERRHANDLE_PROC ErrorHandler() {
    const TLock Lock(State().Mutex);
    return State().ErrorHandler;
}

// Closed processes are found too, since dbclose only marks them.
mvSQLdb::DBPROCESS* Process(const std::string& Name) {
    const TLock Lock(State().Mutex);
    for (const auto& P : State().Processes)
        if (P->Name == Name)
            return P.get();
    return nullptr;
}

mvSQLdb::LOGINREC* Login(const std::string& Name) {
    const TLock Lock(State().Mutex);
    for (const auto& L : State().Logins)
        if (L->Name == Name)
            return L.get();
    return nullptr;
}

// Login locks again while the lock is held here, so the mutex has to be recursive. An unknown
// login and an unset item both give an empty string.
std::string LoginItem(const std::string& Name, int Item) {
    const TLock Lock(State().Mutex);
    mvSQLdb::LOGINREC* L = Login(Name);
    if (!L)
        return {};
    auto It = L->Items.find(Item);
    return It == L->Items.end() ? std::string() : It->second;
}

std::vector<std::string> Calls() {
    const TLock Lock(State().Mutex);
    return State().Calls;
}

// The bracket is part of the match, so dbcmd doesn't pick up dbcmdrow.
std::vector<std::string> CallsOf(const std::string& EntryPoint) {
    std::vector<std::string> Result;
    for (const std::string& Line : Calls())
        if (Line.compare(0, EntryPoint.size() + 1, EntryPoint + "(") == 0)
            Result.push_back(Line);
    return Result;
}

std::string CallsText() {
    std::string Result;
    for (const std::string& Line : Calls())
        Result += Line + "\n";
    return Result;
}

// Scripts, handles and handlers stay, unlike in Reset.
void ClearCalls() {
    const TLock Lock(State().Mutex);
    State().Calls.clear();
}

}  // namespace scripted
