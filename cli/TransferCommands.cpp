#include "cli/TransferCommands.h"

#include "cli/CliSupport.h"
#include "cli/ProjectInput.h"
#include "cli/SignRuns.h"
#include "link/DownloadTransfer.h"
#include "link/PortDiscovery.h"

#include <QFile>

#include <cstdio>

namespace {

// The options every command that talks to signs takes.
struct LinkOptions {
    QCommandLineOption port{QStringLiteral("port"), QString(), QStringLiteral("DEVICE")};
    QCommandLineOption portsFile{QStringLiteral("ports-file"), QString(), QStringLiteral("FILE")};
    QCommandLineOption trace{QStringLiteral("trace")};
    QCommandLineOption json{QStringLiteral("json")};

    void addTo(CommandLine& cl) { cl.parser().addOptions({port, portsFile, trace, json}); }
};

// The signs to talk to: every --port, then the lines of --ports-file (blank lines and lines
// starting with # are skipped); with neither, SERIAL_PORT. False after printing why.
bool PortsOf(CommandLine& cl, const LinkOptions& o, const Configuration& configuration, QStringList& ports)
{
    ports = cl.parser().values(o.port);
    if (cl.parser().isSet(o.portsFile)) {
        const QString path = cl.parser().value(o.portsFile);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            PrintMessage(UserMessage(MessageKey::FileNotRead, {path}, file.errorString()));
            return false;
        }
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (!line.isEmpty() && !line.startsWith(u'#')) ports << line;
        }
    }
    if (ports.isEmpty()) ports << configuration.serialPort;  // may be "": no port chosen
    ports.removeDuplicates();
    return true;
}

int RunTransferCommand(const QStringList& args, TransferMode mode, const char* name)
{
    CommandLine cl(QStringLiteral("lucebox-cli %1 PROJECT.zt4 [--port DEVICE]... [--ports-file FILE] [--trace] [--json]")
                       .arg(QLatin1String(name)));
    LinkOptions o;
    o.addTo(cl);
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    const Configuration configuration = Configuration::Read();
    QStringList ports;
    if (!PortsOf(cl, o, configuration, ports)) return kExitInputRefused;
    ProjectInput input;
    if (!LoadProjectInput(cl.positionals()[0], configuration, input)) return kExitInputRefused;

    SignRunOptions options;
    options.trace = cl.parser().isSet(o.trace);
    options.json = cl.parser().isSet(o.json);
    if (ports.size() == 1) {
        // One sign: the port is opened before anything is built, as the window does it.
        return RunOnSigns(ports, options, [&](const LinkTarget& target, const LinkHooks& hooks, BusyMark& busy) {
            return RunTransfer(input.table, input.logoImages, mode, target, hooks, busy,
                               [] { return QDateTime::currentDateTime(); });
        }, input.table);
    }
    // Many signs: the image is built and checked once, then every sign gets its own transfer.
    SignImage image;
    UserMessage message;
    if (!BuildSignImage(input.table, input.logoImages, image, &message)) {
        PrintMessage(message);
        return ExitStatusFor(message.key);
    }
    if (image.isEmpty()) {
        PrintMessage(UserMessage(MessageKey::InputInvalid));
        return kExitInputRefused;
    }
    return RunOnSigns(ports, options, [&](const LinkTarget& target, const LinkHooks& hooks, BusyMark& busy) {
        return RunTransfer(image, mode, target, hooks, busy, [] { return QDateTime::currentDateTime(); });
    }, input.table);
}

}  // namespace

int RunDownload(const QStringList& args) { return RunTransferCommand(args, TRANSFER_DOWNLOAD, "download"); }

int RunSend(const QStringList& args) { return RunTransferCommand(args, TRANSFER_SEND, "send"); }

int RunTimeSync(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli timesync [--port DEVICE]... [--ports-file FILE] [--trace] [--json]"));
    LinkOptions o;
    o.addTo(cl);
    if (!cl.parse(args, 0)) return cl.helped() ? kExitOk : kExitUsage;
    const Configuration configuration = Configuration::Read();
    QStringList ports;
    if (!PortsOf(cl, o, configuration, ports)) return kExitInputRefused;
    CMessageTable table;
    table.ApplyConfiguration(configuration);
    table.m_strLanguage = CurrentLanguageSection();
    SignRunOptions options;
    options.trace = cl.parser().isSet(o.trace);
    options.json = cl.parser().isSet(o.json);
    options.showProgress = false;
    return RunOnSigns(ports, options, [&](const LinkTarget& target, const LinkHooks& hooks, BusyMark& busy) {
        return RunClockSync(target, hooks, busy, [] { return QDateTime::currentDateTime(); });
    }, table);
}

int RunPorts(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli ports"));
    if (!cl.parse(args, 0)) return cl.helped() ? kExitOk : kExitUsage;
    const Configuration configuration = Configuration::Read();
    CComPortList ports;
    ports.SetNetworkSigns(configuration.networkSigns);
    ports.Enumerate();
    // The mark is on the port a transfer without --port would use: the remembered one.
    const QString remembered = configuration.serialPort;
    bool present = false;
    for (const ComPortEntry& e : ports.entries()) {
        const bool chosen = !remembered.isEmpty() && e.path == remembered;
        present = present || chosen;
        std::printf("%s %s\t%s\n", chosen ? "*" : " ", e.path.toLocal8Bit().constData(),
                    e.displayName.toLocal8Bit().constData());
    }
    if (!remembered.isEmpty() && !present) {
        std::printf("* %s\t%s (not present)\n", remembered.toLocal8Bit().constData(),
                    PortNameWithoutScan(remembered).toLocal8Bit().constData());
    }
    if (remembered.isEmpty()) PrintError(QStringLiteral("no port is chosen (SERIAL_PORT is 0): name one with --port"));
    if (const QString why = CheckRegistrationFolder(); !why.isEmpty() && !why.endsWith(QLatin1String("does not exist")))
        PrintError(QStringLiteral("simulated displays are not listed: %1").arg(why));
    return kExitOk;
}
