// The call journal screen and the call record dialog as the operator uses them, on a real
// database under the offscreen platform.

#include "Config.h"
#include "DataGrid.h"
#include "IniFile.h"
#include "JournalModel.h"
#include "ModalCatcher.h"
#include "SignIn.h"
#include "TelHuaDanDetail.h"
#include "Tel_LiuShuiHuaDan.h"
#include "WorkstationFixture.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Today's date as the text stored in the TongHDate column; it is computed once, when the test
// program starts.
const QString kToday = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
// Stay key in the form "KT", then today's date as eight digits, then "201". The open item and all
// three seeded calls carry it, so itemPrice sums every charge these tests post or reverse.
const QString kStay201 = QStringLiteral("KT") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("201");

// Inserts one call on extension 8201 lasting 60 seconds. HuaFei and ZongJinE both get the given
// total and the other fee columns are zero, so the total column equals the charge. For example, id
// T1 gets the called number 8765T1.
void journalRow(const QSqlDatabase &db, const QString &id, const QString &date, const QString &time, double total, const QString &ktsn)
{
    insertRow(db, u("Tel_LsHuaDan"),
              {{u("HuaDId"), id},      {u("KTSN"), ktsn},       {u("FenJHaoM"), u("8201")}, {u("DianHHaoM"), u("8765") + id},
               {u("TongHLeiXing"), u("本地通话")}, {u("TongHDate"), date}, {u("TongHTime"), time}, {u("TongHTimeS"), 60},
               {u("HuaFei"), total},   {u("YouFDHuaFei"), 0.0}, {u("FuWuFei"), 0.0},     {u("FuJiaFei"), 0.0},
               {u("ZheKou"), 0.0},     {u("ZongJinE"), total}},
              u("fixture"));
}

double itemPrice(const QSqlDatabase &db, const QString &ktsn)
{
    SqlQuery q(db, u("SELECT SUM(Price) FROM KF_OPenItem WHERE KTSN = ?"), u("test"));
    q.add(ktsn).exec();
    return q.next() ? q.value(0).toDouble() : 0;
}

// The catcher exists before the click, so a note shown during the click is recorded. processEvents
// lets a queued note appear. When no note comes, an empty Note is returned, so callers can test
// for empty text.
Note clickForNote(QAbstractButton *button)
{
    NoteCatcher catcher;
    button->click();
    QCoreApplication::processEvents();
    return catcher.caught() ? catcher.note() : Note{};
}

// Clears the field first, then sends real key clicks, so the edit's validators and signals run as
// they do for an operator.
void type(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
}

} // namespace

class JournalScreensTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WorkstationFixture> m_ws;
    std::unique_ptr<TFrmTel_LiuShuiHuaDan> m_pane;

    // Builds a fresh fixture for the database type and runs beforePane before any rows exist or
    // the pane is built, so a sign-in is in place when the pane reads it. It then seeds an open
    // item of 10 and three calls: 4 and 6 today, 9 yesterday. Today's list therefore totals 10,
    // and all days total 19.
    void openPane(int dbType, const std::function<void()> &beforePane = {})
    {
        m_ws = std::make_unique<WorkstationFixture>(DbType(dbType));
        if (beforePane)
            beforePane();
        const QSqlDatabase db = m_ws->db();
        insertRow(db, u("KF_OPenItem"),
                  {{u("KTSN"), kStay201}, {u("KeMuTreeID"), u("00000003")}, {u("KeMuID"), u("TL")}, {u("Price"), 10.0}, {u("XiaoFeiE"), 10.0},
                   {u("isItemOfSet"), u("n")}, {u("isCanCel"), u("n")}},
                  u("fixture"));
        // The first and last seconds of the day check that today's range takes in the whole day.
        journalRow(db, u("T1"), kToday, u("00:00:01"), 4.0, kStay201);
        journalRow(db, u("T2"), kToday, u("23:59:59"), 6.0, kStay201);
        // Yesterday's call lies outside the default date range; it only appears once the start
        // date is unchecked.
        journalRow(db, u("Y1"), QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")), u("12:00:00"), 9.0, kStay201);
        m_pane = std::make_unique<TFrmTel_LiuShuiHuaDan>(m_ws->dm());
        m_pane->resize(1000, 700);
        m_pane->show();
    }

    // The dialog receives the grid's current row, or -1 when nothing is selected. It is parented
    // to the pane, so resetting the pane deletes it.
    TFrmTelHuaDanDetail *dialog(const QString &mode)
    {
        const QModelIndex i = m_pane->grid()->currentIndex();
        auto *d = new TFrmTelHuaDanDetail(m_ws->dm(), m_pane->journal(), i.isValid() ? i.row() : -1, mode, m_pane.get());
        d->show();
        return d;
    }

private slots:
    // The pane goes first because it holds the fixture's data module.
    void cleanup()
    {
        m_pane.reset();
        m_ws.reset();
    }

    // Adds one row per database type, so each test runs on every supported database.
    void opensOnTodaysCallsWithTheFooter_data() { addDbTypeRows(); }
    void opensOnTodaysCallsWithTheFooter()
    {
        QFETCH(int, dbType);
        openPane(dbType);
        TJournalModel *journal = m_pane->journal();
        // Only today's two calls, T1 and T2, are listed.
        QCOMPARE(journal->rowCount(), 2);
        QStringList titles;
        for (int c = 0; c < journal->columnCount(); ++c)
            titles << journal->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{u("话单号"), u("分机号(主叫)"), u("被叫号码"), u("通话日期"), u("通话时间"), u("通话时长"), u("话费"),
                                      u("优惠段话费"), u("折扣"), u("服务费"), u("附加费"), u("总话费")}));
        QCOMPARE(m_pane->grid()->footerText(0), u("共2笔"));
        // Column 11 is the total column: 4 + 6 gives 10.00.
        QCOMPARE(m_pane->grid()->footerText(11), u("10.00"));
        QVERIFY(m_pane->grid()->isReadOnly());
        // The footer has its own room below the rows.
        QVERIFY(m_pane->grid()->viewport()->geometry().bottom() + 15 < m_pane->grid()->height());
        QVERIFY(!m_pane->findBox()->isVisible());
        QVERIFY(!m_pane->BtnSave()->isVisible());
        // The columns fill the grid's width.
        int width = 0;
        for (int c = 0; c < journal->columnCount(); ++c)
            width += m_pane->grid()->columnWidth(c);
        // Two pixels of slack allow for rounding when the widths are shared out.
        QVERIFY(std::abs(width - m_pane->grid()->viewport()->width()) <= 2);

        // A bad duration bound is answered on its field; the grid keeps its last result.
        child<QToolButton>(m_pane.get(), "SpeedButton1")->click();
        QVERIFY(m_pane->findBox()->isVisible());
        // A fractional minute bound should be refused with a prompt, and no query should run.
        type(child<QLineEdit>(m_pane.get(), "EdtEndTongHTimeS"), QStringLiteral("1.5"));
        const Note note = clickForNote(child<QPushButton>(m_pane.get(), "btnFind"));
        QCOMPARE(note.caption, u("提示"));
        QVERIFY(!note.text.isEmpty());
        QCOMPARE(journal->rowCount(), 2);
        QVERIFY(m_pane->findBox()->isVisible());

        // A good filter lists and hides the box: every day, at most one minute.
        type(child<QLineEdit>(m_pane.get(), "EdtEndTongHTimeS"), QStringLiteral("1"));
        child<QCheckBox>(m_pane.get(), "EdtStartDateCheck")->setChecked(false);
        child<QPushButton>(m_pane.get(), "btnFind")->click();
        QCOMPARE(journal->rowCount(), 3);
        QVERIFY(!m_pane->findBox()->isVisible());
        QCOMPARE(m_pane->grid()->footerText(11), u("19.00"));
    }

    void deleteFromTheScreenReversesTheCharge_data() { addDbTypeRows(); }
    void deleteFromTheScreenReversesTheCharge()
    {
        QFETCH(int, dbType);
        openPane(dbType);
        // Edit opens the dialog on the current call, in edit state; the screen follows its moves.
        m_pane->grid()->setCurrentIndex(m_pane->journal()->index(0, 0));
        QString shown;
        bool editing = false;
        {
            // Runs on each modal that appears. For the record dialog it notes the id shown and
            // whether the dialog is in edit state, then steps to the next call. Any modal is
            // closed, so the click returns.
            ModalCatcher catcher([&](QWidget *modal) {
                if (auto *d = qobject_cast<TFrmTelHuaDanDetail *>(modal)) {
                    shown = d->field(THuaDanForm::HuaDId)->text();
                    editing = d->form().state() == THuaDanForm::State::Edit;
                    child<QToolButton>(d, "SpeedButton5")->click();
                }
                modal->close();
            });
            child<QToolButton>(m_pane.get(), "SpeedButton4")->click();
            QVERIFY(catcher.caught());
        }
        QCOMPARE(shown, QStringLiteral("T1"));
        QVERIFY(editing);
        // The dialog moved from T1 to T2, and the screen's current row followed it to row 1.
        QCOMPARE(m_pane->grid()->currentIndex().row(), 1);

        // Deletes T2, the current call. Its charge of 6 comes off the stay's item, 10 - 6 leaving
        // 4, and only T1 remains in the footer.
        child<QToolButton>(m_pane.get(), "SpeedButton3")->click();
        QCOMPARE(m_pane->journal()->rowCount(), 1);
        QCOMPARE(itemPrice(m_ws->db(), kStay201), 4.0);
        QCOMPARE(m_pane->grid()->footerText(11), u("4.00"));
        QCOMPARE(countRows(m_ws->db(), u("Tel_LsHuaDan"), {{u("HuaDId"), u("T2")}}), 0);

        // With an empty list, edit and delete do nothing.
        type(child<QLineEdit>(m_pane.get(), "EdtHuaD"), QStringLiteral("none"));
        QVERIFY(m_pane->QueryHuaDan());
        QCOMPARE(m_pane->journal()->rowCount(), 0);
        {
            ModalCatcher catcher([](QWidget *modal) { modal->close(); });
            child<QToolButton>(m_pane.get(), "SpeedButton4")->click();
            child<QToolButton>(m_pane.get(), "SpeedButton3")->click();
            QCoreApplication::processEvents();
            // Neither button opened a modal on the empty list.
            QVERIFY(!catcher.caught());
        }
        QCOMPARE(itemPrice(m_ws->db(), kStay201), 4.0);
    }

    // With [Tollvane] ChangeRightModule set, an operator without that module can neither
    // delete nor correct nor enter a call: the buttons are disabled and say why, the grid's
    // double click is refused, and the call and its charge stay. One with the module may.
    void lowRightOperatorCannotChangeCallsWhenTheModuleIsSet_data() { addDbTypeRows(); }
    void lowRightOperatorCannotChangeCallsWhenTheModuleIsSet()
    {
        QFETCH(int, dbType);
        // Writes ChangeRightModule=61 into Morvath.ini, points Config at that directory and grants
        // module 61 to OpLsh 0001. It then signs in with the given name, using it as the password
        // too, and stores the record as the current login.
        const auto signIn = [this](const char *who) {
            const QString path = QDir(m_ws->testDb().configDir()).filePath(u("Morvath.ini"));
            IniFile ini = IniFile::load(path);
            ini.setValue("Tollvane", "ChangeRightModule", "61");
            ini.save(path);
            Config::setConfigDir(m_ws->testDb().configDir());
            insertRow(m_ws->db(), u("Sys_Popedom"), {{u("OpLsh"), u("0001")}, {u("ModuleID"), 61}, {u("isTransfer"), u("n")}, {u("isBackup"), u("n")}},
                      u("fixture"));
            const std::optional<QSqlRecord> row = AutoSignIn(m_ws->db(), QString::fromLatin1(who), QString::fromLatin1(who));
            QVERIFY(row);
            m_ws->dm().qryLogin = *row;
        };
        openPane(dbType, [&] { signIn("2001"); });
        // Each change button must be disabled, and its tool tip must name module 61.
        for (const char *name : {"SpeedButton2", "SpeedButton3", "SpeedButton4"}) {
            auto *button = child<QToolButton>(m_pane.get(), name);
            QVERIFY2(!button->isEnabled(), name);
            QVERIFY2(button->toolTip().contains(u("权限模块 61")), qPrintable(button->toolTip()));
        }
        QVERIFY(child<QToolButton>(m_pane.get(), "SpeedButton1")->isEnabled());
        m_pane->grid()->setCurrentIndex(m_pane->journal()->index(0, 0));
        // The Delete key on the grid must not remove the row either; the counts below prove it.
        QTest::keyClick(m_pane->grid(), Qt::Key_Delete);
        {
            NoteCatcher note;
            // The double click is emitted directly, so the refusal does not depend on where the
            // mouse lands.
            emit m_pane->grid()->doubleClicked(m_pane->journal()->index(0, 0));
            QVERIFY(note.caught());
            QVERIFY(note.note().text.contains(u("权限模块 61")));
        }
        // Nothing changed: two rows listed, three in the table and the item price still 10.
        QCOMPARE(m_pane->journal()->rowCount(), 2);
        QCOMPARE(countRows(m_ws->db(), u("Tel_LsHuaDan")), 3);
        QCOMPARE(itemPrice(m_ws->db(), kStay201), 10.0);

        // The old pane must go before openPane replaces the fixture whose data module it holds.
        m_pane.reset();
        openPane(dbType, [&] { signIn("1001"); });
        m_pane->grid()->setCurrentIndex(m_pane->journal()->index(0, 0));
        QVERIFY(child<QToolButton>(m_pane.get(), "SpeedButton3")->isEnabled());
        child<QToolButton>(m_pane.get(), "SpeedButton3")->click();
        QCOMPARE(m_pane->journal()->rowCount(), 1);
    }

    void dialogEntersCorrectsAndSteps_data() { addDbTypeRows(); }
    void dialogEntersCorrectsAndSteps()
    {
        QFETCH(int, dbType);
        openPane(dbType);
        // A QPointer turns null if the dialog deletes itself on exit, which the last check relies
        // on.
        QPointer<TFrmTelHuaDanDetail> d = dialog(u("add"));
        QCOMPARE(d->windowTitle(), u("话单"));
        QCOMPARE(child<QDateEdit>(d, "RzDBDateTimeEdit1")->date(), QDate::currentDate());
        // The time field starts out filled with a valid HH:mm:ss time.
        QVERIFY(QTime::fromString(d->field(THuaDanForm::TongHTime)->text(), QStringLiteral("HH:mm:ss")).isValid());
        QVERIFY(d->field(THuaDanForm::ZongJinE)->text().isEmpty());
        QVERIFY(d->field(THuaDanForm::ZongJinE)->isReadOnly());
        QCOMPARE(child<QLabel>(d, "LabNote")->text(), u("总话费 =话费+优惠段话费+服务费+额外附加费-折扣"));
        // The navigation buttons stand last on the panel.
        auto *panel = qobject_cast<QHBoxLayout *>(d->BtnExit()->parentWidget()->layout());
        QCOMPARE(panel->itemAt(panel->count() - 1)->widget()->objectName(), QStringLiteral("SpeedButton5"));
        QCOMPARE(panel->itemAt(panel->count() - 2)->widget()->objectName(), QStringLiteral("SpeedButton4"));

        // A vacant room is refused with its extension; nothing is written.
        type(d->field(THuaDanForm::HuaDId), QStringLiteral("M1"));
        type(d->field(THuaDanForm::FenJHaoM), QStringLiteral("8202"));
        type(d->field(THuaDanForm::DianHHaoM), QStringLiteral("87654321"));
        type(d->field(THuaDanForm::TongHTime), QStringLiteral("10:00:00"));
        type(d->field(THuaDanForm::TongHTimeS), QStringLiteral("180"));
        Note note = clickForNote(d->BtnSave());
        QCOMPARE(note.text, u("房间号[8202]不可用,请检查房间是否开房状态或房间是否设有分机号!"));
        QCOMPARE(note.caption, u("提示"));
        QCOMPARE(countRows(m_ws->db(), u("Tel_LsHuaDan")), 3);

        // The occupied room: rated, posted, listed at once, the dialog stays open.
        type(d->field(THuaDanForm::FenJHaoM), QStringLiteral("8201"));
        note = clickForNote(d->BtnSave());
        QVERIFY2(note.text.isEmpty(), qPrintable(note.text));
        QVERIFY(d->isVisible());
        QVERIFY(!d->field(THuaDanForm::ZongJinE)->text().isEmpty());
        // After a save the dialog returns to browse state.
        QCOMPARE(d->form().state(), THuaDanForm::State::Browse);
        const double total = d->field(THuaDanForm::ZongJinE)->text().toDouble();
        QVERIFY(total > 0);
        QCOMPARE(m_pane->journal()->rowCount(), 3);
        // The new call's total is posted onto the stay's items, on top of the seeded 10.
        QCOMPARE(itemPrice(m_ws->db(), kStay201), 10.0 + total);

        // Next at the end does nothing; unsaved changes are asked about and never posted.
        child<QToolButton>(d, "SpeedButton5")->click();
        QCOMPARE(d->currentRow(), 2);
        type(d->field(THuaDanForm::TongHTimeS), QStringLiteral("999"));
        {
            // Answers No to the question: the edit stays, and so does the row.
            QuestionAnswer keep(QMessageBox::No);
            child<QToolButton>(d, "SpeedButton4")->click();
            QVERIFY(keep.asked());
        }
        QCOMPARE(d->currentRow(), 2);
        QCOMPARE(d->field(THuaDanForm::TongHTimeS)->text(), QStringLiteral("999"));
        {
            // Answers Yes: the edit is dropped and the dialog steps back to row 1.
            QuestionAnswer drop(QMessageBox::Yes);
            child<QToolButton>(d, "SpeedButton4")->click();
            QVERIFY(drop.asked());
        }
        QCOMPARE(d->currentRow(), 1);
        QCOMPARE(countRows(m_ws->db(), u("Tel_LsHuaDan"), {{u("TongHTimeS"), 999}}), 0);
        // The second click at row 0 stays at row 0.
        child<QToolButton>(d, "SpeedButton4")->click();
        child<QToolButton>(d, "SpeedButton4")->click();
        QCOMPARE(d->currentRow(), 0);
        d->BtnExit()->click();
        // Runs the pending deleteLater, so the QPointer is null if the dialog deleted itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!d || !d->isVisible());
    }
};

QTEST_MAIN(JournalScreensTest)
#include "journal_screens_test.moc"
