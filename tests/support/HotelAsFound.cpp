/*
 * Builds a hotel database as an existing front desk would have left it. build() creates the schema
 * model's tables except those in kAbsent, leaves out the columns in kUnlisted and gives some
 * columns the front desk's own types. It then fills rows that tests depend on: a journal number
 * already taken, a pending raw call, unprocessed room events out of insertion order and a
 * telephone item with no price. tables(), rowCounts() and frontDeskColumns() let a test compare
 * the database before and after.
 */
#include "HotelAsFound.h"

#include "db/Dialect.h"
#include "db/Rows.h"
#include "db/Schema.h"
#include "db/SchemaModel.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <QSqlField>
#include <QSqlRecord>

using namespace SchemaModel;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Columns of the suite's description that a hotel's tables need not have: the suite's own
// additions and the front desk's columns that no program of ours reads.
const QStringList kUnlisted{u("ConfigID"),  u("ZkFeiLvID"), u("CommandHash"), u("ControlID"), u("OpenItemID"), u("GuestName"),
                            u("InDateTime"), u("OutDateTime"), u("FloorID"), u("RoomType"), u("HotelAddress"), u("HotelTel")};
// Tables the suite adds that an earlier installation did not have.
const QStringList kAbsent{u("Tel_HuaDanError"), u("Sys_TelSchemaVersion")};

// Types a front desk may have chosen for columns whose type is its own choice.
QString foundType(DbType type, const Table &table, const Column &column)
{
    // Columns are looked up as "Table.Column", e.g. "Tel_Control.EventTime".
    const QString key = table.tableName() + QLatin1Char('.') + QLatin1String(column.name);
    const bool pg = type == DbType::PostgreSql;
    // The counter and the order key are stored as text of up to 10 characters here, whatever type
    // the model gives them.
    if (key == u("Sys_MaxLsh.CurLsh") || key == u("Tel_Control.showorder"))
        return u("varchar(10)");
    // Event times are stored as text of 19 characters, enough for "2024-05-07 06:30:00".
    if (key == u("Tel_Control.EventTime"))
        return u("varchar(19)");
    // Money goes in floating-point columns, spelled double precision on PostgreSQL and REAL on the
    // others.
    if (key == u("KF_OPenItem.Price") || key == u("KF_OPenItem.XiaoFeiE"))
        return pg ? u("double precision") : u("REAL");
    // Every other column takes the model's own type.
    return columnType(type, column);
}

void exec(const QSqlDatabase &db, const QString &sql)
{
    // Runs the statement as written, with no bound values.
    SqlQuery(db, u("building the hotel as found")).execDirect(sql);
}

void add(const QSqlDatabase &db, const char *table, const QVariantMap &values)
{
    insertRow(db, QString::fromLatin1(table), values, u("filling the hotel as found"));
}

// Builds one folio item. RoomID is three characters starting at index 2 of the stay number
// ("KT201" gives "201"), and the group stay number is "G" plus it ("GKT201"). Price and XiaoFeiE
// get the same value.
QVariantMap openItem(const QString &ktsn, const QString &keMuID, const QString &keMuTreeID, const QVariant &price, const QString &itemLsh)
{
    const QString n = u("n");
    return {{u("GKTSN"), u("G") + ktsn}, {u("KTSN"), ktsn},           {u("isCheck"), n},      {u("Price"), price},
            {u("Number"), 1},            {u("HotelID"), u("0001")},   {u("RoomID"), ktsn.mid(2, 3)}, {u("KeMuTreeID"), keMuTreeID},
            {u("KeMuID"), keMuID},       {u("ItemCode"), keMuID},     {u("XiaoFeiE"), price}, {u("YiJieE"), 0},
            {u("isItemOfSet"), n},       {u("isCancel"), n},          {u("ItemLsh"), itemLsh}, {u("Operator"), u("前台")}};
}

} // namespace

namespace HotelAsFound {

// Names of the tables build() creates, in model order.
QStringList tables()
{
    QStringList names;
    for (const Table &t : SchemaModel::tables()) {
        if (!kAbsent.contains(t.tableName()))
            names << t.tableName();
    }
    return names;
}

void build(const QSqlDatabase &db, QDate today)
{
    const DbType type = dbTypeOf(db);
    // Nothing is committed until the last row has been added.
    Transaction tx(db, u("building the hotel as found"));
    for (const Table &t : SchemaModel::tables()) {
        if (kAbsent.contains(t.tableName()))
            continue;
        QStringList columns;
        for (const Column &c : t.columns) {
            // The listed columns are left out of every table, so the tables as found lack them.
            if (kUnlisted.contains(QLatin1String(c.name)))
                continue;
            // The raw log's serial number is always given by the database.
            if (c.type == Type::Identity)
                columns << columnDefinition(type, c);
            else
                columns << QLatin1String(c.name) + QLatin1Char(' ') + foundType(type, t, c);
        }
        // Column texts are joined with ", " into one CREATE TABLE per table.
        exec(db, u("CREATE TABLE %1 (%2)").arg(t.tableName(), columns.join(u(", "))));
    }

    add(db, "HR_Corp", {{u("HotelID"), u("0001")}, {u("HotelName"), u("老城宾馆")}, {u("HotelHpCode"), u("LCBG")}});
    add(db, "Sys_System", {{u("HotelID"), u("0001")}, {u("MokuanID"), u("KF")}, {u("HotelName"), u("老城宾馆")}, {u("isEncryptPwd"), u("n")}});
    // The binding item name carries today's date as yyyy-MM-dd.
    add(db, "CY_Config", {{u("MokuanID"), u("KF")}, {u("DayStartTime"), u("06:00")}, {u("ZzcBindItemName"), today.toString(u("yyyy-MM-dd"))},
                          {u("ZzcBindItemFlag"), u("早班")}, {u("isWaiMaiTc"), u("n")}});
    add(db, "Sys_Account", {{u("OpLsh"), u("1")}, {u("EmployeSN"), u("1001")}, {u("AuditKaHao"), u("1001")}, {u("Password"), QString()},
                            {u("isStop"), u("n")}, {u("HotelID"), u("0001")}, {u("EmployeName"), u("前台")}});
    add(db, "Sys_Popedom", {{u("OpLsh"), u("1")}, {u("ModuleID"), 2}, {u("isTransfer"), u("n")}, {u("isBackup"), u("n")}});
    add(db, "KF_JiZhangType", {{u("KeMuID"), u("TL")}, {u("KeMuName"), u("电话费")}, {u("KeMuTreeID"), u("00000003")}});
    add(db, "KF_JiZhangType", {{u("KeMuID"), u("FZ")}, {u("KeMuName"), u("房租")}, {u("KeMuTreeID"), u("00000001")}});
    add(db, "CW_CwKm", {{u("KeMuTreeID"), u("00000003")}, {u("KeMuName"), u("电话费")}});
    add(db, "CW_CwKm", {{u("KeMuTreeID"), u("00000001")}, {u("KeMuName"), u("房租")}});
    // Three rooms, with phone extensions 8201, 8202 and 8203.
    for (const char *room : {"201", "202", "203"})
        add(db, "KF_RoomDetail", {{u("RoomID"), u(room)}, {u("Phone"), u("8") + u(room)}});
    add(db, "KF_OpenRoom", {{u("KTSN"), u("KT201")}, {u("GKTSN"), u("GKT201")}, {u("RoomID"), u("201")}, {u("Status"), u("IN")}});
    add(db, "KF_OpenRoom", {{u("KTSN"), u("KT202")}, {u("GKTSN"), u("GKT202")}, {u("RoomID"), u("202")}, {u("Status"), u("IN")}});
    // Room 203's stay is marked OUT, so only the stays of 201 and 202 are IN.
    add(db, "KF_OpenRoom", {{u("KTSN"), u("KT203")}, {u("GKTSN"), u("GKT203")}, {u("RoomID"), u("203")}, {u("Status"), u("OUT")}});
    // Room 201 has a room-rent item of 300.0. Room 202 has a telephone item whose price is null.
    add(db, "KF_OPenItem", openItem(u("KT201"), u("FZ"), u("00000001"), 300.0, u("20240501120000000")));
    add(db, "KF_OPenItem", openItem(u("KT202"), u("TL"), u("00000003"), QVariant(), u("20240501130000000")));

    // The counter was set back: number 2 of the day is in the journal already.
    add(db, "Sys_MaxLsh", {{u("lshID"), u("0123456789ABCDEF0123456789ABCDEF")}, {u("LshCode"), u("HD")}, {u("CurYear"), today.toString(u("yyyy"))},
                           {u("CurMonth"), today.toString(u("MM"))}, {u("CurDay"), today.toString(u("dd"))}, {u("CurLsh"), u("1")}});
    // Fields shared by two journal rows of the same call: extension 8203, 60 seconds, 0.2 charged
    // and an empty stay number.
    const QVariantMap repeated{{u("KTSN"), QString()},         {u("FenJHaoM"), u("8203")},      {u("DianHHaoM"), u("02012345678")},
                               {u("TongHLeiXing"), u("国内长途")}, {u("TongHDate"), u("2024-05-01")}, {u("TongHTime"), u("08:00:00")},
                               {u("TongHTimeS"), 60},           {u("HuaFei"), 0.2},             {u("ZongJinE"), 0.2}};
    QVariantMap first = repeated;
    // For example, a today of 2024-05-14 gives "HD2024051400002". The counter row above says 1, so
    // number 2 of the day is already in the journal.
    first.insert(u("HuaDId"), u("HD") + today.toString(u("yyyyMMdd")) + u("00002"));
    add(db, "Tel_LsHuaDan", first);
    QVariantMap second = repeated;
    // The same call again, under a number from an earlier day.
    second.insert(u("HuaDId"), u("HD2024050100001"));
    add(db, "Tel_LsHuaDan", second);

    // This raw record matches the journal call above and is marked done with isChuLi "y".
    add(db, "Tel_YsHuaDanTask", {{u("Command"), u("8203 02012345678   2024/05/01 08:00:00 00:01:00")}, {u("isChuLi"), u("y")},
                                 {u("CreateDate"), u("2024-05-01 08:01")}, {u("iStransfer"), u("n")}, {u("isBackup"), u("n")}});

    // Written by an earlier collector that stopped before working it off.
    add(db, "Tel_YsHuaDanTask", {{u("Command"), u("8201 02087654321   2024/05/14 09:30:05 00:02:41")}, {u("isChuLi"), u("n")},
                                 {u("CreateDate"), u("2024-05-14 09:33")}, {u("iStransfer"), u("n")}, {u("isBackup"), u("n")}});

    // Three room events: the check-out is already handled, while a wake-up and a check-in are
    // pending. Their showorder values, 3 and 2, run opposite to the order they were inserted.
    add(db, "Tel_Control", {{u("RoomID"), u("203")}, {u("OpMode"), u("TF")}, {u("isChuLi"), u("y")}, {u("showorder"), u("1")}});
    add(db, "Tel_Control", {{u("RoomID"), u("202")}, {u("OpMode"), u("STX")}, {u("EventTime"), u("2024-05-07 06:30:00")}, {u("isChuLi"), u("n")},
                            {u("showorder"), u("3")}});
    add(db, "Tel_Control", {{u("RoomID"), u("201")}, {u("OpMode"), u("KF")}, {u("isChuLi"), u("n")}, {u("showorder"), u("2")}});

    add(db, "Tel_DxGs", {{u("GsID"), u("1")}, {u("GsNm"), u("中国电信")}});
    // The default rule has every amount and period at 0 and an empty TelCode.
    QVariantMap rule{{u("GsId"), u("1")},     {u("TelTouC"), 0},   {u("TelManner"), u("2")}, {u("Feil1"), 0.0},  {u("Times1"), 0},
                     {u("Feil2"), 0.0},       {u("Times2"), 0},    {u("isYouF"), u("n")},    {u("YouFType"), u("1")}, {u("Feil3"), 0.0},
                     {u("Times3"), 0},        {u("Feil4"), 0.0},   {u("Times4"), 0},         {u("FuWuFeil"), 0.0}, {u("FuWuFeiZuiD"), 0.0},
                     {u("FuJiaFei"), 0.0},    {u("TelCode"), QString()}};
    rule.insert(u("RuleName"), u("缺省计费规则"));
    add(db, "Tel_FeiLv", rule);
    // The second rule reuses the default's fields and changes TelTouC to 1, TelCode to "0;", and
    // Feil1/Times1 and Feil2/Times2 to 0.2 and 60.
    rule.insert(u("RuleName"), u("国内长途"));
    rule.insert(u("TelTouC"), 1);
    rule.insert(u("TelCode"), u("0;"));
    rule.insert(u("Feil1"), 0.2);
    rule.insert(u("Times1"), 60);
    rule.insert(u("Feil2"), 0.2);
    rule.insert(u("Times2"), 60);
    add(db, "Tel_FeiLv", rule);

    // One discount row for company 1 spans the whole day, from 00:00:00 to 23:59:59, with Zkl1 set
    // to 100.
    add(db, "Tel_ZkFeiLv", {{u("GsId"), u("1")}, {u("TelType"), u("2")}, {u("ZkWeek"), u("1")}, {u("BegTime1"), u("00:00:00")},
                            {u("EndTime1"), u("23:59:59")}, {u("Zkl1"), 100}});

    // The PBX is read over TCP/IP on port 9025. The serial fields hold values anyway.
    add(db, "Tel_Config", {{u("HotelNm"), u("老城宾馆")}, {u("PBXfst"), u("华为C08")}, {u("ComNumber"), u("TCP/IP")}, {u("ListenPort"), 9025},
                           {u("BaudRate"), 9600}, {u("JianYWei"), 0}, {u("ShuJWei"), 3}, {u("TingZWei"), 0}, {u("ComReceiveCs"), 1},
                           {u("QuWeiFs"), u("0")}, {u("ConComNumber"), u("COM2")}, {u("ConBaudRate"), 9600}, {u("ConJianYWei"), 0},
                           {u("ConShuJWei"), 3}, {u("ConTingZWei"), 0}});
    // The PBX prints fixed columns: "8201 02087654321   2024/05/14 09:30:05 00:02:41".
    QVariantMap columns{{u("PBXfst"), u("华为C08")}, {u("Zjhm"), 1},  {u("ZjhmLen"), 4},  {u("Bjhm"), 6},   {u("BjhmLen"), 14},
                        {u("SCFrom"), 2},          {u("SC_h"), 40}, {u("SC_hLen"), 2}, {u("SC_n"), 43}, {u("SC_nLen"), 2},
                        {u("SC_s"), 46},           {u("SC_sLen"), 2}, {u("ST_y"), 20}, {u("ST_yLen"), 4}, {u("ST_m"), 25},
                        {u("ST_mLen"), 2},         {u("ST_d"), 28}, {u("ST_dLen"), 2}, {u("ST_h"), 31}, {u("ST_hLen"), 2},
                        {u("ST_n"), 34},           {u("ST_nLen"), 2}, {u("ST_s"), 37}, {u("ST_sLen"), 2}, {u("FenGeFu"), u("|")},
                        {u("isFenGeFu"), u("n")}};
    // These eight fields and their Len fields are all set to 0.
    for (const char *c : {"Zjx", "SC", "ED_y", "ED_m", "ED_d", "ED_h", "ED_n", "ED_s"}) {
        columns.insert(u(c), 0);
        columns.insert(u(c) + u("Len"), 0);
    }
    // Positions count from 1. In the sample, Zjhm 1 with length 4 takes "8201" and ST_y 20 takes
    // "2024", while SC_h 40, SC_n 43 and SC_s 46 take "00", "02" and "41".
    add(db, "Tel_HuaDanRule", columns);
    tx.commit();
}

// Gives one "Table=count" entry per table of tables(), in that order.
QStringList rowCounts(const QSqlDatabase &db)
{
    QStringList counts;
    for (const QString &t : tables())
        counts << t + QLatin1Char('=') + QString::number(countRows(db, t));
    return counts;
}

// Lists the columns the database reports for front-desk tables only, lower-cased and sorted, so a
// test can tell whether these tables were altered.
QStringList frontDeskColumns(const QSqlDatabase &db)
{
    QStringList columns;
    for (const Table &t : SchemaModel::tables()) {
        if (t.owner != Owner::FrontDesk)
            continue;
        const QSqlRecord r = Schema::columnsOf(db, t.tableName());
        for (int i = 0; i < r.count(); ++i)
            columns << t.tableName() + QLatin1Char('.') + r.fieldName(i).toLower();
    }
    columns.sort();
    return columns;
}

} // namespace HotelAsFound
