#pragma once

#include "GridExport.h"

#include <QString>

class QWidget;
class TDataGrid;

// The text the export dialog's file-name box starts with.
QString ExportPromptText();

// Asks for a file name and type (the five types of the export dialog) and writes all rows of
// the grid there. Cancel writes nothing.
void ExportGrid(QWidget *parent, TDataGrid *grid);

// The export dialog with further types after the five ("PDF 文件 (*.pdf)"): the file name
// chosen, ending in its type's extension; empty when cancelled.
QString AskExportFile(QWidget *parent, const QStringList &moreFilters = {});

// Writes the grid to the file in the format, with a progress dialog while a long export runs.
// A failure is shown to the operator. Returns whether the file was written.
bool ExportGridTo(QWidget *parent, const TDataGrid *grid, const QString &path, ExportFormat format);
