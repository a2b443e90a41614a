/*
 * Writes trimmed serial records into Tel_YsHuaDanTask at most once per distinct text and hands out
 * the unprocessed rows in insertion order. store decides repetition and inserts in one INSERT ...
 * SELECT ... WHERE NOT EXISTS statement, narrowing the candidates through CommandHash when the
 * table has that column. pending and markTaken form a consumer's read-then-mark cycle, in which
 * the conditional update lets only one taker win a row. fillMissingHashes brings rows without a
 * hash into that lookup. Whether the column exists is asked once per object.
 */
#include "RawRecordStore.h"

#include "RecordText.h"
#include "db/Dialect.h"
#include "db/Schema.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <QCryptographicHash>

namespace {

// The operation text handed to both of store's statements.
const QString kOpStore = QStringLiteral("storing a raw record");

} // namespace

RawRecordStore::RawRecordStore(const QSqlDatabase &db)
    : m_db(db)
{
}

QString RawRecordStore::commandHash(const QString &text)
{
    // Hashing the UTF-8 bytes gives the same 40-digit hex digest for the same characters, whatever
    // the database's encoding.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

RawRecordStore::Stored RawRecordStore::store(const QString &record, const QDateTime &now)
{
    const QString command = TrimRecord(record);
    // A record of only blanks is never written, and it is reported as Blank rather than Repeated.
    if (command.isEmpty())
        return Stored::Blank;
    const QString hash = commandHash(command);
    const QString n = QStringLiteral("n");
    const QString created = now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!hasHashColumn()) {
        // A table as an earlier installation made it: the text alone decides.
        SqlQuery insert(m_db,
                        QStringLiteral("INSERT INTO Tel_YsHuaDanTask (Command, isChuLi, CreateDate, iStransfer, isBackup) "
                                       "SELECT :c, :n1, :d, :n2, :n3 WHERE NOT EXISTS (SELECT 1 FROM Tel_YsHuaDanTask WHERE %1)")
                            .arg(Dialect::longTextEquals(dbTypeOf(m_db), QStringLiteral("Command"), QStringLiteral(":c2"))),
                        kOpStore);
        insert.bind(QStringLiteral(":c"), command)
            .bind(QStringLiteral(":n1"), n)
            .bind(QStringLiteral(":d"), created)
            .bind(QStringLiteral(":n2"), n)
            .bind(QStringLiteral(":n3"), n)
            .bind(QStringLiteral(":c2"), command)
            .exec();
        // When no row is inserted, NOT EXISTS found the same text, so the record is a repeat.
        return insert.rowsAffected() == 0 ? Stored::Repeated : Stored::Written;
    }
    // The repetition test and the insert in one statement: the hash finds the candidates
    // through its index, the text decides. Rows another program wrote without a hash are
    // candidates too.
    SqlQuery insert(m_db,
                    QStringLiteral("INSERT INTO Tel_YsHuaDanTask (Command, CommandHash, isChuLi, CreateDate, iStransfer, isBackup) "
                                   "SELECT :c, :h, :n1, :d, :n2, :n3 WHERE NOT EXISTS "
                                   "(SELECT 1 FROM Tel_YsHuaDanTask WHERE (CommandHash = :h2 OR CommandHash IS NULL) AND %1)")
                        .arg(Dialect::longTextEquals(dbTypeOf(m_db), QStringLiteral("Command"), QStringLiteral(":c2"))),
                    kOpStore);
    insert.bind(QStringLiteral(":c"), command)
        .bind(QStringLiteral(":h"), hash)
        .bind(QStringLiteral(":n1"), n)
        .bind(QStringLiteral(":d"), created)
        .bind(QStringLiteral(":n2"), n)
        .bind(QStringLiteral(":n3"), n)
        .bind(QStringLiteral(":h2"), hash)
        .bind(QStringLiteral(":c2"), command)
        .exec();
    // The hash only narrows the search, because the text must also match. A row with an equal hash
    // but different text does not block the insert, and rows with a NULL hash are still compared
    // by text.
    if (insert.rowsAffected() == 0)
        return Stored::Repeated;
    return Stored::Written;
}

QList<RawRecordStore::Pending> RawRecordStore::pending() const
{
    // All matching rows are read into the list before the caller marks any of them.
    SqlQuery q(m_db, QStringLiteral("SELECT OpLsh, Command FROM Tel_YsHuaDanTask WHERE isChuLi = :n ORDER BY OpLsh"),
               QStringLiteral("reading the pending raw records"));
    q.bind(QStringLiteral(":n"), QStringLiteral("n")).exec();
    QList<Pending> rows;
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toString()});
    return rows;
}

bool RawRecordStore::markTaken(qint64 opLsh)
{
    SqlQuery q(m_db, QStringLiteral("UPDATE Tel_YsHuaDanTask SET isChuLi = :y WHERE OpLsh = :id AND isChuLi = :n"),
               QStringLiteral("marking a raw record processed"));
    q.bind(QStringLiteral(":y"), QStringLiteral("y")).bind(QStringLiteral(":id"), opLsh).bind(QStringLiteral(":n"), QStringLiteral("n")).exec();
    return q.rowsAffected() > 0;
}

bool RawRecordStore::hasHashColumn() const
{
    // The answer is cached for the object's lifetime, so a column added after the first call is
    // not seen by this store.
    if (!m_hasHash)
        m_hasHash = Schema::columnsOf(m_db, QStringLiteral("Tel_YsHuaDanTask")).contains(QStringLiteral("CommandHash"));
    return *m_hasHash;
}

int RawRecordStore::fillMissingHashes()
{
    if (!hasHashColumn())
        return 0;
    const QString op = QStringLiteral("filling in the raw records' hashes");
    QList<Pending> rows;
    {
        // This scope ends the reading query before the transaction and the updates begin.
        SqlQuery q(m_db, QStringLiteral("SELECT OpLsh, Command FROM Tel_YsHuaDanTask WHERE CommandHash IS NULL"), op);
        q.exec();
        while (q.next())
            rows.append({q.value(0).toLongLong(), q.value(1).toString()});
    }
    if (rows.isEmpty())
        return 0;
    // One transaction and one prepared UPDATE, rebound for each row, write every hash. The count
    // returned is the number of rows read.
    Transaction tx(m_db, op);
    SqlQuery update(m_db, QStringLiteral("UPDATE Tel_YsHuaDanTask SET CommandHash = :h WHERE OpLsh = :id"), op);
    for (const Pending &row : rows) {
        update.bind(QStringLiteral(":h"), commandHash(row.command)).bind(QStringLiteral(":id"), row.opLsh).exec();
    }
    tx.commit();
    return int(rows.size());
}
