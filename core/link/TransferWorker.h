#pragma once
// A transfer or clock sync for the desktop program and the agent, run by the process's
// TransferService: the interface starts it with copies of everything it sends, shows its
// progress and results from queued signals, and asks it to stop. A modal dialog, a message box
// or a busy interface never holds a frame back. Stop is honoured before the next frame is
// written.
#include "core/link/DownloadTransfer.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class TransferWorker : public QObject {
    Q_OBJECT
public:
    explicit TransferWorker(QObject* parent = nullptr);
    ~TransferWorker() override;  // stops a running job and waits for it

    // Starts a job; false when one is running. The image source holds copies taken now (it is
    // called on the service's thread, once the port is open): later changes in the form do not
    // reach the sign. A clock sync needs no image.
    // clock is what command 9 sets the sign's clock to (the local time unless given).
    bool start(TransferKind kind, const SignImageSource& image, const LinkTarget& target, Clock clock = {});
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
    // Whether the service still runs the job: the worker waits for it before it goes.
    struct JobEnd {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = true;
    };
    void waitForJob();

    // The progress position a queued event will report, or none pending.
    static constexpr int kNoProgress = -1;
    std::shared_ptr<std::atomic<int>> m_progressShown = std::make_shared<std::atomic<int>>(kNoProgress);
    StopToken m_stop;
    bool m_running = false;
    TransferKind m_kind = TransferKind::Download;
    std::shared_ptr<JobEnd> m_end = std::make_shared<JobEnd>();
};
