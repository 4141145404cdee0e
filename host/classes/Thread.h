// TThread: a worker thread in the framework's style, and the main thread's queue.
//
// A thread object is created suspended (C++ cannot run Execute before the derived
// constructor has finished) and runs Execute on its own thread after Start (or Resume).
// Terminate only sets the Terminated flag that Execute polls. After Execute returns (or
// raises: the exception is kept as FatalException), OnTerminate runs on the main thread
// through Synchronize, Finished becomes true, and a FreeOnTerminate thread deletes itself.
//
// The main thread is the thread that initialised the framework (the one that ran the
// program's static initialisers) unless SetMainThread names another. Synchronize(Method)
// on a worker posts Method to the main thread's queue and waits until the main thread runs
// it in CheckSynchronize, which the main thread calls in its loops and waits; an exception
// Method raises is raised again in the worker. On the main thread Synchronize runs Method
// directly. WaitFor called on the main thread keeps running CheckSynchronize while it waits,
// so a worker blocked in Synchronize can always finish.
//
// Destruction: a thread object still running is terminated and waited for by ~TThread,
// but by then the derived part is gone; a class whose Execute uses its own members calls
// Terminate() and WaitFor() in its own destructor.
#pragma once

#include "host/classes/StringList.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace host {

using TThreadMethod = std::function<void()>;

class TThread : public TObject {
public:
    // CreateSuspended is accepted for the host's signature; the thread always waits for
    // Start.
    explicit TThread(bool CreateSuspended = true);
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();                        // EThread when already started
    void Resume() { Start(); }
    void Terminate() noexcept { FTerminated.store(true); }
    bool Terminated() const noexcept { return FTerminated.load(); }
    // Waits until Execute and OnTerminate are done; returns ReturnValue. EThread on a
    // FreeOnTerminate thread or on the thread itself.
    int WaitFor();

    bool Started() const noexcept { return FStarted.load(); }
    bool Finished() const noexcept { return FFinished.load(); }
    bool FreeOnTerminate() const noexcept { return FFreeOnTerminate.load(); }
    void SetFreeOnTerminate(bool Value) noexcept { FFreeOnTerminate.store(Value); }
    int ReturnValue() const noexcept { return FReturnValue.load(); }
    std::exception_ptr FatalException() const;
    std::thread::id ThreadID() const;

    // Runs on the main thread after Execute, with this thread as Sender.
    TNotifyEvent OnTerminate;

    // Runs Method on the main thread and waits for it (see above). Thread may be null.
    static void Synchronize(TThread* Thread, const TThreadMethod& Method);

protected:
    virtual void Execute() = 0;
    // Calls OnTerminate through Synchronize when it is set.
    virtual void DoTerminate();
    void Synchronize(const TThreadMethod& Method) { Synchronize(this, Method); }
    void SetReturnValue(int Value) noexcept { FReturnValue.store(Value); }

private:
    void Run();

    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FFreeOnTerminate{false};
    std::atomic<int> FReturnValue{0};
    mutable std::mutex FLock;            // guards FFatalException and FThread's id
    std::exception_ptr FFatalException;
};

// Runs every method queued by Synchronize, in order, on the calling thread, which must be
// the main thread (EThread otherwise). Waits up to TimeoutMs for the first one when none is
// queued. Returns true when it ran at least one.
bool CheckSynchronize(int TimeoutMs = 0);
void SetMainThread(std::thread::id Id = std::this_thread::get_id());
std::thread::id MainThreadID();
bool IsMainThread();

// A small lock in the host's style, for code that needs one outside the standard types.
class TCriticalSection {
public:
    void Enter() { FMutex.lock(); }
    void Leave() { FMutex.unlock(); }
    void Acquire() { Enter(); }
    void Release() { Leave(); }
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::mutex FMutex;
};

} // namespace host
