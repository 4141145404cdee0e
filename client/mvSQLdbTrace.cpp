// The trace of client-library calls: one line per traced call, to a log file in the temporary
// directory or to a callback the application registers.
//
// The temporary directory is usually shared by every user of the machine, so the file is
// opened without following a symbolic link (a link planted at its name would otherwise let
// someone else choose which file is overwritten), only as a regular file of this user's, and
// readable and writable by its owner alone. When it cannot be opened so, its lines are lost as any other
// failure to write the trace.
//
// One lock covers building and writing each line and every change of the trace state, so
// lines from several threads stay whole and in time order. The file is written through a
// buffered stream and is complete once it is closed.
//
// The callback is the application's code and never runs under the lock: a callback that
// hands its line to the main thread (Synchronize) while the main thread makes a traced call
// would otherwise wait for it for ever. A line for the callback is queued under the lock; the
// thread that finds nobody delivering then delivers the queue, line by line in order, with
// the lock released around each call. A thread that finds delivery under way leaves its line
// to that thread, so no line is lost, none overtakes another and the callback is never
// entered by two threads at once.
#include "client/mvSQLdbTrace.h"

#include "client/mvSQLdbUnit.h"
#include "host/sysutils/Format.h"
#include "host/sysutils/System.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mvSQLdb {

namespace {

using TLock = std::lock_guard<std::recursive_mutex>;

std::FILE* CreateTraceFile() {
    const std::string Path = Internal::TraceFilePath();
    // O_NONBLOCK: a FIFO planted at the name must not hang the traced call; it is refused below.
    // The content is dropped only once the file is known to be ours.
    const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                        S_IRUSR | S_IWUSR);
    if (Fd < 0)
        return nullptr;
    // A second link to the file (planted in the shared directory, naming someone's file) is
    // refused like a symbolic link.
    struct stat Info {};
    if (fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode) || Info.st_uid != geteuid() ||
        Info.st_nlink != 1 || ftruncate(Fd, 0) != 0) {
        close(Fd);
        return nullptr;
    }
    // A file left by an earlier run keeps its mode through O_CREAT; narrow it as well.
    if ((Info.st_mode & 0777) != (S_IRUSR | S_IWUSR))
        fchmod(Fd, S_IRUSR | S_IWUSR);
    std::FILE* File = fdopen(Fd, "w");
    if (!File)
        close(Fd);
    return File;
}

void CloseTraceFile(Internal::TTraceState& State) {
    State.TraceFile.reset();
    State.TraceFileOpen = false;
}

// Called with the trace lock held; a line for the callback is only queued (DeliverTraceLines
// sends it). The time is read once, so the seconds and the milliseconds of a line always
// belong to the same instant.
void WriteTraceLine(Internal::TTraceState& State, std::string_view Message) {
    std::string Line = Internal::FormatTraceLine(host::Now(), Message);
    if (State.TraceCallback) {
        State.PendingLines.push_back({State.TraceCallback, std::move(Line)});
        return;
    }
    if (!State.TraceFileOpen) {
        State.TraceFile.reset(CreateTraceFile());
        State.TraceFileOpen = State.TraceFile != nullptr;
    }
    if (State.TraceFile) {
        std::fwrite(Line.data(), 1, Line.size(), State.TraceFile.get());
        std::fputc('\n', State.TraceFile.get());
    }
}

// Called without the trace lock. Delivers the queued lines unless another thread already is.
void DeliverTraceLines(Internal::TTraceState& State) {
    std::unique_lock Lock(State.Mutex);
    if (State.Delivering)
        return;
    State.Delivering = true;
    // Also when a callback raises: the next line written starts delivering again.
    struct TDeliveryEnd {
        Internal::TTraceState& State;
        std::unique_lock<std::recursive_mutex>& Lock;
        ~TDeliveryEnd() {
            if (!Lock.owns_lock())
                Lock.lock();
            State.Delivering = false;
        }
    } End{State, Lock};
    while (!State.PendingLines.empty()) {
        const Internal::TPendingTraceLine Next = std::move(State.PendingLines.front());
        State.PendingLines.pop_front();
        Lock.unlock();
        Next.Callback(Next.Line.c_str());
        Lock.lock();
    }
}

}  // namespace

void SQLWriteTrace(const char* Message) {
    Internal::TTraceState& State = Internal::TraceState();
    {
        const TLock Lock(State.Mutex);
        WriteTraceLine(State, Message ? Message : "");
    }
    DeliverTraceLines(State);
}

void SQLTraceActive(bool Active) {
    Internal::TTraceState& State = Internal::TraceState();
    {
        const TLock Lock(State.Mutex);
        if (Active == State.TraceActive.load())
            return;
        State.TraceActive = Active;
        if (Active) {
            WriteTraceLine(State, "Rowfeed logging started");
        } else {
            if (!State.TraceCallback)
                WriteTraceLine(State, "Rowfeed logging ended");
            // Also with a callback: a file still open from earlier in the period is closed, so
            // that the next period starts an empty file whichever way its lines went.
            CloseTraceFile(State);
        }
    }
    DeliverTraceLines(State);
}

TTraceCallback dbRegisterTraceCallback(TTraceCallback Callback) {
    Internal::TTraceState& State = Internal::TraceState();
    const TLock Lock(State.Mutex);
    const TTraceCallback Previous = State.TraceCallback;
    State.TraceCallback = Callback;
    return Previous;
}

namespace Internal {

bool TraceOn() {
    return TraceState().TraceActive.load(std::memory_order_relaxed);
}

void TraceIfActive(std::string_view Message) {
    TTraceState& State = TraceState();
    {
        const TLock Lock(State.Mutex);
        if (!State.TraceActive)
            return;
        WriteTraceLine(State, Message);
    }
    DeliverTraceLines(State);
}

std::string FormatTraceLine(host::TDateTime Time, std::string_view Message) {
    int Hour = 0, Minute = 0, Second = 0, MSec = 0;
    host::DecodeTime(Time, Hour, Minute, Second, MSec);
    std::string Line = host::TimeToStr(Time) + host::Format(".%3d ", {MSec});
    Line += Message;
    return Line;
}

std::string TraceFilePath() {
    return host::GetTempDirectory() + "~Rowfeed.log";
}

void EndTrace() {
    TTraceState& State = TraceState();
    const TLock Lock(State.Mutex);
    State.TraceCallback = nullptr;
    SQLTraceActive(false);
    // Lines written directly while tracing was off may have opened the file.
    CloseTraceFile(State);
}

}  // namespace Internal

}  // namespace mvSQLdb
