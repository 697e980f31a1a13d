/*
 * Turns a project file into JSON on the standard output, and JSON back into a project file. Both
 * directions meet in a Project with its LogoSettings: runInfo fills the pair from the file and
 * prints it, runImport fills it from the JSON and writes it. Import checks the size at both ends,
 * the JSON while reading and the project before writing, so a refusal there leaves the target
 * alone.
 */
#include "cli/ProjectCommands.h"

#include "cli/CliSupport.h"
#include "core/base/AtomicFile.h"
#include "core/base/BoundedRead.h"
#include "core/project/ProjectFile.h"
#include "core/project/ProjectJson.h"
#include "core/settings/FileMessages.h"

#include <QFile>

#include <cstdio>

namespace {

// A project's JSON is at most a few times the project's size (escapes); larger input is refused
// before it is read whole.
constexpr qint64 kLargestJson = 4 * kLargestProjectBytes;

}  // namespace

int runInfo(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli info PROJECT.zt4"));
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    const QString path = cl.positionals()[0];
    Project state;
    LogoSettings logo;
    UserMessage error;
    if (!readProjectFile(path, state, logo, &error)) {
        printMessage(error);
        return exitStatusFor(error.key);
    }
    const QByteArray json = projectToJson(state, logo);
    // Written by length and not as a C string, so the bytes go out exactly as they are, with no
    // line end added.
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return kExitOk;
}

int runImport(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli import PROJECT.json --out PROJECT.zt4"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("PROJECT.zt4"));
    cl.parser().addOption(out);
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    // A missing --out and an empty one both give an empty value, and both are refused before the
    // source is read.
    if (cl.parser().value(out).isEmpty()) return cl.usageError(QStringLiteral("--out names the project to write"));
    const QString source = cl.positionals()[0];
    const QString target = cl.parser().value(out);

    QByteArray json;
    FileFault fault;
    if (!readBoundedFile(source, kLargestJson, json, &fault)) {
        printMessage(fileMessage(MessageKey::FileNotRead, {source}, fault));
        return kExitInputRefused;
    }
    Project state;
    LogoSettings logo;
    UserMessage why;
    if (!projectFromJson(json, state, logo, &why)) {
        // The reader's reason goes under a message that names the source file.
        UserMessage refusal(MessageKey::JsonNotAProject, {source});
        refusal.notes.push_back(why);
        printMessage(refusal);
        return kExitInputRefused;
    }
    // What the reader would refuse is not written.
    const QByteArray bytes = saveProject(state, logo);
    // The bytes were made only to be measured; writeProjectFile gets the project itself. A size of
    // exactly kLargestProjectBytes passes, one byte more is refused.
    if (bytes.size() > kLargestProjectBytes) {
        UserMessage refusal(MessageKey::FileNotWritten, {target});
        refusal.notes.push_back(UserMessage(MessageKey::ProjectTooLargeToRead, {sizeLimitText(kLargestProjectBytes)}));
        printMessage(refusal);
        return kExitInputRefused;
    }
    UserMessage error;
    if (!writeProjectFile(target, state, logo, &error)) {
        printMessage(error);
        return kExitInputRefused;
    }
    return kExitOk;
}
