#pragma once
// Why a file could not be opened, read or written, as the base layer knows it: the system's
// errno, or one of the programs' own rules (a size limit, a FIFO where a file belongs, a link
// another user may have planted, a lock held too long). The base layer words nothing:
// core/settings/FileMessages.h turns a fault into the words of a message.
#include <QString>

struct FileFault {
    enum Kind {
        None,
        System,              // error: the errno
        TooLarge,            // limit: the most bytes the file may have
        NotRegular,          // a FIFO, a device or a socket where a file belongs
        IsLink,              // a link where the program keeps files of its own
        LinkInSharedFolder,  // path: a link another user placed in folder, a sticky one open to all
        LinkInOthersFolder,  // path: a link in folder, a folder of another user's
        LockHeld,            // path: the lock file; limit: the milliseconds waited
        LockNotOurs,         // path: a lock file that is not a regular file of this user's
    };
    Kind kind = None;
    int error = 0;
    qint64 limit = 0;
    QString path;
    QString folder;

    static FileFault system(int errnoValue) { return {System, errnoValue, 0, QString(), QString()}; }
    explicit operator bool() const { return kind != None; }
};
