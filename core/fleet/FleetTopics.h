#pragma once
// The topics of the fleet, under a prefix ("lucebox" unless configured):
//   PREFIX/SITE/SIGN/image/set      retained: the image the sign must show
//   PREFIX/group/GROUP/image/set    retained: the image every sign of the group must show
//   PREFIX/SITE/SIGN/schedule/set   retained: the schedule the sign runs (SchedulePayload)
//   PREFIX/group/GROUP/schedule/set retained: the schedule every sign of the group runs
//   PREFIX/SITE/SIGN/state          retained: how the sign's last image went (SignState)
//   PREFIX/SITE/status              retained: "online", or "offline" as the agent's last will
// A site and a sign are named by letters, digits, '-', '_' and '.'; "group" is not a site.
#include <QString>

struct FleetTopics {
    QString prefix = QStringLiteral("lucebox");

    QString signImage(const QString& site, const QString& sign) const { return join({site, sign, "image/set"}); }
    QString groupImage(const QString& group) const { return join({"group", group, "image/set"}); }
    QString signSchedule(const QString& site, const QString& sign) const { return join({site, sign, "schedule/set"}); }
    QString groupSchedule(const QString& group) const { return join({"group", group, "schedule/set"}); }
    QString signState(const QString& site, const QString& sign) const { return join({site, sign, "state"}); }
    QString siteStatus(const QString& site) const { return join({site, "status"}); }

private:
    QString join(std::initializer_list<QString> parts) const
    {
        QString t = prefix;
        for (const QString& p : parts) t += u'/' + p;
        return t;
    }
};

// Whether a name can stand in a topic as a site, sign or group.
bool isTopicName(const QString& name);
