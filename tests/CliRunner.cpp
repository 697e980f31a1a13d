/*
 * Runs lucebox-cli to its end and returns its exit code and output.
 */
#include "tests/CliRunner.h"

#include <QProcess>

CliResult runCli(const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.start(QStringLiteral(LUCEBOX_CLI), args);
    CliResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = "lucebox-cli did not finish";
        return r;
    }
    // A crash has no exit code of its own and counts as -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
