#pragma once

#include "GridExport.h"

#include <QHeaderView>
#include <QMap>
#include <QStringList>
#include <QTableView>

class QPainter;
class QPrinter;
class TRecordModel;
struct GridColumn;

// Column titles of one or two levels: a title "upper|lower" shows lower in its own cell under
// an upper cell that neighbouring columns with the same upper text share.
class TTwoLevelHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit TTwoLevelHeader(QWidget *parent = nullptr);

    bool twoLevel() const;
    QSize sizeHint() const override;
    // The whole title of a column, both levels, as its tool tip shows it.
    QString toolTipOf(int logicalIndex) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    bool viewportEvent(QEvent *event) override;

private:
    QString title(int logicalIndex) const;
};

// The grid of every list of the workstation: read-only or editable in place, two-level titles,
// an optional footer row with fixed texts or column sums, a print preview with the page header
// and footer, and the rows as an export table.
class TDataGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TDataGrid(QWidget *parent = nullptr);

    // Shows the model's columns at the widths they ask for.
    void setRecordModel(TRecordModel *model);
    void applyColumnWidths(const QList<GridColumn> &columns);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // The footer row. A column shows a fixed text, or the sum of its numbers.
    void setFooterVisible(bool visible);
    bool footerVisible() const { return m_footerVisible; }
    void setFooterText(int column, const QString &text, Qt::Alignment alignment = Qt::AlignCenter);
    void setFooterSum(int column, int decimals = -1);
    void clearFooter();
    QString footerText(int column) const;

    // Printing: the centred lines above the grid on every page.
    void setPageHeader(const QStringList &lines) { m_pageHeader = lines; }
    QStringList pageHeader() const { return m_pageHeader; }
    // Opens the print preview, from which the operator prints.
    void printPreview();
    // Lays the grid out on the printer's pages, fitted to the page width; returns the number of
    // pages. The page footer reads "打印时间: <date> <time>" and "共 N 页  第 M 页".
    int printTo(QPrinter *printer, const QDateTime &printedAt) const;

    // What the grid shows, for the export.
    ExportTable exportTable() const;

    // The value of a cell when its column is too narrow to show it whole (its tool tip), else
    // empty.
    QString cutText(const QModelIndex &index) const;

protected:
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct FooterCell
    {
        bool sum = false;
        int decimals = -1;
        QString text;
        Qt::Alignment alignment = Qt::AlignCenter;
    };

    void placeFooter();
    QRect footerCellRect(int column) const;
    friend class TGridFooter;

    TTwoLevelHeader *m_header = nullptr;
    QWidget *m_footer = nullptr;
    bool m_footerVisible = false;
    int m_footerHeight = 0;
    bool m_inFooterLayout = false;
    bool m_readOnly = true;
    QMap<int, FooterCell> m_footerCells;
    QStringList m_pageHeader;
};
