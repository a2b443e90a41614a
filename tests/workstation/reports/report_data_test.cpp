// The reports' rows against a hand-computed journal, on SQLite and PostgreSQL: the per-extension
// and daily summaries, the raw records and the fee list, an empty range, and rule names that the
// summaries' columns must carry as they are.

#include "ReportData.h"
#include "ReportFixture.h"
#include "TestDb.h"
#include "db/Rows.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class ReportDataTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        AddReportFixture(db());
    }
};

// Rules in code-point order: IDD, the quoted one, 国内长途, 市话, 无通话规则 (no call at all).
const QStringList kRules{u("IDD"), u(kQuoted), u("国内长途"), u("市话"), u("无通话规则")};

TEST_P(ReportDataTest, ExtensionSummaryMergesStaysAndKeepsVacantCallsApart)
{
    const ExtensionSummary s = BuildExtensionSummary(db(), kMarch);
    ASSERT_EQ(s.rules, kRules);
    struct Expected
    {
        const char *extension, *type;
        QList<qint64> counts;
        QList<double> amounts;
        double total;
    };
    // 8201 appears twice: as 客房 for the calls of stays S1 and S2, and as 其它 for H6, made while
    // vacant. 8204 keeps a row of zeros, because its only call has the type 未知, which is no rule.
    const Expected expected[] = {
        {"8201", "客房", {0, 0, 1, 2, 0}, {0, 0, 5.5, 3.0, 0}, 8.5},
        {"8201", "其它", {0, 0, 0, 1, 0}, {0, 0, 0, 0.5, 0}, 0.5},
        {"8202", "其它", {0, 0, 1, 0, 0}, {0, 0, 3.25, 0, 0}, 3.25},
        {"8203", "客房", {1, 1, 0, 0, 0}, {4.0, 10.0, 0, 0, 0}, 14.0},
        {"8204", "客房", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0.0},
    };
    ASSERT_EQ(s.rows.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const ExtensionSummaryRow &r = s.rows.at(qsizetype(i));
        EXPECT_EQ(r.extension, u(expected[i].extension));
        EXPECT_EQ(r.type, u(expected[i].type));
        EXPECT_EQ(r.counts, expected[i].counts);
        for (int k = 0; k < kRules.size(); ++k)
            EXPECT_DOUBLE_EQ(r.amounts.at(k), expected[i].amounts.at(k)) << k;
        EXPECT_DOUBLE_EQ(r.total, expected[i].total);
    }

    // The grid: two columns per rule under the rule's name, the total, and footer sums that
    // equal the journal's amount of the range's rated calls (33.25 less the 7.00 of no rule).
    const ExportTable t = ToExportTable(ExtensionSummaryTable(s, kMarch));
    // Columns are extension, type, two per rule, and the total: 2 + 2 × 5 + 1 = 13.
    ASSERT_EQ(t.titles.size(), 2 + 2 * 5 + 1);
    EXPECT_EQ(t.titles.at(2), u("IDD|次数"));
    EXPECT_EQ(t.titles.at(5), u("O'Brien [IDD]｜x|话费"));
    EXPECT_EQ(t.titles.last(), u("合计"));
    EXPECT_EQ(t.footer.at(0).text, u("合 计"));
    EXPECT_EQ(t.footer.last().text, u("26.25"));
    // Columns 8 and 9 belong to 市话 (0 extension, 1 type, 2–3 IDD, 4–5 quoted, 6–7 国内长途). Its three
    // calls are H1, H3 and H6.
    EXPECT_EQ(t.footer.at(8).text, u("3"));    // 市话 calls
    EXPECT_EQ(t.footer.at(10).text, u("0"));   // 无通话规则 keeps its columns of zeros
    EXPECT_EQ(t.footer.at(11).text, u("0.00"));
    // Row 0 is 8201 客房, and its 市话 amount is 1.00 + 2.00.
    EXPECT_EQ(t.rows.at(0).at(9).text, u("3.00"));
}

TEST_P(ReportDataTest, DailySummaryHasARowPerDayStayAndExtensionAndAColumnPerRule)
{
    const DailySummary s = BuildDailySummary(db(), kMarch);
    ASSERT_EQ(s.rules, kRules);
    struct Expected
    {
        const char *date, *stay, *extension;
        QList<double> amounts;
    };
    // Rows are ordered by date, then stay (with the empty vacant stay first), then extension. S4's
    // row shows that a call of no rule still gives a row.
    const Expected expected[] = {
        {"2026-03-01", "S1", "8201", {0, 0, 5.5, 1.0, 0}},
        {"2026-03-01", "S4", "8204", {0, 0, 0, 0, 0}},
        {"2026-03-02", "", "8202", {0, 0, 3.25, 0, 0}},
        {"2026-03-02", "S2", "8201", {0, 0, 0, 2.0, 0}},
        {"2026-03-02", "S3", "8203", {0, 10.0, 0, 0, 0}},
        {"2026-03-03", "", "8201", {0, 0, 0, 0.5, 0}},
        {"2026-03-03", "S3", "8203", {4.0, 0, 0, 0, 0}},
    };
    ASSERT_EQ(s.rows.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const DailySummaryRow &r = s.rows.at(qsizetype(i));
        EXPECT_EQ(r.date, u(expected[i].date));
        EXPECT_EQ(r.stay, u(expected[i].stay));
        EXPECT_EQ(r.extension, u(expected[i].extension));
        for (int k = 0; k < kRules.size(); ++k)
            EXPECT_DOUBLE_EQ(r.amounts.at(k), expected[i].amounts.at(k)) << k;
    }
    EXPECT_EQ(s.days(), (QStringList{u("2026-03-01"), u("2026-03-02"), u("2026-03-03")}));
    const QList<QList<double>> byDay = s.amountsByDay();
    // Index 1 is 03-02. The quoted rule has 10.00 from H5, 国内长途 has 3.25 from H4, and 市话 has 2.00
    // from H3.
    EXPECT_EQ(byDay.at(1), (QList<double>{0, 10.0, 3.25, 2.0, 0}));

    const ExportTable t = ToExportTable(DailySummaryTable(s));
    EXPECT_EQ(t.titles.mid(0, 4), (QStringList{u("通话日期"), u("客单号"), u("分机号码"), u("IDD")}));
    EXPECT_EQ(t.titles.at(4), u("O'Brien [IDD]｜x"));
    // The daily grid has three leading columns, so index 5 is 国内长途: 5.50 + 3.25 = 8.75.
    EXPECT_EQ(t.footer.at(5).text, u("8.75"));
    EXPECT_EQ(t.footer.at(7).text, u("0.00"));
}

TEST_P(ReportDataTest, RawRecordsOfTheRangeWithTheUnprocessedMarked)
{
    const struct
    {
        const char *created, *done, *command;
    } raw[] = {
        {"2026-02-28 23:59", "y", "before"},
        {"2026-03-01 00:00", "y", "first"},
        {"2026-03-03 23:59", "n", "last"},
        {"2026-03-04 00:00", "n", "after"},
    };
    for (const auto &r : raw)
        insertRow(db(), u("Tel_YsHuaDanTask"), {{u("Command"), u(r.command)}, {u("isChuLi"), u(r.done)}, {u("CreateDate"), u(r.created)}},
                  u("fixture raw record"));
    const ReportTable t = BuildRawRecordTable(db(), kMarch);
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.rows.at(0).at(3).toString(), u("first"));
    EXPECT_EQ(t.rows.at(1).at(3).toString(), u("last"));
    // marked flags the unprocessed record, the one whose isChuLi is "n".
    EXPECT_EQ(t.marked, (QList<bool>{false, true}));
    EXPECT_EQ(t.columns.at(0).title, u("处理?"));
}

TEST_P(ReportDataTest, FeeListGivesTheCallsOfTheRangeUnderTheirReportNames)
{
    const ReportTable t = BuildFeeListTable(db(), kMarch);
    QStringList titles;
    for (const ReportColumn &c : t.columns)
        titles << c.title;
    EXPECT_EQ(titles, (QStringList{u("话单号"), u("分机号"), u("被叫"), u("通话类型"), u("通话日期"), u("通话时间"), u("通话时长(秒)"), u("话费"),
                                   u("优惠段话费"), u("服务费"), u("附加费"), u("折扣"), u("总金额")}));
    // Every row adds up to its total: charge, off-peak charge, service fee and surcharge less
    // the discount.
    insertRow(db(), u("Tel_LsHuaDan"),
              {{u("HuaDId"), u("H10")}, {u("KTSN"), u("")}, {u("FenJHaoM"), u("8201")}, {u("DianHHaoM"), u("88001234")}, {u("TongHLeiXing"), u("市话")},
               {u("TongHDate"), u("2026-03-03")}, {u("TongHTime"), u("23:00:00")}, {u("TongHTimeS"), 60}, {u("HuaFei"), 2.0}, {u("YouFDHuaFei"), 0.5},
               {u("FuWuFei"), 0.3}, {u("FuJiaFei"), 1.0}, {u("ZheKou"), 0.2}, {u("ZongJinE"), 3.6}},
              u("fixture call"));
    const ReportTable withParts = BuildFeeListTable(db(), kMarch);
    ASSERT_EQ(withParts.rows.last().at(0).toString(), u("H10"));
    // H10 fills every part: 2.0 + 0.5 + 0.3 + 1.0 − 0.2 = 3.6. The tolerance of 0.005 allows for
    // the rounding of floating-point sums.
    for (const QList<QVariant> &r : withParts.rows) {
        const double parts = r.at(7).toDouble() + r.at(8).toDouble() + r.at(9).toDouble() + r.at(10).toDouble() - r.at(11).toDouble();
        EXPECT_NEAR(parts, r.at(12).toDouble(), 0.005) << r.at(0).toString().toStdString();
    }
    QStringList ids;
    for (const QList<QVariant> &r : t.rows)
        ids << r.at(0).toString();
    // Ordered by date, then time: H9 at 07:00 comes before H1 at 08:00 on 03-01. H7, dated 02-28,
    // is absent.
    EXPECT_EQ(ids, (QStringList{u("H9"), u("H1"), u("H2"), u("H3"), u("H4"), u("H5"), u("H6"), u("H8")}));
    const ExportTable e = ToExportTable(t);
    EXPECT_EQ(e.rows.at(5).at(3).text, u(kQuoted));
    EXPECT_EQ(e.rows.at(5).at(4).text, u("2026-03-02"));
    // The footer's total is 33.25, the same as the command's fee-list footer.
    EXPECT_EQ(e.footer.last().text, u("33.25"));
}

TEST_P(ReportDataTest, StartAfterEndGivesEmptyReportsWithANote)
{
    // from and to are swapped, so the start comes after the end.
    const ReportRange backwards{kMarch.to, kMarch.from};
    for (ReportKind kind : {ReportKind::FeeList, ReportKind::Extensions, ReportKind::Daily, ReportKind::Raw}) {
        const ReportTable t = BuildReportTable(db(), kind, backwards);
        EXPECT_TRUE(t.rows.isEmpty()) << int(kind);
        EXPECT_EQ(t.note, EmptyRangeNote()) << int(kind);
    }
    // The rule columns stay, with sums of zero.
    const ExportTable daily = ToExportTable(BuildReportTable(db(), ReportKind::Daily, backwards));
    // Three leading columns and one per rule. The rules are read even when the range is empty.
    EXPECT_EQ(daily.titles.size(), 3 + 5);
    EXPECT_EQ(daily.footer.at(3).text, u("0.00"));
}

TEST_P(ReportDataTest, LongRuleNamesWithQuotesAndBracketsAreColumnsAsTheyAre)
{
    // The journal's columns hold 32 characters on PostgreSQL and SQL Server; SQLite keeps longer
    // names, which the summaries take as they come.
    const int length = GetParam() == DbType::Sqlite ? 200 : 32;
    // The name is made of quotes, brackets and a '|', padded with 'r' and cut to the column's
    // length. It should therefore reach the report as stored, without being truncated again.
    const QString name = (u("x'\"]][|") + QString(length, QLatin1Char('r'))).left(length);
    insertRow(db(), u("Tel_FeiLv"), {{u("GsId"), u("1")}, {u("RuleName"), name}}, u("fixture rule"));
    insertRow(db(), u("Tel_LsHuaDan"),
              {{u("HuaDId"), u("L1")}, {u("KTSN"), u("S9")}, {u("FenJHaoM"), u("8301")}, {u("TongHLeiXing"), name}, {u("TongHDate"), u("2026-03-02")},
               {u("ZongJinE"), 2.5}},
              u("fixture call"));
    const DailySummary d = BuildDailySummary(db(), kMarch);
    const qsizetype k = d.rules.indexOf(name);
    ASSERT_GE(k, 0);
    bool found = false;
    for (const DailySummaryRow &r : d.rows) {
        if (r.extension == u("8301")) {
            found = true;
            EXPECT_DOUBLE_EQ(r.amounts.at(k), 2.5);
        }
    }
    EXPECT_TRUE(found);
    const ExtensionSummary e = BuildExtensionSummary(db(), kMarch);
    EXPECT_EQ(e.rules.indexOf(name), k);
    const ExportTable t = ToExportTable(ExtensionSummaryTable(e, kMarch));
    // The amount column of rule k comes after the two leading columns and rule k's count column.
    // RuleTitle is the form the name takes in the upper part of the title.
    EXPECT_EQ(t.titles.at(2 + 2 * k + 1), RuleTitle(name) + u("|话费"));
    EXPECT_EQ(SplitTitles(t.titles).upper.at(2 + 2 * k + 1), RuleTitle(name));
}

MORVATH_INSTANTIATE_DB_TESTS(ReportDataTest);

} // namespace
