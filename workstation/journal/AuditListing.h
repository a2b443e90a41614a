#pragma once

#include "AuditTrail.h"
#include "GridExport.h"
#include "ReportData.h"

#include <QList>
#include <QString>

// The audit trail as the audit window and `morvath audit` list it.

// The rows as an export table (spreadsheet, CSV, ...); the folio change is a number.
ExportTable AuditExportTable(const QList<AuditEntry> &entries);

// The rows as CSV (UTF-8) with a title line, fields quoted where they must be.
QString AuditCsv(const QList<AuditEntry> &entries);

// The rows as the audit window's grid shows them.
ReportTable AuditReportTable(const QList<AuditEntry> &entries);
