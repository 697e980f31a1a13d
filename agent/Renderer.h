#pragma once
// Renderer: the agent's way to draw a text: lucebox-agent-renderer, started when the first text
// comes (a box that only forwards images never starts it) and kept for the texts that follow; a
// renderer that ends is started again for the next text. Each request is answered once, in order:
// the sign image, or why the text cannot be shown.
#include "core/settings/Catalogue.h"
#include "core/sign/SignImage.h"

#include <QJsonObject>
#include <QObject>
#include <QProcess>

#include <deque>
#include <functional>
#include <optional>

class Renderer : public QObject {
    Q_OBJECT
public:
    struct Result {
        std::optional<SignImage> image;  // none: refused
        QByteArray code;                 // the code.bin of it
        UserMessage refusal;
        std::vector<UserMessage> notes;  // what was done differently (a face not installed)
    };
    using Done = std::function<void(const Result&)>;

    explicit Renderer(QString settingsPath, QObject* parent = nullptr);
    ~Renderer() override;

    // Draws project (its JSON form) and calls done with the result.
    void render(const QJsonObject& project, Done done);

    // Where the program lies: beside the agent, or in the installed library folder.
    static QString programPath();

private:
    bool ensureRunning();
    void readReplies();
    void failPending(const UserMessage& why);

    QString m_settingsPath;
    QProcess* m_process = nullptr;
    QByteArray m_buffer;
    qint64 m_nextId = 1;
    std::deque<std::pair<qint64, Done>> m_pending;
};
