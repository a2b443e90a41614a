#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The raw-record table Tel_YsHuaDanTask: one row per distinct serial record, kept for good.
// Every failure is a DbError.
class RawRecordStore
{
public:
    struct Pending
    {
        qint64 opLsh = 0;
        QString command;
    };

    enum class Stored {
        Written,   // a new pending row
        Repeated,  // the same text is stored already: dropped
        Blank,     // nothing left after trimming: nothing stored
    };

    explicit RawRecordStore(const QSqlDatabase &db);

    // Hex SHA-1 of the text's UTF-8 bytes: what the repetition test looks up first.
    static QString commandHash(const QString &text);

    // Stores the record, trimmed, unless the same text is stored already (processed or not,
    // at any time). CreateDate is `now` as "yyyy-mm-dd HH:mm".
    Stored store(const QString &record, const QDateTime &now);

    // The rows waiting to be processed, in the order they were stored.
    QList<Pending> pending() const;

    // Marks a pending row processed. False when it was not pending any more (another
    // collector took it meanwhile).
    bool markTaken(qint64 opLsh);

    // Rows written without CommandHash (by an older collector) get theirs, so that the
    // repetition test sees them. Returns how many were filled.
    int fillMissingHashes();

private:
    // Whether the table has CommandHash (morvath upgrade-db adds it to an older table).
    bool hasHashColumn() const;

    QSqlDatabase m_db;
    mutable std::optional<bool> m_hasHash;
};
