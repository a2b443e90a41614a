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
#include <QScopeGuard>
#include <QSqlQuery>

namespace {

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

// How many spooled records one pass hands to the database before the event loop has its turn.
constexpr int kSpoolBatch = 200;

} // namespace

GathrenService::GathrenService(TPubDM &dm, Options options, QObject *parent)
    : QObject(parent)
    , m_dm(dm)
    , m_options(std::move(options))
    , m_spool(m_options.spoolDirectory)
{
    connect(&m_tcp, &TcpLink::logLine, &m_log, &ServiceLog::append);
    connect(&m_tcp, &TcpLink::recordRead, this, &GathrenService::onTcpRecord);
    connect(&m_serial, &SerialLink::pieceReceived, this, &GathrenService::onSerialPiece);
    m_worker.setInterval(m_options.workerIntervalMs);
    connect(&m_worker, &QTimer::timeout, this, &GathrenService::timerTick);
    m_spoolTimer.setInterval(m_options.spoolRetryMs);
    connect(&m_spoolTimer, &QTimer::timeout, this, &GathrenService::workOffSpool);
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
        createCore();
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
    } catch (const std::exception &e) {
        // The failing step is reported; the later steps are skipped.
        note(NoteKind::Error, messageOf(e));
        if (result == Start::Running)
            result = Start::StepFailed;
    }
    // Whatever happened above, the test line and the raw-record worker work.
    createCore();
    m_worker.start();
    return result;
}

void GathrenService::createCore()
{
    if (m_core)
        return;
    CollectorHooks hooks;
    hooks.serialWrite = [this](const QByteArray &bytes) { return m_serial.write(bytes); };
    hooks.nightAuditStarted = [this](const QString &text) { note(NoteKind::Warning, text); };
    hooks.pendingReadFailed = [this](const QString &text) { note(NoteKind::Error, text); };
    hooks.reconnect = [this] { return reconnect(); };
    m_core = std::make_unique<CollectorCore>(m_dm.AdoConn(), m_settings, m_log, std::move(hooks));
    try {
        m_core->poster().load();
    } catch (const std::exception &) {
        // Read again by the first posting.
    }
}

void GathrenService::openLink()
{
    // The spool comes first: a link whose records could not be kept is not opened.
    if (!m_spoolOpen) {
        const int damaged = m_spool.open();
        m_spoolOpen = true;
        if (damaged > 0)
            m_log.append(u("暂存文件中有%1行已损坏,已略去: %2").arg(damaged).arg(m_spool.filePath()));
        if (!m_spool.isEmpty()) {
            m_log.append(u("暂存文件中有%1张话单待写入数据库").arg(m_spool.size()));
            m_spoolTimer.start();
            QTimer::singleShot(0, this, &GathrenService::workOffSpool);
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
    const std::optional<SerialSettings> serial = SerialSettingsFor(m_settings.portName, m_settings.baudRate, m_settings.parityIndex,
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
    m_worker.stop();
    m_spoolTimer.stop();
    try {
        // Closing the serial line delivers what it still collected; that record is kept.
        if (m_link == Link::Serial)
            m_serial.close();
        else if (m_link == Link::Tcp)
            m_tcp.close();
    } catch (const std::exception &) {
    }
    m_link = Link::None;
    m_spool.close();
}

void GathrenService::SpeedButton1Click(const QString &line)
{
    if (!m_core)
        return;
    try {
        m_core->parseRecord(line, RecordSource::Test);
    } catch (const std::exception &e) {
        note(NoteKind::Error, messageOf(e));
    }
}

void GathrenService::timerTick()
{
    if (m_core && !m_stopped)
        m_core->timerTick();
}

bool GathrenService::spool(RecordSpool::Kind kind, const QByteArray &record)
{
    const bool first = m_spool.isEmpty();
    try {
        m_spool.keep(kind, record);
    } catch (const std::exception &e) {
        m_log.append(u("话单暂存失败: ") + messageOf(e));
        return false;
    }
    if (first)
        m_log.append(u("数据库无法写入,话单暂存到本地,数据库恢复后按顺序写入"));
    if (!m_spoolTimer.isActive())
        m_spoolTimer.start();
    return true;
}

void GathrenService::onTcpRecord(qintptr handle, const QByteArray &bytes)
{
    if (m_stopped || !m_core)
        return;
    const QString text = fromGbk(bytes);
    const QByteArray record = TrimRecordBytes(bytes);

    // Records waiting in the spool go first: this one joins them.
    if (!m_spool.isEmpty()) {
        m_log.clearIfFull();
        m_log.append(text);
        if (spool(RecordSpool::Kind::Tcp, record))
            m_tcp.sendTo(handle, TcpAcknowledgement(AcknowledgementSequence(fromGbk(record))));
        return;
    }

    // A failure still held in memory is written first, so that the core's check below sees
    // this record alone.
    if (!m_core->unsaved().isEmpty())
        m_core->flushUnsaved();
    const qsizetype unsavedBefore = m_core->unsaved().size();
    QByteArray acknowledgement;
    try {
        acknowledgement = m_core->receiveTcpText(text);
    } catch (const std::exception &e) {
        // A record that cannot be cut: shown, kept by the core, and not acknowledged.
        note(NoteKind::Error, messageOf(e));
        return;
    }
    if (m_core->unsaved().size() > unsavedBefore) {
        // The database took neither the call nor the failure: the record goes to the spool
        // before the PBX hears that it was taken. The core's copy of the failure is marked
        // taken once it reaches the database, as the spool posts the record itself.
        if (!spool(RecordSpool::Kind::Tcp, record))
            return;
        m_shadowed.append(fromGbk(record));
    }
    m_tcp.sendTo(handle, acknowledgement);
}

void GathrenService::onSerialPiece(const QByteArray &piece)
{
    const ReceiveFraming::Step step = m_framing.add(piece);
    if (debugMode())
        note(NoteKind::Information, ReceiveDebugMessage(m_framing.eventsPerRecord(), step.counter, step.accumulated));
    if (step.record)
        storeSerial(*step.record);
}

void GathrenService::storeSerial(const QByteArray &record)
{
    if (!m_core)
        return;
    if (!m_spool.isEmpty()) {
        spool(RecordSpool::Kind::Serial, record);
        return;
    }
    try {
        m_core->storeSerialRecord(fromGbk(record));
    } catch (const std::exception &) {
        // The raw-record table cannot be written: the spool keeps the record instead.
        spool(RecordSpool::Kind::Serial, record);
    }
}

bool GathrenService::reconnect()
{
    // A server that went away leaves the connection open but dead: open it afresh.
    QSqlDatabase db = m_dm.AdoConn();
    db.close();
    if (!db.open())
        return false;
    if (dbTypeOf(db) == DbType::Sqlite) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    return true;
}

bool GathrenService::databaseAnswers()
{
    QSqlDatabase db = m_dm.AdoConn();
    auto answers = [&db] {
        if (!db.isOpen())
            return false;
        QSqlQuery q(db);
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM Tel_Config")) && q.next();
    };
    return answers() || (reconnect() && answers());
}

void GathrenService::workOffSpool()
{
    if (m_workingOff || m_stopped || !m_core)
        return;
    if (m_spool.isEmpty() && m_shadowed.isEmpty()) {
        m_spoolTimer.stop();
        return;
    }
    m_workingOff = true;
    const auto done = qScopeGuard([this] { m_workingOff = false; });
    if (!databaseAnswers())
        return;
    // The core's failures held in memory reach the database first.
    if (!m_core->flushUnsaved())
        return;
    releaseShadowed();

    int taken = 0;
    while (!m_spool.isEmpty() && taken < kSpoolBatch) {
        if (!takeSpooled(m_spool.front()))
            return;
        try {
            m_spool.popFront();
        } catch (const std::exception &e) {
            m_log.append(u("话单暂存文件写入失败: ") + messageOf(e));
            return;
        }
        ++taken;
    }
    if (!m_spool.isEmpty()) {
        // More to do: let the links have their turn first.
        QTimer::singleShot(0, this, &GathrenService::workOffSpool);
        return;
    }
    if (m_shadowed.isEmpty())
        m_spoolTimer.stop();
    m_log.append(u("暂存话单已全部写入数据库"));
}

void GathrenService::releaseShadowed()
{
    if (m_shadowed.isEmpty())
        return;
    try {
        KeptRecords kept(m_dm.AdoConn());
        const QList<KeptRecords::Row> rows = kept.waiting();
        for (const KeptRecords::Row &row : rows) {
            if (row.source != recordSourceName(RecordSource::Tcp))
                continue;
            const qsizetype i = m_shadowed.indexOf(row.command);
            if (i < 0)
                continue;
            kept.claim(row.errorId);
            m_shadowed.removeAt(i);
        }
    } catch (const std::exception &) {
        // Tried again on the next pass.
    }
}

bool GathrenService::takeSpooled(const RecordSpool::Entry &entry)
{
    const QString record = fromGbk(entry.record);
    if (entry.kind == RecordSpool::Kind::Serial) {
        try {
            m_core->storeSerialRecord(record);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    const qsizetype unsavedBefore = m_core->unsaved().size();
    try {
        m_core->parseRecord(record, RecordSource::Tcp);
    } catch (const std::exception &e) {
        // Acknowledged long ago: the failure is logged (the core keeps the record) rather
        // than shown.
        m_log.append(messageOf(e));
    }
    if (m_core->unsaved().size() > unsavedBefore) {
        // The database went away again: the record stays first in the spool. The copy the
        // core holds is marked taken once it is written.
        m_shadowed.append(record);
        return false;
    }
    return true;
}
