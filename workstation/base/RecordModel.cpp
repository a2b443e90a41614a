/*
 * A table model over a list of QSqlRecords, shown through GridColumn definitions, with at most one
 * pending row. insertPendingRow appends a blank row of string fields, and editPendingRow keeps a
 * copy of the row in m_original. flags() makes only the editable columns of that row editable,
 * setData writes into it, and cancelPending removes the appended row or restores the copy. Display
 * text formats numbers by each column's decimals. An optional row-colour function supplies a row's
 * background and a readable text colour.
 */
#include "RecordModel.h"

#include <QBrush>
#include <QSqlField>

QColor TextColourOn(const QColor &background)
{
    // Perceived brightness (the YIQ weights): white on a strong red, black on a light one.
    const int brightness = (299 * background.red() + 587 * background.green() + 114 * background.blue()) / 1000;
    return brightness < 160 ? QColor(Qt::white) : QColor(Qt::black);
}

bool IsNumeric(const QVariant &value)
{
    // Only these integer and floating types count; bool, char and numbers held as strings do not.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

TRecordModel::TRecordModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TRecordModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void TRecordModel::setRows(const QList<QSqlRecord> &rows)
{
    beginResetModel();
    m_rows = rows;
    m_pending = Pending::None;
    // New rows drop any pending state without restoring it, since the old rows are gone.
    m_pendingRow = -1;
    m_original = QSqlRecord();
    endResetModel();
}

int TRecordModel::findRow(const QString &field, const QVariant &value) const
{
    for (int r = 0; r < m_rows.size(); ++r) {
        // Values are compared as strings, so 5 and "5" match; the first matching row wins.
        if (m_rows.at(r).value(field).toString() == value.toString())
            return r;
    }
    return -1;
}

int TRecordModel::insertPendingRow()
{
    // A previous pending row is cancelled first, which keeps at most one row pending.
    cancelPending();
    QSqlRecord r;
    for (const GridColumn &c : m_columns)
        r.append(QSqlField(c.field, QMetaType::fromType<QString>()));
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(r);
    endInsertRows();
    m_pending = Pending::Insert;
    m_pendingRow = row;
    return row;
}

void TRecordModel::editPendingRow(int row)
{
    cancelPending();
    // An out-of-range row leaves nothing pending, because the earlier pending row has already been
    // cancelled.
    if (row < 0 || row >= m_rows.size())
        return;
    m_pending = Pending::Edit;
    m_pendingRow = row;
    m_original = m_rows.at(row);
}

QSqlRecord TRecordModel::pendingRecord() const
{
    // Returns a copy of the pending row, or an empty record when nothing is pending.
    return m_pending == Pending::None ? QSqlRecord() : m_rows.at(m_pendingRow);
}

bool TRecordModel::pendingChanged() const
{
    if (m_pending == Pending::None)
        return false;
    const QSqlRecord &row = m_rows.at(m_pendingRow);
    for (int i = 0; i < row.count(); ++i) {
        const QString now = row.value(i).toString();
        // A new row counts as changed by any non-blank cell. An edited row is compared as text
        // with the copy, by field name, so 5 against "5" is no change.
        if (m_pending == Pending::Insert ? !now.trimmed().isEmpty() : now != m_original.value(row.fieldName(i)).toString())
            return true;
    }
    return false;
}

void TRecordModel::cancelPending()
{
    if (m_pending == Pending::Insert) {
        // The pending state is cleared before the removal, so anything that asks flags() while the
        // views update no longer treats the row as pending.
        const int row = m_pendingRow;
        m_pending = Pending::None;
        m_pendingRow = -1;
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    } else if (m_pending == Pending::Edit) {
        const int row = m_pendingRow;
        // The whole copied record replaces the row, undoing every edited cell at once.
        m_rows[row] = m_original;
        m_pending = Pending::None;
        m_pendingRow = -1;
        m_original = QSqlRecord();
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
}

int TRecordModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invisible root has rows or columns.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TRecordModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString TRecordModel::displayText(const QVariant &value, int decimals)
{
    // A null shows as an empty cell, even in a numeric column.
    if (value.isNull())
        return QString();
    if (IsNumeric(value)) {
        // Fixed decimals apply to integers too: 5 with 2 decimals shows "5.00", and 3.14159 shows
        // "3.14".
        if (decimals >= 0)
            return QString::number(value.toDouble(), 'f', decimals);
        // With no decimals set, floating values use up to 15 significant digits. So 0.1 + 0.2
        // shows "0.3", and integers fall through to toString.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return QString::number(value.toDouble(), 'g', 15);
    }
    return value.toString();
}

QVariant TRecordModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const GridColumn &column = m_columns.at(index.column());
    const QSqlRecord &record = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(record.value(column.field), column.decimals);
    case Qt::EditRole:
        return record.value(column.field);
    case Qt::TextAlignmentRole:
        return int(column.alignment);
    case Qt::BackgroundRole:
        // The colour function is called for every cell and for both colour roles, so it runs once
        // per role on each cell painted.
        if (m_rowColour) {
            const QColor c = m_rowColour(record);
            if (c.isValid())
                return QBrush(c);
        }
        return {};
    case Qt::ForegroundRole:
        if (m_rowColour) {
            const QColor c = m_rowColour(record);
            if (c.isValid())
                return QBrush(TextColourOn(c));
        }
        return {};
    default:
        return {};
    }
}

bool TRecordModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Through flags(), only the editable columns of the pending row accept values.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    QSqlRecord &record = m_rows[index.row()];
    const QString field = m_columns.at(index.column()).field;
    const int i = record.indexOf(field);
    // A column whose field is missing from the record rejects the value.
    if (i < 0)
        return false;
    record.setValue(i, value);
    emit dataChanged(index, index);
    return true;
}

QVariant TRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections keep Qt's default headers.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns.at(section).title;
    // Header titles are always centred, whatever the column's cell alignment.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags TRecordModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_pending != Pending::None && index.row() == m_pendingRow && m_columns.at(index.column()).editable)
        f |= Qt::ItemIsEditable;
    return f;
}
