#include "agent/Agent.h"

#include "agent/NetworkProbe.h"
#include "core/base/AtomicFile.h"
#include "core/base/BoundedRead.h"
#include "core/link/DisplayRegistry.h"
#include "core/link/NetworkAddress.h"
#include "core/link/PortWatcher.h"
#include "core/link/TransferReport.h"
#include "core/schedule/ScheduleRunner.h"
#include "core/schedule/ScheduleTimeline.h"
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

// No list of first arrivals comes near this (a line for each content too far ahead).
constexpr qint64 kLargestArrivals = 1024 * 1024;

// A port named by a registered simulated sign's name is that sign's link.
QString portPathOf(const QString& port)
{
    if (port.startsWith(u'/') || isNetworkAddress(port)) return port;
    return QDir(simulatedDisplaysFolder()).filePath(port);
}

QString agentName() { return QStringLiteral("lucebox-agent %1").arg(QLatin1String(LUCEBOX_VERSION)); }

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
    o.maximumPacketSize = quint32(kLargestSchedulePayload + kPacketOverhead);
    m_mqtt = std::make_unique<MqttClient>(o, this);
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
        sign->worker = new TransferWorker(this);
        sign->runner = new ScheduleRunner([this] { return now(); }, this);
        Sign* raw = sign.get();
        connect(sign->worker, &TransferWorker::finished, this,
                [this, raw](const TransferOutcome& outcome) { onFinished(*raw, outcome); });
        connect(sign->runner, &ScheduleRunner::due, this, [this, raw] { serve(*raw); });
        if (const std::optional<NetworkAddress> address = parseNetworkAddress(sign->portPath)) {
            sign->probe = new NetworkProbe(address->host, address->port, this);
            connect(sign->probe, &NetworkProbe::reachable, this, [raw] { raw->runner->portBack(); });
        }
        // The state folder is the agent's own: nothing in it is a link, a FIFO or larger than a hash.
        QByteArray applied;
        if (readBoundedFile(appliedPath(*raw), 64, applied, nullptr, true))
            sign->appliedSha = QString::fromLatin1(applied);
        const QStringList topics = {m_topics.signImage(m_config.site, s.name),
                                    m_topics.signSchedule(m_config.site, s.name)};
        for (const QString& topic : topics) m_byTopic[topic].append(raw);
        for (const QString& group : s.groups)
            for (const QString& topic : {m_topics.groupImage(group), m_topics.groupSchedule(group)})
                m_byTopic[topic].append(raw);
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

QString Agent::schedulePath(const QString& topic) const
{
    QString name = topic.mid(m_topics.prefix.size() + 1);
    name.replace(u'/', u'_');
    return QDir(m_config.stateDir).filePath(name + QStringLiteral(".json"));
}

QString Agent::arrivalsPath() const { return QDir(m_config.stateDir).filePath(QStringLiteral("arrivals.json")); }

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
    // Each topic once, however many signs it concerns.
    for (auto it = m_byTopic.constBegin(); it != m_byTopic.constEnd(); ++it) {
        m_mqtt->subscribe(it.key());
        // The schedules kept from before run at once, broker or not.
        if (it.key().endsWith(QLatin1String("/schedule/set"))) loadSchedule(it.key());
    }
    if (!m_mqtt->start(why)) return false;
    // Ports that come back (a USB adapter plugged again, a simulator restarted) are served at once.
    m_watcher = new PortWatcher(this);
    connect(m_watcher, &PortWatcher::portsChanged, this, &Agent::portsChanged);
    // The clocks are set at start, also while the broker is away.
    for (auto& sign : m_signs) serve(*sign);
    return true;
}

void Agent::loadSchedule(const QString& topic)
{
    QByteArray kept;
    if (!readBoundedFile(schedulePath(topic), kLargestSchedulePayload, kept, nullptr, true)) return;
    SchedulePayload schedule;
    if (!decodeSchedulePayload(kept, schedule, nullptr)) return;
    for (Sign* sign : m_byTopic.value(topic)) {
        const QString group = topic.section(u'/', -3, -3);
        const bool own = topic == m_topics.signSchedule(m_config.site, sign->config.name);
        Content content;
        content.order =
            orderOf(topic, ContentSource::Schedule, own ? QString() : group, schedule.published, sha256Hex(kept));
        content.schedule = schedule;
        sign->contents.insert(topic, content);
        followSchedule(*sign);
    }
}

void Agent::onConnected()
{
    emit logMessage(UserMessage(MessageKey::AgentConnected, {m_config.broker.toString()}));
    sayWhereWeStand();
    m_settling.start();
    m_settle.start(kSettleQuietMs);
}

void Agent::sayWhereWeStand()
{
    m_mqtt->publish(m_topics.siteStatus(m_config.site), "online", 1, true);
    // A broker that restarted without its retained messages has every state back at once.
    for (const auto& sign : m_signs)
        if (sign->last)
            m_mqtt->publish(m_topics.signState(m_config.site, sign->config.name), sign->last->toJson(), 1, true);
}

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
    s.moment = effectiveMoment(published, arrived, &s.bounded);
    if (s.bounded && !m_arrivals.contains(key)) {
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
    const QList<Sign*> signs = m_byTopic.value(topic);
    if (signs.isEmpty()) return;
    if (m_settling.isValid() && m_settling.elapsed() < kLongestSettleMs) m_settle.start(kSettleQuietMs);
    const bool isSchedule = topic.endsWith(QLatin1String("/schedule/set"));
    const QString groupName =
        topic.startsWith(m_topics.prefix + QStringLiteral("/group/")) ? topic.section(u'/', -3, -3) : QString();
    if (payload.isEmpty()) {
        // The topic was cleared: its signs take what now wins.
        if (isSchedule) QFile::remove(schedulePath(topic));
        for (Sign* sign : signs) take(*sign, topic, nullptr);
        return;
    }
    Content content;
    UserMessage why;
    if (isSchedule) {
        SchedulePayload schedule;
        if (!decodeSchedulePayload(payload, schedule, &why)) {
            for (Sign* sign : signs) refuse(*sign, topic, why);
            return;
        }
        content.schedule = schedule;
        content.order = orderOf(topic, ContentSource::Schedule, groupName, schedule.published, sha256Hex(payload));
        // Kept for a restart without the broker.
        FileFault fault;
        if (!writeFileAtomically(schedulePath(topic), payload, &fault, LinkRule::Replace))
            emit logMessage(fileMessage(MessageKey::AgentScheduleNotKept, {topic}, fault));
    } else {
        ImagePayload image;
        if (!decodeImagePayload(payload, QDateTime::currentDateTimeUtc(), image, &why)) {
            for (Sign* sign : signs) refuse(*sign, topic, why);
            return;
        }
        content.order = orderOf(topic, ContentSource::Image, groupName, image.published, image.sha256);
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

Agent::Desire Agent::desired(const Sign& sign) const
{
    Desire d;
    for (const Content& c : sign.contents)
        if (!d.winner || winsOver(c.order, d.winner->order)) d.winner = &c;
    if (!d.winner) return d;
    if (d.winner->image) {
        d.image = &*d.winner->image;
        return d;
    }
    const SchedulePayload& schedule = *d.winner->schedule;
    const int index = sign.runner->entryNow();
    if (index < 0) return d;  // nothing holds: the sign keeps what it shows
    const ScheduleEntry& e = schedule.schedule.entries[index];
    d.entry = e.name;
    const auto image = schedule.images.constFind(e.content);
    if (image != schedule.images.constEnd()) d.image = &image.value();
    return d;
}

void Agent::followSchedule(Sign& sign)
{
    // The runner times the entries of the schedule that wins, if one does.
    const Content* winner = nullptr;
    for (const Content& c : sign.contents)
        if (!winner || winsOver(c.order, winner->order)) winner = &c;
    std::optional<Schedule> schedule;
    if (winner && winner->schedule) schedule = winner->schedule->schedule;
    sign.runner->setSchedule(std::move(schedule));
}

void Agent::serve(Sign& sign)
{
    if (sign.worker->running()) return;  // its end serves the sign again
    if (m_settling.isValid()) return;    // the retained contents are still coming
    const Desire d = desired(sign);
    const LinkTarget target = linkTargetFor(m_line, sign.portPath, sign.config.name);
    if (d.image && QString::fromLatin1(d.image->sha256) != sign.appliedSha) {
        const QString sha = QString::fromLatin1(d.image->sha256);
        // The image that failed waits for its next try; another one is tried at once.
        if (sign.runner->waiting() && sha == sign.failedSha) return;
        sign.pendingSha = sha;
        const SignImage bytes = d.image->image;
        emit logMessage(UserMessage(MessageKey::AgentDownloading, {sign.config.name, sha.left(12)}));
        sign.worker->start(
            TransferKind::Download,
            [bytes](SignImage& out, UserMessage*) {
                out = bytes;
                return true;
            },
            target);
        return;
    }
    if (sign.runner->clockDue() && !sign.runner->waiting()) {
        sign.pendingSha.clear();
        sign.worker->start(TransferKind::ClockSync, SignImageSource(), target);
    }
}

void Agent::onFinished(Sign& sign, const TransferOutcome& outcome)
{
    const bool clockOnly = sign.pendingSha.isEmpty();
    const bool ok = outcome.succeeded();
    const QString result = QString::fromLatin1(transferResultWord(outcome, false));
    QString message;
    if (outcome.kind == TransferOutcome::Refused) message = messageLine(m_language, outcome.refusal);
    else if (!ok) message = messageLine(m_language, UserMessage(MessageKey::CommunicationFailed));
    if (ok) {
        // A download sets the clock too (its last command).
        sign.clockSet = QDateTime::currentDateTimeUtc();
        sign.seen = sign.clockSet;
        sign.failedSha.clear();
        if (sign.probe) sign.probe->stop();
        if (!clockOnly) {
            sign.appliedSha = sign.pendingSha;
            FileFault fault;
            if (!writeFileAtomically(appliedPath(sign), sign.appliedSha.toLatin1(), &fault, LinkRule::Replace))
                emit logMessage(fileMessage(MessageKey::AgentImageNotKept, {sign.config.name}, fault));
        }
    } else {
        sign.failedSha = sign.pendingSha;
        // A sign behind a serial server that went away is looked for until it takes connections.
        if (sign.probe && outcome.kind == TransferOutcome::Refused) sign.probe->start();
    }
    UserMessage said(clockOnly ? MessageKey::AgentClockResult : MessageKey::AgentDownloadResult,
                     {sign.config.name, result});
    if (outcome.kind == TransferOutcome::Refused) said.notes.push_back(outcome.refusal);
    else if (!ok) said.notes.push_back(UserMessage(MessageKey::CommunicationFailed));
    emit logMessage(said);
    publishState(sign, clockOnly ? sign.appliedSha : sign.pendingSha, &outcome, result, message);
    sign.runner->served(ok, ok);
    serve(sign);  // a newer image may have come meanwhile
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

void Agent::publishState(Sign& sign, const QString& sha, const TransferOutcome* outcome, const QString& result,
                         const QString& message)
{
    SignState state;
    state.sha256 = sha;
    state.appliedSha256 = sign.appliedSha;
    state.result = result;
    state.status = outcome ? transferStatus(*outcome, false) : 3;
    if (outcome) {
        state.frames = outcome->framesWritten;
        state.retries = outcome->retries;
        state.seconds = double(outcome->elapsedMs) / 1000.0;
    }
    state.message = message;
    state.time = QDateTime::currentDateTimeUtc();
    state.seen = sign.seen;
    state.clockSet = sign.clockSet;
    state.groups = sign.config.groups;
    state.agent = agentName();
    const Desire d = desired(sign);
    state.entry = d.entry;
    if (d.winner) {
        state.hasDesired = true;
        state.desiredSource = d.winner->order;
        state.desiredSha256 = d.image ? QString::fromLatin1(d.image->sha256) : QString();
    }
    for (const Content& c : sign.contents) state.sources.append(c.order);
    sign.last = state;
    m_mqtt->publish(m_topics.signState(m_config.site, sign.config.name), state.toJson(), 1, true);
}
