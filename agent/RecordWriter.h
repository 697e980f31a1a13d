#pragma once
// Small files the agent keeps (what each sign confirmed last), written on a thread of their own
// so that the main thread never waits for the disk. Whatever is queued while a batch is written
// goes in the next batch, its files synced together (writeFilesAtomically). A write is reported
// on the writer's thread only once it is on the disk (or could not be), so whatever the agent says
// after that report holds after a crash. Writes to one path are made in the order they were asked.
// The thread (and the helpers it syncs with) runs kBelowTheLines nice steps below the agent.
#include "core/base/AtomicFile.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class RecordWriter : public QObject {
    Q_OBJECT
public:
    explicit RecordWriter(QObject* parent = nullptr);
    ~RecordWriter() override;  // writes what is queued, then stops (reporting nothing more)

    // Queues data for path; then is called on this object's thread once it is written, with the
    // fault when it could not be (an empty fault: it is on the disk). Called on that thread only.
    void write(const QString& path, const QByteArray& data, std::function<void(const FileFault&)> then);
    // The same for taking the file at path away (a missing file is taken away at once).
    void remove(const QString& path, std::function<void(const FileFault&)> then);

    static constexpr int kBelowTheLines = 10;

private:
    struct Pending {
        QString path;
        QByteArray data;
        bool remove = false;
        std::function<void(const FileFault&)> then;
    };
    void queue(Pending pending);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<Pending> m_pending;
    bool m_quit = false;
    std::thread m_thread;
};
