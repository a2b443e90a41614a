// The system and PBX configuration screen as the operator uses it, on a real database: the
// first opening, choosing a model without saving, the TCP/IP port, the test with unsaved
// positions and the saved mode, the one-transaction save, the refused input, the ruler, the
// same test through `morvath pbx`, and the screen at 1024 x 768 with nothing cut off.

#include "Config.h"
#include "ModalCatcher.h"
#include "PbxCommands.h"
#include "RuleRuler.h"
#include "ServiceSettings.h"
#include "SingleInstance.h"
#include "TelJIFeiMain.h"
#include "Tel_SysConfig.h"
#include "WorkstationFixture.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

const QString kRecord = QStringLiteral("8201 02087654321   2024/05/14 09:30:05 00:02:41");

QString configValue(const QSqlDatabase &db, const char *column)
{
    SqlQuery q(db, QStringLiteral("SELECT %1 FROM Tel_Config").arg(QString::fromLatin1(column)), QStringLiteral("test"));
    return q.exec().next() ? q.value(0).toString() : QStringLiteral("<no row>");
}

// Clicks a button that answers with a message box; returns what the box said.
Note clickForNote(QAbstractButton *button)
{
    NoteCatcher catcher;
    button->click();
    QCoreApplication::processEvents();
    return catcher.caught() ? catcher.note() : Note{};
}

// What the operator does with a list: picks an entry.
void choose(QComboBox *combo, const QString &entry)
{
    const int i = combo->findText(entry);
    QVERIFY2(i >= 0, qPrintable(entry));
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

// Types into an edit as the operator does (the edit's own text is replaced).
void type(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

class SysConfigScreenTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WorkstationFixture> m_ws;
    QPointer<TFrmTel_SysConfig> m_pane;

    void open(int dbType, bool demo = true)
    {
        m_ws = std::make_unique<WorkstationFixture>(DbType(dbType), demo);
        openPane();
    }

    void openPane()
    {
        m_pane = new TFrmTel_SysConfig(m_ws->dm());
        m_pane->show();
        QCoreApplication::processEvents();
    }

    void closePane()
    {
        m_pane->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_pane);
    }

    template <typename T> T *w(const char *name) { return child<T>(m_pane.data(), name); }
    QToolButton *saveButton() { return w<QToolButton>("SpeedButton1"); }
    QPushButton *testButton() { return w<QPushButton>("RzBitBtn1"); }

    Note test(const QString &sample)
    {
        w<QLineEdit>("RzEdit1")->setText(sample);
        return clickForNote(testButton());
    }

private slots:
    void cleanup()
    {
        if (m_pane)
            delete m_pane;
        m_ws.reset();
    }

    // An empty Tel_Config gets its row at once; the screen shows parity "Space" and stop bits
    // "1.5"; the model has no rule yet, so the rule shows a new rule's values, and closing
    // without saving writes no rule row.
    void firstOpeningOnAnEmptyTable_data() { addDbTypeRows(); }
    void firstOpeningOnAnEmptyTable()
    {
        QFETCH(int, dbType);
        open(dbType, /*demo=*/false);
        QCOMPARE(countRows(m_ws->db(), u("Tel_Config")), 1);
        QCOMPARE(w<QComboBox>("RzComboBox3")->currentText(), u("Space"));
        QCOMPARE(w<QComboBox>("RzComboBox5")->currentText(), u("1.5"));
        QCOMPARE(w<QComboBox>("RzComboBox4")->currentText(), u("8"));
        QCOMPARE(w<QComboBox>("RzComboBox6")->currentText(), u("华为C08"));
        QCOMPARE(w<QComboBox>("RzComboBox1")->currentText(), u("COM1"));
        QCOMPARE(w<QComboBox>("cmbxQWFS")->currentIndex(), 0);
        QCOMPARE(w<QLineEdit>("RzDBEdit1")->text(), m_ws->dm().hotelName());
        QVERIFY(!m_pane->ruleStored());
        QCOMPARE(w<QLineEdit>("edtBjhmLen")->text(), u("1"));
        QCOMPARE(w<QLineEdit>("edtST_mLen")->text(), u("2"));
        QCOMPARE(w<QLineEdit>("edtFenGeFu")->text(), u("|"));
        QCOMPARE(w<QComboBox>("cmbPreset")->currentIndex(), -1);
        closePane();
        QCOMPARE(countRows(m_ws->db(), u("Tel_HuaDanRule")), 0);
        QCOMPARE(configValue(m_ws->db(), "DTRState"), u("y"));
        openPane();
        QCOMPARE(countRows(m_ws->db(), u("Tel_Config")), 1);
    }

    // Choosing a model without a rule shows the new rule's values and writes nothing; choosing
    // the configured model again brings its stored rule back.
    void modelWithoutRuleWritesNothing_data() { addDbTypeRows(); }
    void modelWithoutRuleWritesNothing()
    {
        QFETCH(int, dbType);
        open(dbType);
        QVERIFY(m_pane->ruleStored());
        QCOMPARE(w<QLineEdit>("edtBjhmLen")->text(), u("14"));
        QCOMPARE(w<QComboBox>("cb_SCForm")->currentIndex(), 1);
        choose(w<QComboBox>("RzComboBox6"), u("TCL"));
        QVERIFY(!m_pane->ruleStored());
        QCOMPARE(w<QLineEdit>("edtBjhmLen")->text(), u("1"));
        QCOMPARE(w<QLineEdit>("edtBjhm")->text(), u("1"));
        QCOMPARE(w<QComboBox>("cb_SCForm")->currentIndex(), 0);
        choose(w<QComboBox>("RzComboBox6"), u("华为C08"));
        QCOMPARE(w<QLineEdit>("edtBjhmLen")->text(), u("14"));
        choose(w<QComboBox>("RzComboBox6"), u("TCL"));
        closePane();
        QCOMPARE(countRows(m_ws->db(), u("Tel_HuaDanRule"), {{u("PBXfst"), u("TCL")}}), 0);
        QCOMPARE(configValue(m_ws->db(), "PBXfst"), u("华为C08"));
    }

    // "TCP/IP" hides the four serial settings and shows the port number; saving still writes
    // the hidden lists' values. Gathren starts with what was saved.
    void tcpHidesSerialSettingsAndSaveWritesThem_data() { addDbTypeRows(); }
    void tcpHidesSerialSettingsAndSaveWritesThem()
    {
        QFETCH(int, dbType);
        open(dbType);
        auto *port = w<QComboBox>("RzComboBox1");
        port->setCurrentText(u("COM3"));
        QVERIFY(w<QComboBox>("RzComboBox2")->isVisible());
        QVERIFY(!w<QLineEdit>("RzDBEdit4")->isVisible());
        port->setCurrentText(u("TCP/IP"));
        for (const char *hidden : {"RzComboBox2", "RzComboBox3", "RzComboBox4", "RzComboBox5"})
            QVERIFY2(!w<QComboBox>(hidden)->isVisible(), hidden);
        QVERIFY(w<QLineEdit>("RzDBEdit4")->isVisible());
        w<QComboBox>("RzComboBox2")->setCurrentText(u("4800"));
        w<QComboBox>("RzComboBox3")->setCurrentIndex(2);
        w<QLineEdit>("RzDBEdit4")->setText(u("9100"));
        w<QComboBox>("RzComboBox7")->setCurrentText(u("COM5"));
        w<QComboBox>("RzComboBox11")->setCurrentIndex(2);
        // Kestrom runs on this machine: the note says when the change takes effect.
        QTemporaryDir locks;
        qputenv("MORVATH_LOCK_DIR", locks.path().toLocal8Bit());
        SingleInstance kestrom(u("sKestrom"));
        QVERIFY(kestrom.tryLock());
        const Note saved = clickForNote(saveButton());
        qunsetenv("MORVATH_LOCK_DIR");
        QCOMPARE(saved.caption, u("提示"));
        QCOMPARE(saved.text, u("保存成功!\r\n") + RestartNote());
        QCOMPARE(configValue(m_ws->db(), "BaudRate"), u("4800"));
        QCOMPARE(configValue(m_ws->db(), "JianYWei"), u("2"));
        QCOMPARE(configValue(m_ws->db(), "ConComNumber"), u("COM5"));
        QCOMPARE(configValue(m_ws->db(), "ConTingZWei"), u("2"));
        const ServiceSettings s = LoadServiceSettings(m_ws->db());
        QCOMPARE(s.portName, u("TCP/IP"));
        QCOMPARE(s.listenPort, 9100);
        QCOMPARE(s.rule->bjhmLen, 14);
    }

    // The test cuts the trimmed sample with what the screen shows, saved or not: the rule as
    // edited, the mode and the duration method chosen; the ruler follows every keystroke.
    void testUsesWhatTheScreenShows_data() { addDbTypeRows(); }
    void testUsesWhatTheScreenShows()
    {
        QFETCH(int, dbType);
        open(dbType);
        Note n = test(u("   ") + kRecord);
        QCOMPARE(n.caption, u("提示"));
        QCOMPARE(n.text, u("主叫号码: 8201\r\n被叫号码: 02087654321\r\n中继线号: \r\n摘机时间: 2024-05-14 09:30:05\r\n通话时长: 161\r\n"));

        type(w<QLineEdit>("edtBjhmLen"), u("5"));
        QCOMPARE(m_pane->ruler()->spans().at(1).length, 5);
        n = test(kRecord);
        QVERIFY2(n.text.contains(u("被叫号码: 02087\r\n")), qPrintable(n.text));
        // Separator mode chosen but not saved: the record is one field, not a call.
        w<QComboBox>("cmbxQWFS")->setCurrentIndex(1);
        QVERIFY(w<QGroupBox>("grpSeparator")->isVisible());
        QVERIFY(!w<QGroupBox>("grpPosition")->isVisible());
        QVERIFY(!m_pane->ruler()->positionMode());
        QCOMPARE(test(kRecord).text, u("话单格式错误!"));
        // The field number edits of the separator group share ZjhmLen with the position group.
        type(w<QLineEdit>("DBEdit2"), u("3"));
        QCOMPARE(w<QLineEdit>("edtZjhmLen")->text(), u("3"));
        // Back in position mode, with the duration read by the method shown (1: the seconds at
        // SC, here the first two characters).
        w<QComboBox>("cmbxQWFS")->setCurrentIndex(0);
        w<QComboBox>("cb_SCForm")->setCurrentIndex(0);
        n = test(kRecord);
        QVERIFY2(n.text.startsWith(u("主叫号码: 820\r\n")), qPrintable(n.text));
        QVERIFY2(!n.text.contains(u("通话时长: 161\r\n")), qPrintable(n.text));

        QCOMPARE(test(u(" \t ")).text, u("请输入需测试的单笔话单!"));
        // Nothing of the rule was saved.
        QCOMPARE(ReadColumnRule(m_ws->db(), u("华为C08"))->bjhmLen, 14);
        QCOMPARE(configValue(m_ws->db(), "QuWeiFs"), u("0"));
    }

    // A preset fills the model, the mode and the whole rule with its formats; the ruler names
    // the filter and the time format; "保存" writes it, and a pattern that does not parse is
    // refused.
    void presetIsShownThenSaved_data() { addDbTypeRows(); }
    void presetIsShownThenSaved()
    {
        QFETCH(int, dbType);
        open(dbType);
        auto *pages = m_pane->findChild<QTabWidget *>();
        QVERIFY(pages);
        pages->setCurrentIndex(1);
        auto *presets = w<QComboBox>("cmbPreset");
        presets->setCurrentIndex(presets->findData(u("avaya-ipo")));
        QTest::mouseClick(w<QPushButton>("btnPreset"), Qt::LeftButton);
        QCOMPARE(w<QComboBox>("RzComboBox6")->currentText(), u("Avaya IP Office"));
        QCOMPARE(w<QComboBox>("cmbxQWFS")->currentIndex(), 1);
        QCOMPARE(w<QComboBox>("cmbTimeFormat")->currentText(), u("yyyy/MM/dd HH:mm:ss"));
        QCOMPARE(w<QComboBox>("cmbDurationFormat")->currentText(), u("hh:mm:ss"));
        QCOMPARE(w<QComboBox>("cmbFilterOp")->currentText(), u("="));
        QVERIFY(w<QCheckBox>("chkCsvQuoted")->isChecked());
        QVERIFY(w<QCheckBox>("chkSkipExtensions")->isChecked());
        QVERIFY(!w<QCheckBox>("chkTimeIsEnd")->isChecked());
        QCOMPARE(w<QLineEdit>("edtFenGeFu")->text(), u(","));
        QCOMPARE(presets->currentData().toString(), u("avaya-ipo"));
        w<QLineEdit>("RzEdit1")->setText(u("2008/06/26 10:27:44,00:00:44,4,4688,O,4207,4207,,1,1000013898,0"));
        QStringList names;
        for (const RulerSpan &span : m_pane->ruler()->spans())
            names << span.name;
        QVERIFY2(names.contains(u("过滤 = O")), qPrintable(names.join(u("|"))));
        QVERIFY2(names.contains(u("摘机 yyyy/MM/dd HH:mm:ss")), qPrintable(names.join(u("|"))));

        // A pattern typed into the list; the rule is no longer the preset's.
        QLineEdit *timeFormat = w<QComboBox>("cmbTimeFormat")->lineEdit();
        type(timeFormat, u("yyyy/MM/dd HH:qq"));
        QCOMPARE(presets->currentIndex(), -1);
        QVERIFY(clickForNote(saveButton()).text.contains(u("时间格式")));
        QCOMPARE(countRows(m_ws->db(), u("Tel_HuaDanRule"), {{u("PBXfst"), u("Avaya IP Office")}}), 0);
        type(timeFormat, u("yyyy/MM/dd HH:mm:ss"));
        QCOMPARE(presets->currentData().toString(), u("avaya-ipo"));
        w<QCheckBox>("chkTimeIsEnd")->click();
        QCOMPARE(m_pane->rule().value(u("TimeIsEnd")), u("y"));
        w<QCheckBox>("chkTimeIsEnd")->click();
        QVERIFY(clickForNote(saveButton()).text.startsWith(u("保存成功!")));
        const ServiceSettings saved = LoadServiceSettings(m_ws->db());
        QCOMPARE(saved.pbxModel, u("Avaya IP Office"));
        QVERIFY(!saved.positionMode());
        QCOMPARE(saved.rule->formats.filterValue, u("O"));
        QCOMPARE(saved.rule->formats.durationFormat, u("hh:mm:ss"));
        QVERIFY(saved.rule->formats.csv);
    }

    // Input that cannot be saved is refused with a message naming the field; nothing is
    // written.
    void badInputIsRefused_data() { addDbTypeRows(); }
    void badInputIsRefused()
    {
        QFETCH(int, dbType);
        open(dbType);
        w<QComboBox>("RzComboBox1")->setCurrentText(u("COM2"));
        type(w<QLineEdit>("edtBjhm"), u("6a"));
        Note n = clickForNote(saveButton());
        QVERIFY2(n.text.contains(u("被叫号码起始位")), qPrintable(n.text));
        type(w<QLineEdit>("edtBjhm"), u("3"));
        n = clickForNote(saveButton());
        QVERIFY2(n.text.contains(u("重叠")), qPrintable(n.text));
        type(w<QLineEdit>("edtBjhm"), u("6"));
        w<QComboBox>("RzComboBox1")->setCurrentText(u("TCP/IP"));
        w<QLineEdit>("RzDBEdit4")->setText(u("65536"));
        n = clickForNote(saveButton());
        QVERIFY2(n.text.contains(u("端口号")), qPrintable(n.text));
        w<QLineEdit>("RzDBEdit4")->setText(u("9025"));
        w<QComboBox>("cmbxQWFS")->setCurrentIndex(1);
        type(w<QLineEdit>("edtFenGeFu"), QString());
        w<QLineEdit>("edtFenGeFu")->clear();
        emit w<QLineEdit>("edtFenGeFu")->textEdited(QString());
        n = clickForNote(saveButton());
        QVERIFY2(n.text.contains(u("分隔符不能为空")), qPrintable(n.text));
        QCOMPARE(configValue(m_ws->db(), "ComNumber"), u("TCP/IP"));
        QCOMPARE(configValue(m_ws->db(), "QuWeiFs"), u("0"));
        QCOMPARE(ReadColumnRule(m_ws->db(), u("华为C08"))->bjhm, 6);
    }

    // The rule row fails: "保存失败!", and the configuration row keeps what it had.
    void saveIsOneTransaction_data() { addDbTypeRows(); }
    void saveIsOneTransaction()
    {
        QFETCH(int, dbType);
        open(dbType);
        w<QComboBox>("RzComboBox1")->setCurrentText(u("COM4"));
        SqlQuery(m_ws->db(), QStringLiteral("test")).execDirect(QStringLiteral("ALTER TABLE Tel_HuaDanRule RENAME TO Tel_HuaDanRuleAway"));
        const Note n = clickForNote(saveButton());
        QCOMPARE(n.text, u("保存失败!"));
        QCOMPARE(n.caption, u("提示"));
        QCOMPARE(configValue(m_ws->db(), "ComNumber"), u("TCP/IP"));
        SqlQuery(m_ws->db(), QStringLiteral("test")).execDirect(QStringLiteral("ALTER TABLE Tel_HuaDanRuleAway RENAME TO Tel_HuaDanRule"));
        QVERIFY(clickForNote(saveButton()).text.startsWith(u("保存成功!")));
        QCOMPARE(configValue(m_ws->db(), "ComNumber"), u("COM4"));
    }

    // After "套用预设" the test runs what the screen shows, not what is saved, and does what
    // the collector does: separators leave the number, a call to a room's extension and one the
    // filter does not take are skipped with the reason, a time that does not read is refused.
    void testRunsThePresetShown_data() { addDbTypeRows(); }
    void testRunsThePresetShown()
    {
        QFETCH(int, dbType);
        open(dbType);
        auto *presets = w<QComboBox>("cmbPreset");
        presets->setCurrentIndex(presets->findData(u("avaya-ipo")));
        w<QPushButton>("btnPreset")->click();
        const QString call = u("2008/06/26 10:27:44,00:00:44,4,8201,O,952-474-1742,952-474-1742,,0,1000013898,0");
        Note n = test(call);
        QVERIFY2(n.text.contains(u("被叫号码: 9524741742\r\n")) && n.text.contains(u("摘机时间: 2008-06-26 10:27:44\r\n"))
                     && n.text.contains(u("通话时长: 44\r\n")),
                 qPrintable(n.text));
        n = test(u("2008/06/26 10:27:44,00:00:44,4,8201,O,8202,8202,,0,1000013898,0"));
        QCOMPARE(n.text, u("跳过话单: 被叫号码8202是本店分机"));
        n = test(u("2008/06/26 10:27:44,00:00:44,4,8201,I,8202,8202,,0,1000013898,0"));
        QVERIFY2(n.text.startsWith(u("跳过话单: ")) && n.text.contains(u("'I'")), qPrintable(n.text));
        n = test(u("2008-06-26 10:27:44,00:00:44,4,8201,O,9524741742,9524741742,,0,1000013898,0"));
        QVERIFY2(n.text.contains(u("不符合格式")), qPrintable(n.text));
        // Nothing was saved: the collector still reads the demo PBX's columns.
        QCOMPARE(configValue(m_ws->db(), "QuWeiFs"), u("0"));
    }

    // morvath pbx set configures a separator layout; the screen shows it and its test gives the
    // same fields as morvath pbx test.
    void commandAndScreenAgree_data() { addDbTypeRows(); }
    void commandAndScreenAgree()
    {
        QFETCH(int, dbType);
        m_ws = std::make_unique<WorkstationFixture>(DbType(dbType));
        Config::setConfigDir(m_ws->testDb().configDir());
        QString out, err;
        QTextStream o(&out), e(&err);
        const int code = runPbx({u("set"), u("mode=separator"), u("rule.FenGeFu=,"), u("rule.ZjhmLen=2"), u("rule.BjhmLen=3"), u("rule.ST_yLen=1"),
                                 u("rule.ED_yLen=1"), u("rule.SCLen=4"), u("rule.SCFrom=1")},
                                o, e);
        e.flush();
        QVERIFY2(code == 0, qPrintable(err));
        const QString record = u("2024-05-14 09:30:05,8201,,02087654321,161,O");
        out.clear();
        QCOMPARE(runPbx({u("test"), record}, o, e), 0);
        o.flush();

        openPane();
        QCOMPARE(w<QComboBox>("cmbxQWFS")->currentIndex(), 1);
        QCOMPARE(w<QLineEdit>("edtFenGeFu")->text(), u(","));
        QCOMPARE(w<QLineEdit>("DBEdit3")->text(), u("3"));
        QCOMPARE(m_pane->ruler()->spans().size(), 4);
        const Note n = test(record);
        QCOMPARE(QString(n.text).replace(u("\r\n"), u("\n")), out);
        QVERIFY2(out.contains(u("被叫号码: 02087654321\n")), qPrintable(out));
    }

    // At 1024 x 768 the main window shows the whole screen: no control leaves the pane, no
    // label is cut. The picture is left in the test's directory for a look.
    void fitsTheSmallestScreen()
    {
        m_ws = std::make_unique<WorkstationFixture>(DbType::Sqlite);
        auto main = std::make_unique<TFrmTelJIFeiMain>(m_ws->dm());
        main->setAttribute(Qt::WA_DeleteOnClose, false);
        main->setGeometry(0, 0, 1024, 768);
        main->show();
        QCoreApplication::processEvents();
        main->OpenPane(PaneId::SysConfig);
        QCoreApplication::processEvents();
        auto *sub = main->mdiArea()->subWindowList().value(0);
        QVERIFY(sub);
        auto *pane = qobject_cast<TFrmTel_SysConfig *>(sub->widget());
        QVERIFY(pane);
        child<QLineEdit>(pane, "RzEdit1")->setText(kRecord);
        // Both modes on the first page, then the page "话单格式与预设" with a preset shown.
        for (int mode : {0, 1, 2}) {
            if (mode == 2) {
                auto *presets = child<QComboBox>(pane, "cmbPreset");
                presets->setCurrentIndex(presets->findData(u("mitel-5000")));
                child<QPushButton>(pane, "btnPreset")->click();
                pane->findChild<QTabWidget *>()->setCurrentIndex(1);
            } else {
                child<QComboBox>(pane, "cmbxQWFS")->setCurrentIndex(mode);
            }
            QCoreApplication::processEvents();
            // What the main window shows of the frame.
            QWidget *viewport = main->mdiArea()->viewport();
            const QRect area(viewport->mapTo(main.get(), QPoint(0, 0)), viewport->size());
            QVERIFY(QRect(0, 0, 1024, 768).contains(area));
            for (QWidget *c : pane->findChildren<QWidget *>()) {
                if (!c->isVisible() || c->width() == 0)
                    continue;
                const QRect r(c->mapTo(main.get(), QPoint(0, 0)), c->size());
                QVERIFY2(area.contains(r), qPrintable(QStringLiteral("%1 %2 leaves the screen").arg(QString::fromLatin1(c->metaObject()->className()), c->objectName())));
                if (auto *l = qobject_cast<QLabel *>(c); l && !l->text().isEmpty() && !l->wordWrap())
                    QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width(), qPrintable(l->text()));
                if (auto *b = qobject_cast<QAbstractButton *>(c); b && !b->text().isEmpty())
                    QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
                if (auto *cb = qobject_cast<QComboBox *>(c))
                    QVERIFY2(cb->width() >= cb->minimumSizeHint().width() - 2, qPrintable(cb->objectName()));
            }
            if (mode < 2)
                QVERIFY(child<TRuleRuler>(pane, "RuleRuler")->cellWidth() >= 6);
            // Every value of the rule shows whole in its edit.
            for (QLineEdit *e : pane->findChildren<QLineEdit *>()) {
                if (e->isVisible() && !e->text().isEmpty())
                    QVERIFY2(e->fontMetrics().horizontalAdvance(e->text()) <= e->contentsRect().width() - 4, qPrintable(e->objectName() + u(": ") + e->text()));
            }
            pane->grab().save(QDir::current().filePath(QStringLiteral("sysconfig-%1.png").arg(mode)));
        }
    }
};

QTEST_MAIN(SysConfigScreenTest)
#include "sysconfig_screen_test.moc"
