#pragma once
// Why a port operation failed: a kind of the ports' own, or System for what the system refused,
// with its errno value kept as the detail. Operations return the kind (None: done) and keep the
// whole error for lastError().
#include <QString>

struct PortError {
    enum Kind {
        None,              // the operation was done
        NotOpen,           // the port is closed
        AlreadyOpen,       // open on an open port
        NotSerialDevice,   // the path names no serial line
        OwnTerminal,       // the path names the program's own terminal
        ForeignTerminal,   // a pseudo-terminal of another user's
        NotOwnDisplay,     // a registered display's path that fails the listing's rules (detail: why)
        DisplayStopped,    // a registered display whose program has ended: no sign is there
        NotSupported,      // no counterpart on this platform
        TimedOut,          // a wait ran out; the I/O was given up
        InvalidArgument,   // a value the line cannot take
        BadAddress,        // not a well-formed network address
        NameNotResolved,   // the host name is not known
        ConnectTimeout,    // no connection in time
        ConnectionClosed,  // the server closed the connection
        NoComPortControl,  // the Telnet server refuses RFC 2217
        System,            // the system refused: systemErrno says why
    };

    Kind kind = None;
    int systemErrno = 0;  // for System
    QString detail;       // the port's own words, where it has more to say than the kind

    // The error as words: the detail, the system's text for an errno value, or the kind's own.
    QString text() const;
    // The catalogue key of those words for a language that has its own ("PORT_FOREIGN_TERMINAL",
    // "SYSTEM_ECONNREFUSED"), or "".
    QString textKey() const;
};
