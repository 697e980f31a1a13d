#include "cli/ContentCommands.h"

#include "cli/CliSupport.h"
#include "cli/ProjectInput.h"
#include "encode/DotPicture.h"
#include "link/ExportFile.h"

#include <QDateTime>

int RunExport(const QStringList& args)
{
    CommandArgs a;
    QString error;
    if (!a.parse(args, {QStringLiteral("--out")}, {}, &error) || a.positionals().size() != 1 || !a.value(QStringLiteral("--out"))) {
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
    MessageData data;
    UserMessage message;
    if (!BuildMessageData(input.table, data, &message)) {
        PrintMessage(message);
        return kExitInputRefused;
    }
    if (data.bytes.isEmpty() || (row >= 0 && data.rowLengths[row] == 0)) {
        PrintMessage({QStringLiteral("INPUT_INVALID"), {}, {}});
        return kExitInputRefused;
    }
    const int h = EffectivePixelHeight(input.table.m_nPixelHeight);
    const QImage picture = PaintDotGrid(UnpackMessageData(data.bytes, data.rowLengths, h, row), DotStyleFromSettings(4, 3));
    const QString out = *a.value(QStringLiteral("--out"));
    if (!picture.save(out, "PNG")) {
        PrintError(QStringLiteral("%1: the picture cannot be written").arg(out));
        return kExitInputRefused;
    }
    return kExitOk;
}
