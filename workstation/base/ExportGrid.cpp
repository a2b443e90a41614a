#include "ExportGrid.h"

#include "DataGrid.h"
#include "Notes.h"

#include <QFileDialog>
#include <QProgressDialog>

QString ExportPromptText()
{
    return QString::fromUtf8("输入保存数据的文件名和选择文件类型");
}

void ExportGrid(QWidget *parent, TDataGrid *grid)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DbGridSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The workstation's own dialog, the same on every desktop, so that the type list and the
    // file-name box behave as described to the operators.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    const QStringList filters = ExportFilters();
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
    dialog.selectFile(ExportPromptText());
    // The list of names only: the detail view's type and date columns follow the machine's
    // locale and Qt's untranslated words ("Folder", "Dec"), which no operator should meet.
    dialog.setViewMode(QFileDialog::List);
    if (auto *details = dialog.findChild<QWidget *>(QStringLiteral("detailModeButton")))
        details->hide();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::optional<ExportFormat> format = ExportFormatAt(int(filters.indexOf(dialog.selectedNameFilter())));
    ExportGridTo(parent, grid, ExportFileName(dialog.selectedFiles().constFirst(), format.value_or(ExportFormat::Text)),
                 format.value_or(ExportFormat::Text));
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
