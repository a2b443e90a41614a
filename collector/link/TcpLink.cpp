#include "TcpLink.h"

#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const char *const kHandleProperty = "morvathHandle";

} // namespace

TcpLink::TcpLink(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TcpLink::onNewConnection);
}

TcpLink::~TcpLink()
{
    close();
}

QString TcpLink::listen(quint16 port)
{
    close();
    if (!m_server.listen(QHostAddress::Any, port))
        return m_server.errorString();
    emit logLine(u("等待客户端连接..."));
    return {};
}

void TcpLink::close()
{
    if (m_server.isListening())
        m_server.close();
    // Sockets are children of the server; close them so that their peers see the end.
    const QList<QTcpSocket *> sockets = m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    m_peers.clear();
    m_clients.clear();
}

void TcpLink::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        emit logLine(u("客户端正在连接..."));
        const qintptr handle = socket->socketDescriptor();
        socket->setProperty(kHandleProperty, QVariant::fromValue<qlonglong>(handle));
        onConnected(socket, handle);
    }
}

void TcpLink::onConnected(QTcpSocket *socket, qintptr handle)
{
    if (!m_clients.connect(handle, socket)) {
        // All 11 slots are taken: a connection that could never be acknowledged would only
        // make the PBX believe its records were taken. Refuse it, so that it tries again.
        emit logLine(u("客户端连接已满(11个),拒绝新的连接!"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) { onError(socket, e); });

    // The peer's name, as its address resolves; the empty text when the address has none.
    // Its records wait (in the socket) until the connection has been logged with the name.
    m_peers.insert(socket, Peer{});
    const QHostAddress address = socket->peerAddress();
    QPointer<QTcpSocket> guard(socket);
    QHostInfo::lookupHost(address.toString(), this, [this, guard, address](const QHostInfo &info) {
        if (!guard)
            return;
        QString host = info.error() == QHostInfo::NoError ? info.hostName() : QString();
        if (host == address.toString())
            host.clear();
        named(guard.data(), host);
    });
    QTimer::singleShot(kNameWaitMs, this, [this, guard] {
        if (guard)
            named(guard.data(), QString());
    });
}

void TcpLink::named(QTcpSocket *socket, const QString &host)
{
    const auto it = m_peers.find(socket);
    if (it == m_peers.end() || it->named)
        return;
    it->named = true;
    it->host = host;
    emit logLine(u("客户端") + host + u("已经连接!"));
    if (socket->bytesAvailable() > 0)
        onReadyRead(socket);
}

void TcpLink::onDisconnected(QTcpSocket *socket)
{
    // A peer that sent and left before its name was known: its records are still taken.
    named(socket, QString());
    const qintptr handle = socket->property(kHandleProperty).toLongLong();
    m_clients.disconnect(handle);
    emit logLine(u("客户端") + hostOf(socket) + u("已经断开!"));
    m_peers.remove(socket);
    socket->deleteLater();
}

void TcpLink::onError(QTcpSocket *socket, QAbstractSocket::SocketError error)
{
    // A peer closing its end is a disconnection, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    emit logLine(u("客户端") + hostOf(socket) + u("发生错误!"));
}

void TcpLink::onReadyRead(QTcpSocket *socket)
{
    if (!m_peers.value(socket).named)
        return;
    const QByteArray text = socket->readAll();
    if (text.isEmpty())
        return;
    emit recordRead(socket->property(kHandleProperty).toLongLong(), text);
}

int TcpLink::sendTo(qintptr handle, const QByteArray &bytes)
{
    int sent = 0;
    for (QTcpSocket *socket : m_clients.connectionsFor(handle)) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            continue;
        socket->write(bytes);
        socket->flush();
        ++sent;
    }
    return sent;
}

QString TcpLink::hostOf(QTcpSocket *socket) const
{
    return m_peers.value(socket).host;
}
