/*
 * Sets up the audit window on the grid report base. An operator edit, a kind list and a restore
 * button go into the toolbar ahead of the date range. query reads the entries of the range through
 * those filters into m_entries and shows them. restoreClick puts back the deleted call of the
 * selected row. m_entries stays in grid row order, so the grid's current row indexes it.
 */
#include "AuditWindow.h"

#include "AuditListing.h"
#include "CY_Dm.h"
#include "DataGrid.h"
#include "Notes.h"
#include "Posting.h"
#include "RightMain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TFrmAuditLog::TFrmAuditLog(TCY_Dm &dm, QWidget *parent)
    : TFrmGridReport(dm, parent)
{
    setObjectName(QStringLiteral("FrmAuditLog"));
    setWindowTitle(u("审计记录"));
    BtnSave()->setText(u("导出"));
    BtnExit()->setText(u("关闭"));
    exportButtonFirst();
    setUpRange(QStringLiteral("spdBtnQuery"), u("查询"), false);

    auto *tools = qobject_cast<QHBoxLayout *>(Panel1()->layout());
    m_operator = new QLineEdit(Panel1());
    m_operator->setObjectName(QStringLiteral("edtOperator"));
    m_operator->setPlaceholderText(u("全部"));
    m_operator->setMaximumWidth(100);
    m_kind = new QComboBox(Panel1());
    m_kind->setObjectName(QStringLiteral("cmbKind"));
    // The first item carries no data; index 0 means no kind filter (see query).
    m_kind->addItem(u("全部"));
    for (const AuditKind kind : AuditKinds())
        m_kind->addItem(AuditKindCaption(kind), AuditKindCode(kind));
    m_restore = MakePanelButton(u("恢复话单"), QStringLiteral("btnRestore"), Panel1());
    // Before the date range and its query button, which the base put last.
    const int at = tools->indexOf(dtpBeg()) - 1;
    tools->insertWidget(at, new QLabel(u("操作员"), Panel1()));
    tools->insertWidget(at + 1, m_operator);
    tools->insertWidget(at + 2, new QLabel(u("类别"), Panel1()));
    tools->insertWidget(at + 3, m_kind);
    tools->insertWidget(at + 4, m_restore);

    pgc()->addTab(m_page, u("审计记录"));
    // The base's delete button serves as the print button here.
    connect(btnDel(), &QToolButton::clicked, this, &TFrmGridReport::printClick);
    connect(BtnSave(), &QToolButton::clicked, this, &TFrmGridReport::exportClick);
    connect(m_restore, &QToolButton::clicked, this, &TFrmAuditLog::restoreClick);
}

void TFrmAuditLog::query(const ReportRange &range)
{
    m_entries.clear();
    // An empty range reads nothing and leaves the grid empty.
    if (!range.isEmpty()) {
        AuditFilter filter;
        filter.from = range.from;
        filter.to = range.to;
        filter.operatorName = m_operator->text().trimmed();
        if (m_kind->currentIndex() > 0)
            filter.kind = AuditKindFromCode(m_kind->currentData().toString());
        try {
            m_entries = ReadAudit(m_dm.db(), filter);
        } catch (const DbError &e) {
            showDbError(this, e);
        }
    }
    showTable(AuditReportTable(m_entries));
}

void TFrmAuditLog::restoreClick()
{
    const int row = m_DataGrid->currentIndex().row();
    // Only entries of kind CallDelete can be restored.
    if (row < 0 || row >= m_entries.size() || m_entries.at(row).kind != AuditKind::CallDelete) {
        showNote(this, u("请选择一条删除话单的记录!"));
        return;
    }
    try {
        // Returns the restored call's HuaDId, which the note shows; the restore is done under the
        // current actor.
        const QString huaDId = RestoreDeletedCall(m_dm.db(), m_entries.at(row).id, m_dm.actor());
        showNote(this, u("话单[") + huaDId + u("]已恢复,房间账目已随之恢复。"));
    } catch (const EntryRefused &r) {
        showNote(this, r.message(), QMessageBox::Warning);
        return;
    } catch (const DbError &e) {
        showDbError(this, e);
        return;
    }
    // Queries again only after a restore; on a refusal or an error the grid is left as it was.
    runQuery();
}
