#include "core/link/LinkTarget.h"

#include "core/link/DownloadTransfer.h"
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
QString owningGroup(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("dialout");
    const struct group* g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QStringLiteral("dialout");
}

}  // namespace

LinkTarget linkTargetFor(const Configuration& configuration, const QString& portPath, const QString& portDisplayName)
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

bool openPort(LinkPort& port, const LinkTarget& target, UserMessage* error)
{
    if (target.portPath.isEmpty()) {
        if (error) *error = UserMessage(MessageKey::NoPortFound);
        return false;
    }
    if (port.open(target.portPath) != PortError::None) {
        if (error) {
            // The port's name as the lists show it; looked up only now, when a message needs it.
            const QString name =
                target.portDisplayName.isEmpty() ? describePort(target.portPath) : target.portDisplayName;
            const int e = port.lastError().systemErrno;
            // A device that is not there (unplugged, a display not running or stopped) is not
            // connected; any other failure is the port's, with the system's reason.
            if ((port.lastError().kind == PortError::System && (e == ENOENT || e == ENODEV || e == ENXIO)) ||
                port.lastError().kind == PortError::DisplayStopped)
                *error = UserMessage(MessageKey::PortNotConnected, {name});
            else {
                *error = UserMessage(MessageKey::OpenPortFailed, {name}, port.lastErrorText());
                error->detailKey = port.lastError().textKey();
            }
            if (e == EACCES || e == EPERM)
                error->notes.push_back(UserMessage(MessageKey::PortPermissionHint, {owningGroup(target.portPath)}));
        }
        return false;
    }
    port.configure(target.baudRate, 8, LinkPort::kNoParity, LinkPort::kOneStopBit);
    port.setReadTimeout(target.timeoutMs);
    // Whatever the line or the server holds from before is thrown away once, here; before each
    // frame only what arrived late here is (and the server's buffers again before a retry).
    port.purge();
    return true;
}

LinkHooks countingHooks(const LinkHooks& hooks, TransferOutcome& outcome)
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

TransferOutcome runClockSync(const LinkTarget& target, const LinkHooks& hooks, const StopToken& stop,
                             const Clock& clock)
{
    return runTransfer(SignImageSource(), TransferKind::ClockSync, target, hooks, stop, clock);
}
