#pragma once
// The agent's configuration file (/etc/lucebox/agent.conf): one setting a line, "key = value";
// "sign NAME = PORT" and "group NAME = SIGN SIGN ..." name the signs and groups; '#' starts a
// comment. Every fault is kept with its line number, so --check-config can name them all.
#include "core/fleet/BrokerAddress.h"
#include "core/settings/Catalogue.h"

#include <QList>
#include <QString>
#include <QStringList>

struct AgentSign {
    QString name;
    QString port;  // a device path, tcp://, rfc2217://, or a registered simulated sign's name
    QStringList groups;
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
    QList<AgentSign> signs;
    QStringList groups;

    // The sign named name, or nullptr.
    const AgentSign* sign(const QString& name) const;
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
