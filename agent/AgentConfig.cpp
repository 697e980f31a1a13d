#include "agent/AgentConfig.h"

#include "core/base/BoundedRead.h"
#include "core/fleet/FleetTopics.h"

#include <QHash>
#include <QSet>

#include <algorithm>

const AgentSign* AgentConfig::sign(const QString& name) const
{
    for (const AgentSign& s : signs)
        if (s.name == name) return &s;
    return nullptr;
}

bool parseAgentConfig(const QString& text, AgentConfig& out, QList<ConfigFault>& faults)
{
    AgentConfig c;
    const int faultsBefore = int(faults.size());
    bool haveBroker = false, haveSite = false;
    QList<QPair<int, QPair<QString, QStringList>>> groupLines;  // line, name, members
    QHash<QString, qsizetype> signIndex;                        // a site may have many thousands
    auto fault = [&faults](int line, const QString& why) { faults.append({line, why}); };
    const QStringList lines = text.split(u'\n');
    for (int n = 1; n <= lines.size(); ++n) {
        QString line = lines[n - 1];
        const qsizetype hash = line.indexOf(u'#');
        if (hash >= 0) line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty()) continue;
        // A NUL or another control would be cut or misread where the value is used (a port's path).
        if (std::any_of(line.begin(), line.end(),
                        [](QChar ch) { return (ch.unicode() < 0x20 && ch != u'\t') || ch.unicode() == 0x7f; })) {
            fault(n, QStringLiteral("the line holds a control character"));
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            fault(n, QStringLiteral("\"%1\" is not \"key = value\"").arg(line));
            continue;
        }
        const QStringList key = line.left(eq).simplified().split(u' ');
        const QString value = line.mid(eq + 1).trimmed();
        const QString& name = key[0];
        if (key.size() == 2 && (name == QLatin1String("sign") || name == QLatin1String("group"))) {
            if (!isTopicName(key[1])) {
                fault(
                    n,
                    QStringLiteral("%1 name \"%2\" may hold only letters, digits, '-', '_' and '.'").arg(name, key[1]));
            } else if (name == QLatin1String("sign")) {
                if (value.isEmpty()) fault(n, QStringLiteral("sign %1 has no port").arg(key[1]));
                else if (signIndex.contains(key[1])) fault(n, QStringLiteral("sign %1 is named twice").arg(key[1]));
                else {
                    signIndex.insert(key[1], c.signs.size());
                    c.signs.append({key[1], value, {}});
                }
            } else {
                groupLines.append({n, {key[1], value.split(u' ', Qt::SkipEmptyParts)}});
            }
            continue;
        }
        if (key.size() != 1) {
            fault(n, QStringLiteral("unknown setting \"%1\"").arg(line.left(eq).trimmed()));
            continue;
        }
        if (value.isEmpty()) {
            fault(n, QStringLiteral("%1 has no value").arg(name));
            continue;
        }
        if (name == QLatin1String("broker")) {
            QString why;
            if (const auto b = parseBrokerAddress(value, &why)) {
                c.broker = *b;
                haveBroker = true;
            } else {
                fault(n, QStringLiteral("broker: %1").arg(why));
            }
        } else if (name == QLatin1String("ca-file")) {
            c.caFile = value;
        } else if (name == QLatin1String("cert-file")) {
            c.certFile = value;
        } else if (name == QLatin1String("key-file")) {
            c.keyFile = value;
        } else if (name == QLatin1String("user")) {
            c.user = value;
        } else if (name == QLatin1String("password-file")) {
            c.passwordFile = value;
        } else if (name == QLatin1String("site")) {
            if (!isTopicName(value))
                fault(n, QStringLiteral("site \"%1\" may hold only letters, digits, '-', '_' and '.'").arg(value));
            c.site = value;
            haveSite = true;
        } else if (name == QLatin1String("prefix")) {
            if (value.contains(u'+') || value.contains(u'#') || value.startsWith(u'/') || value.endsWith(u'/'))
                fault(n, QStringLiteral("prefix \"%1\" may not hold '+' or '#' or start or end with '/'").arg(value));
            c.prefix = value;
        } else if (name == QLatin1String("state-dir")) {
            c.stateDir = value;
        } else if (name == QLatin1String("keepalive")) {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            if (!ok || seconds < 5 || seconds > 3600) fault(n, QStringLiteral("keepalive is seconds from 5 to 3600"));
            else c.keepAliveSeconds = seconds;
        } else {
            fault(n, QStringLiteral("unknown setting \"%1\"").arg(name));
        }
    }
    QSet<QString> groupNames;
    for (const auto& [n, group] : groupLines) {
        const auto& [name, members] = group;
        if (groupNames.contains(name)) {
            fault(n, QStringLiteral("group %1 is named twice").arg(name));
            continue;
        }
        if (members.isEmpty()) fault(n, QStringLiteral("group %1 has no signs").arg(name));
        c.groups << name;
        groupNames.insert(name);
        for (const QString& member : members) {
            const auto at = signIndex.constFind(member);
            if (at == signIndex.constEnd()) {
                fault(n, QStringLiteral("group %1 names sign %2, which no sign line names").arg(name, member));
                continue;
            }
            QStringList& groups = c.signs[*at].groups;
            if (groups.isEmpty() || groups.last() != name) groups << name;  // a member named twice is in once
        }
    }
    if (!haveBroker) fault(0, QStringLiteral("no broker is named (broker = mqtt://HOST:PORT)"));
    if (!haveSite) fault(0, QStringLiteral("no site is named (site = NAME)"));
    if (c.signs.isEmpty()) fault(0, QStringLiteral("no sign is named (sign NAME = PORT)"));
    if (!c.passwordFile.isEmpty() && c.user.isEmpty()) fault(0, QStringLiteral("a password file without a user"));
    if ((!c.caFile.isEmpty() || !c.certFile.isEmpty()) && !c.broker.tls)
        fault(0, QStringLiteral("certificate files are for an mqtts:// broker"));
    if (c.certFile.isEmpty() != c.keyFile.isEmpty()) fault(0, QStringLiteral("cert-file and key-file go together"));
    out = c;
    return faults.size() == faultsBefore;
}

bool readAgentConfig(const QString& path, AgentConfig& out, QList<ConfigFault>& faults)
{
    QByteArray text;
    QString why;
    bool tooLarge = false;
    if (!readBoundedFile(path, kLargestAgentConfig, QStringLiteral("a configuration"), text, &why, &tooLarge)) {
        faults.append({0, tooLarge ? QStringLiteral("%1 is larger than a configuration can be (%2 bytes)")
                                         .arg(path)
                                         .arg(kLargestAgentConfig)
                                   : QStringLiteral("%1 cannot be read: %2").arg(path, why)});
        return false;
    }
    return parseAgentConfig(QString::fromUtf8(text), out, faults);
}
