#pragma once
// The number of files a process may hold open. Many signs at once each hold a line (and their
// threads and pipes more): the soft limit, often 1024, is raised to the hard one at start, and a
// run that would still not fit is refused in words before it begins.
#include <QtGlobal>

// Raises the soft limit of open files to the hard limit; returns the limit now in force.
qint64 raiseOpenFileLimit();

// The open files a run on this many signs at once needs (its lines, the program's own files).
qint64 openFilesNeededFor(qint64 signs);
