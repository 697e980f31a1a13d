#include "link/RetryLoop.h"

#include "app/Catalogue.h"
#include "link/SignCommands.h"

#include <QHash>
#include <QMutex>

QString CommunicationFailedText(const QString& languageSection)
{
    // Kept per language, so a switch of the interface language also switches this text.
    static QMutex mutex;
    static QHash<QString, QString> kept;
    QMutexLocker lock(&mutex);
    QString& text = kept[languageSection];
    if (text.isEmpty()) text = LookupText(languageSection, KeyName(MessageKey::CommunicationFailed));
    return text;
}

LinkResult SendWithRetry(CLinkPort& port, const LinkSettings& settings, const LinkHooks& hooks,
                         const BusyMark& busyMark, std::uint8_t command, std::uint8_t length,
                         const std::uint8_t* payload, bool requireReply)
{
    LinkResult result = LINK_NO_REPLY;
    std::uint32_t attempts = 0;
    do {
        if (hooks.pump) hooks.pump();
        if (busyMark.load() == 0) return LINK_STOPPED;
        const LinkResult r = port.ExchangeFrame(command, length, payload);
        if (hooks.exchanged) hooks.exchanged(command, r);
        if (r == LINK_OK) return LINK_OK;
        if (!requireReply && r != LINK_IO_ERROR) return LINK_OK;  // Send mode: written is enough
        if (r != LINK_NO_REPLY) result = r;                       // no reply never hides an earlier bad reply
        if (r == LINK_IO_ERROR) break;                            // a failed write or read is not retried
        ++attempts;
    } while (attempts < settings.retryTimes);

    if (QuietWhenNeverAnswered(command) && settings.compatibleMode != 0 && result == LINK_NO_REPLY) return LINK_STOPPED;
    if (hooks.reportFailure) hooks.reportFailure(CommunicationFailedText(settings.languageSection));
    return result;
}
