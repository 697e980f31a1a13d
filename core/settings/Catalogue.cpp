/*
 * Finds the words for a message and puts its values into them. The table kKeys ties each message
 * to its name in the settings file, its kind of placeholder and its English text, and definition
 * is the way in for the functions that need one message's row. messageText takes the format from
 * messageFormat, expands it through expandMessage and appends what detailText gives; detailText
 * calls messageText again for each note. Lookups go to the settings file each time, except in
 * communicationFailedText, which keeps its texts under a mutex.
 */
#include "core/settings/Catalogue.h"

#include "core/settings/IniFile.h"
#include "core/settings/SettingsPath.h"

#include <QHash>
#include <QMutex>

namespace {

// One row of the message table. The placeholder must match the markers written in the English
// text, because expandMessage picks the way of expanding from it and not from the text.
struct KeyDefinition {
    MessageKey key;
    const char* name;
    char16_t placeholder;
    bool catalogueOwn;  // one of the catalogue's own messages: no fallback in the window
    const char* english;
};

// Every message of the program: its catalogue name, its placeholder, its English text.
const KeyDefinition kKeys[] = {
    {MessageKey::NoPortFound, "NO_PORT_FOUND", 0, true,
     "No serial port is selected. Connect the sign and choose its port."},
    {MessageKey::OpenPortFailed, "OPEN_PORT_FAILED", u's', true, "The port %s cannot be opened."},
    {MessageKey::CommunicationFailed, "COMMUNICATION_FAILED", 0, true,
     "The sign did not answer correctly. Check the cable, the port and the baud rate, then try again."},
    {MessageKey::InputInvalid, "INPUT_INVALID", 0, true, "There is nothing to send: no row has content or an overlay."},
    {MessageKey::LogoInvalid, "LOGO_INVALID", 0, true, "A row shows the logo, but no logo has been made."},
    {MessageKey::MemoryAllocationFailed, "MEMORY_ALLOCATION_FAILED", 0, true,
     "There is not enough memory to build the display data."},
    {MessageKey::ExceedItemLimit, "EXCEED_ITEM_LIMIT", u'd', true, "Row %d is too long for the sign."},
    {MessageKey::ExceedTotalLimit, "EXCEED_TOTAL_LIMIT", 0, true,
     "The rows together are larger than the sign's memory."},
    {MessageKey::ExportFailed, "EXPORT_FAILED", u's', false, "code.bin could not be written in the folder %s."},
    {MessageKey::TransferRunning, "TRANSFER_RUNNING", 0, false,
     "The sign is being programmed. Press Stop and wait until it ends."},
    {MessageKey::PortPermissionHint, "PORT_PERMISSION_HINT", u's', false,
     "Your user may not use this port: it must belong to the group %s (for example: sudo usermod -aG <group> "
     "$USER), then log in again."},
    {MessageKey::FileNotWritten, "FILE_NOT_WRITTEN", u's', false, "%s could not be written; the old file is kept."},
    {MessageKey::FileNotRead, "FILE_NOT_READ", u's', false, "%s could not be read."},
    {MessageKey::ProjectUnreadable, "FILE_FORMAT_UNEXPECTED", 0, false, "Unexpected file format."},
    {MessageKey::ProjectNotSaved, "SAVE_FAILED", 0, false, "Failed to save document."},
    {MessageKey::StartUpFailed, "CREATE_DOCUMENT_FAILED", 0, false, "Failed to create empty document."},
    {MessageKey::SettingNotStored, "SETTING_NOT_STORED", u's', false,
     "The setting could not be stored in %s; it holds for this run only."},
    {MessageKey::Untitled, "UNTITLED", 0, false, "Untitled"},
    {MessageKey::SaveChanges, "SAVE_CHANGES", u's', false, "Save changes to %s?"},
    {MessageKey::RecentFiles, "RECENT_FILES", 0, false, "Recent Files"},
    {MessageKey::BitmapFilter, "BITMAP_FILTER", 0, false, "Pictures"},
    {MessageKey::ExportFolderTitle, "EXPORT_FOLDER_TITLE", 0, false, "Choose the export folder"},
    {MessageKey::DownloadFinished, "DOWNLOAD_FINISHED", u'1', false, "Download finished: %1 frames, %2 s."},
    {MessageKey::SendFinished, "SEND_FINISHED", u'1', false, "Send finished: %1 frames, %2 s."},
    {MessageKey::TransferStopped, "TRANSFER_STOPPED", 0, false, "Stopped; the sign keeps what it had taken."},
    {MessageKey::TransferFailed, "TRANSFER_FAILED", 0, false, "The sign did not take the messages."},
    {MessageKey::ClockSet, "CLOCK_SET", 0, false, "The sign's clock is set."},
    {MessageKey::Exported, "EXPORTED", u's', false, "Exported to %s."},
    {MessageKey::ManualMissing, "MANUAL_MISSING", u's', false, "The user manual cannot be shown: %s is missing."},
    {MessageKey::ManualTitle, "MANUAL_TITLE", 0, false, "User Manual"},
    {MessageKey::RowControlName, "ROW_CONTROL_NAME", u'1', false, "%1, row %2"},
    {MessageKey::FontForRow, "FONT_FOR_ROW", u'1', false, "Font for row %1"},
    {MessageKey::PictureForRow, "PICTURE_FOR_ROW", u'1', false, "Picture for row %1"},
    {MessageKey::FontForLogo, "FONT_FOR_LOGO", 0, false, "Font for the logo"},
    {MessageKey::PictureForLogo, "PICTURE_FOR_LOGO", 0, false, "Picture for the logo"},
    {MessageKey::UsageOverCapacity, "USAGE_OVER_CAPACITY", 0, false, "The rows use more columns than the sign holds."},
    {MessageKey::PortAbsent, "PORT_ABSENT", u's', false, "%s (not connected)"},
    {MessageKey::AddNetworkSign, "ADD_NETWORK_SIGN", 0, false, "Add a network sign..."},
    {MessageKey::NetworkSignTitle, "NETWORK_SIGN_TITLE", 0, false, "Network sign"},
    {MessageKey::NetworkSignPrompt, "NETWORK_SIGN_PROMPT", 0, false,
     "Address of the sign's serial server (tcp://HOST:PORT or rfc2217://HOST:PORT):"},
    {MessageKey::NetworkAddressInvalid, "NETWORK_ADDRESS_INVALID", u's', false, "This is not a sign's address: %s"},
    {MessageKey::RemoveNetworkSign, "REMOVE_NETWORK_SIGN", 0, false, "Remove this network sign"},
    {MessageKey::ProjectFilter, "PROJECT_FILTER", 0, false, "ZT4 Files"},
    {MessageKey::MoreTools, "MORE_TOOLS", 0, false, "More tools"},
    {MessageKey::PortNotConnected, "PORT_NOT_CONNECTED", u's', false,
     "%s is not connected. Connect the sign (or start its display) and try again."},
    {MessageKey::LogoTooWide, "LOGO_TOO_WIDE", u'1', false, "The logo is %1 dots wide; the sign shows its first %2."},
    {MessageKey::PdfViewerMissing, "PDF_VIEWER_MISSING", u's', false,
     "No program to show PDF files was found. The manual is %s."},
    {MessageKey::PictureMissing, "PICTURE_MISSING", u's', false, "%s does not exist."},
    {MessageKey::PictureNotRead, "PICTURE_NOT_READ", u's', false, "%s cannot be read."},
    {MessageKey::PictureTooLarge, "PICTURE_TOO_LARGE", u's', false,
     "%s is larger than 64 MiB and is not read as a picture."},
    {MessageKey::PictureUnknown, "PICTURE_UNKNOWN", u's', false, "%s is not a BMP, PNG, JPEG or GIF picture."},
    {MessageKey::PictureDamaged, "PICTURE_DAMAGED", u's', false, "%s is damaged and cannot be shown."},
    {MessageKey::PictureInRow, "PICTURE_IN_ROW", u'1', false, "Row %1: %2"},
    {MessageKey::PictureInLogo, "PICTURE_IN_LOGO", u'1', false, "Logo: %1"},
};

// Searches the table from the top. Each MessageKey needs a row of its own: a key without one gets
// the first row, and so the name and text of NO_PORT_FOUND.
const KeyDefinition& definition(MessageKey key)
{
    for (const KeyDefinition& d : kKeys)
        if (d.key == key) return d;
    return kKeys[0];
}

}  // namespace

QString keyName(MessageKey key) { return QString::fromLatin1(definition(key).name); }

// Gives the text with its markers still in place; expandMessage puts the values in.
QString builtinEnglishText(MessageKey key) { return QString::fromUtf8(definition(key).english); }

char16_t placeholderOf(MessageKey key) { return definition(key).placeholder; }

// The order is that of the table rows, and a key appears here only if it has a row.
QList<MessageKey> allMessageKeys()
{
    QList<MessageKey> keys;
    for (const KeyDefinition& d : kKeys) keys << d.key;
    return keys;
}

QString lookupText(const QString& section, const QString& key)
{
    // No language section means no text, decided before the settings file is touched.
    if (section.isEmpty()) return QString();
    // A missing key and an empty value both come back as "", so callers cannot tell them apart and
    // treat both as having no text.
    return IniFile(settingsPath()).readString(section, key);
}

int lookupInt(const QString& section, const QString& key, int defaultValue)
{
    // The default stands in only for a missing or empty value. Text that is no number reads as 0:
    // "abc" gives 0 even with a default of 5.
    return IniFile(settingsPath()).readInt(section, key, defaultValue);
}

QString currentLanguageSection()
{
    const IniFile ini(settingsPath());
    const int count = ini.readInt(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_COUNT"), 0);
    const int index = ini.readInt(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_INDEX"), 0);
    // As unsigned, a negative index becomes a huge number, so one comparison rejects both ends: -1
    // turns into 4294967295.
    if (count <= 0 || unsigned(index) >= unsigned(count)) return QString();
    // The index counts from 0 and the names from 1: with a count of 3, index 2 reads
    // LANGUAGE_NAME3.
    return ini.readString(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_NAME%1").arg(index + 1));
}

namespace {

// Copies format, turning "%%" into "%" and handing every other "%" and the character after it to
// expand, which appends the value it stands for and returns true, or returns false to keep both
// characters as written.
template <typename Expand>
QString expandMarkers(const QString& format, qsizetype extra, Expand expand)
{
    QString out;
    // Only a hint for the allocation; a longer result still grows as needed.
    out.reserve(format.size() + extra);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A "%" at the very end has no character after it and is copied as it stands.
        if (c == u'%' && i + 1 < format.size()) {
            const QChar next = format[i + 1];
            // "%%" is settled before expand is asked, so expand never sees it: "100%% of %s" with
            // "A" becomes "100% of A". Values go straight to out and are not scanned again, so a
            // "%" inside a value stays as written.
            if (next == u'%' || expand(next, out)) {
                if (next == u'%') out += u'%';
                // Steps over the marker's second character. When expand refuses, this is not
                // reached: the "%" is copied below and the next character on the following turn,
                // so expand must append nothing before it returns false.
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace

QString expandPlaceholder(const QString& format, char16_t conversion, const QString& value)
{
    bool used = false;
    return expandMarkers(format, value.size(), [&](QChar next, QString& out) {
        // Once the value is in, later markers are refused: "%s and %s" with "A" gives "A and %s".
        if (used || next.unicode() != conversion) return false;
        out += value;
        used = true;
        return true;
    });
}

QString expandNumbered(const QString& format, const QStringList& values)
{
    return expandMarkers(format, 0, [&](QChar next, QString& out) {
        // "%1" gives 0, the first value, and "%0" gives -1 and is refused. Just one digit is read,
        // so "%10" is the first value followed by "0".
        const int n = next.unicode() - u'1';
        if (n < 0 || n >= 9 || n >= values.size()) return false;
        out += values[n];
        return true;
    });
}

QString messageFormat(const QString& section, MessageKey key, Fallback fallback)
{
    const KeyDefinition& d = definition(key);
    const QString text = lookupText(section, QString::fromLatin1(d.name));
    // For a message marked catalogueOwn, a missing text stays empty unless the caller asks for
    // Fallback::Always; the others get their English text either way.
    if (text.isEmpty() && (fallback == Fallback::Always || !d.catalogueOwn)) return QString::fromUtf8(d.english);
    return text;
}

QString expandMessage(MessageKey key, const QString& format, const QStringList& arguments)
{
    const char16_t placeholder = definition(key).placeholder;
    if (placeholder == u'1') return expandNumbered(format, arguments);
    // value(0) yields an empty string when the message has no arguments, so the marker then
    // disappears instead of the list being read out of range.
    if (placeholder) return expandPlaceholder(format, placeholder, arguments.value(0));
    // A text without a placeholder is not scanned at all, so "%%" in it stays two characters.
    return format;
}

QString messageText(const QString& section, const UserMessage& message, Fallback fallback)
{
    QString text = expandMessage(message.key, messageFormat(section, message.key, fallback), message.arguments);
    const QString detail = detailText(section, message, fallback);
    // The blank line separates text from detail; a message whose text is empty shows its detail
    // alone, without leading blank lines.
    if (!detail.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + detail;
    return text;
}

QString detailText(const QString& section, const UserMessage& message, Fallback fallback)
{
    QString detail = message.detail;
    if (!message.detailKey.isEmpty()) {
        // The section's wording replaces the given detail whole and is taken as written, with no
        // values put in. Without such wording the given detail stays.
        const QString own = lookupText(section, message.detailKey);
        if (!own.isEmpty()) detail = own;
    }
    // The recursion ends because a message holds its notes by value and so cannot contain itself.
    // A note brings along its own detail and notes.
    for (const UserMessage& note : message.notes)
        detail += (detail.isEmpty() ? QString() : QStringLiteral("\n")) + messageText(section, note, fallback);
    return detail;
}

QString communicationFailedText(const QString& languageSection)
{
    // Kept per language, so a switch of the interface language also switches this text.
    static QMutex mutex;
    static QHash<QString, QString> kept;
    // Held until the return value has been copied. text refers into the hash, and an insertion by
    // another thread could move the entries under it.
    QMutexLocker lock(&mutex);
    QString& text = kept[languageSection];
    // Uses lookupText and not messageFormat, so there is no English fallback here: an empty result
    // is returned as it is and the next call tries again.
    if (text.isEmpty()) text = lookupText(languageSection, keyName(MessageKey::CommunicationFailed));
    return text;
}
