#pragma once
// Runs lucebox-cli as a user would and collects what it printed.
#include <QByteArray>
#include <QString>
#include <QStringList>

// The programs under test: the build's own, or those LUCEBOX_TEST_CLI and LUCEBOX_TEST_AGENT
// name (the arm64 builds under qemu-user-static, run by scripts/arm64.sh).
QString cliProgram();
QString agentProgram();

struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CliResult runCli(const QStringList& args, int timeoutMs = 60000);
// Runs it as runCli does and gives the most memory it held while it ran, in KiB.
CliResult runCliMeasured(const QStringList& args, long* peakKiB, int timeoutMs = 60000);
