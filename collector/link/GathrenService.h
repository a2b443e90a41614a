#pragma once

#include "PostingWorker.h"
#include "ReceiveFraming.h"
#include "RecordSpool.h"
#include "SerialLink.h"
#include "ServiceLog.h"
#include "ServiceSettings.h"
#include "TcpLink.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <memory>

class TPubDM;

// Gathren's work without a window: the start-up sequence, the PBX link (serial line or TCP
// listener), and the two sides of the service:
//
// - receiving, on the main thread: the links, the framing of records, the spool, and the
//   acknowledgements. Every record is synced to the spool before the PBX hears that it was
//   taken; nothing here waits for the database. The records that arrive in one pass of the
//   event loop, on every connection and the serial line, are synced together, once, and then
//   each is acknowledged.
// - posting, on a thread of its own (PostingWorker): the spool is handed to the database in
//   the order the records arrived, and the raw-record table is worked off every second.
//
// No accepted record is lost: a record leaves the spool only once its outcome is in the
// database; a database that is locked, away or does not answer only makes the spool longer.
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
        int spoolRetryMs = 500;       // the first pause before the database is tried again
        int dbWaitSeconds = 30;       // the longest wait of one statement of the posting side
        int idleSeconds = TcpLink::kDefaultIdleSeconds; // a TCP connection silent this long is closed
    };

    enum class NoteKind { Information, Warning, Error };

    enum class Start {
        Running,    // every step done
        StepFailed, // a step failed: reported, the later steps skipped, the service runs on
        End,        // no column rule for the PBX model: the program ends
        NoSpool,    // the spool cannot be opened: no record could be kept, the program ends
                    // (non-zero, so that the service manager starts it again)
    };

    GathrenService(TPubDM &dm, Options options, QObject *parent = nullptr);
    ~GathrenService() override;

    // The start-up sequence. The one-second worker and the test line work whatever it returns.
    Start FormCreate();

    // Ends the service: the link closed, the record in hand finished, the spool closed. When the
    // posting side does not finish in time (a database that does not answer), the records it
    // had not written stay in the spool and the process ends here.
    void stop();

    // The service window's test line, processed like a received record.
    void SpeedButton1Click(const QString &line);

    ServiceLog &log() { return m_log; }
    const ServiceSettings &settings() const { return m_settings; }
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
    // For the posting side: the spool holds new records.
    void spoolGrew();

private:
    enum class Link { None, Tcp, Serial };

    void note(NoteKind kind, const QString &text);
    void createWorker();
    void openLink();
    void onTcpRecord(qintptr handle, const QByteArray &text);
    void onTcpIncomplete(qintptr handle, const QByteArray &piece);
    void onSerialPiece(const QByteArray &piece);
    // A record for the spool: kept with the others of this pass of the event loop, and
    // acknowledged (when ack is not empty, on the TCP connection handle) once they are synced.
    void spool(RecordSpool::Kind kind, const QByteArray &record, qintptr handle = -1, const QByteArray &ack = {});
    // Syncs the records of the pass to the spool and then answers them. When that fails, none
    // of them is acknowledged and each is logged as not kept.
    void keepArrivals();
    // Once a second: a wait of the posting side on the database longer than dbWaitSeconds is
    // logged while it lasts (once a minute), and its end once.
    void watchPostingWait();

    struct Arrival
    {
        RecordSpool::Arrival record;
        qintptr handle = -1;
        QByteArray ack;
    };

    TPubDM &m_dm;
    Options m_options;
    ServiceLog m_log;
    ServiceSettings m_settings;
    TcpLink m_tcp;
    SerialLink m_serial;
    ReceiveFraming m_framing;
    RecordSpool m_spool;
    QThread m_postingThread;
    PostingWorker *m_worker = nullptr;
    Link m_link = Link::None;
    QString m_businessDate;
    QString m_banCiName;
    QString m_debug = QStringLiteral("n");
    QList<Arrival> m_arrivals;
    bool m_keepQueued = false;
    bool m_gathering = false;
    bool m_spoolOpen = false;
    bool m_stopped = false;
    QTimer m_waitWatch;
    qint64 m_nextWaitReport = 0; // seconds of the wait at which it is reported; 0 none reported
};
