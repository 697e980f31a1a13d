#pragma once
// The download transfer: open the port, build everything the sign gets from one snapshot of the
// record, and send the nine commands in order, each with retries, moving the progress from 10 to
// 100. Send and Download differ only in command 1's first byte and in whether replies are
// required (the port opening and the clock sync are LinkTarget.h's). Every call here blocks until
// it is done; the desktop program runs it on a worker thread, the command line on its main thread
// (a thread per sign when there are several).
#include "link/LinkTarget.h"
#include "link/SignCommands.h"
#include "link/SignImage.h"

#include <vector>

enum TransferMode { TRANSFER_SEND = 0, TRANSFER_DOWNLOAD = 1 };

// Commands 1 to 9 for the sign image. Returns LINK_OK after command 9, or the first other
// result (the remaining commands are not sent).
LinkResult RunDownloadSequence(CLinkPort& port, const SignImage& image, TransferMode mode, const LinkSettings& settings,
                               const LinkHooks& hooks, const BusyMark& busyMark, const Clock& clock);

// The whole transfer from a snapshot of the record (freshly taken from the form) and the logo
// pictures: open the port, build, refuse an empty set, set the busy mark to 1509 + mode, run
// the sequence, then clear the busy mark, reset the progress and close the port on every path.
TransferOutcome RunTransfer(const CMessageTable& snapshot, const LogoImages& logoImages, TransferMode mode,
                            const LinkTarget& target, const LinkHooks& hooks, BusyMark& busyMark, const Clock& clock);

// The same with an image built already (one project to many signs: built once, checked once).
TransferOutcome RunTransfer(const SignImage& image, TransferMode mode, const LinkTarget& target, const LinkHooks& hooks,
                            BusyMark& busyMark, const Clock& clock);

// The payloads of a chunked command for data of n bytes: 33-byte payloads (the chunk index,
// then 32 bytes), the last one shorter. Exposed for tests.
std::vector<QByteArray> ChunkPayloads(const QByteArray& data);
