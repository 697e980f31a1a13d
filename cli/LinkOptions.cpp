#include "cli/LinkOptions.h"

#include <QFile>

bool portsOf(CommandLine& cl, const LinkOptions& o, const Configuration& configuration, QStringList& ports)
{
    ports = cl.parser().values(o.port);
    if (cl.parser().isSet(o.portsFile)) {
        const QString path = cl.parser().value(o.portsFile);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            printMessage(UserMessage(MessageKey::FileNotRead, {path}, file.errorString()));
            return false;
        }
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (!line.isEmpty() && !line.startsWith(u'#')) ports << line;
        }
    }
    if (ports.isEmpty()) ports << configuration.serialPort;  // may be "": no port chosen
    ports.removeDuplicates();
    return true;
}
