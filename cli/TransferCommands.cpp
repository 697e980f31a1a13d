#include "cli/TransferCommands.h"

#include "cli/CliSupport.h"
#include "cli/LinkOptions.h"
#include "cli/ProjectInput.h"
#include "cli/SignRuns.h"
#include "link/DownloadTransfer.h"

namespace {

int RunTransferCommand(const QStringList& args, TransferMode mode, const char* name)
{
    CommandLine cl(
        QStringLiteral("lucebox-cli %1 PROJECT.zt4 [--port DEVICE]... [--ports-file FILE] [--trace] [--json]")
            .arg(QLatin1String(name)));
    LinkOptions o;
    o.addTo(cl);
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    const Configuration configuration = Configuration::Read();
    QStringList ports;
    if (!PortsOf(cl, o, configuration, ports)) return kExitInputRefused;
    ProjectInput input;
    if (!LoadProjectInput(cl.positionals()[0], configuration, input)) return kExitInputRefused;

    const SignRunOptions options = o.runOptions(cl);
    if (ports.size() == 1) {
        // One sign: the port is opened before anything is built, as the window does it.
        return RunOnSigns(
            ports, options,
            [&](const LinkTarget& target, const LinkHooks& hooks, BusyMark& busy) {
                return RunTransfer(input.table, input.logoImages, mode, target, hooks, busy,
                                   [] { return QDateTime::currentDateTime(); });
            },
            input.table);
    }
    // Many signs: the image is built and checked once, then every sign gets its own transfer.
    SignImage image;
    UserMessage message;
    if (!BuildSignImage(input.table, input.logoImages, image, &message)) {
        PrintMessage(message);
        return ExitStatusFor(message.key);
    }
    if (image.isEmpty()) {
        PrintMessage(UserMessage(MessageKey::InputInvalid));
        return kExitInputRefused;
    }
    return RunOnSigns(
        ports, options,
        [&](const LinkTarget& target, const LinkHooks& hooks, BusyMark& busy) {
            return RunTransfer(image, mode, target, hooks, busy, [] { return QDateTime::currentDateTime(); });
        },
        input.table);
}

}  // namespace

int RunDownload(const QStringList& args) { return RunTransferCommand(args, TRANSFER_DOWNLOAD, "download"); }

int RunSend(const QStringList& args) { return RunTransferCommand(args, TRANSFER_SEND, "send"); }
