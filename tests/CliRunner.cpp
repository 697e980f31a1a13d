/*
 * Starts the command line program as a child process, waits for it within a limit and hands back
 * its exit code and both output streams. A crash or an overrun gives -1, which no program can
 * return as its own exit code on Unix.
 */
#include "tests/CliRunner.h"

#include "tests/TestSupport.h"

#include <QProcess>

QString cliProgram()
{
    const QString chosen = qEnvironmentVariable("LUCEBOX_TEST_CLI");
    return chosen.isEmpty() ? QStringLiteral(LUCEBOX_CLI) : chosen;
}

QString agentProgram()
{
    const QString chosen = qEnvironmentVariable("LUCEBOX_TEST_AGENT");
    return chosen.isEmpty() ? QStringLiteral(LUCEBOX_AGENT) : chosen;
}

CliResult runCli(const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.start(cliProgram(), args);
    CliResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = "lucebox-cli did not finish";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

CliResult runCliMeasured(const QStringList& args, long* peakKiB, int timeoutMs)
{
    // The high-water mark of the program's own memory (not that of the process it was forked
    // from, which its rusage would count), read while it runs.
    QProcess p;
    p.start(cliProgram(), args);
    long peak = 0;
    const qint64 pid = p.waitForStarted(5000) ? p.processId() : 0;
    while (!p.waitForFinished(5)) {
        // waitForFinished also gives false for a process that has already ended; without this
        // check the loop would run on to the limit.
        if (p.state() == QProcess::NotRunning) break;
        // A process that is gone reads as 0, so the largest reading is kept, not the last.
        peak = std::max(peak, peakMemoryOf(pid));
        // Each pass counts as 5 ms: a limit of 60000 allows 12000 passes.
        if ((timeoutMs -= 5) < 0) {
            p.kill();
            p.waitForFinished();
            return CliResult{-1, QByteArray(), "lucebox-cli did not finish"};
        }
    }
    if (peakKiB) *peakKiB = peak;
    return CliResult{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                     p.readAllStandardError()};
}
