#pragma once
// The agent's configuration file (/etc/lucebox/agent.conf): one setting a line, "key = value";
// "sign NAME = PORT" and "group NAME = SIGN SIGN ..." name the signs and groups; a sign's own
// line settings and height are "baud NAME = ...", "timeout NAME = ...", "attempts NAME = ...",
// "height NAME = ...", the site's for every sign without them the same keys without a name (and
// without them Settings.ini's BAUDRATE, TIMEOUT and RETRY_TIMES, 16 dots high); '#' starts a
// comment. Every fault is kept with its line number, so --check-config can name them all.
#include "core/fleet/BrokerAddress.h"
#include "core/settings/Catalogue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// A sign's line settings and height where agent.conf gives them (unset: the site's, then
// Settings.ini's).
struct SignLine {
    std::optional<std::uint32_t> baudRate, timeoutMs, attempts;
    std::optional<int> height;  // 12 or 16
};

struct AgentSign {
    QString name;
    QString port;  // a device path, tcp://, rfc2217://, or a registered simulated sign's name
    QStringList groups;
    SignLine line;
};

struct AgentConfig {
    BrokerAddress broker;
    QString caFile, certFile, keyFile;
    QString user;
    QString passwordFile;
    QString site;
    QString prefix = QStringLiteral("lucebox");
    QString stateDir = QStringLiteral("/var/lib/lucebox-agent");
    int keepAliveSeconds = 30;
    SignLine line;  // the site's
    // A sign whose text follows a topic downloads at most once in this many seconds.
    int fieldIntervalSeconds = 5;
    // Home Assistant's MQTT discovery: on or off, and its topics' prefix.
    bool discovery = true;
    QString discoveryPrefix = QStringLiteral("homeassistant");
    QList<AgentSign> signs;
    QStringList groups;

    // The sign named name, or nullptr.
    const AgentSign* sign(const QString& name) const;
    // The sign's height in dots: its own, the site's, or 16.
    int heightOf(const AgentSign& sign) const { return sign.line.height.value_or(line.height.value_or(16)); }
};

struct ConfigFault {
    int line = 0;  // 0: the file as a whole
    UserMessage message;
};

// A fault as a line of --check-config and of the log: "FILE:LINE: ..." in the language of section.
QString configFaultLine(const QString& section, const QString& path, const ConfigFault& fault);

// The default place of the configuration file.
inline constexpr const char* kDefaultAgentConfig = "/etc/lucebox/agent.conf";
// No configuration comes near this size.
inline constexpr qint64 kLargestAgentConfig = 1024 * 1024;

// Parses the text of a configuration file; true when it has no fault.
bool parseAgentConfig(const QString& text, AgentConfig& out, QList<ConfigFault>& faults);
// Reads and parses the file at path (refused over kLargestAgentConfig).
bool readAgentConfig(const QString& path, AgentConfig& out, QList<ConfigFault>& faults);
