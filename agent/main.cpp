// lucebox-agent: serves the signs of one site from an MQTT broker (see Agent.h).
#include "agent/Agent.h"
#include "agent/AgentConfig.h"
#include "core/base/OpenFileLimit.h"
#include "core/base/QuietMessages.h"
#include "core/fleet/PasswordFile.h"
#include "core/settings/SettingsPath.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 'q';
    // In a signal handler nothing can be done about a full pipe: the quit is on its way already.
    if (::write(g_signalPipe[1], &c, 1) < 0) {}
}

void say(const QString& text) { std::fprintf(stderr, "lucebox-agent: %s\n", text.toLocal8Bit().constData()); }

// The whole help: the man page lucebox-agent(8) is made from it.
const char kUsage[] = "Usage: lucebox-agent [--config FILE] [--settings FILE] [--check-config]\n"
                      "Serves the signs of one site from an MQTT broker: each sign gets the image published for it or\n"
                      "its group, and its state is published back. The line settings (baud rate, time-out, retries)\n"
                      "are Settings.ini's.\n"
                      "\n"
                      "Options:\n"
                      "  --config FILE    the configuration (default /etc/lucebox/agent.conf)\n"
                      "  --settings FILE  the settings file instead of the user's Settings.ini\n"
                      "  --check-config   say what is wrong with the configuration, line by line, and exit 1 when\n"
                      "                   anything is\n"
                      "  -h, --help       this help\n"
                      "  --version        the program's version\n";

}  // namespace

int main(int argc, char** argv)
{
    installQuietQtMessages();
    // A line for each sign of the site, whatever the soft limit of open files was.
    raiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString error;
    if (!takeSettingsOption(args, &error)) {
        say(error);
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
    QList<ConfigFault> faults;
    readAgentConfig(configPath, config, faults);
    QString password;
    if (faults.isEmpty() && !config.passwordFile.isEmpty()) {
        // Under systemd the unit hands the password file over as a credential the service alone reads.
        const QString credential = qEnvironmentVariable("CREDENTIALS_DIRECTORY") + QStringLiteral("/mqtt-password");
        // An empty credential is the unit's stand-in for a password file that is not there.
        const bool asCredential =
            qEnvironmentVariableIsSet("CREDENTIALS_DIRECTORY") && QFileInfo(credential).size() > 0;
        QString why, warning;
        password = readPasswordFile(asCredential ? credential : config.passwordFile, &why, &warning);
        if (!warning.isEmpty()) say(warning);
        if (password.isEmpty()) faults.append({0, why});
    }
    for (const ConfigFault& f : faults)
        say(f.line > 0 ? QStringLiteral("%1:%2: %3").arg(configPath).arg(f.line).arg(f.text)
                       : QStringLiteral("%1: %2").arg(configPath, f.text));
    if (!faults.isEmpty()) return 1;
    if (checkOnly) {
        std::printf("%s: %d signs, %d groups, broker %s, site %s\n", qPrintable(configPath), int(config.signs.size()),
                    int(config.groups.size()), qPrintable(config.broker.toString()), qPrintable(config.site));
        return 0;
    }

    // SIGTERM (systemd's stop) and Ctrl+C end the agent cleanly: the status says "offline".
    if (::pipe(g_signalPipe) != 0) return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier quit(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    Agent agent(config, password);
    if (clockStart.isValid()) agent.setClockStart(clockStart);
    password.fill(u'\0');
    QObject::connect(&agent, &Agent::logLine, &app, [](const QString& line) { say(line); });
    if (!agent.start(&error)) {
        say(error);
        return 1;
    }
    say(QStringLiteral("serving %1 signs of site %2 from %3")
            .arg(config.signs.size())
            .arg(config.site, config.broker.toString()));
    return app.exec();
}
