#pragma once

#include "ClientTable.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

// The TCP link to the PBX: a listener on all local addresses, the client table, and one
// record per read event. The connection a record came on is identified by its socket handle;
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

signals:
    void logLine(const QString &line);
    // Everything that was available on a connection at one read event.
    void recordRead(qintptr handle, const QByteArray &text);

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

    struct Peer
    {
        QString host;
        bool named = false;
    };

    QTcpServer m_server;
    ClientTable m_clients;
    QHash<QTcpSocket *, Peer> m_peers;
};
