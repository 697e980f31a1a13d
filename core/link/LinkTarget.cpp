#include "core/link/LinkTarget.h"

#include "core/link/PortDiscovery.h"
#include "core/sign/PayloadEncoders.h"
#include "core/sign/SignCommands.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <grp.h>
#include <memory>
#include <sys/stat.h>

namespace {

// The group that owns the device (dialout on most systems), for the permission hint.
QString OwningGroup(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("dialout");
    const struct group* g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QStringLiteral("dialout");
}

}  // namespace

LinkTarget LinkTargetFor(const Configuration& configuration, const QString& portPath, const QString& portDisplayName)
{
    LinkTarget target;
    target.portPath = portPath;
    target.portDisplayName = portDisplayName;
    target.baudRate = configuration.baudRate;
    target.timeoutMs = configuration.timeoutMs;
    target.link.retryTimes = configuration.retryTimes;
    target.link.compatibleMode = configuration.compatibleMode;
    return target;
}

bool OpenPort(LinkPort& port, const LinkTarget& target, UserMessage* error)
{
    if (target.portPath.isEmpty()) {
        if (error) *error = UserMessage(MessageKey::NoPortFound);
        return false;
    }
    if (port.Open(target.portPath, 0, 0, true) != 0) {
        if (error) {
            // The port's name as the lists show it; looked up only now, when a message needs it.
            const QString name =
                target.portDisplayName.isEmpty() ? DescribePort(target.portPath) : target.portDisplayName;
            *error = UserMessage(MessageKey::OpenPortFailed, {name}, port.lastErrorText());
            if (port.lastErrorIsSystem() && (port.lastError() == EACCES || port.lastError() == EPERM))
                error->notes.push_back(UserMessage(MessageKey::PortPermissionHint, {OwningGroup(target.portPath)}));
        }
        return false;
    }
    port.Configure(target.baudRate, 8, LinkPort::kNoParity, LinkPort::kOneStopBit);
    port.SetReadTimeout(target.timeoutMs);
    return true;
}

LinkHooks CountingHooks(const LinkHooks& hooks, TransferOutcome& outcome)
{
    LinkHooks counted = hooks;
    auto lastCommand = std::make_shared<int>(-1);
    counted.exchanged = [&outcome, lastCommand, forward = hooks.exchanged](std::uint8_t command, LinkResult r) {
        ++outcome.framesWritten;
        if (command == *lastCommand) ++outcome.retries;
        *lastCommand = r == LINK_OK ? -1 : command;
        if (forward) forward(command, r);
    };
    return counted;
}

TransferOutcome RunClockSync(const LinkTarget& target, const LinkHooks& hooks, const StopToken& stop,
                             const Clock& clock)
{
    QElapsedTimer elapsed;
    elapsed.start();
    TransferOutcome outcome;
    const std::unique_ptr<LinkPort> port = MakeLinkPort(target.portPath);
    port->trace = hooks.trace;
    if (!OpenPort(*port, target, &outcome.refusal)) {
        outcome.elapsedMs = elapsed.elapsed();
        return outcome;
    }
    // Every attempt sends the time of this moment.
    const auto payload = EncodeDateTime(clock());
    if (hooks.busyChanged) hooks.busyChanged(true);
    outcome.kind = TransferOutcome::Finished;
    outcome.result = SendWithRetry(*port, target.link, CountingHooks(hooks, outcome), stop, kCmdDateTime,
                                   std::uint8_t(payload.size()), payload.data(), true);
    if (hooks.busyChanged) hooks.busyChanged(false);
    port->Close();
    outcome.elapsedMs = elapsed.elapsed();
    return outcome;
}
