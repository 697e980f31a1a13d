#pragma once
// An exclusive lock between processes on a file's read-modify-write: flock on a hidden lock file
// beside it (".NAME.lock", readable and writable by its owner alone, so no other user can open
// and hold it), held while the object lives. The lock is waited for a bounded time: a lock that
// another process holds longer, or a lock file of another user's, is a failure with a reason, and
// the write does not happen. Where no lock file can be made (a folder this user may not write)
// there is no lock, and the write that follows reports its own failure.
#include "core/base/FileFault.h"

class FileLock {
public:
    // The longest wait for a lock another process holds (a write holds it for milliseconds).
    static constexpr int kLongestWaitMs = 2000;

    explicit FileLock(const QString& path, int waitMs = kLongestWaitMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return m_fd >= 0; }
    // Why the lock was not taken although a lock file is there (LockHeld, LockNotOurs); no fault
    // when it is held, or when no lock file could be made.
    const FileFault& failure() const { return m_failure; }

private:
    int m_fd = -1;
    FileFault m_failure;
};
