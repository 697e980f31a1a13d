/*
 * Turns the text of the agent's settings into an AgentConfig and gathers what is wrong with it as
 * faults with line numbers, so one run can report several mistakes. Parsing takes two passes: the
 * first reads the lines in order and sets aside groups and line settings, the second ties those to
 * the signs once all the signs are known, and checks between settings come last. Reading from disk
 * is a bounded read in front of the same parser. A fault is worded only when it is to be shown, in
 * the language section the caller names.
 */
#include "agent/AgentConfig.h"

#include "core/base/BoundedRead.h"
#include "core/fleet/FleetTopics.h"
#include "core/settings/FileMessages.h"

#include <QHash>
#include <QSet>

#include <algorithm>

// Gives a pointer into the signs list, so it holds only while that list is unchanged; an unknown
// name gives null.
const AgentSign* AgentConfig::sign(const QString& name) const
{
    for (const AgentSign& s : signs)
        if (s.name == name) return &s;
    return nullptr;
}

// Faults are added to whatever the list already holds, and the result is true only when this call
// added none. The parsed settings go to out even when there are faults, so a caller must look at
// the result before using them.
bool parseAgentConfig(const QString& text, AgentConfig& out, QList<ConfigFault>& faults)
{
    AgentConfig c;
    const int faultsBefore = int(faults.size());
    bool haveBroker = false, haveSite = false;
    // Held back until the last line is read, so a group or a line setting may stand above the sign
    // it names.
    QList<QPair<int, QPair<QString, QStringList>>> groupLines;             // line, name, members
    QHash<QString, qsizetype> signIndex;                                   // a site may have many thousands
    QList<QPair<int, QPair<QString, QPair<QString, QString>>>> lineLines;  // line, sign ("" the site's), key, value
    auto fault = [&faults](int line, MessageKey key, QStringList values = {}) {
        faults.append({line, UserMessage(key, std::move(values))});
    };
    const QStringList lines = text.split(u'\n');
    for (int n = 1; n <= lines.size(); ++n) {
        QString line = lines[n - 1];
        // A # starts a comment anywhere in a line, so no value can contain one. Trimming
        // afterwards also drops the carriage return of a file with CRLF line ends, which the
        // control character check would otherwise refuse.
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
        // Only the first = divides the line, so a value may hold more of them.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            fault(n, MessageKey::ConfigNotKeyValue, {line});
            continue;
        }
        // Runs of spaces and tabs in the key count as one space: "sign   north" gives "sign" and
        // "north". With nothing before the = the split still gives one empty word, so key[0]
        // exists.
        const QStringList key = line.left(eq).simplified().split(u' ');
        const QString value = line.mid(eq + 1).trimmed();
        const QString& name = key[0];
        // The line settings and the height, the site's or a sign's.
        const bool lineSetting = name == QLatin1String("baud") || name == QLatin1String("timeout") ||
                                 name == QLatin1String("attempts") || name == QLatin1String("height");
        // The second word is the sign, and value(1) gives an empty string when there is none:
        // "baud = 9600" is kept for the site, "baud north = 9600" for north. With three words the
        // line goes on to be refused as unknown.
        if (lineSetting && key.size() <= 2) {
            lineLines.append({n, {key.value(1), {name, value}}});
            continue;
        }
        if (key.size() == 2 && (name == QLatin1String("sign") || name == QLatin1String("group"))) {
            if (!isTopicName(key[1])) {
                fault(n, MessageKey::ConfigBadName, {name, key[1]});
            } else if (name == QLatin1String("sign")) {
                if (value.isEmpty()) fault(n, MessageKey::ConfigNoPort, {key[1]});
                else if (signIndex.contains(key[1])) fault(n, MessageKey::ConfigSignTwice, {key[1]});
                else {
                    // The index is taken before the append, so it is the new sign's place. A place
                    // stays right as the list grows, where a pointer could be left dangling.
                    signIndex.insert(key[1], c.signs.size());
                    c.signs.append({key[1], value, {}, {}});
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
            // Set for a badly formed name too, so that one mistake isn't reported again as a
            // missing site.
            haveSite = true;
        } else if (name == QLatin1String("prefix")) {
            if (value.contains(u'+') || value.contains(u'#') || value.startsWith(u'/') || value.endsWith(u'/'))
                fault(n, MessageKey::ConfigBadPrefix, {value});
            c.prefix = value;
        } else if (name == QLatin1String("state-dir")) {
            c.stateDir = value;
        } else if (name == QLatin1String("field-interval")) {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            // A number out of range leaves the earlier value standing; a good one given twice
            // counts as last written.
            if (!ok || seconds < 1 || seconds > 3600) fault(n, MessageKey::ConfigBadNumber, {name, "1", "3600"});
            else c.fieldIntervalSeconds = seconds;
        } else if (name == QLatin1String("discovery")) {
            if (value != QLatin1String("on") && value != QLatin1String("off"))
                fault(n, MessageKey::ConfigBadSwitch, {name});
            c.discovery = value == QLatin1String("on");
        } else if (name == QLatin1String("discovery-prefix")) {
            if (value.contains(u'+') || value.contains(u'#') || value.startsWith(u'/') || value.endsWith(u'/'))
                fault(n, MessageKey::ConfigBadPrefix, {value});
            c.discoveryPrefix = value;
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
        // A second line for the same group is refused whole: its members are not joined to the
        // first's.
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
            // Looking at the last name is enough, because group names are unique here and a
            // group's members are handled in one go. In "group hall = a b a" the second a finds
            // hall at the end of its list and adds nothing.
            QStringList& groups = c.signs[*at].groups;
            if (groups.isEmpty() || groups.last() != name) groups << name;  // a member named twice is in once
        }
    }
    for (const auto& [n, setting] : lineLines) {
        const auto& [who, keyValue] = setting;
        const auto& [key, value] = keyValue;
        // The pointer stays good because no sign is added from here on. What is set on a sign
        // stays apart from the site's, so the agent can prefer the sign's own value and fall back
        // to the site's.
        SignLine* line = &c.line;
        if (!who.isEmpty()) {
            const auto at = signIndex.constFind(who);
            if (at == signIndex.constEnd()) {
                fault(n, MessageKey::ConfigUnknownSign, {key, who});
                continue;
            }
            line = &c.signs[*at].line;
        }
        bool ok = false;
        // Read in 64 bits and narrowed only after the range check: 4294967297 is refused, where
        // narrowing first would make it 1.
        const qint64 v = value.toLongLong(&ok);
        if (key == QLatin1String("height")) {
            if (!ok || (v != 12 && v != 16)) fault(n, MessageKey::ConfigBadHeight, {key});
            else line->height = int(v);
        } else if (key == QLatin1String("baud")) {
            if (!ok || v < 50 || v > 4000000) fault(n, MessageKey::ConfigBadNumber, {key, "50", "4000000"});
            else line->baudRate = std::uint32_t(v);
        } else if (key == QLatin1String("timeout")) {
            if (!ok || v < 1 || v > 60000) fault(n, MessageKey::ConfigBadNumber, {key, "1", "60000"});
            else line->timeoutMs = std::uint32_t(v);
        } else {
            if (!ok || v < 1 || v > 100) fault(n, MessageKey::ConfigBadNumber, {key, "1", "100"});
            else line->attempts = std::uint32_t(v);
        }
    }
    if (!haveBroker) fault(0, MessageKey::ConfigNoBroker);
    if (!haveSite) fault(0, MessageKey::ConfigNoSite);
    if (c.signs.isEmpty()) fault(0, MessageKey::ConfigNoSign);
    if (!c.passwordFile.isEmpty() && c.user.isEmpty()) fault(0, MessageKey::ConfigPasswordNoUser);
    // Checked after the whole text, since the broker line may come below the certificate lines.
    if ((!c.caFile.isEmpty() || !c.certFile.isEmpty()) && !c.broker.tls) fault(0, MessageKey::ConfigCertNoTls);
    // True when exactly one of the two is given; both or neither passes.
    if (c.certFile.isEmpty() != c.keyFile.isEmpty()) fault(0, MessageKey::ConfigCertKey);
    out = c;
    return faults.size() == faultsBefore;
}

bool readAgentConfig(const QString& path, AgentConfig& out, QList<ConfigFault>& faults)
{
    QByteArray text;
    FileFault fault;
    // When the file can't be read, out stays as it was and the single fault carries the reason.
    if (!readBoundedFile(path, kLargestAgentConfig, text, &fault)) {
        faults.append({0, fileMessage(MessageKey::ConfigNotRead, {path}, fault)});
        return false;
    }
    return parseAgentConfig(QString::fromUtf8(text), out, faults);
}

QString configFaultLine(const QString& section, const QString& path, const ConfigFault& fault)
{
    // The inner message is worded first, then placed as a value in the sentence that names the
    // path, both in the same section's language.
    const QString text = messageLine(section, fault.message);
    return messageLine(section, fault.line > 0
                                    ? UserMessage(MessageKey::ConfigFaultAt, {path, QString::number(fault.line), text})
                                    : UserMessage(MessageKey::ConfigFaultOf, {path, text}));
}
