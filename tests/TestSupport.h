#pragma once
// Shared by the tests: temporary folders, a settings file of the test's own, file helpers, free
// loopback ports for the servers they start.
#include "core/settings/Catalogue.h"
#include "core/settings/SettingsPath.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// Test failures name a message by its catalogue key.
inline void PrintTo(MessageKey key, std::ostream* os) { *os << keyName(key).toStdString(); }
// A message in the program's built-in English words, on one line.
inline QString english(const UserMessage& message) { return messageLine(QString(), message); }

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& data);
// Writes a project whose first rows are texts, one a string, in DejaVu Sans regular.
void writeTextProject(const QString& path, const QStringList& rows);
// Bytes from a string of hex digits; blanks are ignored ("FF FE 00").
QByteArray hex(const char* hex);

// The threads a running process has now (0 when it is gone).
int threadsOf(qint64 pid);
// The most memory a running process has held so far (VmHWM), in KiB; 0 when it is gone.
long peakMemoryOf(qint64 pid);

// A loopback port that nothing listens on (bound and released at once).
quint16 freeLoopbackPort();
// Whether a server listens on the loopback port within 5 seconds.
bool waitForListener(quint16 port);

// A test with its own temporary folder and its own Settings.ini (given text, or none).
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Writes Settings.ini in the temporary folder and makes it the settings file in force.
    QString useSettings(const QByteArray& contents);
    // Makes the temporary folder XDG_RUNTIME_DIR (where simulated displays register) until the
    // test ends, also for the programs the test starts.
    void useOwnRuntimeFolder();

    QTemporaryDir m_dir;

private:
    bool m_runtimeChanged = false;
    QByteArray m_oldRuntime;
};
