/*
 * Carries a command from its raw words to an exit status, with errors going to stderr. The module
 * entry removes the settings option, picks the command by name and passes on the remaining words,
 * which the command parses through its own parser object. Usage faults print a line and return a
 * status, leaving it to the caller to end the program.
 */
#include "cli/CliSupport.h"

#include "core/link/TransferReport.h"

#include "core/settings/SettingsPath.h"

#include <cstdio>

ExitStatus exitStatusFor(MessageKey key) { return ExitStatus(refusalStatus(key)); }

void printError(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
}

QString escapedForTerminal(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers the C0 controls, DEL and the C1 range 0x80 to 0x9f; an escape character (0x1b)
        // comes out as the four characters \x1b.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else out += c;
    }
    return out;
}

QString messageInForce(const UserMessage& message)
{
    return messageText(currentLanguageSection(), message, Fallback::Always);
}

void printMessage(const UserMessage& message) { printError(messageInForce(message)); }

CommandLine::CommandLine(QString usage) : m_usage(std::move(usage))
{
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
}

bool CommandLine::parse(const QStringList& args, int positionalCount)
{
    // The parser skips the first word as the program's name, so one is put in front. Unlike
    // process(), parse() returns on an error instead of exiting.
    if (!m_parser.parse(QStringList{QStringLiteral("lucebox-cli")} + args)) {
        usageError(m_parser.errorText());
        return false;
    }
    // Checked before the positional count, so --help works without the command's arguments. It
    // also returns false, and helped() tells the two cases apart.
    if (m_parser.isSet(QStringLiteral("help"))) {
        std::fprintf(stdout, "usage: %s\n", m_usage.toLocal8Bit().constData());
        m_helped = true;
        return false;
    }
    m_positionals = m_parser.positionalArguments();
    if (m_positionals.size() != positionalCount) {
        usageError(QString());
        return false;
    }
    return true;
}

int CommandLine::usageError(const QString& why) const
{
    if (!why.isEmpty()) printError(why);
    printError(QStringLiteral("usage: ") + m_usage);
    return kExitUsage;
}

int runNamedCommand(QStringList args, std::initializer_list<ModuleCommand> commands)
{
    UserMessage error;
    if (!takeSettingsOption(args, &error)) {
        printMessage(error);
        return kExitUsage;
    }
    // With no words left, value(0) yields an empty string rather than reading out of range, and
    // the call ends as an unknown command.
    const QString name = args.value(0);
    for (const ModuleCommand& command : commands)
        if (name == QLatin1String(command.name)) return command.run(args.mid(1));
    printError(QStringLiteral("unknown command %1").arg(name));
    return kExitUsage;
}
