#pragma once

#include "FeeListReport.h"
#include "ReportData.h"
#include "RightMain.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QImage>

class QChartView;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPrinter;
class QTimer;
class QToolButton;
class TDataGrid;

// The rows of a report as its grid shows them: numbers by the column's decimals (the footer
// sums the values), marked rows on red, the processed flag of the raw records as a check box.
class TReportTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TReportTableModel(QObject *parent = nullptr);

    void setTable(const ReportTable &table);
    const ReportTable &table() const { return m_table; }
    // The column shown as a check box, checked for "y" (-1: none).
    void setCheckColumn(int column) { m_checkColumn = column; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ReportTable m_table;
    int m_checkColumn = -1;
};

// The base of the four report windows: borderless windows of their own, shown maximised, with
// the date range at the right of the button panel ("日期", start, "至", end, the query button)
// and a note under it when the range holds no day. Each runs its query when it opens.
class TFrmReportWindow : public TFrmPub_UntRightMain
{
    Q_OBJECT

public:
    explicit TFrmReportWindow(TCY_Dm &dm, QWidget *parent = nullptr);

    bool opensInFrame() const override { return false; }

    QDateEdit *dtpBeg() const { return m_dtpBeg; }
    QDateEdit *dtpEnd() const { return m_dtpEnd; }
    QToolButton *queryButton() const { return m_query; }
    ReportRange range() const;
    // Runs the query of the window for the dates shown; a database failure is shown to the
    // operator and leaves the report empty.
    void runQuery();

protected:
    // Sets the query button's name and caption, and the dates the window opens with.
    void setUpRange(const QString &buttonName, const QString &caption, bool monthToDate);
    virtual void query(const ReportRange &range) = 0;
    void FormShow() override;
    // Puts BtnSave before btnDel (the grid reports' order: export, print, exit).
    void exportButtonFirst();

    QLabel *m_note = nullptr;

private:
    QDateEdit *m_dtpBeg = nullptr;
    QDateEdit *m_dtpEnd = nullptr;
    QToolButton *m_query = nullptr;
    bool m_monthToDate = false;
};

// A report grid window: the rows in a read-only grid with whole-row selection, rows 20 high,
// two-level titles and the footer row; print preview with the two header lines; export.
class TFrmGridReport : public TFrmReportWindow
{
    Q_OBJECT

public:
    explicit TFrmGridReport(TCY_Dm &dm, QWidget *parent = nullptr);

    TDataGrid *DataGrid() const { return m_DataGrid; }
    TReportTableModel *reportModel() const { return m_model; }

    void printClick();
    // Asks for a file and writes the report there: the grid's five types, or a PDF of the
    // report's pages.
    void exportClick();
    // Writes the rows in the export format chosen by the name; a PDF holds the report's pages
    // (with the picture, if the report has one), other files get the picture beside them as
    // "<name>.png". Returns whether written; a failure is shown to the operator.
    bool exportTo(const QString &path);

protected:
    void showTable(const ReportTable &table);
    // What a report prints above its rows (the daily summary's chart); none by default.
    virtual QImage picture() const { return {}; }

    QWidget *m_page = nullptr;
    TDataGrid *m_DataGrid = nullptr;
    TReportTableModel *m_model = nullptr;
};

// "分机汇总": per extension and type, each rule's calls and amount.
class TFrmRpt_FenJIRiBaoBiao : public TFrmGridReport
{
    Q_OBJECT

public:
    explicit TFrmRpt_FenJIRiBaoBiao(TCY_Dm &dm, QWidget *parent = nullptr);

protected:
    void query(const ReportRange &range) override;
};

// "按日汇总报表": per day, stay and extension, each rule's amount, with a chart of the days'
// amounts by rule above the grid that is printed and exported with it.
class TFrmHD_AnRiFeiZongBaoBiao : public TFrmGridReport
{
    Q_OBJECT

public:
    explicit TFrmHD_AnRiFeiZongBaoBiao(TCY_Dm &dm, QWidget *parent = nullptr);

    QChartView *chartView() const { return m_chartView; }
    const DailySummary &summary() const { return m_summary; }
    // The chart as a picture of the given size, for pages and files.
    QImage chartImage(const QSize &size = {900, 320}) const;
    // Prints the chart and the rows on the printer's pages.
    int printTo(QPrinter *printer) const;

    void printClick();

protected:
    void query(const ReportRange &range) override;
    QImage picture() const override { return chartImage(); }

private:
    void rebuildChart();

    QChartView *m_chartView = nullptr;
    DailySummary m_summary;
};

// "原始话单": the raw records, the unprocessed on red.
class TFrmHD_YSHD : public TFrmGridReport
{
    Q_OBJECT

public:
    explicit TFrmHD_YSHD(TCY_Dm &dm, QWidget *parent = nullptr);

protected:
    void query(const ReportRange &range) override;
};

// "话费清单报表": the calls of the range laid out by the template file, in a preview.
class TFrmRpt_HuaFeiQingDanBaoBiao : public TFrmReportWindow
{
    Q_OBJECT

public:
    explicit TFrmRpt_HuaFeiQingDanBaoBiao(TCY_Dm &dm, QWidget *parent = nullptr);
    ~TFrmRpt_HuaFeiQingDanBaoBiao() override;

    QString templatePath() const;
    QPrintPreviewWidget *preview() const { return m_FrxHuaFeiQingDanBaoBiaoPrv; }
    const FilledReport &report() const { return m_report; }
    const QList<QList<QVariant>> &rows() const { return m_rows; }
    FeeListVariables variables() const;

    int printTo(QPrinter *printer) const;
    void exportTo(const QString &path) const;

    void btnAddClick();   // 设计
    void printClick();
    void exportClick();

protected:
    void query(const ReportRange &range) override;

private:
    // Fills the template file again with the rows of the last query and shows the pages.
    void prepareReport();

    QPrinter *m_printer = nullptr;
    QPrintPreviewWidget *m_FrxHuaFeiQingDanBaoBiaoPrv = nullptr;
    QList<QList<QVariant>> m_rows;
    ReportRange m_range;
    FilledReport m_report;
};

// The fee list's designer: the template's text beside a live preview with the last query's calls;
// "保存" writes the template that later runs use.
class TFrmReportDesigner : public QDialog
{
    Q_OBJECT

public:
    TFrmReportDesigner(const QString &path, const QList<QList<QVariant>> &rows, const FeeListVariables &variables, QWidget *parent = nullptr);
    ~TFrmReportDesigner() override;

    QPlainTextEdit *editor() const { return m_editor; }
    QPrintPreviewWidget *preview() const { return m_preview; }
    const FilledReport &report() const { return m_report; }
    // Writes the editor's text to the template file. Returns whether it was written; a failure
    // is shown to the operator.
    bool save();
    // Fills the editor's text now (the editor waits for a pause in typing).
    void refresh();

private:
    QString m_path;
    QList<QList<QVariant>> m_rows;
    FeeListVariables m_variables;
    QPlainTextEdit *m_editor = nullptr;
    QPrinter *m_printer = nullptr;
    QPrintPreviewWidget *m_preview = nullptr;
    QTimer *m_typing = nullptr;
    FilledReport m_report;
};
