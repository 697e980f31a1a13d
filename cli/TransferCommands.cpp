/*
 * Runs download and send through one shared path, where only the transfer kind and the name in the
 * usage text differ. The ports are settled first, then the project is loaded and its pictures
 * checked, so a refusal at any of these steps ends the command before runOnSigns is called. From
 * there the number of ports decides when the image is built.
 */
#include "cli/TransferCommands.h"

#include "cli/CliSupport.h"
#include "cli/LinkOptions.h"
#include "cli/ProjectInput.h"
#include "cli/SignRuns.h"
#include "core/link/DownloadTransfer.h"
#include "core/render/SignImageBuilder.h"

namespace {

int runTransferCommand(const QStringList& args, TransferKind kind, const char* name)
{
    CommandLine cl(
        QStringLiteral(
            "lucebox-cli %1 PROJECT.zt4 [--port DEVICE]... [--ports-file FILE] [--trace] [--json] [--strict]")
            .arg(QLatin1String(name)));
    LinkOptions o;
    o.addTo(cl);
    const QCommandLineOption strict = strictPicturesOption();
    cl.parser().addOption(strict);
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    const Configuration configuration = Configuration::read();
    QStringList ports;
    if (!portsOf(cl, o, configuration, ports)) return kExitInputRefused;
    ProjectInput input;
    if (!loadProjectInput(cl.positionals()[0], configuration, input)) return kExitInputRefused;
    // Comes before the split below, so --strict holds for one sign and for many alike.
    if (const int status = refuseUnusablePictures(input, cl.parser().isSet(strict)); status != kExitOk) return status;

    const SignRunOptions options = o.runOptions(cl);
    SignWork work;
    work.kind = kind;
    if (ports.size() == 1) {
        // One sign: the port is opened before anything is built, as the window does it.
        work.image = signImageOf(input.record, input.logoImages);
        return runOnSigns(ports, options, work, configuration);
    }
    // Many signs: the image is built and checked once, then every sign gets its own transfer.
    SignImage image;
    // A failed build returns its own status here, before a transfer to any of the signs has begun.
    if (const int status = buildInputImage(input, image, true); status != kExitOk) return status;
    work.image = builtImage(image);
    return runOnSigns(ports, options, work, configuration);
}

}  // namespace

int runDownload(const QStringList& args) { return runTransferCommand(args, TransferKind::Download, "download"); }

int runSend(const QStringList& args) { return runTransferCommand(args, TransferKind::Send, "send"); }
