#include "GathrenService.h"

#include "CollectorCore.h"
#include "Config.h"
#include "Gbk.h"
#include "KeptRecords.h"
#include "PubDM.h"
#include "RecordText.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/SqlQuery.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpSocket>

#include <cstdio>
#include <unistd.h>

namespace {

// How long the records of the other connections are waited for before a sync.
constexpr int kGatherMicroseconds = 200;

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QString messageOf(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    if (const auto *cut = dynamic_cast<const RecordCutError *>(&e))
        return cut->message();
    if (const auto *spool = dynamic_cast<const SpoolError *>(&e))
        return spool->message();
    return QString::fromUtf8(e.what());
}

} // namespace

GathrenService::GathrenService(TPubDM &dm, Options options, QObject *parent)
    : QObject(parent)
    , m_dm(dm)
    , m_options(std::move(options))
    , m_spool(m_options.spoolDirectory)
{
    m_postingThread.setObjectName(QStringLiteral("gathren-posting"));
    m_tcp.setIdleSeconds(m_options.idleSeconds);
    connect(&m_tcp, &TcpLink::logLine, &m_log, &ServiceLog::append);
    connect(&m_tcp, &TcpLink::recordRead, this, &GathrenService::onTcpRecord);
    connect(&m_tcp, &TcpLink::incompleteRecord, this, &GathrenService::onTcpIncomplete);
    connect(&m_serial, &SerialLink::pieceReceived, this, &GathrenService::onSerialPiece);
    connect(&m_serial, &SerialLink::logLine, &m_log, &ServiceLog::append);
    m_waitWatch.setInterval(1000);
    connect(&m_waitWatch, &QTimer::timeout, this, &GathrenService::watchPostingWait);
}

GathrenService::~GathrenService()
{
    stop();
}

void GathrenService::note(NoteKind kind, const QString &text)
{
    emit message(kind, text);
}

GathrenService::Start GathrenService::FormCreate()
{
    // 1. Client table, receive counter and accumulator start empty.
    m_framing.clear();
    const QSqlDatabase db = m_dm.AdoConn();
    Start result = Start::Running;
    try {
        // 2, 3. The telephone charge type of the folio and the journal.
        ReadTelephoneChargeType(db);
        SqlQuery(db, QStringLiteral("select * from Tel_LsHuaDan where 1=2"), QStringLiteral("opening the call journal")).exec();
        // 4-7. Tel_Config and the column rule of the PBX model.
        m_settings = ReadServiceSettings(db);
        m_framing = ReceiveFraming(m_settings.eventsPerRecord);
        if (!m_settings.rule) {
            note(NoteKind::Error, columnRuleMissingMessage());
            emit endRequested();
            result = Start::End;
        }
        // 8. Business date, shift and debug switch.
        m_businessDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        m_banCiName = ReadIniValue(QStringLiteral("Report"), QStringLiteral("BanCiName"));
        m_debug = ReadIniValue(QStringLiteral("Report"), QStringLiteral("isDebugMode"));
        // 9. The port values, for the operator who debugs the link.
        if (debugMode()) {
            note(NoteKind::Information, u("端口号：") + m_settings.portName.trimmed() + QLatin1Char('\r') + u("波特率：")
                                            + QString::number(m_settings.baudRate) + QLatin1Char('\r') + u("奇偶验证：")
                                            + QString::number(m_settings.parityIndex) + QLatin1Char('\r') + u("数据位：")
                                            + QString::number(m_settings.dataBitsIndex) + QLatin1Char('\r') + u("停止位：")
                                            + QString::number(m_settings.stopBitsIndex));
        }
        // 10. The hotel record.
        SqlQuery(db, QStringLiteral("Select * FROM HR_Corp"), QStringLiteral("opening the hotel record")).exec();
        // 11. The notification icon.
        emit trayIconWanted();
        // 12. The PBX link.
        openLink();
    } catch (const SpoolError &e) {
        // Without a spool no record can be taken: the service cannot go on.
        m_log.append(u("暂存文件无法打开,服务无法接收话单,程序退出: ") + e.message());
        note(NoteKind::Error, e.message());
        return Start::NoSpool;
    } catch (const std::exception &e) {
        // The failing step is reported; the later steps are skipped.
        note(NoteKind::Error, messageOf(e));
        if (result == Start::Running)
            result = Start::StepFailed;
    }
    // Whatever happened above, the test line and the raw-record worker work. The posting side
    // starts once the spool is open, and finds the records an earlier run left in it.
    createWorker();
    return result;
}

void GathrenService::createWorker()
{
    if (m_worker)
        return;
    CollectorHooks hooks;
    // The posting side's answers to the PBX and its messages go out on this thread.
    hooks.serialWrite = [this](const QByteArray &bytes) {
        QMetaObject::invokeMethod(this, [this, bytes] { m_serial.write(bytes); }, Qt::QueuedConnection);
        return true;
    };
    hooks.nightAuditStarted = [this](const QString &text) {
        QMetaObject::invokeMethod(this, [this, text] { note(NoteKind::Warning, text); }, Qt::QueuedConnection);
    };
    hooks.pendingReadFailed = [this](const QString &text) {
        QMetaObject::invokeMethod(this, [this, text] { note(NoteKind::Error, text); }, Qt::QueuedConnection);
    };
    PostingWorker::Setup setup;
    setup.database = m_dm.mainSettings();
    setup.waits.lockSeconds = m_options.dbWaitSeconds;
    setup.waits.statementSeconds = m_options.dbWaitSeconds;
    setup.settings = m_settings;
    setup.workerIntervalMs = m_options.workerIntervalMs;
    setup.firstPauseMs = m_options.spoolRetryMs;
    m_worker = new PostingWorker(std::move(setup), m_spool, m_log, std::move(hooks));
    m_worker->moveToThread(&m_postingThread);
    connect(m_worker, &PostingWorker::failure, this, [this](const QString &text) { note(NoteKind::Error, text); });
    connect(this, &GathrenService::spoolGrew, m_worker, &PostingWorker::spoolGrew);
    m_postingThread.start();
    QMetaObject::invokeMethod(m_worker, &PostingWorker::start, Qt::QueuedConnection);
    if (m_options.dbWaitSeconds > 0)
        m_waitWatch.start();
}

void GathrenService::watchPostingWait()
{
    const qint64 since = m_worker ? m_worker->waitingSince() : 0;
    if (since == 0) {
        if (m_nextWaitReport > 0)
            m_log.append(u("数据库已响应,话单继续写入"));
        m_nextWaitReport = 0;
        return;
    }
    const qint64 waited = (PostingWorker::steadyMs() - since) / 1000;
    if (waited < m_options.dbWaitSeconds || (m_nextWaitReport > 0 && waited < m_nextWaitReport))
        return;
    m_log.append(u("数据库已%1秒无响应(DbWaitSeconds=%2),话单照常接收并暂存在本地,数据库响应后写入")
                     .arg(waited)
                     .arg(m_options.dbWaitSeconds));
    m_nextWaitReport = waited + 60;
}

void GathrenService::openLink()
{
    // The spool comes first: a link whose records could not be kept is not opened.
    if (!m_spoolOpen) {
        const int damaged = m_spool.open();
        m_spoolOpen = true;
        if (damaged > 0)
            m_log.append(u("暂存文件中有%1行已损坏,已略去: %2").arg(damaged).arg(m_spool.filePath()));
        if (!m_spool.compactionFailure().isEmpty())
            m_log.append(u("暂存文件无法整理(磁盘空间不足?),按原样使用: ") + m_spool.compactionFailure());
        if (!m_spool.isEmpty()) {
            m_log.append(u("暂存文件中有%1张话单待写入数据库").arg(m_spool.size()));
            emit spoolGrew();
        }
    }
    if (m_settings.portName == QStringLiteral("TCP/IP")) {
        if (m_settings.listenPort <= 0 || m_settings.listenPort > 65535)
            throw std::runtime_error(u("侦听端口不正确: %1").arg(m_settings.listenPort).toStdString());
        const QString failure = m_tcp.listen(static_cast<quint16>(m_settings.listenPort));
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        m_link = Link::Tcp;
        return;
    }
    QString error;
    const std::optional<SerialLine> serial = SerialLineFromIndexes(m_settings.portName, m_settings.baudRate, m_settings.parityIndex,
                                                                   m_settings.dataBitsIndex, m_settings.stopBitsIndex, &error);
    if (!serial)
        throw std::runtime_error(error.toStdString());
    const QString failure = m_serial.open(*serial);
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    m_link = Link::Serial;
    m_log.append(u("串口已打开: %1 (%2) %3").arg(serial->portName, serial->device).arg(m_settings.baudRate));
}

void GathrenService::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_waitWatch.stop();
    // What arrived is kept and answered while the connections are still open.
    keepArrivals();
    try {
        // Closing the serial line delivers what it still collected; that record is kept.
        if (m_link == Link::Serial)
            m_serial.close();
        else if (m_link == Link::Tcp)
            m_tcp.close();
    } catch (const std::exception &) {
    }
    m_link = Link::None;
    keepArrivals(); // the serial line's last record
    if (m_worker) {
        PostingWorker *worker = m_worker;
        QMetaObject::invokeMethod(
            worker,
            [worker] {
                worker->finish();
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        // The record in hand is finished; a database that does not answer is not waited for.
        if (!m_postingThread.wait(QDeadlineTimer((m_options.dbWaitSeconds + 5) * 1000))) {
            m_log.append(u("数据库无响应,未写入的话单留在暂存文件中,下次启动时写入"));
            m_spool.close();
            std::fflush(stdout);
            ::_exit(0);
        }
        delete m_worker;
        m_worker = nullptr;
    }
    m_spool.close();
}

void GathrenService::SpeedButton1Click(const QString &line)
{
    if (!m_worker)
        return;
    PostingWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, line] { worker->testLine(line); }, Qt::QueuedConnection);
}

void GathrenService::spool(RecordSpool::Kind kind, const QByteArray &record, qintptr handle, const QByteArray &ack)
{
    m_arrivals.append({{kind, record}, handle, ack});
    if (m_keepQueued)
        return;
    // Queued behind what the event loop has in hand now: the records read on the other
    // connections in this pass join the same sync.
    m_keepQueued = true;
    QMetaObject::invokeMethod(this, &GathrenService::keepArrivals, Qt::QueuedConnection);
}

void GathrenService::keepArrivals()
{
    // With several connections open, the records the other connections are sending this very
    // moment join the sync, for a fraction of what a sync takes at most.
    const int connections = m_link == Link::Tcp ? m_tcp.clients().inUseCount() : 0;
    if (!m_gathering && !m_stopped && connections > 1 && m_arrivals.size() < connections) {
        m_gathering = true;
        m_keepQueued = true; // the records read meanwhile only join the list
        // The connections are read directly, not through the event loop: nothing else (a
        // message box, say) may run while records wait for their sync.
        const QDeadlineTimer moment{std::chrono::microseconds(kGatherMicroseconds)};
        while (!m_stopped && m_arrivals.size() < connections && !moment.hasExpired()) {
            for (int i = 0; i < ClientTable::kSlots; ++i) {
                const QPointer<QTcpSocket> socket = m_tcp.clients().slot(i).connection;
                if (socket && socket->state() == QAbstractSocket::ConnectedState)
                    socket->waitForReadyRead(0);
            }
        }
        m_gathering = false;
    }
    m_keepQueued = false;
    const QList<Arrival> arrivals = std::exchange(m_arrivals, {});
    if (arrivals.isEmpty())
        return;
    QList<RecordSpool::Arrival> records;
    records.reserve(arrivals.size());
    for (const Arrival &a : arrivals)
        records.append(a.record);
    try {
        m_spool.keepAll(records);
    } catch (const std::exception &e) {
        // Not acknowledged: the PBX sends them again.
        for (const Arrival &a : arrivals)
            m_log.append(u("话单暂存失败,未应答,交换机将重发: ") + messageOf(e) + u(": ") + StorableRecordText(fromGbk(a.record.record)));
        return;
    }
    emit spoolGrew();
    for (const Arrival &a : arrivals) {
        if (!a.ack.isEmpty())
            m_tcp.sendTo(a.handle, a.ack);
    }
}

void GathrenService::onTcpRecord(qintptr handle, const QByteArray &bytes)
{
    if (m_stopped)
        return;
    m_log.clearIfFull();
    m_log.append(StorableRecordText(fromGbk(bytes)));
    const QByteArray record = TrimRecordBytes(bytes);
    // Synced to the spool before the PBX hears that it was taken.
    spool(RecordSpool::Kind::Tcp, record, handle, TcpAcknowledgement(AcknowledgementSequence(fromGbk(record))));
}

void GathrenService::onTcpIncomplete(qintptr, const QByteArray &piece)
{
    if (m_stopped)
        return;
    spool(RecordSpool::Kind::Incomplete, TrimRecordBytes(piece));
}

void GathrenService::onSerialPiece(const QByteArray &piece)
{
    const ReceiveFraming::Step step = m_framing.add(piece);
    if (debugMode())
        note(NoteKind::Information, ReceiveDebugMessage(m_framing.eventsPerRecord(), step.counter, step.accumulated));
    if (!step.record)
        return;
    // One event per record: a burst holding several lines holds several records.
    const QList<QByteArray> records = m_framing.eventsPerRecord() == 1 ? SplitRecordLines(*step.record) : QList<QByteArray>{*step.record};
    for (const QByteArray &record : records)
        spool(RecordSpool::Kind::Serial, record);
}
