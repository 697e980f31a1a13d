#pragma once
// A bound on the agent's log: thousands of signs failing at once must not flood the journal. A
// burst of lines is written as it comes; past it, a few lines a second; what is left out is
// counted and said in one line when lines flow again, or at the end of a quiet second.
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class LogLimit : public QObject {
public:
    static constexpr int kBurst = 200;          // lines at once
    static constexpr int kLinesPerSecond = 20;  // and from then on

    explicit LogLimit(std::function<void(const QString&)> write, QObject* parent = nullptr);

    // Writes the line, or counts it when the rate is spent. The line is worded only when it is
    // written: with thousands of signs most lines of a burst are counted, not read.
    void line(const std::function<QString()>& text);
    void line(const QString& text)
    {
        line([&text] { return text; });
    }

private:
    void refill();
    void sayLeftOut();

    std::function<void(const QString&)> m_write;
    double m_tokens = kBurst;
    qint64 m_lastRefillMs = 0;
    int m_leftOut = 0;
    QTimer m_flush;
};
