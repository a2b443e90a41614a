/*
 * Fills the rule table Tel_FeiLv and the call journal Tel_LsHuaDan with the fixed rows that the
 * report tests work out their expected sums from. Each test calls AddReportFixture once on a fresh
 * database before it builds a report.
 */
#include "ReportFixture.h"

#include "db/Rows.h"

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// One journal row. The empty stay marks a call made while the extension was vacant, and total goes
// into both HuaFei and ZongJinE.
struct Call
{
    const char *id, *stay, *extension, *type, *date, *time;
    double total;
};

// The in-range totals add up to 33.25 (1.00+5.50+2.00+3.25+10.00+0.50+4.00+7.00). H7 falls on
// 02-28 and so lies outside kMarch, and H9's type 未知 matches no rule, which leaves 26.25 rated.
const Call kCalls[] = {
    {"H1", "S1", "8201", "市话", "2026-03-01", "08:00:00", 1.00},
    {"H2", "S1", "8201", "国内长途", "2026-03-01", "09:00:00", 5.50},
    {"H3", "S2", "8201", "市话", "2026-03-02", "10:00:00", 2.00},
    {"H4", "", "8202", "国内长途", "2026-03-02", "11:00:00", 3.25},
    {"H5", "S3", "8203", "O'Brien [IDD]|x", "2026-03-02", "12:00:00", 10.00},
    {"H6", "", "8201", "市话", "2026-03-03", "08:00:00", 0.50},
    {"H7", "S1", "8201", "市话", "2026-02-28", "08:00:00", 100.00},
    {"H8", "S3", "8203", "idd", "2026-03-03", "09:30:00", 4.00},
    {"H9", "S4", "8204", "未知", "2026-03-01", "07:00:00", 7.00},
};

} // namespace

// Both ends count, so the range covers three days, 03-01 through 03-03.
const ReportRange kMarch{QDate(2026, 3, 1), QDate(2026, 3, 3)};

void AddReportFixture(const QSqlDatabase &db)
{
    // The quoted rule is spelled out again here because it must match H5's type exactly.
    for (const char *rule : {"市话", "国内长途", "O'Brien [IDD]|x", "IDD", "无通话规则"})
        insertRow(db, u("Tel_FeiLv"), {{u("GsId"), u("1")}, {u("RuleName"), u(rule)}}, u("fixture rule"));
    // Every call goes to 88001234, lasts 60 seconds and has no service fee or discount. The
    // in-range calls therefore add up to 8 × 60 = 480 seconds.
    for (const Call &c : kCalls)
        insertRow(db, u("Tel_LsHuaDan"),
                  {{u("HuaDId"), u(c.id)}, {u("KTSN"), u(c.stay)}, {u("FenJHaoM"), u(c.extension)}, {u("DianHHaoM"), u("88001234")},
                   {u("TongHLeiXing"), u(c.type)}, {u("TongHDate"), u(c.date)}, {u("TongHTime"), u(c.time)}, {u("TongHTimeS"), 60},
                   {u("HuaFei"), c.total}, {u("FuWuFei"), 0.0}, {u("ZheKou"), 0.0}, {u("ZongJinE"), c.total}},
                  u("fixture call"));
}
