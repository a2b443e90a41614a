#include "RulePresets.h"

#include <initializer_list>
#include <utility>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

using Values = std::initializer_list<std::pair<const char *, const char *>>;

// A rule with every number 0 and every text empty, then the values given.
RuleTexts ruleOf(Values values)
{
    RuleTexts texts;
    for (const QString &column : RuleColumns())
        texts.insert(column, IsRuleNumberColumn(column) ? QStringLiteral("0") : QString());
    for (const auto &[column, value] : values)
        texts.insert(QString::fromLatin1(column), QString::fromUtf8(value));
    return texts;
}

RulePreset preset(const char *name, const char *model, const char *mode, const char *summary, Values values)
{
    return {QString::fromLatin1(name), u(model), QString::fromLatin1(mode), u(summary), ruleOf(values)};
}

QList<RulePreset> build()
{
    return {
        // SMDR pattern A (80 columns): date 1-8 and time 10-16 (the end of the call, 12-hour,
        // no seconds), extension 18-22, trunk 24-25, dialled number 27-51, ring 53-56,
        // duration 58-65 as hh:mm'ss. Incoming calls ("<I>", "<D>"), intercom calls ("EXT...")
        // and feature lines ("Check in", "LOG IN") have no dialled digits there: skipped.
        preset("panasonic-kx", "Panasonic KX-TDA/NS", "0", "松下 KX-TDA/TDE/NS 系列 SMDR(80列,格式A)",
               {{"Zjhm", "18"}, {"ZjhmLen", "5"}, {"Bjhm", "27"}, {"BjhmLen", "25"}, {"Zjx", "24"}, {"ZjxLen", "2"},
                {"SCFrom", "1"}, {"SC", "58"}, {"SCLen", "8"}, {"ST_y", "1"}, {"ST_yLen", "16"},
                {"TimeFormat", "MM/dd/yy hh:mmA"}, {"TimeIsEnd", "y"}, {"DurationFormat", "hh:mm'ss"},
                {"FilterField", "27"}, {"FilterLen", "25"}, {"FilterOp", "~"}, {"FilterValue", "[0-9*#PF=.X-]+"}}),
        // SMDR over TCP, comma separated: 1 call start "YYYY/MM/DD HH:MM:SS", 2 connected time
        // "HH:MM:SS", 4 caller, 5 direction (I or O), 6 called number, 9 is internal (1 for a
        // call between extensions, to voicemail or a hunt group). Only outbound external calls.
        preset("avaya-ipo", "Avaya IP Office", "1", "Avaya IP Office SMDR(逗号分隔)",
               {{"FenGeFu", ","}, {"CsvQuoted", "y"}, {"ZjhmLen", "4"}, {"BjhmLen", "6"}, {"ST_yLen", "1"}, {"SCFrom", "1"},
                {"SCLen", "2"}, {"TimeFormat", "yyyy/MM/dd HH:mm:ss"}, {"DurationFormat", "hh:mm:ss"},
                {"FilterField", "5"}, {"FilterOp", "="}, {"FilterValue", "O"}, {"InternalField", "9"}, {"InternalValue", "1"},
                {"SkipExtensions", "y"}}),
        // cdr_csv Master.csv: 1 accountcode, 2 src, 3 dst, 4 dcontext, 5 clid, 6 channel,
        // 7 dstchannel, 8 lastapp, 9 lastdata, 10 start, 11 answer, 12 end, 13 duration,
        // 14 billsec, 15 disposition. Answered calls only; the call starts at start (the answer
        // time is only when it was picked up), billsec seconds. A call to another extension of
        // the hotel is internal.
        preset("asterisk", "Asterisk", "1", "Asterisk cdr_csv Master.csv",
               {{"FenGeFu", ","}, {"CsvQuoted", "y"}, {"ZjhmLen", "2"}, {"BjhmLen", "3"}, {"ST_yLen", "10"}, {"SCFrom", "1"},
                {"SCLen", "14"}, {"TimeFormat", "yyyy-MM-dd HH:mm:ss"}, {"DurationFormat", "s"},
                {"FilterField", "15"}, {"FilterOp", "="}, {"FilterValue", "ANSWERED"}, {"SkipExtensions", "y"}}),
        // mod_cdr_csv's default template: 1 caller_id_name, 2 caller_id_number,
        // 3 destination_number, 4 context, 5 start_stamp, 6 answer_stamp, 7 end_stamp,
        // 8 duration, 9 billsec, 10 hangup_cause. Normally cleared calls from start_stamp,
        // billsec seconds; a call to another extension of the hotel is internal.
        preset("freeswitch", "FreeSWITCH", "1", "FreeSWITCH mod_cdr_csv(默认模板)",
               {{"FenGeFu", ","}, {"CsvQuoted", "y"}, {"ZjhmLen", "2"}, {"BjhmLen", "3"}, {"ST_yLen", "5"}, {"SCFrom", "1"},
                {"SCLen", "9"}, {"TimeFormat", "yyyy-MM-dd HH:mm:ss"}, {"DurationFormat", "s"},
                {"FilterField", "10"}, {"FilterOp", "="}, {"FilterValue", "NORMAL_CLEARING"}, {"SkipExtensions", "y"}}),
        // SMDR, general format with the date: 1-4 class, 6-10 time "HH:MM" (the start, no
        // seconds), 12-16 date "MM/DD" (no year), 18-21 line, 23-30 duration "HH:MM:SS",
        // 32-41 station, 43-62 dialled number. Outgoing trunk calls only (POT, POTA, POTP,
        // POTW, IVOT, IVOTP); incoming calls, "NEXT" name lines and headers are skipped.
        preset("nec-sl", "NEC SL1000/SL2100", "0", "NEC SL1000/SL1100/SL2100 SMDR(含日期)",
               {{"Zjhm", "32"}, {"ZjhmLen", "10"}, {"Bjhm", "43"}, {"BjhmLen", "20"}, {"Zjx", "18"}, {"ZjxLen", "4"},
                {"SCFrom", "1"}, {"SC", "23"}, {"SCLen", "8"}, {"ST_y", "6"}, {"ST_yLen", "11"},
                {"TimeFormat", "HH:mm MM/dd"}, {"DurationFormat", "hh:mm:ss"},
                {"FilterField", "1"}, {"FilterLen", "5"}, {"FilterOp", "~"}, {"FilterValue", "POT[APW]?|IVOTP?"}}),
        // Inter-Tel 5000 / Mitel 5000 SMDR, one line per call, its fields apart by blanks: TYP
        // (call type), EXT#, TRUNK, DIALED DIGITS, START ("HH:MM", 24-hour), ELAPSED
        // ("HH:MM:SS"), COST, ACCOUNT CODE. No date at all: the call is of the day it arrived,
        // or of the day before when its time lies after the arrival. Outgoing call types only
        // (000 free, LOC local, TLC toll local, TLD toll long distance, O/I or OP and INT
        // operator and international); incoming (IN, DID), DISA, conference and network
        // records and the heading line are skipped. With the option that prints the elapsed
        // time as "S=seconds" (S=226), set the duration format to S=s.
        preset("mitel-5000", "Mitel 5000", "1", "Mitel 5000 / Inter-Tel SMDR(空格分隔,无日期)",
               {{"FenGeFu", " "}, {"isFenGeFu", "n"}, {"ZjhmLen", "2"}, {"BjhmLen", "4"}, {"ST_yLen", "5"}, {"SCFrom", "1"},
                {"SCLen", "6"}, {"TimeFormat", "HH:mm"}, {"DurationFormat", "hh:mm:ss"},
                {"FilterField", "1"}, {"FilterOp", "~"}, {"FilterValue", "000|LOC|TLC|TLD|O/I|OP|INT"}}),
        // GetAccount data record: 1-8 date "DD.MM.YY" and 9-16 time "hh:mm:ss" of the call's
        // end, 17-19 trunk, 23-28 extension, 29-33 duration in seconds, 42-66 number, 78 call
        // type (1 incoming, 2 outgoing). Outgoing calls only.
        preset("siemens-hipath", "Siemens HiPath 3000/5000", "0", "西门子 HiPath 3000/5000 GetAccount 话单",
               {{"Zjhm", "23"}, {"ZjhmLen", "6"}, {"Bjhm", "42"}, {"BjhmLen", "25"}, {"Zjx", "17"}, {"ZjxLen", "3"},
                {"SCFrom", "1"}, {"SC", "29"}, {"SCLen", "5"}, {"ST_y", "1"}, {"ST_yLen", "16"},
                {"TimeFormat", "dd.MM.yyHH:mm:ss"}, {"TimeIsEnd", "y"}, {"DurationFormat", "s"},
                {"FilterField", "78"}, {"FilterLen", "1"}, {"FilterOp", "="}, {"FilterValue", "2"}}),
        // CDR format "TELESEER": 4-5 hours and 6-7 minutes of the time the call ended (no date,
        // no seconds), 8-11 duration as hours, minutes and tenths of a minute, 12 condition
        // code, 19-33 dialled number, 34-38 calling number. No direction filter: the guide's
        // table names no field for it (set one on the condition code where the site needs it);
        // calls to the hotel's own extensions are skipped as internal.
        preset("avaya-cm", "Avaya Communication Manager", "0", "Avaya Communication Manager CDR(TELESEER 格式)",
               {{"Zjhm", "34"}, {"ZjhmLen", "5"}, {"Bjhm", "19"}, {"BjhmLen", "15"}, {"SCFrom", "1"}, {"SC", "8"}, {"SCLen", "4"},
                {"ST_y", "4"}, {"ST_yLen", "4"}, {"TimeFormat", "HHmm"}, {"TimeIsEnd", "y"}, {"DurationFormat", "hmmt"},
                {"SkipExtensions", "y"}}),
        // Cisco Unified CM CDR flat file: comma separated, texts in double quotes, every file
        // opening with two header lines (the field names, then their types). Fields by number:
        // 9 callingPartyNumber, 31 finalCalledPartyNumber (the number the call reached after
        // forwarding and translation), 48 dateTimeConnect, 56 duration (seconds from connect to
        // disconnect). Times are seconds since 1970 in UTC, read in local time. A call that
        // never connected has dateTimeConnect 0, and the header lines have names there: the
        // filter skips both wherever they come, so no line count is skipped at the start (a
        // service started in the middle of a stream would lose calls that way). A call to
        // another phone of the hotel connects too: internal.
        preset("cisco-cucm", "Cisco Unified CM", "1", "Cisco Unified CM CDR 文件(CSV,UTC秒)",
               {{"FenGeFu", ","}, {"CsvQuoted", "y"}, {"ZjhmLen", "9"}, {"BjhmLen", "31"}, {"ST_yLen", "48"}, {"SCFrom", "1"},
                {"SCLen", "56"}, {"TimeFormat", "epoch"}, {"DurationFormat", "s"},
                {"FilterField", "48"}, {"FilterOp", "~"}, {"FilterValue", "[1-9][0-9]*"}, {"SkipExtensions", "y"}}),
        // The demonstration PBX (pbxsim): "8201 02087654321   2024/05/14 09:30:05 00:02:41".
        preset("demo", "华为C08", "0", "演示程控机(pbxsim)的固定列话单",
               {{"Zjhm", "1"}, {"ZjhmLen", "4"}, {"Bjhm", "6"}, {"BjhmLen", "14"}, {"SCFrom", "2"},
                {"SC_h", "40"}, {"SC_hLen", "2"}, {"SC_n", "43"}, {"SC_nLen", "2"}, {"SC_s", "46"}, {"SC_sLen", "2"},
                {"ST_y", "20"}, {"ST_yLen", "4"}, {"ST_m", "25"}, {"ST_mLen", "2"}, {"ST_d", "28"}, {"ST_dLen", "2"},
                {"ST_h", "31"}, {"ST_hLen", "2"}, {"ST_n", "34"}, {"ST_nLen", "2"}, {"ST_s", "37"}, {"ST_sLen", "2"},
                {"FenGeFu", "|"}, {"isFenGeFu", "n"}}),
    };
}

} // namespace

const QList<RulePreset> &RulePresets()
{
    static const QList<RulePreset> presets = build();
    return presets;
}

const RulePreset *FindRulePreset(const QString &name)
{
    for (const RulePreset &p : RulePresets()) {
        if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}
