#pragma once
// Running one link operation (a download, a send, a clock sync) on one sign or on many at once.
// Each sign gets its own port, stop token and retries; one sign runs on the calling thread,
// several on the process's TransferService (a few threads open the ports, one runs every line);
// Ctrl+C stops them all before their next frame.
// On a terminal a progress bar runs (a line per sign when there are several); at the end, with
// several signs, a table says for each sign how it went (or JSON with --json).
#include "core/link/DownloadTransfer.h"

#include <QStringList>

#include <functional>
#include <vector>

struct SignRunOptions {
    bool trace = false;        // every frame and reply in hexadecimal on stderr
    bool json = false;         // the results as JSON on stdout
    bool showProgress = true;  // a progress bar on a terminal
    bool report = true;        // the outcome printed at the end (errors, the table, the JSON)
};

// Ctrl+C and termination are caught: they stop the transfers (and interruptRequested() says so).
void catchInterrupt();
bool interruptRequested();

// What is done on each sign: a transfer of the image the source gives (called once the port is
// open) or a clock sync, with the clock command 9 reads.
struct SignWork {
    TransferKind kind = TransferKind::Download;
    SignImageSource image;
    Clock clock = [] { return QDateTime::currentDateTime(); };
};

// Does work on every port and returns the exit status: 0 when every sign succeeded, else the
// worst status of a sign (1 the link failed, 3 refused, 4 no port, 130 stopped). outcomes, when
// given, receives each port's outcome in the order of ports.
int runOnSigns(const QStringList& ports, const SignRunOptions& options, const SignWork& work,
               const Configuration& configuration, std::vector<TransferOutcome>* outcomes = nullptr);

// The exit status of one sign's outcome (interrupted: Ctrl+C was pressed).
int exitStatusOf(const TransferOutcome& outcome, bool interrupted);
