#pragma once
// TransferController: the window's transfers and clock sync. It starts them on the worker thread,
// puts Stop in the pressed button's place while one sends, moves the progress bar, and says how
// each ended: a warning for a refusal or a failed command, a line for the status bar otherwise.
// The form stays live meanwhile; the job works on copies taken when it started.
#include "core/link/TransferWorker.h"

#include <QObject>
#include <QStringList>

class QHBoxLayout;
class QProgressBar;
class QPushButton;

// What the user should know besides how something ended (a picture that cannot be used), said
// with it: on one line for the status bar, or a line each under the text of a warning.
QString statusLineWithNotes(const QString& text, const QStringList& notes);
QString warningWithNotes(const QString& text, const QStringList& notes);

class TransferController : public QObject {
    Q_OBJECT
public:
    // Drives the bar's Stop button and progress bar (the form lays them out and words them).
    TransferController(QHBoxLayout* bar, QPushButton* stop, QProgressBar* progress, QObject* parent);

    TransferWorker* worker() const { return m_worker; }
    // A transfer or clock sync is running (the project must not be closed or replaced).
    bool busy() const { return m_worker->running(); }
    // Starts kind (no image for a clock sync); Stop stands in for pressed while it sends. notes
    // (what the user should know of the image, such as a picture that cannot be used) are said
    // with the outcome.
    void start(TransferKind kind, const SignImageSource& image, const LinkTarget& target, QPushButton* pressed,
               const QStringList& notes = {});
    // Asks the running job to stop before its next frame, as the Stop button does.
    void stop();
    // The language the outcome is told in.
    void setLanguage(const QString& section) { m_language = section; }

signals:
    void busyChanged(bool busy);
    void statusMessage(const QString& text);
    void warning(const QString& text);

private:
    void showSending(bool sending);
    void onFinished(const TransferOutcome& outcome);

    QHBoxLayout* m_bar;
    QPushButton* m_stop;
    QProgressBar* m_progress;
    TransferWorker* m_worker;
    QPushButton* m_pressed = nullptr;  // the button Stop stands in for
    QStringList m_notes;
    bool m_sending = false;
    QString m_language;
};
