#pragma once
// A D-Bus session of a test's own, made this process's session bus: no service is started on
// demand on it, so nothing reaches the keyring of the user who runs the tests. With a keyring,
// gnome-keyring-daemon serves the Secret Service on it, its login keyring unlocked and kept in
// the test's folder, as on a desktop after logging in. Ended with the object. Each test runs in
// a process of its own (CTest), so the bus a library connected to is this one.
#include <QProcess>
#include <QString>

class SessionKeyring {
public:
    enum Kind { NoKeyring, WithKeyring };
    SessionKeyring(const QString& folder, Kind kind);
    ~SessionKeyring();
    SessionKeyring(const SessionKeyring&) = delete;
    SessionKeyring& operator=(const SessionKeyring&) = delete;

    // The bus runs (and the keyring serves on it, when asked for); why not otherwise.
    bool ok() const { return m_ok; }
    QString why() const { return m_why; }
    // The secret filed with these attributes, as `secret-tool lookup` finds it ("" none).
    QString lookup(const QStringList& attributes) const;
    // Every file of the keyring's folder, read whole (to show that no password lies in the clear).
    QByteArray keyringFiles() const;

private:
    QProcessEnvironment environment() const;

    QString m_folder;
    QString m_address;
    QProcess m_bus;
    QProcess m_keyring;
    bool m_ok = false;
    QString m_why;
};
