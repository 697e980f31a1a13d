#pragma once
// A few threads kept for work that waits on the system more than it computes (syncing many
// files, each sync a wait for the disk). runAlongside(job) runs job on the calling thread and at
// the same time on each kept thread, and returns once every run has returned; the job shares the
// work out itself (an atomic index). The threads start with the first call and then wait, idle,
// for the next one until the program ends. Calls from several threads take turns.
#include <functional>

// The kept threads beside the caller.
inline constexpr int kHelperThreads = 3;

void runAlongside(const std::function<void()>& job);
