/*
 * Lists the signs that a broker's messages describe, once or live. runFleet subscribes, connects
 * and feeds each message to a FleetModel, waits until the messages go quiet, and prints the rows
 * as a table or as JSON. The flag gathered parts the two phases: before it is set, messages only
 * update the model; afterwards each changed row goes through show. The map shown keeps what show
 * last printed for a sign, so a repeated state prints nothing.
 */
#include "cli/FleetView.h"

#include "cli/BrokerOptions.h"
#include "core/fleet/FleetModel.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// The retained messages come at once after subscribing; the view is complete when none came
// for a moment.
constexpr int kQuietMs = 500;
// The limit for a broker that never goes quiet: messages arriving every 100 ms would keep
// restarting the 500 ms wait, so after 5 seconds the view is printed with what has come.
constexpr int kLongestGatherMs = 5000;

// Shortened for the table's columns, where "-" marks a missing hash; rowJson writes the whole
// hash.
QString shortSha(const QString& sha) { return sha.isEmpty() ? QStringLiteral("-") : sha.left(12); }
// UTC for the JSON, while printRow shows the clock in local time. An invalid time gives an empty
// string.
QString timeText(const QDateTime& t) { return t.isValid() ? t.toUTC().toString(Qt::ISODate) : QString(); }

// Decides what --problems lets through: a row with any other standing is left out.
bool isProblem(const FleetModel::Row& r)
{
    return r.standing == FleetModel::Standing::Behind || r.standing == FleetModel::Standing::Failed ||
           r.standing == FleetModel::Standing::Offline;
}

// A row may have no state, and its fields then get empty texts, zeros or "-", so a reader finds
// the same keys in each object. Only "from" can be absent. The result also serves show as the test
// for a change, so a field added here makes --watch print a row when that field changes.
QJsonObject rowJson(const FleetModel::Row& r)
{
    QJsonObject row;
    row[QStringLiteral("site")] = r.site;
    row[QStringLiteral("sign")] = r.sign;
    row[QStringLiteral("online")] = r.siteStatus == QLatin1String("online");
    row[QStringLiteral("applied")] = r.state ? r.state->appliedSha256 : QString();
    row[QStringLiteral("desired")] = r.desiredSha;
    row[QStringLiteral("same")] = r.standing == FleetModel::Standing::Same;
    row[QStringLiteral("standing")] = FleetModel::standingWord(r.standing);
    row[QStringLiteral("entry")] = r.entry;
    // Tells where the desired image comes from: "sign" for the sign's own, otherwise the name of
    // the group.
    if (r.desiredSource)
        row[QStringLiteral("from")] = r.desiredSource->own() ? QStringLiteral("sign") : r.desiredSource->group;
    row[QStringLiteral("result")] = r.state ? r.state->result : QStringLiteral("-");
    row[QStringLiteral("message")] = r.state ? r.state->message : QString();
    row[QStringLiteral("frames")] = r.state ? r.state->frames : 0;
    row[QStringLiteral("retries")] = r.state ? r.state->retries : 0;
    row[QStringLiteral("time")] = r.state ? timeText(r.state->time) : QString();
    row[QStringLiteral("seen")] = r.state ? timeText(r.state->seen) : QString();
    row[QStringLiteral("clockSet")] = r.state ? timeText(r.state->clockSet) : QString();
    row[QStringLiteral("groups")] = QJsonArray::fromStringList(r.state ? r.state->groups : QStringList());
    row[QStringLiteral("agent")] = r.state ? r.state->agent : QString();
    return row;
}

void printRow(const FleetModel::Row& r)
{
    const QString agent = r.siteStatus.isEmpty() ? QStringLiteral("unknown") : r.siteStatus;
    const QString clock = r.state && r.state->clockSet.isValid() ? r.state->clockSet.toLocalTime().toString(Qt::ISODate)
                                                                 : QStringLiteral("-");
    // Names, statuses and states come from other parties: nothing in them reaches the terminal
    // as a control.
    std::printf("%-25s %-8s %-13s %-13s %-8s %-12s %-16s %s\n", qPrintable(escapedForTerminal(r.key())),
                qPrintable(escapedForTerminal(agent)),
                qPrintable(escapedForTerminal(shortSha(r.state ? r.state->appliedSha256 : QString()))),
                qPrintable(escapedForTerminal(shortSha(r.desiredSha))),
                qPrintable(FleetModel::standingWord(r.standing)),
                qPrintable(escapedForTerminal(r.entry.isEmpty() ? QStringLiteral("-") : r.entry)),
                qPrintable(escapedForTerminal(r.state ? r.state->result : QStringLiteral("-"))), qPrintable(clock));
    // Only the first line of the message is printed, indented by the width of the name column, so
    // a long report takes one extra line at most; the JSON has all of it.
    if (r.state && !r.state->message.isEmpty())
        std::printf("%-25s %s\n", "", qPrintable(escapedForTerminal(r.state->message.section(u'\n', 0, 0))));
}

void printSummary(const FleetModel::Summary& s)
{
    std::printf("%d of %d sites online; %d signs: %d same, %d behind, %d failed, %d offline, %d unknown\n",
                s.sitesOnline, s.sites, s.signs, s.same, s.behind, s.failed, s.offline, s.unknown);
}

}  // namespace

int runFleet(const QStringList& args)
{
    CommandLine cl(QStringLiteral(
        "lucebox-cli fleet --broker URL [--json] [--problems] [--watch] [--user USER] [--password-file FILE]\n"
        "       [--ca-file FILE] [--cert-file FILE --key-file FILE] [--prefix PREFIX]"));
    const BrokerOptions brokerOptions;
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption problems(QStringLiteral("problems"));
    const QCommandLineOption watch(QStringLiteral("watch"));
    cl.parser().addOptions({json, problems, watch});
    brokerOptions.addTo(cl);
    if (!cl.parse(args, 0)) return cl.helped() ? kExitOk : kExitUsage;
    UserMessage why;
    MqttClient::Options o;
    FleetTopics topics;
    if (const int status = brokerOptions.read(cl, o, topics); status != kExitOk) return status;
    const bool asJson = cl.parser().isSet(json);
    const bool onlyProblems = cl.parser().isSet(problems);
    const bool watching = cl.parser().isSet(watch);

    MqttClient mqtt(o);
    FleetModel model(topics);
    QElapsedTimer lastMessage;
    lastMessage.start();
    bool gathered = false;
    QHash<QString, QByteArray> shown;  // a watched row as last printed
    auto show = [&](const FleetModel::Row& r) {
        // A row printed before is let through even when it is no problem now. With --problems
        // --watch a sign that goes from Behind to Same therefore gets one more line, and the user
        // sees that it recovered.
        if (onlyProblems && !isProblem(r) && !shown.contains(r.key())) return;
        const QByteArray line = QJsonDocument(rowJson(r)).toJson(QJsonDocument::Compact);
        // The compact JSON is compared in both output forms. A change in retries alone thus prints
        // the table row again, although the table has no column for it.
        if (shown.value(r.key()) == line) return;
        shown[r.key()] = line;
        if (asJson) std::printf("%s\n", line.constData());
        else printRow(r);
        // Output into a pipe is buffered in blocks; without the flush a live line could wait there
        // for a long time.
        std::fflush(stdout);
    };
    // Each message restarts the quiet timer, also one that changes no row. The handler uses the
    // locals of runFleet by reference, so they must live as long as messages can arrive.
    QObject::connect(&mqtt, &MqttClient::messageReceived, [&](const QString& topic, const QByteArray& body, bool) {
        lastMessage.restart();
        const QStringList changed = model.take(topic, body, QDateTime::currentDateTimeUtc());
        if (!gathered) return;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QString& key : changed)
            if (const std::optional<FleetModel::Row> r = model.row(key, now)) show(*r);
    });
    // The handler and the patterns are in place before connecting, so the first retained messages
    // find them ready.
    for (const QString& pattern : model.subscriptions()) mqtt.subscribe(pattern);
    if (!connectToBroker(mqtt, o.broker, &why)) {
        printMessage(why);
        return kExitNoPort;
    }
    // Time spent on connecting must not count as quiet: after a connect of 600 ms the wait below
    // would end at once, with no message gathered.
    lastMessage.restart();
    waitUntil([&] { return lastMessage.elapsed() >= kQuietMs; }, QDeadlineTimer(kLongestGatherMs));

    const QList<FleetModel::Row> rows = model.rows(QDateTime::currentDateTimeUtc());
    // Summed over all rows before the filter below, so the totals cover the healthy signs even
    // with --problems.
    const FleetModel::Summary summary = FleetModel::summarize(rows);
    QJsonArray list;
    if (!asJson)
        std::printf("%-25s %-8s %-13s %-13s %-8s %-12s %-16s %s\n", "SIGN", "AGENT", "APPLIED", "DESIRED", "SAME",
                    "ENTRY", "RESULT", "CLOCK SET");
    for (const FleetModel::Row& r : rows) {
        if (onlyProblems && !isProblem(r)) continue;
        if (watching) {
            // The first listing goes through show as well, which fills the map that later messages
            // are compared with; printed directly, unchanged rows would appear a second time.
            show(r);
            continue;
        }
        if (asJson) list.append(rowJson(r));
        else printRow(r);
    }
    // A single listing as JSON is one indented array, so an empty fleet still gives a valid
    // document. With --watch there is no array, just one compact object for each line.
    if (!watching) {
        if (asJson) std::printf("%s\n", QJsonDocument(list).toJson(QJsonDocument::Indented).constData());
        else printSummary(summary);
        return kExitOk;
    }
    if (!asJson) printSummary(summary);
    std::fflush(stdout);
    // Live from here: a line for each sign whose row changes, until Ctrl+C.
    gathered = true;
    waitUntil([] { return false; }, QDeadlineTimer(QDeadlineTimer::Forever));
    return kExitOk;
}
