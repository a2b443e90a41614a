#pragma once

#include "JournalQuery.h"
#include "RightMain.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QTimeEdit;
class TDataGrid;
class TJournalModel;

// The call journal screen "话单管理": the journal grid with its footer, the filter box, and the
// way into the call record dialog; deletion with folio reversal, export and print. Opens on
// today's calls.
class TFrmTel_LiuShuiHuaDan : public TFrmPub_UntRightMain
{
    Q_OBJECT

public:
    explicit TFrmTel_LiuShuiHuaDan(TCY_Dm &dm, QWidget *parent = nullptr);

    TDataGrid *grid() const { return m_DBGridEh1; }
    TJournalModel *journal() const { return m_qryHuaDan; }
    QGroupBox *findBox() const { return m_GFindBox; }

    // Builds the filter from the box and lists its calls. A filter that cannot be used is
    // answered on its field and the grid keeps its last result; returns whether it listed.
    bool QueryHuaDan();
    JournalFilter filter() const;

    void ShowHuaDanDetail(const QString &mode);
    void SpeedButton3Click(); // delete
    void SpeedButton4Click(); // edit
    void SpeedButton5Click(); // export
    void SpeedButton6Click(); // print
    void btnFindClick();

protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPage();
    void showFooter();
    void fitColumns();
    int currentRow() const;

    TJournalModel *m_qryHuaDan = nullptr;
    TDataGrid *m_DBGridEh1 = nullptr;
    QGroupBox *m_GFindBox = nullptr;
    QCheckBox *m_chkStartDate = nullptr;
    QCheckBox *m_chkEndDate = nullptr;
    QCheckBox *m_chkStartTime = nullptr;
    QCheckBox *m_chkEndTime = nullptr;
    QDateEdit *m_EdtStartDate = nullptr;
    QDateEdit *m_EdtEndDate = nullptr;
    QTimeEdit *m_EdtStartTime = nullptr;
    QTimeEdit *m_EdtEndTime = nullptr;
    QLineEdit *m_EdtStartFenJHao = nullptr;
    QLineEdit *m_EdtEndFenJHao = nullptr;
    QLineEdit *m_EdtStartTongHTimeS = nullptr;
    QLineEdit *m_EdtEndTongHTimeS = nullptr;
    QLineEdit *m_EdtDianHHaoM = nullptr;
    QLineEdit *m_EdtHuaD = nullptr;
};
