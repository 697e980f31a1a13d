#pragma once
// How a running transfer is asked to stop: any thread may request it (the window's Stop button,
// Ctrl+C on the command line); the retry loop looks at it before every frame it writes.
#include <atomic>

class StopToken {
public:
    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }
    // Ready for the next transfer.
    void reset() { m_stop.store(false); }

private:
    std::atomic<bool> m_stop{false};
};
