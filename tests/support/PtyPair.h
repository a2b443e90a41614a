#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// A pair of connected pseudo-terminals made by socat: what is written to one end can be read
// at the other. The service (gathren, kestrom) opens one end as its serial port, the test
// plays the PBX on the other.
class PtyPair
{
public:
    // Names the two ends inside dir; they exist only while the pair runs. The names are unique,
    // as a serial port's lock file is named after the device's file name.
    explicit PtyPair(const QString &dir);
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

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
