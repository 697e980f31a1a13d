#include "cli/TransferCommands.h"

#include "cli/CliSupport.h"
#include "cli/LinkOptions.h"
#include "cli/ProjectInput.h"
#include "cli/SignRuns.h"
#include "core/link/DownloadTransfer.h"
#include "core/render/SignImageBuilder.h"

namespace {

int RunTransferCommand(const QStringList& args, TransferKind kind, const char* name)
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
            [&](const LinkTarget& target, const LinkHooks& hooks, const StopToken& stop) {
                return RunTransfer(SignImageOf(input.table, input.logoImages), kind, target, hooks, stop,
                                   [] { return QDateTime::currentDateTime(); });
            },
            configuration);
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
        [&](const LinkTarget& target, const LinkHooks& hooks, const StopToken& stop) {
            return RunTransfer(image, kind, target, hooks, stop, [] { return QDateTime::currentDateTime(); });
        },
        configuration);
}

}  // namespace

int RunDownload(const QStringList& args) { return RunTransferCommand(args, TransferKind::Download, "download"); }

int RunSend(const QStringList& args) { return RunTransferCommand(args, TransferKind::Send, "send"); }
