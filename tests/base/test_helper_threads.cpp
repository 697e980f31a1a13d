#include "core/base/HelperThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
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
    // Two callers' jobs never overlap, and each shares out its own work completely. Every start
    // and end of a job draws a ticket from one counter, so the tickets put all of them in one
    // order: the runs of one call lie between its first and last ticket, and no run of the other
    // caller's may draw a ticket in between.
    struct Span {
        int first = INT_MAX;
        int last = -1;
    };
    std::atomic<int> ticket{0};
    auto caller = [&](std::vector<int>& done, std::vector<Span>& spans) {
        for (int round = 0; round < 20; ++round) {
            std::atomic<int> next{0};
            std::vector<std::atomic<int>> items(40);
            std::mutex mutex;
            Span span;
            runAlongside([&] {
                const int start = ticket++;
                for (int i; (i = next++) < 40;) ++items[std::size_t(i)];
                const int end = ticket++;
                const std::lock_guard<std::mutex> lock(mutex);
                span.first = std::min(span.first, start);
                span.last = std::max(span.last, end);
            });
            spans.push_back(span);
            int all = 0;
            for (const auto& item : items) all += item.load() == 1;
            done.push_back(all);
        }
    };
    std::vector<int> a, b;
    std::vector<Span> spansA, spansB;
    std::thread other(caller, std::ref(b), std::ref(spansB));
    caller(a, spansA);
    other.join();
    for (const Span& x : spansA)
        for (const Span& y : spansB) EXPECT_TRUE(x.last < y.first || y.last < x.first);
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
