#pragma once
// The topics of the fleet, under a prefix ("lucebox" unless configured):
//   PREFIX/SITE/SIGN/image/set      retained: the image the sign must show
//   PREFIX/group/GROUP/image/set    retained: the image every sign of the group must show
//   PREFIX/SITE/SIGN/schedule/set   retained: the schedule the sign runs (SchedulePayload)
//   PREFIX/group/GROUP/schedule/set retained: the schedule every sign of the group runs
//   PREFIX/SITE/SIGN/text/set       retained: a text the sign must show (TextPayload)
//   PREFIX/group/GROUP/text/set     retained: a text every sign of the group must show
//   PREFIX/SITE/SIGN/notify         a notification: shown for its seconds, then what holds
//   PREFIX/group/GROUP/notify       a notification for every sign of the group
//   PREFIX/SITE/SIGN/brightness/set retained: 1 to 5, what the sign shows at that brightness
//   PREFIX/SITE/SIGN/power/set      retained: OFF a dark sign, ON what holds
//   PREFIX/SITE/SIGN/clock/set      a press: the sign's clock is set now
//   PREFIX/SITE/SIGN/state          retained: how the sign's last image went (SignState)
//   PREFIX/SITE/SIGN/preview        retained: a PNG of what the sign got
//   PREFIX/SITE/status              retained: "online", or "offline" as the agent's last will
// A site and a sign are named by letters, digits, '-', '_' and '.'; "group" is not a site.
#include <QString>

struct FleetTopics {
    QString prefix = QStringLiteral("lucebox");

    QString signImage(const QString& site, const QString& sign) const { return join({site, sign, "image/set"}); }
    QString groupImage(const QString& group) const { return join({"group", group, "image/set"}); }
    QString signSchedule(const QString& site, const QString& sign) const { return join({site, sign, "schedule/set"}); }
    QString groupSchedule(const QString& group) const { return join({"group", group, "schedule/set"}); }
    QString signText(const QString& site, const QString& sign) const { return join({site, sign, "text/set"}); }
    QString groupText(const QString& group) const { return join({"group", group, "text/set"}); }
    QString signNotify(const QString& site, const QString& sign) const { return join({site, sign, "notify"}); }
    QString groupNotify(const QString& group) const { return join({"group", group, "notify"}); }
    QString signState(const QString& site, const QString& sign) const { return join({site, sign, "state"}); }
    QString signPreview(const QString& site, const QString& sign) const { return join({site, sign, "preview"}); }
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
