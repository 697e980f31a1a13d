#include "agent/RecordWriter.h"

#include "core/base/HelperThreads.h"

#include <QHash>

#include <memory>
#include <vector>

RecordWriter::RecordWriter(QObject* parent) : QObject(parent) {}

RecordWriter::~RecordWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_queued.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void RecordWriter::write(const QString& path, const QByteArray& data, std::function<void(const FileFault&)> then)
{
    queue({path, data, false, std::move(then)});
}

void RecordWriter::remove(const QString& path, std::function<void(const FileFault&)> then)
{
    queue({path, QByteArray(), true, std::move(then)});
}

void RecordWriter::queue(Pending pending)
{
    // The thread starts with the first write: an agent that writes nothing has none.
    if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.push_back(std::move(pending));
    }
    m_queued.notify_one();
}

void RecordWriter::run()
{
    // Below the lines and the broker: on a busy box the records' writes and syncs yield to the
    // transfers and the states (which never wait for a record, only for a removal, so not so far
    // below that a removal waits long behind other programs' work).
    lowerThisThread(kBelowTheLines);
    for (;;) {
        std::deque<Pending> batch;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_queued.wait(lock, [this] { return m_quit || !m_pending.empty(); });
            if (m_pending.empty()) return;  // quitting, and all is written
            batch.swap(m_pending);
        }
        // A path asked twice in one batch is written (or removed) once, as last asked; both are told.
        std::vector<FileWrite> writes;
        std::vector<std::size_t> writeOf(batch.size());
        QHash<QString, std::size_t> writeOfPath;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            auto at = writeOfPath.constFind(batch[i].path);
            if (at == writeOfPath.constEnd()) {
                at = writeOfPath.insert(batch[i].path, writes.size());
                writes.push_back({batch[i].path, batch[i].data, false, {}, batch[i].remove});
            } else {
                writes[*at].data = batch[i].data;
                writes[*at].remove = batch[i].remove;
            }
            writeOf[i] = *at;
        }
        writeFilesAtomically(writes, LinkRule::Replace);
        // One event on the owner's thread for the whole batch.
        auto reports = std::make_shared<std::vector<std::pair<std::function<void(const FileFault&)>, FileFault>>>();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const FileWrite& w = writes[writeOf[i]];
            reports->emplace_back(std::move(batch[i].then), w.written ? FileFault() : w.fault);
        }
        QMetaObject::invokeMethod(
            this,
            [reports] {
                for (auto& [then, fault] : *reports)
                    if (then) then(fault);
            },
            Qt::QueuedConnection);
    }
}
