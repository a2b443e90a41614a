#pragma once

#include "AuditTrail.h"
#include "ReportWindows.h"

class QComboBox;
class QLineEdit;
class QToolButton;

// "审计记录": the audit trail of a date range, chosen by operator and kind, exported and
// printed like a report; a deleted call chosen in the grid is put back ("恢复话单") through
// the manual path, its folio following, and the restore is itself recorded.
class TFrmAuditLog : public TFrmGridReport
{
    Q_OBJECT

public:
    explicit TFrmAuditLog(TCY_Dm &dm, QWidget *parent = nullptr);

    QLineEdit *operatorEdit() const { return m_operator; }
    QComboBox *kindBox() const { return m_kind; }
    QToolButton *restoreButton() const { return m_restore; }
    const QList<AuditEntry> &entries() const { return m_entries; }

    // Restores the deleted call of the grid's current row; what happened is told in a note.
    void restoreClick();

protected:
    void query(const ReportRange &range) override;

private:
    QLineEdit *m_operator = nullptr;
    QComboBox *m_kind = nullptr;
    QToolButton *m_restore = nullptr;
    QList<AuditEntry> m_entries;
};
