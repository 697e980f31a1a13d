/*
 * Turns a project into the bytes of an export file or into a PNG, without a port. Both commands go
 * through the same stages: parse the options, read the configuration, load the project, apply
 * --strict, build, and write. Render has two sources for its picture: with --row one row goes
 * through renderRowAsPreview, without it the packed message bytes are unpacked into dots. Writing
 * comes last, so a refusal at an earlier stage leaves the target as it was.
 */
#include "cli/ContentCommands.h"

#include "cli/CliSupport.h"
#include "cli/ProjectInput.h"
#include "core/base/AtomicFile.h"
#include "core/render/DotPicture.h"
#include "core/render/PreviewRender.h"
#include "core/render/SignImageBuilder.h"
#include "core/settings/FileMessages.h"
#include "core/sign/ExportFile.h"

#include <QDateTime>

namespace {

// Row `row` through the preview's rendering, as wide as its content and overlay need.
DotGrid renderRowAsPreview(const ProjectInput& input, int row)
{
    const ProjectRecord& record = input.record;
    PreviewContent content;
    content.pixelHeight = effectivePixelHeight(record.pixelHeight);
    // Two kinds are enough here: whatever is not kContentText is drawn as an image.
    content.contentType = record.rows[row].contentType == kContentText ? kContentText : kContentImage;
    content.rotation = record.rotation;
    content.overlay = record.rows[row].overlay;
    content.content = record.rows[row].content;
    content.faceName = record.rows[row].fontFace;
    content.weight = record.rows[row].fontWeight;
    content.pictureFolder = record.pictureFolder;
    content.asSent = drawRowAsSent(record, row);

    // Measuring works on a copy with the row switched on, so a row that is disabled in the project
    // can still be rendered; the record in input stays unchanged.
    ProjectRecord enabled = record;
    enabled.rows[row].enabled = 1;
    const int width = int(measureRow(enabled, row));
    bool phase = false;
    QImage scratch(512, content.pixelHeight, QImage::Format_RGB32);
    // This drawing goes to a scratch picture and only its width is used. The column count has to
    // be known before the real rendering can start.
    const int ow = drawOverlay(scratch, content.overlay, content.pixelHeight, input.logoImages,
                               QDateTime::currentDateTime(), phase)
                       .width();
    // An enabled row is as wide as the sign's columns of it (its padding may hold a neighbour's dots).
    const int shown = std::max(width, content.asSent.width());
    // An overlay on the left stands beside the content, so the widths add up: an overlay of 16 and
    // content of 40 give 56 columns. In any other place the two share columns and the wider one
    // decides, here 40.
    const int cols = decodeOverlay(content.overlay).place == OverlayPlace::Left ? ow + shown : std::max(shown, ow);
    // The measuring pass was handed phase too; the rendering starts from false again, whatever
    // that pass left in it.
    phase = false;
    return renderPreviewRow(content, cols, input.logoImages, QDateTime::currentDateTime(), record.brightnessThreshold,
                            phase);
}

}  // namespace

int runExport(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli export PROJECT.zt4 --out FOLDER [--strict]"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FOLDER"));
    const QCommandLineOption strict = strictPicturesOption();
    cl.parser().addOptions({out, strict});
    // A false from parse covers both a request for help and a mistake; helped() tells them apart,
    // so asking for help ends with kExitOk.
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    const QString folder = cl.parser().value(out);
    // An empty folder would be taken as the root folder: it is no choice of the user's.
    if (folder.isEmpty()) return cl.usageError(QStringLiteral("--out names the folder to write code.bin into"));

    const Configuration configuration = Configuration::read();
    ProjectInput input;
    if (!loadProjectInput(cl.positionals()[0], configuration, input)) return kExitInputRefused;
    // Without --strict the unusable pictures have only been printed by loadProjectInput and the
    // export goes on.
    if (const int status = refuseUnusablePictures(input, cl.parser().isSet(strict)); status != kExitOk) return status;
    SignImage image;
    // Nothing to show is refused as download and render refuse it; the old code.bin stays.
    if (const int status = buildInputImage(input, image, true); status != kExitOk) return status;
    UserMessage message;
    if (!writeExportFile(folder, buildExportFile(image, QDateTime::currentDateTime()), &message)) {
        printMessage(message);
        return kExitInputRefused;
    }
    return kExitOk;
}

int runRender(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli render PROJECT.zt4 --out FILE.png [--row N] [--strict]"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FILE.png"));
    const QCommandLineOption rowOption(QStringLiteral("row"), QString(), QStringLiteral("N"));
    const QCommandLineOption strict = strictPicturesOption();
    cl.parser().addOptions({out, rowOption, strict});
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    const QString target = cl.parser().value(out);
    if (target.isEmpty()) return cl.usageError(QStringLiteral("--out names the picture to write"));
    // -1 stands for the whole message; a valid --row replaces it with an index from 0 to 7.
    int row = -1;
    if (cl.parser().isSet(rowOption)) {
        bool ok = false;
        // The user counts from 1 and the record from 0, so "8" becomes 7. "0" becomes -1 and is
        // refused below, before it could be taken for the whole message. Text that is no number is
        // caught by ok.
        row = cl.parser().value(rowOption).toInt(&ok) - 1;
        if (!ok || row < 0 || row >= kRowCount)
            return cl.usageError(QStringLiteral("--row takes a row number from 1 to 8"));
    }
    const Configuration configuration = Configuration::read();
    ProjectInput input;
    if (!loadProjectInput(cl.positionals()[0], configuration, input)) return kExitInputRefused;
    if (const int status = refuseUnusablePictures(input, cl.parser().isSet(strict)); status != kExitOk) return status;
    QByteArray png;
    if (row >= 0) {
        // The row as the preview shows it: content and overlay, at the current local time.
        png = dotGridPng(renderRowAsPreview(input, row), dotStyleFor(configuration));
    } else {
        // The whole message is packed and then unpacked again, so the picture shows the dots the
        // data holds and not a separate drawing of the project.
        MessageData data;
        UserMessage message;
        if (!buildMessageData(input.record, data, &message)) {
            printMessage(message);
            return exitStatusFor(message.key);
        }
        if (data.bytes.isEmpty()) {
            printMessage(UserMessage(MessageKey::InputInvalid));
            return kExitInputRefused;
        }
        const int h = effectivePixelHeight(input.record.pixelHeight);
        png = dotGridPng(unpackMessageData(data.bytes, data.rowLengths, h), dotStyleFor(configuration));
    }
    // The picture is made in memory and written whole, so a failure keeps the old one.
    FileFault fault;
    if (!writeFileAtomically(target, png, &fault)) {
        printMessage(fileMessage(MessageKey::FileNotWritten, {target}, fault));
        return kExitInputRefused;
    }
    return kExitOk;
}
