// The tariff screens as the operator uses them: the rules, discounts and carriers tabs and the
// two dialogs, on a real database.

#include "CY_Dm.h"
#include "DataGrid.h"
#include "ModalCatcher.h"
#include "RecordModel.h"
#include "Tariff.h"
#include "TariffWidgets.h"
#include "TelFeiLvDetail.h"
#include "TelZkFeiLvDetail.h"
#include "Tel_FeiLv.h"
#include "WorkstationFixture.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>

namespace {

QSqlRecord ruleRow(const QSqlDatabase &db, const QString &ruleName)
{
    SqlQuery q(db, QStringLiteral("SELECT * FROM Tel_FeiLv WHERE RuleName = ?"), QStringLiteral("test"));
    // Empty record when no rule has the name, which later tests use to prove a deletion reached
    // the database.
    q.add(ruleName).exec();
    return q.next() ? q.record() : QSqlRecord();
}

void click(const QObject *window, const char *button)
{
    child<QToolButton>(window, button)->click();
    // A window that closed is freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Clicks a button that answers with a message box; returns what the box said.
Note clickForNote(const QObject *window, const char *button)
{
    // The catcher is in place before the click so a message box raised during the click is taken;
    // with none shown an empty Note comes back, and tests compare its text with QString() to mean
    // "no message".
    NoteCatcher catcher;
    click(window, button);
    QCoreApplication::processEvents();
    return catcher.caught() ? catcher.note() : Note{};
}

// Closes a window, dropping whatever it still holds unsaved (when it asks).
void closeDropping(QWidget *window)
{
    // Answers Yes to a discard question if the window asks one, so a window with unsaved edits
    // still closes; once freed, a QPointer to it becomes null.
    QuestionAnswer drop(QMessageBox::Yes);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int rowOfRule(const TFrmTel_FeiLv &pane, const QString &ruleName)
{
    // Gives -1 when no row of the rules model has that rule name.
    return pane.rulesModel()->findRow(QStringLiteral("RuleName"), ruleName);
}

} // namespace

class TariffScreensTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt per test with demo data, which is where rules like "本地通话" and the single Sunday
    // discount come from.
    std::unique_ptr<WorkstationFixture> m_ws;
    // The pane is owned here until a test takes it back with release() to let it free itself on
    // close.
    std::unique_ptr<TFrmTel_FeiLv> m_pane;

    void openPane(int dbType)
    {
        m_ws = std::make_unique<WorkstationFixture>(DbType(dbType));
        m_pane = std::make_unique<TFrmTel_FeiLv>(m_ws->dm());
        // A fixed size is given so the grids and summary fields are laid out and visible before
        // any check.
        m_pane->resize(1000, 700);
        m_pane->show();
    }

    TFrmTelFeiLvDetail *ruleDialog(DialogMode mode)
    {
        // Dialogs are created with new and shown without exec, so the test drives them directly;
        // callers keep them in a QPointer to see when saving or closing frees them.
        auto *d = new TFrmTelFeiLvDetail(m_ws->dm(), m_pane.get(), mode, m_pane.get());
        d->show();
        return d;
    }

    TFrmTelZkFeiLvDetail *discountDialog(DialogMode mode)
    {
        auto *d = new TFrmTelZkFeiLvDetail(m_ws->dm(), m_pane.get(), mode, m_pane.get());
        d->show();
        return d;
    }

    void selectRule(const QString &name)
    {
        const int row = rowOfRule(*m_pane, name);
        QVERIFY2(row >= 0, qPrintable(name));
        // The dialogs in Edit mode and the summary fields read the rules grid's current row, so a
        // rule is chosen by moving that cursor.
        SetCurrentRow(m_pane->rulesGrid(), row);
    }

private slots:
    void cleanup()
    {
        // The pane goes first, before the fixture whose dm it was built on.
        m_pane.reset();
        m_ws.reset();
    }

    void codeBoxTakesOnlyDigitsHashAndStar()
    {
        TCodeBox box;
        box.show();
        // Only digits, '#' and '*' get in: 0,7,a,5,space,5,#,x,*,-,9 leaves 0,7,5,5,#,*,9, giving
        // "0755#*9".
        QTest::keyClicks(&box, QStringLiteral("07a5 5#x*-9"));
        QCOMPARE(box.toPlainText(), QStringLiteral("0755#*9"));
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClick(&box, Qt::Key_Return);
        QTest::keyClicks(&box, QStringLiteral("12"));
        // Backspace removed the 9, Return started a new line, and "12" filled it.
        QCOMPARE(box.toPlainText(), QStringLiteral("0755#*\n12"));
        QTest::keyClick(&box, Qt::Key_Left);
        QTest::keyClicks(&box, QStringLiteral("3"));
        // Left put the caret between 1 and 2, so the 3 lands there and the line reads 132.
        QCOMPARE(box.toPlainText(), QStringLiteral("0755#*\n132"));

        // Pasted text keeps only what could have been typed, and no input method gets past the
        // key filter.
        QGuiApplication::clipboard()->setText(u("电话 010-1234\t#"));
        box.paste();
        // From the clipboard only 0,1,0,1,2,3,4 and '#' survive, inserted at the caret between
        // "13" and "2": "13" + "0101234#" + "2" gives "130101234#2".
        QCOMPARE(box.toPlainText(), QStringLiteral("0755#*\n130101234#2"));
        QVERIFY(!box.testAttribute(Qt::WA_InputMethodEnabled));
    }

    void enterInCodeBoxChecksPrefixLength_data() { addDbTypeRows(); }
    void enterInCodeBoxChecksPrefixLength()
    {
        QFETCH(int, dbType);
        openPane(dbType);
        QPointer<TFrmTelFeiLvDetail> d = ruleDialog(DialogMode::Insert);
        auto *box = child<TCodeBox>(d, "MemoTelCode");
        auto *matching = child<QComboBox>(d, "CmbTelManner");
        // In prefix matching every line must have the same length, which the box checks when Enter
        // ends a line.
        matching->setCurrentText(u("2.前缀部分相同"));
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("0755"));
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, QStringLiteral("075"));
        {
            NoteCatcher note;
            // "075" has 3 characters against the 4 of "0755", so Enter is refused with a note and
            // no new line is started.
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(note.note().text, u("前缀匹配方式所有字头长必须相同长度!"));
            QCOMPARE(note.note().caption, u("提示"));
        }
        QCOMPARE(box->toPlainText(), QStringLiteral("0755\n075"));
        QTest::keyClicks(box, QStringLiteral("6"));
        QTest::keyClick(box, Qt::Key_Return);
        // After "6" makes the line "0756", Enter is accepted: two lines of codes plus the new
        // empty third block.
        QCOMPARE(box->blockCount(), 3);
        QCOMPARE(d->focusWidget(), box); // Enter stays in the box

        // Whole numbers may differ in length.
        box->setPlainText(QStringLiteral("10086"));
        box->moveCursor(QTextCursor::End);
        matching->setCurrentText(u("1.号码完全相同"));
        // In exact matching Enter is never refused for length, so "10086" and "110" both end with
        // a new line.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, QStringLiteral("110"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->toPlainText(), QStringLiteral("10086\n110\n"));
        closeDropping(d);
    }

    void savedRuleStoresCodeListAndPrefixLength_data()
    {
        QTest::addColumn<int>("dbType");
        QTest::addColumn<QString>("matching");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<int>("caretLine");
        QTest::addColumn<QString>("telCode");
        QTest::addColumn<int>("telTouC");
        for (DbType type : testedDbTypes()) {
            const QByteArray t = dbTypeName(type).toLatin1();
            QTest::newRow((t + " two prefixes").constData())
                << int(type) << u("2.前缀部分相同") << QStringLiteral("0755\n0756") << 1 << QStringLiteral("0755;0756;") << 4;
            QTest::newRow((t + " short line elsewhere").constData())
                << int(type) << u("2.前缀部分相同") << QStringLiteral("0755\n0756\n075") << 0 << QStringLiteral("0755;0756;075;") << 4;
            QTest::newRow((t + " blank first line").constData())
                << int(type) << u("2.前缀部分相同") << QStringLiteral("\n0755\n0756") << 0 << QStringLiteral("0755;0756;") << 0;
            QTest::newRow((t + " exact number").constData())
                << int(type) << u("1.号码完全相同") << QStringLiteral("95588") << 0 << QStringLiteral("95588;") << 5;
        }
    }
    void savedRuleStoresCodeListAndPrefixLength()
    {
        QFETCH(int, dbType);
        QFETCH(QString, matching);
        QFETCH(QString, codes);
        QFETCH(int, caretLine);
        QFETCH(QString, telCode);
        QFETCH(int, telTouC);
        openPane(dbType);
        QPointer<TFrmTelFeiLvDetail> d = ruleDialog(DialogMode::Insert);
        QCOMPARE(child<QLineEdit>(d, "EdtRuleName")->text(), u("规则名(如本地固话)"));
        QCOMPARE(child<QComboBox>(d, "CmbGsNm")->currentText(), u("1.中国电信"));
        child<QLineEdit>(d, "EdtRuleName")->setText(u("测试规则"));
        // Index 1 is the second carrier, saved as GsId "2"; TelManner is stored as the first
        // character of the chosen entry.
        child<QComboBox>(d, "CmbGsNm")->setCurrentIndex(1);
        child<QComboBox>(d, "CmbTelManner")->setCurrentText(matching);
        child<QLineEdit>(d, "EdtTimes1")->setText(QStringLiteral("180"));
        // An empty amount is saved as 0.
        child<QLineEdit>(d, "EdtFeil1")->setText(QString());
        auto *box = child<TCodeBox>(d, "MemoTelCode");
        box->setPlainText(codes);
        QTextCursor c(box->document()->findBlockByNumber(caretLine));
        box->setTextCursor(c);
        // An empty note means the save raised no message box; the dialog then closes and the
        // QPointer turns null.
        QCOMPARE(clickForNote(d, "BtnSave").text, QString());
        QVERIFY(!d); // saved and closed

        const QSqlRecord row = ruleRow(m_ws->db(), u("测试规则"));
        QVERIFY(!row.isEmpty());
        QCOMPARE(row.value(QStringLiteral("TelCode")).toString(), telCode);
        QCOMPARE(row.value(QStringLiteral("TelTouC")).toInt(), telTouC);
        QCOMPARE(row.value(QStringLiteral("GsId")).toString(), QStringLiteral("2"));
        QCOMPARE(row.value(QStringLiteral("TelManner")).toString(), matching.left(1));
        QCOMPARE(row.value(QStringLiteral("Times1")).toInt(), 180);
        QCOMPARE(row.value(QStringLiteral("Feil1")).toDouble(), 0.0);
        QCOMPARE(row.value(QStringLiteral("isYouF")).toString(), QStringLiteral("n"));
        QCOMPARE(row.value(QStringLiteral("YouFBegTime")).toString(), QStringLiteral("00:00:00"));
        // The list shows the new rule under its cursor.
        QCOMPARE(CurrentRow(m_pane->rulesGrid()), rowOfRule(*m_pane, u("测试规则")));
        // The code list shows one entry per code of the saved TelCode, as split by SplitCodeList.
        QCOMPARE(child<QListWidget>(m_pane.get(), "LstTelCode")->count(), int(SplitCodeList(telCode).size()));
    }

    void saveRefusesShortPrefixUnderCaretAndMissingFields()
    {
        openPane(int(DbType::Sqlite));
        QPointer<TFrmTelFeiLvDetail> d = ruleDialog(DialogMode::Insert);
        child<QComboBox>(d, "CmbTelManner")->setCurrentText(u("2.前缀部分相同"));
        auto *box = child<TCodeBox>(d, "MemoTelCode");
        box->setPlainText(QStringLiteral("0755\n0756\n075"));
        // Unlike the "short line elsewhere" row above, the caret ends on "075", so the prefix
        // length check fails here.
        box->moveCursor(QTextCursor::End);
        const qint64 before = countRows(m_ws->db(), QStringLiteral("Tel_FeiLv"));
        QCOMPARE(clickForNote(d, "BtnSave").text, u("前缀匹配方式所有字头长必须相同长度!"));
        QVERIFY(d && d->isVisible());

        child<QLineEdit>(d, "EdtRuleName")->clear();
        // The checks come in turn: with the prefix lines no longer in question, an empty rule name
        // is reported next, then an empty code box, then a missing carrier.
        QCOMPARE(clickForNote(d, "BtnSave").text, u("请输入规则名!"));
        child<QLineEdit>(d, "EdtRuleName")->setText(u("x"));
        box->clear();
        QCOMPARE(clickForNote(d, "BtnSave").text, u("请输入至少一个号码或前缀!"));
        child<QComboBox>(d, "CmbGsNm")->setCurrentIndex(-1);
        QCOMPARE(clickForNote(d, "BtnSave").text, u("请选择电信公司!"));
        // None of the refused saves added a row.
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_FeiLv")), before);

        // A rule name that exists for the carrier: the database refuses, the dialog stays.
        child<QComboBox>(d, "CmbGsNm")->setCurrentIndex(0);
        child<QLineEdit>(d, "EdtRuleName")->setText(u("本地通话"));
        box->setPlainText(QStringLiteral("9"));
        const Note refused = clickForNote(d, "BtnSave");
        // Carrier index 0 already has a rule named "本地通话"; the refusal comes back as a message in
        // words and not as a database error.
        QCOMPARE(refused.text, u("该电信公司已有同名规则!"));
        QCOMPARE(refused.caption, u("提示"));
        QVERIFY(d && d->isVisible());
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_FeiLv")), before);
        closeDropping(d);
    }

    void defaultRuleIsRedAndProtected_data() { addDbTypeRows(); }
    void defaultRuleIsRedAndProtected()
    {
        QFETCH(int, dbType);
        openPane(dbType);
        const int row = rowOfRule(*m_pane, DefaultRuleName());
        QVERIFY(row >= 0);
        // Only the default rule's row is painted, in column 1; the check on a neighbouring row,
        // chosen so it is never the default row itself, proves the others carry no background.
        QCOMPARE(m_pane->rulesModel()->index(row, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
        // Light text reads on the red.
        QCOMPARE(m_pane->rulesModel()->index(row, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
        QVERIFY(!m_pane->rulesModel()->index(row == 0 ? 1 : 0, 1).data(Qt::BackgroundRole).isValid());

        SetCurrentRow(m_pane->rulesGrid(), row);
        const Note note = clickForNote(m_pane.get(), "btnDel");
        // The default rule cannot be deleted from the list; the row stays in the table.
        QCOMPARE(note.text, u("系统缺省规则,不能删除!"));
        QCOMPARE(note.caption, u("提示"));
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_FeiLv"), {{QStringLiteral("RuleName"), DefaultRuleName()}}), 1);

        // Its name and codes stay, its amounts can change.
        QPointer<TFrmTelFeiLvDetail> d = ruleDialog(DialogMode::Edit);
        // In Edit mode on the default rule the name and code box are disabled, while the amounts
        // can still be edited.
        QVERIFY(!child<QLineEdit>(d, "EdtRuleName")->isEnabled());
        QVERIFY(!child<TCodeBox>(d, "MemoTelCode")->isEnabled());
        QVERIFY(child<QLineEdit>(d, "EdtFeil1")->isEnabled());
        child<QLineEdit>(d, "EdtFeil1")->setText(QStringLiteral("0.3"));
        child<QLineEdit>(d, "EdtTimes1")->setText(QStringLiteral("60"));
        // The default rule has no codes; its amounts are saved all the same.
        QCOMPARE(clickForNote(d, "BtnSave").text, QString());
        QVERIFY(!d);
        const QSqlRecord saved = ruleRow(m_ws->db(), DefaultRuleName());
        QCOMPARE(saved.value(QStringLiteral("Feil1")).toDouble(), 0.3);
        QCOMPARE(saved.value(QStringLiteral("TelCode")).toString(), QString());

        // Any other rule goes at once, without a question.
        selectRule(u("国际长途"));
        // An empty note shows the delete asked nothing and showed nothing; the row is gone from
        // the database and the model.
        QCOMPARE(clickForNote(m_pane.get(), "btnDel").text, QString());
        QVERIFY(ruleRow(m_ws->db(), u("国际长途")).isEmpty());
        QCOMPARE(rowOfRule(*m_pane, u("国际长途")), -1);
    }

    void summaryFollowsTheCurrentRule()
    {
        openPane(int(DbType::Sqlite));
        selectRule(u("国内长途(四位区号)"));
        auto *list = child<QListWidget>(m_pane.get(), "LstTelCode");
        // The first code of the rule is listed, and the label names the rule's matching method
        // ahead of the word for list.
        QCOMPARE(list->item(0)->text(), QStringLiteral("0755"));
        QCOMPARE(child<QLabel>(m_pane.get(), "LabCodeList")->text(), u("前缀部分相同  列表"));
        QVERIFY(child<QLineEdit>(m_pane.get(), "EdtYouHui")->text().contains(u("至次日")));
        QVERIFY(child<QLineEdit>(m_pane.get(), "EdtPuTong")->text().startsWith(u("前 60秒 0.7元,后每 60秒 0.7元,服务费加收百分之 15")));
        // Back from another tab the list is read again and the summary still follows the cursor.
        m_pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::CarriersPage);
        m_pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::RulesPage);
        QCOMPARE(m_pane->rulesModel()->record(CurrentRow(m_pane->rulesGrid())).value(QStringLiteral("RuleName")).toString(),
                 u("国内长途(四位区号)"));
        // Switching to another tab and back reloads the list, yet the cursor stays on the same
        // rule and its seven codes are shown again.
        QCOMPARE(list->count(), 7);
        QCOMPARE(list->item(0)->text(), QStringLiteral("0755"));
        selectRule(u("免费服务号"));
        QCOMPARE(child<QLabel>(m_pane.get(), "LabCodeList")->text(), u("号码完全相同  列表"));
        QCOMPARE(child<QLineEdit>(m_pane.get(), "EdtYouHui")->text(), u("无优惠时段"));
        QCOMPARE(child<QLabel>(m_pane.get(), "LabNote")->text(),
                 u("当一条通话同时符合二个以上规则时,号码完全匹配的最优先,其次按字头长度排序,字头长的优先匹配!"));
    }

    void editDialogShowsRowAndNavigates()
    {
        openPane(int(DbType::Sqlite));
        selectRule(u("国内长途(四位区号)"));
        // Double-clicking a rule opens the dialog on it.
        ModalCatcher catcher([](QWidget *modal) {
            // A double click opens the dialog modally, so the catcher checks its mode and the rule
            // it shows and then closes it.
            QVERIFY(qobject_cast<TFrmTelFeiLvDetail *>(modal));
            QCOMPARE(static_cast<TFrmTelFeiLvDetail *>(modal)->mode(), DialogMode::Edit);
            QCOMPARE(child<QLineEdit>(modal, "EdtRuleName")->text(), u("国内长途(四位区号)"));
            modal->close();
        });
        emit m_pane->rulesGrid()->doubleClicked(m_pane->rulesGrid()->currentIndex());
        QVERIFY(catcher.caught());

        QPointer<TFrmTelFeiLvDetail> d = ruleDialog(DialogMode::Edit);
        // This rule has a discount period, so its period fields start enabled; clearing the check
        // box disables them and setting it again restores them.
        QVERIFY(child<QCheckBox>(d, "EdtisYouF")->isChecked());
        QCOMPARE(child<QComboBox>(d, "CmbYouFType")->currentText(), u("2.次日"));
        QVERIFY(child<QLineEdit>(d, "EdtTimes3")->isEnabled());
        QCOMPARE(child<TCodeBox>(d, "MemoTelCode")->lineText(0), QStringLiteral("0755"));
        child<QCheckBox>(d, "EdtisYouF")->setChecked(false);
        QVERIFY(!child<QLineEdit>(d, "EdtTimes3")->isEnabled());
        QVERIFY(!child<QComboBox>(d, "CmbYouFType")->isEnabled());
        child<QCheckBox>(d, "EdtisYouF")->setChecked(true);

        SetCurrentRow(m_pane->rulesGrid(), 0);
        closeDropping(d);
        // The dialog is opened again after the grid cursor moves, so it starts on row 0 and can
        // test the first-row note.
        d = ruleDialog(DialogMode::Edit);
        QCOMPARE(clickForNote(d, "btnPrior").text, u("已是第一条记录!"));
        click(d, "btnNext");
        QCOMPARE(CurrentRow(m_pane->rulesGrid()), 1);
        // Next moves the grid's cursor and the dialog shows the rule of the new row.
        QCOMPARE(child<QLineEdit>(d, "EdtRuleName")->text(), m_pane->rulesModel()->record(1).value(QStringLiteral("RuleName")).toString());
        SetCurrentRow(m_pane->rulesGrid(), m_pane->rulesModel()->rowCount() - 1);
        closeDropping(d);
        d = ruleDialog(DialogMode::Edit);
        QCOMPARE(clickForNote(d, "btnNext").text, u("已是最后一条记录!"));
        closeDropping(d);
    }

    void unsavedRuleChangesAreNeverWrittenByMoving_data() { addDbTypeRows(); }
    void unsavedRuleChangesAreNeverWrittenByMoving()
    {
        QFETCH(int, dbType);
        openPane(dbType);
        selectRule(u("本地通话"));
        const int row = CurrentRow(m_pane->rulesGrid());
        QPointer<TFrmTelFeiLvDetail> d = ruleDialog(DialogMode::Edit);
        child<QLineEdit>(d, "EdtFeil1")->setText(QStringLiteral("9.99"));
        {
            QuestionAnswer stay(QMessageBox::No);
            click(d, "btnNext");
            // With an unsaved amount the move asks first; answering No cancels the move and keeps
            // the typed value in the dialog.
            QVERIFY(stay.asked());
        }
        QCOMPARE(CurrentRow(m_pane->rulesGrid()), row);
        QCOMPARE(child<QLineEdit>(d, "EdtFeil1")->text(), QStringLiteral("9.99"));
        {
            QuestionAnswer drop(QMessageBox::Yes);
            click(d, "btnNext");
            QVERIFY(drop.asked());
        }
        QCOMPARE(CurrentRow(m_pane->rulesGrid()), row + 1);
        // Dropping the change lets the move go on, and the stored amount stays the demo's 0.5.
        QCOMPARE(ruleRow(m_ws->db(), u("本地通话")).value(QStringLiteral("Feil1")).toDouble(), 0.5);

        // Unchanged rows move without a question; exit writes nothing.
        {
            QuestionAnswer none(QMessageBox::Yes);
            click(d, "btnPrior");
            QCoreApplication::processEvents();
            // No change was made on this row, so no question is asked and the move goes ahead at
            // once.
            QVERIFY(!none.asked());
        }
        // Leaving with changes asks too; kept, the dialog stays; dropped, nothing is written.
        child<QLineEdit>(d, "EdtFeil1")->setText(QStringLiteral("7.77"));
        {
            QuestionAnswer keep(QMessageBox::No);
            click(d, "BtnExit");
            QVERIFY(keep.asked());
        }
        QVERIFY(d && d->isVisible());
        {
            QuestionAnswer drop(QMessageBox::Yes);
            click(d, "BtnExit");
            QVERIFY(drop.asked());
        }
        // Only a Yes to the discard question closes the dialog, and it writes nothing.
        QVERIFY(!d);
        QCOMPARE(ruleRow(m_ws->db(), u("本地通话")).value(QStringLiteral("Feil1")).toDouble(), 0.5);
    }

    void discountDialogChecksAndSaves_data() { addDbTypeRows(); }
    void discountDialogChecksAndSaves()
    {
        QFETCH(int, dbType);
        openPane(dbType);
        m_pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::DiscountsPage);
        const int before = m_pane->discountsModel()->rowCount();
        QPointer<TFrmTelZkFeiLvDetail> d = discountDialog(DialogMode::Insert);
        auto *weekday = child<QComboBox>(d, "CmbZkWeek");
        auto *carrier = child<QComboBox>(d, "CmbGsNm");
        auto *date = child<TDateField>(d, "EdtZkDate");
        // A new discount starts on the first weekday entry and the first carrier, with an empty
        // date.
        QCOMPARE(weekday->currentText(), u("1.星期天"));
        QCOMPARE(carrier->currentText(), u("1.中国电信"));
        QVERIFY(date->isEmpty());

        carrier->setCurrentIndex(-1);
        QCOMPARE(clickForNote(d, "BtnSave").text, u("请选择电信公司!"));
        carrier->setCurrentIndex(2);
        weekday->setCurrentIndex(-1);
        QCOMPARE(weekday->currentText(), QString());
        // With neither weekday nor date given, the save is refused, and the row count stays as it
        // was.
        QCOMPARE(clickForNote(d, "BtnSave").text, u("请选择折扣星期或折扣日期!"));
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_ZkFeiLv")), qint64(before));

        date->setDateText(QStringLiteral("2026-10-01"));
        child<QLineEdit>(d, "EdtBegTime1")->setText(QStringLiteral("00:00:00"));
        child<QLineEdit>(d, "EdtEndTime1")->setText(QStringLiteral("23:59:59"));
        child<QLineEdit>(d, "EdtZkl1")->setText(QStringLiteral("0.5"));
        QCOMPARE(clickForNote(d, "BtnSave").text, QString());
        // Unlike the rule dialog, a successful save leaves the discount dialog open on the saved
        // row.
        QVERIFY(d && d->isVisible()); // the dialog stays open
        // The discount amounts left blank are saved as 0 and shown again after the save.
        QCOMPARE(child<QLineEdit>(d, "EdtZkl2")->text(), QStringLiteral("0"));
        QCOMPARE(m_pane->discountsModel()->rowCount(), before + 1);

        SqlQuery q(m_ws->db(), QStringLiteral("SELECT * FROM Tel_ZkFeiLv WHERE ZkFeiLvID = ?"), QStringLiteral("test"));
        q.add(d->currentId()).exec();
        QVERIFY(q.nextOnly());
        // Carrier index 2 is saved as GsId "3", and the weekday cleared by index -1 as an empty
        // ZkWeek.
        QCOMPARE(q.text(QStringLiteral("GsId")), QStringLiteral("3"));
        QCOMPARE(q.text(QStringLiteral("ZkWeek")), QString());
        QCOMPARE(q.text(QStringLiteral("TelType")), QStringLiteral("2"));
        // Only the first ten characters are compared, since the date column may come back with a
        // time part depending on the database.
        QCOMPARE(q.value(QStringLiteral("ZkDate")).toString().left(10), QStringLiteral("2026-10-01"));
        QCOMPARE(q.toDouble(QStringLiteral("Zkl1")), 0.5);
        QVERIFY(!q.value(QStringLiteral("Zkl4")).isNull());

        // Saving again changes the same row; an edit left unsaved is not written on exit.
        child<QLineEdit>(d, "EdtZkl1")->setText(QStringLiteral("0.6"));
        QCOMPARE(clickForNote(d, "BtnSave").text, QString());
        // A second save updates the row saved before: the model gains no row.
        QCOMPARE(m_pane->discountsModel()->rowCount(), before + 1);
        child<QLineEdit>(d, "EdtZkl1")->setText(QStringLiteral("0.1"));
        {
            QuestionAnswer drop(QMessageBox::Yes);
            click(d, "BtnExit");
            QVERIFY(drop.asked());
        }
        QVERIFY(!d);
        SqlQuery again(m_ws->db(), QStringLiteral("SELECT Zkl1 FROM Tel_ZkFeiLv WHERE ZkDate IS NOT NULL"), QStringLiteral("test"));
        again.exec();
        QVERIFY(again.next());
        // The exit dropped the unsaved 0.1, so the dated row keeps the 0.6 of the last save.
        QCOMPARE(again.toDouble(QStringLiteral("Zkl1")), 0.6);
    }

    void discountDialogNewDeleteAndMoves()
    {
        openPane(int(DbType::Sqlite));
        m_pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::DiscountsPage);
        QCOMPARE(m_pane->discountsModel()->rowCount(), 1); // the demo's Sunday discount
        QPointer<TFrmTelZkFeiLvDetail> d = discountDialog(DialogMode::Edit);
        QCOMPARE(child<QComboBox>(d, "CmbZkWeek")->currentText(), u("1.星期天"));
        QCOMPARE(child<QLineEdit>(d, "EdtZkl1")->text(), QStringLiteral("0.8"));

        // A new row that is deleted before it is saved was never there.
        click(d, "btnAdd");
        QCOMPARE(d->mode(), DialogMode::Insert);
        child<QComboBox>(d, "CmbZkWeek")->setCurrentIndex(6);
        click(d, "btnDel");
        // Deleting a row that was never saved only leaves Insert mode; nothing is removed from the
        // table.
        QCOMPARE(d->mode(), DialogMode::Edit);
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_ZkFeiLv")), 1);

        click(d, "btnAdd");
        child<QComboBox>(d, "CmbZkWeek")->setCurrentIndex(6);
        QCOMPARE(clickForNote(d, "BtnSave").text, QString());
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_ZkFeiLv")), 2);
        // Moving over a changed row asks first; the first and last rows stop the move quietly.
        click(d, "btnNext");
        QCOMPARE(CurrentRow(m_pane->discountsGrid()), 1);
        // The amount is changed on row 1 so that moving back off it raises the discard question.
        child<QLineEdit>(d, "EdtZkl2")->setText(QStringLiteral("0.9"));
        {
            QuestionAnswer drop(QMessageBox::Yes);
            click(d, "btnPrior");
            QVERIFY(drop.asked());
        }
        QCOMPARE(CurrentRow(m_pane->discountsGrid()), 0);
        click(d, "btnPrior");
        // On row 0 Prior does not move, and no question or note is caught.
        QCOMPARE(CurrentRow(m_pane->discountsGrid()), 0);

        // Deleting a saved row removes it at once.
        click(d, "btnDel");
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_ZkFeiLv")), 1);
        // After the delete the dialog shows the remaining row, the one saved with weekday index 6.
        QCOMPARE(child<QComboBox>(d, "CmbZkWeek")->currentText(), u("7.星期六"));
        closeDropping(d);

        // The list deletes too, without asking.
        m_pane->discountsGrid()->setCurrentIndex(m_pane->discountsModel()->index(0, 0));
        // The list's delete acts on the discount grid's current row because the discounts tab is
        // in front.
        click(m_pane.get(), "btnDel");
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_ZkFeiLv")), 0);
    }

    void carriersAreEditedInPlace_data() { addDbTypeRows(); }
    void carriersAreEditedInPlace()
    {
        QFETCH(int, dbType);
        openPane(dbType);
        m_pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::CarriersPage);
        TRecordModel *carriers = m_pane->carriersModel();
        QCOMPARE(carriers->rowCount(), 3);

        click(m_pane.get(), "btnAdd");
        // A new carrier is a pending insert in the model; only its row takes edits, the stored
        // rows stay read-only.
        QCOMPARE(carriers->pending(), TRecordModel::Pending::Insert);
        const int row = carriers->pendingRow();
        QVERIFY(carriers->flags(carriers->index(row, 1)) & Qt::ItemIsEditable);
        QVERIFY(!(carriers->flags(carriers->index(0, 1)) & Qt::ItemIsEditable));
        carriers->setData(carriers->index(row, 0), QStringLiteral("4"));
        carriers->setData(carriers->index(row, 1), u("中国铁通"));
        // setData only changes the pending row; the table is written when BtnSave is clicked.
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_DxGs")), 3); // nothing written yet
        QCOMPARE(clickForNote(m_pane.get(), "BtnSave").text, QString());
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_DxGs"), {{QStringLiteral("GsNm"), u("中国铁通")}}), 1);
        // After a save the model has no pending row.
        QCOMPARE(carriers->pending(), TRecordModel::Pending::None);

        // Edit: the row keeps its identifier unless it is typed over.
        m_pane->carriersGrid()->setCurrentIndex(carriers->index(carriers->findRow(QStringLiteral("GsID"), QStringLiteral("4")), 1));
        click(m_pane.get(), "btnEdit");
        QCOMPARE(carriers->pending(), TRecordModel::Pending::Edit);
        // Only the name column is changed, so the row keeps GsID 4.
        carriers->setData(carriers->index(carriers->pendingRow(), 1), u("铁通"));
        QCOMPARE(clickForNote(m_pane.get(), "BtnSave").text, QString());
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_DxGs"), {{QStringLiteral("GsID"), QStringLiteral("4")}, {QStringLiteral("GsNm"), u("铁通")}}), 1);

        // Another tab with a carrier typed but not saved: the operator is asked. Kept, the
        // carriers stay in front with the row; dropped, the row goes unwritten.
        click(m_pane.get(), "btnAdd");
        carriers->setData(carriers->index(carriers->pendingRow(), 0), QStringLiteral("5"));
        {
            QuestionAnswer keep(QMessageBox::No);
            // Leaving the tab with a typed but unsaved carrier asks; No puts the carriers tab back
            // in front and keeps the pending insert with its typed GsID.
            m_pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::RulesPage);
            QVERIFY(keep.asked());
            QCOMPARE(keep.text(), u("当前记录已修改但未保存,放弃修改吗?"));
        }
        QCOMPARE(m_pane->pgc()->currentIndex(), int(TFrmTel_FeiLv::CarriersPage));
        QCOMPARE(carriers->pending(), TRecordModel::Pending::Insert);
        QCOMPARE(FieldText(carriers->pendingRecord(), QStringLiteral("GsID")), QStringLiteral("5"));
        {
            QuestionAnswer drop(QMessageBox::Yes);
            m_pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::DiscountsPage);
            QVERIFY(drop.asked());
        }
        QCOMPARE(m_pane->pgc()->currentIndex(), int(TFrmTel_FeiLv::DiscountsPage));
        m_pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::CarriersPage);
        // The dropped row was never written: the three demo carriers plus the one saved above give
        // 4.
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_DxGs")), 4);
        QCOMPARE(carriers->rowCount(), 4);
        QCOMPARE(carriers->pending(), TRecordModel::Pending::None);

        // An untouched new row goes without a question; a number that exists is refused in words.
        {
            QuestionAnswer none(QMessageBox::Yes);
            click(m_pane.get(), "btnAdd");
            m_pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::RulesPage);
            QCoreApplication::processEvents();
            // A new row with nothing typed in it is dropped on leaving the tab without asking.
            QVERIFY(!none.asked());
        }
        m_pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::CarriersPage);
        click(m_pane.get(), "btnAdd");
        carriers->setData(carriers->index(carriers->pendingRow(), 0), QStringLiteral("1"));
        carriers->setData(carriers->index(carriers->pendingRow(), 1), u("又一个电信"));
        // Carrier number 1 already exists, so the save is refused with a message and the row stays
        // pending for correction.
        QCOMPARE(clickForNote(m_pane.get(), "BtnSave").text, u("该编号的电信公司已存在,请换一个编号!"));
        QCOMPARE(carriers->pending(), TRecordModel::Pending::Insert);
        if (DbType(dbType) == DbType::PostgreSql) { // SQLite takes any length
            carriers->setData(carriers->index(carriers->pendingRow(), 0), QStringLiteral("12"));
            // On PostgreSql a two-character number is refused by the column size and reported as a
            // message about the field limits.
            QCOMPARE(clickForNote(m_pane.get(), "BtnSave").text, u("编号只能是一个字符,名称不能超过32个字!"));
        }
        // The pending row is dropped so the delete below acts on a stored carrier.
        carriers->cancelPending();

        // Delete at once.
        m_pane->carriersGrid()->setCurrentIndex(carriers->index(carriers->findRow(QStringLiteral("GsID"), QStringLiteral("4")), 0));
        click(m_pane.get(), "btnDel");
        // The carrier list deletes without asking, back to the three demo carriers.
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_DxGs")), 3);
    }

    void datePickerLeavesTheValueAlone()
    {
        TDateField field;
        field.show();
        QVERIFY(QTest::qWaitForWindowActive(&field));
        QCalendarWidget *calendar = field.calendarWidget();
        auto *days = calendar->findChild<QTableView *>();
        QVERIFY(days);
        const QDate today = QDate::currentDate();
        // Opens the calendar with its key, presses the keys in it, and waits until it is gone.
        const auto pick = [&](const QList<Qt::Key> &keys) {
            QTest::keyClick(&field, Qt::Key_F4);
            QTRY_VERIFY(calendar->isVisible());
            for (Qt::Key key : keys)
                QTest::keyClick(days, key);
            QTRY_VERIFY(!calendar->isVisible());
        };
        const struct
        {
            const char *before;
            QList<Qt::Key> keys;
            const char *after;
        } cases[] = {
            {"", {Qt::Key_Escape}, ""},                                  // opened and left
            {"", {Qt::Key_Right, Qt::Key_Escape}, ""},                   // moved, then left
            {"2026-10-01", {Qt::Key_Down, Qt::Key_Escape}, "2026-10-01"}, // a date stays
            {"2026-10-01", {Qt::Key_Down, Qt::Key_Return}, "2026-10-08"}, // Enter takes the date
        };
        for (const auto &c : cases) {
            field.setDateText(QString::fromLatin1(c.before));
            pick(c.keys);
            QCOMPARE(field.dateText(), QString::fromLatin1(c.after));
        }
        // An empty field's calendar opens on today, and Enter takes today.
        field.clearDate();
        QTest::keyClick(&field, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(calendar->isVisible());
        // An empty field opens its calendar on today but stays empty until a date is taken.
        QCOMPARE(calendar->selectedDate(), today);
        QVERIFY(field.isEmpty());
        // Closing the popup window stands for a click outside it; the field must still be empty
        // afterwards.
        calendar->window()->close(); // a click elsewhere
        QTRY_VERIFY(!calendar->isVisible());
        QVERIFY(field.isEmpty());
        pick({Qt::Key_Return});
        QCOMPARE(field.date(), today);
    }

    void discountDateStaysEmptyAfterALookAtTheCalendar()
    {
        openPane(int(DbType::Sqlite));
        m_pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::DiscountsPage);
        QPointer<TFrmTelZkFeiLvDetail> d = discountDialog(DialogMode::Insert);
        QVERIFY(QTest::qWaitForWindowActive(d));
        auto *date = child<TDateField>(d, "EdtZkDate");
        date->showCalendar();
        QTRY_VERIFY(date->calendarWidget()->isVisible());
        QTest::keyClick(date->calendarWidget()->findChild<QTableView *>(), Qt::Key_Escape);
        QTRY_VERIFY(!date->calendarWidget()->isVisible());
        // The Escape went to the calendar's day table and was used up there, so the dialog stays
        // open.
        QVERIFY(d->isVisible()); // Esc closed the calendar, not the dialog
        child<QComboBox>(d, "CmbZkWeek")->setCurrentIndex(2);
        QCOMPARE(clickForNote(d, "BtnSave").text, QString());
        SqlQuery q(m_ws->db(), QStringLiteral("SELECT ZkDate FROM Tel_ZkFeiLv WHERE ZkFeiLvID = ?"), QStringLiteral("test"));
        q.add(d->currentId()).exec();
        QVERIFY(q.next());
        // Only looking at the calendar must not put a date in: the saved discount has a null
        // ZkDate.
        QVERIFY(q.value(QStringLiteral("ZkDate")).isNull());
        closeDropping(d);
    }

    void keyboardReachesEveryButtonAndControl()
    {
        openPane(int(DbType::Sqlite));
        QVERIFY(QTest::qWaitForWindowActive(m_pane.get()));
        const struct
        {
            const char *button;
            const char *tip;
        } keys[] = {{"btnAdd", "新增 (Ctrl+N)"}, {"btnEdit", "编辑 (F2)"}, {"btnDel", "删除 (Del)"}, {"BtnSave", "保存 (Ctrl+S)"},
                    {"BtnExit", "退出 (Esc)"}};
        // Each tool button's tooltip names its shortcut, and the keys tested below follow those
        // shortcuts.
        for (const auto &k : keys)
            QCOMPARE(child<QToolButton>(m_pane.get(), k.button)->toolTip(), u(k.tip));

        // Tab: from the tabs through the rules, their codes and the summary lines, round again.
        QCOMPARE(QApplication::focusWidget(), m_pane->rulesGrid()); // the first control has the focus
        QStringList order;
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        // Five Tab presses from the rules grid pass through the codes, the two summary lines and
        // the tab bar and come back to the rules grid, DBGridFeiLv.
        QCOMPARE(order, (QStringList{QStringLiteral("LstTelCode"), QStringLiteral("EdtPuTong"), QStringLiteral("EdtYouHui"),
                                     m_pane->pgc()->tabBar()->objectName(), QStringLiteral("DBGridFeiLv")}));

        // Ctrl+Tab changes tabs.
        QTest::keyClick(m_pane->rulesGrid(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(m_pane->pgc()->currentIndex(), int(TFrmTel_FeiLv::DiscountsPage));
        // Ctrl+Shift+Backtab goes back one tab, from the discounts to the rules.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(m_pane->pgc()->currentIndex(), int(TFrmTel_FeiLv::RulesPage));
        m_pane->rulesGrid()->setFocus();

        // Ctrl+N opens a new rule on its name (a key presses its button as a click would, a
        // moment later) ...
        QString opened;
        ModalCatcher adding([&](QWidget *modal) {
            // The name of the opened modal and of its focused control are recorded, so the check
            // can show that Ctrl+N opens the rule dialog with the cursor in the rule name.
            opened = modal->objectName() + QLatin1Char('/') + (modal->focusWidget() ? modal->focusWidget()->objectName() : QString());
            closeDropping(modal);
        });
        QTest::keyClick(m_pane->rulesGrid(), Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(adding.caught());
        QCOMPARE(opened, QStringLiteral("FrmTelFeiLvDetail/EdtRuleName"));

        // ... typed and saved with Ctrl+S.
        QPointer<TFrmTelFeiLvDetail> d = ruleDialog(DialogMode::Insert);
        QVERIFY(QTest::qWaitForWindowActive(d));
        auto *name = child<QLineEdit>(d, "EdtRuleName");
        name->setText(u("键盘规则"));
        child<TCodeBox>(d, "MemoTelCode")->setPlainText(QStringLiteral("95555"));
        QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
        // Ctrl+S inside the dialog saves the rule and closes it; the list's cursor then sits on
        // the new rule.
        QTRY_VERIFY(!d);
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("Tel_FeiLv"), {{QStringLiteral("RuleName"), u("键盘规则")}}), 1);
        QCOMPARE(m_pane->rulesModel()->record(CurrentRow(m_pane->rulesGrid())).value(QStringLiteral("RuleName")).toString(), u("键盘规则"));

        // Del on the grid deletes the rule under the cursor.
        m_pane->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pane.get()));
        // Delete on the rules grid removes the current rule without a question, once the pane is
        // the active window again.
        QTest::keyClick(m_pane->rulesGrid(), Qt::Key_Delete);
        QTRY_COMPARE(countRows(m_ws->db(), QStringLiteral("Tel_FeiLv"), {{QStringLiteral("RuleName"), u("键盘规则")}}), 0);

        // Carriers: Ctrl+N opens a row in the grid, Tab goes from cell to cell, Ctrl+S saves.
        m_pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::CarriersPage);
        const auto cellEditor = [] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); };
        QTest::keyClick(m_pane->carriersGrid(), Qt::Key_N, Qt::ControlModifier);
        // Ctrl+N on the carriers grid opens an in-place cell editor instead of a dialog; the first
        // cell takes the number, Tab moves to the name.
        QTRY_VERIFY(cellEditor());
        QTest::keyClicks(cellEditor(), QStringLiteral("6"));
        QTest::keyClick(cellEditor(), Qt::Key_Tab);
        QTRY_VERIFY(cellEditor());
        QTest::keyClicks(cellEditor(), QStringLiteral("TT"));
        QTest::keyClick(cellEditor(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(countRows(m_ws->db(), QStringLiteral("Tel_DxGs"), {{QStringLiteral("GsID"), QStringLiteral("6")}, {QStringLiteral("GsNm"), QStringLiteral("TT")}}), 1);

        // F2 edits the carrier under the cursor, in place.
        TRecordModel *carriers = m_pane->carriersModel();
        m_pane->carriersGrid()->setCurrentIndex(carriers->index(carriers->findRow(QStringLiteral("GsID"), QStringLiteral("6")), 1));
        // Moving the current index closes any open cell editor before F2 is pressed.
        QTRY_VERIFY(!cellEditor());
        QTest::keyClick(m_pane->carriersGrid(), Qt::Key_F2);
        QTRY_VERIFY(cellEditor());
        QCOMPARE(carriers->pending(), TRecordModel::Pending::Edit);
        // F2 puts the carrier under the cursor into pending Edit with its stored name in the
        // editor; Escape then leaves the editor.
        QCOMPARE(cellEditor()->text(), QStringLiteral("TT"));
        QTest::keyClick(cellEditor(), Qt::Key_Escape);
        QTRY_VERIFY(!cellEditor());

        // Esc in a cell being typed leaves the cell, not the screen; Esc then is 退出.
        QTest::keyClick(m_pane->carriersGrid(), Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(cellEditor());
        QTest::keyClicks(cellEditor(), QStringLiteral("7"));
        QTest::keyClick(cellEditor(), Qt::Key_Escape);
        // The first Escape only closes the cell editor of the typed row; the pane stays visible.
        QTRY_VERIFY(!cellEditor());
        QVERIFY(m_pane->isVisible());
        QPointer<TFrmTel_FeiLv> pane = m_pane.release(); // freed when it closes
        // With no cell open, Escape closes the pane, which frees itself; the released QPointer
        // shows when that has happened.
        QTest::keyClick(pane->carriersGrid(), Qt::Key_Escape);
        QTRY_VERIFY(!pane);
    }

    void listLooksAsDesigned()
    {
        openPane(int(DbType::Sqlite));
        QCOMPARE(m_pane->windowTitle(), u("费率折扣设置"));
        QStringList tabs;
        for (int i = 0; i < m_pane->pgc()->count(); ++i)
            tabs << m_pane->pgc()->tabText(i);
        QCOMPARE(tabs, (QStringList{u("计费规则"), u("费率折扣"), u("电信公司")}));
        QStringList titles;
        for (int c = 0; c < m_pane->rulesModel()->columnCount(); ++c)
            titles << m_pane->rulesModel()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{u("公司名"), u("规则名"), u("字头长"), u("优惠起始时间"), u("优惠结束时间"), u("服务费率"), u("服务费最低"),
                                      u("附加费")}));
        // The tool panel in its order, the edit button beside add.
        QList<QToolButton *> buttons = m_pane->findChildren<QToolButton *>();
        // Buttons are sorted by their x position so the captions are compared in their
        // left-to-right order on screen; hidden buttons are left out.
        std::sort(buttons.begin(), buttons.end(), [](QToolButton *a, QToolButton *b) { return a->x() < b->x(); });
        QStringList captions;
        for (QToolButton *b : buttons)
            if (b->isVisible())
                captions << b->text();
        QCOMPARE(captions, (QStringList{u("新增"), u("编辑"), u("删除"), u("保存"), u("退出")}));
    }
};

QTEST_MAIN(TariffScreensTest)
#include "tariff_screens_test.moc"
