/*
 * Publishes one payload through a broker and, when asked to wait, turns the states the signs
 * report into a table or JSON and an exit status. The message handler fills two maps, one of sign
 * states and one of site statuses; the wait reads the first and the report reads both.
 * Subscriptions are asked for before connecting and the payload goes out after that, so that a
 * sign's quick answer is not missed. The caller's two tests, about and done, decide which states
 * count.
 */
#include "cli/PublishWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>

namespace {

// Keeps site and sign beside the state, so the report can look up the site's status without
// splitting the map key again.
struct Reported {
    QString site, sign;
    SignState state;
};

}  // namespace

int publishAndReport(const MqttClient::Options& o, const FleetTopics& topics, const PublishTarget& target,
                     const QString& topic, const QByteArray& payload, const PublishWait& wait)
{
    const bool group = target.group;
    MqttClient mqtt(o);
    QMap<QString, Reported> states;  // by SITE/SIGN
    QMap<QString, QString> siteStatus;
    // Topics are cut by the length of the prefix and its slash, so a prefix with slashes of its
    // own still works: with prefix a/b, the topic a/b/hall/door/state leaves hall, door and state.
    QObject::connect(&mqtt, &MqttClient::messageReceived, [&](const QString& t, const QByteArray& body, bool) {
        const QStringList parts = t.mid(topics.prefix.size() + 1).split(u'/');
        if (parts.size() == 2 && parts[1] == QLatin1String("status")) {
            siteStatus[parts[0]] = QString::fromUtf8(body).trimmed();
            return;
        }
        SignState state;
        if (parts.size() != 3 || parts[2] != QLatin1String("state") || !SignState::fromJson(body, state)) return;
        // A group's signs are known only by the groups their states name; a single sign is matched
        // by its topic.
        if (group ? !state.groups.contains(target.name) : (parts[0] != target.site || parts[1] != target.name)) return;
        states.insert(parts[0] + u'/' + parts[1], {parts[0], parts[1], state});
    });
    if (wait.waitSeconds > 0) {
        mqtt.subscribe(group ? topics.prefix + QStringLiteral("/+/+/state")
                             : topics.signState(target.site, target.name));
        mqtt.subscribe(group ? topics.prefix + QStringLiteral("/+/status") : topics.siteStatus(target.site));
    }
    UserMessage why;
    if (!connectToBroker(mqtt, o.broker, &why)) {
        printMessage(why);
        return kExitNoPort;
    }
    if (!publishDelivered(mqtt, topic, payload, wait.retained)) {
        printError(QStringLiteral("broker %1 did not take the %2").arg(o.broker.toString(), wait.what));
        return kExitLinkFailed;
    }
    if (wait.waitSeconds == 0) return kExitOk;

    // The states of the signs: those that report what was published, and (for a group) every sign
    // known to be in it.
    auto finished = [&](const Reported& r) { return wait.about(r.state) && wait.done(r.state); };
    // While no state is heard the wait goes on, or it would end before the first answer.
    waitUntil(
        [&] {
            if (states.isEmpty()) return false;
            for (const Reported& r : states)
                if (!finished(r)) return false;
            return true;
        },
        QDeadlineTimer(qint64(wait.waitSeconds) * 1000));
    // A single sign that stayed silent still gets a row, from a default state.
    if (!group && states.isEmpty())
        states.insert(target.site + u'/' + target.name, {target.site, target.name, SignState()});
    int worst = kExitOk;
    QJsonArray rows;
    if (!wait.json) std::printf("%-25s %-16s %-14s %s\n", "SIGN", "RESULT", "ATTEMPTS", "TIME");
    for (const Reported& r : states) {
        const bool heard = wait.about(r.state);
        const QString site = siteStatus.value(r.site);
        // Only an unfinished sign can be called offline: one that finished before its agent went
        // away keeps its own result.
        const bool offline = !finished(r) && (site == QLatin1String("offline") || site == QLatin1String("0"));
        const QString result = offline ? QStringLiteral("agent offline")
                               : heard ? r.state.result
                                       : QStringLiteral("no answer");
        // A sign still on its way (a notification waiting its turn) is not done.
        const int status =
            heard && !offline ? (finished(r) ? r.state.status : std::max(r.state.status, 1)) : kExitLinkFailed;
        // The worst sign decides the exit status. A sign heard but unfinished with status 0 counts
        // as 1; a silent or offline one counts as a failed link.
        worst = std::max(worst, status);
        const QString name = r.site + u'/' + r.sign;
        const QString said = offline ? QStringLiteral("the agent of %1 is offline").arg(r.site)
                             : heard ? r.state.message
                                     : QStringLiteral("no state in %1 s").arg(wait.waitSeconds);
        if (wait.json) {
            QJsonObject row;
            row[QStringLiteral("sign")] = name;
            row[QStringLiteral("result")] = result;
            row[QStringLiteral("status")] = status;
            row[QStringLiteral("frames")] = heard ? r.state.frames : 0;
            row[QStringLiteral("retries")] = heard ? r.state.retries : 0;
            row[QStringLiteral("seconds")] = heard ? r.state.seconds : 0.0;
            row[QStringLiteral("message")] = said;
            rows.append(row);
        } else {
            const QString attempts = heard && r.state.retries > 0
                                         ? QStringLiteral("%1 (%2 retries)").arg(r.state.frames).arg(r.state.retries)
                                         : QString::number(heard ? r.state.frames : 0);
            std::printf("%-25s %-16s %-14s %.2f s\n", qPrintable(escapedForTerminal(name)),
                        qPrintable(escapedForTerminal(result)), qPrintable(attempts), heard ? r.state.seconds : 0.0);
        }
        if (!said.isEmpty())
            printError(QStringLiteral("%1: %2").arg(escapedForTerminal(name), escapedForTerminal(said)));
    }
    if (wait.json) std::printf("%s\n", QJsonDocument(rows).toJson(QJsonDocument::Indented).constData());
    return worst;
}
