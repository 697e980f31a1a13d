#include "cli/ProjectCommands.h"

#include "cli/CliSupport.h"
#include "table/ProjectFile.h"
#include "table/ProjectJson.h"

#include <QFile>

#include <cstdio>

int RunInfo(const QStringList& args)
{
    CommandArgs a;
    QString error;
    if (!a.parse(args, {}, {}, &error) || a.positionals().size() != 1) {
        PrintError(error.isEmpty() ? QStringLiteral("usage: lucebox-cli info PROJECT.zt4") : error);
        return kExitUsage;
    }
    ProjectState state;
    LogoSettings logo;
    if (!ReadProjectFile(a.positionals()[0], state, logo, &error)) {
        PrintFileError(a.positionals()[0], error);
        return kExitInputRefused;
    }
    const QByteArray json = ProjectToJson(state, logo);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return kExitOk;
}

int RunImport(const QStringList& args)
{
    CommandArgs a;
    QString error;
    if (!a.parse(args, {QStringLiteral("--out")}, {}, &error) || a.positionals().size() != 1 ||
        !a.value(QStringLiteral("--out"))) {
        PrintError(error.isEmpty() ? QStringLiteral("usage: lucebox-cli import PROJECT.json --out PROJECT.zt4")
                                   : error);
        return kExitUsage;
    }
    const QString source = a.positionals()[0];
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("%1: %2").arg(source, file.errorString()));
        return kExitInputRefused;
    }
    ProjectState state;
    LogoSettings logo;
    if (!ProjectFromJson(file.readAll(), state, logo, &error)) {
        PrintError(QStringLiteral("%1: %2").arg(source, error));
        return kExitInputRefused;
    }
    if (!WriteProjectFile(*a.value(QStringLiteral("--out")), state, logo, &error)) {
        PrintError(QStringLiteral("%1: %2").arg(*a.value(QStringLiteral("--out")), error));
        return kExitInputRefused;
    }
    return kExitOk;
}
