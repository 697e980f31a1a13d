/*
 * Starts a private D-Bus daemon and, when asked, a keyring daemon on it, and points this process
 * at that bus through its environment. The constructor goes step by step and stops at the first
 * failure, leaving the reason in m_why and m_ok false, so ok() must be asked before anything else
 * is used. Child processes get the same bus and folders from environment(), which needs the
 * address the bus has printed. The destructor takes the session down again.
 */
#include "tests/desktop/SessionKeyring.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <utility>

namespace {

// A session bus that starts no service itself: the keyring is there only when the test starts it.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

void end(QProcess& process)
{
    // The keyring was never started in a session without one, or when an earlier step failed.
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    // Asked politely first, with three seconds to finish, then killed; the last wait reaps the
    // process.
    if (!process.waitForFinished(3000)) process.kill();
    process.waitForFinished();
}

}  // namespace

SessionKeyring::SessionKeyring(const QString& folder, Kind kind) : m_folder(folder + QStringLiteral("/session"))
{
    // libsecret keeps the first session bus it connected to for the whole process: a second
    // session would be asked on the first, gone bus, and wait for ever.
    static bool made = false;
    // exchange() returns the old value while setting the new one: the first object gets false and
    // goes on, a later one gets true and stops. A first session that fails uses up the turn as
    // well.
    if (std::exchange(made, true)) {
        m_why = QStringLiteral("a test of this process made a D-Bus session already; run each keyring test in a "
                               "process of its own (as CTest does)");
        return;
    }
    QDir().mkpath(m_folder + QStringLiteral("/run"));
    // A runtime folder has to be its owner's alone (mode 0700).
    QFile::setPermissions(m_folder + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(m_folder + QStringLiteral("/bus.conf"));
    if (!config.open(QIODevice::WriteOnly)) {
        m_why = QStringLiteral("the bus's configuration cannot be written");
        return;
    }
    // The folder takes the place of %1. With unix:dir the daemon picks the socket's name in it, so
    // the address is known only once the daemon prints it.
    config.write(QString::fromLatin1(kBusConfig).arg(m_folder + QStringLiteral("/run")).toUtf8());
    config.close();
    // --nofork keeps the daemon this object's child, so that end() can stop it.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                                QStringLiteral("--config-file=") + config.fileName()});
    if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000)) {
        m_why = QStringLiteral("dbus-daemon does not start: ") + m_bus.errorString();
        return;
    }
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    // For libraries in this process; it must be set before they first ask for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    if (kind == NoKeyring) {
        m_ok = true;
        return;
    }
    // --unlock takes the login keyring's password on its input (creating the keyring), as PAM
    // hands it over at login.
    m_keyring.setProcessEnvironment(environment());
    // The daemon's complaints go to the test's own error output, where they help to explain a
    // failure.
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                                             QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(5000)) {
        m_why = QStringLiteral("gnome-keyring-daemon does not start: ") + m_keyring.errorString();
        return;
    }
    m_keyring.write("test-login");
    m_keyring.waitForBytesWritten(5000);
    // The end of input marks the end of the password, which is sent without a line break.
    m_keyring.closeWriteChannel();
    // Served once the Secret Service's name is owned on the bus.
    const QDeadlineTimer deadline(10000);
    // The question goes to the bus itself and not to the service, so it gets an answer while the
    // name has no owner yet.
    while (!deadline.hasExpired()) {
        QProcess ask;
        ask.setProcessEnvironment(environment());
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")});
        ask.waitForFinished(5000);
        if (ask.readAllStandardOutput().contains("boolean true")) {
            m_ok = true;
            return;
        }
        QThread::msleep(50);
    }
    m_why = QStringLiteral("gnome-keyring-daemon does not serve the Secret Service");
}

SessionKeyring::~SessionKeyring()
{
    // The keyring goes first, while the bus it is connected to still runs.
    end(m_keyring);
    end(m_bus);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

QProcessEnvironment SessionKeyring::environment() const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // With the home and data folders moved, the keyring's files land where keyringFiles() looks
    // for them.
    e.insert(QStringLiteral("HOME"), m_folder);
    e.insert(QStringLiteral("XDG_DATA_HOME"), m_folder + QStringLiteral("/data"));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder + QStringLiteral("/run"));
    return e;
}

QString SessionKeyring::lookup(const QStringList& attributes) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    // The attributes follow as on a command line: name, value, name, value.
    tool.start(QStringLiteral("secret-tool"), QStringList{QStringLiteral("lookup")} + attributes);
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QByteArray SessionKeyring::keyringFiles() const
{
    QByteArray all;
    // Without a data folder the loop does not run and the result is empty.
    QDirIterator it(m_folder + QStringLiteral("/data"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    return all;
}
