/*
 * Reads, checks and writes the installation's Tel_Config row and the Tel_HuaDanRule row of a
 * model, and runs the screen's test of a sample record. The screen holds the row as a PbxConfig of
 * typed texts and list indexes; CheckPbxConfig or CheckBoundFields is meant to pass before
 * SavePbxSettings or PostBoundFields writes it. Each write runs in one transaction that snapshots
 * both rows before and after and hands the pair to the audit trail. Typed numbers go through the
 * same digit test in the checks and in the writes, so an empty field is stored as NULL.
 */
#include "PbxSettings.h"

#include "RecordText.h"
#include "RecordTrial.h"
#include "SingleInstance.h"
#include "db/DbError.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <QSqlRecord>


namespace {

// Every Chinese literal of this file goes through here as UTF-8.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A whole number typed into a field: digits only, at most nine of them.
std::optional<qint64> digits(const QString &text)
{
    // Nine digits at most keep every accepted value below 1,000,000,000, inside the int range;
    // surrounding spaces are trimmed and leading zeros pass, so " 0012 " reads as 12, while a
    // sign, an inner space or a decimal point fails.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    for (const QChar c : t) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return t.toLongLong();
}

// An integer column as the screen shows it: null as the empty text, numbers as whole numbers.
QString numberText(const QVariant &value)
{
    // A NULL column shows as an empty field rather than "0", so saving it back through
    // numberOrNull stores NULL again.
    if (value.isNull())
        return {};
    return QString::number(ReadIntColumn(value));
}

QString text(const QSqlRecord &r, const char *column)
{
    // An unknown column and a NULL one both read as the empty text.
    const QVariant v = r.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

// A number typed into a field, or NULL for an empty one.
QVariant numberOrNull(const QString &text)
{
    // Any text digits refuses, not only the empty one, becomes a NULL typed as LongLong; the
    // checks are what keep non-empty bad text away from here.
    const auto v = digits(text);
    return v ? QVariant(qlonglong(*v)) : QVariant(QMetaType(QMetaType::LongLong));
}

// A port of the configuration: "COMn", a device path, or (for records) "TCP/IP".
bool portName(const QString &name)
{
    // A device path: a leading slash, at least one more character and no space anywhere.
    if (name.startsWith(u'/') && name.size() > 1 && !name.contains(u' '))
        return true;
    // Otherwise only COM followed by 1 to 255 without a leading zero: "COM3" passes, "COM0",
    // "COM03", "COM256" and "COM" fail. "TCP/IP" fails here; CheckPbxConfig skips this test for
    // it.
    if (!name.startsWith(QStringLiteral("COM")))
        return false;
    const auto n = digits(name.mid(3));
    return n && *n >= 1 && *n <= 255 && !name.mid(3).startsWith(u'0');
}

std::optional<QString> checkIndex(int index, const QStringList &entries, const char *caption)
{
    // The index is a list position, so -1 (nothing chosen) and anything past the list's end both
    // give the message asking to choose the captioned item.
    if (index < 0 || index >= entries.size())
        return u("请选择%1!").arg(u(caption));
    return std::nullopt;
}

std::optional<QString> checkSpeed(const QString &value, bool mayBeEmpty, const char *caption)
{
    // Empty passes only where mayBeEmpty allows it; "0" fails in every case, as does text longer
    // than nine digits.
    if (value.trimmed().isEmpty() && mayBeEmpty)
        return std::nullopt;
    const auto v = digits(value);
    if (!v || *v < 1)
        return u("%1必须是正整数!").arg(u(caption));
    return std::nullopt;
}

} // namespace

QStringList PbxModelEntries()
{
    // The order is the screen's item order; the creation values take the first entry as the
    // default model.
    return {u("华为C08"), u("中联AK8120H"), u("中联AK8120R"), u("富士通HMSI_V51"), QStringLiteral("TCL"), u("其它")};
}

QStringList ControlPortEntries()
{
    return {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"), QStringLiteral("COM5"),
            QStringLiteral("COM6")};
}

QString TcpPortEntry()
{
    return QStringLiteral("TCP/IP");
}

QStringList RecordPortEntries()
{
    // The record list is the control list with TCP/IP appended, so the COM entries keep the same
    // indexes in both lists and TCP/IP sits at index 6.
    return ControlPortEntries() << TcpPortEntry();
}

QStringList BaudRateEntries()
{
    return {QStringLiteral("110"),   QStringLiteral("300"),   QStringLiteral("600"),   QStringLiteral("1200"),   QStringLiteral("2400"),
            QStringLiteral("4800"),  QStringLiteral("9600"),  QStringLiteral("14400"), QStringLiteral("19200"),  QStringLiteral("28800"),
            QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000")};
}

QStringList ParityEntries()
{
    return {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"), QStringLiteral("Space")};
}

QStringList DataBitsEntries()
{
    return {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
}

QStringList StopBitsEntries()
{
    return {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
}

QStringList ParseModeEntries()
{
    return {u("顺序拷贝"), u("分隔符定位")};
}

int PbxConfig::modeIndex() const
{
    bool ok = false;
    const int v = quWeiFs.trimmed().toInt(&ok);
    // Only a stored "1", spaces around allowed, gives separator mode; "0", empty, "2" or any text
    // give position mode.
    return ok && v == 1 ? 1 : 0;
}

PbxConfig PbxConfigCreationValues(const QString &hotelName)
{
    // The list indexes below are positions: data bits 3 is "8", parity 4 is "Space", stop bits 1
    // is "1.5". quWeiFs stays empty, which modeIndex reads as position mode but CheckPbxConfig
    // refuses until a mode is chosen.
    PbxConfig c;
    c.hotelNm = hotelName;
    c.pbxFst = u("华为C08");
    c.comNumber = QStringLiteral("COM1");
    c.listenPort = QStringLiteral("1025");
    c.baudRate = QStringLiteral("9600");
    c.shuJWei = 3;
    c.jianYWei = 4;
    c.tingZWei = 1;
    c.comReceiveCs = QStringLiteral("1");
    return c;
}

std::optional<PbxConfig> ReadPbxConfig(const QSqlDatabase &db)
{
    // No WHERE clause: the table holds the installation's single row, and the first row returned
    // is the one read.
    SqlQuery q(db, QStringLiteral("select * from  Tel_Config"), QStringLiteral("reading the PBX configuration"));
    if (!q.exec().nextOnly())
        return std::nullopt;
    const QSqlRecord r = q.record();
    PbxConfig c;
    c.hotelNm = text(r, "HotelNm");
    c.pbxFst = text(r, "PBXfst");
    c.comNumber = text(r, "ComNumber");
    // Numeric columns pass through numberText so NULL shows empty; the list indexes are read as
    // integers directly.
    c.listenPort = numberText(r.value(QStringLiteral("ListenPort")));
    c.baudRate = numberText(r.value(QStringLiteral("BaudRate")));
    c.jianYWei = ReadIntColumn(r.value(QStringLiteral("JianYWei")));
    c.shuJWei = ReadIntColumn(r.value(QStringLiteral("ShuJWei")));
    c.tingZWei = ReadIntColumn(r.value(QStringLiteral("TingZWei")));
    c.comReceiveCs = numberText(r.value(QStringLiteral("ComReceiveCs")));
    c.quWeiFs = text(r, "QuWeiFs");
    c.conComNumber = text(r, "ConComNumber");
    c.conBaudRate = numberText(r.value(QStringLiteral("ConBaudRate")));
    c.conJianYWei = ReadIntColumn(r.value(QStringLiteral("ConJianYWei")));
    c.conShuJWei = ReadIntColumn(r.value(QStringLiteral("ConShuJWei")));
    c.conTingZWei = ReadIntColumn(r.value(QStringLiteral("ConTingZWei")));
    c.huaDanPath = text(r, "HuaDanPath");
    return c;
}

PbxConfig OpenPbxConfig(const QSqlDatabase &db, const QString &hotelName)
{
    // An existing row is returned as stored; only an empty table gets the creation values
    // inserted.
    if (auto c = ReadPbxConfig(db))
        return *c;
    const PbxConfig c = PbxConfigCreationValues(hotelName);
    // The columns nobody reads are written once, as the front-desk suite expects them.
    insertRow(db, QStringLiteral("Tel_Config"),
              {{QStringLiteral("HotelNm"), c.hotelNm},
               {QStringLiteral("PBXfst"), c.pbxFst},
               {QStringLiteral("PBXsec"), QString()},
               {QStringLiteral("ComNumber"), c.comNumber},
               {QStringLiteral("ListenPort"), 1025},
               {QStringLiteral("BaudRate"), 9600},
               {QStringLiteral("JianYWei"), c.jianYWei},
               {QStringLiteral("ShuJWei"), c.shuJWei},
               {QStringLiteral("TingZWei"), c.tingZWei},
               {QStringLiteral("ComReceiveCs"), 1},
               {QStringLiteral("XieY"), QStringLiteral("1")},
               {QStringLiteral("DTRState"), QStringLiteral("y")},
               {QStringLiteral("RTSState"), QStringLiteral("y")},
               {QStringLiteral("FuWuFeiType"), QStringLiteral("1")},
               {QStringLiteral("BaiFenBi"), 1},
               {QStringLiteral("GnJinE"), 1.0},
               {QStringLiteral("GjJinE"), 1.0},
               {QStringLiteral("GATJinE"), 1.0},
               {QStringLiteral("BdJinE"), 1.0}},
              QStringLiteral("creating the PBX configuration"));
    // The creation values themselves are returned; the new row is not read back.
    return c;
}

QString SystemHotelName(const QSqlDatabase &db)
{
    SqlQuery q(db, QStringLiteral("SELECT HotelName FROM Sys_System"), QStringLiteral("reading the hotel name"));
    // An empty Sys_System gives the empty name.
    return q.exec().nextOnly() ? q.text(QStringLiteral("HotelName")) : QString();
}

std::optional<RuleTexts> ReadRuleTexts(const QSqlDatabase &db, const QString &pbxModel)
{
    SqlQuery q(db, QStringLiteral("SELECT * FROM Tel_HuaDanRule WHERE PBXfst = :m"), QStringLiteral("reading the column rule"));
    // The model is trimmed before the exact match, as SavePbxSettings stores it trimmed.
    if (!q.bind(QStringLiteral(":m"), TrimRecord(pbxModel)).exec().nextOnly())
        return std::nullopt;
    const QSqlRecord r = q.record();
    RuleTexts texts;
    for (const QString &column : RuleColumns()) {
        const QVariant v = r.value(column);
        // Every column of RuleColumns gets an entry, so lookups on the result always find a key; a
        // format column the table lacks reads as an invalid value and so as the empty text.
        texts.insert(column, IsRuleNumberColumn(column) ? numberText(v) : (v.isNull() ? QString() : v.toString()));
    }
    return texts;
}

std::optional<QString> CheckPbxConfig(const PbxConfig &c)
{
    // The checks run in a fixed order and the first failure is returned, so the message names the
    // earliest faulty field; the bound fields come before the ports.
    const QString model = TrimRecord(c.pbxFst);
    if (model.isEmpty())
        return u("请选择程控机型!");
    if (model.size() > 32)
        return u("程控机型不能超过32个字符!");
    if (auto m = CheckBoundFields(c))
        return m;
    // Unlike modeIndex this compares the stored text exactly: " 1" with a space is refused.
    if (c.quWeiFs != QStringLiteral("0") && c.quWeiFs != QStringLiteral("1"))
        return u("请选择取位方式!");
    // With TCP/IP the port name is not tested and the baud rate may be empty; over a serial port a
    // speed of at least 1 is required.
    if (!c.tcp() && !portName(c.comNumber))
        return u("通讯端口\"%1\"不是有效的端口!").arg(c.comNumber);
    if (auto m = checkSpeed(c.baudRate, c.tcp(), "波特率"))
        return m;
    if (auto m = checkIndex(c.jianYWei, ParityEntries(), "校验位"))
        return m;
    if (auto m = checkIndex(c.shuJWei, DataBitsEntries(), "数据位"))
        return m;
    if (auto m = checkIndex(c.tingZWei, StopBitsEntries(), "停止位"))
        return m;
    // The PMS port is optional: an empty name skips the name test and its speed may always be
    // empty, but its three list indexes are checked in every case.
    if (!c.conComNumber.isEmpty() && !portName(c.conComNumber))
        return u("PMS 功能端口的通讯端口\"%1\"不是有效的串口!").arg(c.conComNumber);
    if (auto m = checkSpeed(c.conBaudRate, true, "PMS 功能端口的波特率"))
        return m;
    if (auto m = checkIndex(c.conJianYWei, ParityEntries(), "PMS 功能端口的校验位"))
        return m;
    if (auto m = checkIndex(c.conShuJWei, DataBitsEntries(), "PMS 功能端口的数据位"))
        return m;
    if (auto m = checkIndex(c.conTingZWei, StopBitsEntries(), "PMS 功能端口的停止位"))
        return m;
    return std::nullopt;
}

std::optional<QString> CheckBoundFields(const PbxConfig &c)
{
    // Sizes are QString lengths, counted in UTF-16 units.
    if (c.hotelNm.size() > 100)
        return u("酒店名称不能超过100个字符!");
    if (c.huaDanPath.size() > 255)
        return u("话单路径不能超过255个字符!");
    // Events per record may be empty and are then stored as NULL; otherwise 1 to 9999, so "0" and
    // "10000" fail.
    if (!c.comReceiveCs.trimmed().isEmpty()) {
        const auto n = digits(c.comReceiveCs);
        if (!n || *n < 1 || *n > 9999)
            return u("COM口接收次数必须是1到9999之间的整数!");
    }
    // Over a serial line the listen port only switches the answers to the PBX: 0 or empty is off.
    const QString listen = c.listenPort.trimmed();
    // Over TCP/IP the port is required and 0 refused; above 65535 fails here even though digits
    // accepts up to nine digits.
    if (c.tcp()) {
        const auto port = digits(listen);
        if (!port || *port < 1 || *port > 65535)
            return u("端口号必须是1到65535之间的整数!");
    } else if (!listen.isEmpty()) {
        const auto port = digits(listen);
        if (!port || *port > 65535)
            return u("端口号必须是0到65535之间的整数!");
    }
    return std::nullopt;
}

namespace {

// Writes every field the screen edits in one statement; empty numeric texts become NULL through
// numberOrNull, and the model is stored trimmed, the same key writeRule uses for the rule row.
void updateConfig(const QSqlDatabase &db, const PbxConfig &c)
{
    // The one row of the installation: no key is needed, and none is relied on.
    SqlQuery(db,
             QStringLiteral("UPDATE Tel_Config SET HotelNm = :hotel, HuaDanPath = :path, ComReceiveCs = :events, ListenPort = :listen, "
                            "ComNumber = :port, BaudRate = :baud, JianYWei = :parity, ShuJWei = :data, TingZWei = :stop, PBXfst = :model, "
                            "QuWeiFs = :mode, ConComNumber = :cport, ConBaudRate = :cbaud, ConJianYWei = :cparity, ConShuJWei = :cdata, "
                            "ConTingZWei = :cstop"),
             QStringLiteral("saving the PBX configuration"))
        .bind(QStringLiteral(":hotel"), c.hotelNm)
        .bind(QStringLiteral(":path"), c.huaDanPath)
        .bind(QStringLiteral(":events"), numberOrNull(c.comReceiveCs))
        .bind(QStringLiteral(":listen"), numberOrNull(c.listenPort))
        .bind(QStringLiteral(":port"), c.comNumber)
        .bind(QStringLiteral(":baud"), numberOrNull(c.baudRate))
        .bind(QStringLiteral(":parity"), c.jianYWei)
        .bind(QStringLiteral(":data"), c.shuJWei)
        .bind(QStringLiteral(":stop"), c.tingZWei)
        .bind(QStringLiteral(":model"), TrimRecord(c.pbxFst))
        .bind(QStringLiteral(":mode"), c.quWeiFs)
        .bind(QStringLiteral(":cport"), c.conComNumber)
        .bind(QStringLiteral(":cbaud"), numberOrNull(c.conBaudRate))
        .bind(QStringLiteral(":cparity"), c.conJianYWei)
        .bind(QStringLiteral(":cdata"), c.conShuJWei)
        .bind(QStringLiteral(":cstop"), c.conTingZWei)
        .exec();
}

void writeRule(const QSqlDatabase &db, const QString &model, const RuleTexts &rule, int durationMethod)
{
    // Placeholder :vN names the N-th entry of columns in both the UPDATE and the INSERT, and the
    // binding loop below relies on that same order.
    const QString operation = QStringLiteral("saving the column rule");
    QStringList columns = RuleColumns();
    // The format columns are written where the table has them; a rule that uses one the table
    // lacks cannot be saved as it is meant.
    const QStringList present = RuleFormatColumnsPresent(db);
    for (const QString &column : RuleFormatColumns()) {
        if (present.contains(column))
            continue;
        // A lacking column holding empty or "0" is just left out of the statement; any other value
        // throws before this function writes anything, so SavePbxSettings writes nothing either.
        if (!rule.value(column).trimmed().isEmpty() && rule.value(column).trimmed() != QStringLiteral("0"))
            throw DbError(operation, u("话单取位规则表缺少列%1(%2),请先升级数据库").arg(column, RuleColumnCaption(column)));
        columns.removeAll(column);
    }
    // UPDATE or INSERT is chosen by counting rows with the trimmed model; a new row also gets
    // isBackup and isTransfer set to 'n'.
    const bool exists = countRows(db, QStringLiteral("Tel_HuaDanRule"), {{QStringLiteral("PBXfst"), model}}) > 0;
    SqlQuery q(db, operation);
    if (exists) {
        QStringList sets;
        for (int i = 0; i < columns.size(); ++i)
            sets << columns[i] + QStringLiteral(" = :v") + QString::number(i);
        q.prepare(QStringLiteral("UPDATE Tel_HuaDanRule SET %1 WHERE PBXfst = :model").arg(sets.join(QStringLiteral(", "))));
    } else {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i)
            values << QStringLiteral(":v") + QString::number(i);
        q.prepare(QStringLiteral("INSERT INTO Tel_HuaDanRule (PBXfst, isBackup, isTransfer, %1) VALUES (:model, 'n', 'n', %2)")
                      .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    }
    for (int i = 0; i < columns.size(); ++i) {
        const QString &column = columns[i];
        QVariant value;
        // SCFrom takes the duration method passed in, not the text in the rule; number columns
        // become integers or NULL, and an empty text column is bound as a NULL typed as a string.
        if (column == QStringLiteral("SCFrom"))
            value = durationMethod;
        else if (IsRuleNumberColumn(column))
            value = numberOrNull(rule.value(column));
        else if (rule.value(column).isEmpty())
            value = QVariant(QMetaType(QMetaType::QString));
        else
            value = rule.value(column);
        q.bind(QStringLiteral(":v") + QString::number(i), value);
    }
    // :model appears in both statements, so it is bound once after the loop either way.
    q.bind(QStringLiteral(":model"), model);
    q.exec();
}

} // namespace

namespace {

// The configuration row and the column rule of the model, for the audit trail.
QJsonObject configurationValues(const QSqlDatabase &db, const QString &model, const QString &op)
{
    QJsonObject values;
    // The condition 1 = 1 takes the table's first row; a table with no matching row is left out of
    // the object, so two empty snapshots compare equal.
    const QJsonObject config = ReadRowValues(db, QStringLiteral("Tel_Config"), QStringLiteral("1 = 1"), {}, op);
    if (!config.isEmpty())
        values.insert(QStringLiteral("Tel_Config"), config);
    const QJsonObject rule =
        ReadRowValues(db, QStringLiteral("Tel_HuaDanRule"), QStringLiteral("PBXfst = :model"), {{QStringLiteral(":model"), model}}, op);
    if (!rule.isEmpty())
        values.insert(QStringLiteral("Tel_HuaDanRule"), rule);
    return values;
}

} // namespace

void SavePbxSettings(const QSqlDatabase &db, const PbxConfig &config, const RuleTexts *rule, int durationMethod, const AuditActor &actor)
{
    const QString op = QStringLiteral("saving the PBX configuration");
    // The before snapshot is taken inside the transaction and before the row is created, so a
    // first save audits with no Tel_Config before-value.
    Transaction tx(db, op);
    const QString model = TrimRecord(config.pbxFst);
    const QJsonObject before = configurationValues(db, model, op);
    // `morvath pbx set` on a new installation: the row is created here, with the rest.
    OpenPbxConfig(db, config.hotelNm);
    // OpenPbxConfig inserts only when the table is empty; the UPDATE then overwrites every edited
    // field either way.
    updateConfig(db, config);
    // A null rule saves only the configuration row and leaves the model's rule row as it is.
    if (rule)
        writeRule(db, model, *rule, durationMethod);
    WriteAudit(db, actor, {AuditKind::PbxSave, model, before, configurationValues(db, model, op), {}, 0});
    // Nothing is kept unless commit is reached; a DbError thrown above leaves the transaction
    // uncommitted.
    tx.commit();
}

void PostBoundFields(const QSqlDatabase &db, const PbxConfig &c, const AuditActor &actor)
{
    const QString op = QStringLiteral("storing the PBX configuration");
    Transaction tx(db, op);
    const QString model = TrimRecord(c.pbxFst);
    const QJsonObject before = configurationValues(db, model, op);
    // Only the four bound fields are updated: ports, model and mode keep their stored values. No
    // row is created here, so against an empty Tel_Config the UPDATE changes nothing.
    SqlQuery(db, QStringLiteral("UPDATE Tel_Config SET HotelNm = :hotel, HuaDanPath = :path, ComReceiveCs = :events, ListenPort = :listen"), op)
        .bind(QStringLiteral(":hotel"), c.hotelNm)
        .bind(QStringLiteral(":path"), c.huaDanPath)
        .bind(QStringLiteral(":events"), numberOrNull(c.comReceiveCs))
        .bind(QStringLiteral(":listen"), numberOrNull(c.listenPort))
        .exec();
    // Closing the screen stores these fields every time: only a real change is recorded.
    const QJsonObject after = configurationValues(db, model, op);
    // Comparing the whole snapshots also catches a change made to the row by another writer
    // between opening and closing the screen.
    if (after != before)
        WriteAudit(db, actor, {AuditKind::PbxSave, model, before, after, {}, 0});
    tx.commit();
}

QString ScreenTestLines(const CutCall &call)
{
    const QString crlf = QStringLiteral("\r\n");
    // Five labelled lines in a fixed order, each ended by CR LF, so the text itself ends with CR
    // LF.
    return u("主叫号码: ") + call.extension + crlf + u("被叫号码: ") + call.number + crlf + u("中继线号: ") + call.trunk + crlf + u("摘机时间: ")
        + call.start + crlf + u("通话时长: ") + call.duration + crlf;
}

ScreenTest RunScreenTest(const RuleTexts &rule, const QString &mode, const QString &pbxModel, const QString &sample,
                         const std::function<bool(const QString &)> &isExtension)
{
    // A sample that TrimRecord leaves empty is refused before the rule is looked at.
    if (TrimRecord(sample).isEmpty())
        return {std::nullopt, u("请输入需测试的单笔话单!")};
    // Only the number columns are tested, and only for being empty or an int; the ranges and
    // overlaps are CheckRule's, so a test can run on a rule that would not save.
    for (const QString &column : RuleColumns()) {
        if (!IsRuleNumberColumn(column))
            continue;
        const QString t = rule.value(column).trimmed();
        // Empty passes here, and ColumnRuleOf later reads it as 0.
        bool ok = t.isEmpty();
        if (!ok)
            t.toInt(&ok);
        if (!ok)
            return {std::nullopt, u("%1必须是整数!").arg(RuleColumnCaption(column))};
    }
    // The settings carry only the mode, model and rule as shown; nothing is read from the
    // database.
    ServiceSettings settings;
    settings.parseMode = mode;
    settings.pbxModel = pbxModel;
    settings.rule = ColumnRuleOf(rule);
    const RecordTrial trial = TryRecord(settings, sample, isExtension);
    // A refused record falls through to return the collector's reason alone, with no call and
    // skipped left false.
    switch (trial.outcome) {
    case RecordTrial::Outcome::Call:
        return {trial.call, ScreenTestLines(trial.call)};
    case RecordTrial::Outcome::Skipped:
        // skipped is set true only here.
        return {std::nullopt, u("跳过话单: ") + trial.reason, true};
    case RecordTrial::Outcome::Refused:
        break;
    }
    return {std::nullopt, trial.reason};
}

bool ServiceRunsHere(const QString &instanceName)
{
    // Holding the named single-instance lock is what counts as that service running on this
    // machine.
    return SingleInstance::isHeld(instanceName);
}

QString RestartNote()
{
    return u("话单采集服务或程控服务正在运行: 新的设置在它们下次启动时生效。");
}
