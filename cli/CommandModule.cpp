/*
 * Looks for a command's shared library in two folders, opens it and hands the program's arguments
 * to the entry point named by the caller. Errors are collected for each candidate and printed only
 * when none could run, so a broken copy in the first folder does not stop a good one in the
 * second.
 */
#include "cli/CommandModule.h"

#include "cli/CliSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <dlfcn.h>

int runModuleCommand(const char* moduleName, const char* entryPoint, int argc, char** argv)
{
    // The link is resolved to the real executable, so the modules are found whatever the working
    // directory is.
    const QString dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString name = QString::fromLatin1(moduleName);
    const QStringList candidates = {dir + u'/' + name,
                                    dir + QStringLiteral("/" LUCEBOX_CLI_MODULES_FROM_BIN "/") + name};
    QString errors;
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) continue;
        // RTLD_NOW resolves the symbols here, so a missing one fails the load and the next
        // candidate is tried, instead of stopping the command halfway.
        void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            errors += QString::fromLocal8Bit(::dlerror()) + u'\n';
            continue;
        }
        const auto entry = reinterpret_cast<ModuleEntry>(::dlsym(module, entryPoint));
        if (entry) return entry(argc, argv);  // the module stays loaded until the program ends
        errors += path + QStringLiteral(": no entry point\n");
    }
    printError(QStringLiteral("lucebox-cli: the module %1 cannot be loaded\n%2")
                   .arg(name, errors.isEmpty() ? QStringLiteral("(looked beside the program and in %1)")
                                                     .arg(QStringLiteral(LUCEBOX_CLI_MODULES_FROM_BIN))
                                               : errors.trimmed()));
    return kExitUsage;
}
