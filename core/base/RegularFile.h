#pragma once
// Opening a file that must be a regular file, for reading, without ever waiting on it: a FIFO, a
// device or a socket named where a file is expected is refused at once (opening a FIFO for
// reading blocks until someone writes to it), so no door of the programs hangs on such a name.
#include "core/base/FileFault.h"

// The descriptor (close-on-exec, blocking reads) of the regular file at path, or -1 with fault
// set. noFollow refuses a symbolic link too.
int openRegularFile(const QString& path, FileFault* fault, bool noFollow = false);

// Whether path names a regular file that can be opened for reading; otherwise false with fault.
// For files another library opens by name (certificates, keys).
bool checkRegularFile(const QString& path, FileFault* fault);
