/*
 * Each written line costs one token from a store that fills with elapsed time; a line that finds
 * too few is only counted, and the count later goes out as a line of its own, ahead of the next
 * line that fits or from the timer.
 */
#include "agent/LogLimit.h"

#include "core/settings/Catalogue.h"

#include <QDateTime>

#include <algorithm>

LogLimit::LogLimit(std::function<void(const QString&)> write, QObject* parent)
    : QObject(parent), m_write(std::move(write)), m_lastRefillMs(QDateTime::currentMSecsSinceEpoch())
{
    m_flush.setSingleShot(true);
    m_flush.setInterval(1000);
    connect(&m_flush, &QTimer::timeout, this, [this] {
        refill();
        if (m_leftOut > 0 && m_tokens >= 1) sayLeftOut();
        if (m_leftOut > 0) m_flush.start();
    });
}

void LogLimit::refill()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_tokens = std::min<double>(kBurst, m_tokens + double(now - m_lastRefillMs) * kLinesPerSecond / 1000.0);
    m_lastRefillMs = now;
}

void LogLimit::sayLeftOut()
{
    m_write(messageLine(
        currentLanguageSection(),
        UserMessage(MessageKey::AgentLinesLeftOut, {QString::number(m_leftOut), QString::number(kLinesPerSecond)})));
    m_leftOut = 0;
    m_tokens -= 1;
}

void LogLimit::line(const std::function<QString()>& text)
{
    refill();
    // While a count is waiting the line needs two tokens, one for sayLeftOut() and one for itself.
    if (m_tokens < 1 + (m_leftOut > 0 ? 1 : 0)) {
        ++m_leftOut;
        if (!m_flush.isActive()) m_flush.start();
        return;
    }
    if (m_leftOut > 0) sayLeftOut();
    m_tokens -= 1;
    m_write(text());
}
