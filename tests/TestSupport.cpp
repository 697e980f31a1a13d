/*
 * Gives the tests their files, settings, ports and process figures. The settings path and
 * XDG_RUNTIME_DIR belong to the whole test process, so the fixture redirects them into its
 * temporary folder and TearDown ends the redirection before the next test runs. The process
 * figures are read from /proc, so they need Linux.
 */
#include "tests/TestSupport.h"

#include "core/project/ProjectFile.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <QFile>

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a test can poll for one that is yet to be
    // written.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // ASSERT_TRUE can only return from a void function, and it leaves writeAll alone: the caller
    // runs on after a failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

void writeTextProject(const QString& path, const QStringList& rows)
{
    Project p;
    for (int i = 0; i < rows.size() && i < kRowCount; ++i) {
        p.rows[i].enabled = 1;
        p.rows[i].content = rows[i];
        p.rows[i].fontFace = "DejaVu Sans";
        p.rows[i].fontWeight = 400;
    }
    writeAll(path, saveProject(p, LogoSettings()));
}

QByteArray hex(const char* hex)
{
    QByteArray compact(hex);
    compact.replace(' ', "").replace('\n', "");
    return QByteArray::fromHex(compact);
}

void TempDirTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    setSettingsPathOverride(m_dir.filePath(QStringLiteral("Settings.ini")));
}

void TempDirTest::TearDown()
{
    setSettingsPathOverride(QString());
    if (m_runtimeChanged) qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
}

void TempDirTest::useOwnRuntimeFolder()
{
    // Only the first call saves the old value; a second would save the temporary folder in its
    // place.
    if (!m_runtimeChanged) m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    m_runtimeChanged = true;
    qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
}

QString TempDirTest::useSettings(const QByteArray& contents)
{
    const QString p = path(QStringLiteral("Settings.ini"));
    writeAll(p, contents);
    setSettingsPathOverride(p);
    return p;
}

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool waitForListener(quint16 port)
{
    // A refused loopback connection fails at once, so the pauses set the time: 100 times 50 ms is
    // 5 seconds.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(100)) return true;
        QThread::msleep(50);
    }
    return false;
}

namespace {

QByteArray statusField(qint64 pid, const char* name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return QByteArray();
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name)) return line.mid(qsizetype(qstrlen(name))).trimmed();
    return QByteArray();
}

}  // namespace

// The field reads like "12345 kB": the part before the blank is the number, and an empty field
// gives 0.
long peakMemoryOf(qint64 pid) { return statusField(pid, "VmHWM:").split(' ').value(0).toLong(); }

int threadsOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    return 0;
}
