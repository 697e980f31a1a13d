#pragma once
// NetworkProbe: while a sign behind a serial server is away, a cheap look every few seconds
// whether the server accepts connections again (a TCP connect, closed at once), so the sign is
// served within seconds of coming back instead of at the end of its back-off.
#include <QObject>
#include <QTimer>

class QTcpSocket;

class NetworkProbe : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 2000;
    static constexpr int kConnectTimeoutMs = 1500;

    NetworkProbe(QString host, quint16 port, QObject* parent = nullptr);

    // Looks every kPeriodMs until the server answers (reachable()) or stop(). A server that
    // answers the first look was not away (the sign failed for another reason): the probe stops
    // without a word, and the sign waits for its next try.
    void start();
    void stop();
    bool running() const { return m_period.isActive(); }

signals:
    void reachable();

private:
    void look();

    QString m_host;
    quint16 m_port;
    QTimer m_period;
    QTimer m_timeout;
    QTcpSocket* m_socket = nullptr;
    bool m_sawAway = false;  // a look found the server away
};
