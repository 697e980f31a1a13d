#include "agent/Agent.h"

#include "core/base/AtomicFile.h"
#include "core/base/BoundedRead.h"
#include "core/link/DisplayRegistry.h"
#include "core/link/NetworkAddress.h"
#include "core/link/PortWatcher.h"
#include "core/link/TransferReport.h"
#include "core/schedule/ScheduleTimeline.h"
#include "core/settings/FileMessages.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

constexpr int kFirstRetryMs = 2000;
constexpr int kDayMs = 24 * 60 * 60 * 1000;

// A port named by a registered simulated sign's name is that sign's link.
QString portPathOf(const QString& port)
{
    if (port.startsWith(u'/') || isNetworkAddress(port)) return port;
    return QDir(simulatedDisplaysFolder()).filePath(port);
}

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
    connect(m_mqtt.get(), &MqttClient::messageReceived, this, &Agent::onMessage);

    for (const AgentSign& s : m_config.signs) {
        auto sign = std::make_unique<Sign>();
        sign->config = s;
        sign->portPath = portPathOf(s.port);
        sign->worker = new TransferWorker(this);
        sign->retry = new QTimer(this);
        sign->retry->setSingleShot(true);
        Sign* raw = sign.get();
        connect(sign->worker, &TransferWorker::finished, this,
                [this, raw](const TransferOutcome& outcome) { onFinished(*raw, outcome); });
        connect(sign->retry, &QTimer::timeout, this, [this, raw] { serve(*raw); });
        // The state folder is the agent's own: nothing in it is a link, a FIFO or larger than a hash.
        QByteArray applied;
        if (readBoundedFile(appliedPath(*raw), 64, applied, nullptr, true))
            sign->appliedSha = QString::fromLatin1(applied);
        m_signs.push_back(std::move(sign));
    }
    m_scheduleChange.setSingleShot(true);
    // At the minute: a coarse timer may fire a little early.
    m_scheduleChange.setTimerType(Qt::PreciseTimer);
    connect(&m_scheduleChange, &QTimer::timeout, this, [this] {
        for (auto& sign : m_signs) serve(*sign);
        armScheduleTimer();
    });
    // Each sign's clock once a day.
    m_daily.setInterval(kDayMs);
    connect(&m_daily, &QTimer::timeout, this, [this] {
        for (auto& sign : m_signs) {
            sign->clockDue = true;
            serve(*sign);
        }
    });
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

bool Agent::start(UserMessage* why)
{
    if (!QDir().mkpath(m_config.stateDir)) {
        if (why) *why = UserMessage(MessageKey::AgentNoStateFolder, {m_config.stateDir});
        return false;
    }
    QStringList scheduleTopics;
    for (auto& sign : m_signs) {
        m_mqtt->subscribe(m_topics.signImage(m_config.site, sign->config.name));
        scheduleTopics << m_topics.signSchedule(m_config.site, sign->config.name);
        for (const QString& group : sign->config.groups) {
            m_mqtt->subscribe(m_topics.groupImage(group));
            scheduleTopics << m_topics.groupSchedule(group);
        }
    }
    scheduleTopics.removeDuplicates();
    for (const QString& topic : scheduleTopics) {
        m_mqtt->subscribe(topic);
        // The schedules kept from before run at once, broker or not.
        QByteArray kept;
        if (readBoundedFile(schedulePath(topic), kLargestSchedulePayload, kept, nullptr, true))
            takeSchedule(topic, kept, true);
    }
    armScheduleTimer();
    if (!m_mqtt->start(why)) return false;
    // Ports that come back (a USB adapter plugged again, a simulator restarted) are served at once.
    m_watcher = new PortWatcher(this);
    connect(m_watcher, &PortWatcher::portsChanged, this, &Agent::portsChanged);
    m_daily.start();
    // The clocks are set at start, also while the broker is away.
    for (auto& sign : m_signs) serve(*sign);
    return true;
}

void Agent::onConnected()
{
    emit logMessage(UserMessage(MessageKey::AgentConnected, {m_config.broker.toString()}));
    m_mqtt->publish(m_topics.siteStatus(m_config.site), "online", 1, true);
}

void Agent::setClockStart(const QDateTime& start) { m_clockOffsetMs = QDateTime::currentDateTimeUtc().msecsTo(start); }

QString Agent::schedulePath(const QString& topic) const
{
    QString name = topic.mid(m_topics.prefix.size() + 1);
    name.replace(u'/', u'_');
    return QDir(m_config.stateDir).filePath(name + QStringLiteral(".json"));
}

void Agent::takeSchedule(const QString& topic, const QByteArray& payload, bool fromDisk)
{
    std::optional<SchedulePayload> schedule;
    if (!payload.isEmpty()) {
        SchedulePayload decoded;
        UserMessage why;
        if (!decodeSchedulePayload(payload, decoded, &why)) {
            for (auto& sign : m_signs)
                if (topic == m_topics.signSchedule(m_config.site, sign->config.name) ||
                    std::any_of(sign->config.groups.begin(), sign->config.groups.end(),
                                [&](const QString& g) { return topic == m_topics.groupSchedule(g); }))
                    refuse(*sign, topic, why);
            return;
        }
        schedule = decoded;
    }
    if (!fromDisk) {
        // Kept for a restart without the broker; a cleared schedule is forgotten.
        FileFault fault;
        if (payload.isEmpty()) QFile::remove(schedulePath(topic));
        else if (!writeFileAtomically(schedulePath(topic), payload, &fault, LinkRule::Replace))
            emit logMessage(fileMessage(MessageKey::AgentScheduleNotKept, {topic}, fault));
    }
    for (auto& sign : m_signs) {
        bool mine = false;
        if (topic == m_topics.signSchedule(m_config.site, sign->config.name)) {
            sign->ownSchedule = schedule;
            mine = true;
        }
        for (const QString& g : sign->config.groups) {
            if (topic != m_topics.groupSchedule(g)) continue;
            if (schedule) sign->groupSchedules.insert(g, *schedule);
            else sign->groupSchedules.remove(g);
            mine = true;
        }
        if (mine && !fromDisk) serve(*sign);
    }
    if (!fromDisk) armScheduleTimer();
}

void Agent::armScheduleTimer()
{
    QDateTime next;
    for (const auto& sign : m_signs) {
        QList<const SchedulePayload*> schedules;
        if (sign->ownSchedule) schedules << &*sign->ownSchedule;
        for (const SchedulePayload& p : sign->groupSchedules) schedules << &p;
        for (const SchedulePayload* p : schedules) {
            const QList<ScheduleChange> changes = changesAfter(p->schedule, now(), 1, 2);
            if (!changes.isEmpty() && (!next.isValid() || changes.first().moment < next)) next = changes.first().moment;
        }
    }
    if (!next.isValid()) {
        // Nothing changes within two days: look again in a day.
        if (m_scheduleChange.isActive()) m_scheduleChange.stop();
        bool any = false;
        for (const auto& sign : m_signs) any = any || sign->ownSchedule || !sign->groupSchedules.isEmpty();
        if (any) m_scheduleChange.start(kDayMs);
        return;
    }
    m_scheduleChange.start(int(std::clamp<qint64>(now().msecsTo(next) + 1, 0, kDayMs)));
}

void Agent::onMessage(const QString& topic, const QByteArray& payload, bool)
{
    if (topic.endsWith(QLatin1String("/schedule/set"))) {
        takeSchedule(topic, payload, false);
        return;
    }
    for (auto& sign : m_signs) {
        const bool own = topic == m_topics.signImage(m_config.site, sign->config.name);
        QString group;
        for (const QString& g : sign->config.groups)
            if (topic == m_topics.groupImage(g)) group = g;
        if (!own && group.isEmpty()) continue;
        if (payload.isEmpty()) {  // the retained image was cleared
            if (own) sign->own.reset();
            else sign->fromGroups.remove(group);
            continue;
        }
        ImagePayload image;
        UserMessage why;
        if (!decodeImagePayload(payload, QDateTime::currentDateTimeUtc(), image, &why)) {
            refuse(*sign, topic, why);
            continue;
        }
        if (own) sign->own = image;
        else sign->fromGroups.insert(group, image);
        serve(*sign);
    }
}

void Agent::refuse(Sign& sign, const QString& topic, const UserMessage& why)
{
    UserMessage refusal(MessageKey::AgentPayloadRefused, {sign.config.name, topic});
    refusal.notes.push_back(why);
    emit logMessage(refusal);
    publishState(sign, QString(), nullptr, QStringLiteral("refused"), messageLine(m_language, refusal));
}

const ImagePayload* Agent::desired(const Sign& sign, QString* entry) const
{
    // What was published last wins, an image or a schedule, on the sign's own topic or a group's.
    const ImagePayload* best = sign.own ? &*sign.own : nullptr;
    for (const ImagePayload& p : sign.fromGroups)
        if (!best || p.published > best->published) best = &p;
    const SchedulePayload* schedule = sign.ownSchedule ? &*sign.ownSchedule : nullptr;
    for (const SchedulePayload& p : sign.groupSchedules)
        if (!schedule || p.published > schedule->published) schedule = &p;
    if (entry) entry->clear();
    if (!schedule || (best && best->published > schedule->published)) return best;
    const int index = entryAt(schedule->schedule, now());
    if (index < 0) return nullptr;  // nothing holds: the sign keeps what it shows
    const ScheduleEntry& e = schedule->schedule.entries[index];
    if (entry) *entry = e.name;
    const auto image = schedule->images.constFind(e.content);
    return image == schedule->images.constEnd() ? nullptr : &image.value();
}

void Agent::serve(Sign& sign)
{
    if (sign.worker->running()) return;  // its end serves the sign again
    sign.retry->stop();
    const ImagePayload* image = desired(sign);
    if (image && QString::fromLatin1(image->sha256) != sign.appliedSha) {
        sign.pendingSha = QString::fromLatin1(image->sha256);
        const SignImage bytes = image->image;
        emit logMessage(UserMessage(MessageKey::AgentDownloading, {sign.config.name, sign.pendingSha.left(12)}));
        sign.worker->start(
            TransferKind::Download,
            [bytes](SignImage& out, UserMessage*) {
                out = bytes;
                return true;
            },
            linkTargetFor(m_line, sign.portPath, sign.config.name));
        return;
    }
    if (sign.clockDue) {
        sign.pendingSha.clear();
        sign.worker->start(TransferKind::ClockSync, SignImageSource(),
                           linkTargetFor(m_line, sign.portPath, sign.config.name));
    }
}

void Agent::onFinished(Sign& sign, const TransferOutcome& outcome)
{
    const bool clockOnly = sign.worker->kind() == TransferKind::ClockSync;
    const bool ok = outcome.succeeded();
    const QString result = QString::fromLatin1(transferResultWord(outcome, false));
    QString message;
    if (outcome.kind == TransferOutcome::Refused) message = messageLine(m_language, outcome.refusal);
    else if (!ok) message = messageLine(m_language, UserMessage(MessageKey::CommunicationFailed));
    if (ok) {
        // A download sets the clock too (its last command).
        sign.clockDue = false;
        sign.clockSet = QDateTime::currentDateTimeUtc();
        sign.failing = false;
        sign.retryMs = 0;
        if (!clockOnly) {
            sign.appliedSha = sign.pendingSha;
            FileFault fault;
            if (!writeFileAtomically(appliedPath(sign), sign.appliedSha.toLatin1(), &fault, LinkRule::Replace))
                emit logMessage(fileMessage(MessageKey::AgentImageNotKept, {sign.config.name}, fault));
        }
    } else {
        sign.failing = true;
    }
    UserMessage said(clockOnly ? MessageKey::AgentClockResult : MessageKey::AgentDownloadResult,
                     {sign.config.name, result});
    if (outcome.kind == TransferOutcome::Refused) said.notes.push_back(outcome.refusal);
    else if (!ok) said.notes.push_back(UserMessage(MessageKey::CommunicationFailed));
    emit logMessage(said);
    const QString sha = clockOnly ? sign.appliedSha : sign.pendingSha;
    publishState(sign, sha, &outcome, result, message);
    if (!ok) {
        // A newer image that came meanwhile is tried at once; the same one waits for its delay.
        const ImagePayload* image = desired(sign);
        if (!clockOnly && image && QString::fromLatin1(image->sha256) != sign.pendingSha) {
            serve(sign);
            return;
        }
        scheduleRetry(sign);
        return;
    }
    serve(sign);  // a newer image may have come meanwhile
}

void Agent::scheduleRetry(Sign& sign)
{
    sign.retryMs = sign.retryMs == 0 ? kFirstRetryMs : std::min(sign.retryMs * 2, kLongestRetryMs);
    sign.retry->start(sign.retryMs);
}

void Agent::portsChanged()
{
    // A sign that failed may be back: it gets what it is owed now, its clock included.
    for (auto& sign : m_signs) {
        if (!sign->failing || sign->worker->running()) continue;
        if (!isNetworkAddress(sign->portPath) && !QFile::exists(sign->portPath)) continue;
        sign->clockDue = true;
        serve(*sign);
    }
}

void Agent::publishState(const Sign& sign, const QString& sha, const TransferOutcome* outcome, const QString& result,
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
    state.clockSet = sign.clockSet;
    state.groups = sign.config.groups;
    desired(sign, &state.entry);
    m_mqtt->publish(m_topics.signState(m_config.site, sign.config.name), state.toJson(), 1, true);
}
