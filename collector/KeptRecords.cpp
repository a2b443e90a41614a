/*
 * Keeps records that were not posted as rows of Tel_HuaDanError and hands them back for another
 * attempt. keep writes a new row marked not yet retried. waiting reads the unretried rows in
 * ErrorID order, optionally filtered. claim sets one row to retried with a conditional update, so
 * only one of two readers that saw the same row wins it.
 */
#include "KeptRecords.h"

#include "db/SqlQuery.h"

QString recordSourceName(RecordSource source)
{
    switch (source) {
    case RecordSource::Serial:
        return QStringLiteral("serial");
    case RecordSource::Tcp:
        return QStringLiteral("tcp");
    case RecordSource::Test:
        return QStringLiteral("test");
    case RecordSource::Feed:
        return QStringLiteral("feed");
    }
    // Reached only for a value outside the four enumerators, which is then written as feed.
    return QStringLiteral("feed");
}

RecordSource recordSourceFromName(const QString &name)
{
    // Any name the switch does not produce, the empty name included, falls through to Feed.
    for (RecordSource s : {RecordSource::Serial, RecordSource::Tcp, RecordSource::Test, RecordSource::Feed}) {
        if (recordSourceName(s) == name)
            return s;
    }
    return RecordSource::Feed;
}

KeptRecords::KeptRecords(const QSqlDatabase &db)
    : m_db(db)
{
}

void KeptRecords::keep(const QString &command, const QString &reason, RecordSource source, const QDateTime &now, bool nightAudit)
{
    // errorId stays 0 because the INSERT names no ErrorID column, so the table gives the row its
    // id.
    keep(Row{0, command, reason, recordSourceName(source), now.toString(QStringLiteral("yyyy-MM-dd HH:mm")), nightAudit});
}

void KeptRecords::keep(const Row &row)
{
    SqlQuery q(m_db,
               QStringLiteral("INSERT INTO Tel_HuaDanError (Command, Reason, Source, CreateDate, isNightAudit, isRetried) "
                              "VALUES (:c, :r, :s, :d, :a, :n)"),
               QStringLiteral("keeping a record that was not posted"));
    q.bind(QStringLiteral(":c"), row.command)
        .bind(QStringLiteral(":r"), row.reason)
        .bind(QStringLiteral(":s"), row.source)
        .bind(QStringLiteral(":d"), row.createDate)
        .bind(QStringLiteral(":a"), row.nightAudit ? QStringLiteral("y") : QStringLiteral("n"))
        .bind(QStringLiteral(":n"), QStringLiteral("n"))
        .exec();
}

QList<KeptRecords::Row> KeptRecords::waiting(Which which, const QString &reasonPrefix) const
{
    QString sql = QStringLiteral("SELECT ErrorID, Command, Reason, Source, CreateDate, isNightAudit FROM Tel_HuaDanError WHERE isRetried = :n");
    if (which == Which::NightAudit)
        sql += QStringLiteral(" AND isNightAudit = :y");
    if (which == Which::Unavailable)
        sql += QStringLiteral(" AND isNightAudit = :a AND Reason LIKE :p");
    sql += QStringLiteral(" ORDER BY ErrorID");
    SqlQuery q(m_db, sql, QStringLiteral("reading the kept records"));
    q.bind(QStringLiteral(":n"), QStringLiteral("n"));
    if (which == Which::NightAudit)
        q.bind(QStringLiteral(":y"), QStringLiteral("y"));
    if (which == Which::Unavailable) {
        QString pattern = reasonPrefix;
        // % and _ are dropped from the prefix, so the trailing % is the pattern's only wildcard.
        pattern.remove(QLatin1Char('%')).remove(QLatin1Char('_'));
        q.bind(QStringLiteral(":a"), QStringLiteral("n")).bind(QStringLiteral(":p"), pattern + QLatin1Char('%'));
    }
    q.exec();
    QList<Row> rows;
    while (q.next()) {
        rows.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                     q.value(5).toString() == QStringLiteral("y")});
    }
    return rows;
}

bool KeptRecords::claim(qint64 errorId)
{
    SqlQuery q(m_db, QStringLiteral("UPDATE Tel_HuaDanError SET isRetried = :y WHERE ErrorID = :id AND isRetried = :n"),
               QStringLiteral("taking a kept record again"));
    q.bind(QStringLiteral(":y"), QStringLiteral("y")).bind(QStringLiteral(":id"), errorId).bind(QStringLiteral(":n"), QStringLiteral("n")).exec();
    // This is 0 when the id is unknown or another claim set isRetried first.
    return q.rowsAffected() > 0;
}
