// The call journal without windows, on SQLite and PostgreSQL: the filter conditions, the rows
// read a page at a time with the footer's figures, deletion with folio reversal, and what the
// call record dialog saves.

#include "CY_Dm.h"
#include "DemoData.h"
#include "Folio.h"
#include "HuaDanForm.h"
#include "Installation.h"
#include "JournalModel.h"
#include "JournalQuery.h"
#include "TestDb.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Turns a QString into a std::string for gtest failure messages.
std::string s(const QString &text)
{
    return text.toStdString();
}

// Runs SQL tagged as another program's work, to make changes that the listed model does not know
// of. The result is not checked.
void Exec(const QSqlDatabase &db, const QString &sql)
{
    SqlQuery q(db, sql, QStringLiteral("another program at work"));
    q.exec();
}

// Today's stay serial for room 201. It is computed once at static initialization.
const QString kStay201 = QStringLiteral("KT") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("201");

// Each test, run per database kind, starts on a database holding the installation rows and the
// demo data.
class JournalTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        addInstallationRows(db());
        addDemoData(db());
    }

    // Every fee part except HuaFei is zero, so HuaFei and ZongJinE both equal total. A default
    // ktsn charges the call to no stay.
    void journalRow(const QString &id, const QString &ext, const QString &number, const QString &date, const QString &time, int secs,
                    double total = 0, const QString &ktsn = QString())
    {
        insertRow(db(), u("Tel_LsHuaDan"),
                  {{u("HuaDId"), id},
                   {u("KTSN"), ktsn},
                   {u("FenJHaoM"), ext},
                   {u("DianHHaoM"), number},
                   {u("TongHLeiXing"), u("本地通话")},
                   {u("TongHDate"), date},
                   {u("TongHTime"), time},
                   {u("TongHTimeS"), secs},
                   {u("HuaFei"), total},
                   {u("YouFDHuaFei"), 0.0},
                   {u("FuWuFei"), 0.0},
                   {u("FuJiaFei"), 0.0},
                   {u("ZheKou"), 0.0},
                   {u("ZongJinE"), total}},
                  u("fixture"));
    }

    // An open telephone item for the stay, with Price and XiaoFeiE both set to price. items()
    // reads these back as pairs.
    void telephoneItem(const QString &ktsn, double price)
    {
        insertRow(db(), u("KF_OPenItem"),
                  {{u("KTSN"), ktsn}, {u("KeMuTreeID"), u("00000003")}, {u("KeMuID"), u("TL")}, {u("Price"), price}, {u("XiaoFeiE"), price},
                   {u("isItemOfSet"), u("n")}, {u("isCanCel"), u("n")}},
                  u("fixture"));
    }

    QList<std::pair<double, double>> items(const QString &ktsn) { return TelephoneItems(db(), ktsn); }

    // Collects HuaDId over the rows loaded so far, as a set, so the comparisons ignore order.
    QSet<QString> listed(const TJournalModel &m)
    {
        QSet<QString> ids;
        for (int r = 0; r < m.rowCount(); ++r)
            ids.insert(m.record(r).value(u("HuaDId")).toString());
        return ids;
    }

    ManualContext context() { return FrontDeskContext(db()); }
};

// ---- the filter box ----

TEST_P(JournalTest, FilterConditionsListTheRightCalls)
{
    journalRow(u("A"), u("1000"), u("01088"), u("2024-05-06"), u("08:00:00"), 120);
    journalRow(u("B"), u("150"), u("0755123"), u("2024-05-06"), u("23:30:00"), 121);
    journalRow(u("C"), u("300"), u("010"), u("2024-05-07"), u("12:00:00"), 60);
    journalRow(u("D"), u("20"), u("1010"), u("2024-05-08"), u("07:59:59"), 600);
    // The quote and the percent sign check that the condition treats them as plain characters, not
    // SQL or LIKE syntax.
    journalRow(u("E'x"), u("100"), u("a'b%"), u("2024-05-05"), u("09:00:00"), 0);

    const auto date = [](const char *d) { return QDate::fromString(QString::fromLatin1(d), Qt::ISODate); };
    const auto time = [](const char *t) { return QTime::fromString(QString::fromLatin1(t), Qt::ISODate); };
    // A named filter setting and the set of call ids it must list.
    struct Case
    {
        const char *name;
        std::function<void(JournalFilter &)> set;
        QSet<QString> expected;
    } cases[] = {
        {"nothing set", [](JournalFilter &) {}, {u("A"), u("B"), u("C"), u("D"), u("E'x")}},
        {"one day", [&](JournalFilter &f) { f.startDate = f.endDate = date("2024-05-06"); }, {u("A"), u("B")}},
        {"from a day on", [&](JournalFilter &f) { f.startDate = date("2024-05-07"); }, {u("C"), u("D")}},
        // Text order: 1000 and 20 lie between 100 and 200.
        {"extension bounds as text", [](JournalFilter &f) { f.startExtension = u("100"); f.endExtension = u("200"); }, {u("A"), u("B"), u("D"), u("E'x")}},
        {"at most 2 minutes", [](JournalFilter &f) { f.endMinutes = u("2"); }, {u("A"), u("C"), u("E'x")}},
        {"at least 2 minutes", [](JournalFilter &f) { f.startMinutes = u(" 2 "); }, {u("A"), u("B"), u("D")}},
        {"number prefix", [](JournalFilter &f) { f.numberPrefix = u("010"); }, {u("A"), u("C")}},
        {"a quote is a character", [](JournalFilter &f) { f.numberPrefix = u("a'b"); }, {u("E'x")}},
        {"exact call number", [](JournalFilter &f) { f.huaDId = u("E'x"); }, {u("E'x")}},
        {"exact call number only", [](JournalFilter &f) { f.huaDId = u("E"); }, {}},
        // The time range applies on every day of the date range.
        {"time of day on every day",
         [&](JournalFilter &f) {
             // A at 08:00:00 and C at 12:00:00 are listed, so both time bounds are inclusive. D at
             // 07:59:59 and B at 23:30 fall outside.
             f.startDate = date("2024-05-06");
             f.endDate = date("2024-05-08");
             f.startTime = time("08:00:00");
             f.endTime = time("12:00:00");
         },
         {u("A"), u("C")}},
        {"a range past midnight matches nothing",
         [&](JournalFilter &f) {
             // A start after the end does not wrap past midnight; nothing is listed.
             f.startTime = time("23:00:00");
             f.endTime = time("01:00:00");
         },
         {}},
    };
    // Each case uses a fresh filter and model. The footer count must agree with the rows listed.
    for (const Case &c : cases) {
        JournalFilter f;
        c.set(f);
        TJournalModel m;
        m.open(db(), BuildJournalCondition(f));
        EXPECT_EQ(listed(m), c.expected) << c.name;
        EXPECT_EQ(m.summary().count, c.expected.size()) << c.name;
    }
}

TEST_P(JournalTest, ADurationBoundThatIsNoWholeNumberNamesItsField)
{
    // A fraction, letters or a unit suffix all raise FilterError naming the end-minutes field.
    for (const char *bad : {"1.5", "abc", "2分"}) {
        JournalFilter f;
        f.endMinutes = QString::fromUtf8(bad);
        try {
            BuildJournalCondition(f);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << bad;
        } catch (const FilterError &e) {
            EXPECT_EQ(e.field(), u("EdtEndTongHTimeS")) << bad;
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    JournalFilter f;
    // The lower bound is checked in the same way.
    f.startMinutes = u("x");
    EXPECT_THROW(BuildJournalCondition(f), FilterError);
}

// ---- rows a page at a time, footer from the database ----

TEST_P(JournalTest, RowsComeAPageAtATimeAndTheFooterCoversTheWholeFilter)
{
    // Two full pages and a partial third, so both paging and fetchAll are exercised.
    const int n = TJournalModel::kPageSize * 2 + 50;
    {
        // All n rows go in under one transaction that commits at the end.
        Transaction tx(db(), u("fixture"));
        for (int i = 0; i < n; ++i)
            journalRow(QStringLiteral("H%1").arg(i, 5, 10, QLatin1Char('0')), u("8201"), QStringLiteral("8765%1").arg(i), u("2024-05-06"),
                       QStringLiteral("10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')), 60, 1.25);
        tx.commit();
    }
    // Outside the filtered date, so its 99.00 must not reach the footer.
    journalRow(u("OTHER"), u("8201"), u("87654321"), u("2024-06-01"), u("10:00:00"), 60, 99.0);
    JournalFilter f;
    f.startDate = f.endDate = QDate(2024, 5, 6);
    TJournalModel m;
    m.open(db(), BuildJournalCondition(f));
    // Only one page is loaded on open, yet the summary covers all n rows, so the footer figures
    // come from the database.
    EXPECT_EQ(m.rowCount(), TJournalModel::kPageSize);
    EXPECT_TRUE(m.canFetchMore());
    EXPECT_EQ(m.summary().count, n);
    EXPECT_NEAR(m.summary().zongJinE, n * 1.25, 1e-6);
    // Column 0 shows the count text and column 11 the total with two decimals: n × 1.25.
    EXPECT_EQ(m.footerText(0), u("共%1笔").arg(n));
    EXPECT_EQ(m.footerText(11), QString::number(n * 1.25, 'f', 2));

    // A call saved meanwhile is listed at once and not a second time when its page comes.
    const auto saved = ReadJournalRow(db(), u("H00449"));
    ASSERT_TRUE(saved);
    m.appendSaved(*saved);
    // After all pages load, rowCount is still n, so the saved row was not added again when its
    // page arrived.
    m.fetchAll();
    EXPECT_FALSE(m.canFetchMore());
    EXPECT_EQ(m.rowCount(), n);
    EXPECT_EQ(listed(m).size(), n);
    // In call time order, and every row once.
    for (int r = 1; r < m.rowCount() - 1; ++r) {
        // Rows are compared on date, then time, then HuaDId, lexicographically through std::tie.
        const JournalKey a = JournalKey::of(m.record(r - 1)), b = JournalKey::of(m.record(r));
        EXPECT_LE(std::tie(a.date, a.time, a.huaDId), std::tie(b.date, b.time, b.huaDId)) << r;
    }
}

// ---- deletion with folio reversal ----

TEST_P(JournalTest, DeletionReversesTheChargeOnceOrSaysWhatHappenedMeanwhile)
{
    // Three of the four calls are charged to stay 201. D3 has no stay.
    telephoneItem(kStay201, 7.00);
    journalRow(u("D1"), u("8201"), u("87654321"), u("2024-05-06"), u("10:00:00"), 60, 5.00, kStay201);
    journalRow(u("D2"), u("8201"), u("87654322"), u("2024-05-06"), u("10:01:00"), 60, 2.00, kStay201);
    journalRow(u("D3"), u("8299"), u("87654323"), u("2024-05-06"), u("10:02:00"), 60, 3.00); // charged to no room
    journalRow(u("D4"), u("8201"), u("87654324"), u("2024-05-06"), u("10:03:00"), 60, 1.00, kStay201);
    TJournalModel m;
    m.open(db(), BuildJournalCondition({}));
    ASSERT_EQ(m.rowCount(), 4);

    // With a matching item: the row goes, the item is lowered by the row's total.
    JournalDeletion d = DeleteListedRow(db(), m, m.findRow(u("D1")));
    EXPECT_TRUE(d.deleted);
    EXPECT_TRUE(d.message.isEmpty());
    ASSERT_EQ(items(kStay201).size(), 1);
    // The item is lowered by D1's 5.00, from 7.00 to 2.00, in both price and amount.
    EXPECT_NEAR(items(kStay201)[0].first, 2.00, 1e-9);
    EXPECT_NEAR(items(kStay201)[0].second, 2.00, 1e-9);
    // The footer follows the deletion: 3 rows and 2.00 + 3.00 + 1.00 = 6.00.
    EXPECT_EQ(m.summary().count, 3);
    EXPECT_NEAR(m.summary().zongJinE, 6.00, 1e-9);

    // Without one: only the row.
    d = DeleteListedRow(db(), m, m.findRow(u("D3")));
    EXPECT_TRUE(d.deleted);
    EXPECT_NEAR(items(kStay201)[0].first, 2.00, 1e-9);
    // D2 and D4 remain.
    EXPECT_EQ(countRows(db(), u("Tel_LsHuaDan")), 2);

    // Deleted by another program: not reversed a second time.
    Exec(db(), u("DELETE FROM Tel_LsHuaDan WHERE HuaDId = 'D4'"));
    d = DeleteListedRow(db(), m, m.findRow(u("D4")));
    // The row was already gone, so nothing is reversed, the message says so, and the model drops
    // D4.
    EXPECT_FALSE(d.deleted);
    EXPECT_TRUE(d.message.contains(u("删除"))) << s(d.message);
    EXPECT_NEAR(items(kStay201)[0].first, 2.00, 1e-9);
    EXPECT_EQ(m.findRow(u("D4")), -1);
}

// Changed by another program since it was listed, in any column the deletion compares with
// what was seen: nothing deleted, nothing reversed, and the list shows the row anew.
TEST_P(JournalTest, ARowChangedSinceItWasListedIsNotDeleted)
{
    // Each row's HuaDId is the column name, so the update and the lookup both use it.
    struct Change
    {
        const char *column;
        QVariant value;
    };
    const Change changes[] = {
        {"KTSN", u("KT20240506202")}, {"FenJHaoM", u("8202")},      {"DianHHaoM", u("87650000")},
        {"TongHDate", u("2024-05-07")}, {"TongHTime", u("11:00:00")}, {"ZongJinE", 4.00},
    };
    telephoneItem(kStay201, 12.00);
    int n = 0;
    for (const Change &c : changes) {
        ++n;
        // n keeps the numbers and minutes distinct: 87654321 at 10:01:00 through 87654326 at
        // 10:06:00.
        journalRow(QString::fromLatin1(c.column), u("8201"), u("8765432%1").arg(n), u("2024-05-06"), u("10:0%1:00").arg(n), 60, 2.00,
                   kStay201);
    }
    TJournalModel m;
    m.open(db(), BuildJournalCondition({}));
    for (const Change &c : changes) {
        const QString id = QString::fromLatin1(c.column);
        // The column names are the test's own constants.
        SqlQuery(db(), u("UPDATE Tel_LsHuaDan SET %1 = :v WHERE HuaDId = :id").arg(id), u("another program at work"))
            .bind(u(":v"), c.value)
            .bind(u(":id"), id)
            .exec();
        const JournalDeletion d = DeleteListedRow(db(), m, m.findRow(id));
        EXPECT_FALSE(d.deleted) << c.column;
        EXPECT_TRUE(d.message.contains(u("修改"))) << c.column << " " << s(d.message);
        EXPECT_EQ(countRows(db(), u("Tel_LsHuaDan"), {{u("HuaDId"), id}}), 1) << c.column;
        const int shownRow = m.findRow(id);
        ASSERT_GE(shownRow, 0) << c.column << " is listed no more";
        // id doubles as the column name, so this reads the changed column from the reloaded row.
        const QVariant shown = m.record(shownRow).value(id);
        // Doubles are compared with a tolerance and the others as text.
        if (c.value.typeId() == QMetaType::Double)
            EXPECT_NEAR(shown.toDouble(), c.value.toDouble(), 1e-9) << c.column;
        else
            EXPECT_EQ(shown.toString(), c.value.toString()) << c.column;
    }
    ASSERT_EQ(items(kStay201).size(), 1);
    // No deletion went through, so the item stays at 12.00.
    EXPECT_NEAR(items(kStay201)[0].first, 12.00, 1e-9);
    EXPECT_NEAR(items(kStay201)[0].second, 12.00, 1e-9);
}

// ---- the call record dialog ----

TEST_P(JournalTest, ACorrectionFrom5To3LowersTheItemBy2)
{
    TJournalModel m;
    m.open(db(), BuildJournalCondition({}));
    THuaDanForm form(db(), m, context());
    // A local call of 23 minutes costs 5.00 on the demo tariff (Monday morning), one of 3 minutes 1.00.
    const auto enter = [&form](const char *id, const char *secs) {
        form.NewHuaDan(QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
        form.setText(THuaDanForm::HuaDId, QString::fromLatin1(id));
        form.setText(THuaDanForm::FenJHaoM, u("8201"));
        form.setText(THuaDanForm::DianHHaoM, u("8765432") + QString::fromLatin1(id));
        form.setText(THuaDanForm::TongHTimeS, QString::fromLatin1(secs));
        return form.save();
    };
    // 180 s is 3 minutes, costing 1.00. 1380 s is 23 minutes, costing 5.00.
    ASSERT_EQ(enter("M1", "180").kind, THuaDanForm::Outcome::Done);
    const THuaDanForm::Outcome saved = enter("M2", "1380");
    ASSERT_EQ(saved.kind, THuaDanForm::Outcome::Done) << s(saved.message);
    EXPECT_EQ(form.state(), THuaDanForm::State::Browse);
    EXPECT_EQ(form.text(THuaDanForm::ZongJinE), u("5.00"));
    EXPECT_EQ(m.rowCount(), 2);
    ASSERT_EQ(items(kStay201).size(), 1);
    // The two saves post to the stay's telephone item, 1.00 + 5.00 = 6.00.
    EXPECT_NEAR(items(kStay201)[0].first, 6.00, 1e-9);

    // Saving again without a change does nothing.
    EXPECT_EQ(form.save().kind, THuaDanForm::Outcome::Nothing);
    EXPECT_NEAR(items(kStay201)[0].first, 6.00, 1e-9);

    // Typing starts a correction of the saved row; 13 minutes cost 3.00.
    form.setText(THuaDanForm::TongHTimeS, u("780"));
    EXPECT_EQ(form.state(), THuaDanForm::State::Edit);
    ASSERT_EQ(form.save().kind, THuaDanForm::Outcome::Done);
    EXPECT_EQ(form.text(THuaDanForm::ZongJinE), u("3.00"));
    // 6.00 - 5.00 + 3.00 = 4.00, in both price and amount.
    EXPECT_NEAR(items(kStay201)[0].first, 4.00, 1e-9);
    EXPECT_NEAR(items(kStay201)[0].second, 4.00, 1e-9);
    // The correction updates M2 in place with its new total and the same stay, and adds no row.
    EXPECT_EQ(countRows(db(), u("Tel_LsHuaDan"), {{u("HuaDId"), u("M2")}, {u("ZongJinE"), 3.00}, {u("KTSN"), kStay201}}), 1);
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_NEAR(m.summary().zongJinE, 4.00, 1e-9);

    // Deleting it from the dialog takes the 3.00 off and shows the remaining row.
    EXPECT_EQ(form.remove().kind, THuaDanForm::Outcome::Done);
    // 4.00 - 3.00 = 1.00, and the form moves to M1, the row that remains.
    EXPECT_NEAR(items(kStay201)[0].first, 1.00, 1e-9);
    EXPECT_EQ(form.text(THuaDanForm::HuaDId), u("M1"));
}

TEST_P(JournalTest, RefusedEntriesWriteNothingAndNameTheirField)
{
    TJournalModel m;
    m.open(db(), BuildJournalCondition({}));
    THuaDanForm form(db(), m, context());
    // One field to spoil, its value, and the text the refusal must contain.
    struct Case
    {
        const char *name;
        THuaDanForm::Field field;
        const char *value;
        const char *message; // the whole message, or a part of it
    } cases[] = {
        {"vacant room", THuaDanForm::FenJHaoM, "8202", "房间号[8202]不可用,请检查房间是否开房状态或房间是否设有分机号!"},
        {"no such room", THuaDanForm::FenJHaoM, "8999", "分机号[8999]不属于任何房间,请检查分机号!"},
        {"blank number", THuaDanForm::DianHHaoM, " ", "请输入电话号码!"},
        {"no date", THuaDanForm::TongHDate, "2024-02-30", "通话日期"},
        {"no time", THuaDanForm::TongHTime, "25:00:00", "通话时间"},
        {"fraction", THuaDanForm::TongHTimeS, "1.5", "整数"},
        {"negative", THuaDanForm::TongHTimeS, "-3", "负数"},
    };
    // Each case starts from a valid entry and spoils one field, so the refusal is attributed to
    // that field.
    for (const Case &c : cases) {
        form.NewHuaDan(QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
        form.setText(THuaDanForm::HuaDId, u("M1"));
        form.setText(THuaDanForm::FenJHaoM, u("8201"));
        form.setText(THuaDanForm::DianHHaoM, u("87654321"));
        form.setText(THuaDanForm::TongHTimeS, u("60"));
        form.setText(c.field, QString::fromUtf8(c.value));
        const THuaDanForm::Outcome o = form.save();
        EXPECT_EQ(o.kind, THuaDanForm::Outcome::Refused) << c.name;
        EXPECT_EQ(o.field, c.field) << c.name;
        EXPECT_TRUE(o.message.contains(QString::fromUtf8(c.message))) << c.name << ": " << s(o.message);
        // A refused save leaves the form in Insert, so the operator can correct the field.
        EXPECT_EQ(form.state(), THuaDanForm::State::Insert) << c.name;
    }
    // The date moved two days ahead: no call starts after the moment it is entered.
    form.NewHuaDan(QDateTime::currentDateTime());
    form.setText(THuaDanForm::HuaDId, u("M1"));
    form.setText(THuaDanForm::FenJHaoM, u("8201"));
    form.setText(THuaDanForm::DianHHaoM, u("87654321"));
    form.setText(THuaDanForm::TongHTimeS, u("60"));
    form.setText(THuaDanForm::TongHDate, QDate::currentDate().addDays(2).toString(u("yyyy-MM-dd")));
    const THuaDanForm::Outcome ahead = form.save();
    EXPECT_EQ(ahead.kind, THuaDanForm::Outcome::Refused);
    EXPECT_EQ(ahead.field, THuaDanForm::TongHDate);
    EXPECT_TRUE(ahead.message.contains(u("晚于今天"))) << s(ahead.message);
    // After all the refusals nothing is in the journal, the folio or the model.
    EXPECT_EQ(countRows(db(), u("Tel_LsHuaDan")), 0);
    EXPECT_EQ(countRows(db(), u("KF_OPenItem")), 0);
    EXPECT_EQ(m.rowCount(), 0);
}

TEST_P(JournalTest, ADatabaseErrorHalfWayWritesNothingAndSaysWhatFailed)
{
    journalRow(u("E1"), u("8201"), u("87654321"), u("2024-05-06"), u("10:00:00"), 60, 1.0, kStay201);
    TJournalModel m;
    m.open(db(), BuildJournalCondition({}));
    THuaDanForm form(db(), m, context());
    // The folio table goes away after the journal row would have been written.
    SqlQuery(db(), u("another program at work")).execDirect(u("DROP TABLE KF_OPenItem"));

    form.NewHuaDan(QDateTime(QDate(2024, 5, 6), QTime(11, 0)));
    form.setText(THuaDanForm::HuaDId, u("M1"));
    form.setText(THuaDanForm::FenJHaoM, u("8201"));
    form.setText(THuaDanForm::DianHHaoM, u("87654329"));
    form.setText(THuaDanForm::TongHTimeS, u("60"));
    // The journal insert is rolled back with the failed folio write, so only E1 remains and the
    // model is unchanged.
    THuaDanForm::Outcome o = form.save();
    EXPECT_EQ(o.kind, THuaDanForm::Outcome::Failed);
    EXPECT_TRUE(o.message.startsWith(u("保存话单失败"))) << s(o.message);
    EXPECT_EQ(form.state(), THuaDanForm::State::Insert);
    EXPECT_EQ(countRows(db(), u("Tel_LsHuaDan")), 1);
    EXPECT_EQ(m.rowCount(), 1);

    // Discarding leaves Insert, and row 0 is E1. Removing it fails, because the folio table is
    // gone, and E1 stays.
    form.discard();
    form.setRow(0);
    o = form.remove();
    EXPECT_EQ(o.kind, THuaDanForm::Outcome::Failed);
    EXPECT_TRUE(o.message.startsWith(u("删除话单失败"))) << s(o.message);
    EXPECT_EQ(countRows(db(), u("Tel_LsHuaDan"), {{u("HuaDId"), u("E1")}}), 1);
    EXPECT_EQ(m.rowCount(), 1);
}

TEST_P(JournalTest, ModeAddAndTheNavigationEnds)
{
    journalRow(u("N1"), u("8201"), u("87654321"), u("2024-05-06"), u("10:00:00"), 60, 1.0, kStay201);
    journalRow(u("N2"), u("8201"), u("87654322"), u("2024-05-06"), u("11:00:00"), 60, 1.0, kStay201);
    TJournalModel m;
    m.open(db(), BuildJournalCondition({}));
    THuaDanForm form(db(), m, context());

    const QDateTime now(QDate(2026, 12, 13), QTime(3, 4, 5));
    // Add mode fills the date and time from the given moment, leaves the total empty and counts as
    // unmodified until typing.
    form.FormShow(u("add"), now);
    EXPECT_EQ(form.state(), THuaDanForm::State::Insert);
    EXPECT_EQ(form.text(THuaDanForm::TongHDate), u("2026-12-13"));
    EXPECT_EQ(form.text(THuaDanForm::TongHTime), u("03:04:05"));
    EXPECT_TRUE(form.text(THuaDanForm::ZongJinE).isEmpty());
    EXPECT_FALSE(form.modified());
    form.setText(THuaDanForm::HuaDId, u("X"));
    EXPECT_TRUE(form.modified());

    form.setRow(0);
    // Mod mode on row 0: prior fails at the first row. next moves to N2, then fails at the last
    // row, leaving the row at 1.
    form.FormShow(u("mod"));
    EXPECT_EQ(form.state(), THuaDanForm::State::Edit);
    EXPECT_FALSE(form.modified());
    EXPECT_FALSE(form.prior());
    EXPECT_EQ(form.row(), 0);
    EXPECT_TRUE(form.next());
    EXPECT_EQ(form.text(THuaDanForm::HuaDId), u("N2"));
    EXPECT_FALSE(form.next());
    EXPECT_EQ(form.row(), 1);

    // Typed changes are dropped, never posted, when the operator discards them.
    form.setText(THuaDanForm::TongHTimeS, u("999"));
    EXPECT_TRUE(form.modified());
    form.discard();
    // The field shows the stored 60 again, and no row was written with 999.
    EXPECT_EQ(form.text(THuaDanForm::TongHTimeS), u("60"));
    EXPECT_EQ(countRows(db(), u("Tel_LsHuaDan"), {{u("TongHTimeS"), 999}}), 0);
}

MORVATH_INSTANTIATE_DB_TESTS(JournalTest);

} // namespace
