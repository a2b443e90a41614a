/*
 * Keeps the journal grid's rows, the footer figures and the set of listed call numbers in step
 * with one another. open replaces all three from the database, and fetchMore adds pages as the
 * grid scrolls. appendSaved, replaceRow and removeListedRow apply the dialog's saves and deletions
 * without querying again. Rows read from the query stay in front of m_fetched and rows saved in
 * this session stay behind it, so a later page slots in between. m_listed lets a page skip a row
 * that was already added by a save.
 */
#include "JournalModel.h"

#include "Posting.h"
#include "db/DbError.h"
#include "db/Rows.h"

#include <QLocale>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A field missing from the record gives an invalid value, which reads as an empty text.
QString text(const QSqlRecord &r, const char *field)
{
    return r.value(QString::fromLatin1(field)).toString();
}

} // namespace

TJournalModel::TJournalModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Both reads happen before beginResetModel, so a DbError thrown by either leaves the rows, key,
// summary and view untouched. A first page of 137 rows, being shorter than kPageSize (200), marks
// the result as complete at once.
void TJournalModel::open(const QSqlDatabase &db, const JournalCondition &condition)
{
    const JournalSummary summary = ReadJournalSummary(db, condition);
    const QList<QSqlRecord> first = ReadJournalPage(db, condition, std::nullopt, kPageSize);
    beginResetModel();
    m_db = db;
    m_condition = condition;
    m_summary = summary;
    m_rows = first;
    m_fetched = int(first.size());
    m_atEnd = first.size() < kPageSize;
    m_lastKey = first.isEmpty() ? std::nullopt : std::optional<JournalKey>(JournalKey::of(first.last()));
    // Rebuilt from scratch so that a call saved under the previous filter does not stop the new
    // query from listing it.
    m_listed.clear();
    for (const QSqlRecord &r : first)
        m_listed.insert(text(r, "HuaDId"));
    endResetModel();
    emit summaryChanged();
}

// Column 0 shows the count from the summary. Amount columns use the C locale so the decimal point
// is always a dot, for example 1234.5 shows as "1234.50".
QString TJournalModel::footerText(int column) const
{
    if (column < 0 || column >= JournalColumns().size())
        return QString();
    const JournalColumn &c = JournalColumns().at(column);
    if (column == 0)
        return u("共%1笔").arg(m_summary.count);
    if (IsJournalAmount(c.field))
        return QLocale::c().toString(m_summary.sum(c.field), 'f', 2);
    return QString();
}

// Searches only the rows loaded so far, so a call on a page not yet fetched gives -1.
int TJournalModel::findRow(const QString &huaDId) const
{
    for (int r = 0; r < m_rows.size(); ++r) {
        if (text(m_rows.at(r), "HuaDId") == huaDId)
            return r;
    }
    return -1;
}

// Each round reads one more page of up to 200 rows and stops once a short page sets m_atEnd.
void TJournalModel::fetchAll()
{
    while (canFetchMore())
        fetchMore();
}

// Goes after every row, saved ones included, while m_fetched stays put. Later pages are then
// inserted in front of the saved rows rather than after them.
int TJournalModel::appendSaved(const QSqlRecord &row)
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(row);
    m_listed.insert(text(row, "HuaDId"));
    endInsertRows();
    m_summary.add(row, +1);
    emit summaryChanged();
    return at;
}

void TJournalModel::replaceRow(int row, const QSqlRecord &record)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_summary.add(m_rows.at(row), -1);
    m_summary.add(record, +1);
    // The old number is removed before the new one is added, which keeps m_listed matching the
    // rows even when the call number itself changed.
    m_listed.remove(text(m_rows.at(row), "HuaDId"));
    m_listed.insert(text(record, "HuaDId"));
    m_rows[row] = record;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit summaryChanged();
}

void TJournalModel::removeListedRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    m_summary.add(m_rows.at(row), -1);
    m_listed.remove(text(m_rows.at(row), "HuaDId"));
    m_rows.removeAt(row);
    // Only a fetched row moves the boundary. With m_fetched at 200, removing row 50 gives 199,
    // while removing a saved row at 205 leaves it at 200.
    if (row < m_fetched)
        --m_fetched;
    endRemoveRows();
    emit summaryChanged();
}

int TJournalModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TJournalModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(JournalColumns().size());
}

// A null value shows blank. With decimals 2, the value 12.5 shows as "12.50", and with 0 a
// duration of 95 shows as "95". A value that is not numeric falls back to its plain text.
QString TJournalModel::displayText(const QVariant &value, int decimals)
{
    if (value.isNull())
        return QString();
    if (decimals >= 0) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (ok)
            return QLocale::c().toString(d, 'f', decimals);
    }
    return value.toString();
}

QVariant TJournalModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= columnCount())
        return {};
    const JournalColumn &c = JournalColumns().at(index.column());
    const QVariant v = m_rows.at(index.row()).value(c.field);
    switch (role) {
    case Qt::DisplayRole:
        return displayText(v, c.decimals);
    // Editors and sorting get the raw database value rather than the formatted text.
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c.alignment);
    default:
        return {};
    }
}

QVariant TJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return JournalColumns().at(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TJournalModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void TJournalModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    QList<QSqlRecord> page;
    try {
        page = ReadJournalPage(m_db, m_condition, m_lastKey, kPageSize);
    } catch (const DbError &) {
        // The grid asks again when it scrolls; a lost connection must not end the program.
        return;
    }
    // Decided from the raw page size before duplicates are dropped, so a full page whose rows were
    // all already listed still allows another read.
    m_atEnd = page.size() < kPageSize;
    // The key advances past skipped duplicates too, so the next read starts after them.
    if (!page.isEmpty())
        m_lastKey = JournalKey::of(page.last());
    // A row saved in this session is already listed, at the end.
    QList<QSqlRecord> fresh;
    for (const QSqlRecord &r : page) {
        if (!m_listed.contains(text(r, "HuaDId")))
            fresh << r;
    }
    if (fresh.isEmpty())
        return;
    // A page of 200 rows with 3 already listed inserts 197 rows at m_fetched and moves the
    // boundary by 197.
    beginInsertRows({}, m_fetched, m_fetched + int(fresh.size()) - 1);
    for (int i = 0; i < fresh.size(); ++i) {
        m_rows.insert(m_fetched + i, fresh.at(i));
        m_listed.insert(text(fresh.at(i), "HuaDId"));
    }
    m_fetched += int(fresh.size());
    endInsertRows();
}

JournalDeletion DeleteListedRow(const QSqlDatabase &db, TJournalModel &model, int row, const AuditActor &actor)
{
    if (row < 0 || row >= model.rowCount())
        return {};
    // The fields are copied into seen before any model change, because removeListedRow drops the
    // record that r refers to.
    const QSqlRecord &r = model.record(row);
    JournalRowSeen seen;
    seen.huaDId = text(r, "HuaDId");
    seen.ktsn = text(r, "KTSN");
    seen.extension = text(r, "FenJHaoM");
    seen.number = text(r, "DianHHaoM");
    seen.date = DateTextOf(r.value(QStringLiteral("TongHDate")));
    seen.time = text(r, "TongHTime");
    seen.total = r.value(QStringLiteral("ZongJinE")).toDouble();
    try {
        switch (DeleteJournalRow(db, seen, actor)) {
        case DeleteOutcome::Deleted:
            model.removeListedRow(row);
            return {true, QString()};
        case DeleteOutcome::Gone:
            model.removeListedRow(row);
            return {false, u("话单[") + seen.huaDId + u("]已被其他程序删除,房间账目未作改动!")};
        case DeleteOutcome::Changed:
            // Re-reading shows the operator the row as it now stands. If the row cannot be read
            // back, the listed row stays as it was.
            if (const auto now = ReadJournalRow(db, seen.huaDId))
                model.replaceRow(row, *now);
            return {false, u("话单[") + seen.huaDId + u("]已被其他程序修改,请核对后再删除!")};
        }
    } catch (const DbError &e) {
        return {false, u("删除话单失败,话单和房间账目均未改动:") + e.message()};
    }
    // Reached only if DeleteJournalRow returns a value not handled above, and it reports nothing.
    return {};
}
