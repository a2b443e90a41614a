#include "TcpLink.h"

#include "Gbk.h"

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
    m_everySecond.setInterval(1000);
    connect(&m_everySecond, &QTimer::timeout, this, &TcpLink::everySecond);
}

TcpLink::~TcpLink()
{
    close();
}

std::optional<QList<TcpLink::PeerNetwork>> TcpLink::ParsePeers(const QString &text, QString *bad)
{
    QList<PeerNetwork> peers;
    const QStringList entries = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        PeerNetwork peer;
        if (entry.contains(QLatin1Char('/'))) {
            const auto [address, prefix] = QHostAddress::parseSubnet(entry);
            peer.address = address;
            peer.prefixLength = prefix;
        } else {
            peer.address = QHostAddress(entry);
            peer.prefixLength = peer.address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
        }
        if (peer.address.isNull() || peer.prefixLength < 0) {
            if (bad)
                *bad = entry;
            return std::nullopt;
        }
        // An IPv4 address written as IPv6 (::ffff:a.b.c.d) is that IPv4 address.
        bool v4 = false;
        const quint32 plain = peer.address.toIPv4Address(&v4);
        if (v4 && peer.address.protocol() == QAbstractSocket::IPv6Protocol) {
            peer.address = QHostAddress(plain);
            peer.prefixLength = qMax(0, peer.prefixLength - 96);
        }
        peers.append(peer);
    }
    return peers;
}

bool TcpLink::allowed(const QHostAddress &address) const
{
    if (m_allowed.isEmpty())
        return true;
    const QHostAddress peer = plainAddress(address);
    for (const PeerNetwork &n : m_allowed) {
        if (peer.isInSubnet(n.address, n.prefixLength))
            return true;
    }
    return false;
}

QString TcpLink::listen(quint16 port, const QHostAddress &address)
{
    close();
    if (!m_server.listen(address, port))
        return m_server.errorString();
    m_everySecond.start();
    emit logLine(u("等待客户端连接..."));
    return {};
}

void TcpLink::close()
{
    m_everySecond.stop();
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

void TcpLink::logRepeated(const QString &kind, const QString &line)
{
    if (const auto now = m_repeated.pass(kind, line, m_clock.elapsed()))
        emit logLine(*now);
}

void TcpLink::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        const QHostAddress address = plainAddress(socket->peerAddress());
        if (!allowed(address)) {
            // Nothing of it is read.
            socket->abort();
            socket->deleteLater();
            logRepeated(u("refused ") + address.toString(), u("客户端%1不在允许的地址之列(AllowedPeers),连接已关闭").arg(address.toString()));
            continue;
        }
        // A connection that could never be acknowledged would only make the PBX believe its
        // records were taken: one is refused when nothing may make room.
        if (m_clients.inUseCount() >= ClientTable::kSlots && !makeRoom()) {
            socket->abort();
            socket->deleteLater();
            logRepeated(u("full"), u("客户端连接已满(11个),拒绝新的连接!"));
            continue;
        }
        emit logLine(u("客户端正在连接..."));
        const qintptr handle = socket->socketDescriptor();
        socket->setProperty(kHandleProperty, QVariant::fromValue<qlonglong>(handle));
        onConnected(socket, handle);
    }
}

void TcpLink::onConnected(QTcpSocket *socket, qintptr handle)
{
    if (!m_clients.connect(handle, socket)) {
        logRepeated(u("full"), u("客户端连接已满(11个),拒绝新的连接!"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The socket reads no more than a record can hold ahead of the framing.
    socket->setReadBufferSize(kMaxRecordBytes);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    keepAlive(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) { onError(socket, e); });

    // The peer's name, as its address resolves; the empty text when the address has none.
    // Its records wait (in the socket) until the connection has been logged with the name.
    Peer peer;
    peer.framing = StreamFraming(m_shape);
    peer.connectedAt = m_clock.elapsed();
    peer.lastHeard = peer.connectedAt;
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
    const auto again = m_peers.find(socket);
    if (again == m_peers.end())
        return;
    const qintptr handle = socket->property(kHandleProperty).toLongLong();
    m_clients.disconnect(handle);
    // A record that stops before its end is a piece: the rest went down with the line.
    const QByteArray piece = again->framing.takePending();
    const QString host = again->host;
    m_peers.erase(again);
    if (!TrimRecordBytes(piece).isEmpty())
        emit incompleteRecord(handle, piece);
    emit logLine(u("客户端") + host + u("已经断开!"));
    socket->deleteLater();
}

void TcpLink::onError(QTcpSocket *socket, QAbstractSocket::SocketError error)
{
    // A peer closing its end is a disconnection, not an error; a wait that found nothing to
    // read (the service looks for the records of other connections) is no event at all.
    if (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::SocketTimeoutError)
        return;
    const QString host = hostOf(socket);
    logRepeated(u("error ") + host, u("客户端") + host + u("发生错误!"));
}

void TcpLink::drop(QTcpSocket *socket)
{
    socket->abort();
    // abort() reports the disconnection at once; make sure the slot is free in any case.
    if (m_peers.contains(socket))
        onDisconnected(socket);
}

void TcpLink::onReadyRead(QTcpSocket *socket)
{
    const qintptr handle = socket->property(kHandleProperty).toLongLong();
    for (;;) {
        const auto it = m_peers.find(socket);
        if (it == m_peers.end() || !it->named)
            return;
        const QByteArray bytes = socket->read(kMaxRecordBytes);
        if (bytes.isEmpty())
            break;
        const qint64 now = m_clock.elapsed();
        it->lastHeard = now;
        const StreamFraming::Result taken = it->framing.add(bytes);
        if (!taken.records.isEmpty())
            it->lastRecord = now;
        const QString host = it->host;
        const bool tooLong = taken.tooLong;
        for (const QByteArray &tail : taken.tails)
            emit logLine(u("话单之后的文字已略去: ") + fromGbk(tail));
        for (const QByteArray &record : taken.records)
            emit recordRead(handle, record);
        if (tooLong) {
            logRepeated(u("too long ") + host,
                        u("客户端") + host + u("发送的话单过长,已丢弃,连接已关闭"));
            drop(socket);
            return;
        }
    }
    const auto it = m_peers.find(socket);
    if (it == m_peers.end())
        return;
    // Separator mode, a PBX that ends no line: its text is taken once the connection is quiet.
    if (it->framing.waitsForQuiet())
        it->quiet->start();
    else
        it->quiet->stop();
}

void TcpLink::quiet(QTcpSocket *socket)
{
    const auto it = m_peers.find(socket);
    if (it == m_peers.end())
        return;
    // Bytes still waiting in the socket belong to this text.
    if (socket->bytesAvailable() > 0) {
        onReadyRead(socket);
        return;
    }
    if (const auto record = it->framing.quiet()) {
        it->lastRecord = m_clock.elapsed();
        emit recordRead(socket->property(kHandleProperty).toLongLong(), *record);
    }
}

void TcpLink::everySecond()
{
    closeIdle();
    for (const QString &line : m_repeated.due(m_clock.elapsed()))
        emit logLine(line);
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
        logRepeated(u("idle ") + it->host, u("客户端") + it->host + u("空闲超过%1秒,连接已关闭").arg(m_idleSeconds));
        drop(socket);
    }
}

bool TcpLink::makeRoom()
{
    // An allowed PBX is never closed for another peer.
    if (!m_allowed.isEmpty())
        return false;
    const qint64 now = m_clock.elapsed();
    const qint64 limit = qint64(m_idleSeconds) * 1000;
    QTcpSocket *longest = nullptr;
    qint64 silentSince = 0;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        // A connection that sent a record within the idle time is a PBX at work.
        if (it->lastRecord >= 0 && (m_idleSeconds <= 0 || now - it->lastRecord < limit))
            continue;
        const qint64 since = qMax(it->lastRecord, it->connectedAt);
        if (!longest || since < silentSince) {
            longest = it.key();
            silentSince = since;
        }
    }
    if (!longest)
        return false;
    logRepeated(u("make room"), u("客户端连接已满(11个),关闭空闲最久的客户端") + m_peers.value(longest).host
                                    + u("(已空闲%1秒)").arg((now - silentSince) / 1000));
    drop(longest);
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
