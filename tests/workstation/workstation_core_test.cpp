// The workstation's data work without windows: what the tariff dialogs save, the lines the
// tariff list shows, the export file names, and the start-up and tariff tables on SQLite and
// PostgreSQL.

#include "Gbk.h"
#include "GridExport.h"
#include "Installation.h"
#include "Rating.h"
#include "StartUp.h"
#include "TariffForms.h"
#include "TariffRepository.h"
#include "TariffTables.h"
#include "TestDb.h"
#include "db/DbError.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QFile>
#include <QSqlField>
#include <QTemporaryDir>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

// Turns UTF-8 literals into QString, so the Chinese texts compare with what the code under test
// returns.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Expectations compare std::string so that gtest prints both sides as readable text on failure.
std::string s(const QString &text)
{
    return text.toStdString();
}

// A rule form that passes every check except the code box. The carrier entry "1.…" becomes gsId
// "1", matching is by prefix, and the day entry "2.…" becomes YouFType "2". caretLine is the
// zero-based line of the code box the caret stands on.
RuleForm PrefixForm(const QString &codes, int caretLine)
{
    RuleForm f;
    f.carrierEntry = u("1.中国电信");
    f.ruleName = u("国内长途");
    f.matchingEntry = MatchPrefixEntry();
    f.dayEntry = u("2.次日");
    f.codeBox = codes;
    f.caretLine = caretLine;
    return f;
}

// ---- what the rule dialog saves ----

struct CodeCase
{
    // Suffix of the generated test name.
    const char *name;
    QString matching;
    QString codeBox;
    // Zero-based line of the caret in codeBox.
    int caretLine;
    QString telCode;  // empty with a message
    // Expected TelTouC, the stored prefix length.
    int telTouC;
    // Expected refusal; empty when the save is expected to succeed.
    QString message;
};

class RuleCodeTest : public testing::TestWithParam<CodeCase>
{
};

// A case with a message must produce no rule and exactly that message; otherwise a rule must come
// out with the expected code list and length.
TEST_P(RuleCodeTest, StoresCodeListAndPrefixLength)
{
    const CodeCase &c = GetParam();
    RuleForm f = PrefixForm(c.codeBox, c.caretLine);
    f.matchingEntry = c.matching;
    const RuleSave save = BuildRuleRow(f);
    if (!c.message.isEmpty()) {
        EXPECT_FALSE(save.rule.has_value());
        EXPECT_EQ(s(save.message), s(c.message));
        return;
    }
    ASSERT_TRUE(save.rule.has_value()) << s(save.message);
    EXPECT_EQ(s(save.rule->telCode), s(c.telCode));
    EXPECT_EQ(save.rule->telTouC, c.telTouC);
}

// Codes are stored with a ";" after each and blank lines dropped. TelTouC is the length of the
// first line as typed: ExactNumbersCaretOnShort gives 3 from "110" though the caret is on "10086",
// and BlankFirstLine gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleCodeTest,
    testing::Values(
        CodeCase{"TwoPrefixes", MatchPrefixEntry(), QStringLiteral("0755\n0756"), 1, QStringLiteral("0755;0756;"), 4, {}},
        // Lengths 4, 4, 3: refused only while the caret stands on the short line.
        CodeCase{"ShortLineUnderCaret", MatchPrefixEntry(), QStringLiteral("0755\n0756\n075"), 2, {}, 0,
                 u("前缀匹配方式所有字头长必须相同长度!")},
        CodeCase{"ShortLineElsewhere", MatchPrefixEntry(), QStringLiteral("0755\n0756\n075"), 0, QStringLiteral("0755;0756;075;"), 4, {}},
        CodeCase{"CaretOnEmptyLine", MatchPrefixEntry(), QStringLiteral("0755\n0756\n"), 2, QStringLiteral("0755;0756;"), 4, {}},
        CodeCase{"BlankFirstLine", MatchPrefixEntry(), QStringLiteral("\n0755\n0756"), 0, QStringLiteral("0755;0756;"), 0, {}},
        CodeCase{"ExactNumbers", MatchWholeEntry(), QStringLiteral("13800138000\n10086"), 1, QStringLiteral("13800138000;10086;"), 11,
                 {}},
        // Exact numbers of different lengths are no prefix rule: nothing to check.
        CodeCase{"ExactNumbersCaretOnShort", MatchWholeEntry(), QStringLiteral("110\n10086"), 1, QStringLiteral("110;10086;"), 3, {}},
        CodeCase{"BlankLinesDropped", MatchPrefixEntry(), QStringLiteral("0755\n  \n0756\n"), 0, QStringLiteral("0755;0756;"), 4, {}},
        CodeCase{"OnlyBlankLines", MatchPrefixEntry(), QStringLiteral("  \n \n"), 0, {}, 0, u("请输入至少一个号码或前缀!")}),
    [](const testing::TestParamInfo<CodeCase> &info) { return std::string(info.param.name); });

// Checks run carrier, then name, then codes, so clearing both carrier and name reports the carrier
// first; one code, "6", is enough to save.
TEST(RuleForm, RefusesMissingCarrierNameOrCodesInThatOrder)
{
    RuleForm f = PrefixForm(QString(), 0);
    f.carrierEntry.clear();
    f.ruleName.clear();
    EXPECT_EQ(s(BuildRuleRow(f).message), s(u("请选择电信公司!")));
    f.carrierEntry = u("1.中国电信");
    EXPECT_EQ(s(BuildRuleRow(f).message), s(u("请输入规则名!")));
    f.ruleName = u("本地");
    EXPECT_EQ(s(BuildRuleRow(f).message), s(u("请输入至少一个号码或前缀!")));
    f.codeBox = QStringLiteral("6");
    EXPECT_TRUE(BuildRuleRow(f).rule.has_value());
    // The default rule has no codes and is saved without them.
    f.codeBox.clear();
    f.ruleName = DefaultRuleName();
    ASSERT_TRUE(BuildRuleRow(f).rule.has_value());
    EXPECT_EQ(s(BuildRuleRow(f).rule->telCode), "");
}

// Checking offPeak stores isYouF "y". Empty off-peak times are stored as 00:00:00, and empty rates
// and seconds as 0. MatchPrefixEntry gives TelManner "2".
TEST(RuleForm, EmptyFieldsBecomeZeroAndMidnightAndListsGiveTheirCodes)
{
    RuleForm f = PrefixForm(QStringLiteral("0755"), 0);
    f.offPeak = true;
    f.times1 = QStringLiteral("180");
    f.feil1 = QStringLiteral("0.5");
    f.fuJiaFei = QStringLiteral("1.25");
    const RuleSave save = BuildRuleRow(f);
    ASSERT_TRUE(save.rule);
    const TariffRule &r = *save.rule;
    EXPECT_EQ(s(r.gsId), "1");
    EXPECT_EQ(s(r.telManner), "2");
    EXPECT_EQ(s(r.youFType), "2");
    EXPECT_EQ(s(r.isYouF), "y");
    EXPECT_EQ(s(r.youFBegTime), "00:00:00");
    EXPECT_EQ(s(r.youFEndTime), "00:00:00");
    EXPECT_EQ(r.times1, 180);
    EXPECT_DOUBLE_EQ(r.feil1, 0.5);
    EXPECT_DOUBLE_EQ(r.fuJiaFei, 1.25);
    for (double v : {r.feil2, r.feil3, r.feil4, r.fuWuFeil, r.fuWuFeiZuiD})
        EXPECT_EQ(v, 0.0);
    for (qint32 v : {r.times2, r.times3, r.times4})
        EXPECT_EQ(v, 0);

    // A rate that is not a number refuses the save; clearing the matching entry does not, and
    // leaves TelManner empty.
    f.feil2 = QStringLiteral("abc");
    EXPECT_FALSE(BuildRuleRow(f).rule.has_value());
    f.matchingEntry.clear();
    f.feil2.clear();
    ASSERT_TRUE(BuildRuleRow(f).rule);
    EXPECT_EQ(s(BuildRuleRow(f).rule->telManner), "");
}

// ---- what the discount dialog saves ----

TEST(DiscountForm, ChecksCarrierThenWeekdayOrDate)
{
    // A weekday without a carrier is refused for the carrier first. A date alone is enough: the
    // row gets an empty week code, gsId "2" from the "2.…" entry, and TelType "2" though the form
    // sets none.
    DiscountForm f;
    f.weekdayEntry = u("1.星期天");
    EXPECT_EQ(s(BuildDiscountRow(f).message), s(u("请选择电信公司!")));
    f.carrierEntry = u("2.中国移动");
    f.weekdayEntry.clear();
    EXPECT_EQ(s(BuildDiscountRow(f).message), s(u("请选择折扣星期或折扣日期!")));
    f.zkDate = QStringLiteral("2026-10-01");
    const DiscountSave byDate = BuildDiscountRow(f);
    ASSERT_TRUE(byDate.row);
    EXPECT_EQ(s(byDate.row->zkWeek), "");
    EXPECT_EQ(s(byDate.row->zkDate), "2026-10-01");
    EXPECT_EQ(s(byDate.row->gsId), "2");
    EXPECT_EQ(s(byDate.row->telType), "2");
}

TEST(DiscountForm, EmptyRatesAreZeroAndEntriesWithoutPointGiveNoCode)
{
    // "X" has no point, so gsId is empty rather than "X"; "7.…" gives week code 7, and rates left
    // empty come out as 0.0.
    DiscountForm f;
    f.carrierEntry = QStringLiteral("X");
    f.weekdayEntry = u("7.星期六");
    f.begTime[0] = QStringLiteral("08:00:00");
    f.endTime[0] = QStringLiteral("18:00:00");
    f.zkl[0] = QStringLiteral("0.8");
    const DiscountSave save = BuildDiscountRow(f);
    ASSERT_TRUE(save.row);
    EXPECT_EQ(s(save.row->gsId), "");
    EXPECT_EQ(s(save.row->zkWeek), "7");
    EXPECT_DOUBLE_EQ(save.row->zkl[0], 0.8);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(save.row->zkl[i], 0.0);
    EXPECT_EQ(s(save.row->begTime[0]), "08:00:00");
}

// ---- the lines under the rules grid ----

QSqlRecord RuleRecord(const QVariantMap &values)
{
    // Builds a record with one field per key, typed by its value; QVariantMap iterates in key
    // order, so fields come out sorted by name.
    QSqlRecord r;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QSqlField f(it.key(), it.value().metaType());
        f.setValue(it.value());
        r.append(f);
    }
    return r;
}

// A window from 22:00:00 to 07:00:00 with YouFType "2", the code the rule form stores for its
// "2.…" day entry. The off-peak line uses Times3/Feil3 for the first period and Times4/Feil4 for
// each later one, and prints 15.0 and 1.0 as 15 and 1.
TEST(RuleSummary, OffPeakLineNamesTheDayOfTheWindowEnd)
{
    const QSqlRecord rule = RuleRecord({{QStringLiteral("isYouF"), QStringLiteral("y")},
                                        {QStringLiteral("YouFType"), QStringLiteral("2")},
                                        {QStringLiteral("YouFBegTime"), QStringLiteral("22:00:00")},
                                        {QStringLiteral("YouFEndTime"), QStringLiteral("07:00:00")},
                                        {QStringLiteral("Times3"), 60},
                                        {QStringLiteral("Feil3"), 0.35},
                                        {QStringLiteral("Times4"), 60},
                                        {QStringLiteral("Feil4"), 0.35},
                                        {QStringLiteral("FuWuFeil"), 15.0},
                                        {QStringLiteral("FuWuFeiZuiD"), 1.0},
                                        {QStringLiteral("FuJiaFei"), 0.0}});
    EXPECT_EQ(s(OffPeakLine(rule)),
              s(u("22:00:00至次日07:00:00: 前 60秒 0.35元,后每 60秒 0.35元,服务费加收百分之 15(服务费最低 1元/次),附加费加收 0元/次")));
}

TEST(RuleSummary, LinesFollowTheRule)
{
    QSqlRecord rule = RuleRecord({{QStringLiteral("isYouF"), QStringLiteral("n")},
                                  {QStringLiteral("YouFType"), QStringLiteral("1")},
                                  {QStringLiteral("Times1"), 180},
                                  {QStringLiteral("Feil1"), 0.5},
                                  {QStringLiteral("Times2"), 60},
                                  {QStringLiteral("Feil2"), 0.2},
                                  {QStringLiteral("FuWuFeil"), 10.0},
                                  {QStringLiteral("FuWuFeiZuiD"), 0.5},
                                  {QStringLiteral("FuJiaFei"), 1.0}});
    // isYouF "n" gives the fixed no-off-peak text; the normal line reads Times1/Feil1 and
    // Times2/Feil2 with the service percentage, its minimum and the extra fee.
    EXPECT_EQ(s(OffPeakLine(rule)), s(u("无优惠时段")));
    EXPECT_EQ(s(NormalPeriodLine(rule)),
              s(u("前 180秒 0.5元,后每 60秒 0.2元,服务费加收百分之 10(服务费最低 0.5元/次),附加费加收 1元/次")));
    rule.setValue(QStringLiteral("isYouF"), QStringLiteral("y"));
    rule.setValue(QStringLiteral("YouFType"), QStringLiteral("3"));
    // With YouFType "3" and no window times set, the line has no day word and no times, so it
    // starts straight at the separator.
    EXPECT_TRUE(OffPeakLine(rule).startsWith(u("至: 前 ")));
}

TEST(RuleSummary, CodeListCaptionByMatchingKind)
{
    // "1" gives the exact-number caption, "2" the prefix caption, and an empty code the generic
    // one. CodeBoxLines splits on ";" and keeps the empty piece after the last one, so the box
    // ends with an empty line.
    EXPECT_EQ(s(CodeListCaption(QStringLiteral("1"))), s(u("号码完全相同  列表")));
    EXPECT_EQ(s(CodeListCaption(QStringLiteral("2"))), s(u("前缀部分相同  列表")));
    EXPECT_EQ(s(CodeListCaption(QString())), s(u("号码/前缀  列表")));
    EXPECT_EQ(CodeBoxLines(QStringLiteral("0755;0756;")), (QStringList{QStringLiteral("0755"), QStringLiteral("0756"), QString()}));
}

// ---- export file names ----

TEST(ExportFileName, AppendsTheExtensionUnlessTheNameEndsWithIt)
{
    // The name chosen in the file dialog, the chosen format, and the name the export must be
    // written to.
    struct Case
    {
        const char *chosen;
        ExportFormat format;
        const char *written;
    } cases[] = {
        {"/tmp/calls.TXT", ExportFormat::Text, "/tmp/calls.TXT"},
        {"/tmp/calls", ExportFormat::Text, "/tmp/calls.txt"},
        {"/tmp/calls.txt", ExportFormat::Csv, "/tmp/calls.txt.csv"},
        {"/tmp/calls.htm", ExportFormat::Html, "/tmp/calls.htm"},
        {"/tmp/calls.rtf", ExportFormat::Rtf, "/tmp/calls.rtf"},
        {"/tmp/calls", ExportFormat::Spreadsheet, "/tmp/calls.xlsx"},
        {"/tmp/calls.XLS", ExportFormat::Spreadsheet, "/tmp/calls.XLSx"},
        {"/tmp/calls.xlsx", ExportFormat::Spreadsheet, "/tmp/calls.xlsx"},
    };
    // Extensions are matched case-insensitively and kept as typed: calls.TXT stays, calls.txt
    // chosen for CSV gets .csv added, and an .XLS ending is completed with an x to .XLSx instead
    // of gaining a second extension.
    for (const Case &c : cases)
        EXPECT_EQ(s(ExportFileName(QString::fromUtf8(c.chosen), c.format)), c.written) << c.chosen;
    // Five filters in dialog order: index 4 maps to the spreadsheet format, and index 5 is past
    // the end, so it gives no format.
    EXPECT_EQ(ExportFilters().size(), 5);
    // The type is named by what the file is: an xlsx workbook.
    EXPECT_TRUE(ExportFilters().at(4).endsWith(QStringLiteral("(*.xlsx)"))) << s(ExportFilters().at(4));
    EXPECT_EQ(ExportFormatAt(4), ExportFormat::Spreadsheet);
    EXPECT_FALSE(ExportFormatAt(5).has_value());
}

// A text a spreadsheet would run as a formula is written as a plain text in the delimited
// formats; our own amounts, negative ones too, stay numbers.
TEST(ExportFile, FormulaLikeTextsAreWrittenAsTexts)
{
    ExportTable table;
    table.titles = {u("被叫号码"), u("=标题"), u("话费")};
    // A text cell has no number; only cells that carry a number are exempt from the apostrophe.
    const auto text = [](const char *t) { return ExportCell{u(t), std::nullopt}; };
    // Texts starting with =, +, -, @ or a tab get a leading apostrophe, a title included. The
    // -5.00 cell keeps its bare minus because it has a number, while the text -2+3 is prefixed.
    // Plain digits such as 8201 stay as they are.
    table.rows = {
        {text("=HYPERLINK(\"http://x\",\"1\")"), text("+8613800000000"), ExportCell{u("-5.00"), -5.0}},
        {text("-2+3"), text("@SUM(A1)"), ExportCell{u("1.50"), 1.5}},
        {text("8201"), text("\tx"), ExportCell{u("0.00"), 0.0}},
    };
    table.footer = {text("合 计"), text(""), ExportCell{u("-3.50"), -3.5}};
    QTemporaryDir dir;
    const QString csvPath = dir.filePath(u("calls.csv"));
    ASSERT_TRUE(WriteExport(table, ExportFormat::Csv, csvPath));
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The file is read back as GBK and split on CRLF; the five lines are the titles, three rows
    // and the footer.
    const QStringList lines = fromGbk(csv.readAll()).split(u("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(s(lines[0]), s(u("被叫号码,'=标题,话费")));
    // A field holding quotes and commas is wrapped in double quotes with each inner quote doubled,
    // and the apostrophe goes inside the quotes.
    EXPECT_EQ(s(lines[1]), s(u("\"'=HYPERLINK(\"\"http://x\"\",\"\"1\"\")\",'+8613800000000,-5.00")));
    EXPECT_EQ(s(lines[2]), s(u("'-2+3,'@SUM(A1),1.50")));
    EXPECT_EQ(s(lines[3]), s(u("8201,'\tx,0.00")));
    // The footer's empty text cell is written as an empty field between two commas.
    EXPECT_EQ(s(lines[4]), s(u("合 计,,-3.50")));

    const QString textPath = dir.filePath(u("calls.txt"));
    ASSERT_TRUE(WriteExport(table, ExportFormat::Text, textPath));
    QFile txt(textPath);
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    // The text format separates cells with tabs and prefixes the same cells as the CSV.
    EXPECT_TRUE(fromGbk(txt.readAll()).contains(u("'-2+3\t'@SUM(A1)\t1.50"))) << textPath.toStdString();
}

// ---- on the database ----

class WorkstationDbTest : public DbTest
{
protected:
    // Reads the KF row of one workstation, or an empty record when there is none; its count of 0
    // then fails the column check instead of crashing.
    QSqlRecord localConfigRow(const QString &name)
    {
        SqlQuery q(db(), QStringLiteral("SELECT * FROM CY_LocalConfig WHERE CurPosName = ? AND MokuanID = ?"), QStringLiteral("test"));
        q.add(name).add(QStringLiteral("KF")).exec();
        return q.next() ? q.record() : QSqlRecord();
    }
};

// The row a new workstation gets, as the front-desk programs expect it: columns and values.
QVariantMap ExpectedLocalConfig(const QString &name)
{
    // CurPosName and MokuanID form the key. Each group below lists space-separated columns that
    // share one value, and the value's type decides the comparison: strings as text, numbers as
    // doubles.
    QVariantMap row{{QStringLiteral("CurPosName"), name}, {QStringLiteral("MokuanID"), QStringLiteral("KF")}};
    const struct
    {
        const char *columns;
        QVariant value;
    } groups[] = {
        {"BuyItemWinStyle CheckOutWinStyle", QStringLiteral("devoir.mskn")},
        {"isAuditMode KeyOperatorAuditMode", QStringLiteral("0")},
        {"ReportFormat", QStringLiteral("MX")},
        {"ClientShowCom", QStringLiteral("com1")},
        {"iSpeechType", QStringLiteral("4")},
        {"WaiterOnDutyWavFormat", QStringLiteral("1")},
        {"KFClickEvent", QStringLiteral("KD")},
        {"isEnterNumberInput isAutoClear isExitAfterCheck isYinDanVisible isShowAllEmp isLeaveHandBrand isClientServiceHint "
         "isCheckItemOrder isServiceEndHint isHideWaiterNoTimeRecord isAutoConfimWaiter isPrtCGDAfterChangeWaiter "
         "isClickRoomStatusShow isAudoOpenRoomStatus isEnevtAwoke",
         QStringLiteral("y")},
        {"isCashbox isAutoWriteGetMoney isClientShow isTimeAlert isInfoOnComputer isRefurbishInfoOnLedTime isNullWaiterInfoOnLed "
         "isAduioCard isPrintToZF isCalItemMoney isServiceEndVoiceHint isLocalVoice isInfoOnLed isPhoneHint isWaiterOnDutyWav "
         "isAutoWriteSaler isOpenRoomCalTime isPrintCGDAfterXd isPrintWaiterPFD isLocalCpPrint isCheckOfYingDan isOpenUseLock "
         "isCloseUseLock isUseDoorLock",
         QStringLiteral("n")},
        {"WarehouseID WarehouseName CashboxProgram ZfPrintName CheckPrintName ClientShowType ServiceEndVoiveFile LedType "
         "KdBillPrintName WaiterOnDutyWavFile",
         QStringLiteral("")},
        {"NullWaiterInfoOnLedTime RefurbishInfoOnLedTime RefurbishPhoneFrequency", 2.0},
        {"RefurbishFrequency RefurbishWaitorFrequency InfoOnLedTime PhoneAlertNumber", 5.0},
        {"NullWaiterRoomSxPl WorkWaiterRoomSxPl", 60.0},
        {"iVoiceRate iVoiceVolume", -1.0},
        {"iVoivePunctuation", 0.0},
        {"iVoiveTimes", 1.0},
        {"RefurbishInfoFrequency", 1},
        {"AlertNumber WakeMinute", 5},
        {"WaiterStatusShuaXinRate OpenRoomOverTimeMuch QzfRoomSxPl OpenHandSxPl TXOrderNoArriveMinute", 30},
    };
    // A column named in two groups would keep only the later value and bring the count below 81,
    // which the test's first assertion catches.
    for (const auto &g : groups) {
        for (const QString &column : QString::fromLatin1(g.columns).split(QLatin1Char(' ')))
            row.insert(column, g.value);
    }
    return row;
}

TEST_P(WorkstationDbTest, NewWorkstationGetsOneRowWithThe81Values)
{
    const QVariantMap expected = ExpectedLocalConfig(QStringLiteral("FRONT-PC"));
    ASSERT_EQ(expected.size(), 81);
    // LocalConfigDefaults must produce exactly these column names, no more and no fewer.
    EXPECT_EQ(LocalConfigDefaults(QStringLiteral("FRONT-PC")).keys(), expected.keys());
    // EnsureLocalConfigRow returns true only when it inserts; the second call finds the row and
    // adds nothing, leaving one row.
    EXPECT_TRUE(EnsureLocalConfigRow(db(), QStringLiteral("FRONT-PC")));
    EXPECT_FALSE(EnsureLocalConfigRow(db(), QStringLiteral("FRONT-PC")));
    EXPECT_EQ(countRows(db(), QStringLiteral("CY_LocalConfig")), 1);

    const QSqlRecord row = localConfigRow(QStringLiteral("FRONT-PC"));
    ASSERT_EQ(row.count(), 81) << "the table has a column the row does not set";
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant stored = row.value(it.key());
        ASSERT_FALSE(stored.isNull()) << s(it.key());
        if (it.value().typeId() == QMetaType::QString)
            EXPECT_EQ(s(stored.toString()), s(it.value().toString())) << s(it.key());
        else
            EXPECT_DOUBLE_EQ(stored.toDouble(), it.value().toDouble()) << s(it.key());
    }
}

TEST_P(WorkstationDbTest, ExistingWorkstationRowIsLeftAsItIs)
{
    // The row starts from the defaults with three values changed, so a row left alone shows up as
    // those three values surviving.
    QVariantMap own = LocalConfigDefaults(QStringLiteral("CASHIER"));
    own[QStringLiteral("isCashbox")] = QStringLiteral("y");
    own[QStringLiteral("AlertNumber")] = 9;
    own[QStringLiteral("ReportFormat")] = QStringLiteral("HZ");
    insertRow(db(), QStringLiteral("CY_LocalConfig"), own, QStringLiteral("fixture"));

    EXPECT_FALSE(EnsureLocalConfigRow(db(), QStringLiteral("CASHIER")));
    const QSqlRecord row = localConfigRow(QStringLiteral("CASHIER"));
    EXPECT_EQ(s(row.value(QStringLiteral("isCashbox")).toString()), "y");
    EXPECT_EQ(row.value(QStringLiteral("AlertNumber")).toInt(), 9);
    EXPECT_EQ(s(row.value(QStringLiteral("ReportFormat")).toString()), "HZ");

    // Another module's row of the same workstation does not count.
    EXPECT_TRUE(EnsureLocalConfigRow(db(), QStringLiteral("BAR-PC")));
    EXPECT_EQ(countRows(db(), QStringLiteral("CY_LocalConfig")), 2);
}

// A prefix rule for numbers starting with 6, prefix length 1, that charges firstCharge per 60
// seconds for the first minute and every later one, with no off-peak window.
TariffRule LocalRule(double firstCharge)
{
    TariffRule r;
    r.gsId = QStringLiteral("1");
    r.ruleName = u("本地");
    r.telManner = QStringLiteral("2");
    r.telCode = QStringLiteral("6;");
    r.telTouC = 1;
    r.feil1 = firstCharge;
    r.times1 = 60;
    r.feil2 = firstCharge;
    r.times2 = 60;
    r.isYouF = QStringLiteral("n");
    r.youFType = QStringLiteral("1");
    r.youFBegTime = QStringLiteral("00:00:00");
    r.youFEndTime = QStringLiteral("00:00:00");
    return r;
}

RatedCall RateLocalCall(const QSqlDatabase &db)
{
    // A 90-second manual call from extension 8201 to a number starting with 6. With LocalRule(0.5)
    // it costs 0.5 for the first 60 s plus the 30 s left rounded up to one 60 s block at 0.5, 1.0
    // in all; at 0.7 it costs 1.4.
    return RateCall(db, CallToRate{QStringLiteral("8201"), QStringLiteral("66123456"), QStringLiteral("2026-03-03 10:00:00"), 90},
                    RatingPath::ManualEntry);
}

TEST_P(WorkstationDbTest, SavedRulesAreRatedWithAtOnce)
{
    addInstallationRows(db());
    InstallTariffStamp(db());
    RuleRepository rules(db());
    // Before any rule is saved, the call falls to the default rule.
    EXPECT_EQ(s(RateLocalCall(db()).ruleName), s(DefaultRuleName()));

    rules.insert(LocalRule(0.5));
    RatedCall rated = RateLocalCall(db());
    EXPECT_EQ(s(rated.ruleName), s(u("本地")));
    EXPECT_NEAR(rated.normal, 1.0, 1e-9);

    // Renamed and repriced through the key it had.
    TariffRule changed = LocalRule(0.7);
    changed.ruleName = u("市话");
    // The key is the old carrier and name pair; the new name comes from the row passed in.
    rules.update({QStringLiteral("1"), u("本地")}, changed);
    rated = RateLocalCall(db());
    EXPECT_EQ(s(rated.ruleName), s(u("市话")));
    EXPECT_NEAR(rated.normal, 1.4, 1e-9);

    // Deletion returns Deleted, and the call falls back to the default rule.
    EXPECT_EQ(DeleteRule(db(), {QStringLiteral("1"), u("市话")}), RuleDeletion::Deleted);
    EXPECT_EQ(s(RateLocalCall(db()).ruleName), s(DefaultRuleName()));
}

TEST_P(WorkstationDbTest, DefaultRuleCannotBeDeleted)
{
    addInstallationRows(db());
    // The protected result is returned, and the default rule's row is still there.
    EXPECT_EQ(DeleteRule(db(), {QStringLiteral("1"), DefaultRuleName()}), RuleDeletion::DefaultRuleProtected);
    EXPECT_EQ(countRows(db(), QStringLiteral("Tel_FeiLv"), {{QStringLiteral("RuleName"), DefaultRuleName()}}), 1);
}

TEST_P(WorkstationDbTest, RuleListCarriesCarrierNamesInMatchingOrder)
{
    addInstallationRows(db());
    insertRow(db(), QStringLiteral("Tel_DxGs"), {{QStringLiteral("GsID"), QStringLiteral("2")}, {QStringLiteral("GsNm"), u("中国移动")}},
              QStringLiteral("fixture"));
    RuleRepository rules(db());
    rules.insert(LocalRule(0.5));
    TariffRule mobile = LocalRule(0.6);
    mobile.gsId = QStringLiteral("2");
    mobile.ruleName = u("移动");
    rules.insert(mobile);
    TariffRule exact = LocalRule(0);
    exact.ruleName = u("免费");
    exact.telManner = QStringLiteral("1");
    rules.insert(exact);
    TariffRule longPrefix = LocalRule(0.7);
    longPrefix.ruleName = u("长途");
    longPrefix.telTouC = 4;
    rules.insert(longPrefix);

    QStringList order;
    for (const QSqlRecord &r : rules.list())
        order << r.value(QStringLiteral("RuleName")).toString() + QLatin1Char('/') + r.value(QStringLiteral("GsNm")).toString();
    // Carrier 1's rules come before carrier 2's. Within carrier 1 the exact-number rule comes
    // first, then prefix rules longest first (length 4 before 1), then the default rule. Each row
    // carries its carrier's name from Tel_DxGs.
    EXPECT_EQ(s(order.join(QLatin1Char(' '))), s(u("免费/中国电信 长途/中国电信 本地/中国电信 缺省计费规则/中国电信 移动/中国移动")));
    // names() gives "id.name" for each carrier in id order.
    EXPECT_EQ(CarrierRepository(db()).names(), (QStringList{u("1.中国电信"), u("2.中国移动")}));
}

TEST_P(WorkstationDbTest, DiscountRowsKeepDateOrNoDate)
{
    DiscountRepository discounts(db());
    DiscountRow sunday;
    sunday.gsId = QStringLiteral("1");
    sunday.telType = QStringLiteral("2");
    sunday.zkWeek = QStringLiteral("1");
    sunday.begTime[0] = QStringLiteral("08:00:00");
    sunday.endTime[0] = QStringLiteral("18:00:00");
    sunday.zkl[0] = 0.8;
    // insert returns the new row's id, a different one for each row.
    const qint64 first = discounts.insert(sunday);
    DiscountRow holiday = sunday;
    holiday.zkWeek.clear();
    holiday.zkDate = QStringLiteral("2026-10-01");
    const qint64 second = discounts.insert(holiday);
    EXPECT_NE(first, second);
    // A row of another kind is not the discount screen's.
    insertRow(db(), QStringLiteral("Tel_ZkFeiLv"), {{QStringLiteral("TelType"), QStringLiteral("1")}, {QStringLiteral("ZkWeek"), QStringLiteral("3")}},
              QStringLiteral("fixture"));

    // Only TelType 2 rows are listed, in id order; ZkWeekNm is the weekday's name and is empty on
    // a dated row.
    QList<QSqlRecord> rows = discounts.list();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("ZkFeiLvID")).toLongLong(), first);
    EXPECT_EQ(s(rows[0].value(QStringLiteral("ZkWeekNm")).toString()), s(u("星期天")));
    EXPECT_EQ(s(rows[0].value(QStringLiteral("ZkDate")).toString()), "");
    EXPECT_EQ(s(rows[1].value(QStringLiteral("ZkDate")).toString()), "2026-10-01");
    EXPECT_EQ(s(rows[1].value(QStringLiteral("ZkWeekNm")).toString()), "");

    // Rating finds the dated row by its date.
    const std::optional<DiscountRow> found = TariffRepository(db()).readDiscountRow(QStringLiteral("2026-10-01"), 5);
    ASSERT_TRUE(found);
    EXPECT_EQ(s(found->zkDate), "2026-10-01");

    holiday.zkDate.clear();
    holiday.zkWeek = QStringLiteral("7");
    // Updating by id clears the date and sets week 7, whose name is then listed.
    discounts.update(second, holiday);
    rows = discounts.list();
    EXPECT_EQ(s(rows[1].value(QStringLiteral("ZkDate")).toString()), "");
    EXPECT_EQ(s(rows[1].value(QStringLiteral("ZkWeekNm")).toString()), s(u("星期六")));
    discounts.remove(first);
    EXPECT_EQ(discounts.list().size(), 1);
}

TEST_P(WorkstationDbTest, CarriersAreRenumberedAndRemovedByIdentifier)
{
    CarrierRepository carriers(db());
    carriers.insert(QStringLiteral("1"), u("中国电信"));
    carriers.insert(QStringLiteral("3"), u("中国联通"));
    // update takes the old id, then the new one and the name, so id 3 becomes 2.
    carriers.update(QStringLiteral("3"), QStringLiteral("2"), u("中国联通"));
    EXPECT_EQ(carriers.names(), (QStringList{u("1.中国电信"), u("2.中国联通")}));
    // A second carrier with an id already in use throws DbError.
    EXPECT_THROW(carriers.insert(QStringLiteral("1"), u("重复")), DbError);
    carriers.remove(QStringLiteral("1"));
    EXPECT_EQ(carriers.names(), (QStringList{u("2.中国联通")}));
}

// Every save and deletion of a rule, a discount or a carrier is in the audit trail with what
// the row held before and after, and under the actor of the screen that made it.
TEST_P(WorkstationDbTest, TariffChangesAreAuditedWithTheirRows)
{
    addInstallationRows(db());
    // One actor shared by all three repositories and by DeleteRule, so every entry must name it.
    const AuditActor clerk{u("张三"), QStringLiteral("DESK1")};
    RuleRepository rules(db(), clerk);
    DiscountRepository discounts(db(), clerk);
    CarrierRepository carriers(db(), clerk);
    DiscountRow sunday;
    sunday.gsId = QStringLiteral("1");
    sunday.telType = QStringLiteral("2");
    sunday.zkWeek = QStringLiteral("1");
    qint64 discountId = 0;
    // Each step is one change plus what the newest audit entry must hold: kind, key, one column
    // and its value before and after. An insert has no before value and a deletion no after value.
    struct Step
    {
        std::function<void()> change;
        AuditKind kind;
        QString key, column;
        QVariant before, after;
    } steps[] = {
        {[&] { rules.insert(LocalRule(0.5)); }, AuditKind::RuleSave, u("1/本地"), u("Feil1"), {}, 0.5},
        {[&] { rules.update({QStringLiteral("1"), u("本地")}, LocalRule(0.7)); }, AuditKind::RuleSave, u("1/本地"), u("Feil1"), 0.5, 0.7},
        {[&] { DeleteRule(db(), {QStringLiteral("1"), u("本地")}, clerk); }, AuditKind::RuleDelete, u("1/本地"), u("Feil1"), 0.7, {}},
        {[&] { discountId = discounts.insert(sunday); }, AuditKind::DiscountSave, {}, u("ZkWeek"), {}, u("1")},
        {[&] { sunday.zkWeek = QStringLiteral("7"); discounts.update(discountId, sunday); }, AuditKind::DiscountSave, {}, u("ZkWeek"), u("1"), u("7")},
        {[&] { discounts.remove(discountId); }, AuditKind::DiscountDelete, {}, u("ZkWeek"), u("7"), {}},
        {[&] { carriers.insert(QStringLiteral("3"), u("中国联通")); }, AuditKind::CarrierSave, u("3"), u("GsNm"), {}, u("中国联通")},
        {[&] { carriers.update(QStringLiteral("3"), QStringLiteral("2"), u("联通")); }, AuditKind::CarrierSave, u("3"), u("GsID"), u("3"), u("2")},
        {[&] { carriers.remove(QStringLiteral("2")); }, AuditKind::CarrierDelete, u("2"), u("GsNm"), u("联通"), {}},
    };
    // Each change must add exactly one entry, checked against the running count, before the newest
    // entry is inspected.
    qsizetype seen = 0;
    for (Step &step : steps) {
        step.change();
        const QList<AuditEntry> trail = ReadAudit(db(), {});
        ASSERT_EQ(trail.size(), ++seen);
        const AuditEntry &e = trail.last();
        SCOPED_TRACE(AuditKindCode(step.kind).toStdString());
        EXPECT_EQ(e.kind, step.kind);
        // Rule keys are carrier/name, and carrier keys are the id before the change, 3 on
        // renumbering. Steps given no key expect the discount's id, known only after its insert
        // has run.
        EXPECT_EQ(e.key, step.key.isNull() ? QString::number(discountId) : step.key);
        EXPECT_EQ(e.operatorName, u("张三"));
        EXPECT_EQ(e.workstation, QStringLiteral("DESK1"));
        // Missing values read as empty text on both sides, so an insert's before value and a
        // deletion's after value compare equal to the empty QVariant.
        EXPECT_EQ(e.before.value(step.column).toVariant().toString(), step.before.toString());
        EXPECT_EQ(e.after.value(step.column).toVariant().toString(), step.after.toString());
    }

    // The audit row fails after the rule's update: the rule keeps its price.
    rules.insert(LocalRule(0.5));
    // Renaming the audit table makes the audit insert fail after the rule update. The thrown
    // DbError and the unchanged 0.5 show the update was undone with it.
    SqlQuery(db(), QStringLiteral("test")).execDirect(QStringLiteral("ALTER TABLE Tel_AuditLog RENAME TO Tel_AuditAway"));
    EXPECT_THROW(rules.update({QStringLiteral("1"), u("本地")}, LocalRule(0.9)), DbError);
    SqlQuery(db(), QStringLiteral("test")).execDirect(QStringLiteral("ALTER TABLE Tel_AuditAway RENAME TO Tel_AuditLog"));
    EXPECT_EQ(countRows(db(), QStringLiteral("Tel_FeiLv"), {{QStringLiteral("RuleName"), u("本地")}, {QStringLiteral("Feil1"), 0.5}}), 1);
    // The table is renamed back first. The count is one more than the steps because of the insert
    // just before, and the failed update left no entry.
    EXPECT_EQ(countRows(db(), QStringLiteral("Tel_AuditLog")), seen + 1);
}

// Runs every WorkstationDbTest case once for each database the macro sets up.
MORVATH_INSTANTIATE_DB_TESTS(WorkstationDbTest);

} // namespace
