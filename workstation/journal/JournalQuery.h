#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QTime>
#include <QVariant>

#include <optional>
#include <stdexcept>

// The call journal as the journal screen lists it: the filter box's conditions, the rows a page
// at a time and the footer's figures, each computed by the database.

// A column of the journal grid.
struct JournalColumn
{
    QString field;
    QString title;
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int decimals = -1; // 2 for amounts
};

// The twelve columns of the grid, in order.
const QList<JournalColumn> &JournalColumns();
// The amount columns, which the footer sums.
bool IsJournalAmount(const QString &field);

// The filter box as the operator left it. A picker whose check box is not ticked is nothing; a
// blank text sets no condition.
struct JournalFilter
{
    std::optional<QDate> startDate;
    std::optional<QDate> endDate;
    std::optional<QTime> startTime;
    std::optional<QTime> endTime;
    QString startExtension; // compared as text
    QString endExtension;
    QString startMinutes;   // whole minutes, as typed
    QString endMinutes;
    QString numberPrefix;   // leading part of the dialled number
    QString huaDId;         // exact call number

    // Today's calls at any time of day: how the screen opens.
    static JournalFilter today(const QDate &today);
};

// A filter entry that cannot be used; the text is shown on the control named by field.
class FilterError : public std::runtime_error
{
public:
    FilterError(const QString &field, const QString &message);
    QString field() const { return m_field; }
    QString message() const;

private:
    QString m_field;
};

// The conditions of a filter, each value bound: " AND ..." pieces after "WHERE 1=1".
struct JournalCondition
{
    QString where;
    QList<QVariant> values; // positional, in the order of the placeholders
};

// Throws FilterError for a duration bound that is not a whole number of minutes.
JournalCondition BuildJournalCondition(const JournalFilter &filter);

// The footer's figures: the number of calls and the sum of each amount column.
struct JournalSummary
{
    qint64 count = 0;
    double huaFei = 0;
    double youFDHuaFei = 0;
    double zheKou = 0;
    double fuWuFei = 0;
    double fuJiaFei = 0;
    double zongJinE = 0;

    double sum(const QString &field) const;
    void add(const QSqlRecord &row, int sign);
};

JournalSummary ReadJournalSummary(const QSqlDatabase &db, const JournalCondition &condition);

// Where a page ends: the rows come in the order of call date, call time and call number.
struct JournalKey
{
    QString date;
    QString time;
    QString huaDId;
    static JournalKey of(const QSqlRecord &row);
};

// Up to limit rows of the filter after the key (from the first row when none).
QList<QSqlRecord> ReadJournalPage(const QSqlDatabase &db, const JournalCondition &condition, const std::optional<JournalKey> &after, int limit);

// One row by its call number.
std::optional<QSqlRecord> ReadJournalRow(const QSqlDatabase &db, const QString &huaDId);
