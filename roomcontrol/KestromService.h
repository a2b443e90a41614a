#pragma once

#include "ControlPort.h"
#include "ControlTable.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class TPubDM;

// Kestrom's work, without a window: the room-control line settings from Tel_Config, the
// line to the PBX, and the once-a-second poll of the front desk's command table. Everything it
// has to say comes out of logLine (the window, standard output and the tests read it);
// commandSent and received carry the commands and the PBX's answers.
class KestromService : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        int pollIntervalMs = 1000;
        int portRetryMs = 5000;
    };

    KestromService(TPubDM &dm, const Options &options, QObject *parent = nullptr);
    ~KestromService() override;

    // Start-up: reads the line settings and opens the port, then polls on the timer. Returns
    // the failures the operator should see (they are logged too). A step that failed is
    // tried again on later ticks: the settings once the database answers, the port every
    // retry interval.
    QStringList FormCreate();

    // Ends the service: stops polling, writes what is still queued and closes the port.
    void stop();

    // One tick of the timer: reconnects the database if it dropped, finishes a start-up that
    // failed, and polls the command table while the line is open.
    void WaiterOnDutyTimerTimer();

    bool portOpen() const { return m_port.isOpen(); }
    bool databaseUp() const { return m_dbState == State::Up; }

signals:
    void logLine(const QString &line);
    void commandSent(const QString &command);
    void received(const QByteArray &bytes);

private:
    enum class State { Unknown, Up, Down };

    bool connectionOpen() const;
    bool ensureDatabase();
    void reconnect();
    bool loadSettings(QString *error);
    bool SendText(const QString &text);
    // One command of a pending row for the line; remembered until the row is marked.
    bool sendRowCommand(const QString &row, int index, const QString &command);
    int alreadySent(const QString &row) const;

    TPubDM &m_dm;
    Options m_options;
    ControlPort m_port;
    QTimer m_timer;
    bool m_configured = false;
    bool m_portRefused = false;
    State m_dbState = State::Unknown;
    QString m_lastSettingsError;
    QString m_portStartFailure;
    QString m_lastPollError;
    // The commands of rows not yet marked that were handed to the line: a command is sent once,
    // even when its row stays pending because the line went away before the others left.
    struct SentCommand
    {
        QString row;
        int index = 0;
        qint64 end = 0; // where its bytes end in what the line was handed
    };
    QList<SentCommand> m_sent;
};
