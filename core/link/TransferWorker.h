#pragma once
// A transfer or clock sync on a thread of its own, for the desktop program: the interface starts
// it with copies of everything it sends, shows its progress and results from queued signals,
// and asks it to stop. A modal dialog, a message box or a busy interface never holds a frame
// back. The work itself is the same blocking call the command line makes (runTransfer,
// runClockSync); Stop is honoured before the next frame is written.
#include "core/link/DownloadTransfer.h"

#include <QObject>

#include <thread>

class TransferWorker : public QObject {
    Q_OBJECT
public:
    explicit TransferWorker(QObject* parent = nullptr);
    ~TransferWorker() override;  // stops a running job and waits for it

    // Starts a job; false when one is running. The image source holds copies taken now (it is
    // called on the job's thread, once the port is open): later changes in the form do not reach
    // the sign. A clock sync needs no image.
    bool start(TransferKind kind, const SignImageSource& image, const LinkTarget& target);
    // Asks the running job to stop before its next frame.
    void stop() { m_stop.requestStop(); }
    // A job has been started and has not reported finished() yet.
    bool running() const { return m_running; }
    TransferKind kind() const { return m_kind; }

signals:
    void busyChanged(bool busy);
    void progress(int position);
    // A command failed after its attempts (COMMUNICATION_FAILED).
    void failure(const UserMessage& failure);
    void finished(const TransferOutcome& outcome);

private:
    void join();

    StopToken m_stop;
    bool m_running = false;
    TransferKind m_kind = TransferKind::Download;
    std::thread m_thread;
};
