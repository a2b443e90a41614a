#pragma once

#include "Config.h"
#include "PtyPair.h"
#include "TestDb.h"
#include "Wait.h"

#include <QByteArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <optional>

// Test failures show texts as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value);
    ~ScopedEnv();

private:
    const char *m_name;
    std::optional<QByteArray> m_old;
};

// A TCP port nobody listens on right now.
quint16 freeTcpPort();

// Record i of the demo PBX's layout ("8201 02087654321   2024/05/14 09:30:05 00:02:41"):
// every i is a different call (its start moves on by 97 seconds), extensions 8201 to 8210.
QByteArray demoRecord(int i);
// What gathren answers to every demo record: they all dial 02087654321, whose characters 9 to
// 11 of the record are "876".
inline const QByteArray kDemoAcknowledgement = "R101001387701";

// The demo hotel on a fresh database: the installation rows, the demo data, and the PBX
// configuration pointed at a free TCP port (or at a serial port).
class DemoHotel
{
public:
    explicit DemoHotel(DbType type);

    QSqlDatabase db() const { return m_db->db(); }
    TestDb &testDb() { return *m_db; }
    QString configDir() const { return m_db->configDir(); }
    quint16 port() const { return m_port; }

    // Sets columns of the Tel_Config row.
    void setConfig(const QVariantMap &values);
    // Maps a port name to a device in [Ports] of Morvath.ini.
    void mapPort(const QString &portName, const QString &device);

    qint64 journalRows() const;
    // Waits until the journal holds at least n rows (posting follows the acknowledgement).
    bool waitJournal(qint64 n, int msecs = 20000) const;
    // Sets a key of Morvath.ini (GBK).
    void setIni(const QByteArray &section, const QByteArray &key, const QByteArray &value);
    // Calls journaled more than once (extension, date, time); empty when none is.
    QStringList repeatedCalls() const;
    // The journal's calls as "extension date time", in the order they were journaled.
    QStringList journaledCalls() const;
    // Stays whose telephone item does not hold the sum of their journaled calls.
    QStringList folioMismatches() const;
    qint64 rawRows() const;

private:
    std::unique_ptr<TestDb> m_db;
    quint16 m_port = 0;
};

// The start of a call record as the journal names it: "8201 2024-05-14 09:30:05".
QString callKey(const QByteArray &record);

// A gathren process run headless, as systemd runs it.
class GathrenProcess
{
public:
    GathrenProcess(const QString &configDir, const QString &workDir);
    ~GathrenProcess();

    void start(const QStringList &extraArgs = {});
    // Sets a variable of the process's environment for the next start.
    void setEnv(const QString &name, const QString &value);
    bool waitForOutput(const QString &text, int msecs);
    // Waits until the standard output holds text at least n times.
    bool waitForCount(const QString &text, qsizetype n, int msecs);
    // How often the standard output holds text so far.
    qsizetype count(const QString &text);
    // Waits for the TCP listener to be open.
    bool waitListening(int msecs = 10000);
    // Stops with the signal; returns the exit code (-1 when it did not end in time or crashed).
    int stop(int signalNumber = 15);
    void kill();
    bool waitFinished(int msecs);
    bool running() const;
    int exitCode() const { return m_process.exitCode(); }
    QString output();
    QString errors();
    QString spoolDir() const;
    QString lockDir() const;

private:
    void collect();

    QString m_configDir;
    QString m_workDir;
    QProcess m_process;
    QString m_output;
    QString m_errors;
};

// The PBX end of a TCP connection to gathren.
class PbxClient
{
public:
    bool connectTo(quint16 port, int msecs = 5000);
    // Sends one record as one write and reads its acknowledgement: the bytes that arrive
    // until answerSize bytes are there or the deadline passes.
    QByteArray send(const QByteArray &record, int msecs = 10000, qsizetype answerSize = kDemoAcknowledgement.size());
    bool write(const QByteArray &bytes);
    QByteArray readFor(qsizetype size, int msecs);
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

// Writes one burst at the PBX end of the serial line and waits until gathren has taken it as a
// receive event of its own, so that the next burst cannot join it. Gathren logs every receive
// event with isDebugMode "y" in [Report] of Morvath.ini.
bool sendBurst(PtyPair &pty, GathrenProcess &gathren, const QByteArray &bytes, int msecs = 10000);

// A PostgreSQL cluster of the test's own, so that the test can stop the server under a
// running gathren and start it again with its data.
class PgCluster
{
public:
    PgCluster();
    ~PgCluster();

    // Whether the server programs are installed.
    static bool available();

    // Creates and starts the cluster; false with the reason in error.
    bool start(QString *error);
    // Stops the server (connections are cut) and starts it again on the same port.
    bool stopServer(QString *error);
    bool startServer(QString *error);
    // Stops (SIGSTOP) or continues every process of the server: a server that hangs.
    bool freeze(QString *error);
    bool thaw(QString *error);
    // "host:port:user", as MORVATH_TEST_PG names a server.
    QString address() const { return m_address; }

private:
    bool pgCtl(const QStringList &args, QString *error);
    bool signalServer(int signalNumber, QString *error);

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_address; // host:port:user
    int m_port = 0;
};
