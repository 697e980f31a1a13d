#pragma once
// FleetModel: the fleet as the broker's retained messages tell it, for the desk (lucebox-cli fleet
// and the desktop's Fleet window). It takes every status, state and content message and says,
// for each sign, what it holds, what it must show by the order of contents (ContentOrder.h, the
// same rule the agents apply: a schedule that wins gives the image of its entry in force now),
// and how it stands: the same, behind, failed, or its agent offline. A text is drawn by the agent
// alone: while it wins, the sign must show the image its state says the text is, and is behind
// until its state says so. A moment too far ahead
// counts at the moment the sign's agent says it first arrived (its state lists every source), or
// at this model's own arrival when the agent has not said.
#include "core/fleet/ContentOrder.h"
#include "core/fleet/FleetTopics.h"
#include "core/fleet/SignState.h"
#include "core/schedule/Schedule.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <optional>

class FleetModel {
public:
    enum class Standing { Same, Behind, Failed, Offline, Unknown };

    struct Row {
        QString site, sign;
        QString siteStatus;              // "online", "offline" or "" (never said)
        QDateTime siteStatusSince;       // when this model saw the status change (invalid: at start)
        std::optional<SignState> state;  // the sign's last state
        QString desiredSha;              // the image it must show now ("" for none: it keeps what it shows)
        QString entry;                   // the schedule entry that says so
        std::optional<ContentSource> desiredSource;
        Standing standing = Standing::Unknown;
        QString key() const { return site + u'/' + sign; }
    };

    struct Summary {
        int sites = 0, sitesOnline = 0;
        int signs = 0, same = 0, behind = 0, failed = 0, offline = 0, unknown = 0;
    };

    explicit FleetModel(FleetTopics topics = FleetTopics());

    // The patterns to subscribe to.
    QStringList subscriptions() const;

    // Takes a message that arrived at arrived; the SITE/SIGN keys of the rows it may change (every
    // row of a group, or of a site, for those topics).
    QStringList take(const QString& topic, const QByteArray& payload, const QDateTime& arrived);

    QList<Row> rows(const QDateTime& now) const;
    std::optional<Row> row(const QString& key, const QDateTime& now) const;
    static Summary summarize(const QList<Row>& rows);
    // The names of the groups some sign's state names, and the sites known.
    QStringList sites() const { return m_siteStatus.keys(); }

    static QString standingWord(Standing standing);

private:
    struct Content {
        ContentSource::Kind kind = ContentSource::Image;
        QDateTime published;  // as the payload says
        QDateTime arrived;    // when this model first saw it
        QByteArray sha256;    // of the image, or of the schedule payload
        std::optional<Schedule> schedule;
    };
    struct Known {
        QString site, sign;
        std::optional<SignState> state;
        std::optional<Content> ownImage, ownSchedule, ownText;
    };
    Row rowOf(const Known& k, const QDateTime& now) const;
    void takeContent(std::optional<Content>& slot, ContentSource::Kind kind, const QByteArray& payload,
                     const QDateTime& arrived);

    FleetTopics m_topics;
    QMap<QString, Known> m_signs;                                        // by SITE/SIGN
    QMap<QString, QString> m_siteStatus;                                 // by SITE
    QHash<QString, QDateTime> m_siteStatusSince;                         // by SITE
    QHash<QString, Content> m_groupImage, m_groupSchedule, m_groupText;  // by GROUP
};
