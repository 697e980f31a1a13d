#pragma once
// Opening a file that must be a regular file, for reading, without ever waiting on it: a FIFO, a
// device or a socket named where a file is expected is refused at once (opening a FIFO for
// reading blocks until someone writes to it), so no door of the programs hangs on such a name.
#include <QString>

// The descriptor (close-on-exec, blocking reads) of the regular file at path, or -1 with why set
// (the system's reason, or that it is not a regular file). noFollow refuses a symbolic link too.
int openRegularFile(const QString& path, QString* why, bool noFollow = false);

// Whether path names a regular file that can be opened for reading; otherwise false with why, as
// openRegularFile says it. For files another library opens by name (certificates, keys).
bool checkRegularFile(const QString& path, QString* why);
