#include "cli/ContentCommands.h"

#include "cli/CliSupport.h"
#include "cli/ProjectInput.h"
#include "encode/DotPicture.h"
#include "link/ExportFile.h"
#include "preview/PreviewRender.h"

#include <QDateTime>

namespace {

// Row `row` through the preview's rendering, as wide as its content and overlay need.
DotGrid RenderRowAsPreview(const ProjectInput& input, int row)
{
    const CMessageTable& t = input.table;
    PreviewContent content;
    content.pixelHeight = EffectivePixelHeight(t.m_nPixelHeight);
    content.contentType = t.m_nContentType[row] == kContentText ? kContentText : kContentImage;
    content.rotation = t.m_nRotation;
    content.overlay = t.m_nOverlay[row];
    content.content = t.m_strContent[row];
    content.faceName = t.m_strFontFace[row];
    content.weight = t.m_wFontWeight[row];

    CMessageTable enabled = t;
    enabled.m_bRowEnabled[row] = 1;
    const int width = int(MeasureRow(enabled, row));
    bool phase = false;
    QImage scratch(512, content.pixelHeight, QImage::Format_RGB32);
    const int ow = DrawOverlay(scratch, content.overlay, content.pixelHeight, input.logoImages,
                               QDateTime::currentDateTime(), phase)
                       .width();
    const int cols = OverlayPlacement(content.overlay) == 0 ? ow + width : std::max(width, ow);
    phase = false;
    return RenderPreviewRow(content, cols, input.logoImages, QDateTime::currentDateTime(), t.m_byBrightnessThreshold,
                            phase);
}

}  // namespace

int RunExport(const QStringList& args)
{
    CommandArgs a;
    QString error;
    if (!a.parse(args, {QStringLiteral("--out")}, {}, &error) || a.positionals().size() != 1 ||
        !a.value(QStringLiteral("--out"))) {
        PrintError(error.isEmpty() ? QStringLiteral("usage: lucebox-cli export PROJECT.zt4 --out FOLDER") : error);
        return kExitUsage;
    }
    ProjectInput input;
    if (!LoadProjectInput(a.positionals()[0], input)) return kExitInputRefused;
    SignImage image;
    UserMessage message;
    if (!BuildSignImage(input.table, input.logoImages, image, &message)) {
        PrintMessage(message);
        return kExitInputRefused;
    }
    const QString folder = *a.value(QStringLiteral("--out"));
    if (!WriteExportFile(folder, BuildExportFile(image, QDateTime::currentDateTime()), &message)) {
        PrintMessage(message);
        return kExitInputRefused;
    }
    return kExitOk;
}

int RunRender(const QStringList& args)
{
    CommandArgs a;
    QString error;
    const QString usage = QStringLiteral("usage: lucebox-cli render PROJECT.zt4 --out FILE.png [--row N]");
    if (!a.parse(args, {QStringLiteral("--out"), QStringLiteral("--row")}, {}, &error) || a.positionals().size() != 1 ||
        !a.value(QStringLiteral("--out"))) {
        PrintError(error.isEmpty() ? usage : error);
        return kExitUsage;
    }
    int row = -1;
    if (const auto r = a.value(QStringLiteral("--row"))) {
        bool ok = false;
        row = r->toInt(&ok) - 1;
        if (!ok || row < 0 || row >= kRowCount) {
            PrintError(QStringLiteral("--row takes a row number from 1 to 8"));
            return kExitUsage;
        }
    }
    ProjectInput input;
    if (!LoadProjectInput(a.positionals()[0], input)) return kExitInputRefused;
    QImage picture;
    if (row >= 0) {
        // The row as the preview shows it: content and overlay, at the current local time.
        picture = PaintDotGrid(RenderRowAsPreview(input, row), DotStyleFromSettings());
    } else {
        MessageData data;
        UserMessage message;
        if (!BuildMessageData(input.table, data, &message)) {
            PrintMessage(message);
            return kExitInputRefused;
        }
        if (data.bytes.isEmpty()) {
            PrintMessage({QStringLiteral("INPUT_INVALID"), {}, {}});
            return kExitInputRefused;
        }
        const int h = EffectivePixelHeight(input.table.m_nPixelHeight);
        picture = PaintDotGrid(UnpackMessageData(data.bytes, data.rowLengths, h), DotStyleFromSettings());
    }
    const QString out = *a.value(QStringLiteral("--out"));
    if (!picture.save(out, "PNG")) {
        PrintError(QStringLiteral("%1: the picture cannot be written").arg(out));
        return kExitInputRefused;
    }
    return kExitOk;
}
