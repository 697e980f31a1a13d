#include "core/base/HelperThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(HelperThreadsTest, AJobRunsOnTheCallerAndTheKeptThreadsAtOnceAndIsOverWhenTheCallReturns)
{
    // Each run waits (up to a few seconds) until all runs are inside: they run at the same time.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> inside{0}, finished{0};
        std::mutex mutex;
        std::set<std::thread::id> threads;
        runAlongside([&] {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            ++inside;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (inside.load() < kHelperThreads + 1 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++finished;
        });
        EXPECT_EQ(inside.load(), kHelperThreads + 1);
        EXPECT_EQ(finished.load(), kHelperThreads + 1);  // no run is left going after the call
        EXPECT_EQ(threads.size(), std::size_t(kHelperThreads + 1));
        EXPECT_TRUE(threads.count(std::this_thread::get_id()));
    }
}

TEST(HelperThreadsTest, CallsFromSeveralThreadsTakeTurns)
{
    // Two callers' jobs never overlap, and each shares out its own work completely.
    std::atomic<int> jobsRunning{0};
    std::atomic<bool> overlapped{false};
    auto caller = [&](std::vector<int>& done) {
        for (int round = 0; round < 20; ++round) {
            std::atomic<int> running{0}, next{0};
            std::vector<std::atomic<int>> items(40);
            runAlongside([&] {
                if (running++ == 0 && jobsRunning++ != 0) overlapped = true;
                for (int i; (i = next++) < 40;) ++items[std::size_t(i)];
                if (--running == 0) --jobsRunning;
            });
            int all = 0;
            for (const auto& item : items) all += item.load() == 1;
            done.push_back(all);
        }
    };
    std::vector<int> a, b;
    std::thread other(caller, std::ref(b));
    caller(a);
    other.join();
    EXPECT_FALSE(overlapped.load());
    for (const std::vector<int>* done : {&a, &b})
        for (int all : *done) EXPECT_EQ(all, 40);
}

TEST(HelperThreadsTest, TheKeptThreadsRunAJobAtItsCallersPriority)
{
    // The kept threads are made by a caller at the test's priority; then the caller is a thread
    // of its own lowered a few steps (which any thread may do): every run of its job sees the
    // caller's nice value.
    runAlongside([] {});
    std::mutex mutex;
    std::vector<int> seen;
    int callers = 0;
    std::thread([&] {
        lowerThisThread(3);
        callers = niceOfThisThread();
        runAlongside([&] {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                seen.push_back(niceOfThisThread());
            }
            // Each run stays until every run is in, as in the first test.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            for (;;) {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (int(seen.size()) == kHelperThreads + 1) break;
                }
                if (std::chrono::steady_clock::now() > until) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }).join();
    EXPECT_GT(callers, 0);
    ASSERT_EQ(seen.size(), std::size_t(kHelperThreads + 1));
    for (const int nice : seen) EXPECT_EQ(nice, callers);
}

}  // namespace
