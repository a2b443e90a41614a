/*
 * Cuts one PBX call record into a CutCall by following a ColumnRule, either at character positions
 * or by numbered fields. Both paths read the extension, the number, the start, the end and the
 * duration. The times are either assembled from separate date and time parts or read through the
 * rule's formats in applyFormats, which also derives a missing time or duration from the others.
 * With CutPurpose::Service, a malformed part throws RecordCutError. For a screen test,
 * CutByPosition swallows cut errors and returns what was cut so far.
 */
#include "RecordCutter.h"

#include "CivilTime.h"
#include "RecordChecks.h"
#include "Rating.h"
#include "RecordText.h"
#include "WorkingContext.h"

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Items are trimmed as they are cut, so surrounding blanks never reach the date and number
// readers.
QString cutTrim(const QString &text, int p, int n)
{
    return TrimRecord(Cut(text, p, n));
}

struct DateParts
{
    int y, yLen, m, mLen, d, dLen, h, hLen, n, nLen, s, sLen;
};

// A PBX that prints the year with two digits ("24/05/14") means the year within fifty years
// of today; any other year text stays as cut.
QString fullYear(const QString &year, const QDateTime &now)
{
    // Only a year of exactly two digits is widened; any other year text is returned unchanged.
    if (year.size() != 2 || !year[0].isDigit() || !year[1].isDigit())
        return year;
    const int current = now.date().year();
    // The two digits join the current century and then move by a century so the year lies within
    // (current-50, current+50]. With a current year ending in 24, the digits 95 first give the
    // century's 95, which is more than 50 ahead, so 100 is taken off.
    int full = current - current % 100 + year.toInt();
    if (full > current + 50)
        full -= 100;
    else if (full <= current - 50)
        full += 100;
    return QString::number(full);
}

// Year, month, day, hour, minute and second joined as "y-m-d h:n:s"; year cut unless both
// of its columns are 99, which means the record has no year. A rule that takes no seconds
// (length 0) reads them as 00, and one that takes no month and day gives the date of arrival,
// or the day before when the time lies after the arrival: the same record read again is then
// the same call, and is never charged twice.
QString joinDateTime(const QString &record, const DateParts &p, const QDateTime &now)
{
    const QString hour = cutTrim(record, p.h, p.hLen);
    const QString minute = cutTrim(record, p.n, p.nLen);
    // Only a rule that takes the hour and the minute takes a time at all.
    const bool time = p.hLen > 0 && p.nLen > 0;
    // Seconds are cut when the rule gives them a length or takes no time at all. A rule with hour
    // and minute but no seconds gets 00.
    const QString second = p.sLen > 0 || !time ? cutTrim(record, p.s, p.sLen) : QStringLiteral("00");
    if (time && p.mLen <= 0 && p.dLen <= 0) {
        const QString time = hour + u':' + minute + u':' + second;
        QDate date = now.date();
        const auto at = ParseCivilDateTime(QString(date.toString(QStringLiteral("yyyy-MM-dd ")) + time), DateTimeForm::Loose);
        // Arriving at 00:05, a record printed 23:58 lies later in the day than the arrival and is
        // dated the day before, while 00:03 keeps today. An unparsable time also keeps today.
        if (at && at->secondOfDay() > now.time().msecsSinceStartOfDay() / 1000)
            date = date.addDays(-1);
        return date.toString(QStringLiteral("yyyy-MM-dd ")) + time;
    }
    // A year position of 99 with length 99 means the record has no year, so the arrival's year is
    // used.
    const QString year = p.y == 99 && p.yLen == 99 ? now.toString(QStringLiteral("yyyy")) : fullYear(cutTrim(record, p.y, p.yLen), now);
    return year + u'-' + cutTrim(record, p.m, p.mLen) + u'-' + cutTrim(record, p.d, p.dLen) + u' ' + hour + u':' + minute + u':' + second;
}

std::optional<CivilDateTime> readDateTime(const QString &text)
{
    return ParseCivilDateTime(text, DateTimeForm::Loose);
}

qint32 callTimePart(const QString &part)
{
    const auto value = ReadRecordNumber(part);
    // A part that ReadRecordNumber cannot read is a cut error, not zero.
    if (!value)
        throw RecordCutError(u("通话时间'") + part + u("'不是有效的整数"));
    return *value;
}

QString callTimeSeconds(const QString &h, const QString &m, const QString &s)
{
    const qint64 hours = callTimePart(h);
    const qint64 minutes = callTimePart(m);
    const qint64 seconds = callTimePart(s);
    if (const auto refused = CallTimePartsRefusal(hours, minutes, seconds))
        throw RecordCutError(*refused);
    // The range check comes first, so 00:60:00 is refused rather than counted. For example, 01, 02
    // and 03 give 3723 seconds.
    return QString::number(hours * 3600 + minutes * 60 + seconds);
}

QString secondsBetween(const QString &start, const QString &end)
{
    const auto a = readDateTime(start);
    if (!a)
        throw RecordCutError(u("摘机时间'") + start + u("'不是有效的日期时间"));
    const auto b = readDateTime(end);
    if (!b)
        throw RecordCutError(u("挂机时间'") + end + u("'不是有效的日期时间"));
    // Taking the absolute difference means an end printed before its start still gives a positive
    // duration.
    return QString::number(qAbs(b->secondsSinceEpoch() - a->secondsSinceEpoch()));
}

QString field(const QStringList &fields, int number, const char *what)
{
    // Field numbers are one-based. Zero, or a number past the last field, throws with both numbers
    // in the reason.
    if (number < 1 || number > fields.size())
        throw RecordCutError(u("%1的字段号%2超出话单的字段数%3").arg(u(what)).arg(number).arg(fields.size()));
    return fields[number - 1];
}

QString afterEquals(const QString &value)
{
    const qsizetype at = value.indexOf(u'=');
    // Returns the text after the first =, or the whole value when it has no =.
    return at < 0 ? value : value.mid(at + 1);
}

// The time and duration of a call read through the rule's formats. printed is the time item;
// end the end item when the rule has one; durationText the duration item when the rule has a
// duration format. Without a time format, start and end are the texts the rule assembled.
void applyFormats(CutCall &call, const ColumnRule &r, const QString &printed, const std::optional<QString> &endText,
                  const QString &durationText, const QDateTime &now, bool service)
{
    const RuleFormats &f = r.formats;
    std::optional<CivilDateTime> start, end;
    if (!f.timeFormat.isEmpty()) {
        const auto pattern = TimePattern::parse(f.timeFormat);
        if (!pattern)
            throw RecordCutError(u("时间格式'") + f.timeFormat + u("'无效"));
        const auto at = pattern->read(printed, now);
        // In a screen test an unreadable time stops here: start keeps the printed text, the
        // duration stays as cut and no end is derived.
        if (!at) {
            if (service)
                throw RecordCutError(u("时间'") + printed + u("'不符合格式'") + f.timeFormat + u("'"));
            call.start = printed;
            return;
        }
        (f.timeIsEnd ? end : start) = at;
        // A separate end item is read only when the printed time is the start. In a screen test an
        // unreadable end is left empty and then derived from start and duration.
        if (endText && !f.timeIsEnd) {
            end = pattern->read(*endText, now);
            if (!end && service)
                throw RecordCutError(u("挂机时间'") + *endText + u("'不符合格式'") + f.timeFormat + u("'"));
        }
    } else {
        start = readDateTime(call.start);
        end = readDateTime(call.end);
    }

    qint64 seconds = 0;
    if (!f.durationFormat.isEmpty()) {
        const auto read = ReadDuration(durationText, f.durationFormat);
        if (!read)
            throw RecordCutError(u("通话时长'") + durationText + u("'不符合格式'") + f.durationFormat + u("'"));
        seconds = *read;
    } else if (r.scFrom == 3) {
        if (!start || !end)
            throw RecordCutError(u("摘机时间'") + call.start + u("'或挂机时间'") + call.end + u("'不是有效的日期时间"));
        seconds = qAbs(end->secondsSinceEpoch() - start->secondsSinceEpoch());
    } else {
        seconds = DurationFromRecordText(call.duration);
    }
    call.duration = QString::number(seconds);
    // Without a time format, the start and end texts stay as assembled and only the duration is
    // replaced.
    if (f.timeFormat.isEmpty())
        return;
    // An end at 10:00:30 with 90 seconds gives a start at 09:59:00.
    if (!start && end)
        start = CivilDateTime::fromSeconds(end->secondsSinceEpoch() - seconds);
    if (!end && start)
        end = CivilDateTime::fromSeconds(start->secondsSinceEpoch() + seconds);
    // A side that neither parsed nor could be derived becomes empty.
    call.start = start ? start->text() : QString();
    call.end = end ? end->text() : QString();
}

bool usesFormats(const ColumnRule &r)
{
    return !r.formats.timeFormat.isEmpty() || !r.formats.durationFormat.isEmpty();
}

} // namespace

bool IsTclModel(const QString &pbxModel)
{
    // The model tests compare the trimmed model text with a fixed name, so surrounding blanks are
    // ignored but case is not.
    return TrimRecord(pbxModel) == QStringLiteral("TCL");
}

bool IsFujitsuModel(const QString &pbxModel)
{
    return TrimRecord(pbxModel) == u("富士通HMSI_V51");
}

QString BlankTclFillers(const QString &record)
{
    QString text = record;
    // Every capital F becomes a space across the whole record, so the positions stay where they
    // were and cutTrim removes the blanks.
    text.replace(QLatin1Char('F'), QLatin1Char(' '));
    return text;
}

QString DateTimeText(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

CutCall CutByPosition(const ColumnRule &r, const QString &record, const QDateTime &now, CutPurpose purpose)
{
    const bool service = purpose == CutPurpose::Service;
    CutCall call;
    // Cut errors leave this block only for the service. A screen test gets back the items cut
    // before the error.
    try {
        call.extension = cutTrim(record, r.zjhm, r.zjhmLen);
        call.number = cutTrim(record, r.bjhm, r.bjhmLen);
        call.trunk = cutTrim(record, r.zjx, r.zjxLen);
        if (!r.formats.timeFormat.isEmpty()) {
            // One time item: the start (or the end) as the pattern prints it, in ST_y for ST_yLen
            // characters; an end item in ED_y/ED_yLen when the rule has one.
            if (r.scFrom == 2)
                call.duration = callTimeSeconds(Cut(record, r.scH, r.scHLen), Cut(record, r.scN, r.scNLen), Cut(record, r.scS, r.scSLen));
            else if (r.scFrom == 1)
                call.duration = cutTrim(record, r.sc, r.scLen);
            const std::optional<QString> end = r.edYLen > 0 ? std::optional(cutTrim(record, r.edY, r.edYLen)) : std::nullopt;
            applyFormats(call, r, cutTrim(record, r.stY, r.stYLen), end, cutTrim(record, r.sc, r.scLen), now, service);
            return call;
        }
        call.start = joinDateTime(record, {r.stY, r.stYLen, r.stM, r.stMLen, r.stD, r.stDLen, r.stH, r.stHLen, r.stN, r.stNLen, r.stS, r.stSLen}, now);
        // The service never keeps an unreadable start or end; it takes the arrival time instead,
        // so mode 3 below has two readable times.
        if (service && !readDateTime(call.start))
            call.start = DateTimeText(now);
        call.end = joinDateTime(record, {r.edY, r.edYLen, r.edM, r.edMLen, r.edD, r.edDLen, r.edH, r.edHLen, r.edN, r.edNLen, r.edS, r.edSLen}, now);
        if (service && !readDateTime(call.end))
            call.end = DateTimeText(now);
        if (!r.formats.durationFormat.isEmpty()) {
            applyFormats(call, r, call.start, call.end, cutTrim(record, r.sc, r.scLen), now, service);
            return call;
        }
        // Mode 3 uses the start and end as possibly replaced above, while any other mode assigns
        // no duration.
        switch (r.scFrom) {
        case 1:
            call.duration = cutTrim(record, r.sc, r.scLen);
            break;
        case 2:
            call.duration = callTimeSeconds(Cut(record, r.scH, r.scHLen), Cut(record, r.scN, r.scNLen), Cut(record, r.scS, r.scSLen));
            break;
        case 3:
            call.duration = secondsBetween(call.start, call.end);
            break;
        default:
            break;
        }
    } catch (const RecordCutError &) {
        if (service)
            throw;
    }
    return call;
}

CutCall CutByFields(const ColumnRule &r, const QStringList &fields, CutPurpose purpose, const QDateTime &arrived)
{
    const bool service = purpose == CutPurpose::Service;
    CutCall call;
    if (usesFormats(r)) {
        // Without an arrival time, the current clock supplies the date that the time patterns
        // need.
        const QDateTime now = arrived.isValid() ? arrived : QDateTime::currentDateTime();
        // In field mode the rule's ...Len members hold one-based field numbers, not lengths.
        call.extension = TrimRecord(field(fields, r.zjhmLen, "主叫号码"));
        call.number = TrimRecord(field(fields, r.bjhmLen, "被叫号码"));
        call.start = TrimRecord(field(fields, r.stYLen, "摘机时间"));
        // With a time format the end field is optional: the end follows from start and duration.
        const std::optional<QString> end = r.edYLen > 0 ? std::optional(TrimRecord(field(fields, r.edYLen, "挂机时间"))) : std::nullopt;
        call.end = end.value_or(QString());
        // A duration field is required only when a duration format or mode 1 or 2 will read it.
        const bool durationItem = !r.formats.durationFormat.isEmpty() || r.scFrom == 1 || r.scFrom == 2;
        call.duration = durationItem ? TrimRecord(field(fields, r.scLen, "通话时长")) : QString();
        // For the service with isFenGeFu y, each item keeps only what follows its first =, so a
        // field a=8001 gives 8001.
        if (service && r.isFenGeFu == QStringLiteral("y")) {
            for (QString *value : {&call.extension, &call.number, &call.start, &call.end, &call.duration})
                *value = afterEquals(*value);
        }
        if (r.formats.durationFormat.isEmpty() && r.scFrom == 2)
            call.duration = callTimeSeconds(Cut(call.duration, 1, 2), Cut(call.duration, 4, 2), Cut(call.duration, 6, 2));
        applyFormats(call, r, call.start, end ? std::optional(call.end) : std::nullopt, call.duration, now, service);
        return call;
    }
    call.extension = TrimRecord(field(fields, r.zjhmLen, "主叫号码"));
    call.number = TrimRecord(field(fields, r.bjhmLen, "被叫号码"));
    call.start = TrimRecord(field(fields, r.stYLen, "摘机时间"));
    // Without formats every field must exist, the end included, or field throws.
    call.end = TrimRecord(field(fields, r.edYLen, "挂机时间"));
    const QString durationField = field(fields, r.scLen, "通话时长");
    call.duration = TrimRecord(durationField);
    if (service && r.isFenGeFu == QStringLiteral("y")) {
        for (QString *value : {&call.extension, &call.number, &call.start, &call.end, &call.duration})
            *value = afterEquals(*value);
    }
    switch (r.scFrom) {
    case 2: {
        // The PBX writes hh:nnss here: the seconds start right after the minutes.
        const QString value = service ? call.duration : durationField;
        call.duration = callTimeSeconds(Cut(value, 1, 2), Cut(value, 4, 2), Cut(value, 6, 2));
        break;
    }
    case 3:
        call.duration = secondsBetween(call.start, call.end);
        break;
    default:
        break;
    }
    return call;
}

CutCall CutForScreenTest(const ColumnRule &rule, const QString &parseMode, const QString &pbxModel, const QString &line)
{
    QString text = TrimRecord(line);
    // Parse mode 0 cuts by position. Any other mode splits the line into fields, by the CSV rules
    // or plainly on fenGeFu.
    if (parseMode == QStringLiteral("0")) {
        if (IsTclModel(pbxModel))
            text = BlankTclFillers(text);
        return CutByPosition(rule, text, QDateTime::currentDateTime(), CutPurpose::ScreenTest);
    }
    QStringList fields;
    if (rule.formats.csv)
        fields = SplitCsvRecord(text, rule.fenGeFu);
    else
        SplitFields(fields, text, rule.fenGeFu);
    return CutByFields(rule, fields, CutPurpose::ScreenTest, QDateTime::currentDateTime());
}
