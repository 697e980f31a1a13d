#pragma once
// What every command of lucebox-cli shares: exit statuses, messages in the language in force
// (with the built-in English text where the catalogue has none), and one way to read a command's
// arguments (QCommandLineParser, as the other programs).
#include "core/settings/Catalogue.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <initializer_list>

enum ExitStatus {
    kExitOk = 0,
    kExitLinkFailed = 1,
    kExitUsage = 2,
    kExitInputRefused = 3,
    kExitNoPort = 4,
    kExitStopped = 130,
};

// The exit status of a message that ends a command: the port messages give 4, every other
// refusal 3.
ExitStatus exitStatusFor(MessageKey key);

// Prints a line on stderr.
void printError(const QString& text);
// Text of another party's (a state, a topic's name from the broker) as it may reach a terminal:
// every control character (a line break and escape sequences among them) written as \xNN.
QString escapedForTerminal(const QString& text);
// Prints a message on stderr in the language in force.
void printMessage(const UserMessage& message);
// The text of a message in the language in force.
QString messageInForce(const UserMessage& message);

// A command a module runs: its name and the function that runs it with the words after the name.
struct ModuleCommand {
    const char* name;
    int (*run)(const QStringList& args);
};

// A module's entry: takes --settings out of args (the program's arguments without its own name)
// and runs the command named first; a usage error when none of commands is named.
int runNamedCommand(QStringList args, std::initializer_list<ModuleCommand> commands);

// The arguments of one command. The usage line names the command's form; an error prints why
// and the usage line on stderr.
class CommandLine {
public:
    explicit CommandLine(QString usage);
    QCommandLineParser& parser() { return m_parser; }
    // Parses args (the words after the command's name). False after printing the error; with
    // --help, prints the usage on stdout and sets helped().
    bool parse(const QStringList& args, int positionalCount);
    bool helped() const { return m_helped; }
    const QStringList& positionals() const { return m_positionals; }
    // Prints the usage line on stderr and returns kExitUsage.
    int usageError(const QString& why) const;

private:
    QString m_usage;
    QCommandLineParser m_parser;
    QStringList m_positionals;
    bool m_helped = false;
};
