#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// pbxsim's sending side: records from a file or generated in a layout, sent to the collector
// on a TCP connection (each acknowledgement checked) or on a serial line.

// send (--tcp HOST:PORT | --device DEV) (--file FILE | --generate N) [options]
int runSend(const QStringList &args);
// generate N [layout options]: prints the generated records, one per line.
int runGenerate(const QStringList &args);

extern const char *const kSendHelp;

// What the collector answers on TCP to a record, worked out here independently of the
// collector: "R1010013", the characters 9 to 11 of the record plus one (three digits at
// least) or as they stand when they are no number, and "01".
QByteArray ExpectedTcpAcknowledgement(const QByteArray &record);

// Generated records: record i is made of the i-th extension, number, start and duration of
// the lists below, put into the layout. Placeholders: {ext}, {number}, {start:FORMAT},
// {end:FORMAT} (FORMAT as Qt date-times, e.g. yyyy/MM/dd HH:mm:ss), {duration} (the call time
// as hh:mm:ss), {seconds}, {seq} (the record number from 0); {name,W} pads to width W, to the
// right for a negative W.
struct RecordLayout
{
    QString layout = QStringLiteral("{ext} {number,-14}{start:yyyy/MM/dd HH:mm:ss} {duration}");
    QStringList extensions{QStringLiteral("8201")};
    QStringList numbers{QStringLiteral("02087654321")};
    QDateTime start = QDateTime(QDate(2024, 5, 14), QTime(9, 30, 5));
    int stepSeconds = 97;

    QString record(int i) const;
};

// "8201-8205,8301" as the list of its numbers; nothing for a malformed list.
QStringList ExpandList(const QString &text, QString *error);
