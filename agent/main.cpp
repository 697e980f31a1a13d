// lucebox-agent: serves the signs of one site from an MQTT broker (see Agent.h).
#include "agent/Agent.h"
#include "agent/AgentConfig.h"
#include "agent/LogLimit.h"
#include "core/base/OpenFileLimit.h"
#include "core/base/QuietMessages.h"
#include "core/base/RegularFile.h"
#include "core/fleet/PasswordFile.h"
#include "core/settings/FileMessages.h"
#include "core/settings/SettingsPath.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// What a signal asks for, written to the pipe the main loop watches: 'q' to end, 'h' to reload.
void onSignal(int signal)
{
    const char c = signal == SIGHUP ? 'h' : 'q';
    // In a signal handler nothing can be done about a full pipe: the request is on its way already.
    if (::write(g_signalPipe[1], &c, 1) < 0) {}
}

void say(const QString& text) { std::fprintf(stderr, "lucebox-agent: %s\n", text.toLocal8Bit().constData()); }

// A message of the core's in the language of the settings (English where it has no words).
QString messageInForce(const UserMessage& message) { return messageLine(currentLanguageSection(), message); }

// The whole help: the man page lucebox-agent(8) is made from it.
const char kUsage[] = "Usage: lucebox-agent [--config FILE] [--settings FILE] [--check-config] [--now TIME]\n"
                      "Serves the signs of one site from an MQTT broker: each sign gets the image published for it or\n"
                      "its group, and its state is published back. The line settings (baud rate, time-out, attempts)\n"
                      "are the configuration's, for the site and for each sign, else Settings.ini's.\n"
                      "\n"
                      "Options:\n"
                      "  --config FILE    the configuration (default /etc/lucebox/agent.conf)\n"
                      "  --settings FILE  the settings file instead of the user's Settings.ini\n"
                      "  --check-config   say what is wrong with the configuration, line by line, and exit 1 when\n"
                      "                   anything is\n"
                      "  --now TIME       run the schedules as if the clock said TIME now (such as\n"
                      "                   2026-12-15T17:59:50+01:00), for trying them\n"
                      "\n"
                      "SIGTERM and Ctrl+C end the agent (its site's status says \"offline\"); SIGHUP reads the\n"
                      "configuration again and serves from it, or says what is wrong with it and serves on.\n"
                      "  -h, --help       this help\n"
                      "  --version        the program's version\n";

// The configuration and the broker's password, and what is wrong with them.
QList<ConfigFault> loadConfiguration(const QString& configPath, AgentConfig& config, QString& password)
{
    QList<ConfigFault> faults;
    readAgentConfig(configPath, config, faults);
    if (faults.isEmpty() && !config.passwordFile.isEmpty()) {
        // Under systemd the unit hands the password file over as a credential the service alone reads.
        const QString credential = qEnvironmentVariable("CREDENTIALS_DIRECTORY") + QStringLiteral("/mqtt-password");
        // An empty credential is the unit's stand-in for a password file that is not there.
        const bool asCredential =
            qEnvironmentVariableIsSet("CREDENTIALS_DIRECTORY") && QFileInfo(credential).size() > 0;
        UserMessage why;
        std::optional<UserMessage> warning;
        password = readPasswordFile(asCredential ? credential : config.passwordFile, &why, &warning);
        if (warning) say(messageInForce(*warning));
        if (password.isEmpty()) faults.append({0, why});
    }
    // The TLS files are read by the library at each connection: a name that is wrong is said now.
    const struct {
        const QString& path;
        const char* key;
    } tlsFiles[] = {{config.caFile, "ca-file"}, {config.certFile, "cert-file"}, {config.keyFile, "key-file"}};
    for (const auto& f : tlsFiles) {
        FileFault fault;
        if (!f.path.isEmpty() && !checkRegularFile(f.path, &fault))
            faults.append({0, fileMessage(MessageKey::ConfigTlsFile, {QLatin1String(f.key), f.path}, fault)});
    }
    return faults;
}

QString faultLine(const QString& configPath, const ConfigFault& f)
{
    return configFaultLine(currentLanguageSection(), configPath, f);
}

}  // namespace

int main(int argc, char** argv)
{
    installQuietQtMessages();
    // A line for each sign of the site, whatever the soft limit of open files was.
    raiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    UserMessage settingsFault;
    if (!takeSettingsOption(args, &settingsFault)) {
        say(messageInForce(settingsFault));
        return 2;
    }
    QString configPath = QString::fromLatin1(kDefaultAgentConfig);
    bool checkOnly = false;
    QDateTime clockStart;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--check-config")) {
            checkOnly = true;
        } else if (args[i] == QLatin1String("--config") && i + 1 < args.size()) {
            configPath = args[++i];
        } else if (args[i].startsWith(QLatin1String("--config="))) {
            configPath = args[i].mid(9);
        } else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (args[i] == QLatin1String("--version")) {
            std::printf("lucebox-agent %s\n", LUCEBOX_VERSION);
            return 0;
        } else if (args[i] == QLatin1String("--now") && i + 1 < args.size()) {
            clockStart = QDateTime::fromString(args[++i], Qt::ISODate);
            if (!clockStart.isValid()) {
                say(QStringLiteral("--now takes a time such as 2026-12-15T17:59:50+01:00"));
                return 2;
            }
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    AgentConfig config;
    QString password;
    const QList<ConfigFault> faults = loadConfiguration(configPath, config, password);
    for (const ConfigFault& f : faults) say(faultLine(configPath, f));
    if (!faults.isEmpty()) return 1;
    if (checkOnly) {
        std::printf("%s\n", qPrintable(messageInForce(
                                UserMessage(MessageKey::ConfigOk, {configPath, QString::number(config.signs.size()),
                                                                   QString::number(config.groups.size()),
                                                                   config.broker.toString(), config.site}))));
        return 0;
    }

    // SIGTERM (systemd's stop) and Ctrl+C end the agent cleanly: the status says "offline". SIGHUP
    // (systemctl reload) reads the configuration again.
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0) return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGHUP, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    LogLimit log([](const QString& line) { say(line); });
    std::unique_ptr<Agent> agent;
    auto serve = [&](const AgentConfig& c, QString& secret) {
        agent = std::make_unique<Agent>(c, secret);
        if (clockStart.isValid()) agent->setClockStart(clockStart);
        secret.fill(u'\0');
        QObject::connect(agent.get(), &Agent::logMessage, &log, [&log](const UserMessage& message) {
            log.line([&message] { return messageInForce(message); });
        });
        UserMessage why;
        if (!agent->start(&why)) {
            say(messageInForce(why));
            return false;
        }
        say(messageInForce(
            UserMessage(MessageKey::AgentServing, {QString::number(c.signs.size()), c.site, c.broker.toString()})));
        return true;
    };
    if (!serve(config, password)) return 1;

    QSocketNotifier requests(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&requests, &QSocketNotifier::activated, &app, [&] {
        char c = 0;
        if (::read(g_signalPipe[0], &c, 1) != 1) return;
        if (c != 'h') {
            app.quit();
            return;
        }
        AgentConfig next;
        QString nextPassword;
        const QList<ConfigFault> reloadFaults = loadConfiguration(configPath, next, nextPassword);
        if (!reloadFaults.isEmpty()) {
            for (const ConfigFault& f : reloadFaults) say(faultLine(configPath, f));
            say(messageInForce(UserMessage(MessageKey::AgentNotReloaded)));
            return;
        }
        say(messageInForce(UserMessage(MessageKey::AgentReloading, {configPath})));
        agent.reset();  // leaves the broker cleanly first
        if (!serve(next, nextPassword)) app.exit(1);
    });
    const int status = app.exec();
    agent.reset();
    return status;
}
