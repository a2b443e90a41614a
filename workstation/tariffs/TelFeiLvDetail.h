#pragma once

#include "PopWin.h"
#include "TariffForms.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class TCodeBox;
class TFrmTel_FeiLv;

// How the tariff list opens a dialog: for a new row, or on the row under its cursor.
enum class DialogMode { Insert, Edit };
QString DialogModeText(DialogMode mode); // "Insert", "Edit"

// The tariff rule dialog "费率": one rule of the list's cursor, or a new one. Save checks and
// posts the rule, reopens the list on it and closes; nothing typed is written without Save.
class TFrmTelFeiLvDetail : public TFrmPub_UntPopWin
{
    Q_OBJECT

public:
    TFrmTelFeiLvDetail(TCY_Dm &dm, TFrmTel_FeiLv *list, DialogMode mode, QWidget *parent = nullptr);

    DialogMode mode() const { return m_mode; }

    void BtnSaveClick();
    void btnPriorClick();
    void btnNextClick();

    // The fields as typed, as the save reads them.
    RuleForm form() const;

    // Fields changed since the row was shown or saved: moving to another row or leaving asks.
    bool hasUnsavedChanges() override;

protected:
    void FormShow() override;

private:
    void buildPage();
    // Shows the list's current row in the fields (Edit) or the new rule's values (Insert).
    void loadRow();
    void loadNewRule();
    void setListsFrom(const QSqlRecord &rule);
    void protectDefaultRule();
    void EdtisYouFClick();
    // The code box's check before Enter starts a line.
    bool MemoTelCodeEnter();
    bool changed() const;
    QStringList snapshot() const;

    TFrmTel_FeiLv *m_list;
    DialogMode m_mode;
    QStringList m_loaded;

    QToolButton *m_btnPrior = nullptr;
    QToolButton *m_btnNext = nullptr;
    QLineEdit *m_EdtRuleName = nullptr;
    QLineEdit *m_EdtTelTouC = nullptr;
    QComboBox *m_CmbGsNm = nullptr;
    QComboBox *m_CmbTelManner = nullptr;
    QLineEdit *m_EdtTimes1 = nullptr;
    QLineEdit *m_EdtFeil1 = nullptr;
    QLineEdit *m_EdtTimes2 = nullptr;
    QLineEdit *m_EdtFeil2 = nullptr;
    QCheckBox *m_EdtisYouF = nullptr;
    QLineEdit *m_EdtYouFBegTime = nullptr;
    QComboBox *m_CmbYouFType = nullptr;
    QLineEdit *m_EdtYouFEndTime = nullptr;
    QLineEdit *m_EdtTimes3 = nullptr;
    QLineEdit *m_EdtFeil3 = nullptr;
    QLineEdit *m_EdtTimes4 = nullptr;
    QLineEdit *m_EdtFeil4 = nullptr;
    QLineEdit *m_EdtFuWuFeil = nullptr;
    QLineEdit *m_EdtFuWuFeiZuiD = nullptr;
    QLineEdit *m_EdtFuJiaFei = nullptr;
    TCodeBox *m_MemoTelCode = nullptr;
    QList<QWidget *> m_offPeakControls;
};
