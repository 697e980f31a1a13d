#pragma once
// Reading a whole file that must stay small (a settings file, a project, a list of ports): it must
// be a regular file (a FIFO or a device is refused at once, never waited on); a file over the
// limit is refused by its size before anything is read, and one that grows meanwhile or does not
// say its size (/proc) is read no further than the limit. The reason names the limit.
#include <QByteArray>
#include <QString>

// True with the file's bytes in data; otherwise false with why ("it is larger than 4 MiB, the
// most a project may be", or the system's reason), and tooLarge set when the size was the fault.
// what names the kind of file in the reason ("a project").
// noFollow refuses a symbolic link (a program's own state files are never links).
bool readBoundedFile(const QString& path, qint64 limit, const QString& what, QByteArray& data, QString* why,
                     bool* tooLarge = nullptr, bool noFollow = false);

// The limit as people read it: "4 MiB", "512 KiB".
QString sizeLimitText(qint64 bytes);
