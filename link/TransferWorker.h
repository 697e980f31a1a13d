#pragma once
// A transfer or clock sync on a thread of its own, for the desktop program: the interface starts
// it with copies of everything it sends, shows its progress and results from queued signals,
// and asks it to stop. A modal dialog, a message box or a busy interface never holds a frame
// back. The work itself is the same blocking call the command line makes (RunTransfer,
// RunClockSync); Stop is honoured before the next frame is written.
#include "link/DownloadTransfer.h"

#include <QObject>

#include <thread>

class CTransferWorker : public QObject {
    Q_OBJECT
public:
    enum Job { Send, Download, ClockSync };

    explicit CTransferWorker(QObject* parent = nullptr);
    ~CTransferWorker() override;  // stops a running job and waits for it

    // Starts a job; false when one is running. The snapshot and the logo pictures are copies
    // taken now: later changes in the form do not reach the sign.
    bool start(Job job, const CMessageTable& snapshot, const LogoImages& logoImages, const LinkTarget& target);
    // Asks the running job to stop (the busy mark becomes 0).
    void stop() { m_busy = 0; }
    // A job has been started and has not reported finished() yet.
    bool running() const { return m_running; }
    Job job() const { return m_job; }

signals:
    void busyChanged(bool busy);
    void progress(int position);
    // The link's failure text (COMMUNICATION_FAILED), when a command failed after its attempts.
    void failure(const QString& text);
    void finished(const TransferOutcome& outcome);

private:
    void join();

    BusyMark m_busy{0};
    bool m_running = false;
    Job m_job = Download;
    std::thread m_thread;
};
