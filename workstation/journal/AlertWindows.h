#pragma once

#include "Alerts.h"
#include "RightMain.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;
class TDataGrid;
class TReportTableModel;

// "话费警报规则": the configuration screen's page of the alert rules the collector checks every
// posted call against: the rules in a grid, a new one made of a kind, its value and hours, and
// whether it bars the room's long distance.
class TAlertRulesPage : public QWidget
{
    Q_OBJECT

public:
    explicit TAlertRulesPage(TCY_Dm &dm, QWidget *parent = nullptr);

    QComboBox *kindBox() const { return m_kind; }
    QLineEdit *valueEdit() const { return m_value; }
    QLineEdit *hoursEdit() const { return m_hours; }
    QCheckBox *barBox() const { return m_bar; }
    TDataGrid *grid() const { return m_grid; }
    const QList<AlertRule> &rules() const { return m_rules; }

    void reload();
    // Adds the rule the fields describe; a refusal is told in a note and nothing is written.
    void addClick();
    // Removes the rule of the grid's current row.
    void removeClick();

private:
    TCY_Dm &m_dm;
    QComboBox *m_kind = nullptr;
    QLineEdit *m_value = nullptr;
    QLineEdit *m_hours = nullptr;
    QCheckBox *m_bar = nullptr;
    TDataGrid *m_grid = nullptr;
    TReportTableModel *m_model = nullptr;
    QList<AlertRule> m_rules;
};

// "话费警报": the alerts the collector raised, the open ones (or all), and the operator's
// acknowledgement of the selected one ("确认").
class TFrmAlerts : public TFrmPub_UntRightMain
{
    Q_OBJECT

public:
    explicit TFrmAlerts(TCY_Dm &dm, QWidget *parent = nullptr);

    QCheckBox *openOnlyBox() const { return m_openOnly; }
    QToolButton *ackButton() const { return m_ack; }
    TDataGrid *grid() const { return m_grid; }
    const QList<AlertRow> &alerts() const { return m_alerts; }

    void reload();
    void acknowledgeClick();

protected:
    void FormShow() override;

private:
    QCheckBox *m_openOnly = nullptr;
    QToolButton *m_ack = nullptr;
    TDataGrid *m_grid = nullptr;
    TReportTableModel *m_model = nullptr;
    QList<AlertRow> m_alerts;
};

// What Tollvane says at start while alerts are open; empty when there are none.
QString OpenAlertsNote(const QSqlDatabase &db);
