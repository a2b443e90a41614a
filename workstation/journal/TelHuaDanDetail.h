#pragma once

#include "HuaDanForm.h"
#include "PopWin.h"

#include <memory>

class QDateEdit;
class QLabel;
class QLineEdit;
class TJournalModel;

// The call record dialog "话单": enters a call the PBX did not deliver ("add") or corrects the
// journal screen's current call ("mod"), steps through the screen's rows and deletes the shown
// call. Saving rates and posts through the manual-entry path and keeps the dialog open. Typed
// changes are never posted by a move or by closing: the operator is asked whether to drop them.
class TFrmTelHuaDanDetail : public TFrmPub_UntPopWin
{
    Q_OBJECT

public:
    // Throws DbError when the telephone charge type cannot be read.
    TFrmTelHuaDanDetail(TCY_Dm &dm, TJournalModel *journal, int row, const QString &mode, QWidget *parent = nullptr);
    ~TFrmTelHuaDanDetail() override;

    const THuaDanForm &form() const { return *m_form; }
    int currentRow() const { return m_form->row(); }
    QLineEdit *field(THuaDanForm::Field f) const { return m_edits[f]; }

    void NewHuaDan();
    void SpeedButton2Click(); // new
    void btnDelClick();
    void BtnSaveClick();
    void SpeedButton4Click(); // previous
    void SpeedButton5Click(); // next

    void done(int result) override;

protected:
    void FormShow() override;

private:
    void buildPage();
    void showFields();
    bool mayLeaveRow();
    void answer(const THuaDanForm::Outcome &outcome);

    QString m_mode;
    std::unique_ptr<THuaDanForm> m_form;
    QLineEdit *m_edits[THuaDanForm::FieldCount] = {};
    QDateEdit *m_RzDBDateTimeEdit1 = nullptr;
    bool m_showing = false;
};
