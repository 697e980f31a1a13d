#pragma once
// The options every command that talks to an MQTT broker takes (--broker, --user,
// --password-file, --ca-file, --cert-file, --key-file, --prefix), and the wait for the connection.
// The password comes from --password-file or LUCEBOX_MQTT_PASSWORD, never from an argument.
#include "cli/CliSupport.h"
#include "core/fleet/FleetTopics.h"
#include "core/fleet/MqttClient.h"

#include <QDeadlineTimer>

#include <functional>

// Where a publish goes: --to SITE/SIGN, or --to group/GROUP.
struct PublishTarget {
    bool group = false;
    QString site;  // empty for a group
    QString name;  // the sign's, or the group's
};

struct BrokerOptions {
    QCommandLineOption broker{QStringLiteral("broker"), QString(), QStringLiteral("URL")};
    QCommandLineOption user{QStringLiteral("user"), QString(), QStringLiteral("USER")};
    QCommandLineOption passwordFile{QStringLiteral("password-file"), QString(), QStringLiteral("FILE")};
    QCommandLineOption caFile{QStringLiteral("ca-file"), QString(), QStringLiteral("FILE")};
    QCommandLineOption certFile{QStringLiteral("cert-file"), QString(), QStringLiteral("FILE")};
    QCommandLineOption keyFile{QStringLiteral("key-file"), QString(), QStringLiteral("FILE")};
    QCommandLineOption prefix{QStringLiteral("prefix"), QString(), QStringLiteral("PREFIX")};

    void addTo(CommandLine& cl, bool withTarget = false) const;
    // The client's options and the topics; kExitOk, or the status of the fault it printed (a usage
    // fault, an unreadable password file).
    int read(CommandLine& cl, MqttClient::Options& options, FleetTopics& topics) const;

    // --to, for the commands that publish (added with withTarget).
    QCommandLineOption to{QStringLiteral("to"), QString(), QStringLiteral("TARGET")};
    // The parsed --to; false after the usage error is printed.
    bool readTarget(CommandLine& cl, PublishTarget& target) const;
};

// Publishes payload retained at QoS 1 and waits up to 10 s for the broker to take it.
bool publishRetained(MqttClient& client, const QString& topic, const QByteArray& payload);
// The same, retained or not.
bool publishDelivered(MqttClient& client, const QString& topic, const QByteArray& payload, bool retain);

// Runs the event loop until done() or the deadline.
bool waitUntil(const std::function<bool()>& done, QDeadlineTimer deadline);

// Starts the client and waits for the broker to take it; false with the broker's or the
// system's reason (a refused password, a certificate not trusted, nobody listening).
bool connectToBroker(MqttClient& client, const BrokerAddress& broker, UserMessage* why);
