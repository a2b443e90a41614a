// Every preset on sample records taken from its family's public documentation: what each
// record gives (extension, number, start, seconds) or that it is skipped. The source of the
// samples is named at each family.

#include "RecordParser.h"
#include "RecordText.h"
#include "RulePresets.h"
#include "ServiceLog.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct Sample
{
    const char *preset;
    const char *record;
    // nullptr extension: the record is skipped (logged, neither posted nor kept)
    const char *extension;
    const char *number;
    const char *start;
    qint32 seconds;
};

// The records arrive at this moment; times without seconds take its 30 seconds.
const QDateTime kArrived(QDate(2026, 3, 1), QTime(12, 0, 30));

class PresetSampleTest : public testing::TestWithParam<Sample>
{
};

TEST_P(PresetSampleTest, ReadsTheDocumentedRecord)
{
    const Sample &c = GetParam();
    const RulePreset *preset = FindRulePreset(QString::fromLatin1(c.preset));
    ASSERT_NE(preset, nullptr);
    ASSERT_EQ(CheckRule(preset->rule, preset->mode == QStringLiteral("0"), preset->rule.value(QStringLiteral("SCFrom")).toInt()), std::nullopt);

    ServiceSettings settings;
    settings.parseMode = preset->mode;
    settings.pbxModel = preset->model;
    settings.rule = ColumnRuleOf(preset->rule);
    ServiceLog log;
    QList<CallToRate> posted;
    RecordParser parser(
        settings, log,
        [&](const CallToRate &call) {
            posted.append(call);
            return CollectionPoster::Result{};
        },
        {}, [] { return kArrived; });
    const ParseResult r = parser.ParseRecord(QString::fromUtf8(c.record));
    if (!c.extension) {
        EXPECT_EQ(r.outcome, ParseResult::Outcome::Skipped) << c.record;
        EXPECT_TRUE(posted.isEmpty());
        return;
    }
    ASSERT_EQ(r.outcome, ParseResult::Outcome::Posted) << c.record;
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].extension, u(c.extension));
    EXPECT_EQ(posted[0].number, u(c.number));
    EXPECT_EQ(posted[0].start, u(c.start));
    EXPECT_EQ(posted[0].duration, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetSampleTest,
    testing::Values(
        // Panasonic KX-NS1000 Feature Guide, 2.22.1 "Record Log Features", SMDR pattern A (the
        // KX-TDA100/200 Feature Guide, 1.24, prints the same): the values of the guide's sample
        // rows, in its column widths. The time is the end of the call.
        Sample{"panasonic-kx", "01/02/02 10:15AM 1200  01 1234567890123456          0'05 00:01'05 9876543210", "1200",
               "1234567890123456", "2002-01-02 10:14:25", 65},
        Sample{"panasonic-kx", "01/02/02 01:07PM 1234  01 123456XX                  0'05 00:12'05 98765", "1234", "123456XX",
               "2002-01-02 12:55:25", 725},
        Sample{"panasonic-kx", "01/02/02 10:03AM 1200  01 <I>12345678901234567890   5'15 00:00'00", nullptr, nullptr, nullptr, 0},
        Sample{"panasonic-kx", "01/02/02 01:07PM 1234  01 <D>CDE9876<I>Q COMPANY         00:01'05", nullptr, nullptr, nullptr, 0},
        Sample{"panasonic-kx", "01/02/02 01:07PM 1234     EXT1235", nullptr, nullptr, nullptr, 0},
        Sample{"panasonic-kx", "01/02/02 03:35PM 1234     Check in", nullptr, nullptr, nullptr, 0},
        Sample{"panasonic-kx", "01/02/02 03:50PM 1234     Timed Reminder/No Answer", nullptr, nullptr, nullptr, 0},
        // Avaya IP Office Manager, "SMDR Examples" (B5800 Branch Gateway Manager 10.0, 12.2).
        Sample{"avaya-ipo", "2008/06/26 10:27:44,00:00:44,4,4688,O,4207,4207,,1,1000013898,0,E4688,Joe Bloggs,E4207,John Smith,0,0,,,,,,,,,,,,,",
               "4688", "4207", "2008-06-26 10:27:44", 44},
        Sample{"avaya-ipo", "2008/10/20 06:43:58,00:00:10,21,215,O,211,211,,I,28,0,E215,Extn215,V9051,VM Channel 1,0,0,,,,,,,,,,,,,", "215",
               "211", "2008-10-20 06:43:58", 10},
        Sample{"avaya-ipo", "2008/06/28 09:28:41,00:00:00,9,8004206,I,4324,4324,,0,1000014155,0,E4324,Joe Bloggs,T9161,LINE 5.1,0,0,,,,,,,,,,,,,",
               nullptr, nullptr, nullptr, 0},
        Sample{"avaya-ipo", "2008/08/01 15:14:19,00:00:05,7,01707299900,I,403,390664,,0,1000013,0,E403,Extn403,T9001,Line 1.2,0,0,,,,,,,,,,,,,,",
               nullptr, nullptr, nullptr, 0},
        // The Delta Server's CSV file starts with the field names (IP Office 3.0 SMDR help).
        Sample{"avaya-ipo", "Call Start,Connected Time,Ring Time,Caller,Direction,Called Number,Dialled Number", nullptr, nullptr, nullptr, 0},
        // Asterisk doc/README.cdr, "Fields of the CDR in Asterisk": the documentation lists the
        // fields of Master.csv without a sample line; these lines are assembled in that order,
        // quoted as cdr_csv writes them, with a caller name holding a comma and a quote.
        Sample{"asterisk",
               "\"\",\"201\",\"013812345678\",\"from-internal\",\"\"\"Room 201, Smith\"\" <201>\",\"SIP/201-0001\",\"SIP/trunk-0002\","
               "\"Dial\",\"SIP/trunk/013812345678,60\",\"2024-05-14 09:30:00\",\"2024-05-14 09:30:05\",\"2024-05-14 09:32:46\","
               "\"166\",\"161\",\"ANSWERED\",\"DOCUMENTATION\",\"1715650200.1\",\"\"",
               "201", "013812345678", "2024-05-14 09:30:05", 161},
        Sample{"asterisk",
               "\"\",\"201\",\"013812345678\",\"from-internal\",\"\",\"SIP/201-0003\",\"\",\"Dial\",\"\",\"2024-05-14 10:00:00\",\"\","
               "\"2024-05-14 10:00:30\",\"30\",\"0\",\"NO ANSWER\",\"DOCUMENTATION\",\"1715652000.3\",\"\"",
               nullptr, nullptr, nullptr, 0},
        // FreeSWITCH Explained, Configuration / CDR, "Sample CSV CDR" (Master.csv).
        Sample{"freeswitch",
               "\"9007\",\"9007\",\"0034688886392\",\"public\",\"2014-05-29 16:59:50\",\"\",\"2014-05-29 16:59:50\",\"0\",\"0\","
               "\"NORMAL_CLEARING\",\"a5c9f6c0-e752-11e3-8bfb-65b6c3cdac7d\",\"\",\"\",\"\",\"\"",
               "9007", "0034688886392", "2014-05-29 16:59:50", 0},
        Sample{"freeswitch",
               "\"9008\",\"9008\",\"+34688886392\",\"public\",\"2014-05-29 17:01:32\",\"\",\"2014-05-29 17:01:32\",\"0\",\"0\","
               "\"NORMAL_CLEARING\",\"e29ff0ae-e752-11e3-8bff-65b6c3cdac7d\",\"\",\"\",\"\",\"\"",
               "9008", "+34688886392", "2014-05-29 17:01:32", 0},
        // mod_cdr_csv's template order with a hang-up cause other than a normal clearing.
        Sample{"freeswitch",
               "\"Room 201\",\"201\",\"013812345678\",\"default\",\"2024-05-14 10:00:00\",\"\",\"2024-05-14 10:00:30\",\"30\",\"0\","
               "\"NO_ANSWER\",\"e38cb5b0-e752-11e3-8c0b-65b6c3cdac7d\",\"\",\"\",\"\",\"\"",
               nullptr, nullptr, nullptr, 0},
        // NEC SL1000/SL1100 Features and Specifications Manual, Station Message Detail
        // Recording, "Sample SMDR Report", in the columns of its SMDR record table. December
        // lies after the arrival in March: the year before.
        Sample{"nec-sl", "POT  10:52 12/09 002  00:00:10 2001       2142623801           08754", "2001", "2142623801",
               "2025-12-09 10:52:30", 10},
        Sample{"nec-sl", "PIN  10:52 12/09 001  00:00:20 2017       2142623802           NECinfrontia", nullptr, nullptr, nullptr, 0},
        Sample{"nec-sl", "PIN  10:53 12/09 002                      2142623801           NO ANSWER", nullptr, nullptr, nullptr, 0},
        Sample{"nec-sl", "NEXT NECinfrontia Corp.", nullptr, nullptr, nullptr, 0},
        Sample{"nec-sl", "CLASS TIME    DATE  LINE DURATION STATION    DIALLED No./CLI      ACCOUNT", nullptr, nullptr, nullptr, 0},
        // HiPath 3000/5000 Service Manual, GetAccount "Data Record Structure": the table's own
        // examples ("13.09.00", "14:14:00", trunk " 1", "00:04:34") in its positions; the
        // extension and the numbers are ours. The time is the end of the call.
        Sample{"siemens-hipath", "13.09.0014:14:00  1  1   201  27400:04:340897123456                         52", "201", "0897123456",
               "2000-09-13 14:09:26", 274},
        Sample{"siemens-hipath", "13.09.0014:20:10  1  1   201   3500:00:350897654321                          1", nullptr, nullptr, nullptr, 0},
        // Administrator's Guide for Avaya MultiVantage / Communication Manager, "Call detail
        // recording", Table 33 "CDR data format TELESEER": a record in its positions (the guide
        // gives no sample line). 14:32 lies after the arrival at 12:00: the day before; the
        // duration 0122 is 0 h 12.2 min.
        Sample{"avaya-cm", "   1432012279  001013812345678     201", "201", "013812345678", "2026-02-28 14:20:18", 732},
        // The demonstration PBX, as pbxsim prints it.
        Sample{"demo", "8201 02087654321   2024/05/14 09:30:05 00:02:41", "8201", "02087654321", "2024-05-14 09:30:05", 161}),
    [](const testing::TestParamInfo<Sample> &info) {
        std::string name = info.param.preset;
        std::erase(name, '-');
        return name + "_" + std::to_string(info.index);
    });

TEST(PresetList, NamesAreUniqueAndEveryRuleIsSound)
{
    QStringList names;
    for (const RulePreset &p : RulePresets()) {
        EXPECT_FALSE(names.contains(p.name)) << p.name.toStdString();
        names << p.name;
        EXPECT_FALSE(p.model.isEmpty());
        EXPECT_LE(p.model.size(), 32);
        EXPECT_EQ(CheckRule(p.rule, p.mode == QStringLiteral("0"), p.rule.value(QStringLiteral("SCFrom")).toInt()), std::nullopt) << p.name.toStdString();
        EXPECT_EQ(p.rule.keys().size(), RuleColumns().size());
    }
    EXPECT_EQ(FindRulePreset(QStringLiteral(" Avaya-IPO ")), FindRulePreset(QStringLiteral("avaya-ipo")));
    EXPECT_EQ(FindRulePreset(QStringLiteral("nec")), nullptr);
}

} // namespace
