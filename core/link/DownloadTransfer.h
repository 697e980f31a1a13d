#pragma once
// The download transfer: open the port, take the sign image (built once the port is open), and
// send the nine commands in order, each with retries, moving the progress from 10 to 100. Send
// and Download differ only in command 1's first byte and in whether replies are required (the
// port opening and the clock sync are LinkTarget.h's). Every call here blocks until it is done;
// the desktop program runs it on a worker thread, the command line on its main thread (a thread
// per sign when there are several).
#include "core/link/LinkTarget.h"
#include "core/sign/SignCommands.h"
#include "core/sign/SignImage.h"

#include <vector>

// What a transfer does: the whole image with replies (Download) or without (Send), or the clock.
enum class TransferKind { Send, Download, ClockSync };

// commands 1 to 9 for the sign image (kind Send or Download). Returns LINK_OK after command 9, or
// the first other result (the remaining commands are not sent).
LinkResult runDownloadSequence(LinkPort& port, const SignImage& image, TransferKind kind, const LinkSettings& settings,
                               const LinkHooks& hooks, const StopToken& stop, const Clock& clock);

// The whole transfer: open the port, take the image from source, refuse an empty one, run the
// sequence, then reset the progress and close the port on every path.
TransferOutcome runTransfer(const SignImageSource& source, TransferKind kind, const LinkTarget& target,
                            const LinkHooks& hooks, const StopToken& stop, const Clock& clock);

// The same with an image built already (one project to many signs: built once, checked once).
TransferOutcome runTransfer(const SignImage& image, TransferKind kind, const LinkTarget& target, const LinkHooks& hooks,
                            const StopToken& stop, const Clock& clock);

// The payloads of a chunked command for data of n bytes: 33-byte payloads (the chunk index,
// then 32 bytes), the last one shorter. Exposed for tests.
std::vector<QByteArray> chunkPayloads(const QByteArray& data);
