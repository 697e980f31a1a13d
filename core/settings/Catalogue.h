#pragma once
// The string catalogue: texts of the language sections of Settings.ini, looked up at each use,
// and the messages that core operations hand to a front end to show. Every message has a key of
// MessageKey; its catalogue name, its placeholder and its built-in English text are defined once,
// in Catalogue.cpp.
#include <QString>
#include <QStringList>

#include <vector>

// The messages and texts of the program that a front end shows, by identity.
enum class MessageKey {
    // The catalogue's own messages.
    NoPortFound,             // NO_PORT_FOUND
    OpenPortFailed,          // OPEN_PORT_FAILED, %s the port
    CommunicationFailed,     // COMMUNICATION_FAILED
    InputInvalid,            // INPUT_INVALID
    LogoInvalid,             // LOGO_INVALID
    MemoryAllocationFailed,  // MEMORY_ALLOCATION_FAILED
    ExceedItemLimit,         // EXCEED_ITEM_LIMIT, %d the row number
    ExceedTotalLimit,        // EXCEED_TOTAL_LIMIT
    // texts of this program's own, with a built-in English text.
    ExportFailed,           // EXPORT_FAILED, %s the folder
    TransferRunning,        // TRANSFER_RUNNING
    PortPermissionHint,     // PORT_PERMISSION_HINT, %s the group
    FileNotWritten,         // FILE_NOT_WRITTEN, %s the file
    FileNotRead,            // FILE_NOT_READ, %s the file
    ProjectUnreadable,      // FILE_FORMAT_UNEXPECTED (the framework's "Unexpected file format.")
    ProjectNotSaved,        // SAVE_FAILED (the framework's "Failed to save document.")
    StartUpFailed,          // CREATE_DOCUMENT_FAILED (the framework's "Failed to create empty document.")
    SettingNotStored,       // SETTING_NOT_STORED, %s the settings file
    Untitled,               // UNTITLED
    SaveChanges,            // SAVE_CHANGES, %s the project's name
    RecentFiles,            // RECENT_FILES, the File menu's placeholder
    BitmapFilter,           // BITMAP_FILTER, the label of the picture filter
    ExportFolderTitle,      // EXPORT_FOLDER_TITLE
    DownloadFinished,       // DOWNLOAD_FINISHED, %1 frames, %2 seconds
    SendFinished,           // SEND_FINISHED, %1 frames, %2 seconds
    TransferStopped,        // TRANSFER_STOPPED
    TransferFailed,         // TRANSFER_FAILED
    ClockSet,               // CLOCK_SET
    Exported,               // EXPORTED, %s the file
    ManualMissing,          // MANUAL_MISSING, %s the file looked for
    ManualTitle,            // MANUAL_TITLE
    RowControlName,         // ROW_CONTROL_NAME, %1 the column, %2 the row number
    FontForRow,             // FONT_FOR_ROW, %1 the row number
    PictureForRow,          // PICTURE_FOR_ROW, %1 the row number
    FontForLogo,            // FONT_FOR_LOGO, the logo editor's font button
    PictureForLogo,         // PICTURE_FOR_LOGO, the logo editor's picture button
    UsageOverCapacity,      // USAGE_OVER_CAPACITY
    PortAbsent,             // PORT_ABSENT, %s the remembered port
    AddNetworkSign,         // ADD_NETWORK_SIGN
    NetworkSignTitle,       // NETWORK_SIGN_TITLE
    NetworkSignPrompt,      // NETWORK_SIGN_PROMPT
    NetworkAddressInvalid,  // NETWORK_ADDRESS_INVALID, %s why
    RemoveNetworkSign,      // REMOVE_NETWORK_SIGN, the port list's menu
    ProjectFilter,          // PROJECT_FILTER, the label of the project filter ("ZT4 Files")
    MoreTools,              // MORE_TOOLS, the toolbar's button for the buttons that do not fit
    PortNotConnected,       // PORT_NOT_CONNECTED, %s the port as the lists name it
    LogoTooWide,            // LOGO_TOO_WIDE, %1 the logo's width, %2 the columns the sign keeps
    PdfViewerMissing,       // PDF_VIEWER_MISSING, %s the manual's PDF file
    PictureMissing,         // PICTURE_MISSING, %s the picture as the row names it
    PictureNotRead,         // PICTURE_NOT_READ, %s the picture (the system's reason the detail)
    PictureTooLarge,        // PICTURE_TOO_LARGE, %s the picture
    PictureUnknown,         // PICTURE_UNKNOWN, %s the picture
    PictureDamaged,         // PICTURE_DAMAGED, %s the picture (the decoder's reason the detail)
    PictureInRow,           // PICTURE_IN_ROW, %1 the row number, %2 what is wrong with its picture
    PictureInLogo,          // PICTURE_IN_LOGO, %1 what is wrong with the logo's picture
};

// A failure or a notice as it leaves core: the key, the values for its placeholders, an optional
// detail from the system (an errno text) that the front end shows below the text, and further
// messages that say more (a hint), each shown on a line of its own below the detail.
struct UserMessage {
    MessageKey key = MessageKey::InputInvalid;
    QStringList arguments;
    QString detail;
    // The catalogue key of the detail's words (a system reason, a port's), for a language that
    // words it itself; the detail as given otherwise.
    QString detailKey;
    std::vector<UserMessage> notes;

    UserMessage() = default;
    UserMessage(MessageKey k, QStringList args = {}, QString d = {})
        : key(k), arguments(std::move(args)), detail(std::move(d))
    {}
    bool operator==(const UserMessage&) const = default;
};

// The key's name in the catalogue ("NO_PORT_FOUND").
QString keyName(MessageKey key);
// The English text built into the program for a key.
QString builtinEnglishText(MessageKey key);
// How a key's text takes its values: 'd' or 's' (one printf-like conversion), '1' (numbered
// %1, %2 ...), or 0 for a text shown as written.
char16_t placeholderOf(MessageKey key);
// Every key, for tests of the shipped catalogue.
QList<MessageKey> allMessageKeys();

// [section] key from Settings.ini; "" for an empty section name (no language applied yet).
QString lookupText(const QString& section, const QString& key);
int lookupInt(const QString& section, const QString& key, int defaultValue);

// The language section in force: LANGUAGE_NAME<LANGUAGE_INDEX + 1>, or "" when the list is
// missing or the index is outside it.
QString currentLanguageSection();

// Replaces the first occurrence of the one expected conversion ("%d" or "%s", given as 'd' or
// 's') with value, and "%%" with "%". Every other conversion stays as written: a catalogue text
// is outside input and is never handed to printf-style formatting.
QString expandPlaceholder(const QString& format, char16_t conversion, const QString& value);
// Replaces %1 to %9 with the values (a missing value leaves the marker as written) and "%%" with
// "%"; nothing else in the text has a meaning.
QString expandNumbered(const QString& format, const QStringList& values);

// Which texts may fall back to the built-in English text when the catalogue has none: the
// catalogue's own messages show empty in the window, as the settings file is theirs to word;
// the program's own texts always have words.
enum class Fallback { OwnTextsOnly, Always };

// The text to show for a message: the catalogue text of the section (or the built-in English
// text where the fallback allows), its placeholders expanded, and the detail on a line of its own.
QString messageText(const QString& section, const UserMessage& message, Fallback fallback = Fallback::OwnTextsOnly);
// A message's text before its values are put in: the section's text, or the built-in English
// text where the fallback allows (one lookup for many messages of one key).
QString messageFormat(const QString& section, MessageKey key, Fallback fallback = Fallback::OwnTextsOnly);
// A message format with the values put in, as messageText puts them (a message without a detail).
QString expandMessage(MessageKey key, const QString& format, const QStringList& arguments);
// The detail of a message alone, as messageText words it (the section's text for its detailKey
// where the section has one, then the notes, a line each); "" when it has none.
QString detailText(const QString& section, const UserMessage& message, Fallback fallback = Fallback::OwnTextsOnly);

// The text of COMMUNICATION_FAILED in a language: looked up at the first failure in that language
// and kept from then on; looked up again only while the kept text is empty.
QString communicationFailedText(const QString& languageSection);
