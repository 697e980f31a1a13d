#pragma once
// The download transfer: open the port, take the sign image (built once the port is open), and
// send the nine commands in order, each with retries, moving the progress from 10 to 100. Send
// and Download differ only in command 1's first byte and in whether replies are required (the
// port opening and the clock sync are LinkTarget.h's, the frames TransferPlan.h's). These calls
// block until they are done, running one TransferSession on the calling thread; many signs at
// once run their sessions on one thread of the TransferService.
#include "core/link/LinkTarget.h"
#include "core/link/TransferPlan.h"
#include "core/sign/SignImage.h"

// The whole transfer: open the port, take the image from source, refuse an empty one, run the
// plan, then reset the progress and close the port on every path.
TransferOutcome runTransfer(const SignImageSource& source, TransferKind kind, const LinkTarget& target,
                            const LinkHooks& hooks, const StopToken& stop, const Clock& clock);

// The same with an image built already (one project to many signs: built once, checked once).
TransferOutcome runTransfer(const SignImage& image, TransferKind kind, const LinkTarget& target, const LinkHooks& hooks,
                            const StopToken& stop, const Clock& clock);

// Opens the port of target and takes the image of a Send or Download from source (nothing for a
// clock sync): the port, or null with outcome's refusal set.
std::unique_ptr<LinkPort> openForTransfer(const LinkTarget& target, TransferKind kind, const SignImageSource& source,
                                          const LinkHooks& hooks, SignImage& image, TransferOutcome& outcome);

// The plan of kind for image.
TransferPlan planFor(TransferKind kind, const SignImage& image);
