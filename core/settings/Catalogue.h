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
    ExportFailed,         // EXPORT_FAILED, %s the folder
    TransferRunning,      // TRANSFER_RUNNING
    PortPermissionHint,   // PORT_PERMISSION_HINT, %s the group
    FileNotWritten,       // FILE_NOT_WRITTEN, %s the file
    FileNotRead,          // FILE_NOT_READ, %s the file
    ProjectUnreadable,    // FILE_FORMAT_UNEXPECTED (the framework's "Unexpected file format.")
    ProjectNotSaved,      // SAVE_FAILED (the framework's "Failed to save document.")
    StartUpFailed,        // CREATE_DOCUMENT_FAILED (the framework's "Failed to create empty document.")
    SettingNotStored,     // SETTING_NOT_STORED, %s the settings file
    Untitled,             // UNTITLED
    SaveChanges,          // SAVE_CHANGES, %s the project's name
    RecentFiles,          // RECENT_FILES, the File menu's placeholder
    BitmapFilter,         // BITMAP_FILTER, the label of the picture filter
    ExportFolderTitle,    // EXPORT_FOLDER_TITLE
    DownloadFinished,     // DOWNLOAD_FINISHED, %1 frames, %2 seconds
    SendFinished,         // SEND_FINISHED, %1 frames, %2 seconds
    TransferStopped,      // TRANSFER_STOPPED
    TransferFailed,       // TRANSFER_FAILED
    ClockSet,             // CLOCK_SET
    Exported,             // EXPORTED, %s the file
    ManualMissing,        // MANUAL_MISSING, %s the file looked for
    ManualTitle,          // MANUAL_TITLE
    RowControlName,       // ROW_CONTROL_NAME, %1 the column, %2 the row number
    FontForRow,           // FONT_FOR_ROW, %1 the row number
    AmpersandUnderlines,  // AMPERSAND_UNDERLINES, under a row whose text has a lone "&"
    AmpersandWriteTwice,  // AMPERSAND_WRITE_TWICE, the button that doubles them
    FleetSummary,       // FLEET_SUMMARY, %1 sites online, %2 sites, %3 signs, %4 same, %5 behind, %6 failed, %7 offline
    FleetConnecting,    // FLEET_CONNECTING, %1 the broker
    FleetConnected,     // FLEET_CONNECTED, %1 the broker
    FleetNoBroker,      // FLEET_NO_BROKER
    FleetPublished,     // FLEET_PUBLISHED, %1 the signs
    FleetShowIt,        // FLEET_SHOW_IT, %1 showing, %2 published to
    FleetShowItFailed,  // FLEET_SHOW_IT_FAILED, %1 showing, %2 published to, %3 failed
    FleetNothingSelected,    // FLEET_NOTHING_SELECTED
    FleetSince,              // FLEET_SINCE, %1 online or offline, %2 the time
    KeyringNone,             // KEYRING_NONE, the keyring's reason the detail
    KeyringFirstTime,        // KEYRING_FIRST_TIME, %1 user@broker
    KeyringNotStored,        // KEYRING_NOT_STORED, the keyring's reason the detail
    SchedulePublished,       // SCHEDULE_PUBLISHED, %1 SITE/SIGN or group/GROUP
    PictureForRow,           // PICTURE_FOR_ROW, %1 the row number
    FontForLogo,             // FONT_FOR_LOGO, the logo editor's font button
    PictureForLogo,          // PICTURE_FOR_LOGO, the logo editor's picture button
    UsageOverCapacity,       // USAGE_OVER_CAPACITY
    PortAbsent,              // PORT_ABSENT, %s the remembered port
    AddNetworkSign,          // ADD_NETWORK_SIGN
    NetworkSignTitle,        // NETWORK_SIGN_TITLE
    NetworkSignPrompt,       // NETWORK_SIGN_PROMPT
    NetworkAddressInvalid,   // NETWORK_ADDRESS_INVALID, %s why
    RemoveNetworkSign,       // REMOVE_NETWORK_SIGN, the port list's menu
    ProjectFilter,           // PROJECT_FILTER, the label of the project filter ("ZT4 Files")
    MoreTools,               // MORE_TOOLS, the toolbar's button for the buttons that do not fit
    PortNotConnected,        // PORT_NOT_CONNECTED, %s the port as the lists name it
    LogoTooWide,             // LOGO_TOO_WIDE, %1 the logo's width, %2 the columns the sign keeps
    PdfViewerMissing,        // PDF_VIEWER_MISSING, %s the manual's PDF file
    PictureMissing,          // PICTURE_MISSING, %s the picture as the row names it
    PictureNotRead,          // PICTURE_NOT_READ, %s the picture (the system's reason the detail)
    PictureTooLarge,         // PICTURE_TOO_LARGE, %s the picture
    PictureUnknown,          // PICTURE_UNKNOWN, %s the picture
    PictureDamaged,          // PICTURE_DAMAGED, %s the picture (the decoder's reason the detail)
    PictureInRow,            // PICTURE_IN_ROW, %1 the row number, %2 what is wrong with its picture
    PictureInLogo,           // PICTURE_IN_LOGO, %1 what is wrong with the logo's picture
    FileTooLarge,            // FILE_TOO_LARGE, %1 the most it may have
    FileNotRegular,          // FILE_NOT_REGULAR, a FIFO, a device or a socket where a file belongs
    FileIsLink,              // FILE_IS_LINK, where the program keeps files of its own
    LinkInSharedFolder,      // LINK_IN_SHARED_FOLDER, %1 the link, %2 the folder
    LinkInOthersFolder,      // LINK_IN_OTHERS_FOLDER, %1 the link, %2 the folder
    LockHeld,                // LOCK_HELD, %1 the lock file, %2 the seconds waited
    LockNotOurs,             // LOCK_NOT_OURS, %1 the lock file
    SettingsOptionNoFile,    // SETTINGS_OPTION_NO_FILE
    SettingsFileNotRead,     // SETTINGS_FILE_NOT_READ, %s the file named by --settings
    ScheduleNotJson,         // SCHEDULE_NOT_JSON, %1 the parser's reason, %2 the byte
    ScheduleNotObject,       // SCHEDULE_NOT_OBJECT
    ScheduleBadZone,         // SCHEDULE_BAD_ZONE, %1 the zone as written
    ScheduleNoEntries,       // SCHEDULE_NO_ENTRIES
    ScheduleProjectOrImage,  // SCHEDULE_PROJECT_OR_IMAGE
    ScheduleBadUrgent,       // SCHEDULE_BAD_URGENT
    ScheduleUrgentMinutes,   // SCHEDULE_URGENT_MINUTES
    ScheduleBadDays,         // SCHEDULE_BAD_DAYS
    ScheduleNotADay,         // SCHEDULE_NOT_A_DAY, %1 the day as written
    ScheduleNoDay,           // SCHEDULE_NO_DAY
    ScheduleWindowHalf,      // SCHEDULE_WINDOW_HALF
    ScheduleBadTimes,        // SCHEDULE_BAD_TIMES
    ScheduleBadDates,        // SCHEDULE_BAD_DATES
    ScheduleDefaultPlain,    // SCHEDULE_DEFAULT_PLAIN
    ScheduleTwoDefaults,     // SCHEDULE_TWO_DEFAULTS
    ScheduleFileMissing,     // SCHEDULE_FILE_MISSING, %1 the entry's project or image
    ScheduleFileNotRead,     // SCHEDULE_FILE_NOT_READ, %1 the entry's project or image
    ScheduleGap,             // SCHEDULE_GAP, %1 and %2 the wall-clock times
    ScheduleOverlap,         // SCHEDULE_OVERLAP, %1 the other entry, %2 the priority, %3 the wall-clock time
    ScheduleEntryFault,      // SCHEDULE_ENTRY_FAULT, %1 the entry's name, %2 its fault
    ScheduleShowsNothing,    // SCHEDULE_SHOWS_NOTHING, %1 the entry's project
    ScheduleEventHolds,      // SCHEDULE_EVENT_HOLDS, %1 the entry
    ScheduleEventNothing,    // SCHEDULE_EVENT_NOTHING
    ScheduleEventShows,      // SCHEDULE_EVENT_SHOWS, %1 the sign, %2 the entry
    ScheduleEventFailed,     // SCHEDULE_EVENT_FAILED, %1 the sign, %2 the entry, %3 the result, %4 the seconds
    ScheduleEventRefused,    // SCHEDULE_EVENT_REFUSED, %1 the entry
    ScheduleEventEnd,        // SCHEDULE_EVENT_END
    ImageTooLarge,           // IMAGE_TOO_LARGE, %1 the bytes, %2 the most
    ImageTooShort,           // IMAGE_TOO_SHORT, %1 the bytes, %2 the header's size
    ImageBadOverlay,         // IMAGE_BAD_OVERLAY, %1 the row, %2 the overlay, %3 the last
    ImageBadHeight,          // IMAGE_BAD_HEIGHT, %1 the pixel height
    ImageBadBrightness,      // IMAGE_BAD_BRIGHTNESS, %1 the brightness
    ImageLogoTooLarge,       // IMAGE_LOGO_TOO_LARGE, %1 the logo's bytes, %2 its area
    ImageWrongSize,          // IMAGE_WRONG_SIZE, %1 the bytes, %2 what the row lengths make
    PayloadTooLarge,         // PAYLOAD_TOO_LARGE, %1 the bytes, %2 the most
    EnvelopeNotJson,         // ENVELOPE_NOT_JSON, %1 the parser's reason
    EnvelopeFormat,          // ENVELOPE_FORMAT, %1 the format expected
    EnvelopeNoTime,          // ENVELOPE_NO_TIME
    EnvelopeNotBase64,       // ENVELOPE_NOT_BASE64
    EnvelopeShaMismatch,     // ENVELOPE_SHA_MISMATCH
    NotASignImage,           // NOT_A_SIGN_IMAGE, its reason the note
    PayloadSchedule,         // PAYLOAD_SCHEDULE, the schedule's fault the note
    PayloadNoImage,          // PAYLOAD_NO_IMAGE, %1 the entry
    PayloadEntryImage,       // PAYLOAD_ENTRY_IMAGE, %1 the entry; what is wrong the note
    BrokerScheme,            // BROKER_SCHEME
    BrokerNoHost,            // BROKER_NO_HOST, %1 the address
    BrokerCredentials,       // BROKER_CREDENTIALS
    BrokerPath,              // BROKER_PATH
    BrokerPort,              // BROKER_PORT, %1 the port
    MqttNoClient,            // MQTT_NO_CLIENT
    MqttNoLoop,              // MQTT_NO_LOOP
    TlsCaNotRead,            // TLS_CA_NOT_READ, %1 the file
    TlsCertNotRead,          // TLS_CERT_NOT_READ, %1 the file
    TlsKeyNotRead,           // TLS_KEY_NOT_READ, %1 the file
    TlsNotSetUp,             // TLS_NOT_SET_UP, the library's reason the detail
    BrokerUnreachable,       // BROKER_UNREACHABLE, %1 the broker; the library's reason the detail
    BrokerNoAnswer,          // BROKER_NO_ANSWER, %1 the broker, %2 the seconds
    PasswordFileNotRead,     // PASSWORD_FILE_NOT_READ, %1 the file
    PasswordFileEmpty,       // PASSWORD_FILE_EMPTY, %1 the file
    PasswordFileOpen,        // PASSWORD_FILE_OPEN, %1 the file
    FileFormatOf,            // FILE_FORMAT_OF, %1 the file; what is wrong the note
    ConfigNotKeyValue,       // CONFIG_NOT_KEY_VALUE, %1 the line
    ConfigBadName,           // CONFIG_BAD_NAME, %1 sign, group or site, %2 the name
    ConfigNoPort,            // CONFIG_NO_PORT, %1 the sign
    ConfigSignTwice,         // CONFIG_SIGN_TWICE, %1 the sign
    ConfigUnknown,           // CONFIG_UNKNOWN, %1 the setting
    ConfigNoValue,           // CONFIG_NO_VALUE, %1 the setting
    ConfigBroker,            // CONFIG_BROKER, the broker's fault the note
    ConfigBadPrefix,         // CONFIG_BAD_PREFIX, %1 the prefix
    ConfigBadKeepalive,      // CONFIG_BAD_KEEPALIVE
    ConfigGroupTwice,        // CONFIG_GROUP_TWICE, %1 the group
    ConfigGroupEmpty,        // CONFIG_GROUP_EMPTY, %1 the group
    ConfigGroupUnknownSign,  // CONFIG_GROUP_UNKNOWN_SIGN, %1 the group, %2 the sign
    ConfigNoBroker,          // CONFIG_NO_BROKER
    ConfigNoSite,            // CONFIG_NO_SITE
    ConfigNoSign,            // CONFIG_NO_SIGN
    ConfigPasswordNoUser,    // CONFIG_PASSWORD_NO_USER
    ConfigCertNoTls,         // CONFIG_CERT_NO_TLS
    ConfigCertKey,           // CONFIG_CERT_KEY
    ConfigControlCharacter,  // CONFIG_CONTROL_CHARACTER
    ConfigNotRead,           // CONFIG_NOT_READ, %1 the file
    ConfigTlsFile,           // CONFIG_TLS_FILE, %1 the setting, %2 the file
    ConfigFaultAt,           // CONFIG_FAULT_AT, %1 the file, %2 the line, %3 the fault
    ConfigFaultOf,           // CONFIG_FAULT_OF, %1 the file, %2 the fault
    ConfigOk,                // CONFIG_OK, %1 the file, %2 signs, %3 groups, %4 the broker, %5 the site
    AgentServing,            // AGENT_SERVING, %1 signs, %2 the site, %3 the broker
    AgentConnected,          // AGENT_CONNECTED, %1 the broker
    AgentBrokerFailed,       // AGENT_BROKER_FAILED, %1 the broker; the library's reason the detail
    AgentBrokerLost,         // AGENT_BROKER_LOST, the library's reason the detail
    AgentPayloadRefused,     // AGENT_PAYLOAD_REFUSED, %1 the sign, %2 the topic; why the note
    AgentDownloading,        // AGENT_DOWNLOADING, %1 the sign, %2 the image
    AgentDownloadResult,     // AGENT_DOWNLOAD_RESULT, %1 the sign, %2 the result; the failure the note
    AgentClockResult,        // AGENT_CLOCK_RESULT, %1 the sign, %2 the result; the failure the note
    AgentImageNotKept,       // AGENT_IMAGE_NOT_KEPT, %1 the sign
    AgentScheduleNotKept,    // AGENT_SCHEDULE_NOT_KEPT, %1 the topic
    AgentNoStateFolder,      // AGENT_NO_STATE_FOLDER, %1 the folder
    AgentReloading,          // AGENT_RELOADING, %1 the configuration
    AgentNotReloaded,        // AGENT_NOT_RELOADED
    AgentLinesLeftOut,       // AGENT_LINES_LEFT_OUT, %1 the lines, %2 the most a second
    JsonNotValid,            // JSON_NOT_VALID, %1 the byte, %2 the parser's reason
    JsonNotObject,           // JSON_NOT_OBJECT
    JsonNumberRange,         // JSON_NUMBER_RANGE, %1 the field, %2 the least, %3 the most
    JsonNotString,           // JSON_NOT_STRING, %1 the field
    JsonFieldNotObject,      // JSON_FIELD_NOT_OBJECT, %1 the field
    JsonNotArray,            // JSON_NOT_ARRAY, %1 the field
    JsonTooManyRows,         // JSON_TOO_MANY_ROWS
    JsonFieldsDiffer,        // JSON_FIELDS_DIFFER, %1 and %2 the fields
    JsonNotAProject,         // JSON_NOT_A_PROJECT, %1 the file; what is wrong the note
    ProjectTooLargeToRead,   // PROJECT_TOO_LARGE_TO_READ, %1 the most the program reads
    RegistryNotMade,         // REGISTRY_NOT_MADE, %1 the folder; the system's reason the detail
    RegistryMissing,         // REGISTRY_MISSING, %1 the folder
    RegistryUnreadable,      // REGISTRY_UNREADABLE, %1 the folder; the system's reason the detail
    RegistryIsLink,          // REGISTRY_IS_LINK, %1 the folder
    RegistryNotFolder,       // REGISTRY_NOT_FOLDER, %1 the path
    RegistryOthers,          // REGISTRY_OTHERS, %1 the folder
    RegistryOpen,            // REGISTRY_OPEN, %1 the folder, %2 its mode
    RegistryElsewhere,       // REGISTRY_ELSEWHERE, %1 the usual folder, %2 the one used
    RegistryNotOwn,          // REGISTRY_NOT_OWN, %1 the path; why the note
    RegistryNotRunning,      // REGISTRY_NOT_RUNNING, %1 the path
    RegistryNotPty,          // REGISTRY_NOT_PTY, %1 the path
    RegistryNotRegistered,   // REGISTRY_NOT_REGISTERED, %1 the name, %2 the folder
    RegistryNotListed,       // REGISTRY_NOT_LISTED, why the note
    BmpNotBmp,               // BMP_NOT_BMP
    BmpUnknownHeader,        // BMP_UNKNOWN_HEADER
    BmpHeaderShort,          // BMP_HEADER_SHORT
    BmpMasksShort,           // BMP_MASKS_SHORT
    BmpBadSize,              // BMP_BAD_SIZE, %1 x %2 the size
    BmpKind,                 // BMP_KIND, %1 the bits, %2 the compression
    BmpPaletteShort,         // BMP_PALETTE_SHORT
    BmpDataOutside,          // BMP_DATA_OUTSIDE
    BmpDataShort,            // BMP_DATA_SHORT
    BmpRleUnended,           // BMP_RLE_UNENDED
    BmpRlePastEnd,           // BMP_RLE_PAST_END
    BmpRleDelta,             // BMP_RLE_DELTA
    BmpNoMemory,             // BMP_NO_MEMORY
    PictureTooBig,           // PICTURE_TOO_BIG, %1 x %2 the size, %3 the most
    AgentMomentBounded,      // AGENT_MOMENT_BOUNDED, %1 the topic, %2 the moment it counts at
    ConfigBadNumber,         // CONFIG_BAD_NUMBER, %1 the setting, %2 the least, %3 the most
    ConfigBadHeight,         // CONFIG_BAD_HEIGHT, %1 the setting
    ConfigUnknownSign,       // CONFIG_UNKNOWN_SIGN, %1 the setting, %2 the sign
    ConfigBadSwitch,         // CONFIG_BAD_SWITCH, %1 the setting
    TextNotUtf8,             // TEXT_NOT_UTF8
    TextTooLarge,            // TEXT_TOO_LARGE, %1 the bytes, %2 the most
    TextEmpty,               // TEXT_EMPTY
    TextBadRows,             // TEXT_BAD_ROWS
    TextBadValue,            // TEXT_BAD_VALUE, %1 the field, %2 what it takes
    TextBadPicture,          // TEXT_BAD_PICTURE, %1 the row
    TextFieldMissing,        // TEXT_FIELD_MISSING, %1 the topics
    TextFaceMissing,         // TEXT_FACE_MISSING, %1 the face
    TextNotShown,            // TEXT_NOT_SHOWN, why the note
    RendererGone,            // RENDERER_GONE, %1 the program; the system's reason the detail
    AgentNoticeQueueFull,    // AGENT_NOTICE_QUEUE_FULL, %1 the sign, %2 the most waiting
    AgentNoticeReplaced,     // AGENT_NOTICE_REPLACED, %1 the sign
    AgentNoticeDark,         // AGENT_NOTICE_DARK, %1 the sign
    AgentCommandRefused,     // AGENT_COMMAND_REFUSED, %1 the sign, %2 the topic, %3 what it takes
    AgentTextNotShown,       // AGENT_TEXT_NOT_SHOWN, %1 the sign; why the note
    TextBadField,            // TEXT_BAD_FIELD, %1 the field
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
// The text of a message on one line (a log line, a sign's state, an error after a name): its text,
// its detail and its notes, one after the other.
QString messageLine(const QString& section, const UserMessage& message, Fallback fallback = Fallback::Always);
// A message format with the values put in, as messageText puts them (a message without a detail).
QString expandMessage(MessageKey key, const QString& format, const QStringList& arguments);
// The detail of a message alone, as messageText words it (the section's text for its detailKey
// where the section has one, then the notes, a line each); "" when it has none.
QString detailText(const QString& section, const UserMessage& message, Fallback fallback = Fallback::OwnTextsOnly);

// The text of COMMUNICATION_FAILED in a language: looked up at the first failure in that language
// and kept from then on; looked up again only while the kept text is empty.
QString communicationFailedText(const QString& languageSection);
