#include "core/link/TransferWorker.h"

TransferWorker::TransferWorker(QObject* parent) : QObject(parent) {}

TransferWorker::~TransferWorker()
{
    stop();
    join();
}

void TransferWorker::join()
{
    if (m_thread.joinable()) m_thread.join();
}

bool TransferWorker::start(TransferKind kind, const SignImageSource& image, const LinkTarget& target)
{
    if (m_running) return false;
    join();  // the thread of the job before has finished its work
    m_running = true;
    m_kind = kind;
    m_stop.reset();
    // Everything the job reports reaches the interface through its event loop.
    LinkHooks hooks;
    hooks.progress = [this](int position) {
        QMetaObject::invokeMethod(
            this, [this, position] { emit progress(position); }, Qt::QueuedConnection);
    };
    hooks.busyChanged = [this](bool busy) {
        QMetaObject::invokeMethod(
            this, [this, busy] { emit busyChanged(busy); }, Qt::QueuedConnection);
    };
    hooks.reportFailure = [this](const UserMessage& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { emit failure(message); }, Qt::QueuedConnection);
    };
    m_thread = std::thread([this, kind, image, target, hooks] {
        const Clock clock = [] { return QDateTime::currentDateTime(); };
        const TransferOutcome outcome = kind == TransferKind::ClockSync
                                            ? runClockSync(target, hooks, m_stop, clock)
                                            : runTransfer(image, kind, target, hooks, m_stop, clock);
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                m_running = false;
                emit finished(outcome);
            },
            Qt::QueuedConnection);
    });
    return true;
}
