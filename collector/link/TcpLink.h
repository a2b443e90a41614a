#pragma once

#include "ClientTable.h"
#include "ReceiveFraming.h"
#include "ServiceLog.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <optional>

// The TCP link to the PBX: a listener (on every local address unless one is named) and the
// client table. The bytes of a connection are framed into records by StreamFraming: a pause
// inside a record, however long, never splits it, and text that cannot be a whole record by
// the rule is never handed on as one. A piece still without its end when the connection
// closes is handed on as incomplete. A record longer than kMaxRecordBytes is dropped and its
// connection closed; no connection holds more than that in hand.
//
// Peers: when allowed peers are set, any other peer is closed as it connects, before a byte
// of it is read. Connections are kept alive by TCP keepalive, and one that has been silent
// for the idle time is closed. When all 11 slots are taken, a new connection takes the place
// of one that has sent no record within the idle time, the one silent longest; a connection
// that has, and any connection of an allowed peer, is never closed to make room: the new
// connection is refused instead. Refusals, errors and the like are logged once a minute per
// kind and counted, not per attempt.
//
// The connection a record came on is identified by its socket handle; acknowledgements go to
// the slots holding that handle.
class TcpLink : public QObject
{
    Q_OBJECT

public:
    // An address or network that may connect.
    struct PeerNetwork
    {
        QHostAddress address;
        int prefixLength = 0;
    };

    explicit TcpLink(QObject *parent = nullptr);
    ~TcpLink() override;

    // The peers of a comma-separated list of addresses and networks (a.b.c.d, a.b.c.d/n,
    // IPv6 the same); nothing, with the entry that is neither in bad, when one does not read.
    static std::optional<QList<PeerNetwork>> ParsePeers(const QString &text, QString *bad = nullptr);

    // Opens the listener; returns the reason when the port cannot be taken, else the empty
    // text.
    QString listen(quint16 port, const QHostAddress &address = QHostAddress::Any);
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
    // Separator mode, a connection that has never ended a line: its text is a record after
    // this quiet time when it holds the fields the rule reads.
    static constexpr int kQuietMs = 100;
    static constexpr int kDefaultIdleSeconds = 300;

    // Connections silent this long are closed (0: never).
    void setIdleSeconds(int seconds) { m_idleSeconds = seconds; }
    // What the rule says about records; for connections opened from now on.
    void setRecordShape(const RecordShape &shape) { m_shape = shape; }
    // The peers that may connect; empty: any peer.
    void setAllowedPeers(const QList<PeerNetwork> &peers) { m_allowed = peers; }
    bool takesAnyPeer() const { return m_allowed.isEmpty(); }
    bool allowed(const QHostAddress &address) const;

signals:
    void logLine(const QString &line);
    // One record, as received (without its line end).
    void recordRead(qintptr handle, const QByteArray &text);
    // What a connection sent after its last record when it closed.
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
    void quiet(QTcpSocket *socket);
    void everySecond();
    void closeIdle();
    // Closes the connection that has sent no record within the idle time and has been silent
    // longest; false when there is none that may be closed.
    bool makeRoom();
    // Closes a connection at once, as its peer's leaving would.
    void drop(QTcpSocket *socket);
    // A line logged once a minute per kind, the repeats counted.
    void logRepeated(const QString &kind, const QString &line);

    struct Peer
    {
        QString host;
        bool named = false;
        StreamFraming framing;
        qint64 connectedAt = 0;  // ms on m_clock
        qint64 lastHeard = 0;    // ms on m_clock when it last sent or connected
        qint64 lastRecord = -1;  // ms on m_clock of its last record; -1: none yet
        QTimer *quiet = nullptr;
    };

    QTcpServer m_server;
    ClientTable m_clients;
    QHash<QTcpSocket *, Peer> m_peers;
    QElapsedTimer m_clock;
    QTimer m_everySecond;
    RepeatedLines m_repeated;
    RecordShape m_shape;
    QList<PeerNetwork> m_allowed;
    int m_idleSeconds = kDefaultIdleSeconds;
};
