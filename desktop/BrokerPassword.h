#pragma once
// The password of the broker's user, for the Fleet window and the schedule editor: taken from the
// desktop's keyring (the Secret Service of GNOME or KDE, through QtKeychain) when it keeps one;
// otherwise asked, the prompt saying why (none kept yet, or no keyring running, with the
// keyring's reason), and a password given kept in the keyring when one runs. Never in
// Settings.ini, never shown. A call waits for the keyring with the event loop running: the
// keyring may ask the user to unlock it first. And the options a desk window connects with.
#include "core/fleet/MqttClient.h"
#include "core/settings/Catalogue.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What the keyring answered.
struct KeyringAnswer {
    enum Status { Found, NotFound, Stored, Unavailable };
    Status status = Unavailable;
    QString password;  // Found
    QString reason;    // Unavailable: the keyring's own words
};

// The keyring's entry of a broker's user, read, written or removed. The entry is named by the
// broker's address as parseBrokerAddress writes it and the user, so "mqtt://host" and
// "mqtt://host:1883" are one entry.
KeyringAnswer readBrokerPassword(const QString& brokerUrl, const QString& user);
KeyringAnswer storeBrokerPassword(const QString& brokerUrl, const QString& user, const QString& password);
KeyringAnswer forgetBrokerPassword(const QString& brokerUrl, const QString& user);

// Asks for the password; `why` says why it is asked. Nothing: the user cancelled.
using PasswordPrompt = std::function<std::optional<QString>(const UserMessage& why)>;
// The prompt of the desktop: a password field under the reason, in the language's words.
PasswordPrompt passwordPrompt(QWidget* parent, const QString& language);

// The password to connect with: the keyring's, or asked (and then kept when a keyring runs; when
// it cannot be kept, `notKept` says why). Nothing: the user cancelled.
std::optional<QString> brokerPassword(const QString& brokerUrl, const QString& user, const PasswordPrompt& ask,
                                      std::optional<UserMessage>* notKept = nullptr);

// How a desk window connects: the broker's address parsed, the user and the CA file, the largest
// message it takes, and with a user the password as brokerPassword gives it. No options when the
// address is no broker's (fault says why) or the user cancelled the password (no fault).
struct DeskConnection {
    std::optional<MqttClient::Options> options;
    std::optional<UserMessage> fault;
    std::optional<UserMessage> notKept;  // the password could not be kept in the keyring
};
DeskConnection deskConnection(const QString& brokerUrl, const QString& user, const QString& caFile,
                              quint32 largestMessage, const PasswordPrompt& ask);
