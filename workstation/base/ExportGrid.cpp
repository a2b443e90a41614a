#include "ExportGrid.h"

#include "DataGrid.h"
#include "Notes.h"

#include <QFileDialog>
#include <QProgressDialog>

QString ExportPromptText()
{
    return QString::fromUtf8("输入保存数据的文件名和选择文件类型");
}

QString AskExportFile(QWidget *parent, const QStringList &moreFilters)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DbGridSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The workstation's own dialog, the same on every desktop, so that the type list and the
    // file-name box behave as described to the operators.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    const QStringList filters = ExportFilters() + moreFilters;
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
    dialog.selectFile(ExportPromptText());
    // The list of names only: the detail view's type and date columns follow the machine's
    // locale and Qt's untranslated words ("Folder", "Dec"), which no operator should meet.
    dialog.setViewMode(QFileDialog::List);
    if (auto *details = dialog.findChild<QWidget *>(QStringLiteral("detailModeButton")))
        details->hide();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    const QString filter = dialog.selectedNameFilter();
    if (const std::optional<ExportFormat> format = ExportFormatAt(int(ExportFilters().indexOf(filter))))
        return ExportFileName(chosen, *format);
    // A further type: its extension is the pattern's, "(*.pdf)".
    const qsizetype dot = filter.lastIndexOf(QStringLiteral("(*."));
    const QString ext = dot < 0 ? QString() : filter.mid(dot + 2).chopped(1);
    if (ext.isEmpty() || chosen.endsWith(ext, Qt::CaseInsensitive))
        return chosen;
    return chosen + ext;
}

void ExportGrid(QWidget *parent, TDataGrid *grid)
{
    const QString path = AskExportFile(parent);
    if (path.isEmpty())
        return;
    std::optional<ExportFormat> format;
    for (ExportFormat f : {ExportFormat::Text, ExportFormat::Csv, ExportFormat::Html, ExportFormat::Rtf, ExportFormat::Spreadsheet}) {
        if (path.endsWith(QLatin1Char('.') + ExportExtension(f), Qt::CaseInsensitive))
            format = f;
    }
    ExportGridTo(parent, grid, path, format.value_or(ExportFormat::Text));
}

bool ExportGridTo(QWidget *parent, const TDataGrid *grid, const QString &path, ExportFormat format)
{
    const ExportTable table = grid->exportTable();
    QProgressDialog progress(QString::fromUtf8("正在导出数据..."), QString::fromUtf8("取消"), 0, int(table.rows.size()), parent);
    progress.setWindowTitle(QString::fromUtf8("导出"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const auto step = [&progress](qsizetype written) {
        if (written % 100 == 0)
            progress.setValue(int(written));
        return !progress.wasCanceled();
    };
    try {
        const bool written = WriteExport(table, format, path, step);
        progress.reset();
        return written;
    } catch (const std::exception &e) {
        progress.reset();
        showFailure(parent, QString::fromUtf8("导出失败,文件没有写成!"), QString::fromStdString(e.what()));
        return false;
    }
}
