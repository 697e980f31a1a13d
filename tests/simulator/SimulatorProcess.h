#pragma once
// lucebox-display run as a user runs it, for the end-to-end tests: started headless with the
// given options, its device path read from what it prints, ended with SIGTERM.
#include <QProcess>
#include <QString>
#include <QStringList>

class SimulatorProcess {
public:
    explicit SimulatorProcess(const QStringList& options);
    ~SimulatorProcess();

    bool ok() const { return !m_device.isEmpty(); }
    const QString& device() const { return m_device; }
    const QString& registeredLink() const { return m_link; }
    // Ends it with SIGTERM; returns its exit code.
    int stop();
    QByteArray output();
    // What it said on stderr so far.
    QByteArray errors();

private:
    QProcess m_process;
    QString m_device;
    QString m_link;
    QByteArray m_output;
    QByteArray m_errors;
};
