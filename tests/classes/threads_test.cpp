// TThread with Synchronize and CheckSynchronize: methods run on the main thread, waits
// that keep the queue moving, errors carried across, and self-freeing threads.
#include "host/classes/Errors.h"
#include "host/classes/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace host;

namespace {

// Lets a test give the thread's work as a function, and makes the two protected members public so
// that this function can call them on the thread it receives.
class TFunctionThread : public TThread {
public:
    explicit TFunctionThread(std::function<void(TFunctionThread&)> Body) : FBody(std::move(Body)) {}
    // Waits here and not in a base class, because FBody is destroyed right after this body and
    // Execute may still be running it. A self-freeing thread is left out, since WaitFor raises for
    // it.
    ~TFunctionThread() override {
        Terminate();
        if (Started() && !FreeOnTerminate())
            WaitFor();
    }
    using TThread::SetReturnValue;
    using TThread::Synchronize;

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(TFunctionThread&)> FBody;
};

} // namespace

TEST(Thread, SynchronizeRunsOnTheMainThreadAndWaits) {
    EXPECT_TRUE(IsMainThread());
    // Nothing is queued yet, so there is nothing to run.
    EXPECT_FALSE(CheckSynchronize());
    std::vector<int> Order;                       // touched on the main thread only
    std::atomic<bool> SecondDone{false};
    TFunctionThread T([&](TFunctionThread& Self) {
        Self.Synchronize([&] {
            EXPECT_TRUE(IsMainThread());
            Order.push_back(1);
        });
        Self.Synchronize([&] { Order.push_back(2); });
        // Set after the second Synchronize has returned, so both numbers are in Order once the
        // loop below sees the flag.
        SecondDone = true;
    });
    T.Start();
    // The worker blocks inside Synchronize until the main thread runs its method, so a plain wait
    // without CheckSynchronize would never end.
    while (!SecondDone.load())
        CheckSynchronize(10);
    EXPECT_EQ(Order, (std::vector<int>{1, 2}));
    // On the main thread itself the method runs at once.
    int Direct = 0;
    TThread::Synchronize(nullptr, [&] { ++Direct; });
    EXPECT_EQ(Direct, 1);
}

TEST(Thread, WaitForOnTheMainThreadRunsQueuedMethodsAndOnTerminate) {
    // Neither variable needs to be atomic: both are written on the main thread, from inside
    // WaitFor.
    std::thread::id RanOn;
    bool Terminated = false;
    TFunctionThread T([&](TFunctionThread& Self) {
        Self.Synchronize([&] { RanOn = std::this_thread::get_id(); });
        Self.SetReturnValue(7);
    });
    T.OnTerminate = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &T);
        EXPECT_TRUE(IsMainThread());
        Terminated = true;
    };
    T.Start();
    EXPECT_EQ(T.WaitFor(), 7);                    // would deadlock without the pumping
    EXPECT_EQ(RanOn, std::this_thread::get_id());
    EXPECT_TRUE(Terminated);
    EXPECT_TRUE(T.Finished());
    // A thread object runs once; it cannot be started again after finishing.
    EXPECT_THROW(T.Start(), EThread);
}

TEST(Thread, ErrorsCrossToTheWorkerAndAreKept) {
    std::string Caught;
    TFunctionThread T([&](TFunctionThread& Self) {
        try {
            // Raised on the main thread, but it has to surface in the worker that called
            // Synchronize, not in the WaitFor that runs the method.
            Self.Synchronize([] { throw EConvertError("bad value"); });
        } catch (const EConvertError& E) {
            Caught = E.Message();
        }
        // Leaves Execute uncaught. The thread keeps it in FatalException, and WaitFor returns
        // normally.
        throw std::runtime_error("worker failed");
    });
    T.Start();
    T.WaitFor();
    EXPECT_EQ(Caught, "bad value");
    ASSERT_TRUE(T.FatalException());
    EXPECT_THROW(std::rethrow_exception(T.FatalException()), std::runtime_error);
}

TEST(Thread, TerminateIsSeenByExecute) {
    std::atomic<int> Loops{0};
    TFunctionThread T([&](TFunctionThread& Self) {
        while (!Self.Terminated()) {
            ++Loops;
            std::this_thread::yield();
        }
    });
    T.Start();
    // Waits for the first pass, so that Terminate meets a running loop and not a thread that has
    // yet to reach its check.
    while (Loops.load() == 0)
        std::this_thread::yield();
    T.Terminate();
    T.WaitFor();
    EXPECT_TRUE(T.Terminated());
}

TEST(Thread, FreeOnTerminateThreadDeletesItself) {
    // Static because a local class cannot use the function's automatic variables. It is reset
    // below in case the test runs more than once in a process.
    static std::atomic<bool> Deleted{false};
    struct TSelfFreeing : TThread {
        ~TSelfFreeing() override { Deleted = true; }
        void Execute() override { Synchronize([] {}); }
    };
    Deleted = false;
    auto* T = new TSelfFreeing;
    T->SetFreeOnTerminate(true);
    // Waiting on an object that deletes itself is refused. This is tried before Start, while T is
    // certain to exist.
    EXPECT_THROW(T->WaitFor(), EThread);
    T->Start();
    // T must not be touched after Start, so the loop watches the flag. It also pumps, because
    // Execute waits in Synchronize.
    while (!Deleted.load())
        CheckSynchronize(10);
}

TEST(Thread, OnlyTheMainThreadMayCheckSynchronize) {
    std::atomic<bool> Raised{false};
    TFunctionThread T([&](TFunctionThread&) {
        // Caught inside the body, so the flag records that this very call was refused with
        // EThread.
        try {
            CheckSynchronize();
        } catch (const EThread&) {
            Raised = true;
        }
    });
    T.Start();
    T.WaitFor();
    EXPECT_TRUE(Raised.load());
}
