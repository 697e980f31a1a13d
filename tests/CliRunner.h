#pragma once
// Runs lucebox-cli as a user would and collects what it printed.
#include <QByteArray>
#include <QStringList>

struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CliResult runCli(const QStringList& args, int timeoutMs = 60000);
// Runs it as runCli does and gives the most memory it held while it ran, in KiB.
CliResult runCliMeasured(const QStringList& args, long* peakKiB, int timeoutMs = 60000);
