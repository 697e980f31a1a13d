#pragma once
// What publish and text do once their payload is ready: publish it (retained, or a notification
// not), and with --wait wait for the states of the signs it concerns and print how each stands
// (a table, or JSON). A failure is not the end: the agent tries again, and the wait goes on until
// every sign is done or the deadline passes.
#include "cli/BrokerOptions.h"
#include "core/fleet/SignState.h"

#include <functional>

struct PublishWait {
    QString what;  // "image", "text", "notification": for "broker ... did not take the ..."
    bool retained = true;
    int waitSeconds = 0;
    bool json = false;
    // A state that concerns what was published, and one that says the sign is done with it (it
    // holds it, or refused it for good).
    std::function<bool(const SignState&)> about;
    std::function<bool(const SignState&)> done;
};

// Connects, publishes and reports; the command's exit status.
int publishAndReport(const MqttClient::Options& options, const FleetTopics& topics, const PublishTarget& target,
                     const QString& topic, const QByteArray& payload, const PublishWait& wait);
