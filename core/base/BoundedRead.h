#pragma once
// Reading a whole file that must stay small (a settings file, a project, a list of ports): it must
// be a regular file (a FIFO or a device is refused at once, never waited on); a file over the
// limit is refused by its size before anything is read, and one that grows meanwhile or does not
// say its size (/proc) is read no further than the limit.
#include "core/base/FileFault.h"

#include <QByteArray>

// True with the file's bytes in data; otherwise false with fault (TooLarge with the limit, the
// system's errno, NotRegular). noFollow refuses a symbolic link (a program's own state files are
// never links).
bool readBoundedFile(const QString& path, qint64 limit, QByteArray& data, FileFault* fault = nullptr,
                     bool noFollow = false);

// The limit as people read it: "4 MiB", "512 KiB".
QString sizeLimitText(qint64 bytes);
