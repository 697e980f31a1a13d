#pragma once
// Writing a whole file so that a failure never destroys what was there: the bytes go to a
// temporary file beside the target, which is then renamed over it.
#include <QByteArray>
#include <QString>

// Returns true when the file now holds exactly data; otherwise false with the system's reason.
bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* reason = nullptr);
