/*
 * Gathers the list of ports a command works on: the --port values, then the lines of --ports-file,
 * then the configured port if the list is still empty. The list is complete only when the result
 * is true.
 */
#include "cli/LinkOptions.h"

#include "core/base/BoundedRead.h"
#include "core/settings/FileMessages.h"

namespace {

// A line for each of thousands of signs is far below this.
constexpr qint64 kLargestPortsFile = 1024 * 1024;

}  // namespace

bool portsOf(CommandLine& cl, const LinkOptions& o, const Configuration& configuration, QStringList& ports)
{
    ports = cl.parser().values(o.port);
    if (cl.parser().isSet(o.portsFile)) {
        const QString path = cl.parser().value(o.portsFile);
        QByteArray text;
        FileFault fault;
        if (!readBoundedFile(path, kLargestPortsFile, text, &fault)) {
            printMessage(fileMessage(MessageKey::FileNotRead, {path}, fault));
            return false;
        }
        // trimmed also removes the "\r" of Windows line ends, so "/dev/ttyUSB0\r" names the same
        // port as "/dev/ttyUSB0".
        for (const QByteArray& raw : text.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (!line.isEmpty() && !line.startsWith(u'#')) ports << line;
        }
    }
    if (ports.isEmpty()) ports << configuration.serialPort;  // may be "": no port chosen
    // A port named twice stays once, at its first place.
    ports.removeDuplicates();
    return true;
}
