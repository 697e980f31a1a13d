/*
 * Looks up, asks for and keeps the password of a broker's user, and builds the connection options
 * from it. deskConnection parses the address and, when there is a user, calls brokerPassword,
 * which tries the keyring, then the prompt, then stores what was typed. The keyring calls go
 * through run, which turns an asynchronous job into a plain answer.
 */
#include "desktop/BrokerPassword.h"

#include "core/fleet/BrokerAddress.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QLineEdit>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Lucebox broker");

// "user@mqtt://host:port": one entry whatever way the address was written.
QString entryName(const QString& brokerUrl, const QString& user)
{
    UserMessage ignored;
    const std::optional<BrokerAddress> broker = parseBrokerAddress(brokerUrl.trimmed(), &ignored);
    // An address that does not parse still gets a stable name from its trimmed text, so reading,
    // storing and forgetting agree on the entry.
    return user + u'@' + (broker ? broker->toString() : brokerUrl.trimmed());
}

// Runs a job to its end with the event loop running (the keyring answers over D-Bus, and may
// first ask the user to unlock it).
KeyringAnswer run(QKeychain::Job& job, KeyringAnswer::Status done)
{
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // The job lives on the caller's stack and is read after it finishes, so it must not delete
    // itself.
    job.setAutoDelete(false);
    job.start();
    // A job may finish inside start(); quit() on a loop not yet running has no effect, and exec()
    // would then wait for a signal already gone.
    if (!finished) loop.exec();
    KeyringAnswer answer;
    switch (job.error()) {
    case QKeychain::NoError: answer.status = done; break;
    case QKeychain::EntryNotFound: answer.status = KeyringAnswer::NotFound; break;
    default:
        answer.status = KeyringAnswer::Unavailable;
        answer.reason = job.errorString();
        break;
    }
    return answer;
}

}  // namespace

KeyringAnswer readBrokerPassword(const QString& brokerUrl, const QString& user)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(entryName(brokerUrl, user));
    KeyringAnswer answer = run(job, KeyringAnswer::Found);
    if (answer.status == KeyringAnswer::Found) answer.password = job.textData();
    return answer;
}

KeyringAnswer storeBrokerPassword(const QString& brokerUrl, const QString& user, const QString& password)
{
    QKeychain::WritePasswordJob job(kService);
    job.setKey(entryName(brokerUrl, user));
    job.setTextData(password);
    return run(job, KeyringAnswer::Stored);
}

KeyringAnswer forgetBrokerPassword(const QString& brokerUrl, const QString& user)
{
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(entryName(brokerUrl, user));
    // Stored here means that the removal succeeded.
    return run(job, KeyringAnswer::Stored);
}

PasswordPrompt passwordPrompt(QWidget* parent, const QString& language)
{
    // The parent is held as a plain pointer, so the widget must outlive the returned prompt.
    return [parent, language](const UserMessage& why) -> std::optional<QString> {
        bool ok = false;
        const QString label = messageText(language, why, Fallback::Always) + u'\n' +
                              lookupText(language, QStringLiteral("FLEET_PASSWORD"));
        const QString password = QInputDialog::getText(parent, lookupText(language, QStringLiteral("BROKER_TITLE")),
                                                       label, QLineEdit::Password, QString(), &ok);
        // ok tells an empty password that was accepted from a cancelled dialog.
        return ok ? std::optional<QString>(password) : std::nullopt;
    };
}

std::optional<QString> brokerPassword(const QString& brokerUrl, const QString& user, const PasswordPrompt& ask,
                                      std::optional<UserMessage>* notKept)
{
    const KeyringAnswer kept = readBrokerPassword(brokerUrl, user);
    if (kept.status == KeyringAnswer::Found) return kept.password;
    // NotFound means the keyring did answer and merely has no entry, so a typed password can be
    // stored. After Unavailable the password is returned for this connection without an attempt to
    // keep it.
    const bool keyring = kept.status == KeyringAnswer::NotFound;
    const UserMessage why = keyring ? UserMessage(MessageKey::KeyringFirstTime, {entryName(brokerUrl, user)})
                                    : UserMessage(MessageKey::KeyringNone, {}, kept.reason);
    const std::optional<QString> password = ask ? ask(why) : std::nullopt;
    if (!password || !keyring) return password;
    const KeyringAnswer stored = storeBrokerPassword(brokerUrl, user, *password);
    // A failed store does not stop the connection: the password is returned all the same, and the
    // reason goes to notKept if the caller passed one.
    if (stored.status != KeyringAnswer::Stored && notKept)
        *notKept = UserMessage(MessageKey::KeyringNotStored, {}, stored.reason);
    return password;
}

DeskConnection deskConnection(const QString& brokerUrl, const QString& user, const QString& caFile,
                              quint32 largestMessage, const PasswordPrompt& ask)
{
    DeskConnection c;
    UserMessage why;
    const std::optional<BrokerAddress> broker = parseBrokerAddress(brokerUrl, &why);
    if (!broker) {
        c.fault = why;
        return c;
    }
    MqttClient::Options o;
    o.broker = *broker;
    o.user = user;
    o.caFile = caFile;
    o.maximumPacketSize = largestMessage;
    if (!user.isEmpty()) {
        const std::optional<QString> password = brokerPassword(brokerUrl, user, ask, &c.notKept);
        // Neither options nor fault is set here, which is how the caller recognises a cancelled
        // prompt. An empty user skips the keyring and the prompt altogether.
        if (!password) return c;
        o.password = *password;
    }
    c.options = o;
    return c;
}
