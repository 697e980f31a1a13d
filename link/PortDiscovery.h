#pragma once
// The serial ports a user can choose: every serial device the system lists (under its
// description) and every simulated display that has registered itself, plus the selection
// rule and the storing of the choice in SERIAL_PORT.
#include <QList>
#include <QString>

struct ComPortEntry {
    QString displayName;  // what the port list shows
    QString path;         // what is opened and stored in SERIAL_PORT

    bool operator==(const ComPortEntry&) const = default;
};

// Where simulated displays register: $XDG_RUNTIME_DIR/lucebox/ports, or /tmp/lucebox-UID/ports.
// Each entry is a symbolic link to the display's pseudo-terminal, named by its display name.
QString SimulatedDisplaysFolder();

class CComPortList {
public:
    virtual ~CComPortList() = default;
    // Lists the ports now present: real ones first, in the system's order, then the simulated
    // displays by name (links whose terminal is gone are left out). Returns the count.
    virtual int Enumerate();
    const QList<ComPortEntry>& entries() const { return m_entries; }

protected:
    QList<ComPortEntry> m_entries;
};

// The entry to select: the one whose path is the remembered port, else the first; -1 when
// the list is empty.
int SelectPortIndex(const QList<ComPortEntry>& entries, const QString& rememberedPath);

// Writes the choice to SERIAL_PORT at once ("0" for none) and returns the chosen path.
QString StorePortChoice(const QList<ComPortEntry>& entries, int index);
