/*
 * Seeds an installed database with a demo hotel: the hotel name, carriers, charging rules, a
 * Sunday discount, rooms with occupied stays, operators with their permissions, and the PBX
 * settings with the column rule for its call records. addDemoData runs every step inside one
 * Transaction and commits only after all of them have returned, then returns fixed description
 * lines. Each step first counts the rows it would write, by key or (for the discount and PBX
 * settings) the whole table, and skips what is there, so a rerun on the same day inserts nothing
 * new.
 */
#include "DemoData.h"

#include "Rows.h"
#include "SqlQuery.h"
#include "Transaction.h"
#include "WorkingContext.h"

#include <QDate>
#include <QVariantMap>

namespace {

// The literals in this file hold UTF-8 text, so each goes through fromUtf8 before it becomes a
// column value.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Passed to every query and insert as the description of the work being done.
const QString kOp = QStringLiteral("adding the demo data");

// One Tel_FeiLv row before it is written: Feil1/Times1 and Feil2/Times2 are the normal charge
// pairs, and Feil3/Times3 and Feil4/Times4 only carry values when offPeak is set. The local rule,
// for example, pairs 0.50 with 180 and 0.20 with 60, matching its memo.
struct Rule
{
    const char *gsId;
    const char *name;
    const char *manner; // "1" whole number, "2" prefix
    const char *codes;  // as the tariff dialog stores them: each code followed by ";"
    double feil1;
    int times1;
    double feil2;
    int times2;
    bool offPeak;
    double feil3;
    int times3;
    double feil4;
    int times4;
    double serviceRate;
    double serviceMin;
    double surcharge;
    const char *memo;
};

// Prefix length: the length of the first code, as the tariff dialog sets it.
int prefixLength(const QString &codes)
{
    // "0755;0571;" gives 4 and "00;" gives 2; a string with no ';' gives its whole length.
    const qsizetype semi = codes.indexOf(QLatin1Char(';'));
    return static_cast<int>(semi < 0 ? codes.size() : semi);
}

void addRules(const QSqlDatabase &db)
{
    // GsId "1" and "2" match carriers written by addCarriers; the rule with manner "1" lists whole
    // numbers, and the others list prefixes.
    static const Rule rules[] = {
        {"1", "免费服务号", "1", "110;119;120;122;10000;10010;10086;", 0, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, "报警、急救和运营商客服"},
        {"1", "本地通话", "2", "2;3;4;5;6;7;8;", 0.50, 180, 0.20, 60, false, 0, 0, 0, 0, 10, 0.50, 0, "市话：前三分钟0.50元，之后每分钟0.20元"},
        {"1", "国内长途(四位区号)", "2", "0755;0571;0512;0731;0591;0871;", 0.70, 60, 0.70, 60, true, 0.35, 60, 0.35, 60, 15, 1.00, 0,
         "国内长途：每分钟0.70元，21:00至次日07:00半价"},
        {"1", "国内长途(三位区号)", "2", "010;020;021;022;023;024;025;027;028;029;", 0.70, 60, 0.70, 60, true, 0.35, 60, 0.35, 60, 15, 1.00, 0,
         "国内长途：每分钟0.70元，21:00至次日07:00半价"},
        {"1", "国际长途", "2", "00;", 8.00, 60, 8.00, 60, false, 0, 0, 0, 0, 20, 2.00, 1.00, "国际长途：每分钟8元，另收附加费1元"},
        {"2", "移动电话", "2", "13;15;17;18;19;", 0.60, 60, 0.60, 60, false, 0, 0, 0, 0, 10, 0.50, 0, "手机：每分钟0.60元"},
    };
    for (const Rule &r : rules) {
        // A rule counts as present when a row with the same GsId and RuleName exists, so edits
        // made to a seeded rule's other columns survive a rerun.
        if (countRows(db, QStringLiteral("Tel_FeiLv"), {{QStringLiteral("GsId"), s(r.gsId)}, {QStringLiteral("RuleName"), s(r.name)}}) > 0)
            continue;
        const QString codes = s(r.codes);
        // With offPeak the row gets the 21:00:00–07:00:00 window and YouFType "2"; without it,
        // empty window times and YouFType "1".
        insertRow(db, QStringLiteral("Tel_FeiLv"),
                  {{QStringLiteral("GsId"), s(r.gsId)},
                   {QStringLiteral("RuleName"), s(r.name)},
                   {QStringLiteral("TelTouC"), prefixLength(codes)},
                   {QStringLiteral("TelManner"), s(r.manner)},
                   {QStringLiteral("TelCode"), codes},
                   {QStringLiteral("Feil1"), r.feil1},
                   {QStringLiteral("Times1"), r.times1},
                   {QStringLiteral("Feil2"), r.feil2},
                   {QStringLiteral("Times2"), r.times2},
                   {QStringLiteral("isYouF"), r.offPeak ? s("y") : s("n")},
                   {QStringLiteral("YouFBegTime"), r.offPeak ? s("21:00:00") : QString()},
                   {QStringLiteral("YouFEndTime"), r.offPeak ? s("07:00:00") : QString()},
                   {QStringLiteral("YouFType"), r.offPeak ? s("2") : s("1")},
                   {QStringLiteral("Feil3"), r.feil3},
                   {QStringLiteral("Times3"), r.times3},
                   {QStringLiteral("Feil4"), r.feil4},
                   {QStringLiteral("Times4"), r.times4},
                   {QStringLiteral("FuWuFeil"), r.serviceRate},
                   {QStringLiteral("FuWuFeiZuiD"), r.serviceMin},
                   {QStringLiteral("FuJiaFei"), r.surcharge},
                   {QStringLiteral("TelMemo"), s(r.memo)}},
                  kOp);
    }
}

void addCarriers(const QSqlDatabase &db)
{
    // Three carrier ids, "1" to "3"; each is written only when no Tel_DxGs row has that GsID.
    const char *carriers[][2] = {{"1", "中国电信"}, {"2", "中国移动"}, {"3", "中国联通"}};
    for (const auto &c : carriers) {
        if (countRows(db, QStringLiteral("Tel_DxGs"), {{QStringLiteral("GsID"), s(c[0])}}) == 0)
            insertRow(db, QStringLiteral("Tel_DxGs"), {{QStringLiteral("GsID"), s(c[0])}, {QStringLiteral("GsNm"), s(c[1])}}, kOp);
    }
}

void addRooms(const QSqlDatabase &db)
{
    // Exactly twenty names for the twenty occupied rooms, so guest % 20 never wraps in one run.
    static const char *guests[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨帆", "赵磊", "黄敏", "周杰", "吴婷", "徐强", "孙丽",
                                   "马超", "朱琳", "胡斌", "郭敏", "何勇", "高洁", "林峰", "罗丹"};
    // today feeds the stay's arrival text; stamp, with no separators, goes into the KTSN.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString stamp = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    int guest = 0;
    // Floors 2 to 6 with rooms 1 to 10 make 50 rooms.
    for (int floor = 2; floor <= 6; ++floor) {
        for (int n = 1; n <= 10; ++n) {
            // The room number is padded to two digits: floor 3, room 7 gives "307", and the
            // extension becomes "8307"; floor 6, room 10 gives "610" and "8610".
            const QString room = QStringLiteral("%1%2").arg(floor).arg(n, 2, 10, QLatin1Char('0'));
            const QString phone = QStringLiteral("8") + room;
            // Rooms 1–6 of a floor get the first type, rooms 7–9 the second, and room 10 the
            // third.
            if (countRows(db, QStringLiteral("KF_RoomDetail"), {{QStringLiteral("RoomID"), room}}) == 0) {
                insertRow(db, QStringLiteral("KF_RoomDetail"),
                          {{QStringLiteral("RoomID"), room},
                           {QStringLiteral("Phone"), phone},
                           {QStringLiteral("FloorID"), QString::number(floor)},
                           {QStringLiteral("RoomType"), n <= 6 ? s("标准间") : n <= 9 ? s("大床房") : s("套房")}},
                          kOp);
            }
            // Every other room on floors 2 to 5 has a guest in it.
            if (floor <= 5 && n % 2 == 1) {
                // The stay number is "KT", the eight-digit date and the room, so a rerun on
                // another day finds no matching KTSN and adds a new stay.
                const QString ktsn = QStringLiteral("KT") + stamp + room;
                if (countRows(db, QStringLiteral("KF_OpenRoom"), {{QStringLiteral("KTSN"), ktsn}}) == 0) {
                    insertRow(db, QStringLiteral("KF_OpenRoom"),
                              {{QStringLiteral("RoomID"), room},
                               {QStringLiteral("Status"), s("IN")},
                               {QStringLiteral("KTSN"), ktsn},
                               {QStringLiteral("GKTSN"), ktsn},
                               {QStringLiteral("GuestName"), s(guests[guest % 20])},
                               {QStringLiteral("InDateTime"), today + QStringLiteral(" 14:00")}},
                              kOp);
                }
                // Counted even when the stay already existed, so each room keeps the same name
                // across reruns.
                ++guest;
            }
        }
    }
}

void addOperators(const QSqlDatabase &db)
{
    // One demo operator: the Sys_Account fields, plus the flag that decides the Sys_Popedom entry.
    struct Op
    {
        const char *opLsh, *sn, *card, *password, *name, *stop;
        bool mayStopCollector;
    };
    // Demo accounts only: a real hotel's operators come from its front-desk software.
    static const Op ops[] = {
        {"0001", "1001", "88001001", "1001", "系统管理员", "n", true},
        {"0002", "1002", "88001002", "1002", "夜班经理", "n", true},
        {"0003", "2001", "88002001", "2001", "前台收银", "n", false},
        {"0004", "2002", "88002002", "2002", "离职员工", "y", true},
    };
    // An existing OpLsh skips both the account and its Sys_Popedom row, so the permission row is
    // only written alongside a new account.
    for (const Op &o : ops) {
        if (countRows(db, QStringLiteral("Sys_Account"), {{QStringLiteral("OpLsh"), s(o.opLsh)}}) > 0)
            continue;
        insertRow(db, QStringLiteral("Sys_Account"),
                  {{QStringLiteral("OpLsh"), s(o.opLsh)},
                   {QStringLiteral("EmployeSN"), s(o.sn)},
                   {QStringLiteral("AuditKaHao"), s(o.card)},
                   {QStringLiteral("Password"), s(o.password)},
                   {QStringLiteral("isStop"), s(o.stop)},
                   {QStringLiteral("HotelID"), s("0001")},
                   {QStringLiteral("EmployeName"), s(o.name)},
                   {QStringLiteral("ShuRuFa"), QString()},
                   {QStringLiteral("PopWinStyle"), QString()}},
                  kOp);
        // Module 2 permission: mayStopCollector true is stored as isTransfer "n", false as "y".
        insertRow(db, QStringLiteral("Sys_Popedom"),
                  {{QStringLiteral("OpLsh"), s(o.opLsh)},
                   {QStringLiteral("ModuleID"), 2},
                   {QStringLiteral("isTransfer"), o.mayStopCollector ? s("n") : s("y")},
                   {QStringLiteral("isBackup"), s("n")}},
                  kOp);
    }
}

void addDiscount(const QSqlDatabase &db)
{
    // Any existing row in Tel_ZkFeiLv, not only this one, suppresses the discount.
    if (countRows(db, QStringLiteral("Tel_ZkFeiLv")) > 0)
        return;
    // Sundays: calls in the daytime pay 80 % of the normal rate.
    insertRow(db, QStringLiteral("Tel_ZkFeiLv"),
              {{QStringLiteral("GsId"), s("1")},
               {QStringLiteral("TelType"), s("2")},
               {QStringLiteral("ZkWeek"), s("1")},
               {QStringLiteral("BegTime1"), s("08:00:00")},
               {QStringLiteral("EndTime1"), s("18:00:00")},
               {QStringLiteral("Zkl1"), 0.8},
               {QStringLiteral("Zkl2"), 0.0},
               {QStringLiteral("Zkl3"), 0.0},
               {QStringLiteral("Zkl4"), 0.0}},
              kOp);
}

// The settings row is written only into an empty Tel_Config, while the column rule is keyed by the
// PBX model, so each is checked on its own.
void addPbxConfig(const QSqlDatabase &db)
{
    const QString model = s("华为C08");
    if (countRows(db, QStringLiteral("Tel_Config")) == 0) {
        // The listening port 9025 and the serial values are demo settings; the baud rate and bit
        // fields are stored as given.
        insertRow(db, QStringLiteral("Tel_Config"),
                  {{QStringLiteral("HotelNm"), s("金湾假日酒店")},
                   {QStringLiteral("PBXfst"), model},
                   {QStringLiteral("PBXsec"), QString()},
                   {QStringLiteral("ComNumber"), s("TCP/IP")},
                   {QStringLiteral("ListenPort"), 9025},
                   {QStringLiteral("BaudRate"), 9600},
                   {QStringLiteral("JianYWei"), 0},
                   {QStringLiteral("ShuJWei"), 3},
                   {QStringLiteral("TingZWei"), 0},
                   {QStringLiteral("ComReceiveCs"), 1},
                   {QStringLiteral("QuWeiFs"), s("0")},
                   {QStringLiteral("ConComNumber"), s("COM2")},
                   {QStringLiteral("ConBaudRate"), 9600},
                   {QStringLiteral("ConJianYWei"), 0},
                   {QStringLiteral("ConShuJWei"), 3},
                   {QStringLiteral("ConTingZWei"), 0},
                   {QStringLiteral("XieY"), s("1")},
                   {QStringLiteral("DTRState"), s("y")},
                   {QStringLiteral("RTSState"), s("y")},
                   {QStringLiteral("FuWuFeiType"), s("1")},
                   {QStringLiteral("BaiFenBi"), 1},
                   {QStringLiteral("GnJinE"), 1.0},
                   {QStringLiteral("GjJinE"), 1.0},
                   {QStringLiteral("GATJinE"), 1.0},
                   {QStringLiteral("BdJinE"), 1.0}},
                  kOp);
    }
    // Column positions count from 1 in the sample line: "8201" sits at 1–4 (Zjhm), the dialled
    // number starts at 6, the start hour sits at 31–32 (ST_h), and the duration hour at 40–41
    // (SC_h).
    if (countRows(db, QStringLiteral("Tel_HuaDanRule"), {{QStringLiteral("PBXfst"), model}}) > 0)
        return;
    // The PBX prints fixed columns: "8201 02087654321   2024/05/14 09:30:05 00:02:41".
    QVariantMap rule{{QStringLiteral("PBXfst"), model},
                     {QStringLiteral("Zjhm"), 1},  {QStringLiteral("ZjhmLen"), 4},
                     {QStringLiteral("Bjhm"), 6},  {QStringLiteral("BjhmLen"), 14},
                     {QStringLiteral("Zjx"), 0},   {QStringLiteral("ZjxLen"), 0},
                     {QStringLiteral("SCFrom"), 2},
                     {QStringLiteral("SC"), 0},    {QStringLiteral("SCLen"), 0},
                     {QStringLiteral("SC_h"), 40}, {QStringLiteral("SC_hLen"), 2},
                     {QStringLiteral("SC_n"), 43}, {QStringLiteral("SC_nLen"), 2},
                     {QStringLiteral("SC_s"), 46}, {QStringLiteral("SC_sLen"), 2},
                     {QStringLiteral("ST_y"), 20}, {QStringLiteral("ST_yLen"), 4},
                     {QStringLiteral("ST_m"), 25}, {QStringLiteral("ST_mLen"), 2},
                     {QStringLiteral("ST_d"), 28}, {QStringLiteral("ST_dLen"), 2},
                     {QStringLiteral("ST_h"), 31}, {QStringLiteral("ST_hLen"), 2},
                     {QStringLiteral("ST_n"), 34}, {QStringLiteral("ST_nLen"), 2},
                     {QStringLiteral("ST_s"), 37}, {QStringLiteral("ST_sLen"), 2},
                     {QStringLiteral("FenGeFu"), s("|")},
                     {QStringLiteral("isFenGeFu"), s("n")},
                     {QStringLiteral("isBackup"), s("n")},
                     {QStringLiteral("isTransfer"), s("n")}};
    // End-time fields are not in the sample line, so each of the six gets position 0 and length 0,
    // which adds twelve keys to the rule.
    for (const char *c : {"ED_y", "ED_m", "ED_d", "ED_h", "ED_n", "ED_s"}) {
        rule.insert(s(c), 0);
        rule.insert(s(c) + QStringLiteral("Len"), 0);
    }
    insertRow(db, QStringLiteral("Tel_HuaDanRule"), rule, kOp);
}

// Updates rows that must already exist for HotelID "0001"; if the installation rows are missing,
// nothing changes and no error follows.
void addHotelName(const QSqlDatabase &db)
{
    const QString name = s("金湾假日酒店");
    // Both tables carry the hotel name, and each is updated separately with the same values.
    SqlQuery(db, QStringLiteral("UPDATE HR_Corp SET HotelName = :n WHERE HotelID = :h"), kOp)
        .bind(QStringLiteral(":n"), name)
        .bind(QStringLiteral(":h"), s("0001"))
        .exec();
    SqlQuery(db, QStringLiteral("UPDATE Sys_System SET HotelName = :n WHERE HotelID = :h"), kOp)
        .bind(QStringLiteral(":n"), name)
        .bind(QStringLiteral(":h"), s("0001"))
        .exec();
}

} // namespace

// The returned lines are fixed text, written whatever the steps actually inserted.
QStringList addDemoData(const QSqlDatabase &db)
{
    // Every step below shares this transaction; commit is reached only when none of them has
    // thrown.
    Transaction tx(db, kOp);
    addHotelName(db);
    addCarriers(db);
    addRules(db);
    addDiscount(db);
    addRooms(db);
    addOperators(db);
    addPbxConfig(db);
    tx.commit();
    return {s("hotel 金湾假日酒店 with 50 rooms (extensions 8201-8610), 20 occupied"),
            s("3 carriers, 7 charging rules, a Sunday daytime discount"),
            s("4 operators: 1001/1001 and 1002/1002 may stop the collector, 2001 may not, 2002 is stopped"),
            s("PBX 华为C08 on TCP port 9025 with its column rule")};
}
