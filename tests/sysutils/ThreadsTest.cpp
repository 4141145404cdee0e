// The host core keeps no shared mutable state: conversions, compares and clocks run on
// several threads at once (the thread sanitizer build checks this test).
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Strings.h"
#include "host/variants/Variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace host;

namespace {

TEST(Threads, ConversionsRunConcurrently) {
    std::atomic<int> Failures{0};
    std::vector<std::thread> Threads;
    for (int T = 0; T < 4; ++T)
        Threads.emplace_back([&Failures, T] {
            for (int I = 0; I < 500; ++I) {
                const Variant V = Format("%d.%.2d", {T, I % 100});
                bool Ok = V.AsString() == FloatToStr(V.AsDouble()) || I % 10 == 0;
                Ok = Ok && AnsiCompareText("\xC3\x84" "b", "\xC3\xA4" "B") == 0;
                Ok = Ok && TimeToStr(EncodeTime(1, 2, 3, 0)) == "01:02:03";
                Ok = Ok && Now() > 0;
                if (!Ok)
                    ++Failures;
            }
        });
    for (auto& T : Threads)
        T.join();
    EXPECT_EQ(Failures.load(), 0);
}

}  // namespace
