#pragma once

#include "Notes.h"
#include "RightMain.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;
class TDataGrid;
class TRecordModel;
struct RuleKey;

// The tariff list "费率折扣设置": tariff rules, discounts and carriers on three tabs. Rules and
// discounts are edited in their dialogs, carriers in place. Every change is written at once and
// rated with from the next call on.
class TFrmTel_FeiLv : public TFrmPub_UntRightMain
{
    Q_OBJECT

public:
    explicit TFrmTel_FeiLv(TCY_Dm &dm, QWidget *parent = nullptr);

    enum Page { RulesPage = 0, DiscountsPage = 1, CarriersPage = 2 };

    TDataGrid *rulesGrid() const { return m_DBGridFeiLv; }
    TDataGrid *discountsGrid() const { return m_DBGridZk; }
    TDataGrid *carriersGrid() const { return m_DBGridGs; }
    TRecordModel *rulesModel() const { return m_qryTelFeiLv; }
    TRecordModel *discountsModel() const { return m_qryTelZkFeiLv; }
    TRecordModel *carriersModel() const { return m_qryTelDxGs; }

    // Reads the rules again and puts the cursor on the rule with the key (or keeps its row).
    void reopenRules(const RuleKey *key = nullptr);
    void reopenDiscounts(qint64 selectId = -1);
    void reopenCarriers(const QString &selectGsId = {});

    void btnAddClick();
    void btnEditClick();
    void btnDelClick();
    void BtnSaveClick();

    // A carrier row typed but not saved.
    bool hasUnsavedChanges() override;

protected:
    void FormShow() override;

private:
    void buildRulesPage();
    void buildDiscountsPage();
    void buildCarriersPage();
    void pgcChange(int page);
    // The summary of the current rule: its codes and the two period lines.
    void qryTelFeiLvAfterScroll();
    void deleteCurrentRule();
    void saveCarrier();
    // Runs a database action, showing a failure to the operator (the known refusals in their
    // words). Returns whether it succeeded.
    bool guarded(const std::function<void()> &action, const QList<RefusalNote> &known = {});
    void commitCarrierEditor();

    int m_page = RulesPage;
    bool m_turningBack = false;
    QToolButton *m_btnEdit = nullptr;
    TDataGrid *m_DBGridFeiLv = nullptr;
    TDataGrid *m_DBGridZk = nullptr;
    TDataGrid *m_DBGridGs = nullptr;
    TRecordModel *m_qryTelFeiLv = nullptr;
    TRecordModel *m_qryTelZkFeiLv = nullptr;
    TRecordModel *m_qryTelDxGs = nullptr;
    QLabel *m_LabCodeList = nullptr;
    QListWidget *m_LstTelCode = nullptr;
    QLineEdit *m_EdtPuTong = nullptr;
    QLineEdit *m_EdtYouHui = nullptr;
};

// The grid row of the rule or discount under the cursor, or -1.
int CurrentRow(const TDataGrid *grid);
// Puts the cursor on a row (nothing when out of range).
void SetCurrentRow(TDataGrid *grid, int row);
