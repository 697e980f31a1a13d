// The agent: what a sign must show now, and getting it there.
#include "agent/Agent.h"
#include "agent/NetworkProbe.h"
#include "agent/RecordWriter.h"
#include "agent/SignIdentity.h"
#include "core/link/TransferReport.h"
#include "core/schedule/ScheduleRunner.h"
#include "core/settings/FileMessages.h"

Agent::Desire Agent::desired(Sign& sign, bool overOrder)
{
    Desire d;
    d.winner = winnerOf(sign);
    const bool dark = overOrder && sign.powerOff;
    if (dark) {
        d.image = darkSignImage(sign.height);
    } else if (overOrder && sign.notice) {
        d.notice = true;
        d.text = &*sign.notice;
        draw(sign, *d.text, d);
    } else if (d.winner && d.winner->image) {
        d.image = d.winner->image->image;
        d.identity = QString::fromLatin1(d.winner->image->sha256);
    } else if (d.winner && d.winner->text) {
        d.text = &*d.winner->text;
        draw(sign, *d.text, d);
    } else if (d.winner && d.winner->schedule) {
        const SchedulePayload& schedule = *d.winner->schedule;
        const int index = sign.runner->entryNow();
        if (index >= 0) {  // none holds: the sign keeps what it shows
            const ScheduleEntry& e = schedule.schedule.entries[index];
            d.entry = e.name;
            const auto image = schedule.images.constFind(e.content);
            if (image != schedule.images.constEnd()) {
                d.image = image->image;
                d.identity = QString::fromLatin1(image->sha256);
            }
        }
    }
    // The sign's own brightness over what it shows: other bytes, another identity.
    if (d.image && sign.brightness && !dark && *sign.brightness != d.image->brightness) {
        d.image->brightness = std::uint8_t(*sign.brightness);
        d.identity = signImageIdentity(*d.image);
    }
    if (dark) d.identity = signImageIdentity(*d.image);
    return d;
}

bool Agent::fieldsWait(Sign& sign)
{
    const TextPayload* text = followedText(sign);
    if (!text || text->sha256 != sign.fieldText || !sign.fieldDownload.isValid()) return false;
    const qint64 left = qint64(m_config.fieldIntervalSeconds) * 1000 - sign.fieldDownload.elapsed();
    if (left <= 0) return false;
    if (!sign.fieldWait->isActive()) sign.fieldWait->start(int(left));
    return true;
}

void Agent::serve(Sign& sign)
{
    if (sign.worker->running() || sign.heldOutcome) return;  // its end serves the sign again
    if (m_settling.isValid()) return;                        // the retained contents are still coming
    // A text that follows live fields goes at most once an interval, then with the newest values.
    if (fieldsWait(sign)) return;
    const Desire d = desired(sign);
    if (d.drawing) return;  // served again once drawn
    if (d.drawn && !d.drawn->image) {
        // The text cannot be shown: the sign keeps what it shows, and its state says why once.
        UserMessage said(MessageKey::AgentTextNotShown, {sign.config.name});
        said.notes.push_back(d.drawn->refusal);
        if (d.notice) {
            emit logMessage(said);
            publishState(sign, QString(), nullptr, QStringLiteral("refused"), messageLine(m_language, said));
            showNextNotice(sign);
            return;
        }
        if (sign.refusedDrawing != d.drawingKey) {
            sign.refusedDrawing = d.drawingKey;
            emit logMessage(said);
            publishState(sign, QString(), nullptr, QStringLiteral("refused"), messageLine(m_language, said));
        }
    }
    if (d.image && d.identity != sign.appliedSha) {
        // What failed waits for its next try; anything else is tried at once.
        if (sign.runner->waiting() && d.identity == sign.failedSha) return;
        sign.pendingSha = d.identity;
        sign.pendingImage = *d.image;
        sign.pendingNotice = d.notice ? d.text->sha256 : QByteArray();
        if (d.text && !d.text->fields.isEmpty()) {
            sign.fieldDownload.start();
            sign.fieldText = d.text->sha256;
        }
        // While the sign takes it, there is no record (the agent cannot know what the sign
        // shows): so a state published once the sign has it, before that is on the disk, is
        // still true after a crash, since the agent then sends what the sign must show again.
        sign.unsureOnDisk = false;
        m_records->remove(appliedPath(sign), [this, &sign](const FileFault& fault) {
            if (fault) emit logMessage(fileMessage(MessageKey::AgentImageNotKept, {sign.config.name}, fault));
            sign.unsureOnDisk = true;
            if (!sign.heldOutcome) return;
            const TransferOutcome outcome = *sign.heldOutcome;
            sign.heldOutcome.reset();
            reportFinished(sign, outcome);
        });
        sign.worker->start(
            TransferKind::Download,
            [bytes = sign.pendingImage](SignImage& out, UserMessage*) {
                out = bytes;
                return true;
            },
            targetOf(sign));
        // Said once the transfer is on its way: with many signs, the last starts sooner.
        emit logMessage(UserMessage(MessageKey::AgentDownloading, {sign.config.name, d.identity.left(12)}));
        return;
    }
    // A notification the sign has already shows for its seconds from now.
    if (d.notice && !sign.noticeEnd->isActive()) sign.noticeEnd->start(sign.notice->seconds * 1000);
    if ((sign.runner->clockDue() || sign.clockPressed) && !sign.runner->waiting()) {
        sign.clockPressed = false;
        sign.pendingSha.clear();
        sign.pendingNotice.clear();
        sign.worker->start(TransferKind::ClockSync, SignImageSource(), targetOf(sign));
        return;
    }
    publishStanding(sign);
}

void Agent::onFinished(Sign& sign, const TransferOutcome& outcome)
{
    const bool clockOnly = sign.pendingSha.isEmpty();
    const bool ok = outcome.succeeded();
    if (ok) {
        // A download sets the clock too (its last command).
        sign.clockSet = QDateTime::currentDateTimeUtc();
        sign.seen = sign.clockSet;
        sign.failedSha.clear();
        if (sign.probe) sign.probe->stop();
    } else {
        sign.failedSha = sign.pendingSha;
        // A sign behind a serial server that went away is looked for until it takes connections.
        if (sign.probe && outcome.kind == TransferOutcome::Refused) sign.probe->start();
    }
    // A notification's seconds count from when the sign has it (or could not get it).
    if (!sign.pendingNotice.isEmpty() && sign.notice && sign.notice->sha256 == sign.pendingNotice &&
        !sign.noticeEnd->isActive())
        sign.noticeEnd->start(sign.notice->seconds * 1000);
    if (clockOnly) return reportFinished(sign, outcome);
    // What the sign now shows is kept for a restart (what it showed, when the download failed).
    if (ok) {
        sign.appliedSha = sign.pendingSha;
        sign.shown = sign.pendingImage;
    }
    m_records->write(appliedPath(sign), sign.appliedSha.toLatin1(), [this, &sign](const FileFault& fault) {
        if (fault) emit logMessage(fileMessage(MessageKey::AgentImageNotKept, {sign.config.name}, fault));
    });
    // The state waits only for a disk slower than the whole download.
    if (!sign.unsureOnDisk) sign.heldOutcome = outcome;
    else reportFinished(sign, outcome);
}

void Agent::reportFinished(Sign& sign, const TransferOutcome& outcome)
{
    const bool clockOnly = sign.pendingSha.isEmpty();
    const bool ok = outcome.succeeded();
    const QString result = QString::fromLatin1(transferResultWord(outcome, false));
    QString message;
    if (outcome.kind == TransferOutcome::Refused) message = messageLine(m_language, outcome.refusal);
    else if (!ok) message = messageLine(m_language, UserMessage(MessageKey::CommunicationFailed));
    UserMessage said(clockOnly ? MessageKey::AgentClockResult : MessageKey::AgentDownloadResult,
                     {sign.config.name, result});
    if (outcome.kind == TransferOutcome::Refused) said.notes.push_back(outcome.refusal);
    else if (!ok) said.notes.push_back(UserMessage(MessageKey::CommunicationFailed));
    publishState(sign, clockOnly ? sign.appliedSha : sign.pendingSha, &outcome, result, message);
    emit logMessage(said);
    if (ok && !clockOnly) {
        publishPreview(sign);
        publishLight(sign);
    }
    sign.runner->served(ok, ok);
    serve(sign);  // something newer may have come meanwhile
}
