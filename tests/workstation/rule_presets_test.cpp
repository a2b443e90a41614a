// Every preset on sample records taken from its family's public documentation: what each
// record gives (extension, number, start, seconds) or that it is skipped. The source of the
// samples is named at each family.

#include "RecordParser.h"
#include "RecordText.h"
#include "RulePresets.h"
#include "ServiceLog.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include <cstdlib>
#include <optional>
#include <ctime>
#include <string>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct Sample
{
    const char *preset;
    std::string record;
    // nullptr extension: the record is skipped (logged, neither posted nor kept)
    const char *extension;
    const char *number;
    const char *start;
    qint32 seconds;
};

// The records arrive at this moment; times without seconds read as 00 seconds, whatever the
// seconds of the arrival.
const QDateTime kArrived(QDate(2026, 3, 1), QTime(12, 0, 30));

// The hotel's own extensions in these samples.
const QStringList kExtensions{QStringLiteral("201"), QStringLiteral("202"), QStringLiteral("2002")};

// The first fields of a Cisco Unified CM CDR, in the order of the "CDR field descriptions" of
// the Call Detail Records Administration Guide for Cisco Unified Communications Manager,
// Release 11.0(1) (https://pdfkiwi.com/documents/cisco-call-detail-records-field-descriptions-5e977d91d871b;
// the same order heads the CDR files of release 12.5 quoted in
// https://github.com/sipcapture/paStash/issues/70). Later fields follow these; the preset
// takes none of them.
const char *const kCucmFields[] = {
    "cdrRecordType", "globalCallID_callManagerId", "globalCallID_callId", "origLegCallIdentifier", "dateTimeOrigination",
    "origNodeId", "origSpan", "origIpAddr", "callingPartyNumber", "callingPartyUnicodeLoginUserID", "origCause_location",
    "origCause_value", "origPrecedenceLevel", "origMediaTransportAddress_IP", "origMediaTransportAddress_Port",
    "origMediaCap_payloadCapability", "origMediaCap_maxFramesPerPacket", "origMediaCap_g723BitRate", "origVideoCap_Codec",
    "origVideoCap_Bandwidth", "origVideoCap_Resolution", "origVideoTransportAddress_IP", "origVideoTransportAddress_Port",
    "origRSVPAudioStat", "origRSVPVideoStat", "destLegIdentifier", "destNodeId", "destSpan", "destIpAddr",
    "originalCalledPartyNumber", "finalCalledPartyNumber", "finalCalledPartyUnicodeLoginUserID", "destCause_location",
    "destCause_value", "destPrecedenceLevel", "destMediaTransportAddress_IP", "destMediaTransportAddress_Port",
    "destMediaCap_payloadCapability", "destMediaCap_maxFramesPerPacket", "destMediaCap_g723BitRate", "destVideoCap_Codec",
    "destVideoCap_Bandwidth", "destVideoCap_Resolution", "destVideoTransportAddress_IP", "destVideoTransportAddress_Port",
    "destRSVPAudioStat", "destRSVPVideoStat", "dateTimeConnect", "dateTimeDisconnect", "lastRedirectDn", "pkid",
    "originalCalledPartyNumberPartition", "callingPartyNumberPartition", "finalCalledPartyNumberPartition",
    "lastRedirectDnPartition", "duration", "origDeviceName", "destDeviceName",
};

// The text fields among them: the file puts them in double quotes.
bool isCucmText(const QString &name)
{
    return name.endsWith(QStringLiteral("Number")) || name.endsWith(QStringLiteral("Partition")) || name.endsWith(QStringLiteral("UserID"))
        || name.endsWith(QStringLiteral("Stat")) || name.endsWith(QStringLiteral("DeviceName")) || name == QStringLiteral("lastRedirectDn")
        || name == QStringLiteral("pkid");
}

// A CDR line with the values given by field name; every other integer is 0, every other text empty.
std::string cucmRecord(const QMap<QString, QString> &values)
{
    QStringList fields;
    for (const char *field : kCucmFields) {
        const QString name = QString::fromLatin1(field);
        const QString value = values.value(name, isCucmText(name) ? QString() : QStringLiteral("0"));
        fields << (isCucmText(name) ? QLatin1Char('"') + QString(value).replace(u("\""), u("\"\"")) + QLatin1Char('"') : value);
    }
    return fields.join(QLatin1Char(',')).toStdString();
}

// The two header lines that open every CDR file: the names, then the types.
std::string cucmHeader(bool types)
{
    QStringList fields;
    for (const char *field : kCucmFields) {
        const QString name = QString::fromLatin1(field);
        fields << QLatin1Char('"') + (types ? (isCucmText(name) ? QStringLiteral("VARCHAR(50)") : QStringLiteral("INTEGER")) : name) + QLatin1Char('"');
    }
    return fields.join(QLatin1Char(',')).toStdString();
}

class PresetSampleTest : public testing::TestWithParam<Sample>
{
public:
    // The records of a PBX that prints UTC are read in the hotel's time, here China's (UTC+8,
    // no summer time), whatever the machine's zone.
    static void SetUpTestSuite()
    {
        const char *zone = std::getenv("TZ");
        s_zone = zone ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    static void TearDownTestSuite()
    {
        if (s_zone)
            setenv("TZ", s_zone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    static inline std::optional<std::string> s_zone;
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
    parser.setExtensionCheck([](const QString &number) { return kExtensions.contains(number); });
    const ParseResult r = parser.ParseRecord(QString::fromStdString(c.record));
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
               "1234567890123456", "2002-01-02 10:13:55", 65},
        Sample{"panasonic-kx", "01/02/02 01:07PM 1234  01 123456XX                  0'05 00:12'05 98765", "1234", "123456XX",
               "2002-01-02 12:54:55", 725},
        Sample{"panasonic-kx", "01/02/02 10:03AM 1200  01 <I>12345678901234567890   5'15 00:00'00", nullptr, nullptr, nullptr, 0},
        Sample{"panasonic-kx", "01/02/02 01:07PM 1234  01 <D>CDE9876<I>Q COMPANY         00:01'05", nullptr, nullptr, nullptr, 0},
        Sample{"panasonic-kx", "01/02/02 01:07PM 1234     EXT1235", nullptr, nullptr, nullptr, 0},
        Sample{"panasonic-kx", "01/02/02 03:35PM 1234     Check in", nullptr, nullptr, nullptr, 0},
        Sample{"panasonic-kx", "01/02/02 03:50PM 1234     Timed Reminder/No Answer", nullptr, nullptr, nullptr, 0},
        // Avaya IP Office Manager, "SMDR Examples" (B5800 Branch Gateway Manager 10.0, 12.2).
        // A call between two extensions is marked internal (field 9), whatever the dialled number.
        Sample{"avaya-ipo", "2008/06/26 10:27:44,00:00:44,4,4688,O,4207,4207,,1,1000013898,0,E4688,Joe Bloggs,E4207,John Smith,0,0,,,,,,,,,,,,,",
               nullptr, nullptr, nullptr, 0},
        Sample{"avaya-ipo", "2008/06/26 10:27:44,00:00:44,4,4688,O,202,202,,0,1000013898,0,E4688,Joe Bloggs,E202,Room 202,0,0,,,,,,,,,,,,,",
               nullptr, nullptr, nullptr, 0},
        // Assembled in the same fields: an outgoing trunk call, its number printed with dashes.
        Sample{"avaya-ipo", "2014/02/20 13:30:32,00:03:46,6,203,O,9-952-474-1742,9-952-474-1742,,0,1000092,0,E203,Extn203,T9001,Line 1.1,0,0,,,,,,,,,,,,,",
               "203", "99524741742", "2014-02-20 13:30:32", 226},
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
               "201", "013812345678", "2024-05-14 09:30:00", 161},
        // The same layout: a call to another room's extension is internal; a number written
        // with dots and blanks keeps its digits and its "+".
        Sample{"asterisk",
               "\"\",\"201\",\"202\",\"from-internal\",\"\",\"SIP/201-0004\",\"SIP/202-0005\",\"Dial\",\"SIP/202,30\","
               "\"2024-05-14 11:00:00\",\"2024-05-14 11:00:04\",\"2024-05-14 11:01:04\",\"64\",\"60\",\"ANSWERED\",\"DOCUMENTATION\","
               "\"1715655600.4\",\"\"",
               nullptr, nullptr, nullptr, 0},
        Sample{"asterisk",
               "\"\",\"201\",\"+1 952.474.1742\",\"from-internal\",\"\",\"SIP/201-0006\",\"SIP/trunk-0007\",\"Dial\",\"\","
               "\"2024-05-14 12:00:00\",\"2024-05-14 12:00:09\",\"2024-05-14 12:02:09\",\"129\",\"120\",\"ANSWERED\",\"DOCUMENTATION\","
               "\"1715659200.6\",\"\"",
               "201", "+19524741742", "2024-05-14 12:00:00", 120},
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
        // mod_cdr_csv's template order: answered 7 seconds after the start, the call starts at
        // start_stamp; a call to another extension is internal; a number with dashes.
        Sample{"freeswitch",
               "\"Room 201\",\"201\",\"010-8765-4321\",\"default\",\"2024-05-14 10:00:00\",\"2024-05-14 10:00:07\",\"2024-05-14 10:01:07\","
               "\"67\",\"60\",\"NORMAL_CLEARING\",\"e38cb5b0-e752-11e3-8c0b-65b6c3cdac7e\",\"\",\"\",\"\",\"\"",
               "201", "01087654321", "2024-05-14 10:00:00", 60},
        Sample{"freeswitch",
               "\"Room 201\",\"201\",\"202\",\"default\",\"2024-05-14 10:05:00\",\"2024-05-14 10:05:03\",\"2024-05-14 10:06:03\","
               "\"63\",\"60\",\"NORMAL_CLEARING\",\"e38cb5b0-e752-11e3-8c0b-65b6c3cdac7f\",\"\",\"\",\"\",\"\"",
               nullptr, nullptr, nullptr, 0},
        // mod_cdr_csv's template order with a hang-up cause other than a normal clearing.
        Sample{"freeswitch",
               "\"Room 201\",\"201\",\"013812345678\",\"default\",\"2024-05-14 10:00:00\",\"\",\"2024-05-14 10:00:30\",\"30\",\"0\","
               "\"NO_ANSWER\",\"e38cb5b0-e752-11e3-8c0b-65b6c3cdac7d\",\"\",\"\",\"\",\"\"",
               nullptr, nullptr, nullptr, 0},
        // NEC SL1000/SL1100 Features and Specifications Manual, Station Message Detail
        // Recording, "Sample SMDR Report", in the columns of its SMDR record table. December
        // lies after the arrival in March: the year before.
        Sample{"nec-sl", "POT  10:52 12/09 002  00:00:10 2001       2142623801           08754", "2001", "2142623801",
               "2025-12-09 10:52:00", 10},
        Sample{"nec-sl", "PIN  10:52 12/09 001  00:00:20 2017       2142623802           NECinfrontia", nullptr, nullptr, nullptr, 0},
        Sample{"nec-sl", "PIN  10:53 12/09 002                      2142623801           NO ANSWER", nullptr, nullptr, nullptr, 0},
        Sample{"nec-sl", "NEXT NECinfrontia Corp.", nullptr, nullptr, nullptr, 0},
        Sample{"nec-sl", "CLASS TIME    DATE  LINE DURATION STATION    DIALLED No./CLI      ACCOUNT", nullptr, nullptr, nullptr, 0},
        // Inter-Tel 5000 Administrator Guide, issue 2.3 (2007), "SMDR Report Format" (Figure 14
        // and its field list; the Axxess Administrator's Guide of 2004, Figure 12, is the same):
        // the guide shows the layout, not a call, so these lines hold its fields in its order
        // with the number of its digit-suppression example (602-961-9000). Arrived at 12:00:30,
        // a call of 10:32 is of that day, one of 23:58 of the day before.
        // http://38.142.81.21:8001/manual/cisco/cisco-asr-5000-application-detection-and-control-administration-guide/instruction-manual-english/page-270.html
        // (pages 252-253 of the guide, filed there under a wrong name) and
        // https://www.manualsdir.com/manuals/128132/inter-tel-axxess.html?page=280
        Sample{"mitel-5000", "TLD 1001  92001 16029619000                  10:32 00:01:15 $00.25", "1001", "16029619000",
               "2026-03-01 10:32:00", 75},
        Sample{"mitel-5000", "LOC 1002  92001 9619000                      23:58 00:12:05", "1002", "9619000", "2026-02-28 23:58:00", 725},
        Sample{"mitel-5000", "O/I 1003  92002 011441234567890              11:59 00:00:40 $01.20 1234*", "1003", "011441234567890",
               "2026-03-01 11:59:00", 40},
        Sample{"mitel-5000", "IN  1001  92001 6029619000                   10:40 00:03:00", nullptr, nullptr, nullptr, 0},
        Sample{"mitel-5000", "DID 1004  92003 4000                         10:45 00:00:30", nullptr, nullptr, nullptr, 0},
        Sample{"mitel-5000", "TYP EXT#  TRUNK DIALED DIGITS                START ELAPSED  COST   ACCOUNT CODE", nullptr, nullptr, nullptr, 0},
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
        Sample{"avaya-cm", "   1432012279  001013812345678     201", "201", "013812345678", "2026-02-28 14:19:48", 732},
        Sample{"avaya-cm", "   1432012279  001202              201", nullptr, nullptr, nullptr, 0},
        // Cisco Unified CallManager 4.2(3) Call Detail Record Definition (OL-10659-01), "Outgoing
        // PSTN Calls" A and E and "Call Failures" B, in the fields of the release 11.0(1) guide
        // named above: the guide gives the numbers, causes and durations, the times are ours
        // (1593547215 is 2020-06-30 20:00:15 UTC, 04:00:15 the next morning in UTC+8). A failed
        // call has duration 0 and dateTimeConnect 0; the header lines are skipped as well.
        // http://38.142.81.21:8001/manual/cisco/callmanager-release-3-0-10/technical-information-english/page-41.html
        Sample{"cisco-cucm", cucmHeader(false), nullptr, nullptr, nullptr, 0},
        Sample{"cisco-cucm", cucmHeader(true), nullptr, nullptr, nullptr, 0},
        Sample{"cisco-cucm",
               cucmRecord({{u("cdrRecordType"), u("1")}, {u("globalCallID_callManagerId"), u("1")}, {u("globalCallID_callId"), u("28377")},
                           {u("dateTimeOrigination"), u("1593547211")}, {u("callingPartyNumber"), u("2001")},
                           {u("origCause_value"), u("16")}, {u("originalCalledPartyNumber"), u("902920262226")},
                           {u("finalCalledPartyNumber"), u("902920262226")}, {u("dateTimeConnect"), u("1593547215")},
                           {u("dateTimeDisconnect"), u("1593547275")}, {u("callingPartyNumberPartition"), u("Accounts")},
                           {u("finalCalledPartyNumberPartition"), u("PSTN")}, {u("duration"), u("60")},
                           {u("origDeviceName"), u("SEP003094C2B08A")}, {u("destDeviceName"), u("GW_PSTN")}, {u("callingPartyUnicodeLoginUserID"), u("Smith, \"J\"")}}),
               "2001", "902920262226", "2020-07-01 04:00:15", 60},
        Sample{"cisco-cucm",
               cucmRecord({{u("cdrRecordType"), u("1")}, {u("globalCallID_callId"), u("28380")}, {u("dateTimeOrigination"), u("1593550800")},
                           {u("callingPartyNumber"), u("2001")}, {u("originalCalledPartyNumber"), u("907808784185")},
                           {u("finalCalledPartyNumber"), u("907808784185")}, {u("destCause_value"), u("16")},
                           {u("dateTimeConnect"), u("1593550806")}, {u("dateTimeDisconnect"), u("1593550866")}, {u("duration"), u("60")}}),
               "2001", "907808784185", "2020-07-01 05:00:06", 60},
        Sample{"cisco-cucm",
               cucmRecord({{u("cdrRecordType"), u("1")}, {u("globalCallID_callId"), u("28381")}, {u("dateTimeOrigination"), u("1593551000")},
                           {u("callingPartyNumber"), u("2001")}, {u("originalCalledPartyNumber"), u("902920262227")},
                           {u("finalCalledPartyNumber"), u("902920262227")}, {u("destCause_value"), u("17")},
                           {u("dateTimeDisconnect"), u("1593551004")}}),
               nullptr, nullptr, nullptr, 0},
        // The demonstration PBX, as pbxsim prints it.
        Sample{"demo", "8201 02087654321   2024/05/14 09:30:05 00:02:41", "8201", "02087654321", "2024-05-14 09:30:05", 161}),
    [](const testing::TestParamInfo<Sample> &info) {
        std::string name = info.param.preset;
        std::erase(name, '-');
        return name + "_" + std::to_string(info.index);
    });

// What one parser of the preset's rule (with the columns given changed) posts for each record,
// each read at its own moment.
QList<CallToRate> postedBy(const char *presetName, const QMap<QString, QString> &changed, const QList<std::pair<QString, QDateTime>> &records)
{
    const RulePreset *preset = FindRulePreset(QString::fromLatin1(presetName));
    RuleTexts rule = preset->rule;
    for (auto it = changed.begin(); it != changed.end(); ++it)
        rule.insert(it.key(), it.value());
    ServiceSettings settings;
    settings.parseMode = preset->mode;
    settings.pbxModel = preset->model;
    settings.rule = ColumnRuleOf(rule);
    ServiceLog log;
    QList<CallToRate> posted;
    QDateTime at;
    RecordParser parser(
        settings, log,
        [&](const CallToRate &call) {
            posted.append(call);
            return CollectionPoster::Result{};
        },
        {}, [&] { return at; });
    for (const auto &[record, arrived] : records) {
        at = arrived;
        try {
            parser.ParseRecord(record);
        } catch (const RecordCutError &) {
            // not posted
        }
    }
    return posted;
}

// A record sent again is the same call, so that posting finds it journaled: times without
// seconds never take the seconds of the arrival, and a time without a date keeps its day when
// the record comes again after midnight.
TEST(PresetRecords, TheSameRecordReadAgainIsTheSameCall)
{
    const QString mitel = u("LOC 1002  92001 9619000                      23:58 00:12:05");
    const QString necLine = u("POT  10:52 12/09 002  00:00:10 2001       2142623801           08754");
    const QDateTime first(QDate(2026, 3, 1), QTime(23, 59, 7));
    const QList<CallToRate> a = postedBy("mitel-5000", {}, {{mitel, first}, {mitel, first.addSecs(12)}, {mitel, QDateTime(QDate(2026, 3, 2), QTime(0, 5, 41))}});
    ASSERT_EQ(a.size(), 3);
    for (const CallToRate &c : a)
        EXPECT_EQ(c.start, u("2026-03-01 23:58:00"));
    const QList<CallToRate> n = postedBy("nec-sl", {}, {{necLine, first}, {necLine, first.addSecs(12)}});
    ASSERT_EQ(n.size(), 2);
    EXPECT_EQ(n[0].start, n[1].start);
    EXPECT_EQ(n[0].start, u("2025-12-09 10:52:00"));

    // A fixed-column rule that takes no seconds, and one that takes no date either.
    const QString demo = u("8201 02087654321   2024/05/14 09:30:05 00:02:41");
    const QList<CallToRate> d = postedBy("demo", {{u("ST_sLen"), u("0")}}, {{demo, first}, {demo, first.addSecs(12)}});
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(d[0].start, u("2024-05-14 09:30:00"));
    EXPECT_EQ(d[1].start, d[0].start);
    const QList<CallToRate> t = postedBy("demo", {{u("ST_mLen"), u("0")}, {u("ST_dLen"), u("0")}, {u("ST_sLen"), u("0")}},
                                         {{demo, QDateTime(QDate(2026, 3, 1), QTime(9, 31, 2))}, {demo, QDateTime(QDate(2026, 3, 2), QTime(8, 0, 0))}});
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0].start, u("2026-03-01 09:30:00"));
    EXPECT_EQ(t[1].start, t[0].start);
}

// Inter-Tel and Mitel systems set to print the elapsed time in seconds write "S=226".
TEST(PresetRecords, ElapsedSecondsWrittenSEquals)
{
    const QDateTime arrived(QDate(2026, 3, 1), QTime(12, 0, 30));
    const QList<CallToRate> posted = postedBy("mitel-5000", {{u("DurationFormat"), u("S=s")}},
                                              {{u("TLD 1001  92001 16029619000                  10:32 S=226 $00.25"), arrived},
                                               {u("TLD 1001  92001 16029619000                  10:40 S=2x6 $00.25"), arrived}});
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].duration, 226);
}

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
