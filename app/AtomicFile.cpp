/*
 * Writes through QSaveFile, so the target is replaced only when commit() succeeds; a step that
 * fails puts errorString() into reason, if given, and leaves the old file untouched.
 */
#include "app/AtomicFile.h"

#include <QSaveFile>

bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason) *reason = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (reason) *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (reason) *reason = file.errorString();
        return false;
    }
    return true;
}
