/*
 * Reads and writes Settings.ini through a new IniFile on every call, keeping no copy of its values
 * here. CurrentLanguageSection gives the section name that a front end passes back to LookupText
 * and MessageText. MessageText joins the rest: the catalogue text, else the built-in English, then
 * the placeholder that PlaceholderOf names for the key, then the system's detail.
 */
#include "app/Catalogue.h"

#include "app/IniFile.h"
#include "app/SettingsPath.h"

#include <QHash>

QString LookupText(const QString& section, const QString& key)
{
    if (section.isEmpty()) return QString();
    return IniFile(GetSettingsPath()).readString(section, key);
}

int LookupInt(const QString& section, const QString& key, int defaultValue)
{
    return IniFile(GetSettingsPath()).readInt(section, key, defaultValue);
}

bool WriteProfileInt(const QString& section, const QString& key, int value)
{
    return WriteProfileText(section, key, QString::number(value));
}

bool WriteProfileText(const QString& section, const QString& key, const QString& value)
{
    return IniFile(GetSettingsPath()).writeString(section, key, value);
}

QString CurrentLanguageSection()
{
    const IniFile ini(GetSettingsPath());
    const int count = ini.readInt(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_COUNT"), 0);
    const int index = ini.readInt(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_INDEX"), 0);
    // The unsigned comparison also rejects a negative index: -1 becomes 4294967295. The count has
    // to be tested first, as a negative one would turn into a huge limit. With a count of 3, index
    // 2 reads LANGUAGE_NAME3 and index 3 gives "".
    if (count <= 0 || unsigned(index) >= unsigned(count)) return QString();
    return ini.readString(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_NAME%1").arg(index + 1));
}

// One pass from left to right that appends value without scanning it again, so a "%" inside a port
// or folder name stays as it is. With 'd' and "4", "Row %d, 100%%, %d" becomes "Row 4, 100%, %d".
QString ExpandPlaceholder(const QString& format, char16_t conversion, const QString& value)
{
    QString out;
    out.reserve(format.size() + value.size());
    bool used = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A "%" at the very end has no partner and is copied like an ordinary character.
        if (c == u'%' && i + 1 < format.size()) {
            const QChar next = format[i + 1];
            if (next == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (!used && next.unicode() == conversion) {
                out += value;
                used = true;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

char16_t PlaceholderOf(const QString& key)
{
    if (key == QLatin1String("EXCEED_ITEM_LIMIT")) return u'd';
    if (key == QLatin1String("OPEN_PORT_FAILED") || key == QLatin1String("EXPORT_FAILED") ||
        key == QLatin1String("PORT_PERMISSION_HINT"))
        return u's';
    return 0;
}

QString BuiltinEnglishText(const QString& key)
{
    // Built once, at the first call. A text added here with a placeholder also needs its key in
    // PlaceholderOf, or the conversion is shown unexpanded.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("NO_PORT_FOUND"),
         QStringLiteral("No serial port is selected. Connect the sign and choose its port.")},
        {QStringLiteral("OPEN_PORT_FAILED"), QStringLiteral("The port %s cannot be opened.")},
        {QStringLiteral("COMMUNICATION_FAILED"),
         QStringLiteral(
             "The sign did not answer correctly. Check the cable, the port and the baud rate, then try again.")},
        {QStringLiteral("INPUT_INVALID"),
         QStringLiteral("There is nothing to send: no row has content or an overlay.")},
        {QStringLiteral("LOGO_INVALID"), QStringLiteral("A row shows the logo, but no logo has been made.")},
        {QStringLiteral("MEMORY_ALLOCATION_FAILED"),
         QStringLiteral("There is not enough memory to build the display data.")},
        {QStringLiteral("EXCEED_ITEM_LIMIT"), QStringLiteral("Row %d is too long for the sign.")},
        {QStringLiteral("EXCEED_TOTAL_LIMIT"), QStringLiteral("The rows together are larger than the sign's memory.")},
        {QStringLiteral("EXPORT_FAILED"), QStringLiteral("code.bin could not be written in the folder %s.")},
        {QStringLiteral("TRANSFER_RUNNING"),
         QStringLiteral("The sign is being programmed. Press Stop and wait until it ends.")},
        {QStringLiteral("PORT_PERMISSION_HINT"),
         QStringLiteral("Your user may not use this port: it must belong to the group %s (for example: sudo usermod "
                        "-aG <group> $USER), then log in again.")},
    };
    return texts.value(key);
}

QString MessageText(const QString& section, const UserMessage& message, bool englishFallback)
{
    QString text = LookupText(section, message.key);
    if (text.isEmpty() && englishFallback) text = BuiltinEnglishText(message.key);
    const char16_t conversion = PlaceholderOf(message.key);
    // Without a conversion the expansion is skipped altogether, so a "%%" in such a text stays two
    // signs.
    if (conversion) text = ExpandPlaceholder(text, conversion, message.argument);
    // Appended after the expansion, so a "%" in the system's text is left alone. The blank line is
    // added only when there is a text above it.
    if (!message.detail.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + message.detail;
    return text;
}
