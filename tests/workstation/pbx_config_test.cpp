// The PBX configuration without its window: the checks before saving, the ruler's spans, the
// row created on first opening, the one-transaction save, and `morvath pbx` set, show and test
// on SQLite and PostgreSQL.

#include "Config.h"
#include "Installation.h"
#include "PbxCommands.h"
#include "PbxSettings.h"
#include "RecordCutter.h"
#include "RulePresets.h"
#include "ServiceSettings.h"
#include "SingleInstance.h"
#include "TestDb.h"
#include "WorkingContext.h"
#include "db/DbError.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

std::string s(const QString &text)
{
    return text.toStdString();
}

// The layout of the demo PBX: "8201 02087654321   2024/05/14 09:30:05 00:02:41".
RuleTexts ExampleRule()
{
    RuleTexts r = RuleCreationValues();
    const QList<std::pair<const char *, int>> values = {
        {"Zjhm", 1},  {"ZjhmLen", 4}, {"Bjhm", 6},     {"BjhmLen", 14}, {"Zjx", 0},      {"ZjxLen", 0},     {"SCFrom", 2},
        {"SC", 0},    {"SCLen", 0},   {"SC_h", 40},    {"SC_hLen", 2},  {"SC_n", 43},    {"SC_nLen", 2},    {"SC_s", 46},
        {"SC_sLen", 2}, {"ST_y", 20}, {"ST_yLen", 4},  {"ST_m", 25},    {"ST_mLen", 2},  {"ST_d", 28},      {"ST_dLen", 2},
        {"ST_h", 31}, {"ST_hLen", 2}, {"ST_n", 34},    {"ST_nLen", 2},  {"ST_s", 37},    {"ST_sLen", 2},
    };
    for (const auto &[column, value] : values)
        r.insert(QString::fromLatin1(column), QString::number(value));
    for (const char *c : {"ED_y", "ED_m", "ED_d", "ED_h", "ED_n", "ED_s"}) {
        r.insert(QString::fromLatin1(c), QStringLiteral("0"));
        r.insert(QString::fromLatin1(c) + QStringLiteral("Len"), QStringLiteral("0"));
    }
    return r;
}

const QString kRecord = QStringLiteral("8201 02087654321   2024/05/14 09:30:05 00:02:41");

// extension|number|start|end|duration
RuleTexts SeparatorRule()
{
    RuleTexts r = RuleCreationValues();
    r[QStringLiteral("ZjhmLen")] = QStringLiteral("1");
    r[QStringLiteral("BjhmLen")] = QStringLiteral("2");
    r[QStringLiteral("ST_yLen")] = QStringLiteral("3");
    r[QStringLiteral("ED_yLen")] = QStringLiteral("4");
    r[QStringLiteral("SCLen")] = QStringLiteral("5");
    return r;
}

// ---- the checks before saving ----

struct RuleCase
{
    const char *name;
    bool position;
    int method;
    QList<std::pair<const char *, const char *>> changes;
    const char *fault;  // a part of the message, or nullptr when the rule may be saved
};

class RuleCheckTest : public testing::TestWithParam<RuleCase>
{
};

TEST_P(RuleCheckTest, NamesTheFaultyField)
{
    const RuleCase &c = GetParam();
    RuleTexts rule = c.position ? ExampleRule() : SeparatorRule();
    for (const auto &[column, value] : c.changes)
        rule[QString::fromLatin1(column)] = u(value);
    const auto fault = CheckRule(rule, c.position, c.method);
    if (!c.fault) {
        EXPECT_FALSE(fault) << s(fault.value_or(QString()));
    } else {
        ASSERT_TRUE(fault);
        EXPECT_TRUE(fault->contains(u(c.fault))) << s(*fault);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RuleCheckTest,
    testing::Values(
        RuleCase{"ExampleIsSound", true, 2, {}, nullptr},
        RuleCase{"PositionNotAWholeNumber", true, 2, {{"Bjhm", "6a"}}, "被叫号码起始位"},
        RuleCase{"NegativeLength", true, 2, {{"ZjhmLen", "-4"}}, "主叫号码长度"},
        RuleCase{"DecimalPosition", true, 2, {{"ST_m", "25.5"}}, "摘机时间的月起始位"},
        RuleCase{"NumberOverlapsYear", true, 2, {{"BjhmLen", "15"}}, "摘机时间的年与被叫号码"},
        RuleCase{"RunsPastTheRecord", true, 2, {{"SC_s", "255"}}, "通话时间的秒超出"},
        RuleCase{"LastCharacterAllowed", true, 2, {{"SC_s", "254"}}, nullptr},
        // Fields the method does not take may lie anywhere: the end with method 2, the call
        // time with method 1, the duration with method 2.
        RuleCase{"UnusedEndIgnored", true, 2, {{"ED_h", "1"}, {"ED_hLen", "8"}}, nullptr},
        RuleCase{"EndOverlapsWithMethod3", true, 3, {{"ED_h", "1"}, {"ED_hLen", "8"}}, "挂机时间的时与主叫号码"},
        RuleCase{"CallTimeUnusedWithMethod1", true, 1, {{"SC", "48"}, {"SCLen", "3"}}, nullptr},
        // The start and the end may read the same date from the record.
        RuleCase{"SharedDate", true, 3,
                 {{"ED_y", "20"}, {"ED_yLen", "4"}, {"ED_m", "25"}, {"ED_mLen", "2"}, {"ED_d", "28"}, {"ED_dLen", "2"}, {"ED_h", "40"},
                  {"ED_hLen", "2"}, {"ED_n", "43"}, {"ED_nLen", "2"}, {"ED_s", "46"}, {"ED_sLen", "2"}},
                 nullptr},
        RuleCase{"NoYearMarkedWith99", true, 2, {{"ST_y", "99"}, {"ST_yLen", "99"}}, nullptr},
        RuleCase{"Only99LengthIsAYear", true, 2, {{"ST_y", "1"}, {"ST_yLen", "99"}}, "重叠"},
        RuleCase{"MethodOutOfRange", true, 4, {}, "时长计算方式"},
        RuleCase{"SeparatorIsSound", false, 1, {}, nullptr},
        RuleCase{"EmptySeparator", false, 1, {{"FenGeFu", ""}}, "分隔符不能为空"},
        RuleCase{"LongSeparator", false, 1, {{"FenGeFu", "||"}}, "分隔符"},
        RuleCase{"FieldZero", false, 1, {{"BjhmLen", "0"}}, "被叫号码的字段号"},
        RuleCase{"SameFieldTwice", false, 1, {{"SCLen", "2"}}, "通话时长/通话时间与被叫号码"},
        // Without method 3 the end is not taken: it may share the start's field.
        RuleCase{"EndOnStartField", false, 1, {{"ED_yLen", "3"}}, nullptr},
        RuleCase{"EndOnStartFieldMethod3", false, 3, {{"ED_yLen", "3"}}, "挂机时间与摘机时间"}),
    [](const testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

struct ConfigCase
{
    const char *name;
    std::function<void(PbxConfig &)> change;
    const char *fault;
};

class ConfigCheckTest : public testing::TestWithParam<ConfigCase>
{
};

TEST_P(ConfigCheckTest, NamesTheFaultyField)
{
    PbxConfig c = PbxConfigCreationValues(u("测试酒店"));
    c.quWeiFs = QStringLiteral("0");
    GetParam().change(c);
    const auto fault = CheckPbxConfig(c);
    if (!GetParam().fault) {
        EXPECT_FALSE(fault) << s(fault.value_or(QString()));
    } else {
        ASSERT_TRUE(fault);
        EXPECT_TRUE(fault->contains(u(GetParam().fault))) << s(*fault);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Config, ConfigCheckTest,
    testing::Values(ConfigCase{"CreationValues", [](PbxConfig &) {}, nullptr},
                    ConfigCase{"TcpPortZero", [](PbxConfig &c) { c.comNumber = TcpPortEntry(), c.listenPort = QStringLiteral("0"); }, "端口号"},
                    ConfigCase{"TcpPortTooHigh", [](PbxConfig &c) { c.comNumber = TcpPortEntry(), c.listenPort = QStringLiteral("65536"); }, "端口号"},
                    ConfigCase{"TcpPortTop", [](PbxConfig &c) { c.comNumber = TcpPortEntry(), c.listenPort = QStringLiteral("65535"); }, nullptr},
                    ConfigCase{"TcpPortText", [](PbxConfig &c) { c.comNumber = TcpPortEntry(), c.listenPort = QStringLiteral("90x"); }, "端口号"},
                    // Over a serial line 0 switches the answers to the PBX off.
                    ConfigCase{"SerialListenZero", [](PbxConfig &c) { c.listenPort = QStringLiteral("0"); }, nullptr},
                    ConfigCase{"DevicePath", [](PbxConfig &c) { c.comNumber = QStringLiteral("/dev/ttyUSB0"); }, nullptr},
                    ConfigCase{"UnknownPort", [](PbxConfig &c) { c.comNumber = QStringLiteral("LPT1"); }, "通讯端口"},
                    ConfigCase{"BaudText", [](PbxConfig &c) { c.baudRate = QStringLiteral("fast"); }, "波特率"},
                    ConfigCase{"ParityIndex", [](PbxConfig &c) { c.jianYWei = 5; }, "校验位"},
                    ConfigCase{"Events", [](PbxConfig &c) { c.comReceiveCs = QStringLiteral("0"); }, "COM口接收次数"},
                    ConfigCase{"NoModel", [](PbxConfig &c) { c.pbxFst = QStringLiteral("  "); }, "程控机型"},
                    ConfigCase{"ControlPort", [](PbxConfig &c) { c.conComNumber = TcpPortEntry(); }, "PMS 功能端口的通讯端口"},
                    ConfigCase{"ControlStopBits", [](PbxConfig &c) { c.conTingZWei = 3; }, "PMS 功能端口的停止位"}),
    [](const testing::TestParamInfo<ConfigCase> &info) { return std::string(info.param.name); });

// ---- the ruler ----

TEST(RulerSpans, PositionModeShowsTheFieldsTheMethodTakes)
{
    RuleTexts rule = ExampleRule();
    rule[QStringLiteral("ZjxLen")] = QStringLiteral("x");  // no whole number: no span
    const QList<RulerSpan> spans = RulerSpans(rule, true, 2, kRecord);
    QStringList names;
    for (const RulerSpan &span : spans)
        names << span.name;
    EXPECT_EQ(names, (QStringList{u("主叫"), u("被叫"), u("摘年"), u("摘月"), u("摘日"), u("摘时"), u("摘分"), u("摘秒"), u("通时"), u("通分"), u("通秒")}));
    EXPECT_EQ(spans[1].first, 6);
    EXPECT_EQ(spans[1].length, 14);
    EXPECT_FALSE(spans.last().pastEnd);
    // A shorter sample leaves the seconds of the call time hanging over its end.
    const QList<RulerSpan> shortSample = RulerSpans(rule, true, 2, kRecord.left(46));
    EXPECT_TRUE(shortSample.last().pastEnd);
    EXPECT_FALSE(shortSample[shortSample.size() - 2].pastEnd);
}

TEST(RulerSpans, SeparatorModeCoversTheNumberedFields)
{
    // Separators at the start and doubled ones make no fields, as in the collector.
    const QString sample = QStringLiteral("|8201||0208|2024-05-14 09:30:05|2024-05-14 09:32:46|161");
    const QList<SampleField> fields = SampleFields(sample, QStringLiteral("|"));
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[1].first, 8);
    EXPECT_EQ(fields[1].length, 4);
    QStringList split;
    SplitFields(split, sample, QStringLiteral("|"));
    for (int i = 0; i < fields.size(); ++i)
        EXPECT_EQ(sample.mid(fields[i].first - 1, fields[i].length), split[i]);

    RuleTexts rule = SeparatorRule();
    rule[QStringLiteral("SCLen")] = QStringLiteral("7");
    const QList<RulerSpan> spans = RulerSpans(rule, false, 1, sample);
    ASSERT_EQ(spans.size(), 4);  // the end is not taken with method 1
    EXPECT_EQ(spans[0].field, 1);
    EXPECT_EQ(spans[0].first, 2);
    EXPECT_EQ(spans[2].name, u("时长"));
    EXPECT_TRUE(spans[2].pastEnd);
}

// ---- the screen's test ----

TEST(ScreenTest, CutsTheTrimmedSampleWithTheCollectorsCode)
{
    const RuleTexts rule = ExampleRule();
    const ScreenTest t = RunScreenTest(rule, QStringLiteral("0"), u("华为C08"), QStringLiteral("  \t") + kRecord + QStringLiteral(" \r\n"));
    ASSERT_TRUE(t.call);
    EXPECT_EQ(t.message, u("主叫号码: 8201\r\n被叫号码: 02087654321\r\n中继线号: \r\n摘机时间: 2024-05-14 09:30:05\r\n通话时长: 161\r\n"));
    // The same as the collector's cutting of the same rule.
    const CutCall direct = CutForScreenTest(ColumnRuleOf(rule), QStringLiteral("0"), u("华为C08"), kRecord);
    EXPECT_EQ(t.call->number, direct.number);

    EXPECT_EQ(RunScreenTest(rule, QStringLiteral("0"), u("华为C08"), QStringLiteral(" \t ")).message, u("请输入需测试的单笔话单!"));
    RuleTexts bad = rule;
    bad[QStringLiteral("Bjhm")] = QStringLiteral("6x");
    EXPECT_TRUE(RunScreenTest(bad, QStringLiteral("0"), u("华为C08"), kRecord).message.contains(u("被叫号码起始位")));
    // Separator mode: a record of fewer than five fields is what the collector calls a format
    // error.
    const ScreenTest missing = RunScreenTest(SeparatorRule(), QStringLiteral("1"), u("华为C08"), QStringLiteral("8201|0208"));
    EXPECT_FALSE(missing.call);
    EXPECT_EQ(missing.message, u("话单格式错误!"));
}

// ---- a running service ----

// The collector's single-instance lock tells whether it runs here; a lock left by a copy that
// died does not count.
TEST(ServiceRunsHere, FollowsTheSingleInstanceLock)
{
    QTemporaryDir dir;
    qputenv("MORVATH_LOCK_DIR", dir.path().toLocal8Bit());
    const QString name = QStringLiteral("HuanDanCaiJiServer");
    EXPECT_FALSE(ServiceRunsHere(name));
    {
        SingleInstance gathren(name);
        ASSERT_TRUE(gathren.tryLock());
        EXPECT_TRUE(ServiceRunsHere(name));
        EXPECT_FALSE(ServiceRunsHere(QStringLiteral("sKestrom")));
    }
    EXPECT_FALSE(ServiceRunsHere(name));
    // A lock file whose process is gone.
    QFile stale(QDir(dir.path()).filePath(name + QStringLiteral(".lock")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(std::numeric_limits<qint32>::max()) + "\ngathren\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    EXPECT_FALSE(ServiceRunsHere(name));
    qunsetenv("MORVATH_LOCK_DIR");
}

// ---- the rows ----

class PbxRowsTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        addInstallationRows(db());
        Config::setConfigDir(testDb().configDir());
    }

    QString configValue(const char *column)
    {
        SqlQuery q(db(), QStringLiteral("SELECT %1 FROM Tel_Config").arg(QString::fromLatin1(column)), QStringLiteral("test"));
        return q.exec().next() ? q.value(0).toString() : QStringLiteral("<no row>");
    }

    int pbx(const QStringList &args)
    {
        m_out.clear();
        m_err.clear();
        QTextStream out(&m_out), err(&m_err);
        const int code = runPbx(args, out, err);
        out.flush();
        err.flush();
        return code;
    }

    QString m_out, m_err;
};

TEST_P(PbxRowsTest, FirstOpeningCreatesTheRowOnce)
{
    ASSERT_FALSE(ReadPbxConfig(db()));
    const PbxConfig c = OpenPbxConfig(db(), SystemHotelName(db()));
    EXPECT_EQ(countRows(db(), u("Tel_Config")), 1);
    const PbxConfig read = ReadPbxConfig(db()).value();
    EXPECT_EQ(read.pbxFst, u("华为C08"));
    EXPECT_EQ(read.comNumber, u("COM1"));
    EXPECT_EQ(read.listenPort, u("1025"));
    EXPECT_EQ(read.baudRate, u("9600"));
    EXPECT_EQ(ParityEntries()[read.jianYWei], u("Space"));
    EXPECT_EQ(StopBitsEntries()[read.tingZWei], u("1.5"));
    EXPECT_EQ(DataBitsEntries()[read.shuJWei], u("8"));
    EXPECT_EQ(read.hotelNm, SystemHotelName(db()));
    EXPECT_EQ(read.quWeiFs, QString());
    EXPECT_EQ(configValue("DTRState"), u("y"));
    OpenPbxConfig(db(), c.hotelNm);
    EXPECT_EQ(countRows(db(), u("Tel_Config")), 1);
}

TEST_P(PbxRowsTest, SaveWritesBothRowsOrNeither)
{
    PbxConfig c = OpenPbxConfig(db(), SystemHotelName(db()));
    c.quWeiFs = QStringLiteral("0");
    c.comNumber = TcpPortEntry();
    c.listenPort = QStringLiteral("9025");
    c.pbxFst = u("TCL ");
    const RuleTexts rule = ExampleRule();
    SavePbxSettings(db(), c, &rule, 2);
    // The model is stored trimmed in both rows, so that the collector finds its rule.
    const ServiceSettings settings = ReadServiceSettings(db());
    EXPECT_EQ(settings.pbxModel, u("TCL"));
    ASSERT_TRUE(settings.rule);
    EXPECT_EQ(settings.rule->bjhmLen, 14);
    EXPECT_EQ(settings.rule->scFrom, 2);
    EXPECT_EQ(settings.listenPort, 9025);
    EXPECT_EQ(countRows(db(), u("Tel_HuaDanRule"), {{u("PBXfst"), u("TCL")}, {u("isBackup"), u("n")}}), 1);

    // A second save updates the rule row in place.
    RuleTexts changed = rule;
    changed[QStringLiteral("ZjhmLen")] = QStringLiteral("5");
    SavePbxSettings(db(), c, &changed, 2);
    EXPECT_EQ(ReadColumnRule(db(), u("TCL"))->zjhmLen, 5);
    EXPECT_EQ(countRows(db(), u("Tel_HuaDanRule")), 1);
    // Each save is in the audit trail, the rule as it was and as it became.
    AuditFilter saves;
    saves.kind = AuditKind::PbxSave;
    const QList<AuditEntry> trail = ReadAudit(db(), saves);
    ASSERT_EQ(trail.size(), 2);
    EXPECT_EQ(trail[1].key, u("TCL"));
    EXPECT_EQ(trail[1].before.value(u("Tel_HuaDanRule")).toObject().value(u("ZjhmLen")).toVariant().toInt(), 4);
    EXPECT_EQ(trail[1].after.value(u("Tel_HuaDanRule")).toObject().value(u("ZjhmLen")).toVariant().toInt(), 5);
    EXPECT_EQ(trail[1].after.value(u("Tel_Config")).toObject().value(u("ListenPort")).toVariant().toInt(), 9025);

    // The rule row fails: the configuration row keeps what it had.
    SqlQuery(db(), QStringLiteral("test")).execDirect(QStringLiteral("ALTER TABLE Tel_HuaDanRule RENAME TO Tel_HuaDanRuleAway"));
    c.listenPort = QStringLiteral("9026");
    c.comNumber = QStringLiteral("COM3");
    EXPECT_THROW(SavePbxSettings(db(), c, &rule, 2), DbError);
    EXPECT_EQ(configValue("ListenPort"), u("9025"));
    EXPECT_EQ(configValue("ComNumber"), u("TCP/IP"));
}

// set, show and test from the command line; what the test shows is what the collector cuts.
TEST_P(PbxRowsTest, CommandSetsShowsAndTests)
{
    EXPECT_EQ(pbx({u("set"), u("port=TCP/IP"), u("listen-port=70000")}), 1);
    EXPECT_TRUE(m_err.contains(u("端口号"))) << s(m_err);
    EXPECT_EQ(countRows(db(), u("Tel_Config")), 0);

    QStringList set{u("set"), u("model=华为C08"), u("port=TCP/IP"), u("listen-port=9025"), u("parity=even"), u("stopbits=2"), u("mode=position"),
                    u("con-port=COM2"), u("con-baud=4800")};
    const RuleTexts example = ExampleRule();
    for (auto it = example.cbegin(); it != example.cend(); ++it)
        set << u("rule.") + it.key() + u("=") + it.value();
    ASSERT_EQ(pbx(set), 0) << s(m_err);
    EXPECT_EQ(configValue("JianYWei"), u("2"));
    EXPECT_EQ(configValue("TingZWei"), u("2"));
    EXPECT_EQ(configValue("QuWeiFs"), u("0"));
    EXPECT_EQ(configValue("ConBaudRate"), u("4800"));
    const ServiceSettings settings = ReadServiceSettings(db());
    ASSERT_TRUE(settings.rule);
    EXPECT_EQ(settings.listenPort, 9025);

    ASSERT_EQ(pbx({u("show")}), 0) << s(m_err);
    EXPECT_TRUE(m_out.contains(u("(JianYWei)     2 (Even)"))) << s(m_out);
    EXPECT_TRUE(m_out.contains(u("Bjhm=6"))) << s(m_out);
    EXPECT_TRUE(m_out.contains(u("按话单文件的通话时间计算"))) << s(m_out);

    ASSERT_EQ(pbx({u("test"), u("  ") + kRecord}), 0) << s(m_err);
    const CutCall cut = CutForScreenTest(*settings.rule, settings.parseMode, settings.pbxModel, kRecord);
    EXPECT_EQ(m_out, u("主叫号码: %1\n被叫号码: %2\n中继线号: \n摘机时间: %3\n通话时长: %4\n").arg(cut.extension, cut.number, cut.start, cut.duration));
    // An unsaved rule value for the test only.
    ASSERT_EQ(pbx({u("test"), kRecord, u("rule.BjhmLen=3")}), 0) << s(m_err);
    EXPECT_TRUE(m_out.contains(u("被叫号码: 020\n"))) << s(m_out);
    EXPECT_EQ(ReadColumnRule(db(), u("华为C08"))->bjhmLen, 14);

    // A rule whose fields overlap is refused, and nothing of the command is written.
    EXPECT_EQ(pbx({u("set"), u("port=COM4"), u("rule.Bjhm=3")}), 1);
    EXPECT_TRUE(m_err.contains(u("重叠"))) << s(m_err);
    EXPECT_EQ(configValue("ComNumber"), u("TCP/IP"));
    EXPECT_EQ(pbx({u("set"), u("colour=red")}), 2);
    EXPECT_EQ(pbx({u("set"), u("rule.Nothing=1")}), 2);
    EXPECT_EQ(pbx({u("test"), u(" ")}), 1);
    EXPECT_TRUE(m_err.contains(u("请输入需测试的单笔话单!")));
}

// A preset writes the model, the mode and the whole rule; the collector reads the formats back.
TEST_P(PbxRowsTest, PresetWritesTheWholeRuleWithItsFormats)
{
    ASSERT_EQ(pbx({u("preset"), u("list")}), 0) << s(m_err);
    for (const RulePreset &p : RulePresets())
        EXPECT_TRUE(m_out.contains(p.name)) << s(p.name);
    EXPECT_EQ(pbx({u("preset"), u("nec-xyz")}), 2);
    EXPECT_EQ(countRows(db(), u("Tel_Config")), 0);

    for (const char *name : {"avaya-ipo", "mitel-5000", "cisco-cucm", "panasonic-kx"}) {
        ASSERT_EQ(pbx({u("preset"), u(name)}), 0) << s(m_err) << s(m_out);
        const RulePreset &p = *FindRulePreset(u(name));
        EXPECT_EQ(configValue("PBXfst"), p.model);
        EXPECT_EQ(configValue("QuWeiFs"), p.mode);
        const ServiceSettings settings = ReadServiceSettings(db());
        ASSERT_TRUE(settings.rule);
        const ColumnRule expected = ColumnRuleOf(p.rule);
        EXPECT_EQ(settings.rule->formats, expected.formats) << name;
        EXPECT_EQ(settings.rule->zjhmLen, expected.zjhmLen);
        EXPECT_EQ(settings.rule->fenGeFu, expected.fenGeFu);
    }
    ASSERT_EQ(pbx({u("show")}), 0) << s(m_err);
    EXPECT_TRUE(m_out.contains(u("TimeFormat=MM/dd/yy hh:mmA"))) << s(m_out);

    // A pattern that does not parse is refused on save, naming the field.
    EXPECT_EQ(pbx({u("set"), u("rule.TimeFormat=MM/dd/yy qq:mm")}), 1);
    EXPECT_TRUE(m_err.contains(u("时间格式"))) << s(m_err);
    EXPECT_EQ(pbx({u("set"), u("rule.FilterOp=~"), u("rule.FilterValue=(<I>")}), 1);
    EXPECT_TRUE(m_err.contains(u("过滤模式"))) << s(m_err);
    EXPECT_EQ(ReadColumnRule(db(), FindRulePreset(u("panasonic-kx"))->model)->formats.filterValue, u("[0-9*#PF=.X-]+"));

    // pbx test does with a record what the collector does: the filter and the internal mark
    // skip (with the reason), a time the format does not read is refused as the collector
    // would keep it, the number loses its separators.
    ASSERT_EQ(pbx({u("preset"), u("avaya-ipo")}), 0) << s(m_err);
    EXPECT_EQ(pbx({u("test"), u("2008/06/26 10:27:44,00:00:44,4,4688,I,4207,4207,,0,1000013898,0")}), 0) << s(m_err);
    EXPECT_TRUE(m_out.startsWith(u("skipped: 跳过话单: 过滤字段'I'"))) << s(m_out);
    EXPECT_EQ(pbx({u("test"), u("2008/06/26 10:27:44,00:00:44,4,4688,O,4207,4207,,1,1000013898,0")}), 0) << s(m_err);
    EXPECT_TRUE(m_out.startsWith(u("skipped: "))) << s(m_out);
    EXPECT_EQ(pbx({u("test"), u("2008-06-26 10:27:44,00:00:44,4,4688,O,952-474-1742,952-474-1742,,0,1000013898,0")}), 1);
    EXPECT_TRUE(m_err.contains(u("不符合格式"))) << s(m_err);
    EXPECT_EQ(pbx({u("test"), u("2008/06/26 10:27:44,00:00:44,4,4688,O,952-474-1742,952-474-1742,,0,1000013898,0")}), 0) << s(m_err);
    EXPECT_TRUE(m_out.contains(u("被叫号码: 9524741742\n"))) << s(m_out);
    EXPECT_TRUE(m_out.contains(u("通话时长: 44\n"))) << s(m_out);
}

// A database whose rule table predates the format columns: rules read and save as before, and
// a rule that needs a format is refused instead of losing it.
TEST_P(PbxRowsTest, RuleTableWithoutFormatColumns)
{
    for (const QString &column : RuleFormatColumns()) {
        QSqlQuery drop(db());
        ASSERT_TRUE(drop.exec(u("ALTER TABLE Tel_HuaDanRule DROP COLUMN ") + column)) << s(drop.lastError().text());
    }
    ASSERT_TRUE(RuleFormatColumnsPresent(db()).isEmpty());

    QStringList set{u("set"), u("model=华为C08"), u("mode=position")};
    const RuleTexts example = ExampleRule();
    for (auto it = example.cbegin(); it != example.cend(); ++it)
        set << u("rule.") + it.key() + u("=") + it.value();
    ASSERT_EQ(pbx(set), 0) << s(m_err);
    const auto rule = ReadColumnRule(db(), u("华为C08"));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->formats, RuleFormats{});
    EXPECT_EQ(rule->bjhmLen, 14);

    EXPECT_EQ(pbx({u("set"), u("rule.DurationFormat=hh:mm:ss")}), 1);
    EXPECT_TRUE(m_err.contains(u("DurationFormat"))) << s(m_err);
}

MORVATH_INSTANTIATE_DB_TESTS(PbxRowsTest);

} // namespace
