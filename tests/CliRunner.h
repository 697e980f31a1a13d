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
