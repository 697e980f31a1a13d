#pragma once
// What every command of lucebox-cli shares: exit statuses, messages in the language in
// force (with the built-in English text where the catalogue has none), argument helpers.
#include "app/Catalogue.h"

#include <QString>
#include <QStringList>

#include <optional>

enum ExitStatus {
    kExitOk = 0,
    kExitLinkFailed = 1,
    kExitUsage = 2,
    kExitInputRefused = 3,
    kExitNoPort = 4,
    kExitStopped = 130,
};

// Prints a line on stderr.
void PrintError(const QString& text);
// Prints why a file could not be used, naming the file once.
void PrintFileError(const QString& path, const QString& error);
// Prints a catalogue message on stderr in the language in force.
void PrintMessage(const UserMessage& message);

// The arguments of one command: positionals in order and --name value options.
class CommandArgs {
public:
    // Splits args; options listed in valueOptions take a value, those in flagOptions do not.
    // Anything else starting with "--" is an error.
    bool parse(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions,
               QString* error);

    const QStringList& positionals() const { return m_positionals; }
    std::optional<QString> value(const QString& option) const;
    bool flag(const QString& option) const { return m_flags.contains(option); }

private:
    QStringList m_positionals;
    QList<QPair<QString, QString>> m_values;
    QStringList m_flags;
};
