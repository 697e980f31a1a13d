#include "cli/ContentCommands.h"

#include "cli/CliSupport.h"
#include "cli/ProjectInput.h"
#include "core/base/AtomicFile.h"
#include "core/render/DotPicture.h"
#include "core/render/PreviewRender.h"
#include "core/render/SignImageBuilder.h"
#include "core/sign/ExportFile.h"

#include <QBuffer>
#include <QDateTime>

namespace {

// Row `row` through the preview's rendering, as wide as its content and overlay need.
DotGrid RenderRowAsPreview(const ProjectInput& input, int row)
{
    const ProjectRecord& t = input.table;
    PreviewContent content;
    content.pixelHeight = EffectivePixelHeight(t.pixelHeight);
    content.contentType = t.rows[row].contentType == kContentText ? kContentText : kContentImage;
    content.rotation = t.rotation;
    content.overlay = t.rows[row].overlay;
    content.content = t.rows[row].content;
    content.faceName = t.rows[row].fontFace;
    content.weight = t.rows[row].fontWeight;
    content.pictureFolder = t.pictureFolder;

    ProjectRecord enabled = t;
    enabled.rows[row].enabled = 1;
    const int width = int(MeasureRow(enabled, row));
    bool phase = false;
    QImage scratch(512, content.pixelHeight, QImage::Format_RGB32);
    const int ow = DrawOverlay(scratch, content.overlay, content.pixelHeight, input.logoImages,
                               QDateTime::currentDateTime(), phase)
                       .width();
    const int cols = DecodeOverlay(content.overlay).place == OverlayPlace::Left ? ow + width : std::max(width, ow);
    phase = false;
    return RenderPreviewRow(content, cols, input.logoImages, QDateTime::currentDateTime(), t.brightnessThreshold,
                            phase);
}

}  // namespace

int RunExport(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli export PROJECT.zt4 --out FOLDER"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FOLDER"));
    cl.parser().addOption(out);
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    const QString folder = cl.parser().value(out);
    // An empty folder would be taken as the root folder: it is no choice of the user's.
    if (folder.isEmpty()) return cl.usageError(QStringLiteral("--out names the folder to write code.bin into"));

    const Configuration configuration = Configuration::Read();
    ProjectInput input;
    if (!LoadProjectInput(cl.positionals()[0], configuration, input)) return kExitInputRefused;
    SignImage image;
    UserMessage message;
    if (!BuildSignImage(input.table, input.logoImages, image, &message)) {
        PrintMessage(message);
        return ExitStatusFor(message.key);
    }
    if (!WriteExportFile(folder, BuildExportFile(image, QDateTime::currentDateTime()), &message)) {
        PrintMessage(message);
        return kExitInputRefused;
    }
    return kExitOk;
}

int RunRender(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli render PROJECT.zt4 --out FILE.png [--row N]"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FILE.png"));
    const QCommandLineOption rowOption(QStringLiteral("row"), QString(), QStringLiteral("N"));
    cl.parser().addOptions({out, rowOption});
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    const QString target = cl.parser().value(out);
    if (target.isEmpty()) return cl.usageError(QStringLiteral("--out names the picture to write"));
    int row = -1;
    if (cl.parser().isSet(rowOption)) {
        bool ok = false;
        row = cl.parser().value(rowOption).toInt(&ok) - 1;
        if (!ok || row < 0 || row >= kRowCount)
            return cl.usageError(QStringLiteral("--row takes a row number from 1 to 8"));
    }
    const Configuration configuration = Configuration::Read();
    ProjectInput input;
    if (!LoadProjectInput(cl.positionals()[0], configuration, input)) return kExitInputRefused;
    QImage picture;
    if (row >= 0) {
        // The row as the preview shows it: content and overlay, at the current local time.
        picture = PaintDotGrid(RenderRowAsPreview(input, row), DotStyleFor(configuration));
    } else {
        MessageData data;
        UserMessage message;
        if (!BuildMessageData(input.table, data, &message)) {
            PrintMessage(message);
            return ExitStatusFor(message.key);
        }
        if (data.bytes.isEmpty()) {
            PrintMessage(UserMessage(MessageKey::InputInvalid));
            return kExitInputRefused;
        }
        const int h = EffectivePixelHeight(input.table.pixelHeight);
        picture = PaintDotGrid(UnpackMessageData(data.bytes, data.rowLengths, h), DotStyleFor(configuration));
    }
    // The picture is made in memory and written whole, so a failure keeps the old one.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    if (!picture.save(&buffer, "PNG") || !WriteFileAtomically(target, png, &reason)) {
        PrintMessage(UserMessage(MessageKey::FileNotWritten, {target}, reason));
        return kExitInputRefused;
    }
    return kExitOk;
}
