#include "core/base/OpenFileLimit.h"

#include <sys/resource.h>

qint64 raiseOpenFileLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : qint64(limit.rlim_cur);
}

qint64 openFilesNeededFor(qint64 signs)
{
    // A line each (a device, or a socket to a serial server), and a margin for the program's own
    // files: its libraries, settings, project, pictures, fonts and terminal.
    return signs + 64;
}
