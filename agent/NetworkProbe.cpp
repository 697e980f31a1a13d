/*
 * Makes one TCP connect per tick of m_period over a single reused socket, the first a full period
 * after start(). A connect that works ends the probe, and reachable() follows only if an error or
 * the time-out set m_sawAway since start().
 */
#include "agent/NetworkProbe.h"

#include <QTcpSocket>

NetworkProbe::NetworkProbe(QString host, quint16 port, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_port(port)
{
    m_period.setInterval(kPeriodMs);
    connect(&m_period, &QTimer::timeout, this, &NetworkProbe::look);
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kConnectTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // A connect still hanging has raised no error, so the time-out marks the server away
        // itself.
        m_sawAway = true;
        if (m_socket) m_socket->abort();
    });
}

void NetworkProbe::start()
{
    if (m_period.isActive()) return;
    m_sawAway = false;
    m_period.start();
}

void NetworkProbe::stop()
{
    m_period.stop();
    m_timeout.stop();
    if (m_socket) m_socket->abort();
}

void NetworkProbe::look()
{
    if (!m_socket) {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, [this] {
            // The server takes connections again: the probe's own goes at once, the sign is served.
            m_socket->abort();
            // Stopped before the signal, so a receiver that calls start() again is not undone.
            stop();
            if (m_sawAway) emit reachable();
        });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { m_sawAway = true; });
    }
    if (m_socket->state() != QAbstractSocket::UnconnectedState) return;  // the last look is not over
    m_socket->connectToHost(m_host, m_port);
    m_timeout.start();
}
