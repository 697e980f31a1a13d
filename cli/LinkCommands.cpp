#include "cli/LinkCommands.h"

#include "cli/CliSupport.h"
#include "cli/LinkOptions.h"
#include "cli/SignRuns.h"
#include "core/link/PortDiscovery.h"

#include <cstdio>

int RunTimeSync(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli timesync [--port DEVICE]... [--ports-file FILE] [--trace] [--json]"));
    LinkOptions o;
    o.addTo(cl);
    if (!cl.parse(args, 0)) return cl.helped() ? kExitOk : kExitUsage;
    const Configuration configuration = Configuration::Read();
    QStringList ports;
    if (!PortsOf(cl, o, configuration, ports)) return kExitInputRefused;
    SignRunOptions options = o.runOptions(cl);
    options.showProgress = false;
    return RunOnSigns(
        ports, options,
        [&](const LinkTarget& target, const LinkHooks& hooks, const StopToken& stop) {
            return RunClockSync(target, hooks, stop, [] { return QDateTime::currentDateTime(); });
        },
        configuration);
}

int RunPorts(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli ports"));
    if (!cl.parse(args, 0)) return cl.helped() ? kExitOk : kExitUsage;
    const Configuration configuration = Configuration::Read();
    PortList ports;
    ports.SetNetworkSigns(configuration.networkSigns);
    ports.Enumerate();
    // The mark is on the port a transfer without --port would use: the remembered one.
    const QString remembered = configuration.serialPort;
    bool present = false;
    for (const PortEntry& e : ports.entries()) {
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
