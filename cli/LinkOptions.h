#pragma once
// The options of every command that talks to signs: --port (again and again), --ports-file,
// --trace and --json, and the list of signs they name.
#include "cli/CliSupport.h"
#include "cli/SignRuns.h"
#include "core/settings/Configuration.h"

struct LinkOptions {
    QCommandLineOption port{QStringLiteral("port"), QString(), QStringLiteral("DEVICE")};
    QCommandLineOption portsFile{QStringLiteral("ports-file"), QString(), QStringLiteral("FILE")};
    QCommandLineOption trace{QStringLiteral("trace")};
    QCommandLineOption json{QStringLiteral("json")};

    void addTo(CommandLine& cl) { cl.parser().addOptions({port, portsFile, trace, json}); }
    // How the signs' runs report, as --trace and --json ask (after cl has parsed).
    SignRunOptions runOptions(CommandLine& cl) const
    {
        SignRunOptions options;
        options.trace = cl.parser().isSet(trace);
        options.json = cl.parser().isSet(json);
        return options;
    }
};

// The signs to talk to: every --port, then the lines of --ports-file (blank lines and lines
// starting with # are skipped); with neither, SERIAL_PORT. False after printing why.
bool portsOf(CommandLine& cl, const LinkOptions& options, const Configuration& configuration, QStringList& ports);
