#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>


// Where a record reached the parser from.
enum class RecordSource { Serial, Tcp, Test, Feed };

// "serial", "tcp", "test", "feed"
QString recordSourceName(RecordSource source);
// The source named so; Feed for a name it does not know.
RecordSource recordSourceFromName(const QString &name);

// Records that could not be cut, rated or posted, and records whose posting waits for the end
// of the night audit, kept in Tel_HuaDanError until they are taken again. A record that fails
// again is kept in a new row. Every failure is a DbError.
class KeptRecords
{
public:
    struct Row
    {
        qint64 errorId = 0;
        QString command;
        QString reason;
        QString source;
        QString createDate;
        bool nightAudit = false;
    };

    enum class Which {
        All,         // every record not taken again yet
        NightAudit,  // only those held back by the night audit
        Unavailable, // only those whose reason begins with the given prefix
    };

    explicit KeptRecords(const QSqlDatabase &db);

    // Keeps a record with its reason; CreateDate is `now` as "yyyy-mm-dd HH:mm". nightAudit
    // marks a record held back by the night audit rather than failed.
    void keep(const QString &command, const QString &reason, RecordSource source, const QDateTime &now, bool nightAudit = false);
    void keep(const Row &row);

    // The rows not taken again yet, oldest first.
    QList<Row> waiting(Which which = Which::All, const QString &reasonPrefix = {}) const;

    // Marks a row taken again. False when it had been taken already.
    bool claim(qint64 errorId);

private:
    QSqlDatabase m_db;
};
