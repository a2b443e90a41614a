#include "KestromService.h"

#include "PubDM.h"
#include "RoomCommands.h"
#include "db/Database.h"
#include "db/DbError.h"

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

KestromService::KestromService(TPubDM &dm, const Options &options, QObject *parent)
    : QObject(parent)
    , m_dm(dm)
    , m_options(options)
{
    m_port.setRetryInterval(options.portRetryMs);
    connect(&m_port, &ControlPort::logLine, this, &KestromService::logLine);
    connect(&m_port, &ControlPort::received, this, &KestromService::received);
    connect(&m_port, &ControlPort::openChanged, this, [this](bool open) {
        if (open)
            m_portRefused = false;
        // What had not been written when the line went away did not leave: sent again later.
        const qint64 written = m_port.writtenTotal();
        m_sent.removeIf([written](const SentCommand &c) { return c.end > written; });
    });
    m_timer.setInterval(options.pollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &KestromService::WaiterOnDutyTimerTimer);
}

KestromService::~KestromService()
{
    stop();
}

QStringList KestromService::FormCreate()
{
    QStringList failures;
    QString error;
    if (!ensureDatabase()) {
        failures << m_dm.lastError();
    } else if (!loadSettings(&error)) {
        failures << error;
    } else if (!m_portStartFailure.isEmpty()) {
        failures << m_portStartFailure;
    }
    m_timer.start();
    return failures;
}

void KestromService::stop()
{
    m_timer.stop();
    m_port.close();
}

bool KestromService::connectionOpen() const
{
    const QSqlDatabase db = m_dm.AdoConn();
    return db.isValid() && db.isOpen();
}

bool KestromService::ensureDatabase()
{
    // TPubDM::reopen, without a handle on the old connection while it is replaced.
    if (connectionOpen() || m_dm.tryConnect()) {
        if (m_dbState != State::Up) {
            emit logLine(u("数据库已连接: %1").arg(Database::describe(m_dm.mainSettings())));
            m_dbState = State::Up;
        }
        return true;
    }
    if (m_dbState != State::Down) {
        emit logLine(u("数据库连接失败: %1").arg(m_dm.lastError()));
        m_dbState = State::Down;
    }
    return false;
}

void KestromService::reconnect()
{
    // A dropped connection looks like any other failed statement; closing it makes the next
    // attempt a fresh connection, which costs little when nothing had dropped.
    {
        QSqlDatabase db = m_dm.AdoConn();
        if (db.isValid())
            db.close();
    }
    // Reopen at once; while the server is away, every tick tries again.
    if (!m_dm.tryConnect()) {
        if (m_dbState != State::Down)
            emit logLine(u("数据库连接中断: %1").arg(m_dm.lastError()));
        m_dbState = State::Down;
    }
}

bool KestromService::loadSettings(QString *error)
{
    ControlLineSettings settings;
    try {
        settings = readControlLineSettings(m_dm.AdoConn());
    } catch (const DbError &e) {
        const QString why = e.message();
        if (why != m_lastSettingsError)
            emit logLine(u("读取串口设置失败: %1").arg(why));
        m_lastSettingsError = why;
        *error = why;
        reconnect();
        return false;
    }
    m_configured = true;
    m_lastSettingsError.clear();
    QString why;
    const std::optional<SerialLine> line = serialLineFor(settings, &why);
    if (!line) {
        // Settings are read once; until the service starts again with better ones, the line stays closed.
        emit logLine(u("串口设置不正确，不打开串口: %1").arg(why));
        m_portStartFailure = why;
        return true;
    }
    m_portStartFailure = m_port.open(*line);
    return true;
}

void KestromService::WaiterOnDutyTimerTimer()
{
    if (!ensureDatabase())
        return;
    if (!m_configured) {
        QString error;
        if (!loadSettings(&error))
            return;
    }
    // Rows worked off while the line is down would lose their commands: they wait. So do they
    // while the line has not yet sent what it was given.
    if (!m_port.isOpen() || !m_port.drained())
        return;
    try {
        ControlLine line;
        line.send = [this](const QString &row, int index, const QString &command) { return sendRowCommand(row, index, command); };
        line.alreadySent = [this](const QString &row) { return alreadySent(row); };
        line.drained = [this] { return m_port.waitDrained(); };
        line.marked = [this](const QString &row) { m_sent.removeIf([&row](const SentCommand &c) { return c.row == row; }); };
        const PollResult r = ControlTable::PollControlTable(m_dm.AdoConn(), line, [this](const QString &text) { emit logLine(text); });
        m_lastPollError.clear();
        if (r.interrupted && !m_portRefused) {
            m_portRefused = true;
            emit logLine(u("串口不接受命令，余下的房间事件待串口恢复后发送"));
        }
    } catch (const DbError &e) {
        const QString why = e.message();
        if (why != m_lastPollError)
            emit logLine(u("数据库操作失败: %1").arg(why));
        m_lastPollError = why;
        reconnect();
    } catch (const std::exception &e) {
        // Whatever else goes wrong, the next tick polls again.
        emit logLine(u("处理房间事件出错: %1").arg(QString::fromStdString(e.what())));
    }
}

bool KestromService::SendText(const QString &text)
{
    emit commandSent(text);
    return m_port.send(RoomCommands::toLine(text));
}

bool KestromService::sendRowCommand(const QString &row, int index, const QString &command)
{
    if (!SendText(command))
        return false;
    m_sent.append({row, index, m_port.queuedTotal()});
    return true;
}

int KestromService::alreadySent(const QString &row) const
{
    int n = 0;
    for (const SentCommand &c : m_sent)
        n += c.row == row ? 1 : 0;
    return n;
}
