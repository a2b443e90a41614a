#include "TcpLink.h"

#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const char *const kHandleProperty = "morvathHandle";

// Keepalive probes after a minute of silence, every 10 seconds, 3 unanswered ones end the
// connection: a PBX that rebooted or a cable that was pulled frees its slot.
void keepAlive(QTcpSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = static_cast<int>(socket->socketDescriptor());
    int idle = 60, interval = 10, count = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// An IPv4 peer of the dual-stack listener shows as ::ffff:a.b.c.d; its name is that of a.b.c.d.
QHostAddress plainAddress(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

} // namespace

TcpLink::TcpLink(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    connect(&m_server, &QTcpServer::newConnection, this, &TcpLink::onNewConnection);
    m_idleCheck.setInterval(1000);
    connect(&m_idleCheck, &QTimer::timeout, this, &TcpLink::closeIdle);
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
    if (m_idleSeconds > 0)
        m_idleCheck.start();
    emit logLine(u("等待客户端连接..."));
    return {};
}

void TcpLink::close()
{
    m_idleCheck.stop();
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
    // All 11 slots taken: the connection silent longest makes room (a PBX that rebooted left
    // it behind). A connection that could never be acknowledged would only make the PBX
    // believe its records were taken, so one is refused when nothing can make room.
    if (m_clients.inUseCount() >= ClientTable::kSlots && !dropLongestIdle()) {
        emit logLine(u("客户端连接已满(11个),拒绝新的连接!"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (!m_clients.connect(handle, socket)) {
        emit logLine(u("客户端连接已满(11个),拒绝新的连接!"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    keepAlive(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) { onError(socket, e); });

    // The peer's name, as its address resolves; the empty text when the address has none.
    // Its records wait (in the socket) until the connection has been logged with the name.
    Peer peer;
    peer.lastHeard = m_clock.elapsed();
    peer.quiet = new QTimer(socket);
    peer.quiet->setSingleShot(true);
    peer.quiet->setInterval(kQuietMs);
    connect(peer.quiet, &QTimer::timeout, this, [this, socket] { quiet(socket); });
    m_peers.insert(socket, peer);
    const QHostAddress address = plainAddress(socket->peerAddress());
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
    const auto it = m_peers.find(socket);
    if (it == m_peers.end())
        return; // closed by us already
    // A peer that sent and left before its name was known: its records are still taken.
    named(socket, QString());
    const qintptr handle = socket->property(kHandleProperty).toLongLong();
    m_clients.disconnect(handle);
    // A record that stops before its line end is a piece: the rest went down with the line.
    const QByteArray piece = m_peers.value(socket).pending;
    if (!piece.trimmed().isEmpty())
        emit incompleteRecord(handle, piece);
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
    const auto it = m_peers.find(socket);
    if (it == m_peers.end() || !it->named)
        return;
    const QByteArray text = socket->readAll();
    if (text.isEmpty())
        return;
    it->pending += text;
    it->lastHeard = m_clock.elapsed();
    takeLines(socket);
}

void TcpLink::takeLines(QTcpSocket *socket)
{
    const qintptr handle = socket->property(kHandleProperty).toLongLong();
    for (;;) {
        const auto it = m_peers.find(socket);
        if (it == m_peers.end())
            return;
        QByteArray &pending = it->pending;
        qsizetype end = -1;
        for (qsizetype i = 0; i < pending.size(); ++i) {
            if (pending[i] == '\r' || pending[i] == '\n') {
                end = i;
                break;
            }
        }
        if (end < 0)
            break;
        it->endsLines = true;
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        if (!line.trimmed().isEmpty())
            emit recordRead(handle, line);
    }
    const auto it = m_peers.find(socket);
    if (it == m_peers.end())
        return;
    // A PBX that ends no line: its text is taken once the connection is quiet.
    if (!it->endsLines && !it->pending.isEmpty())
        it->quiet->start();
    else
        it->quiet->stop();
}

void TcpLink::quiet(QTcpSocket *socket)
{
    const auto it = m_peers.find(socket);
    if (it == m_peers.end() || it->endsLines || it->pending.isEmpty())
        return;
    // Bytes still waiting in the socket belong to this text.
    if (socket->bytesAvailable() > 0) {
        onReadyRead(socket);
        return;
    }
    const QByteArray text = it->pending;
    it->pending.clear();
    emit recordRead(socket->property(kHandleProperty).toLongLong(), text);
}

void TcpLink::closeIdle()
{
    if (m_idleSeconds <= 0)
        return;
    const qint64 limit = qint64(m_idleSeconds) * 1000;
    const qint64 now = m_clock.elapsed();
    const QList<QTcpSocket *> sockets = m_peers.keys();
    for (QTcpSocket *socket : sockets) {
        const auto it = m_peers.find(socket);
        if (it == m_peers.end() || now - it->lastHeard < limit)
            continue;
        emit logLine(u("客户端") + it->host + u("空闲超过%1秒,连接已关闭").arg(m_idleSeconds));
        socket->abort();
        if (m_peers.contains(socket))
            onDisconnected(socket);
    }
}

bool TcpLink::dropLongestIdle()
{
    QTcpSocket *longest = nullptr;
    qint64 heard = 0;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (!longest || it->lastHeard < heard) {
            longest = it.key();
            heard = it->lastHeard;
        }
    }
    if (!longest)
        return false;
    emit logLine(u("客户端连接已满(11个),关闭空闲最久的客户端") + m_peers.value(longest).host + u("(已空闲%1秒)").arg((m_clock.elapsed() - heard) / 1000));
    longest->abort();
    // abort() reports the disconnection at once; make sure the slot is free in any case.
    if (m_peers.contains(longest))
        onDisconnected(longest);
    return true;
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
