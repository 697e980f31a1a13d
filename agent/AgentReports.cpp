// The agent: what it says of its signs: states, previews, power and brightness, and each sign as
// a device for Home Assistant's MQTT discovery.
#include "agent/Agent.h"
#include "agent/Discovery.h"
#include "core/base/AtomicFile.h"
#include "core/base/BoundedRead.h"
#include "core/link/TransferReport.h"
#include "core/schedule/ScheduleRunner.h"
#include "core/sign/SignPreview.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString agentName() { return QStringLiteral("lucebox-agent %1").arg(QLatin1String(LUCEBOX_VERSION)); }

// Settings.ini keeps its colours as 0x00BBGGRR.
quint32 rgbOf(std::uint32_t bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); }

}  // namespace

// Collects what holds for a sign whether or not a transfer took place; sha256, result, status and
// the transfer counts are left for publishState and publishStanding to fill in. It goes through
// desired(), which for a text can start a drawing, so the call is more than a read.
SignState Agent::stateNow(Sign& sign)
{
    SignState state;
    state.appliedSha256 = sign.appliedSha;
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
        // What the order wants, also under a notification or a dark sign (which the state says apart).
        const Desire held = d.notice || sign.powerOff ? desired(sign, false) : d;
        // Asked with overOrder false, desired() passes over the dark image and the notification
        // but still applies the sign's own brightness. The identity stays empty while a text is
        // being drawn, when it cannot be drawn, or when no schedule entry holds.
        state.desiredSha256 = held.image ? held.identity : QString();
    }
    for (const Content& c : sign.contents) state.sources.append(c.order);
    // desired() sets notice and text together, so d.text is not null here. A dark sign takes the
    // other branch and reports no notice.
    if (d.notice) state.notice = QString::fromLatin1(d.text->sha256);
    state.missingFields = d.missing;
    if (d.drawn) state.notes = d.drawn->notes;
    return state;
}

// Reports the end of an attempt, and does so even when nothing changed. sha is what was attempted:
// the applied image for a clock setting, empty for a text that could not be drawn. In that last
// case outcome is null, since no transfer ran, and the status is 3.
void Agent::publishState(Sign& sign, const QString& sha, const TransferOutcome* outcome, const QString& result,
                         const QString& message)
{
    SignState state = stateNow(sign);
    state.sha256 = sha;
    state.result = result;
    state.status = outcome ? transferStatus(*outcome, false) : 3;
    if (outcome) {
        state.frames = outcome->framesWritten;
        state.retries = outcome->retries;
        state.seconds = double(outcome->elapsedMs) / 1000.0;
    }
    state.message = message;
    // publishStanding compares against this copy and carries its result forward, so it must be set
    // with each state sent.
    sign.last = state;
    m_mqtt->publish(m_topics.signState(m_config.site, sign.config.name), state.toJson(), 1, true);
}

// Reports a sign without a new attempt: serve() ends here when nothing is to be sent, and
// onNotice() calls it when a notification joins the queue. Either the sign already holds what it
// must show and the result becomes ok, or the last attempt's result is repeated beside the new
// wishes.
void Agent::publishStanding(Sign& sign)
{
    SignState state = stateNow(sign);
    const Desire d = desired(sign);
    if (d.image && d.identity == sign.appliedSha) {
        // The sign holds what it must show (again, after a refusal or a cleared topic): so it stands.
        const bool same = sign.last && sign.last->sha256 == sign.appliedSha && sign.last->status == 0;
        state.sha256 = sign.appliedSha;
        state.result = QStringLiteral("ok");
        state.status = 0;
        // The counts are carried over only from a success with this same image; those of a failed
        // or refused attempt would not describe it.
        if (same) {
            state.frames = sign.last->frames;
            state.retries = sign.last->retries;
            state.seconds = sign.last->seconds;
        }
        if (sign.last) {
            // stateNow() stamps a new time on each call. With the old time copied in, the
            // comparison sees only real changes; otherwise every pass through serve() would
            // publish again.
            SignState unchanged = state;
            unchanged.time = sign.last->time;
            if (unchanged.sameAs(*sign.last)) return;
        }
    } else if (sign.last) {
        // How the last attempt went stays; what the sign must show is new.
        state.sha256 = sign.last->sha256;
        state.result = sign.last->result;
        state.status = sign.last->status;
        state.frames = sign.last->frames;
        state.retries = sign.last->retries;
        state.seconds = sign.last->seconds;
        state.message = sign.last->message;
        // As above, the time is left out of the comparison.
        SignState same = state;
        same.time = sign.last->time;
        if (same.sameAs(*sign.last)) return;
    } else {
        return;  // nothing sent, nothing known: the first attempt says how the sign stands
    }
    sign.last = state;
    m_mqtt->publish(m_topics.signState(m_config.site, sign.config.name), state.toJson(), 1, true);
}

void Agent::publishPreview(const Sign& sign)
{
    if (!sign.shown) return;
    // Signs given the same image share its picture: it is drawn once.
    auto png = m_previews.constFind(sign.appliedSha);
    if (png == m_previews.constEnd()) {
        PreviewColours colours;
        // The colour's bytes are swapped for the picture: 0x000080FF (blue 00, green 80, red FF)
        // becomes 0xFF8000.
        colours.background = rgbOf(m_line.backgroundColor);
        colours.dark = rgbOf(m_line.darkColor);
        colours.lit = rgbOf(m_line.hilightColor);
        // Clearing invalidates png, which is why the next line assigns it anew from insert().
        if (m_previews.size() >= kPreviewsKept) m_previews.clear();
        png = m_previews.insert(sign.appliedSha, signPreviewPng(*sign.shown, colours));
    }
    publishReport(m_topics.signPreview(m_config.site, sign.config.name), *png);
}

// Reports power and brightness after a command and after a successful download. The sign's own
// brightness goes before that of the image it shows.
void Agent::publishLight(const Sign& sign)
{
    const SignCommandTopics topics = commandTopicsOf(m_topics, m_config.site, sign.config.name);
    publishReport(topics.powerState, sign.powerOff ? "OFF" : "ON");
    std::optional<int> level = sign.brightness;
    // For a dark sign the image's brightness is not used. Without one of its own no level is
    // published, and the retained one stays.
    if (!level && sign.shown && !sign.powerOff) level = sign.shown->brightness;
    if (level) publishReport(topics.brightnessState, QByteArray::number(*level));
}

// Sends a retained report only when the payload differs from the last one on that topic: ON, ON,
// OFF goes out as ON, OFF.
void Agent::publishReport(const QString& topic, const QByteArray& payload)
{
    const auto sent = m_reported.constFind(topic);
    if (sent != m_reported.constEnd() && *sent == payload) return;
    m_reported.insert(topic, payload);
    m_mqtt->publish(topic, payload, 1, true);
}

QString Agent::announcedPath() const { return QDir(m_config.stateDir).filePath(QStringLiteral("announced.json")); }

// Announces the configured signs and withdraws those no longer there. With A and B in the file and
// B and C configured, B and C are published, A is cleared, and the file then lists B and C.
void Agent::announce()
{
    QStringList names;
    for (const auto& sign : m_signs) {
        names << sign->config.name;
        for (const DiscoveryMessage& m :
             discoveryMessages(m_config.discoveryPrefix, m_topics, {m_config.site, sign->config.name, sign->height}))
            m_mqtt->publish(m.topic, m.payload, 1, true);
    }
    // The signs announced before that are no longer configured leave Home Assistant.
    QByteArray kept;
    // Without a readable file, as on a first start, nothing is withdrawn.
    if (readBoundedFile(announcedPath(), kLargestAgentConfig, kept, nullptr, true)) {
        for (const QJsonValue& v : QJsonDocument::fromJson(kept).array()) {
            const QString name = v.toString();
            // Broken JSON gives an empty array and an entry that is no string gives an empty name,
            // so neither reaches a topic.
            if (name.isEmpty() || names.contains(name) || !isTopicName(name)) continue;
            // The height 16 has no effect: it appears only in payloads, which remove leaves out.
            // An empty retained payload makes the broker drop the old announcement.
            for (const DiscoveryMessage& m :
                 discoveryMessages(m_config.discoveryPrefix, m_topics, {m_config.site, name, 16}, true))
                m_mqtt->publish(m.topic, QByteArray(), 1, true);
        }
    }
    // Written last, because the old list is needed above. If the agent stops before this, the next
    // run withdraws the same signs again.
    writeFileAtomically(announcedPath(),
                        QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact), nullptr,
                        LinkRule::Replace);
}
