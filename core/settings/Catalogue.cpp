/*
 * Gives the program's messages their words in the user's language. A message key leads through one
 * table to a catalogue name, a kind of placeholder and an English text; the name is looked up in a
 * language's section of the settings file, then of the shipped one, and the English text may stand
 * in when both give nothing. The format found is then filled with the message's arguments, and
 * details and notes are added either as paragraphs or on a single line. The table is constant; the
 * one state kept between calls is the cached text of communicationFailedText.
 */
#include "core/settings/Catalogue.h"

#include "core/settings/IniFile.h"
#include "core/settings/SettingsPath.h"

#include <QHash>
#include <QMutex>

namespace {

// One row of the table below. The fields are filled by position, so a new field or a changed order
// has to be carried through each row; name and english point at string literals, which live as
// long as the program.
struct KeyDefinition {
    // What callers name a message by. Rows are found by this value and not by their position, so
    // the table need not follow the order of the enum.
    MessageKey key;
    // The key looked up in a language's section. It cannot be derived from the enumerator:
    // ProjectNotSaved, for instance, is stored as SAVE_FAILED. Renaming it would cut the message
    // off from the texts that settings files hold under the old name.
    const char* name;
    // Chooses how the text is filled: 0 for no value, u's' or u'd' for a single %s or %d, u'1' for
    // numbered values %1 to %9. A translation has to use the same kind, because this field decides
    // and not the text that was found.
    char16_t placeholder;
    bool catalogueOwn;  // one of the catalogue's own messages: no fallback in the window
    // A format and not finished text: its markers have to agree with placeholder, and the order of
    // the numbered ones is the order in which callers list the arguments.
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
    {MessageKey::AmpersandUnderlines, "AMPERSAND_UNDERLINES", 0, false,
     "On the sign \"&\" underlines the character after it, and is not shown. To show \"&\", write \"&&\"."},
    {MessageKey::AmpersandWriteTwice, "AMPERSAND_WRITE_TWICE", 0, false, "Show each \"&\""},
    {MessageKey::FleetSummary, "FLEET_SUMMARY", u'1', false,
     "%1 of %2 sites online; %3 signs: %4 the same, %5 behind, %6 failed, %7 offline."},
    {MessageKey::FleetConnecting, "FLEET_CONNECTING", u'1', false, "Connecting to %1 ..."},
    {MessageKey::FleetConnected, "FLEET_CONNECTED", u'1', false, "Connected to %1."},
    {MessageKey::FleetNoBroker, "FLEET_NO_BROKER", 0, false, "No broker is set: choose File > Broker... first."},
    {MessageKey::FleetPublished, "FLEET_PUBLISHED", u'1', false, "Published to %1 signs; their states follow."},
    {MessageKey::FleetShowIt, "FLEET_SHOW_IT", u'1', false, "%1 of %2 signs show it."},
    {MessageKey::FleetShowItFailed, "FLEET_SHOW_IT_FAILED", u'1', false,
     "%1 of %2 signs show it; %3 failed (their rows say why), and their agents try again."},
    {MessageKey::FleetNothingSelected, "FLEET_NOTHING_SELECTED", 0, false,
     "Select the signs to publish to, or name a group."},
    {MessageKey::FleetSince, "FLEET_SINCE", u'1', false, "%1 since %2"},
    {MessageKey::KeyringNone, "KEYRING_NONE", 0, false,
     "No keyring keeps passwords on this desktop, so the broker's password is asked each time and kept nowhere."},
    {MessageKey::KeyringFirstTime, "KEYRING_FIRST_TIME", u'1', false,
     "The password of %1 is kept in the desktop's keyring once it is given."},
    {MessageKey::KeyringNotStored, "KEYRING_NOT_STORED", 0, false,
     "The password could not be kept in the desktop's keyring; it is asked again next time."},
    {MessageKey::SchedulePublished, "SCHEDULE_PUBLISHED", u'1', false,
     "The schedule is published for %1: its agent runs it."},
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
    {MessageKey::FileTooLarge, "FILE_TOO_LARGE", u'1', false, "It is larger than %1, the most such a file may be."},
    {MessageKey::FileNotRegular, "FILE_NOT_REGULAR", 0, false,
     "It is not a regular file (a FIFO, a device or a socket is not read)."},
    {MessageKey::FileIsLink, "FILE_IS_LINK", 0, false, "It is a symbolic link, which is not followed here."},
    {MessageKey::LinkInSharedFolder, "LINK_IN_SHARED_FOLDER", u'1', false,
     "%1 is a link that another user placed in the shared folder %2; it is not followed."},
    {MessageKey::LinkInOthersFolder, "LINK_IN_OTHERS_FOLDER", u'1', false,
     "%1 is a link in %2, a folder of another user's; it is not followed."},
    {MessageKey::LockHeld, "LOCK_HELD", u'1', false, "Another program has held the lock %1 for more than %2 s."},
    {MessageKey::LockNotOurs, "LOCK_NOT_OURS", u'1', false, "The lock file %1 is not a file of this user's."},
    {MessageKey::SettingsOptionNoFile, "SETTINGS_OPTION_NO_FILE", 0, false, "--settings needs a file name."},
    {MessageKey::SettingsFileNotRead, "SETTINGS_FILE_NOT_READ", u's', false, "The settings file %s cannot be read."},
    {MessageKey::ScheduleNotJson, "SCHEDULE_NOT_JSON", u'1', false, "The schedule is not JSON: %1 at byte %2."},
    {MessageKey::ScheduleNotObject, "SCHEDULE_NOT_OBJECT", 0, false, "A schedule is a JSON object with \"entries\"."},
    {MessageKey::ScheduleBadZone, "SCHEDULE_BAD_ZONE", u'1', false,
     "\"%1\" is not a time zone (such as Europe/Berlin)."},
    {MessageKey::ScheduleNoEntries, "SCHEDULE_NO_ENTRIES", 0, false, "The schedule has no \"entries\"."},
    {MessageKey::ScheduleProjectOrImage, "SCHEDULE_PROJECT_OR_IMAGE", 0, false,
     "It names either a \"project\" or an \"image\"."},
    {MessageKey::ScheduleBadUrgent, "SCHEDULE_BAD_URGENT", 0, false,
     "\"urgent\" is the moment it begins (2026-12-15T14:00)."},
    {MessageKey::ScheduleUrgentMinutes, "SCHEDULE_URGENT_MINUTES", 0, false,
     "An urgent entry needs \"minutes\", how long it holds."},
    {MessageKey::ScheduleBadDays, "SCHEDULE_BAD_DAYS", 0, false,
     "\"days\" is \"all\" or a list of mon, tue, wed, thu, fri, sat, sun."},
    {MessageKey::ScheduleNotADay, "SCHEDULE_NOT_A_DAY", u'1', false,
     "\"%1\" is not a day (mon, tue, wed, thu, fri, sat, sun)."},
    {MessageKey::ScheduleNoDay, "SCHEDULE_NO_DAY", 0, false, "\"days\" names no day."},
    {MessageKey::ScheduleWindowHalf, "SCHEDULE_WINDOW_HALF", 0, false, "A time window has both \"from\" and \"to\"."},
    {MessageKey::ScheduleBadTimes, "SCHEDULE_BAD_TIMES", 0, false,
     "\"from\" and \"to\" are times of day, HH:MM (\"to\" may be 24:00)."},
    {MessageKey::ScheduleBadDates, "SCHEDULE_BAD_DATES", 0, false, "\"dates\" is [FIRST, LAST] (2026-12-24) or [DAY]."},
    {MessageKey::ScheduleDefaultPlain, "SCHEDULE_DEFAULT_PLAIN", 0, false,
     "The default entry holds whenever nothing else does: no window, dates or urgency."},
    {MessageKey::ScheduleTwoDefaults, "SCHEDULE_TWO_DEFAULTS", 0, false, "There is more than one default entry."},
    {MessageKey::ScheduleFileMissing, "SCHEDULE_FILE_MISSING", u'1', false, "%1 does not exist."},
    {MessageKey::ScheduleFileNotRead, "SCHEDULE_FILE_NOT_READ", u'1', false, "%1 cannot be read."},
    {MessageKey::ScheduleGap, "SCHEDULE_GAP", u'1', false,
     "Nothing holds from %1 to %2: add a default entry, or an entry for that time."},
    {MessageKey::ScheduleOverlap, "SCHEDULE_OVERLAP", u'1', false,
     "It overlaps \"%1\" with the same priority (%2) at %3: give one a higher priority."},
    {MessageKey::ScheduleEntryFault, "SCHEDULE_ENTRY_FAULT", u'1', false, "%1: %2"},
    {MessageKey::ScheduleShowsNothing, "SCHEDULE_SHOWS_NOTHING", u'1', false, "%1 shows nothing."},
    {MessageKey::ScheduleEventHolds, "SCHEDULE_EVENT_HOLDS", u'1', false, "%1 holds."},
    {MessageKey::ScheduleEventNothing, "SCHEDULE_EVENT_NOTHING", 0, false,
     "Nothing holds; the signs keep what they show."},
    {MessageKey::ScheduleEventShows, "SCHEDULE_EVENT_SHOWS", u'1', false, "%1 shows %2."},
    {MessageKey::ScheduleEventFailed, "SCHEDULE_EVENT_FAILED", u'1', false,
     "%1 did not take %2 (%3); it is tried again in %4 s."},
    {MessageKey::ScheduleEventRefused, "SCHEDULE_EVENT_REFUSED", u'1', false, "%1 cannot be shown."},
    {MessageKey::ScheduleEventEnd, "SCHEDULE_EVENT_END", 0, false, "The schedule run ends (Ctrl+C)."},
    {MessageKey::ImageTooLarge, "IMAGE_TOO_LARGE", u'1', false, "%1 bytes is more than a sign image can be (%2)."},
    {MessageKey::ImageTooShort, "IMAGE_TOO_SHORT", u'1', false, "%1 bytes is shorter than a sign image's header (%2)."},
    {MessageKey::ImageBadOverlay, "IMAGE_BAD_OVERLAY", u'1', false, "Row %1 has overlay %2, past the last (%3)."},
    {MessageKey::ImageBadHeight, "IMAGE_BAD_HEIGHT", u'1', false, "Pixel height %1 is neither 12 nor 16."},
    {MessageKey::ImageBadBrightness, "IMAGE_BAD_BRIGHTNESS", u'1', false, "Brightness %1 is outside 1 to 5."},
    {MessageKey::ImageLogoTooLarge, "IMAGE_LOGO_TOO_LARGE", u'1', false,
     "A logo of %1 bytes does not fit its area (%2)."},
    {MessageKey::ImageWrongSize, "IMAGE_WRONG_SIZE", u'1', false,
     "It has %1 bytes, but its row lengths make an image of %2."},
    {MessageKey::PayloadTooLarge, "PAYLOAD_TOO_LARGE", u'1', false,
     "A payload of %1 bytes is more than it can be (%2)."},
    {MessageKey::EnvelopeNotJson, "ENVELOPE_NOT_JSON", u'1', false, "The envelope is not JSON: %1."},
    {MessageKey::EnvelopeFormat, "ENVELOPE_FORMAT", u'1', false, "The envelope's format is not %1."},
    {MessageKey::EnvelopeNoTime, "ENVELOPE_NO_TIME", 0, false, "The envelope says no valid publishing time."},
    {MessageKey::EnvelopeNotBase64, "ENVELOPE_NOT_BASE64", 0, false, "The envelope's image is not Base64."},
    {MessageKey::EnvelopeShaMismatch, "ENVELOPE_SHA_MISMATCH", 0, false,
     "The image's SHA-256 is not the one the envelope names."},
    {MessageKey::NotASignImage, "NOT_A_SIGN_IMAGE", 0, false, "It is not a sign image."},
    {MessageKey::PayloadSchedule, "PAYLOAD_SCHEDULE", 0, false, "Its schedule has a fault."},
    {MessageKey::PayloadNoImage, "PAYLOAD_NO_IMAGE", u'1', false, "The entry %1 names no image that travels with it."},
    {MessageKey::PayloadEntryImage, "PAYLOAD_ENTRY_IMAGE", u'1', false, "The image of %1 is not usable."},
    {MessageKey::BrokerScheme, "BROKER_SCHEME", 0, false, "A broker's address starts with mqtt:// or mqtts://."},
    {MessageKey::BrokerNoHost, "BROKER_NO_HOST", u'1', false, "%1 names no host."},
    {MessageKey::BrokerCredentials, "BROKER_CREDENTIALS", 0, false,
     "The user and password are not part of the address."},
    {MessageKey::BrokerPath, "BROKER_PATH", 0, false, "A broker's address has no path."},
    {MessageKey::BrokerPort, "BROKER_PORT", u'1', false, "Port %1 is outside 1 to 65535."},
    {MessageKey::MqttNoClient, "MQTT_NO_CLIENT", 0, false, "The MQTT library could not make a client."},
    {MessageKey::MqttNoLoop, "MQTT_NO_LOOP", 0, false, "The MQTT library's loop did not start."},
    {MessageKey::TlsCaNotRead, "TLS_CA_NOT_READ", u'1', false, "TLS: the CA file %1 cannot be read."},
    {MessageKey::TlsCertNotRead, "TLS_CERT_NOT_READ", u'1', false, "TLS: the certificate %1 cannot be read."},
    {MessageKey::TlsKeyNotRead, "TLS_KEY_NOT_READ", u'1', false, "TLS: the key %1 cannot be read."},
    {MessageKey::TlsNotSetUp, "TLS_NOT_SET_UP", 0, false, "TLS cannot be set up."},
    {MessageKey::BrokerUnreachable, "BROKER_UNREACHABLE", u'1', false, "The broker %1 gives no connection."},
    {MessageKey::BrokerNoAnswer, "BROKER_NO_ANSWER", u'1', false, "The broker %1 gave no connection in %2 s."},
    {MessageKey::PasswordFileNotRead, "PASSWORD_FILE_NOT_READ", u'1', false, "The password file %1 cannot be read."},
    {MessageKey::PasswordFileEmpty, "PASSWORD_FILE_EMPTY", u'1', false, "The password file %1 holds no password."},
    {MessageKey::PasswordFileOpen, "PASSWORD_FILE_OPEN", u'1', false,
     "The password file %1 may be read by every user (chmod o-r it)."},
    {MessageKey::FileFormatOf, "FILE_FORMAT_OF", u'1', false, "%1 is not in the expected form."},
    {MessageKey::ConfigNotKeyValue, "CONFIG_NOT_KEY_VALUE", u'1', false, "\"%1\" is not \"key = value\"."},
    {MessageKey::ConfigBadName, "CONFIG_BAD_NAME", u'1', false,
     "The %1 name \"%2\" may hold only letters, digits, '-', '_' and '.'."},
    {MessageKey::ConfigNoPort, "CONFIG_NO_PORT", u'1', false, "Sign %1 has no port."},
    {MessageKey::ConfigSignTwice, "CONFIG_SIGN_TWICE", u'1', false, "Sign %1 is named twice."},
    {MessageKey::ConfigUnknown, "CONFIG_UNKNOWN", u'1', false, "Unknown setting \"%1\"."},
    {MessageKey::ConfigNoValue, "CONFIG_NO_VALUE", u'1', false, "%1 has no value."},
    {MessageKey::ConfigBroker, "CONFIG_BROKER", 0, false, "The broker's address is not usable."},
    {MessageKey::ConfigBadPrefix, "CONFIG_BAD_PREFIX", u'1', false,
     "The prefix \"%1\" may not hold '+' or '#' or start or end with '/'."},
    {MessageKey::ConfigBadKeepalive, "CONFIG_BAD_KEEPALIVE", 0, false, "keepalive is seconds from 5 to 3600."},
    {MessageKey::ConfigGroupTwice, "CONFIG_GROUP_TWICE", u'1', false, "Group %1 is named twice."},
    {MessageKey::ConfigGroupEmpty, "CONFIG_GROUP_EMPTY", u'1', false, "Group %1 has no signs."},
    {MessageKey::ConfigGroupUnknownSign, "CONFIG_GROUP_UNKNOWN_SIGN", u'1', false,
     "Group %1 names sign %2, which no sign line names."},
    {MessageKey::ConfigNoBroker, "CONFIG_NO_BROKER", 0, false, "No broker is named (broker = mqtt://HOST:PORT)."},
    {MessageKey::ConfigNoSite, "CONFIG_NO_SITE", 0, false, "No site is named (site = NAME)."},
    {MessageKey::ConfigNoSign, "CONFIG_NO_SIGN", 0, false, "No sign is named (sign NAME = PORT)."},
    {MessageKey::ConfigPasswordNoUser, "CONFIG_PASSWORD_NO_USER", 0, false, "A password file is named without a user."},
    {MessageKey::ConfigCertNoTls, "CONFIG_CERT_NO_TLS", 0, false, "Certificate files are for an mqtts:// broker."},
    {MessageKey::ConfigCertKey, "CONFIG_CERT_KEY", 0, false, "cert-file and key-file go together."},
    {MessageKey::ConfigControlCharacter, "CONFIG_CONTROL_CHARACTER", 0, false, "The line holds a control character."},
    {MessageKey::ConfigNotRead, "CONFIG_NOT_READ", u'1', false, "The configuration %1 cannot be read."},
    {MessageKey::ConfigTlsFile, "CONFIG_TLS_FILE", u'1', false, "%1 %2 cannot be read."},
    {MessageKey::ConfigFaultAt, "CONFIG_FAULT_AT", u'1', false, "%1:%2: %3"},
    {MessageKey::ConfigFaultOf, "CONFIG_FAULT_OF", u'1', false, "%1: %2"},
    {MessageKey::ConfigOk, "CONFIG_OK", u'1', false, "%1: %2 signs, %3 groups, broker %4, site %5"},
    {MessageKey::AgentServing, "AGENT_SERVING", u'1', false, "Serving %1 signs of site %2 from %3."},
    {MessageKey::AgentConnected, "AGENT_CONNECTED", u'1', false, "Connected to %1."},
    {MessageKey::AgentBrokerFailed, "AGENT_BROKER_FAILED", u'1', false,
     "The broker %1 gives no connection; it is tried again."},
    {MessageKey::AgentBrokerLost, "AGENT_BROKER_LOST", 0, false,
     "The connection to the broker is lost; it is made again."},
    {MessageKey::AgentPayloadRefused, "AGENT_PAYLOAD_REFUSED", u'1', false, "%1: the payload on %2 is refused."},
    {MessageKey::AgentDownloading, "AGENT_DOWNLOADING", u'1', false, "%1: downloading %2."},
    {MessageKey::AgentDownloadResult, "AGENT_DOWNLOAD_RESULT", u'1', false, "%1: download %2."},
    {MessageKey::AgentClockResult, "AGENT_CLOCK_RESULT", u'1', false, "%1: clock %2."},
    {MessageKey::AgentImageNotKept, "AGENT_IMAGE_NOT_KEPT", u'1', false,
     "%1: the state folder does not keep the image."},
    {MessageKey::AgentScheduleNotKept, "AGENT_SCHEDULE_NOT_KEPT", u'1', false,
     "%1: the state folder does not keep the schedule."},
    {MessageKey::AgentNoStateFolder, "AGENT_NO_STATE_FOLDER", u'1', false, "The state folder %1 cannot be made."},
    {MessageKey::AgentReloading, "AGENT_RELOADING", u'1', false, "Reading %1 again."},
    {MessageKey::AgentNotReloaded, "AGENT_NOT_RELOADED", 0, false,
     "The configuration is not reloaded: the agent serves on as it was."},
    {MessageKey::AgentLinesLeftOut, "AGENT_LINES_LEFT_OUT", u'1', false, "(%1 lines left out: more than %2 a second)"},
    {MessageKey::JsonNotValid, "JSON_NOT_VALID", u'1', false, "It is not valid JSON at byte %1: %2."},
    {MessageKey::JsonNotObject, "JSON_NOT_OBJECT", 0, false, "The project must be a JSON object."},
    {MessageKey::JsonNumberRange, "JSON_NUMBER_RANGE", u'1', false, "%1 must be a whole number from %2 to %3."},
    {MessageKey::JsonNotString, "JSON_NOT_STRING", u'1', false, "%1 must be a string."},
    {MessageKey::JsonFieldNotObject, "JSON_FIELD_NOT_OBJECT", u'1', false, "%1 must be an object."},
    {MessageKey::JsonNotArray, "JSON_NOT_ARRAY", u'1', false, "%1 must be an array."},
    {MessageKey::JsonTooManyRows, "JSON_TOO_MANY_ROWS", 0, false, "A project has at most 8 rows."},
    {MessageKey::JsonFieldsDiffer, "JSON_FIELDS_DIFFER", u'1', false, "%1 and %2 name the same flag and differ."},
    {MessageKey::JsonNotAProject, "JSON_NOT_A_PROJECT", u'1', false, "%1 is not a project's JSON."},
    {MessageKey::ProjectTooLargeToRead, "PROJECT_TOO_LARGE_TO_READ", u'1', false,
     "The project would be larger than the program reads (%1)."},
    {MessageKey::RegistryNotMade, "REGISTRY_NOT_MADE", u'1', false, "%1 cannot be made."},
    {MessageKey::RegistryMissing, "REGISTRY_MISSING", u'1', false, "%1 does not exist."},
    {MessageKey::RegistryUnreadable, "REGISTRY_UNREADABLE", u'1', false, "%1 cannot be looked at."},
    {MessageKey::RegistryIsLink, "REGISTRY_IS_LINK", u'1', false,
     "%1 is a symbolic link, not a folder; it is not used."},
    {MessageKey::RegistryNotFolder, "REGISTRY_NOT_FOLDER", u'1', false, "%1 is not a folder."},
    {MessageKey::RegistryOthers, "REGISTRY_OTHERS", u'1', false,
     "%1 belongs to another user; it is not used (remove it)."},
    {MessageKey::RegistryOpen, "REGISTRY_OPEN", u'1', false, "%1 is open to other users (mode %2); it is not used."},
    {MessageKey::RegistryElsewhere, "REGISTRY_ELSEWHERE", u'1', false,
     "%1 is not a folder of this user's (someone else may have made it); simulated displays register in %2 instead."},
    {MessageKey::RegistryNotOwn, "REGISTRY_NOT_OWN", u'1', false, "%1 is not a simulated display of this user's."},
    {MessageKey::RegistryNotRunning, "REGISTRY_NOT_RUNNING", u'1', false, "%1 is not a running simulated display."},
    {MessageKey::RegistryNotPty, "REGISTRY_NOT_PTY", u'1', false,
     "%1 does not lead to a pseudo-terminal of this user's."},
    {MessageKey::RegistryNotRegistered, "REGISTRY_NOT_REGISTERED", u'1', false, "%1 cannot be registered in %2."},
    {MessageKey::RegistryNotListed, "REGISTRY_NOT_LISTED", 0, false, "Simulated displays are not listed."},
    {MessageKey::BmpNotBmp, "BMP_NOT_BMP", 0, false, "It is not a BMP file."},
    {MessageKey::BmpUnknownHeader, "BMP_UNKNOWN_HEADER", 0, false, "Its header is of an unknown kind."},
    {MessageKey::BmpHeaderShort, "BMP_HEADER_SHORT", 0, false, "Its header is cut short."},
    {MessageKey::BmpMasksShort, "BMP_MASKS_SHORT", 0, false, "Its colour masks are cut short."},
    {MessageKey::BmpBadSize, "BMP_BAD_SIZE", u'1', false, "Its size of %1 x %2 is not one a picture may have."},
    {MessageKey::BmpKind, "BMP_KIND", u'1', false, "It is a kind of BMP that is not read (%1 bits, compression %2)."},
    {MessageKey::BmpPaletteShort, "BMP_PALETTE_SHORT", 0, false, "Its palette is cut short."},
    {MessageKey::BmpDataOutside, "BMP_DATA_OUTSIDE", 0, false, "Its pixel data lies outside the file."},
    {MessageKey::BmpDataShort, "BMP_DATA_SHORT", 0, false, "Its pixel data is cut short."},
    {MessageKey::BmpRleUnended, "BMP_RLE_UNENDED", 0, false, "Its RLE data ends without its end mark."},
    {MessageKey::BmpRlePastEnd, "BMP_RLE_PAST_END", 0, false, "An RLE run lies past its last line."},
    {MessageKey::BmpRleDelta, "BMP_RLE_DELTA", 0, false, "Its RLE data breaks off or leaves the picture in a delta."},
    {MessageKey::BmpNoMemory, "BMP_NO_MEMORY", 0, false, "There is not enough memory to read it."},
    {MessageKey::PictureTooBig, "PICTURE_TOO_BIG", u'1', false, "It is %1 x %2 pixels, larger than %3 x %3."},
    {MessageKey::AgentMomentBounded, "AGENT_MOMENT_BOUNDED", u'1', false,
     "%1 says it was published later than it arrived; it counts as published at %2."},
    {MessageKey::ConfigBadNumber, "CONFIG_BAD_NUMBER", u'1', false, "%1 is a whole number from %2 to %3."},
    {MessageKey::ConfigBadHeight, "CONFIG_BAD_HEIGHT", u'1', false, "%1 is 12 or 16 (dots)."},
    {MessageKey::ConfigUnknownSign, "CONFIG_UNKNOWN_SIGN", u'1', false, "%1 names sign %2, which no sign line names."},
    {MessageKey::ConfigBadSwitch, "CONFIG_BAD_SWITCH", u'1', false, "%1 is on or off."},
    {MessageKey::TextNotUtf8, "TEXT_NOT_UTF8", 0, false, "The text is not UTF-8."},
    {MessageKey::TextTooLarge, "TEXT_TOO_LARGE", u'1', false, "A text of %1 bytes is more than a text can be (%2)."},
    {MessageKey::TextEmpty, "TEXT_EMPTY", 0, false, "The text is empty."},
    {MessageKey::TextBadRows, "TEXT_BAD_ROWS", 0, false,
     "\"rows\" is a list of at most 8 rows, each with a \"text\" or a \"picture\"."},
    {MessageKey::TextBadValue, "TEXT_BAD_VALUE", u'1', false, "%1 takes %2."},
    {MessageKey::TextBadPicture, "TEXT_BAD_PICTURE", u'1', false, "The picture of row %1 is not Base64."},
    {MessageKey::TextFieldMissing, "TEXT_FIELD_MISSING", u'1', false,
     "No value has come yet for %1: it is shown empty."},
    {MessageKey::TextFaceMissing, "TEXT_FACE_MISSING", u'1', false,
     "The face %1 is not installed on this box: the default face is used."},
    {MessageKey::TextNotShown, "TEXT_NOT_SHOWN", 0, false, "The text cannot be shown."},
    {MessageKey::RendererGone, "RENDERER_GONE", u'1', false, "The text renderer %1 is not running."},
    {MessageKey::AgentNoticeQueueFull, "AGENT_NOTICE_QUEUE_FULL", u'1', false,
     "%1: a notification was left out: %2 are waiting already."},
    {MessageKey::AgentNoticeReplaced, "AGENT_NOTICE_REPLACED", u'1', false,
     "%1: a notification of higher priority replaces the one showing."},
    {MessageKey::AgentNoticeDark, "AGENT_NOTICE_DARK", u'1', false,
     "%1: the sign is dark (power OFF): a notification is not shown."},
    {MessageKey::AgentCommandRefused, "AGENT_COMMAND_REFUSED", u'1', false,
     "%1: %2 takes %3; the sign is left as it is."},
    {MessageKey::AgentTextNotShown, "AGENT_TEXT_NOT_SHOWN", u'1', false,
     "%1: the text is refused and the sign keeps what it shows."},
    {MessageKey::TextBadField, "TEXT_BAD_FIELD", u'1', false,
     "The live field {topic:%1} does not name one topic (no + or #, at most 256 characters)."},
};

// Scans the table from the top and takes the first row with the key, so a second row for the same
// key would never be reached. The reference stays valid for the whole run because the table is
// static and constant.
const KeyDefinition& definition(MessageKey key)
{
    for (const KeyDefinition& d : kKeys)
        if (d.key == key) return d;
    // Reached by a key that has no row. Such a message would appear with the name and words of the
    // first row, NO_PORT_FOUND, so a new MessageKey needs its row at the same time; the compiler
    // does not ask for it.
    return kKeys[0];
}

}  // namespace

// The name is plain ASCII, so Latin-1 decoding gives it unchanged. communicationFailedText uses it
// to reach its catalogue entry without repeating the literal.
QString keyName(MessageKey key) { return QString::fromLatin1(definition(key).name); }

// The English format as it stands in the table, with its markers still in it: for ExceedItemLimit
// it is "Row %d is too long for the sign." and expandMessage has yet to put the row in.
QString builtinEnglishText(MessageKey key) { return QString::fromUtf8(definition(key).english); }

// Gives u'\0' for a message that takes no value, so the result can be tested like a flag before a
// text is searched for its marker.
char16_t placeholderOf(MessageKey key) { return definition(key).placeholder; }

// Lists the keys in table order, which is the order of the rows and not necessarily that of the
// enum; a key without a row is missing from the list.
QList<MessageKey> allMessageKeys()
{
    QList<MessageKey> keys;
    for (const KeyDefinition& d : kKeys) keys << d.key;
    return keys;
}

// Looks in the settings file in use first and in the shipped one second, and gives an empty string
// when neither has the text. It knows nothing of the English texts of the table; messageFormat
// adds that last step, so a direct caller has to be ready for an empty result.
QString lookupText(const QString& section, const QString& key)
{
    // An empty section is what currentLanguageSection returns when no language can be chosen. No
    // file is opened for it, and messageFormat then goes on to its English fallback.
    if (section.isEmpty()) return QString();
    // Whatever find yields is final, even an empty string: the shipped file is asked only when
    // find yields no value at all, so a text left empty on purpose is not replaced here.
    if (std::optional<QString> own = IniFile(settingsPath()).find(section, key)) return *own;
    // A text the file in use lacks (a user's copy made by an older version) is the shipped one.
    const QString shipped = shippedSettingsPath();
    // Without a shipped file there is nowhere else to look, and the result is empty. Only texts
    // come from this second file; lookupInt does not consult it.
    return shipped.isEmpty() ? QString() : IniFile(shipped).readString(section, key);
}

// Reads the settings file in use and nothing else: a number it lacks comes from defaultValue and
// not from the shipped file, so the caller's default has to be a usable value by itself.
int lookupInt(const QString& section, const QString& key, int defaultValue)
{
    return IniFile(settingsPath()).readInt(section, key, defaultValue);
}

// Gives the name of the section that holds the chosen language's texts, ready to be passed as
// section to the functions here. Any setting that does not point at a listed language gives an
// empty string instead of some other language.
QString currentLanguageSection()
{
    // The three keys from one look at the file.
    const IniFile ini = IniFile(settingsPath()).pinned();
    // A missing count reads as 0 and is refused below, so a file without language settings gives
    // no section.
    const int count = ini.readInt(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_COUNT"), 0);
    const int index = ini.readInt(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_INDEX"), 0);
    // The cast folds two tests into one: an index of -1 becomes 4294967295 and fails like any
    // index past the end. The count has to be tested first, because a negative count would turn
    // into a huge limit and let nearly every index through.
    if (count <= 0 || unsigned(index) >= unsigned(count)) return QString();
    // The index counts from 0 but the names in the file from 1: with a count of 2, index 1 reads
    // LANGUAGE_NAME2, and index 2 has been refused above.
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
    // extra is only a guess at how much the values add, to spare reallocations; a wrong guess
    // costs no correctness, since the string grows as needed.
    out.reserve(format.size() + extra);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A "%" that is the last character has nothing after it to form a marker, so it falls
        // through and is copied as it is; the bound also keeps format[i + 1] inside the string.
        if (c == u'%' && i + 1 < format.size()) {
            const QChar next = format[i + 1];
            // The test for "%%" comes first, so expand is never asked about a percent sign. The
            // output is written to out and never read again as format, so a value that itself
            // contains "%1", such as an odd file name, stays as it is.
            if (next == u'%' || expand(next, out)) {
                if (next == u'%') out += u'%';
                // Steps over the marker's second character; the loop's own increment then passes
                // the first. Without it "%s" would leave a stray "s" after the value.
                ++i;
                continue;
            }
        }
        // Also reached when expand declines: the "%" is copied here and the character after it on
        // the next turn. That character cannot begin a marker of its own, because a second "%" was
        // dealt with above.
        out += c;
    }
    return out;
}

}  // namespace

// Fills the first marker of the given kind and no other: with conversion u's' and the value
// "COM3", "The port %s cannot be opened." becomes "The port COM3 cannot be opened." A text without
// the marker comes back without the value, apart from "%%" becoming "%".
QString expandPlaceholder(const QString& format, char16_t conversion, const QString& value)
{
    bool used = false;
    return expandMarkers(format, value.size(), [&](QChar next, QString& out) {
        // Once the value is in, a second "%s" is declined and stays visible as written. Another
        // letter is declined as well, so a "%d" in a text that takes u's' is not filled.
        if (used || next.unicode() != conversion) return false;
        out += value;
        used = true;
        return true;
    });
}

// Fills "%1" to "%9" from values in one pass. The markers may come in any order and more than
// once, which lets a translation rearrange a sentence: PictureTooBig uses %3 twice, so the values
// 9000, 100 and 4096 give "9000 x 100 pixels, larger than 4096 x 4096".
QString expandNumbered(const QString& format, const QStringList& values)
{
    return expandMarkers(format, 0, [&](QChar next, QString& out) {
        // Exactly one character is read as the number, so "%10" is the first value followed by a
        // "0". The digit "1" maps to index 0 of values.
        const int n = next.unicode() - u'1';
        // "%0" gives -1 and a letter such as "a" gives 48; both are declined and kept as written.
        // So is a number beyond the list: with a single value, "%2" stays in the text, where a
        // missing argument can be seen.
        if (n < 0 || n >= 9 || n >= values.size()) return false;
        out += values[n];
        return true;
    });
}

// Finds the text of a message before its values are put in. The order is the language's section in
// the file in use, the shipped file, and then the English of the table, if the fallback rule
// allows it.
QString messageFormat(const QString& section, MessageKey key, Fallback fallback)
{
    const KeyDefinition& d = definition(key);
    const QString text = lookupText(section, QString::fromLatin1(d.name));
    // A text that is present but empty counts as missing here. ExportFailed then falls back to
    // English under any fallback, while NoPortFound, one of the catalogue's own, does so only
    // under Fallback::Always and otherwise gives an empty string, which the callers below have to
    // cope with.
    if (text.isEmpty() && (fallback == Fallback::Always || !d.catalogueOwn)) return QString::fromUtf8(d.english);
    return text;
}

// Puts the arguments into a format that was already chosen, so it works on a translated text and
// on the English one alike. It looks nothing up in the files; key only tells which kind of marker
// to expect.
QString expandMessage(MessageKey key, const QString& format, const QStringList& arguments)
{
    // Taken from the table and not guessed from the text, so a translation that writes "%1" where
    // the table says u's' keeps that "%1" unfilled.
    const char16_t placeholder = definition(key).placeholder;
    if (placeholder == u'1') return expandNumbered(format, arguments);
    // value(0) gives an empty string when there are no arguments, so "%s" disappears; a numbered
    // marker without its argument stays in sight instead. A number for "%d" also arrives as text,
    // and further arguments are ignored.
    if (placeholder) return expandPlaceholder(format, placeholder, arguments.value(0));
    // No expansion at all, so "%%" is not reduced to "%" either: in a message without a
    // placeholder a percent sign is written once.
    return format;
}

// The form with paragraphs: the filled sentence, a blank line, then the detail and the notes that
// detailText collects. detailText calls back here for each note, so notes may have notes of their
// own; the recursion ends at messages that have none.
QString messageText(const QString& section, const UserMessage& message, Fallback fallback)
{
    QString text = expandMessage(message.key, messageFormat(section, message.key, fallback), message.arguments);
    const QString detail = detailText(section, message, fallback);
    // The blank line is added only between two parts that exist. A sentence can be empty when the
    // catalogue lacks it and the fallback forbids English; the detail then stands alone, without
    // empty lines above it.
    if (!detail.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + detail;
    return text;
}

// The same content as messageText on a single line, for places that cannot show paragraphs. It
// gathers the detail itself instead of calling detailText, because the parts are joined by spaces
// here and each note has to be made with messageLine as well.
QString messageLine(const QString& section, const UserMessage& message, Fallback fallback)
{
    QString line = expandMessage(message.key, messageFormat(section, message.key, fallback), message.arguments);
    auto add = [&line](const QString& part) {
        // Skipping an empty part keeps a missing detail or an unlisted note from adding a
        // separator.
        if (part.isEmpty()) return;
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + part;
    };
    QString detail = message.detail;
    if (!message.detailKey.isEmpty()) {
        const QString own = lookupText(section, message.detailKey);
        // The catalogue's wording replaces the detail that came with the message, but only if
        // there is one; otherwise the original detail is kept, so naming a detailKey never loses
        // information.
        if (!own.isEmpty()) detail = own;
    }
    add(detail);
    // Notes follow the detail in the order they are listed, each flattened in the same way with
    // its own detail and notes behind it: a sentence, a detail and two notes come out as four
    // parts separated by spaces.
    for (const UserMessage& note : message.notes) add(messageLine(section, note, fallback));
    // simplified() turns each run of white space into one space and trims the ends, so line breaks
    // inside a translated text or a detail cannot split the line. It also shortens runs of spaces
    // that came with an argument, such as those in a file name.
    return line.simplified();
}

// The part of a message below its sentence: the detail, then each note on a line of its own. It is
// empty when the message has neither, which is how messageText knows to leave out the blank line.
QString detailText(const QString& section, const UserMessage& message, Fallback fallback)
{
    QString detail = message.detail;
    if (!message.detailKey.isEmpty()) {
        const QString own = lookupText(section, message.detailKey);
        // A translation found under detailKey takes the place of the detail and is not joined to
        // it. It is used as written: no arguments are put into it, so markers in such a text would
        // be shown.
        if (!own.isEmpty()) detail = own;
    }
    // Each note is a whole message with its own arguments, detail and notes, made with the same
    // section and fallback. Without a detail the first note begins at once, with no line break
    // before it.
    for (const UserMessage& note : message.notes)
        detail += (detail.isEmpty() ? QString() : QStringLiteral("\n")) + messageText(section, note, fallback);
    return detail;
}

// Reads the text from the files once per language and then gives the kept copy. An edit of the
// settings file is therefore not seen for a language whose text has been found, as long as the
// program runs.
QString communicationFailedText(const QString& languageSection)
{
    // Kept per language, so a switch of the interface language also switches this text.
    static QMutex mutex;
    // Keyed by the section name and shared by all threads, so it may be touched only with the
    // mutex held. Entries are never removed; there is one for each section ever asked for.
    static QHash<QString, QString> kept;
    // Held over the reading of the files too, so two threads asking at once do not both read them.
    // QMutex is not recursive: nothing called from here may come back into this function.
    QMutexLocker lock(&mutex);
    // operator[] adds an empty string for a language not seen before. The reference points into
    // the hash, which another insertion may move, so it is used only under the lock; the returned
    // copy is made before the lock is released.
    QString& text = kept[languageSection];
    // Emptiness doubles as "not found yet": a text that was missing is looked for again on the
    // next call. The lookup goes past messageFormat, so no English text steps in and the caller
    // may receive an empty string.
    if (text.isEmpty()) text = lookupText(languageSection, keyName(MessageKey::CommunicationFailed));
    return text;
}
