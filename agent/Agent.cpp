#include "agent/Agent.h"

#include "agent/Discovery.h"
#include "agent/NetworkProbe.h"
#include "agent/RecordWriter.h"
#include "core/base/AtomicFile.h"
#include "core/base/BoundedRead.h"
#include "core/link/DisplayRegistry.h"
#include "core/link/NetworkAddress.h"
#include "core/link/PortWatcher.h"
#include "core/schedule/ScheduleRunner.h"
#include "core/settings/FileMessages.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The retained contents have all come when none came for this long after a connection (at most
// kLongestSettleMs).
constexpr int kSettleQuietMs = 300;
constexpr int kLongestSettleMs = 3000;

// No list of first arrivals comes near this (a line for each content too far ahead or without a moment).
constexpr qint64 kLargestArrivals = 4 * 1024 * 1024;

// A port named by a registered simulated sign's name is that sign's link.
QString portPathOf(const QString& port)
{
    if (port.startsWith(u'/') || isNetworkAddress(port)) return port;
    // filePath() only joins the names, so a sign whose simulator is not there yet still gets its
    // path here.
    return QDir(simulatedDisplaysFolder()).filePath(port);
}

bool endsWith(const QString& topic, const char* suffix) { return topic.endsWith(QLatin1String(suffix)); }

}  // namespace

Agent::Agent(AgentConfig config, QString password, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_line(Configuration::read()), m_language(currentLanguageSection())
{
    m_topics.prefix = m_config.prefix;
    MqttClient::Options o;
    o.broker = m_config.broker;
    // The broker may take the user name as the client id (use_username_as_clientid): the agent
    // names itself so too, and only without a user by its site.
    o.clientId = m_config.user.isEmpty() ? QStringLiteral("lucebox-agent-%1").arg(m_config.site) : m_config.user;
    o.user = m_config.user;
    o.password = std::move(password);
    o.caFile = m_config.caFile;
    o.certFile = m_config.certFile;
    o.keyFile = m_config.keyFile;
    o.keepAliveSeconds = m_config.keepAliveSeconds;
    o.willTopic = m_topics.siteStatus(m_config.site);
    o.willPayload = "offline";
    // The broker sends nothing larger than the largest payload the agent takes (a schedule).
    o.maximumPacketSize = quint32(std::max(kLargestSchedulePayload, kLargestTextPayload) + kPacketOverhead);
    m_mqtt = std::make_unique<MqttClient>(o, this);
    m_records = std::make_unique<RecordWriter>();
    connect(m_mqtt.get(), &MqttClient::connected, this, &Agent::onConnected);
    connect(m_mqtt.get(), &MqttClient::connectionFailed, this, [this](const QString& reason) {
        emit logMessage(UserMessage(MessageKey::AgentBrokerFailed, {m_config.broker.toString()}, reason));
    });
    connect(m_mqtt.get(), &MqttClient::disconnected, this,
            [this](const QString& reason) { emit logMessage(UserMessage(MessageKey::AgentBrokerLost, {}, reason)); });
    connect(m_mqtt.get(), &MqttClient::messageReceived, this,
            [this](const QString& topic, const QByteArray& payload, bool) { onMessage(topic, payload); });
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        m_settling.invalidate();
        for (auto& sign : m_signs) serve(*sign);
    });

    for (const AgentSign& s : m_config.signs) {
        auto sign = std::make_unique<Sign>();
        sign->config = s;
        sign->portPath = portPathOf(s.port);
        sign->height = m_config.heightOf(s);
        sign->worker = new TransferWorker(this);
        sign->runner = new ScheduleRunner([this] { return now(); }, this);
        sign->noticeEnd = new QTimer(this);
        sign->noticeEnd->setSingleShot(true);
        sign->fieldWait = new QTimer(this);
        sign->fieldWait->setSingleShot(true);
        Sign* raw = sign.get();
        connect(sign->worker, &TransferWorker::finished, this,
                [this, raw](const TransferOutcome& outcome) { onFinished(*raw, outcome); });
        connect(sign->runner, &ScheduleRunner::due, this, [this, raw] { serve(*raw); });
        connect(sign->noticeEnd, &QTimer::timeout, this, [this, raw] { showNextNotice(*raw); });
        connect(sign->fieldWait, &QTimer::timeout, this, [this, raw] { serve(*raw); });
        if (const std::optional<NetworkAddress> address = parseNetworkAddress(sign->portPath)) {
            sign->probe = new NetworkProbe(address->host, address->port, this);
            connect(sign->probe, &NetworkProbe::reachable, this, [raw] { raw->runner->portBack(); });
        }
        // The state folder is the agent's own: nothing in it is a link, a FIFO or larger than a hash.
        QByteArray applied;
        if (readBoundedFile(appliedPath(*raw), 64, applied, nullptr, true))
            sign->appliedSha = QString::fromLatin1(applied);
        for (const QString& topic :
             {m_topics.signImage(m_config.site, s.name), m_topics.signText(m_config.site, s.name),
              m_topics.signSchedule(m_config.site, s.name), m_topics.signNotify(m_config.site, s.name)})
            m_byTopic[topic].append(raw);
        for (const QString& group : s.groups)
            for (const QString& topic : {m_topics.groupImage(group), m_topics.groupText(group),
                                         m_topics.groupSchedule(group), m_topics.groupNotify(group)})
                m_byTopic[topic].append(raw);
        const SignCommandTopics commands = commandTopicsOf(m_topics, m_config.site, s.name);
        for (const QString& topic : {commands.brightness, commands.power, commands.clock})
            m_byCommandTopic.insert(topic, raw);
        m_signs.push_back(std::move(sign));
    }
}

Agent::~Agent()
{
    // A clean leave: the status says so (the will is for a lost connection).
    if (m_mqtt) {
        m_mqtt->publish(m_topics.siteStatus(m_config.site), "offline", 1, true);
        m_mqtt->stop();
    }
}

QString Agent::appliedPath(const Sign& sign) const
{
    return QDir(m_config.stateDir).filePath(sign.config.name + QStringLiteral(".applied"));
}

QString Agent::keptPath(const QString& topic) const
{
    QString name = topic.mid(m_topics.prefix.size() + 1);
    name.replace(u'/', u'_');
    return QDir(m_config.stateDir).filePath(name + QStringLiteral(".json"));
}

QString Agent::arrivalsPath() const { return QDir(m_config.stateDir).filePath(QStringLiteral("arrivals.json")); }

QString Agent::groupOf(const QString& topic) const
{
    return topic.startsWith(m_topics.prefix + QStringLiteral("/group/")) ? topic.section(u'/', -3, -3) : QString();
}

bool Agent::start(UserMessage* why)
{
    if (!QDir().mkpath(m_config.stateDir)) {
        if (why) *why = UserMessage(MessageKey::AgentNoStateFolder, {m_config.stateDir});
        return false;
    }
    QByteArray arrivals;
    if (readBoundedFile(arrivalsPath(), kLargestArrivals, arrivals, nullptr, true)) {
        const QJsonObject o = QJsonDocument::fromJson(arrivals).object();
        for (auto it = o.begin(); it != o.end(); ++it)
            m_arrivals.insert(it.key(), QDateTime::fromString(it.value().toString(), Qt::ISODateWithMs).toUTC());
    }
    // The site's own status: a bridge to a centre says "1" there when it connects (docs/fleet.md),
    // and the centre has the site's status and states again from the agent.
    m_mqtt->subscribe(m_topics.siteStatus(m_config.site));
    if (m_config.discovery) m_mqtt->subscribe(m_config.discoveryPrefix + QStringLiteral("/status"));
    // Each topic once, however many signs it concerns.
    for (auto it = m_byTopic.constBegin(); it != m_byTopic.constEnd(); ++it) {
        m_mqtt->subscribe(it.key());
        // The schedules kept from before run at once, broker or not.
        if (endsWith(it.key(), "/schedule/set")) loadKept(it.key());
    }
    for (auto it = m_byCommandTopic.constBegin(); it != m_byCommandTopic.constEnd(); ++it) m_mqtt->subscribe(it.key());
    if (!m_mqtt->start(why)) return false;
    // Ports that come back (a USB adapter plugged again, a simulator restarted) are served at once.
    m_watcher = new PortWatcher(this);
    connect(m_watcher, &PortWatcher::portsChanged, this, &Agent::portsChanged);
    // The clocks are set at start, also while the broker is away.
    for (auto& sign : m_signs) serve(*sign);
    return true;
}

void Agent::loadKept(const QString& topic)
{
    QByteArray kept;
    if (!readBoundedFile(keptPath(topic), kLargestSchedulePayload, kept, nullptr, true)) return;
    SchedulePayload schedule;
    if (!decodeSchedulePayload(kept, schedule, nullptr)) return;
    Content content;
    content.order = orderOf(topic, ContentSource::Schedule, groupOf(topic), schedule.published, sha256Hex(kept));
    content.schedule = schedule;
    for (Sign* sign : m_byTopic.value(topic)) {
        sign->contents.insert(topic, content);
        followSchedule(*sign);
    }
}

void Agent::onConnected()
{
    emit logMessage(UserMessage(MessageKey::AgentConnected, {m_config.broker.toString()}));
    // A broker may have lost what it held: everything is said again on a new connection.
    m_reported.clear();
    sayWhereWeStand();
    if (m_config.discovery) announce();
    m_settling.start();
    m_settle.start(kSettleQuietMs);
}

void Agent::sayWhereWeStand()
{
    m_mqtt->publish(m_topics.siteStatus(m_config.site), "online", 1, true);
    // A broker that restarted without its retained messages has every state back at once.
    for (const auto& sign : m_signs) {
        if (sign->last)
            m_mqtt->publish(m_topics.signState(m_config.site, sign->config.name), sign->last->toJson(), 1, true);
        publishPreview(*sign);
        publishLight(*sign);
    }
}

// Keeps only the distance to the real clock: a start ten seconds ahead gives 10000, which now()
// adds each time. Call it before start(), which already reads schedules by now(). Published times
// and the check of images stay on the real clock.
void Agent::setClockStart(const QDateTime& start) { m_clockOffsetMs = QDateTime::currentDateTimeUtc().msecsTo(start); }

ContentSource Agent::orderOf(const QString& topic, ContentSource::Kind kind, const QString& group,
                             const QDateTime& published, const QByteArray& sha256)
{
    ContentSource s;
    s.kind = kind;
    s.group = group;
    s.sha256 = sha256;
    const QString key = topic + u' ' + QString::fromLatin1(sha256);
    const QDateTime arrived = m_arrivals.value(key, QDateTime::currentDateTimeUtc());
    // A content that says no moment (a plain text) counts at its first arrival.
    s.moment = published.isValid() ? effectiveMoment(published, arrived, &s.bounded) : arrived;
    if ((s.bounded || !published.isValid()) && !m_arrivals.contains(key)) {
        // Kept, so that a restart counts it at the same moment as every agent did when it came.
        m_arrivals.insert(key, arrived);
        QJsonObject o;
        for (auto it = m_arrivals.constBegin(); it != m_arrivals.constEnd(); ++it)
            o[it.key()] = it.value().toString(Qt::ISODateWithMs);
        writeFileAtomically(arrivalsPath(), QJsonDocument(o).toJson(QJsonDocument::Compact), nullptr,
                            LinkRule::Replace);
    }
    return s;
}

void Agent::onMessage(const QString& topic, const QByteArray& payload)
{
    if (topic == m_topics.siteStatus(m_config.site)) {
        // While the agent is connected its site is online, whatever else was said there.
        if (payload != "online") sayWhereWeStand();
        return;
    }
    if (m_config.discovery && topic == m_config.discoveryPrefix + QStringLiteral("/status")) {
        // Home Assistant came back: it learns the signs again.
        if (payload == "online") announce();
        return;
    }
    if (m_fieldTopics.contains(topic)) onField(topic, payload);
    if (Sign* sign = m_byCommandTopic.value(topic)) {
        onSignCommand(*sign, topic, payload);
        return;
    }
    const QList<Sign*> signs = m_byTopic.value(topic);
    if (signs.isEmpty()) return;
    if (endsWith(topic, "/notify")) onNotice(topic, payload, signs);
    else onContent(topic, payload, signs);
}

void Agent::onContent(const QString& topic, const QByteArray& payload, const QList<Sign*>& signs)
{
    if (m_settling.isValid() && m_settling.elapsed() < kLongestSettleMs) m_settle.start(kSettleQuietMs);
    const bool isSchedule = endsWith(topic, "/schedule/set");
    if (payload.isEmpty()) {
        // The topic was cleared: its signs take what now wins.
        if (isSchedule) QFile::remove(keptPath(topic));
        for (Sign* sign : signs) take(*sign, topic, nullptr);
        return;
    }
    Content content;
    UserMessage why;
    auto refused = [&] {
        for (Sign* sign : signs) refuse(*sign, topic, why);
    };
    if (isSchedule) {
        SchedulePayload schedule;
        if (!decodeSchedulePayload(payload, schedule, &why)) return refused();
        content.schedule = schedule;
        content.order = orderOf(topic, ContentSource::Schedule, groupOf(topic), schedule.published, sha256Hex(payload));
        // Kept for a restart without the broker.
        FileFault fault;
        if (!writeFileAtomically(keptPath(topic), payload, &fault, LinkRule::Replace))
            emit logMessage(fileMessage(MessageKey::AgentScheduleNotKept, {topic}, fault));
    } else if (endsWith(topic, "/text/set")) {
        TextPayload text;
        if (!decodeTextPayload(payload, text, &why)) return refused();
        content.order = orderOf(topic, ContentSource::Text, groupOf(topic), text.published, text.sha256);
        followFields(text);
        content.text = text;
    } else {
        ImagePayload image;
        if (!decodeImagePayload(payload, QDateTime::currentDateTimeUtc(), image, &why)) return refused();
        content.order = orderOf(topic, ContentSource::Image, groupOf(topic), image.published, image.sha256);
        content.image = image;
    }
    if (content.order.bounded)
        emit logMessage(
            UserMessage(MessageKey::AgentMomentBounded, {topic, content.order.moment.toString(Qt::ISODateWithMs)}));
    for (Sign* sign : signs) take(*sign, topic, &content);
}

void Agent::take(Sign& sign, const QString& topic, const Content* content)
{
    if (content) sign.contents.insert(topic, *content);
    else if (!sign.contents.remove(topic)) return;
    followSchedule(sign);
    serve(sign);
}

void Agent::refuse(Sign& sign, const QString& topic, const UserMessage& why)
{
    UserMessage refusal(MessageKey::AgentPayloadRefused, {sign.config.name, topic});
    refusal.notes.push_back(why);
    emit logMessage(refusal);
    publishState(sign, QString(), nullptr, QStringLiteral("refused"), messageLine(m_language, refusal));
}

const Agent::Content* Agent::winnerOf(const Sign& sign) const
{
    const Content* winner = nullptr;
    for (const Content& c : sign.contents)
        if (!winner || winsOver(c.order, winner->order)) winner = &c;
    return winner;
}

void Agent::followSchedule(Sign& sign)
{
    // The runner times the entries of the schedule that wins, if one does.
    const Content* winner = winnerOf(sign);
    std::optional<Schedule> schedule;
    if (winner && winner->schedule) schedule = winner->schedule->schedule;
    sign.runner->setSchedule(std::move(schedule));
}

void Agent::portsChanged()
{
    // A sign that failed may be back: it gets what it is owed now, its clock included.
    for (auto& sign : m_signs) {
        if (!sign->runner->waiting() || sign->worker->running()) continue;
        if (!isNetworkAddress(sign->portPath) && !QFile::exists(sign->portPath)) continue;
        sign->runner->portBack();
    }
}

LinkTarget Agent::targetOf(const Sign& sign) const
{
    // The sign's own line settings, then the site's, then Settings.ini's.
    LinkTarget target = linkTargetFor(m_line, sign.portPath, sign.config.name);
    const SignLine& own = sign.config.line;
    const SignLine& site = m_config.line;
    if (const auto baud = own.baudRate ? own.baudRate : site.baudRate) target.baudRate = *baud;
    if (const auto timeout = own.timeoutMs ? own.timeoutMs : site.timeoutMs) target.timeoutMs = *timeout;
    if (const auto attempts = own.attempts ? own.attempts : site.attempts) target.link.retryTimes = *attempts;
    return target;
}
