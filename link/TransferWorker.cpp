/*
 * Runs one blocking link job at a time on a thread of its own and brings its reports back as
 * signals. Each hook queues a call to this object, so the signals are emitted on the thread the
 * object lives in. The job works on copies of its input and shares the busy mark, through which it
 * is stopped.
 */
#include "link/TransferWorker.h"

CTransferWorker::CTransferWorker(QObject* parent) : QObject(parent) {}

CTransferWorker::~CTransferWorker()
{
    // The join must follow, because destroying a std::thread that is still joinable ends the
    // program.
    stop();
    join();
}

void CTransferWorker::join()
{
    if (m_thread.joinable()) m_thread.join();
}

bool CTransferWorker::start(Job job, const CMessageTable& snapshot, const LogoImages& logoImages,
                            const LinkTarget& target)
{
    if (m_running) return false;
    join();  // the thread of the job before has finished its work
    m_running = true;
    m_job = job;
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
    hooks.reportFailure = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { emit failure(text); }, Qt::QueuedConnection);
    };
    m_thread = std::thread([this, job, snapshot, logoImages, target, hooks] {
        const Clock clock = [] { return QDateTime::currentDateTime(); };
        const TransferOutcome outcome =
            job == ClockSync ? RunClockSync(target, hooks, m_busy, clock)
                             : RunTransfer(snapshot, logoImages, job == Send ? TRANSFER_SEND : TRANSFER_DOWNLOAD,
                                           target, hooks, m_busy, clock);
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                // Cleared in the queued call, so the job's thread never writes m_running; until
                // this call is handled, start() still refuses a new job.
                m_running = false;
                emit finished(outcome);
            },
            Qt::QueuedConnection);
    });
    return true;
}
