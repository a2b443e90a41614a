#pragma once

#include "ReceiveFraming.h"
#include "RecordSpool.h"
#include "SerialLink.h"
#include "ServiceLog.h"
#include "ServiceSettings.h"
#include "TcpLink.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class CollectorCore;
class TPubDM;

// Gathren's work without a window: the start-up sequence, the PBX link (serial line or TCP
// listener), the raw-record worker, and the spool that keeps every record the PBX handed over
// while the database does not take it.
//
// No accepted record is lost: a TCP record is acknowledged only once it is in the database
// (posted, or kept as a failure) or synced to the spool; a serial record is in the raw-record
// table or in the spool. While the spool holds records, every new record joins them there,
// so that the database receives them in the order they arrived; the spool is worked off as
// soon as the database answers again.
//
// Everything it has to say goes to the service log; what the window shows in a message box
// comes out of `message` (the headless run writes it to the log as well).
class GathrenService : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString spoolDirectory;       // where the spool file lies
        int workerIntervalMs = 1000;  // the raw-record worker
        int spoolRetryMs = 500;       // how often to try the database while the spool holds records
    };

    enum class NoteKind { Information, Warning, Error };

    enum class Start {
        Running,    // every step done
        StepFailed, // a step failed: reported, the later steps skipped, the service runs on
        End,        // no column rule for the PBX model: the program ends
    };

    GathrenService(TPubDM &dm, Options options, QObject *parent = nullptr);
    ~GathrenService() override;

    // The start-up sequence. The one-second worker and the test line work whatever it returns.
    Start FormCreate();

    // Ends the service: the record in hand is finished, the link closed, the spool closed.
    void stop();

    // The service window's test line, processed like a received record.
    void SpeedButton1Click(const QString &line);

    ServiceLog &log() { return m_log; }
    const ServiceSettings &settings() const { return m_settings; }
    CollectorCore *core() { return m_core.get(); }
    QString businessDate() const { return m_businessDate; }
    QString banCiName() const { return m_banCiName; }
    bool debugMode() const { return m_debug == QStringLiteral("y"); }

    bool tcpListening() const { return m_tcp.isListening(); }
    quint16 tcpPort() const { return m_tcp.port(); }
    bool serialOpen() const { return m_serial.isOpen(); }
    const ClientTable &clients() const { return m_tcp.clients(); }
    qsizetype spooled() const { return m_spool.size(); }

signals:
    // A message box for the operator (modal in the window).
    void message(GathrenService::NoteKind kind, const QString &text);
    // Step 11 of the start-up: the notification icon.
    void trayIconWanted();
    // The program is to end (no column rule).
    void endRequested();

private:
    enum class Link { None, Tcp, Serial };

    void note(NoteKind kind, const QString &text);
    void createCore();
    void openLink();
    void onTcpRecord(qintptr handle, const QByteArray &text);
    void onSerialPiece(const QByteArray &piece);
    void storeSerial(const QByteArray &record);
    // Keeps a record in the spool; false (logged) when even that failed.
    bool spool(RecordSpool::Kind kind, const QByteArray &record);
    void workOffSpool();
    // Hands one spooled record to the database; false when the database did not take it.
    bool takeSpooled(const RecordSpool::Entry &entry);
    // Marks taken the failures the core wrote for records that the spool posts itself.
    void releaseShadowed();
    bool databaseAnswers();
    bool reconnect();
    void timerTick();

    TPubDM &m_dm;
    Options m_options;
    ServiceLog m_log;
    ServiceSettings m_settings;
    std::unique_ptr<CollectorCore> m_core;
    TcpLink m_tcp;
    SerialLink m_serial;
    ReceiveFraming m_framing;
    RecordSpool m_spool;
    QTimer m_worker;
    QTimer m_spoolTimer;
    Link m_link = Link::None;
    QString m_businessDate;
    QString m_banCiName;
    QString m_debug = QStringLiteral("n");
    // Records in the spool whose failure the core also holds, to be written as kept rows
    // while the database was away.
    QStringList m_shadowed;
    bool m_spoolOpen = false;
    bool m_stopped = false;
    bool m_workingOff = false;
};
