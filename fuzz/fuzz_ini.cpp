// libFuzzer target: the settings reader and writer on any file contents. A write must keep
// the file readable and make the written value the one that is read back.
#include "core/settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // In memory where the system has it: every write is synced, which a disk makes slow.
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/lucebox-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/lucebox-fuzz-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const IniFile ini(path);
    for (const char* section : {"CONFIGURATION", "LANGUAGE", "English"}) {
        (void)ini.readString(QLatin1String(section), QStringLiteral("LANGUAGE_NAME1"));
        (void)ini.readInt(QLatin1String(section), QStringLiteral("BAUDRATE"), 9600);
    }
    if (ini.writeString(QStringLiteral("CONFIGURATION"), QStringLiteral("SERIAL_PORT"), QStringLiteral("/dev/ttyS0")) &&
        ini.readString(QStringLiteral("CONFIGURATION"), QStringLiteral("SERIAL_PORT")) != QLatin1String("/dev/ttyS0"))
        std::abort();
    return 0;
}
