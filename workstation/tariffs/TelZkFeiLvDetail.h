#pragma once

#include "PopWin.h"
#include "TariffForms.h"
#include "TelFeiLvDetail.h"

#include <QStringList>

class QComboBox;
class QLineEdit;
class TDateField;
class TFrmTel_FeiLv;

// The discount dialog "折扣": a discount row of the list's cursor, or a new one. Save checks and
// posts the row and keeps the dialog open; nothing typed is written without Save, and nothing
// typed is dropped without asking.
class TFrmTelZkFeiLvDetail : public TFrmPub_UntPopWin
{
    Q_OBJECT

public:
    TFrmTelZkFeiLvDetail(TCY_Dm &dm, TFrmTel_FeiLv *list, DialogMode mode, QWidget *parent = nullptr);

    DialogMode mode() const { return m_mode; }
    // The row being edited (-1 while a new row is pending).
    qint64 currentId() const { return m_id; }

    void btnAddClick();
    void btnDelClick();
    void BtnSaveClick();
    void btnPriorClick();
    void btnNextClick();

    DiscountForm form() const;

    // Fields changed since the row was shown or saved (a new row counts once anything is typed
    // into it): moving, starting a new row or leaving asks.
    bool hasUnsavedChanges() override;

protected:
    void FormShow() override;

private:
    void buildPage();
    void startNewRow();
    void loadRow();
    void loadCurrentOrNew();
    QStringList snapshot() const;

    TFrmTel_FeiLv *m_list;
    DialogMode m_mode;
    qint64 m_id = -1;
    QStringList m_loaded;

    QToolButton *m_btnAdd = nullptr;
    QToolButton *m_btnPrior = nullptr;
    QToolButton *m_btnNext = nullptr;
    QComboBox *m_CmbZkWeek = nullptr;
    TDateField *m_EdtZkDate = nullptr;
    QComboBox *m_CmbGsNm = nullptr;
    QLineEdit *m_EdtBegTime[4] = {};
    QLineEdit *m_EdtEndTime[4] = {};
    QLineEdit *m_EdtZkl[4] = {};
};
