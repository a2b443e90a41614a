#pragma once

#include "ClientTable.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

// The TCP link to the PBX: a listener on all local addresses and the client table. Each
// complete line (ended by CR, LF or both) that arrives on a connection is one record, however
// the bytes were cut into reads. A PBX that ends no line at all is served as it always was:
// what it sent is one record once the connection has been quiet for a read interval. A piece
// still without its line end when the connection closes is handed on as incomplete.
//
// Connections are kept alive by TCP keepalive, and one that has been silent for the idle
// time is closed; when all 11 slots are taken, a new connection replaces the one that has
// been silent longest. The connection a record came on is identified by its socket handle;
// acknowledgements go to the slots holding that handle.
class TcpLink : public QObject
{
    Q_OBJECT

public:
    explicit TcpLink(QObject *parent = nullptr);
    ~TcpLink() override;

    // Opens the listener; returns the reason when the port cannot be taken, else the empty
    // text.
    QString listen(quint16 port);
    // Closes the listener and every connection.
    void close();
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }

    // Sends bytes, as one write, on every connection of the slots that hold handle; returns
    // how many connections they went to.
    int sendTo(qintptr handle, const QByteArray &bytes);

    const ClientTable &clients() const { return m_clients; }

    // How long a new connection waits for its peer's name before it is logged without one.
    static constexpr int kNameWaitMs = 500;
    // A connection that has never ended a line: its text is a record after this quiet time.
    static constexpr int kQuietMs = 100;
    static constexpr int kDefaultIdleSeconds = 300;

    // Connections silent this long are closed (0: never).
    void setIdleSeconds(int seconds) { m_idleSeconds = seconds; }

signals:
    void logLine(const QString &line);
    // One record, as received (without its line end).
    void recordRead(qintptr handle, const QByteArray &text);
    // What a connection sent after its last line end when it closed.
    void incompleteRecord(qintptr handle, const QByteArray &piece);

private:
    void onNewConnection();
    void onConnected(QTcpSocket *socket, qintptr handle);
    void onDisconnected(QTcpSocket *socket);
    void onError(QTcpSocket *socket, QAbstractSocket::SocketError error);
    void onReadyRead(QTcpSocket *socket);
    // The peer's name is known (or the wait for it is over): the connection is logged and
    // its records are taken from now on.
    void named(QTcpSocket *socket, const QString &host);
    QString hostOf(QTcpSocket *socket) const;
    void takeLines(QTcpSocket *socket);
    void quiet(QTcpSocket *socket);
    void closeIdle();
    // Closes the connection that has been silent longest; false when there is none.
    bool dropLongestIdle();

    struct Peer
    {
        QString host;
        bool named = false;
        QByteArray pending;      // received after the last line end
        bool endsLines = false;  // has ended a line
        qint64 lastHeard = 0;    // ms on m_clock when it last sent or connected
        QTimer *quiet = nullptr;
    };

    QTcpServer m_server;
    ClientTable m_clients;
    QHash<QTcpSocket *, Peer> m_peers;
    QElapsedTimer m_clock;
    QTimer m_idleCheck;
    int m_idleSeconds = kDefaultIdleSeconds;
};
