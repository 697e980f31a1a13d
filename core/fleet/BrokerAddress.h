#pragma once
// The address of an MQTT broker: mqtt://HOST[:PORT] (plain, 1883 by default) or
// mqtts://HOST[:PORT] (TLS, 8883 by default).
#include "core/settings/Catalogue.h"

#include <QString>

#include <optional>

struct BrokerAddress {
    QString host;
    int port = 1883;
    bool tls = false;

    QString toString() const;
};

// The broker named by url, or nothing with why set.
std::optional<BrokerAddress> parseBrokerAddress(const QString& url, UserMessage* why);
