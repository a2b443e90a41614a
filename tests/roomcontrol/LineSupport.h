#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// A pair of connected pseudo-terminals made by socat: what is written to one end can be read
// at the other. The service opens one end as its serial port, the test plays the PBX on the
// other.
class PtyPair
{
public:
    // Names the two ends inside dir; they exist only while the pair runs. The names are unique,
    // as the serial port's lock file is named after the device's file name.
    explicit PtyPair(const QString &dir);
    ~PtyPair();

    QString servicePath() const { return m_a; }
    QString pbxPath() const { return m_b; }

    // Starts socat and opens the PBX end; false with the reason in error.
    bool start(QString *error);
    void stop();
    // Lets another program (the PBX simulator) have the PBX end.
    void closePbxEnd();

    // Reads at the PBX end until `size` bytes have arrived or the deadline passes.
    QByteArray read(qsizetype size, int msecs);
    // Reads what arrives within msecs (for checking that nothing arrives).
    QByteArray readFor(int msecs);
    bool write(const QByteArray &bytes);

private:
    QString m_a;
    QString m_b;
    QProcess m_socat;
    int m_fd = -1;
};

// A kestrom process run headless, as systemd runs it.
class KestromProcess
{
public:
    KestromProcess(const QString &configDir, const QString &runtimeDir);
    ~KestromProcess();

    void start(const QStringList &extraArgs = {});
    // Waits until the standard output holds text; false at the deadline.
    bool waitForOutput(const QString &text, int msecs);
    // Stops it with the signal and returns its exit code (-1 when it did not end in time).
    int stop(int signalNumber = 15);
    bool running() const;
    QString output();
    QString errors();
    QProcess &process() { return m_process; }

private:
    void collect();

    QString m_configDir;
    QProcess m_process;
    QString m_output;
    QString m_errors;
};

// Polls condition until it holds or the deadline passes, running the event loop meanwhile.
bool waitUntil(const std::function<bool()> &condition, int msecs);

// The environment of a child that has no display.
QProcessEnvironment childEnvironment(const QString &runtimeDir);
