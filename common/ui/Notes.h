#pragma once

#include "db/DbError.h"

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QString>

class QLineEdit;

// The one way the windows tell the operator something: a modal message box with the suite's
// caption "提示".
void showNote(QWidget *parent, const QString &text, QMessageBox::Icon icon = QMessageBox::Information);

// A failure the operator cannot mend alone: the short Chinese text, with the technical detail
// (the driver's or the system's own words) behind a "详细信息" button and in the log (standard
// error, one line).
void showFailure(QWidget *parent, const QString &text, const QString &detail, QMessageBox::Icon icon = QMessageBox::Warning);

// What the operator is told about one kind of database refusal.
struct RefusalNote
{
    DbRefusal refusal;
    QString text;
};

// The one way a screen reports a DbError. A known refusal is told in the caller's words when
// it gives some for that kind, e.g.
//     catch (const DbError &e) { showDbError(this, e, {{DbRefusal::Duplicate, u("该电信公司已有同名规则!")}}); }
// or else in the standard words of its kind ("该记录已存在,不能重复保存!" and the like); any
// other failure as "数据库操作失败..." with the operation and the driver's text behind
// "详细信息". Every failure is logged.
void showDbError(QWidget *parent, const DbError &error, const QList<RefusalNote> &known = {});
// The text showDbError shows; empty for a failure that is no known refusal.
QString RefusalText(const DbError &error, const QList<RefusalNote> &known = {});
// The text of a failure that is no known refusal.
QString DbFailureText();

// The one way unsaved changes are dropped: asks "当前记录已修改但未保存,放弃修改吗?" (No is the
// default); true when the operator agrees. Windows with an edit form say so through
// TFrmPub_UntLogoForm::hasUnsavedChanges, and the base asks before the window closes.
bool ConfirmDropChanges(QWidget *parent);

// A colour as the hotel's designers gave it: a number 0x00BBGGRR.
QColor colorFromTColor(quint32 value);

// A password field that shows "*" for every character and takes no input method, so that a
// composition window never shows what is typed.
void makeMaskedField(QLineEdit *edit);
