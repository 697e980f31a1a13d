/*
 * Sets the clocks of signs and lists the ports to choose from. runTimeSync gathers the ports from
 * the options and leaves the work to runOnSigns, whose status it returns. runPorts prints the
 * entries of a PortList and marks the remembered port; what it finds wrong with the port or the
 * registration folder is printed but does not change its kExitOk.
 */
#include "cli/LinkCommands.h"

#include "cli/CliSupport.h"
#include "cli/LinkOptions.h"
#include "cli/SignRuns.h"
#include "core/link/PortDiscovery.h"

#include <cstdio>

int runTimeSync(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli timesync [--port DEVICE]... [--ports-file FILE] [--trace] [--json]"));
    LinkOptions o;
    o.addTo(cl);
    if (!cl.parse(args, 0)) return cl.helped() ? kExitOk : kExitUsage;
    const Configuration configuration = Configuration::read();
    QStringList ports;
    if (!portsOf(cl, o, configuration, ports)) return kExitInputRefused;
    SignRunOptions options = o.runOptions(cl);
    // runOptions settles only trace and json, so progress is switched off here.
    options.showProgress = false;
    SignWork work;
    work.kind = TransferKind::ClockSync;
    return runOnSigns(ports, options, work, configuration);
}

int runPorts(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli ports"));
    if (!cl.parse(args, 0)) return cl.helped() ? kExitOk : kExitUsage;
    const Configuration configuration = Configuration::read();
    PortList ports;
    // Handed over before enumerate, so that the listing can take the network signs in.
    ports.setNetworkSigns(configuration.networkSigns);
    ports.enumerate();
    // The mark is on the port a transfer without --port would use: the remembered one.
    const QString remembered = configuration.serialPort;
    // Remembers across the loop whether the marked port was among the entries.
    bool present = false;
    for (const PortEntry& e : ports.entries()) {
        const bool chosen = !remembered.isEmpty() && e.path == remembered;
        present = present || chosen;
        std::printf("%s %s\t%s\n", chosen ? "*" : " ", e.path.toLocal8Bit().constData(),
                    e.displayName.toLocal8Bit().constData());
    }
    // A remembered port that is not listed, such as an unplugged adapter, still gets its marked
    // line, so the user sees which port is remembered.
    if (!remembered.isEmpty() && !present) {
        std::printf("* %s\t%s (not present)\n", remembered.toLocal8Bit().constData(),
                    portNameWithoutScan(remembered).toLocal8Bit().constData());
    }
    if (remembered.isEmpty()) printError(QStringLiteral("no port is chosen (SERIAL_PORT is 0): name one with --port"));
    // A missing registry is passed over in silence; any other reason becomes a note under one
    // message.
    if (const std::optional<UserMessage> why = checkRegistrationFolder();
        why && why->key != MessageKey::RegistryMissing) {
        UserMessage notListed(MessageKey::RegistryNotListed);
        notListed.notes.push_back(*why);
        printMessage(notListed);
    }
    if (const std::optional<UserMessage> note = registrationFolderNote()) printMessage(*note);
    return kExitOk;
}
