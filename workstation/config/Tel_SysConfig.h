#pragma once

#include "PbxSettings.h"
#include "RightMain.h"

#include <QMap>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TRuleRuler;

// "系统设置": the PBX model, the port on which call records arrive (serial line or TCP
// listener), the room-control line, and the column rule of the model with a test of a sample
// record and a ruler over it. It edits the one Tel_Config row and the model's Tel_HuaDanRule
// row; "保存" writes both in one transaction. Gathren and Kestrom read them at their start.
class TFrmTel_SysConfig : public TFrmPub_UntRightMain
{
    Q_OBJECT

public:
    explicit TFrmTel_SysConfig(TCY_Dm &dm, QWidget *parent = nullptr);

    // The rule row as edited on the screen (its SCFrom is the saved one until "保存").
    const RuleTexts &rule() const { return m_rule; }
    // Whether the chosen model has a rule row in the database.
    bool ruleStored() const { return m_ruleStored; }
    TRuleRuler *ruler() const { return m_ruler; }

    void SpeedButton1Click();   // "保存"
    void RzComboBox6Change();   // PBX model chosen
    void RzComboBox1Change();   // port chosen
    void cmbxQWFSChange();      // mode chosen
    void sbFileClick();         // "..."
    void RzBitBtn1Click();      // "测试"
    // Shows a preset's model, mode and rule for saving with "保存".
    void applyPreset(const QString &name);

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildPortGroup();
    QWidget *buildControlGroup();
    QGroupBox *buildPositionGroup();
    QGroupBox *buildSeparatorGroup();
    QGroupBox *buildFormatGroup();
    QWidget *buildTestGroup();
    QLineEdit *ruleEdit(const char *column, QWidget *parent, int width = 36);
    // The control of a format column on the page "话单格式与预设".
    QWidget *formatControl(const QString &column, QWidget *parent);
    void fillFormatControls();
    // The preset list shows the preset whose rule the screen shows, else nothing.
    void showPresetOfRule();
    // A rule value was changed on the screen.
    void ruleEdited();

    // The configuration as the controls show it.
    PbxConfig configFromControls() const;
    void fillRuleEdits();
    void setDurationCombos();
    int durationMethodShown() const;
    bool positionModeShown() const;
    void redrawRuler();
    void loadRule();

    PbxConfig m_config;       // the row as last read or saved
    RuleTexts m_rule;
    bool m_ruleStored = false;
    bool m_opened = false;

    QLineEdit *m_RzDBEdit1 = nullptr;     // hotel name
    QComboBox *m_RzComboBox6 = nullptr;   // PBX model
    QLineEdit *m_edtpath = nullptr;
    QToolButton *m_sbFile = nullptr;
    QLineEdit *m_DBEdit1 = nullptr;       // events per record
    QComboBox *m_cmbxQWFS = nullptr;      // mode
    QComboBox *m_RzComboBox1 = nullptr;   // port
    QLabel *m_lblListenPort = nullptr;
    QLineEdit *m_RzDBEdit4 = nullptr;     // listen port
    QList<QWidget *> m_serialOnly;        // baud rate, parity, data bits, stop bits and labels
    QComboBox *m_RzComboBox2 = nullptr;   // baud rate
    QComboBox *m_RzComboBox3 = nullptr;   // parity
    QComboBox *m_RzComboBox4 = nullptr;   // data bits
    QComboBox *m_RzComboBox5 = nullptr;   // stop bits
    QComboBox *m_RzComboBox7 = nullptr;   // room-control port
    QComboBox *m_RzComboBox8 = nullptr;
    QComboBox *m_RzComboBox9 = nullptr;
    QComboBox *m_RzComboBox10 = nullptr;
    QComboBox *m_RzComboBox11 = nullptr;
    QGroupBox *m_grpPosition = nullptr;
    QGroupBox *m_grpSeparator = nullptr;
    QComboBox *m_cb_SCForm = nullptr;
    QComboBox *m_cb_SCForm1 = nullptr;
    QLineEdit *m_edtFenGeFu = nullptr;
    QCheckBox *m_DBCheckBox1 = nullptr;
    QMap<QString, QList<QLineEdit *>> m_ruleEdits;   // column -> its edits (ZjhmLen is in both groups)
    QLineEdit *m_RzEdit1 = nullptr;       // the sample
    QPushButton *m_RzBitBtn1 = nullptr;   // "测试"
    QToolButton *m_SpeedButton1 = nullptr; // "保存"
    TRuleRuler *m_ruler = nullptr;
    QComboBox *m_cmbPreset = nullptr;
    QMap<QString, QWidget *> m_formatControls;   // format column -> its check box or list
    bool m_filling = false;                      // the controls are being filled from the rule
    QPushButton *m_btnPreset = nullptr;
};
