#pragma once
// A few threads kept for work that waits on the system more than it computes (syncing many
// files, each sync a wait for the disk). runAlongside(job) runs job on the calling thread and at
// the same time on each kept thread, and returns once every run has returned; the job shares the
// work out itself (an atomic index). The threads start with the first call and then wait, idle,
// for the next one until the program ends. Calls from several threads take turns. The kept
// threads run a job at its caller's priority (its nice value) where the system lets them.
// startBeside(work) runs work on a thread of its own that starts on an idle core.
#include <functional>
#include <thread>

// The kept threads beside the caller.
inline constexpr int kHelperThreads = 3;

void runAlongside(const std::function<void()>& job);

// A thread of its own for work that is to run beside the caller from now on (a configuration
// read while the caller builds something else). A new thread may first run on its maker's core
// and go to an idle one only when the scheduler next balances the cores, milliseconds later (a
// kernel that packs a virtual machine's work onto few cores does so, as does one under an
// affinity mask here), the two sharing one core until then. A thread that wakes from a sleep is
// put on an idle core as it wakes, so this one sleeps a nanosecond before the work.
std::jthread startBeside(std::function<void()> work);

// This thread's nice value, and the same made steps lower in priority (at most 19).
int niceOfThisThread();
void lowerThisThread(int steps);
