// The alerts pane, the alert rules page of the configuration screen and the audit window as
// the operator uses them, on a real database under the offscreen platform.

#include "AlertWindows.h"
#include "AuditWindow.h"
#include "DataGrid.h"
#include "HuaDanForm.h"
#include "ModalCatcher.h"
#include "Posting.h"
#include "WorkstationFixture.h"
#include "db/Rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

namespace {

// Clicks while a NoteCatcher is alive, then runs pending events so that a note raised by the click
// is caught. Returns a default Note when nothing was caught, so callers can test the text for
// emptiness.
Note clickForNote(QAbstractButton *button)
{
    NoteCatcher catcher;
    button->click();
    QCoreApplication::processEvents();
    return catcher.caught() ? catcher.note() : Note{};
}

// Inserts one alert for rule 1 with fixed call details; only the dialled number and the state
// vary. AckedBy and AckedAt start as null strings, to be filled in when the alert is acknowledged.
void alertRow(const QSqlDatabase &db, const QString &number, const QString &state)
{
    insertRow(db, u("Tel_Alert"),
              {{u("RaisedAt"), u("2024-05-14 09:31:00")}, {u("RuleID"), 1}, {u("RuleText"), u("话费超过 2.00 元")}, {u("FenJHaoM"), u("8201")},
               {u("DianHHaoM"), number}, {u("CallStart"), u("2024-05-14 09:30:05")}, {u("TongHTimeS"), 161}, {u("ZongJinE"), 2.10},
               {u("HuaDId"), u("H1")}, {u("RoomID"), u("201")}, {u("isBarred"), u("n")}, {u("State"), state}, {u("AckedBy"), QString()},
               {u("AckedAt"), QString()}},
              u("fixture"));
}

} // namespace

class AlertAuditWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void alertsAreAcknowledgedByTheOperator_data() { addDbTypeRows(); }
    void alertsAreAcknowledgedByTheOperator()
    {
        QFETCH(int, dbType);
        WorkstationFixture ws{DbType(dbType)};
        // Two open alerts and one acknowledged alert. The note text checked below carries the
        // count 2, so only open alerts are counted.
        alertRow(ws.db(), u("0900111"), u("open"));
        alertRow(ws.db(), u("0900222"), u("open"));
        alertRow(ws.db(), u("0900333"), u("acked"));
        QVERIFY(OpenAlertsNote(ws.db()).contains(u("有 2 条话费警报")));

        TFrmAlerts pane(ws.dm());
        pane.show();
        // The pane starts with only open alerts listed, which is 2 of the 3 rows.
        QCOMPARE(pane.alerts().size(), 2);
        // Nothing chosen: told, nothing acknowledged.
        pane.grid()->setCurrentIndex(QModelIndex());
        QVERIFY(!clickForNote(pane.ackButton()).text.isEmpty());
        QCOMPARE(pane.alerts().size(), 2);
        // Row 1 is chosen and acknowledged. The one open alert left is 0900111, so row 1 held
        // 0900222.
        pane.grid()->setCurrentIndex(pane.grid()->model()->index(1, 0));
        pane.ackButton()->click();
        QCOMPARE(pane.alerts().size(), 1);
        QCOMPARE(pane.alerts().at(0).number, u("0900111"));
        // Unticking the open-only box lists all three alerts. The acknowledged one at position 1
        // records the data module's operator name as the acknowledger.
        pane.openOnlyBox()->setChecked(false);
        QCOMPARE(pane.alerts().size(), 3);
        QVERIFY(!pane.alerts().at(1).open);
        QCOMPARE(pane.alerts().at(1).ackedBy, ws.dm().operatorName());
    }

    void rulesAreAddedAndRemovedOnTheirPage_data() { addDbTypeRows(); }
    void rulesAreAddedAndRemovedOnTheirPage()
    {
        QFETCH(int, dbType);
        WorkstationFixture ws{DbType(dbType)};
        TAlertRulesPage page(ws.dm());
        page.show();
        auto *add = child<QToolButton>(&page, u("btnAddAlertRule"));
        // A burst rule whose value is not numeric is refused with a note carrying the expected
        // caption, and no rule is kept.
        page.kindBox()->setCurrentIndex(page.kindBox()->findData(u("burst")));
        page.valueEdit()->setText(u("ten"));
        const Note refused = clickForNote(add);
        QCOMPARE(refused.caption, u("提示"));
        QVERIFY(page.rules().isEmpty());

        // The first number of 10/30 becomes the rule's call count, checked below as 10. The bar
        // box sets barLongDistance.
        page.valueEdit()->setText(u("10/30"));
        page.barBox()->setChecked(true);
        add->click();
        page.kindBox()->setCurrentIndex(page.kindBox()->findData(u("prefix")));
        // Comma-separated prefixes with spaces come back trimmed as 00 and 0900. An hours range
        // that runs past midnight keeps 06:00 as its end.
        page.valueEdit()->setText(u("00, 0900"));
        page.hoursEdit()->setText(u("22:00-06:00"));
        add->click();
        QCOMPARE(page.rules().size(), 2);
        QCOMPARE(page.rules().at(0).calls, 10);
        QVERIFY(page.rules().at(0).barLongDistance);
        QCOMPARE(page.rules().at(1).prefixes, (QStringList{u("00"), u("0900")}));
        QCOMPARE(page.rules().at(1).hoursTo, u("06:00"));

        page.grid()->setCurrentIndex(page.grid()->model()->index(0, 0));
        child<QToolButton>(&page, u("btnRemoveAlertRule"))->click();
        // Checked through ReadAlertRules on the database rather than on the page, so the removal
        // must have been stored.
        QCOMPARE(ReadAlertRules(ws.db()).size(), 1);
    }

    // A deleted call chosen in the audit window comes back with its folio; any other row is
    // refused.
    void aDeletedCallIsRestoredFromTheAuditWindow_data() { addDbTypeRows(); }
    void aDeletedCallIsRestoredFromTheAuditWindow()
    {
        QFETCH(int, dbType);
        WorkstationFixture ws{DbType(dbType)};
        const QSqlDatabase db = ws.db();
        ManualContext context = ManualContextFor(ws.dm(), {});
        TariffCache tariff;
        // The stay serial the manual posting is expected to use: KT, today's date as yyyyMMdd,
        // then room 201.
        const QString ktsn = u("KT") + QDate::currentDate().toString(u("yyyyMMdd")) + u("201");
        PostManualInsert(db, {u("R1"), u("8201"), u("88776655"), u("2024-05-07"), u("10:00:00"), u("300")}, context, tariff);
        // Posting the manual call for R1 on extension 8201 must leave exactly one folio item for
        // that stay.
        const qint64 item = countRows(db, u("KF_OPenItem"), {{u("KTSN"), ktsn}});
        QCOMPARE(item, 1);
        // Deleting the journal row as the data module's actor gives the audit window a deletion
        // entry that can be restored.
        QVERIFY(DeleteJournalRow(db, u("R1"), ws.dm().actor()));

        TFrmAuditLog window(ws.dm());
        window.show();
        // QTRY_COMPARE waits until the window has loaded its two entries. The restore below adds a
        // third.
        QTRY_COMPARE(window.entries().size(), 2);
        window.DataGrid()->setCurrentIndex(window.DataGrid()->model()->index(0, 0));
        // Entry 0 is not a deletion. Restoring it gives a note with the expected prompt text, and
        // R1 stays absent from the journal.
        QVERIFY(clickForNote(window.restoreButton()).text.contains(u("请选择")));
        QCOMPARE(countRows(db, u("Tel_LsHuaDan"), {{u("HuaDId"), u("R1")}}), 0);

        // Entry 1 is the deletion. Restoring it brings R1 back with its original KTSN, and the
        // note names R1.
        window.DataGrid()->setCurrentIndex(window.DataGrid()->model()->index(1, 0));
        const Note done = clickForNote(window.restoreButton());
        QVERIFY2(done.text.contains(u("R1")), qPrintable(done.text));
        QCOMPARE(countRows(db, u("Tel_LsHuaDan"), {{u("HuaDId"), u("R1")}, {u("KTSN"), ktsn}}), 1);
        // The restore itself is logged as a third entry of kind CallRestore, under the operator's
        // name.
        QCOMPARE(window.entries().size(), 3);
        QCOMPARE(window.entries().at(2).kind, AuditKind::CallRestore);
        QCOMPARE(window.entries().at(2).operatorName, ws.dm().operatorName());
    }
};

// QTEST_MAIN supplies main() and the application object that the widgets need.
QTEST_MAIN(AlertAuditWindowsTest)
#include "alert_audit_windows_test.moc"
