/*
 * Keeps what the broker's messages say and works out each sign's row from it only when asked.
 * take() sorts a message by its topic into m_siteStatus, m_signs or one of the group hashes, and
 * returns the keys of the rows it touches. rowOf() then joins these: it gathers the sign's own
 * contents and those of its groups, picks the winner with winsOver(), and compares the image that
 * follows from it with the one the sign reports. The sign's state serves several ends there: it
 * names the groups, gives the moments the agent bounded, and tells the image of a text.
 */
#include "core/fleet/FleetModel.h"

#include "core/fleet/ImagePayload.h"
#include "core/fleet/SchedulePayload.h"
#include "core/fleet/TextPayload.h"
#include "core/schedule/ScheduleTimeline.h"

FleetModel::FleetModel(FleetTopics topics) : m_topics(std::move(topics)) {}

QStringList FleetModel::subscriptions() const
{
    QStringList patterns;
    // The first + also matches the word group, so the set patterns bring the groups' contents as
    // well as the signs' own.
    for (const char* p : {"/+/status", "/+/+/state", "/+/+/image/set", "/+/+/schedule/set", "/+/+/text/set"})
        patterns << m_topics.prefix + QLatin1String(p);
    return patterns;
}

// An empty payload clears the slot, one that decodes replaces its content, and one that does not
// decode leaves the earlier content in place.
void FleetModel::takeContent(std::optional<Content>& slot, ContentSource::Kind kind, const QByteArray& payload,
                             const QDateTime& arrived)
{
    if (payload.isEmpty()) {
        slot.reset();
        return;
    }
    Content c;
    c.kind = kind;
    if (kind == ContentSource::Schedule) {
        SchedulePayload p;
        if (!decodeSchedulePayload(payload, p, nullptr)) return;  // the agents refuse it too
        c.published = p.published;
        c.sha256 = sha256Hex(payload);
        c.schedule = p.schedule;
    } else if (kind == ContentSource::Text) {
        // Only the agent draws a text: the model knows its payload, and its image from the state.
        TextPayload p;
        if (!decodeTextPayload(payload, p, nullptr)) return;
        c.published = p.published;
        c.sha256 = sha256Hex(payload);
    } else {
        ImagePayload p;
        if (!decodeImagePayload(payload, arrived, p, nullptr)) return;
        c.published = p.published;
        // This is the hash the payload gives for the image, not a hash of the payload: rowOf()
        // compares it with the image the sign has applied.
        c.sha256 = p.sha256;
    }
    // Content with the same hash keeps its first arrival, or a bounded moment would move with
    // every delivery. A schedule dated 12:00 that first came at 11:00 counts as 11:00, and still
    // does when the broker delivers it again at 11:30.
    c.arrived = slot && slot->sha256 == c.sha256 ? slot->arrived : arrived;
    slot = c;
}

QStringList FleetModel::take(const QString& topic, const QByteArray& payload, const QDateTime& arrived)
{
    if (!topic.startsWith(m_topics.prefix + u'/')) return {};
    // The number of levels after the prefix tells the topics apart: SITE/status has two,
    // SITE/SIGN/state three, and SITE/SIGN/image/set four.
    const QStringList p = topic.mid(m_topics.prefix.size() + 1).split(u'/');
    QStringList changed;
    auto signsWhere = [this, &changed](auto pick) {
        for (const Known& k : m_signs)
            if (pick(k)) changed << k.site + u'/' + k.sign;
    };
    if (p.size() == 2 && p[1] == QLatin1String("status")) {
        // A bridge's notification says 1 and 0 for the same (docs/fleet.md).
        QString status = QString::fromUtf8(payload).trimmed();
        if (status == QLatin1String("1")) status = QStringLiteral("online");
        else if (status == QLatin1String("0")) status = QStringLiteral("offline");
        // Compared before the new status is stored, so a repeated status keeps the moment of the
        // last change.
        if (m_siteStatus.value(p[0]) != status) m_siteStatusSince[p[0]] = arrived;
        m_siteStatus[p[0]] = status;
        signsWhere([&](const Known& k) { return k.site == p[0]; });
        return changed;
    }
    if (p.size() == 4 && p[0] == QLatin1String("group") && p[3] == QLatin1String("set")) {
        const ContentSource::Kind kind = p[2] == QLatin1String("schedule") ? ContentSource::Schedule
                                         : p[2] == QLatin1String("text")   ? ContentSource::Text
                                                                           : ContentSource::Image;
        // The kind above falls back to Image for a word it does not know, so the word itself is
        // checked before a content is taken.
        if (kind == ContentSource::Image && p[2] != QLatin1String("image")) return {};
        QHash<QString, Content>& groups = kind == ContentSource::Schedule ? m_groupSchedule
                                          : kind == ContentSource::Text   ? m_groupText
                                                                          : m_groupImage;
        // takeContent() works on an optional, so the group's entry is copied out, changed and
        // written back; a slot left empty removes the group from the hash.
        std::optional<Content> slot;
        if (groups.contains(p[1])) slot = groups.value(p[1]);
        takeContent(slot, kind, payload, arrived);
        if (slot) groups.insert(p[1], *slot);
        else groups.remove(p[1]);
        // Membership is known only from a sign's state, as in rowOf(): a sign whose state does not
        // name the group is not reported.
        signsWhere([&](const Known& k) { return k.state && k.state->groups.contains(p[1]); });
        return changed;
    }
    Known* k = nullptr;
    if ((p.size() == 3 && p[2] == QLatin1String("state")) || (p.size() == 4 && p[3] == QLatin1String("set"))) {
        if (p[0] == QLatin1String("group") || !isTopicName(p[0]) || !isTopicName(p[1])) return {};
        // The first message on a sign's topic creates its entry, even when the payload turns out
        // to be empty or does not decode.
        k = &m_signs[p[0] + u'/' + p[1]];
        k->site = p[0];
        k->sign = p[1];
        changed << k->site + u'/' + k->sign;
    }
    if (!k) return {};
    if (p.size() == 3) {
        SignState state;
        // An empty payload forgets the state but keeps the sign and its contents; one that does
        // not parse leaves the last state standing.
        if (payload.isEmpty()) k->state.reset();
        else if (SignState::fromJson(payload, state)) k->state = state;
    } else if (p[2] == QLatin1String("image")) {
        takeContent(k->ownImage, ContentSource::Image, payload, arrived);
    } else if (p[2] == QLatin1String("schedule")) {
        takeContent(k->ownSchedule, ContentSource::Schedule, payload, arrived);
    } else if (p[2] == QLatin1String("text")) {
        takeContent(k->ownText, ContentSource::Text, payload, arrived);
    }
    return changed;
}

FleetModel::Row FleetModel::rowOf(const Known& k, const QDateTime& now) const
{
    Row r;
    r.site = k.site;
    r.sign = k.sign;
    r.siteStatus = m_siteStatus.value(k.site);
    r.siteStatusSince = m_siteStatusSince.value(k.site);
    r.state = k.state;
    // The sources the sign's agent weighs: its own topics and its groups' (as its state names them).
    struct Candidate {
        ContentSource order;
        // Points into k or a group hash, neither of which changes while the row is worked out.
        const Content* content;
    };
    QList<Candidate> candidates;
    auto consider = [&](const Content& c, const QString& group) {
        ContentSource s;
        s.kind = c.kind;
        s.group = group;
        s.sha256 = c.sha256;
        s.moment = effectiveMoment(c.published, c.arrived, &s.bounded);
        // Where the agent counted this content at its own first arrival, the model does too.
        if (k.state)
            for (const ContentSource& said : k.state->sources)
                if (said.bounded && said.group == group && said.kind == c.kind && said.sha256 == c.sha256)
                    s.moment = said.moment;
        candidates.append({s, &c});
    };
    if (k.ownImage) consider(*k.ownImage, QString());
    if (k.ownSchedule) consider(*k.ownSchedule, QString());
    if (k.ownText) consider(*k.ownText, QString());
    if (k.state)
        for (const QString& g : k.state->groups) {
            if (const auto it = m_groupImage.constFind(g); it != m_groupImage.constEnd()) consider(*it, g);
            if (const auto it = m_groupSchedule.constFind(g); it != m_groupSchedule.constEnd()) consider(*it, g);
            if (const auto it = m_groupText.constFind(g); it != m_groupText.constEnd()) consider(*it, g);
        }
    bool imageUnknown = false;  // a text wins whose image the sign's agent has not said yet
    // Points into candidates, so it is set only once the list is complete: a later append could
    // move the elements.
    const Candidate* best = nullptr;
    for (const Candidate& c : candidates)
        if (!best || winsOver(c.order, best->order)) best = &c;
    if (best) {
        r.desiredSource = best->order;
        if (best->content->schedule) {
            // A negative index leaves entry and desiredSha empty, which the standing below reads
            // as nothing for the sign to change.
            const int index = entryAt(*best->content->schedule, now);
            if (index >= 0) {
                r.entry = best->content->schedule->entries[index].name;
                r.desiredSha = best->content->schedule->entries[index].content;
            }
        } else if (best->content->kind == ContentSource::Text) {
            // The state's image hash counts only if the state speaks of this very text: same kind,
            // same owner, same payload hash. After a new text is published, the state may still
            // carry the image of the one before.
            const bool said = k.state && k.state->hasDesired && k.state->desiredSource.kind == ContentSource::Text &&
                              k.state->desiredSource.group == best->order.group &&
                              k.state->desiredSource.sha256 == best->order.sha256;
            if (said) r.desiredSha = k.state->desiredSha256;
            else imageUnknown = true;
        } else {
            r.desiredSha = QString::fromLatin1(best->content->sha256);
        }
    }
    // The order of these tests matters. A site that is offline outranks whatever its signs last
    // reported, so a failed sign there stands as Offline. imageUnknown must come before the empty
    // desiredSha, which it implies and which would otherwise pass as Same.
    if (r.siteStatus == QLatin1String("offline")) r.standing = Standing::Offline;
    else if (!k.state) r.standing = Standing::Unknown;
    else if (k.state->status != 0) r.standing = Standing::Failed;
    else if (imageUnknown) r.standing = Standing::Behind;
    else if (r.desiredSha.isEmpty() || k.state->appliedSha256 == r.desiredSha) r.standing = Standing::Same;
    else r.standing = Standing::Behind;
    return r;
}

// Each call works the rows out anew for now, in the key order of m_signs. A winning schedule can
// move to its next entry without any message, so rows kept by a caller go out of date even when
// take() reports nothing.
QList<FleetModel::Row> FleetModel::rows(const QDateTime& now) const
{
    QList<Row> rows;
    for (const Known& k : m_signs) rows << rowOf(k, now);
    return rows;
}

std::optional<FleetModel::Row> FleetModel::row(const QString& key, const QDateTime& now) const
{
    const auto it = m_signs.constFind(key);
    if (it == m_signs.constEnd()) return std::nullopt;
    return rowOf(*it, now);
}

FleetModel::Summary FleetModel::summarize(const QList<Row>& rows)
{
    Summary s;
    // Sites are counted from the rows given, so a site that has sent a status but has no known
    // sign is left out. Two rows of one site make one entry here.
    QHash<QString, bool> sites;
    for (const Row& r : rows) {
        sites[r.site] = r.siteStatus == QLatin1String("online");
        ++s.signs;
        switch (r.standing) {
        case Standing::Same: ++s.same; break;
        case Standing::Behind: ++s.behind; break;
        case Standing::Failed: ++s.failed; break;
        case Standing::Offline: ++s.offline; break;
        case Standing::Unknown: ++s.unknown; break;
        }
    }
    s.sites = int(sites.size());
    for (bool online : sites) s.sitesOnline += online;
    return s;
}

QString FleetModel::standingWord(Standing standing)
{
    switch (standing) {
    case Standing::Same: return QStringLiteral("same");
    case Standing::Behind: return QStringLiteral("behind");
    case Standing::Failed: return QStringLiteral("failed");
    case Standing::Offline: return QStringLiteral("offline");
    // Leaves the switch for the final return; with no default label, a compiler can warn when a
    // new Standing has no word.
    case Standing::Unknown: break;
    }
    return QStringLiteral("unknown");
}
