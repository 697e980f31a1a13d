#pragma once
// The folder where simulated displays register, and the rules that keep it trustworthy. A
// display registers a symbolic link to its pseudo-terminal, named by its display name, and holds
// a lock on a hidden lock file beside it (".NAME.lock") for as long as it runs. The folder is
// $XDG_RUNTIME_DIR/lucebox/ports; without that variable $TMPDIR/lucebox-UID/ports, or, when
// that name was taken by another user first, the private $XDG_CACHE_HOME/lucebox/ports.
//
// The folder and the one above it are used only when each is a real directory (not a link),
// owned by this user and closed to everyone else (mode 0700), the rule the XDG base directory
// specification gives for the runtime folder; otherwise nothing is registered there and nothing
// listed from there. A link is listed only while its display holds its lock (a killed display's
// link is stale even when its terminal's number has been taken by another) and only when it
// points to a pseudo-terminal of this user.
#include "core/settings/Catalogue.h"

#include <QList>
#include <QString>

#include <optional>

QString simulatedDisplaysFolder();
// Why displays register somewhere other than the usual temporary folder (none when they do not).
std::optional<UserMessage> registrationFolderNote();

// Opening a port applies the listing's rules to a path in any folder a display of this user may
// register in: the folder trusted, the display running (its lock held) and the link leading to
// a pseudo-terminal of this user's. None when the path may be opened (or lies elsewhere), else
// why not.
std::optional<UserMessage> refuseUnsafeRegisteredPort(const QString& path);

// Makes the folder (0700) when it is missing. None when it may be used, else why not.
std::optional<UserMessage> prepareRegistrationFolder();
// The same check without creating anything.
std::optional<UserMessage> checkRegistrationFolder();

struct RegisteredDisplay {
    QString name;      // the display name
    QString linkPath;  // the link, which is what a port list stores and opens
};

// The live displays, by name. Stale links (no display holds the lock) are removed on the way.
QList<RegisteredDisplay> registeredDisplays();

// A display's registration, held while the object lives: the link and the locked lock file.
class DisplayRegistration {
public:
    DisplayRegistration() = default;
    ~DisplayRegistration();
    DisplayRegistration(const DisplayRegistration&) = delete;
    DisplayRegistration& operator=(const DisplayRegistration&) = delete;

    // Registers devicePath under name, or "name 2", "name 3" ... when the name is taken by a live
    // display. Returns false with the reason.
    bool registerDisplay(const QString& name, const QString& devicePath, UserMessage* why);
    void unregisterDisplay();

    const QString& linkPath() const { return m_linkPath; }
    const QString& name() const { return m_name; }

private:
    QString m_linkPath;
    QString m_lockPath;
    QString m_name;
    int m_lockFd = -1;
};
