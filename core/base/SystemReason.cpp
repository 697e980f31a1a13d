/*
 * Turns an errno value into the system's own text, or into a fixed key such as SYSTEM_ENOENT that
 * does not change with the locale as the text can.
 */
#include "core/base/SystemReason.h"

#include <cerrno>
#include <cstring>

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString systemReasonKey(int error)
{
    // The values that opening a port or a file, connecting, and writing commonly meet.
    static const struct {
        int value;
        const char* name;
    } kCommon[] = {
        {ENOENT, "ENOENT"},
        {EACCES, "EACCES"},
        {EPERM, "EPERM"},
        {ECONNREFUSED, "ECONNREFUSED"},
        {ETIMEDOUT, "ETIMEDOUT"},
        {EHOSTUNREACH, "EHOSTUNREACH"},
        {ENETUNREACH, "ENETUNREACH"},
        {ECONNRESET, "ECONNRESET"},
        {EPIPE, "EPIPE"},
        {EBUSY, "EBUSY"},
        {EIO, "EIO"},
        {ENOSPC, "ENOSPC"},
        {EDQUOT, "EDQUOT"},
        {EROFS, "EROFS"},
        {EISDIR, "EISDIR"},
        {ENOTDIR, "ENOTDIR"},
        {ENXIO, "ENXIO"},
        {ENODEV, "ENODEV"},
        {ENOTTY, "ENOTTY"},
        {EFBIG, "EFBIG"},
    };
    // Compares by value, because the numbers differ between platforms. A value outside the table
    // gives an empty string, so callers must be ready for no key.
    for (const auto& c : kCommon)
        if (c.value == error) return QStringLiteral("SYSTEM_") + QLatin1String(c.name);
    return QString();
}
