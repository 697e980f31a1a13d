/*
 * Sends each project to a child process as one JSON line and hands each reply line to the oldest
 * waiting callback, matched by id. render() queues the callback before it looks for a running
 * process, so a failed start or a process that ends answers it through failPending(). The next
 * render() then starts a new process.
 */
#include "agent/Renderer.h"

#include "core/settings/MessageJson.h"
#include "core/sign/ExportFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

Renderer::Renderer(QString settingsPath, QObject* parent) : QObject(parent), m_settingsPath(std::move(settingsPath)) {}

Renderer::~Renderer()
{
    if (m_process) {
        // End of input ends the renderer's read loop; after two seconds it is killed. finished()
        // can fire inside these waits, so callbacks still waiting may be called during
        // destruction.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(2000)) m_process->kill();
        m_process->waitForFinished();
    }
}

QString Renderer::programPath()
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {here.filePath(QStringLiteral("lucebox-agent-renderer")),
                                     here.filePath(QStringLiteral("../lib/lucebox/lucebox-agent-renderer"))})
        if (QFileInfo(candidate).isExecutable()) return QDir::cleanPath(candidate);
    // Found in neither place: a path is returned all the same, for the start to fail on and the
    // refusal to name.
    return here.filePath(QStringLiteral("lucebox-agent-renderer"));
}

bool Renderer::ensureRunning()
{
    if (m_process && m_process->state() == QProcess::Running) return true;
    if (m_process) m_process->deleteLater();
    m_process = new QProcess(this);
    // Half a reply left by the process before would spoil the first line of the new one.
    m_buffer.clear();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &Renderer::readReplies);
    QProcess* started = m_process;
    connect(m_process, &QProcess::finished, this, [this, started] {
        if (started != m_process) return;
        failPending(UserMessage(MessageKey::RendererGone, {programPath()}, started->errorString()));
    });
    QStringList args;
    if (!m_settingsPath.isEmpty()) args << QStringLiteral("--settings") << m_settingsPath;
    m_process->start(programPath(), args);
    if (m_process->waitForStarted(10000)) return true;
    // A process that fails to start emits no finished(), so the waiting requests are refused here.
    failPending(UserMessage(MessageKey::RendererGone, {programPath()}, m_process->errorString()));
    return false;
}

void Renderer::render(const QJsonObject& project, Done done)
{
    const qint64 id = m_nextId++;
    m_pending.emplace_back(id, std::move(done));
    if (!ensureRunning()) return;
    QJsonObject request;
    request[QStringLiteral("id")] = id;
    request[QStringLiteral("project")] = project;
    m_process->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
}

void Renderer::readReplies()
{
    m_buffer += m_process->readAllStandardOutput();
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
        const QJsonObject reply = QJsonDocument::fromJson(m_buffer.left(end)).object();
        m_buffer.remove(0, end + 1);
        const qint64 id = qint64(reply.value(QStringLiteral("id")).toDouble());
        // A line that is not a JSON object gives id 0, which no request has since ids start at 1;
        // it is skipped.
        if (m_pending.empty() || m_pending.front().first != id) continue;
        Done done = std::move(m_pending.front().second);
        m_pending.pop_front();
        Result r;
        for (const QJsonValue& note : reply.value(QStringLiteral("notes")).toArray())
            if (const auto m = messageFromJson(note.toObject())) r.notes.push_back(*m);
        if (reply.contains(QStringLiteral("code"))) {
            r.code = QByteArray::fromBase64(reply.value(QStringLiteral("code")).toString().toLatin1());
            SignImage image;
            // Bytes that do not parse leave image empty, though code stays filled.
            if (parseExportFile(r.code, image, &r.refusal)) r.image = image;
        } else {
            r.refusal = messageFromJson(reply.value(QStringLiteral("refused")).toObject())
                            .value_or(UserMessage(MessageKey::TextNotShown));
        }
        done(r);
    }
}

void Renderer::failPending(const UserMessage& why)
{
    std::deque<std::pair<qint64, Done>> pending;
    // Emptied first: a callback that calls render() queues into m_pending, not into the list being
    // walked.
    pending.swap(m_pending);
    for (auto& [id, done] : pending) {
        Result r;
        r.refusal = why;
        done(r);
    }
}
