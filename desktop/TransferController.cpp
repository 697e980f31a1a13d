#include "desktop/TransferController.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

QString statusLineWithNotes(const QString& text, const QStringList& notes)
{
    return (QStringList{text} + notes).join(u' ').replace(u'\n', u' ');
}

QString warningWithNotes(const QString& text, const QStringList& notes)
{
    return (QStringList{text} + notes).join(u'\n');
}

TransferController::TransferController(QHBoxLayout* bar, QPushButton* stop, QProgressBar* progress, QObject* parent)
    : QObject(parent), m_bar(bar), m_stop(stop), m_progress(progress), m_worker(new TransferWorker(this))
{
    connect(m_worker, &TransferWorker::busyChanged, this, &TransferController::showSending);
    connect(m_worker, &TransferWorker::progress, m_progress, &QProgressBar::setValue);
    connect(m_worker, &TransferWorker::failure, this, [this](const UserMessage& failure) {
        // The catalogue's own text, kept once read (the window shows it empty if the file has none);
        // a line that failed of itself (a server that closed the connection, an adapter pulled
        // out) gives its reason under it, as the command line does.
        QString text = communicationFailedText(m_language);
        if (const QString reason = detailText(m_language, failure); !reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        emit warning(text);
    });
    connect(m_worker, &TransferWorker::finished, this, &TransferController::onFinished);
    connect(m_stop, &QPushButton::clicked, this, &TransferController::stop);
}

void TransferController::start(TransferKind kind, const SignImageSource& image, const LinkTarget& target,
                               QPushButton* pressed, const QStringList& notes)
{
    if (busy()) return;
    m_pressed = pressed;
    m_notes = notes;
    m_worker->start(kind, image, target);
}

void TransferController::stop() { m_worker->stop(); }

void TransferController::showSending(bool sending)
{
    const bool was = m_sending;
    m_sending = sending;
    if (m_pressed && sending != was) {
        // Stop takes the pressed button's place (the layout item replaced is ours to delete).
        QWidget* from = sending ? static_cast<QWidget*>(m_pressed) : m_stop;
        QWidget* to = sending ? static_cast<QWidget*>(m_stop) : m_pressed;
        delete m_bar->replaceWidget(from, to);
        from->hide();
        to->show();
        if (sending) m_stop->setFocus();
    }
    emit busyChanged(sending);
}

void TransferController::onFinished(const TransferOutcome& outcome)
{
    m_progress->setValue(0);
    if (outcome.kind == TransferOutcome::Refused) {
        // Said in a box, and in the status bar in place of how the last transfer ended.
        const QString text = messageText(m_language, outcome.refusal);
        emit statusMessage(statusLineWithNotes(text.section(u'\n', 0, 0), m_notes));
        emit warning(warningWithNotes(text, m_notes));
        return;
    }
    // The status bar says how it ended.
    const TransferKind kind = m_worker->kind();
    MessageKey key;
    QStringList arguments;
    if (outcome.result == LINK_OK) {
        key = kind == TransferKind::ClockSync ? MessageKey::ClockSet
              : kind == TransferKind::Send    ? MessageKey::SendFinished
                                              : MessageKey::DownloadFinished;
        arguments = {QString::number(outcome.framesWritten),
                     QLocale().toString(double(outcome.elapsedMs) / 1000.0, 'f', 1)};
    } else if (outcome.result == LINK_STOPPED) {
        key = MessageKey::TransferStopped;
    } else {
        key = MessageKey::TransferFailed;
    }
    emit statusMessage(statusLineWithNotes(messageText(m_language, UserMessage(key, arguments)), m_notes));
}
