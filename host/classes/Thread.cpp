// TThread and the main thread's queue of synchronized methods.
#include "host/classes/Thread.h"

#include "host/classes/Errors.h"

#include <chrono>
#include <deque>

namespace host {

namespace {

// Runs worker threads and lets them hand methods to the main thread. A worker in Synchronize
// queues an item and sleeps until the main thread, in CheckSynchronize or while waiting for a
// thread, has run it. GSyncLock guards the queue, the items' results and the setting of FFinished;
// each thread's FLock guards its handle and stored exception. The main thread is taken to be the
// one that initialises this variable until SetMainThread names another.
std::atomic<std::thread::id> GMainThread{std::this_thread::get_id()};

// One method a worker waits on. It lives on the worker's stack; the main thread touches it
// only under GSyncLock and never after setting Done.
struct TSyncItem {
    const TThreadMethod* Method;
    std::exception_ptr Error;
    bool Done = false;
};

std::mutex GSyncLock;
std::condition_variable GItemDone;      // workers wait here for their item
// A worker inside WaitFor sleeps here too, so wake-ups use notify_all.
std::condition_variable GMainWake;      // the main thread waits here for items or a finished thread
std::deque<TSyncItem*> GQueue;

// Waits, on the main thread, until Finished holds, running queued methods meanwhile.
template <class P>
void WaitOnMainThread(P Finished) {
    // Queued methods must keep running during the wait, because the awaited thread may itself be
    // blocked in Synchronize.
    while (true) {
        CheckSynchronize();
        std::unique_lock Lock(GSyncLock);
        if (Finished())
            return;
        GMainWake.wait_for(Lock, std::chrono::milliseconds(50), [&] { return !GQueue.empty() || Finished(); });
        if (Finished() && GQueue.empty())
            return;
    }
}

} // namespace

void SetMainThread(std::thread::id Id) {
    GMainThread.store(Id);
}

std::thread::id MainThreadID() {
    return GMainThread.load();
}

bool IsMainThread() {
    return std::this_thread::get_id() == GMainThread.load();
}

bool CheckSynchronize(int TimeoutMs) {
    // With a TimeoutMs of 0 it does not wait. The result tells whether any method was run.
    if (!IsMainThread())
        throw EThread("CheckSynchronize called from a thread other than the main thread");
    std::deque<TSyncItem*> Items;
    {
        std::unique_lock Lock(GSyncLock);
        if (GQueue.empty() && TimeoutMs > 0)
            GMainWake.wait_for(Lock, std::chrono::milliseconds(TimeoutMs), [] { return !GQueue.empty(); });
        // Taking the whole queue lets the methods run without GSyncLock, so workers can queue more
        // meanwhile; those wait for the next call.
        Items.swap(GQueue);
    }
    for (TSyncItem* Item : Items) {
        std::exception_ptr Error;
        try {
            (*Item->Method)();
        } catch (...) {
            // The exception is passed to the waiting worker, so one failing method does not stop
            // the rest of the batch.
            Error = std::current_exception();
        }
        std::lock_guard Lock(GSyncLock);
        Item->Error = Error;
        Item->Done = true;
    }
    if (!Items.empty())
        GItemDone.notify_all();
    return !Items.empty();
}

void TThread::Synchronize(TThread*, const TThreadMethod& Method) {
    if (IsMainThread()) {
        Method();
        return;
    }
    // The item and Method may stay on the caller's stack because this call does not return before
    // Done is set. It blocks until the main thread processes its queue.
    TSyncItem Item{&Method, nullptr, false};
    std::unique_lock Lock(GSyncLock);
    GQueue.push_back(&Item);
    GMainWake.notify_all();
    GItemDone.wait(Lock, [&] { return Item.Done; });
    if (Item.Error)
        std::rethrow_exception(Item.Error);
}

// Starts nothing and ignores its argument; the thread begins with Start.
TThread::TThread(bool) {}

TThread::~TThread() {
    std::thread::id Id;
    {
        std::lock_guard Guard(FLock);
        if (!FThread.joinable())
            return;
        Id = FThread.get_id();
    }
    if (Id == std::this_thread::get_id()) {
        FThread.detach();
        return;
    }
    Terminate();
    // Joining directly from the main thread could deadlock, as the worker may need it to run a
    // Synchronize call, OnTerminate included.
    if (IsMainThread())
        WaitOnMainThread([this] { return FFinished.load(); });
    FThread.join();
}

void TThread::Start() {
    std::lock_guard Guard(FLock);
    if (FStarted.load())
        throw EThread("Thread already started");
    // The new thread blocks on FLock at the top of Run until FThread and FStarted are set. If
    // creation throws, FStarted stays false.
    FThread = std::thread([this] { Run(); });
    FStarted.store(true);
}

void TThread::Run() {
    { std::lock_guard Guard(FLock); }   // Start has stored FThread
    try {
        Execute();
    } catch (...) {
        std::lock_guard Guard(FLock);
        FFatalException = std::current_exception();
    }
    try {
        DoTerminate();
    } catch (...) {
        std::lock_guard Guard(FLock);
        // An exception from Execute takes precedence over a later one from DoTerminate.
        if (!FFatalException)
            FFatalException = std::current_exception();
    }
    const bool FreeSelf = FFreeOnTerminate.load();
    {
        // Setting the flag under GSyncLock keeps a waiter from missing the notification between
        // testing it and going to sleep.
        std::lock_guard Lock(GSyncLock);
        FFinished.store(true);
    }
    GMainWake.notify_all();
    if (FreeSelf) {
        {
            std::lock_guard Guard(FLock);
            FThread.detach();
        }
        delete this;
    }
}

// Runs before FFinished is set, so a handler must not wait for this thread: it would block on
// itself.
void TThread::DoTerminate() {
    if (OnTerminate)
        Synchronize([this] { OnTerminate(this); });
}

int TThread::WaitFor() {
    if (FFreeOnTerminate.load())
        throw EThread("Cannot wait for a thread that frees itself");
    if (!FStarted.load())
        throw EThread("Thread not started");
    if (ThreadID() == std::this_thread::get_id())
        throw EThread("A thread cannot wait for itself");
    if (IsMainThread()) {
        WaitOnMainThread([this] { return FFinished.load(); });
    } else {
        std::unique_lock Lock(GSyncLock);
        GMainWake.wait(Lock, [this] { return FFinished.load(); });
    }
    std::lock_guard Guard(FLock);
    // An earlier WaitFor may already have joined the thread.
    if (FThread.joinable())
        FThread.join();
    return FReturnValue.load();
}

std::exception_ptr TThread::FatalException() const {
    std::lock_guard Guard(FLock);
    return FFatalException;
}

// Gives the default id before Start and after the thread has been joined or detached.
std::thread::id TThread::ThreadID() const {
    std::lock_guard Guard(FLock);
    return FThread.get_id();
}

} // namespace host
