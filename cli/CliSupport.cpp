#include "cli/CliSupport.h"

#include <cstdio>

void PrintError(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
}

void PrintFileError(const QString& path, const QString& error)
{
    PrintError(error.contains(path) ? error : QStringLiteral("%1: %2").arg(path, error));
}

void PrintMessage(const UserMessage& message) { PrintError(MessageText(CurrentLanguageSection(), message, true)); }

bool CommandArgs::parse(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions,
                        QString* error)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            m_positionals << a;
            continue;
        }
        QString name = a, inlineValue;
        const qsizetype eq = a.indexOf(u'=');
        if (eq > 0) {
            name = a.left(eq);
            inlineValue = a.mid(eq + 1);
        }
        if (valueOptions.contains(name)) {
            if (eq > 0) {
                m_values.append({name, inlineValue});
            } else if (i + 1 < args.size()) {
                m_values.append({name, args[++i]});
            } else {
                *error = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
        } else if (flagOptions.contains(name) && eq < 0) {
            m_flags << name;
        } else {
            *error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
    }
    return true;
}

std::optional<QString> CommandArgs::value(const QString& option) const
{
    for (auto it = m_values.crbegin(); it != m_values.crend(); ++it)
        if (it->first == option) return it->second;
    return std::nullopt;
}
