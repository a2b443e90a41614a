#pragma once

#include "AuditTrail.h"
#include "JournalQuery.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QSqlDatabase>

// The journal screen's dataset, shared with the entry dialog: the rows of the last query, read
// from the database a page at a time as the grid scrolls to them, so that a wide filter over
// years of calls neither freezes the screen nor holds every row at once. The footer's figures
// come from the database for the whole filter and follow every save and deletion.
class TJournalModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TJournalModel(QObject *parent = nullptr);

    static constexpr int kPageSize = 200;

    // Runs the query: the footer's figures and the first page. Throws DbError; the model
    // keeps its last result then.
    void open(const QSqlDatabase &db, const JournalCondition &condition);

    const JournalSummary &summary() const { return m_summary; }
    // What the footer shows under a column: the number of calls, or an amount column's sum.
    QString footerText(int column) const;

    const QSqlRecord &record(int row) const { return m_rows.at(row); }
    int findRow(const QString &huaDId) const;
    // Reads the rest of the result (export and print take all rows).
    void fetchAll();

    // A saved row: appended (a new call) or put in place of the row it corrects, with the
    // footer following.
    int appendSaved(const QSqlRecord &row);
    void replaceRow(int row, const QSqlRecord &record);
    void removeListedRow(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

    static QString displayText(const QVariant &value, int decimals);

signals:
    void summaryChanged();

private:
    QSqlDatabase m_db;
    JournalCondition m_condition;
    JournalSummary m_summary;
    QList<QSqlRecord> m_rows;
    // Rows read from the query come first, rows saved meanwhile after them.
    int m_fetched = 0;
    std::optional<JournalKey> m_lastKey;
    bool m_atEnd = true;
    QSet<QString> m_listed;
};

// What a deletion on the screen or in the dialog told the operator; empty when it went through.
struct JournalDeletion
{
    bool deleted = false;
    QString message;
};

// Deletes the listed row with its folio reversal. A row another program deleted or changed
// meanwhile is not reversed: the operator is told, and the list shows the row as it now is.
// A database error writes nothing and says what failed.
JournalDeletion DeleteListedRow(const QSqlDatabase &db, TJournalModel &model, int row, const AuditActor &actor = AuditActor::systemUser());
