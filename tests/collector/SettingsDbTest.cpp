// The service settings as the collector reads them at start: Tel_Config's first row, or its
// defaults, and the column rule of the PBX model.

#include "CollectorTestSupport.h"
#include "DbSupport.h"

#include "ServiceSettings.h"
#include "TestDb.h"

namespace {

class SettingsTest : public DbTest
{
};

TEST_P(SettingsTest, AnEmptyTableGivesTheDefaultsAndNoRule)
{
    const ServiceSettings s = ReadServiceSettings(db());
    EXPECT_EQ(s.portName, U("COM1"));
    EXPECT_EQ(s.listenPort, 0);
    EXPECT_EQ(s.baudRate, 9600);
    EXPECT_EQ(s.parityIndex, 0);
    EXPECT_EQ(s.dataBitsIndex, 3);
    EXPECT_EQ(s.stopBitsIndex, 0);
    EXPECT_EQ(s.eventsPerRecord, 1);
    EXPECT_EQ(s.parseMode, QString());
    EXPECT_FALSE(s.positionMode());
    EXPECT_EQ(s.pbxModel, QString());
    EXPECT_FALSE(s.rule.has_value());
    try {
        LoadServiceSettings(db());
        FAIL() << "a missing rule must stop the start";
    } catch (const ColumnRuleMissing &e) {
        EXPECT_EQ(e.message(), U("话单取位规则未设置!"));
    }
}

TEST_P(SettingsTest, TheRowAndTheRuleOfItsModelAreRead)
{
    insertRow(db(), U("Tel_Config"),
              {{U("PBXfst"), U("TCL ")}, {U("ComNumber"), U(" COM2 ")}, {U("ListenPort"), 1025}, {U("BaudRate"), 4800}, {U("JianYWei"), 4},
               {U("ShuJWei"), 2}, {U("TingZWei"), 1}, {U("ComReceiveCs"), 2}, {U("QuWeiFs"), U("0")}},
              U("fixture"));
    ColumnRule stored = PositionExample().rule.value();
    stored.fenGeFu = U(",");
    stored.isFenGeFu = U("y");
    ColumnRule other = stored;
    other.zjhmLen = 9;
    // The model is looked up exactly as stored, trailing blank included.
    StoreColumnRule(db(), U("TCL "), stored);
    StoreColumnRule(db(), U("TCL"), other);
    // A number column left empty reads 0.
    Exec(db(), U("UPDATE Tel_HuaDanRule SET ST_y = NULL WHERE PBXfst = ?"), {U("TCL ")});
    stored.stY = 0;

    const ServiceSettings s = LoadServiceSettings(db());
    EXPECT_EQ(s.portName, U(" COM2 "));
    EXPECT_EQ(s.listenPort, 1025);
    EXPECT_EQ(s.baudRate, 4800);
    EXPECT_EQ(s.parityIndex, 4);
    EXPECT_EQ(s.dataBitsIndex, 2);
    EXPECT_EQ(s.stopBitsIndex, 1);
    EXPECT_EQ(s.eventsPerRecord, 2);
    EXPECT_EQ(s.parseMode, U("0"));
    EXPECT_EQ(s.pbxModel, U("TCL "));
    ASSERT_TRUE(s.rule.has_value());
    for (const auto &c : ColumnRule::kNumberColumns)
        EXPECT_EQ((*s.rule).*(c.member), stored.*(c.member)) << c.name;
    EXPECT_EQ(s.rule->fenGeFu, U(","));
    EXPECT_EQ(s.rule->isFenGeFu, U("y"));

    EXPECT_FALSE(ReadColumnRule(db(), U("tcl")).has_value());
    EXPECT_EQ(ReadColumnRule(db(), U("TCL"))->zjhmLen, 9);
}

TEST_P(SettingsTest, EventsPerRecordAndParseModeFallBack)
{
    insertRow(db(), U("Tel_Config"), {{U("PBXfst"), U("x")}}, U("fixture"));
    const struct
    {
        QVariant events;
        int expected;
    } events[] = {{QVariant(), 1}, {0, 1}, {-2, 1}, {3, 3}};
    for (const auto &c : events) {
        Exec(db(), U("UPDATE Tel_Config SET ComReceiveCs = ?"), {c.events.isNull() ? QVariant(QMetaType(QMetaType::Int)) : c.events});
        EXPECT_EQ(ReadServiceSettings(db()).eventsPerRecord, c.expected) << c.events.toString().toStdString();
    }
    const struct
    {
        QVariant stored;
        const char *mode;
    } modes[] = {{U("1"), "1"}, {U("0"), "0"}, {U(""), "0"}, {U("x"), "0"}, {U(" 1"), "0"}, {QVariant(QMetaType(QMetaType::Int)), "0"}};
    for (const auto &c : modes) {
        Exec(db(), U("UPDATE Tel_Config SET QuWeiFs = ?"), {c.stored});
        EXPECT_EQ(ReadServiceSettings(db()).parseMode, QString::fromLatin1(c.mode)) << c.stored.toString().toStdString();
    }
}

MORVATH_INSTANTIATE_DB_TESTS(SettingsTest);

} // namespace
