// lucebox-agent-renderer: draws the agent's texts with the core's renderer and fonts, so that the
// agent itself never loads the drawing libraries or a font (a box that only forwards images never
// starts this program). The agent starts it when the first text comes and talks to it on its
// standard input and output, a JSON line each way:
//   in:  {"id": N, "project": <the project's JSON form (ProjectJson.h), pictures as Base64>}
//   out: {"id": N, "code": "<Base64 of code.bin>", "notes": [<message>...]}
//        {"id": N, "refused": <message>}
// The bytes are those lucebox-cli import and export give for the same project.
#include "core/base/QuietMessages.h"
#include "core/project/ProjectJson.h"
#include "core/project/ProjectRecord.h"
#include "core/render/BitmapFaces.h"
#include "core/render/SignImageBuilder.h"
#include "core/settings/Configuration.h"
#include "core/settings/MessageJson.h"
#include "core/settings/SettingsPath.h"
#include "core/sign/ExportFile.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The reply to one request.
QJsonObject render(const QJsonObject& request, const Configuration& configuration, const QTemporaryDir& pictures)
{
    QJsonObject reply;
    reply[QStringLiteral("id")] = request.value(QStringLiteral("id"));
    auto refuse = [&reply](const UserMessage& why) {
        UserMessage notShown(MessageKey::TextNotShown);
        notShown.notes.push_back(why);
        reply[QStringLiteral("refused")] = messageToJson(notShown);
        return reply;
    };
    QJsonObject project = request.value(QStringLiteral("project")).toObject();
    // Pictures come as Base64: each goes into a file of this program's own, which the row names.
    QJsonArray rows = project.value(QStringLiteral("rows")).toArray();
    QJsonArray notes;
    for (int i = 0; i < rows.size(); ++i) {
        QJsonObject row = rows[i].toObject();
        if (row.contains(QStringLiteral("picture"))) {
            const QString file = pictures.filePath(QStringLiteral("picture-%1").arg(i));
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                f.write(QByteArray::fromBase64(row.value(QStringLiteral("picture")).toString().toLatin1())) < 0)
                return refuse(UserMessage(MessageKey::FileNotWritten, {file}));
            row.remove(QStringLiteral("picture"));
            row[QStringLiteral("content")] = file;
        }
        const QString face = row.value(QStringLiteral("fontFace")).toString();
        registerBitmapFace(face);
        if (!face.isEmpty() && !QFontDatabase::hasFamily(face)) {
            // As the desk does: the row is drawn in the default face, and the agent's state says so.
            notes.append(messageToJson(UserMessage(MessageKey::TextFaceMissing, {face})));
            row.remove(QStringLiteral("fontFace"));
        }
        rows[i] = row;
    }
    project[QStringLiteral("rows")] = rows;
    Project p;
    LogoSettings logo;
    UserMessage why;
    if (!projectFromJson(QJsonDocument(project).toJson(QJsonDocument::Compact), p, logo, &why)) return refuse(why);
    const ProjectRecord record = recordFromProject(p, pictures.filePath(QStringLiteral("text.zt4")), configuration);
    SignImage image;
    if (!buildSignImage(record, LogoImages(), image, &why)) return refuse(why);
    reply[QStringLiteral("code")] =
        QString::fromLatin1(buildExportFile(image, QDateTime::currentDateTime()).toBase64());
    if (!notes.isEmpty()) reply[QStringLiteral("notes")] = notes;
    return reply;
}

}  // namespace

int main(int argc, char** argv)
{
    installQuietQtMessages();
    // A box has no screen: the offscreen platform draws into images alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    UserMessage settingsFault;
    if (!takeSettingsOption(args, &settingsFault)) {
        std::fprintf(stderr, "%s\n", qPrintable(messageLine(QString(), settingsFault)));
        return 2;
    }
    const Configuration configuration = Configuration::read();
    QTemporaryDir pictures;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        const QByteArray reply = QJsonDocument(render(request, configuration, pictures)).toJson(QJsonDocument::Compact);
        std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return 0;
}
