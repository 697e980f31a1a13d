#include "agent/AgentConfig.h"

#include "core/base/BoundedRead.h"
#include "core/fleet/FleetTopics.h"
#include "core/settings/FileMessages.h"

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
    auto fault = [&faults](int line, MessageKey key, QStringList values = {}) {
        faults.append({line, UserMessage(key, std::move(values))});
    };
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
            fault(n, MessageKey::ConfigControlCharacter);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            fault(n, MessageKey::ConfigNotKeyValue, {line});
            continue;
        }
        const QStringList key = line.left(eq).simplified().split(u' ');
        const QString value = line.mid(eq + 1).trimmed();
        const QString& name = key[0];
        if (key.size() == 2 && (name == QLatin1String("sign") || name == QLatin1String("group"))) {
            if (!isTopicName(key[1])) {
                fault(n, MessageKey::ConfigBadName, {name, key[1]});
            } else if (name == QLatin1String("sign")) {
                if (value.isEmpty()) fault(n, MessageKey::ConfigNoPort, {key[1]});
                else if (signIndex.contains(key[1])) fault(n, MessageKey::ConfigSignTwice, {key[1]});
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
            fault(n, MessageKey::ConfigUnknown, {line.left(eq).trimmed()});
            continue;
        }
        if (value.isEmpty()) {
            fault(n, MessageKey::ConfigNoValue, {name});
            continue;
        }
        if (name == QLatin1String("broker")) {
            UserMessage why;
            if (const auto b = parseBrokerAddress(value, &why)) {
                c.broker = *b;
                haveBroker = true;
            } else {
                UserMessage m(MessageKey::ConfigBroker);
                m.notes.push_back(why);
                faults.append({n, m});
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
            if (!isTopicName(value)) fault(n, MessageKey::ConfigBadName, {name, value});
            c.site = value;
            haveSite = true;
        } else if (name == QLatin1String("prefix")) {
            if (value.contains(u'+') || value.contains(u'#') || value.startsWith(u'/') || value.endsWith(u'/'))
                fault(n, MessageKey::ConfigBadPrefix, {value});
            c.prefix = value;
        } else if (name == QLatin1String("state-dir")) {
            c.stateDir = value;
        } else if (name == QLatin1String("keepalive")) {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            if (!ok || seconds < 5 || seconds > 3600) fault(n, MessageKey::ConfigBadKeepalive);
            else c.keepAliveSeconds = seconds;
        } else {
            fault(n, MessageKey::ConfigUnknown, {name});
        }
    }
    QSet<QString> groupNames;
    for (const auto& [n, group] : groupLines) {
        const auto& [name, members] = group;
        if (groupNames.contains(name)) {
            fault(n, MessageKey::ConfigGroupTwice, {name});
            continue;
        }
        if (members.isEmpty()) fault(n, MessageKey::ConfigGroupEmpty, {name});
        c.groups << name;
        groupNames.insert(name);
        for (const QString& member : members) {
            const auto at = signIndex.constFind(member);
            if (at == signIndex.constEnd()) {
                fault(n, MessageKey::ConfigGroupUnknownSign, {name, member});
                continue;
            }
            QStringList& groups = c.signs[*at].groups;
            if (groups.isEmpty() || groups.last() != name) groups << name;  // a member named twice is in once
        }
    }
    if (!haveBroker) fault(0, MessageKey::ConfigNoBroker);
    if (!haveSite) fault(0, MessageKey::ConfigNoSite);
    if (c.signs.isEmpty()) fault(0, MessageKey::ConfigNoSign);
    if (!c.passwordFile.isEmpty() && c.user.isEmpty()) fault(0, MessageKey::ConfigPasswordNoUser);
    if ((!c.caFile.isEmpty() || !c.certFile.isEmpty()) && !c.broker.tls) fault(0, MessageKey::ConfigCertNoTls);
    if (c.certFile.isEmpty() != c.keyFile.isEmpty()) fault(0, MessageKey::ConfigCertKey);
    out = c;
    return faults.size() == faultsBefore;
}

bool readAgentConfig(const QString& path, AgentConfig& out, QList<ConfigFault>& faults)
{
    QByteArray text;
    FileFault fault;
    if (!readBoundedFile(path, kLargestAgentConfig, text, &fault)) {
        faults.append({0, fileMessage(MessageKey::ConfigNotRead, {path}, fault)});
        return false;
    }
    return parseAgentConfig(QString::fromUtf8(text), out, faults);
}

QString configFaultLine(const QString& section, const QString& path, const ConfigFault& fault)
{
    const QString text = messageLine(section, fault.message);
    return messageLine(section, fault.line > 0
                                    ? UserMessage(MessageKey::ConfigFaultAt, {path, QString::number(fault.line), text})
                                    : UserMessage(MessageKey::ConfigFaultOf, {path, text}));
}
