/*
 * Starts the display program, picks its device path and registered link out of its standard
 * output, and ends it again. The constructor blocks until the device line arrives, for up to 100
 * waits of 100 ms, and leaves the path empty if it doesn't come. Standard output gathers in one
 * buffer that output() and stop() extend, so later calls still return the earlier text.
 */
#include "tests/simulator/SimulatorProcess.h"

#include <QRegularExpression>

#include <csignal>

SimulatorProcess::SimulatorProcess(const QStringList& options)
{
    m_process.start(QStringLiteral(LUCEBOX_DISPLAY), QStringList{"--headless"} + options);
    if (!m_process.waitForStarted(10000)) return;
    const QRegularExpression device(QStringLiteral("listening on (\\S+)\\n"));
    const QRegularExpression link(QStringLiteral("registered as (.+)\\n"));
    for (int i = 0; i < 100 && m_device.isEmpty(); ++i) {
        m_process.waitForReadyRead(100);
        m_output += m_process.readAllStandardOutput();
        const auto match = device.match(QString::fromLocal8Bit(m_output));
        if (match.hasMatch()) m_device = match.captured(1);
    }
    m_process.waitForReadyRead(100);
    m_output += m_process.readAllStandardOutput();
    const auto match = link.match(QString::fromLocal8Bit(m_output));
    if (match.hasMatch()) m_link = match.captured(1);
}

SimulatorProcess::~SimulatorProcess() { stop(); }

int SimulatorProcess::stop()
{
    // A finished process has id 0, and kill() on 0 would signal the test's own process group.
    if (m_process.state() == QProcess::NotRunning) return m_process.exitCode();
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
    m_output += m_process.readAllStandardOutput();
    return m_process.exitCode();
}

QByteArray SimulatorProcess::output()
{
    if (m_process.state() == QProcess::Running) m_process.waitForReadyRead(50);
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

QByteArray SimulatorProcess::errors()
{
    if (m_process.state() == QProcess::Running) {
        // waitForReadyRead() watches only the current read channel, and output() relies on that
        // being standard output.
        m_process.setReadChannel(QProcess::StandardError);
        m_process.waitForReadyRead(100);
        m_process.setReadChannel(QProcess::StandardOutput);
    }
    m_errors += m_process.readAllStandardError();
    return m_errors;
}
