/*
 * Carries a transfer or clock sync through on the calling thread: the port is opened, the image
 * taken, the plan made and run, and the port closed. A failure before the plan leaves the outcome
 * Refused with its message; once the plan runs, even a dead line counts as Finished and shows in
 * the result.
 */
#include "core/link/DownloadTransfer.h"

#include "core/link/TransferSession.h"

#include <QElapsedTimer>

std::unique_ptr<LinkPort> openForTransfer(const LinkTarget& target, TransferKind kind, const SignImageSource& source,
                                          const LinkHooks& hooks, SignImage& image, TransferOutcome& outcome)
{
    std::unique_ptr<LinkPort> port = makeLinkPort(target.portPath);
    port->trace = hooks.trace;
    if (!openPort(*port, target, &outcome.refusal)) return nullptr;
    // This must come before source is called: runClockSync passes a default-constructed source,
    // which has nothing to call.
    if (kind == TransferKind::ClockSync) return port;
    if (!source(image, &outcome.refusal)) return nullptr;
    if (image.isEmpty()) {
        outcome.refusal = UserMessage(MessageKey::InputInvalid);
        return nullptr;
    }
    return port;
}

TransferPlan planFor(TransferKind kind, const SignImage& image)
{
    return kind == TransferKind::ClockSync ? planClockSync() : planTransfer(image, kind);
}

TransferOutcome runTransfer(const SignImageSource& source, TransferKind kind, const LinkTarget& target,
                            const LinkHooks& hooks, const StopToken& stop, const Clock& clock)
{
    QElapsedTimer elapsed;
    elapsed.start();
    TransferOutcome outcome;
    SignImage image;
    const std::unique_ptr<LinkPort> port = openForTransfer(target, kind, source, hooks, image, outcome);
    if (port) {
        outcome.kind = TransferOutcome::Finished;
        // The counting hooks keep a reference to outcome, so it has to outlive the run.
        outcome.result = runPlan(*port, planFor(kind, image), target.link, countingHooks(hooks, outcome), stop, clock);
        port->close();
    }
    outcome.elapsedMs = elapsed.elapsed();
    return outcome;
}

TransferOutcome runTransfer(const SignImage& image, TransferKind kind, const LinkTarget& target, const LinkHooks& hooks,
                            const StopToken& stop, const Clock& clock)
{
    return runTransfer(builtImage(image), kind, target, hooks, stop, clock);
}
