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

// Both readers are called on the empty table: ReadServiceSettings returns the defaults with no
// rule and does not throw, while LoadServiceSettings is the one that refuses to go on without a
// rule.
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
    // FAIL() returns from the test, so it is reached only if LoadServiceSettings did not throw. An
    // exception of any other type escapes the catch and fails the test too.
    try {
        LoadServiceSettings(db());
        FAIL() << "a missing rule must stop the start";
    } catch (const ColumnRuleMissing &e) {
        EXPECT_EQ(e.message(), U("话单取位规则未设置!"));
    }
}

TEST_P(SettingsTest, TheRowAndTheRuleOfItsModelAreRead)
{
    // The blanks in "TCL " and " COM2 " are kept on reading, as the checks on portName and
    // pbxModel below show. Each number column is given a distinct value so a column read into the
    // wrong member shows.
    insertRow(db(), U("Tel_Config"),
              {{U("PBXfst"), U("TCL ")}, {U("ComNumber"), U(" COM2 ")}, {U("ListenPort"), 1025}, {U("BaudRate"), 4800}, {U("JianYWei"), 4},
               {U("ShuJWei"), 2}, {U("TingZWei"), 1}, {U("ComReceiveCs"), 2}, {U("QuWeiFs"), U("0")}},
              U("fixture"));
    // Each number column of the rule holds its own value, so that a column read into another
    // member shows.
    insertRow(db(), U("Tel_HuaDanRule"),
              {{U("PBXfst"), U("TCL ")}, {U("FenGeFu"), U(",")}, {U("isFenGeFu"), U("y")},
               {U("Zjhm"), 1}, {U("ZjhmLen"), 2}, {U("Bjhm"), 3}, {U("BjhmLen"), 4}, {U("Zjx"), 5}, {U("ZjxLen"), 6},
               {U("SCFrom"), 7}, {U("SC"), 8}, {U("SCLen"), 9}, {U("SC_h"), 10}, {U("SC_hLen"), 11}, {U("SC_n"), 12},
               {U("SC_nLen"), 13}, {U("SC_s"), 14}, {U("SC_sLen"), 15}, {U("ST_y"), 16}, {U("ST_yLen"), 17}, {U("ST_m"), 18},
               {U("ST_mLen"), 19}, {U("ST_d"), 20}, {U("ST_dLen"), 21}, {U("ST_h"), 22}, {U("ST_hLen"), 23}, {U("ST_n"), 24},
               {U("ST_nLen"), 25}, {U("ST_s"), 26}, {U("ST_sLen"), 27}, {U("ED_y"), 28}, {U("ED_yLen"), 29}, {U("ED_m"), 30},
               {U("ED_mLen"), 31}, {U("ED_d"), 32}, {U("ED_dLen"), 33}, {U("ED_h"), 34}, {U("ED_hLen"), 35}, {U("ED_n"), 36},
               {U("ED_nLen"), 37}, {U("ED_s"), 38}, {U("ED_sLen"), 39}},
              U("fixture"));
    // A second rule under "TCL" with no trailing blank. Its ZjhmLen of 9 differs from the 2 of the
    // "TCL " row, so taking the wrong row would show in zjhmLen here and in the lookup at the end.
    insertRow(db(), U("Tel_HuaDanRule"), {{U("PBXfst"), U("TCL")}, {U("ZjhmLen"), 9}}, U("fixture"));
    // The model is looked up exactly as stored, trailing blank included. A number column left
    // empty reads 0.
    Exec(db(), U("UPDATE Tel_HuaDanRule SET ST_y = NULL WHERE PBXfst = ?"), {U("TCL ")});

    // LoadServiceSettings succeeds here because a rule exists under the configured model "TCL ".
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
    const ColumnRule &r = *s.rule;
    EXPECT_EQ(r.zjhm, 1);
    EXPECT_EQ(r.zjhmLen, 2);
    EXPECT_EQ(r.bjhm, 3);
    EXPECT_EQ(r.bjhmLen, 4);
    EXPECT_EQ(r.zjx, 5);
    EXPECT_EQ(r.zjxLen, 6);
    EXPECT_EQ(r.scFrom, 7);
    EXPECT_EQ(r.sc, 8);
    EXPECT_EQ(r.scLen, 9);
    EXPECT_EQ(r.scH, 10);
    EXPECT_EQ(r.scHLen, 11);
    EXPECT_EQ(r.scN, 12);
    EXPECT_EQ(r.scNLen, 13);
    EXPECT_EQ(r.scS, 14);
    EXPECT_EQ(r.scSLen, 15);
    // The only member that is not its inserted value: ST_y was set to NULL above and reads 0,
    // while its length column keeps 17.
    EXPECT_EQ(r.stY, 0);
    EXPECT_EQ(r.stYLen, 17);
    EXPECT_EQ(r.stM, 18);
    EXPECT_EQ(r.stMLen, 19);
    EXPECT_EQ(r.stD, 20);
    EXPECT_EQ(r.stDLen, 21);
    EXPECT_EQ(r.stH, 22);
    EXPECT_EQ(r.stHLen, 23);
    EXPECT_EQ(r.stN, 24);
    EXPECT_EQ(r.stNLen, 25);
    EXPECT_EQ(r.stS, 26);
    EXPECT_EQ(r.stSLen, 27);
    EXPECT_EQ(r.edY, 28);
    EXPECT_EQ(r.edYLen, 29);
    EXPECT_EQ(r.edM, 30);
    EXPECT_EQ(r.edMLen, 31);
    EXPECT_EQ(r.edD, 32);
    EXPECT_EQ(r.edDLen, 33);
    EXPECT_EQ(r.edH, 34);
    EXPECT_EQ(r.edHLen, 35);
    EXPECT_EQ(r.edN, 36);
    EXPECT_EQ(r.edNLen, 37);
    EXPECT_EQ(r.edS, 38);
    EXPECT_EQ(r.edSLen, 39);
    EXPECT_EQ(s.rule->fenGeFu, U(","));
    EXPECT_EQ(s.rule->isFenGeFu, U("y"));

    // The lookup is case-sensitive: "tcl" matches neither "TCL " nor "TCL". The exact "TCL" finds
    // the second row, with its ZjhmLen of 9.
    EXPECT_FALSE(ReadColumnRule(db(), U("tcl")).has_value());
    EXPECT_EQ(ReadColumnRule(db(), U("TCL"))->zjhmLen, 9);
}

// One Tel_Config row is inserted. It is updated column by column, and the settings are read again
// after each update.
TEST_P(SettingsTest, EventsPerRecordAndParseModeFallBack)
{
    insertRow(db(), U("Tel_Config"), {{U("PBXfst"), U("x")}}, U("fixture"));
    const struct
    {
        QVariant events;
        int expected;
    } events[] = {{QVariant(), 1}, {0, 1}, {-2, 1}, {3, 3}};
    for (const auto &c : events) {
        // A null case is bound as a null QVariant typed Int, not as the invalid QVariant() used in
        // the table.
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
