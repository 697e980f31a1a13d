#pragma once
// Home Assistant's MQTT discovery for the signs of a site: each sign a device (identified by
// site and sign) with six entities whose availability is the site's status: a text (the sign's
// text), a notify (a notification), a light (on/off the sign's power, brightness 1 to 5), a button
// (set the clock), a sensor (the last result, the whole state as its attributes) and an image (the
// preview). Each is a retained config message under DISCOVERY/COMPONENT/SITE/SIGN_ENTITY/config.
#include "core/fleet/FleetTopics.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct DiscoveryMessage {
    QString topic;
    QByteArray payload;  // empty: the entity is removed
};

struct DiscoverySign {
    QString site, sign;
    int height = 16;
};

// The topics a sign's entities take their commands on, and where the agent says how they stand.
struct SignCommandTopics {
    QString text, notify, power, powerState, brightness, brightnessState, clock, state, preview, status;
};
SignCommandTopics commandTopicsOf(const FleetTopics& topics, const QString& site, const QString& sign);

// The config messages that announce the sign (or, with remove, take it away).
QList<DiscoveryMessage> discoveryMessages(const QString& discoveryPrefix, const FleetTopics& topics,
                                          const DiscoverySign& sign, bool remove = false);
