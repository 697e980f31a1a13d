#pragma once
// An exclusive lock between processes on a file's read-modify-write: flock on a hidden lock file
// beside it (".NAME.lock"), held while the object lives. Where no lock file can be made (a folder
// this user may not write) there is no lock, and the write that follows reports its own failure.
#include <QString>

class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
