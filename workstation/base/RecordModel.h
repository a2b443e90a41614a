#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QSqlRecord>
#include <QString>

#include <functional>

// A column of a record grid: the record's field it shows and its title ("upper|lower" for a
// two-level title).
struct GridColumn
{
    QString field;
    QString title;
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Digits after the point for numbers; -1 shows a number as short as it reads.
    int decimals = -1;
    bool editable = false;
};

// Rows of a query result shown through columns. The model holds the rows it was given; the
// window reads them again from its repository when the table changes. At most one row can be
// pending, a new row or a row being edited: only its editable cells take input, and it stays in
// the model until the window posts or cancels it.
class TRecordModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TRecordModel(QObject *parent = nullptr);

    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_columns; }
    void setRows(const QList<QSqlRecord> &rows);
    const QSqlRecord &record(int row) const { return m_rows.at(row); }
    const QList<QSqlRecord> &rows() const { return m_rows; }
    // The first row whose field holds value, or -1.
    int findRow(const QString &field, const QVariant &value) const;

    // Background of a whole row (invalid: the grid's own). The row's text takes the colour that
    // reads on it (TextColourOn).
    void setRowColour(std::function<QColor(const QSqlRecord &)> colour) { m_rowColour = std::move(colour); }

    enum class Pending { None, Insert, Edit };
    // Appends an empty row with the columns' fields and makes it pending. Returns its row.
    int insertPendingRow();
    void editPendingRow(int row);
    Pending pending() const { return m_pending; }
    int pendingRow() const { return m_pendingRow; }
    // The pending row as typed, and the row as it was before editing.
    QSqlRecord pendingRecord() const;
    QSqlRecord originalRecord() const { return m_original; }
    // Whether the pending row holds anything typed: a new row with a value in any cell, or an
    // edited row with a value other than before.
    bool pendingChanged() const;
    // Drops a pending new row, or restores a row being edited.
    void cancelPending();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // A value as a grid cell shows it.
    static QString displayText(const QVariant &value, int decimals);

private:
    QList<GridColumn> m_columns;
    QList<QSqlRecord> m_rows;
    std::function<QColor(const QSqlRecord &)> m_rowColour;
    Pending m_pending = Pending::None;
    int m_pendingRow = -1;
    QSqlRecord m_original;
};

// The text colour that reads on a background: white on a dark or strong colour (the red of the
// default rule), black on a light one.
QColor TextColourOn(const QColor &background);

// Whether a value is a number (a numeric column), as sums and spreadsheets need to know.
bool IsNumeric(const QVariant &value);
