// The agent: texts drawn by its renderer, notifications, live fields and the signs' own commands
// (brightness, power, clock).
#include "agent/Agent.h"
#include "agent/Renderer.h"
#include "agent/SignIdentity.h"
#include "core/settings/SettingsPath.h"

namespace {

// The drawings kept (a field that changes often makes a new one each time).
constexpr int kDrawingsKept = 64;
// A field just subscribed to has its retained value in a moment: its text waits this long for it
// rather than going out once empty and again an interval later.
constexpr qint64 kFirstValueMs = 1000;

// One row of a field's value: no control characters, at most the longest value.
QString fieldValueOf(const QByteArray& payload)
{
    QString value = QString::fromUtf8(payload.left(Agent::kLongestFieldValue * 4)).left(Agent::kLongestFieldValue);
    for (QChar& c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u' ';
    return value;
}

}  // namespace

const TextPayload* Agent::followedText(const Sign& sign) const
{
    if (sign.powerOff) return nullptr;
    const TextPayload* text = nullptr;
    if (sign.notice) text = &*sign.notice;
    else if (const Content* winner = winnerOf(sign); winner && winner->text) text = &*winner->text;
    return text && !text->fields.isEmpty() ? text : nullptr;
}

void Agent::draw(Sign& sign, const TextPayload& text, Desire& d)
{
    const QJsonObject project = projectJsonOf(text, sign.height, m_fieldValues, &d.missing);
    for (const QString& field : std::as_const(d.missing)) {
        const auto since = m_fieldTopics.constFind(field);
        if (since == m_fieldTopics.constEnd() || since->elapsed() >= kFirstValueMs) continue;
        d.drawing = true;
        Sign* raw = &sign;
        QTimer::singleShot(kFirstValueMs - since->elapsed() + 1, this, [this, raw] { serve(*raw); });
        return;
    }
    // The same text, height and values: the same drawing.
    QString key = QString::fromLatin1(text.sha256) + u'|' + QString::number(sign.height);
    for (const QString& field : text.fields) key += u'\x1f' + m_fieldValues.value(field, QStringLiteral("\x1e"));
    d.drawingKey = key;
    if (const auto found = m_drawings.constFind(key); found != m_drawings.constEnd()) {
        d.drawn = &*found;
        if (found->image) {
            d.image = found->image;
            d.identity = found->identity;
        }
        return;
    }
    d.drawing = true;
    if (m_drawingNow.contains(key)) return;
    m_drawingNow.insert(key);
    if (!m_renderer) m_renderer = new Renderer(settingsPath(), this);
    m_renderer->render(project, [this, key](const Renderer::Result& r) {
        Drawing drawing;
        drawing.image = r.image;
        if (r.image) drawing.identity = signImageIdentity(*r.image);
        drawing.refusal = r.refusal;
        for (const UserMessage& note : r.notes) drawing.notes << messageLine(m_language, note);
        // Taken in on the next turn of the loop: a renderer that could not start answers at once.
        QMetaObject::invokeMethod(
            this,
            [this, key, drawing] {
                m_drawingNow.remove(key);
                if (m_drawings.size() >= kDrawingsKept) m_drawings.clear();
                m_drawings.insert(key, drawing);
                for (auto& s : m_signs) serve(*s);
            },
            Qt::QueuedConnection);
    });
}

void Agent::followFields(const TextPayload& text)
{
    for (const QString& field : text.fields) {
        if (m_fieldTopics.contains(field)) continue;
        m_fieldTopics[field].start();
        m_mqtt->subscribe(field);
    }
}

void Agent::onField(const QString& topic, const QByteArray& payload)
{
    if (payload.isEmpty()) {
        if (!m_fieldValues.remove(topic)) return;
    } else {
        const QString value = fieldValueOf(payload);
        const auto known = m_fieldValues.constFind(topic);
        if (known != m_fieldValues.constEnd() && *known == value) return;
        m_fieldValues.insert(topic, value);
    }
    for (auto& sign : m_signs)
        if (const TextPayload* text = followedText(*sign); text && text->fields.contains(topic)) serve(*sign);
}

void Agent::onNotice(const QString& topic, const QByteArray& payload, const QList<Sign*>& signs)
{
    if (payload.isEmpty()) return;  // a notification is never retained: nothing to clear
    TextPayload text;
    UserMessage why;
    if (!decodeTextPayload(payload, text, &why)) {
        for (Sign* sign : signs) refuse(*sign, topic, why);
        return;
    }
    followFields(text);
    for (Sign* sign : signs) {
        if (sign->powerOff) {
            emit logMessage(UserMessage(MessageKey::AgentNoticeDark, {sign->config.name}));
            continue;
        }
        if (!sign->notice || text.priority > sign->notice->priority) {
            if (sign->notice) emit logMessage(UserMessage(MessageKey::AgentNoticeReplaced, {sign->config.name}));
            sign->noticeEnd->stop();
            sign->notice = text;
            serve(*sign);
            continue;
        }
        // It waits behind every one of the same or a higher priority.
        auto at = sign->waiting.begin();
        while (at != sign->waiting.end() && at->priority >= text.priority) ++at;
        sign->waiting.insert(at, text);
        if (sign->waiting.size() > std::size_t(kLongestNoticeQueue)) {
            sign->waiting.pop_back();
            emit logMessage(UserMessage(MessageKey::AgentNoticeQueueFull,
                                        {sign->config.name, QString::number(kLongestNoticeQueue)}));
        }
        publishStanding(*sign);
    }
}

void Agent::showNextNotice(Sign& sign)
{
    sign.noticeEnd->stop();
    sign.notice.reset();
    if (!sign.waiting.empty()) {
        sign.notice = sign.waiting.front();
        sign.waiting.pop_front();
    }
    serve(sign);
}

void Agent::onSignCommand(Sign& sign, const QString& topic, const QByteArray& payload)
{
    const QByteArray said = payload.trimmed();
    auto refused = [&](const char* takes) {
        emit logMessage(UserMessage(MessageKey::AgentCommandRefused, {sign.config.name, topic, QLatin1String(takes)}));
    };
    if (topic.endsWith(QLatin1String("/brightness/set"))) {
        if (said.isEmpty()) {
            sign.brightness.reset();  // cleared: what the content says
        } else {
            bool ok = false;
            const int level = said.toInt(&ok);
            // Home Assistant rounds a low brightness of its scale down to 0: the dimmest there is.
            if (!ok || level < 0 || level > 5) return refused("1 to 5");
            sign.brightness = std::max(level, 1);
        }
    } else if (topic.endsWith(QLatin1String("/power/set"))) {
        if (said.isEmpty() || said.compare("ON", Qt::CaseInsensitive) == 0) {
            sign.powerOff = false;
        } else if (said.compare("OFF", Qt::CaseInsensitive) == 0) {
            sign.powerOff = true;
            // A dark sign shows no notification: those showing and waiting are dropped.
            sign.noticeEnd->stop();
            sign.notice.reset();
            sign.waiting.clear();
        } else {
            return refused("ON or OFF");
        }
    } else {
        if (said.isEmpty()) return;  // a cleared press
        sign.clockPressed = true;
    }
    publishLight(sign);
    serve(sign);
}
