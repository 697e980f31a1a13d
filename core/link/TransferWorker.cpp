#include "core/link/TransferWorker.h"

#include "core/link/TransferService.h"

#include <QMetaMethod>

TransferWorker::TransferWorker(QObject* parent) : QObject(parent) {}

TransferWorker::~TransferWorker()
{
    stop();
    waitForJob();
}

void TransferWorker::waitForJob()
{
    std::unique_lock<std::mutex> lock(m_end->mutex);
    m_end->ended.wait(lock, [this] { return m_end->done; });
}

bool TransferWorker::start(TransferKind kind, const SignImageSource& image, const LinkTarget& target, Clock clock)
{
    if (m_running) return false;
    waitForJob();  // the job before has made its last call
    m_running = true;
    m_kind = kind;
    m_stop.reset();
    m_end->done = false;
    // Everything the job reports reaches the interface through its event loop.
    TransferJob job;
    job.kind = kind;
    job.image = image;
    job.target = target;
    job.stop = &m_stop;
    job.clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
    // Progress only reaches a listener, and only when its position moves (at most 101 a job,
    // however many frames it has); one not yet taken is overtaken, not queued behind.
    if (isSignalConnected(QMetaMethod::fromSignal(&TransferWorker::progress))) {
        job.hooks.progress = [this, last = -1, shown = m_progressShown](int position) mutable {
            if (position == last) return;
            last = position;
            if (shown->exchange(position) != kNoProgress) return;  // the event on its way reads the newest
            QMetaObject::invokeMethod(
                this, [this, shown] { emit progress(shown->exchange(kNoProgress)); }, Qt::QueuedConnection);
        };
    }
    job.hooks.busyChanged = [this](bool busy) {
        QMetaObject::invokeMethod(
            this, [this, busy] { emit busyChanged(busy); }, Qt::QueuedConnection);
    };
    job.hooks.reportFailure = [this](const UserMessage& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { emit failure(message); }, Qt::QueuedConnection);
    };
    job.finished = [this, end = m_end](const TransferOutcome& outcome) {
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                m_running = false;
                emit finished(outcome);
            },
            Qt::QueuedConnection);
        std::lock_guard<std::mutex> lock(end->mutex);
        end->done = true;
        end->ended.notify_all();
    };
    TransferService::shared().start(std::move(job));
    return true;
}
