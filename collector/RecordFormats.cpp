/*
 * Reads the optional formats of a column rule: date-time patterns, duration texts, CSV fields,
 * dialled numbers, internal-call marks and the record filter. TimePattern::parse turns a pattern
 * into a list of tokens once, and TimePattern::read then walks those tokens over each record's
 * time text, filling in missing parts from the moment the record arrived. The other functions are
 * stateless and each works on a single item or record. CheckRuleFormats applies the same parsing
 * and lists to a rule before it is used, so any fault is reported when the rule is saved rather
 * than while records are being read.
 */
#include "RecordFormats.h"

#include <QRegularExpression>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QRegularExpression wholeMatch(const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

// Reads 1 to width digits at pos, after any blanks.
std::optional<int> readNumber(const QString &text, qsizetype &pos, int width)
{
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    int value = 0;
    int digits = 0;
    while (digits < width && pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 128) {
        value = value * 10 + (text[pos].unicode() - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

CivilDateTime civil(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    return CivilDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

} // namespace

// Twelve entries, one for each RuleFormats field in declaration order. Numeric columns (text
// false) hold the int fields.
const RuleFormats::Column RuleFormats::kColumns[12] = {
    {"TimeFormat", "varchar(32)", true},   {"TimeIsEnd", "varchar(1)", true},   {"DurationFormat", "varchar(16)", true},
    {"CsvQuoted", "varchar(1)", true},     {"SkipLines", "numeric(15,2)", false}, {"FilterField", "numeric(15,2)", false},
    {"FilterLen", "numeric(15,2)", false}, {"FilterOp", "varchar(2)", true},    {"FilterValue", "varchar(64)", true},
    {"SkipExtensions", "varchar(1)", true}, {"InternalField", "numeric(15,2)", false}, {"InternalValue", "varchar(16)", true},
};

QStringList DurationFormats()
{
    return {QStringLiteral("s"), QStringLiteral("hh:mm:ss"), QStringLiteral("hh:mm'ss"), QStringLiteral("tenths"), QStringLiteral("hmmt"),
            QStringLiteral("S=s")};
}

QStringList FilterOperators()
{
    return {QStringLiteral("="), QStringLiteral("!="), QStringLiteral("~"), QStringLiteral("!~")};
}

// Any failure sets *error, when it is given, to a message naming the pattern.
std::optional<TimePattern> TimePattern::parse(const QString &pattern, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<TimePattern> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    TimePattern p;
    // "epoch" (blanks around it allowed) stands alone and produces no tokens.
    if (pattern.trimmed() == QStringLiteral("epoch")) {
        p.m_epoch = true;
        return p;
    }
    struct Name
    {
        const char *text;
        Kind kind;
    };
    // Names are tried in this order, so "yyyy" is matched before "yy". Case matters for M and m:
    // "MM" is the month and "mm" the minute. Both "HH" and "hh" give Hour.
    static const Name names[] = {
        {"yyyy", Kind::Year4}, {"YYYY", Kind::Year4}, {"yy", Kind::Year2}, {"YY", Kind::Year2}, {"MM", Kind::Month},
        {"dd", Kind::Day},     {"DD", Kind::Day},     {"HH", Kind::Hour},  {"hh", Kind::Hour},  {"mm", Kind::Minute},
        {"ss", Kind::Second},  {"A", Kind::Marker},
    };
    QList<Kind> seen;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        // A run of blanks becomes a single Blanks token, which during read takes any number of
        // blanks, none included.
        if (c == u' ') {
            while (i < pattern.size() && pattern[i] == u' ')
                ++i;
            p.m_tokens.append({Kind::Blanks, QChar()});
            continue;
        }
        if (c.isLetter()) {
            bool found = false;
            for (const Name &n : names) {
                const QString name = QString::fromLatin1(n.text);
                if (QStringView(pattern).mid(i).startsWith(name)) {
                    Kind kind = n.kind;
                    const bool year = kind == Kind::Year4 || kind == Kind::Year2;
                    // Each kind may appear once only, and yyyy and yy together count as two years.
                    if (seen.contains(kind) || (year && (seen.contains(Kind::Year4) || seen.contains(Kind::Year2))))
                        return fail(u("时间格式'%1'中的'%2'重复").arg(pattern, name));
                    seen.append(kind);
                    p.m_tokens.append({kind, QChar()});
                    i += name.size();
                    found = true;
                    break;
                }
            }
            // A letter that starts none of the names fails, so letters cannot be used as literals.
            if (!found)
                return fail(u("时间格式'%1'中的'%2'无法识别").arg(pattern, QString(c)));
            continue;
        }
        p.m_tokens.append({Kind::Literal, c});
        ++i;
    }
    // Hour and minute are always required. Month and day must come together, and a year needs a
    // date. These rules let read dereference hour and minute without checking.
    if (!seen.contains(Kind::Hour) || !seen.contains(Kind::Minute))
        return fail(u("时间格式'%1'缺少时(HH)或分(mm)").arg(pattern));
    if (seen.contains(Kind::Month) != seen.contains(Kind::Day))
        return fail(u("时间格式'%1'的月(MM)和日(dd)须同时出现").arg(pattern));
    if ((seen.contains(Kind::Year4) || seen.contains(Kind::Year2)) && !seen.contains(Kind::Month))
        return fail(u("时间格式'%1'有年而无月日").arg(pattern));
    p.m_twelveHour = seen.contains(Kind::Marker);
    return p;
}

std::optional<CivilDateTime> TimePattern::read(const QString &text, const QDateTime &arrived) const
{
    if (m_epoch) {
        // Epoch mode accepts 1 to 12 digits with optional whitespace around them. The value is
        // taken as UTC seconds and converted to local time.
        static const QRegularExpression digits(QStringLiteral("^\\s*(\\d{1,12})\\s*$"));
        const auto m = digits.match(text);
        if (!m.hasMatch())
            return std::nullopt;
        return civil(QDateTime::fromSecsSinceEpoch(m.captured(1).toLongLong(), Qt::UTC).toLocalTime());
    }
    std::optional<int> year, month, day, hour, minute, second;
    bool twoDigitYear = false;
    std::optional<bool> pm;
    qsizetype pos = 0;
    for (const Token &t : m_tokens) {
        switch (t.kind) {
        case Kind::Blanks:
            while (pos < text.size() && text[pos] == u' ')
                ++pos;
            break;
        case Kind::Literal:
            if (pos >= text.size() || text[pos] != t.literal)
                return std::nullopt;
            ++pos;
            break;
        // The marker takes "A" or "P" in either case, optionally followed by "M".
        case Kind::Marker: {
            if (pos >= text.size())
                return std::nullopt;
            const QChar c = text[pos].toUpper();
            if (c != u'A' && c != u'P')
                return std::nullopt;
            pm = c == u'P';
            ++pos;
            if (pos < text.size() && text[pos].toUpper() == u'M')
                ++pos;
            break;
        }
        default: {
            const int width = t.kind == Kind::Year4 ? 4 : 2;
            const auto value = readNumber(text, pos, width);
            if (!value)
                return std::nullopt;
            switch (t.kind) {
            case Kind::Year4: year = value; break;
            case Kind::Year2: year = value; twoDigitYear = true; break;
            case Kind::Month: month = value; break;
            case Kind::Day: day = value; break;
            case Kind::Hour: hour = value; break;
            case Kind::Minute: minute = value; break;
            case Kind::Second: second = value; break;
            default: break;
            }
        }
        }
    }
    // Anything other than blanks left after the last token means the text does not read.
    if (!QStringView(text).mid(pos).trimmed().isEmpty())
        return std::nullopt;
    if (m_twelveHour) {
        // In 12-hour mode the hour must be between 1 and 12. 12 AM becomes 0, 12 PM stays 12, and
        // 1 PM becomes 13.
        if (!pm || *hour < 1 || *hour > 12)
            return std::nullopt;
        *hour = *hour % 12 + (*pm ? 12 : 0);
    }
    const CivilDateTime now = civil(arrived);
    // A two-digit year is of this century, unless that lies more than a year ahead.
    if (twoDigitYear)
        *year += *year + 2000 > now.year() + 1 ? 1900 : 2000;
    // Year, month and day are taken from the arrival moment when missing. Seconds default to 0, so
    // reading the same record twice gives the same call.
    const bool noDate = !month;
    const bool noYear = !year;
    int y = year.value_or(now.year());
    int mo = month.value_or(now.month());
    int d = day.value_or(now.day());
    const int s = second.value_or(0);
    if (!IsValidCivilDateTime(y, mo, d, *hour, *minute, s)) {
        // 29 February of a record without a year, arriving in a common year: the last leap year.
        if (!(noYear && !noDate && mo == 2 && d == 29))
            return std::nullopt;
        // Only a 29 February without a year gets here. The year steps back until it is a leap
        // year.
        while (!IsValidCivilDateTime(y, mo, d, *hour, *minute, s))
            --y;
    }
    CivilDateTime moment(y, mo, d, *hour, *minute, s);
    // A completed time must not lie after the arrival. A time without a date moves back one day
    // (86400 s). A date without a year moves back to the previous year in which that date is
    // valid. A time with its own year is kept even when it lies ahead.
    if (moment.secondsSinceEpoch() > now.secondsSinceEpoch()) {
        if (noDate) {
            moment = CivilDateTime::fromSeconds(moment.secondsSinceEpoch() - 86400);
        } else if (noYear) {
            do
                --y;
            while (!IsValidCivilDateTime(y, mo, d, *hour, *minute, s));
            moment = CivilDateTime(y, mo, d, *hour, *minute, s);
        }
    }
    return moment;
}

std::optional<qint64> ReadDuration(const QString &text, const QString &format)
{
    // Every format must match the whole trimmed text. For example "12abc" does not read as "s".
    const QString t = text.trimmed();
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    static const QRegularExpression colons(QStringLiteral("^(\\d{1,6}):(\\d{1,2}):(\\d{1,2})$"));
    static const QRegularExpression apostrophe(QStringLiteral("^(\\d{1,6}):(\\d{1,2})'(\\d{1,2})$"));
    if (format == QStringLiteral("s") || format == QStringLiteral("tenths")) {
        if (!digits.match(t).hasMatch())
            return std::nullopt;
        // A tenth of a minute is 6 seconds, so "15" in tenths gives 90.
        return t.toLongLong() * (format == QStringLiteral("s") ? 1 : 6);
    }
    if (format == QStringLiteral("S=s")) {
        if (!t.startsWith(QStringLiteral("S=")) || !digits.match(t.mid(2)).hasMatch())
            return std::nullopt;
        return t.mid(2).toLongLong();
    }
    if (format == QStringLiteral("hmmt")) {
        // In "hmmt" the last digit is tenths, the two before it are minutes, and the rest are
        // hours. "1234" gives 1 h, 23 min and 4 tenths, which is 3600+1380+24 = 5004. "123" has no
        // hour digits and gives 720+18 = 738.
        if (t.size() < 3 || !digits.match(t).hasMatch())
            return std::nullopt;
        const qint64 hours = t.left(t.size() - 3).toLongLong();
        const qint64 minutes = t.mid(t.size() - 3, 2).toLongLong();
        const qint64 tenths = t.right(1).toLongLong();
        if (minutes > 59)
            return std::nullopt;
        return hours * 3600 + minutes * 60 + tenths * 6;
    }
    // An unknown format reads nothing.
    const QRegularExpression *form = format == QStringLiteral("hh:mm:ss") ? &colons : format == QStringLiteral("hh:mm'ss") ? &apostrophe : nullptr;
    if (!form)
        return std::nullopt;
    const auto m = form->match(t);
    // Minutes and seconds above 59 are refused. The hour part may have up to six digits.
    if (!m.hasMatch() || m.captured(2).toInt() > 59 || m.captured(3).toInt() > 59)
        return std::nullopt;
    return m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 + m.captured(3).toLongLong();
}

// Only the first character of separator is used, with a comma when it is empty. A quote opens or
// closes quoting anywhere in a field, not just at its start, and the quotes themselves are
// dropped. For example a,"b,c",,d gives four fields: a, b,c, an empty field and d. Empty text
// gives one empty field.
QStringList SplitCsvRecord(const QString &text, const QString &separator)
{
    QStringList fields;
    const QChar sep = separator.isEmpty() ? u',' : separator[0];
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    current += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == sep) {
            fields.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    fields.append(current);
    return fields;
}

// For example "(010) 123-45" becomes "01012345".
QString DialledNumber(const QString &number)
{
    QString kept;
    kept.reserve(number.size());
    for (const QChar c : number) {
        if (c != u' ' && c != u'-' && c != u'.' && c != u'/' && c != u'(' && c != u')')
            kept += c;
    }
    return kept;
}

// No mark is set unless both the field (at least 1) and the value are given.
bool MarkedInternal(const RuleFormats &f, const QString &record, const QStringList *fields)
{
    if (f.internalField < 1 || f.internalValue.isEmpty())
        return false;
    // A field is trimmed before comparing. In position mode the characters are compared exactly,
    // and a record too short to hold the whole value does not match.
    if (fields)
        return f.internalField <= fields->size() && (*fields)[f.internalField - 1].trimmed() == f.internalValue;
    return record.mid(f.internalField - 1, f.internalValue.size()) == f.internalValue;
}

// With no filter every record is taken. A missing item is always refused when a filter is set. "~"
// and "!~" test the pattern against the whole trimmed item.
bool FilterTakes(const RuleFormats &f, const std::optional<QString> &item)
{
    if (!f.hasFilter())
        return true;
    if (!item)
        return false;
    const QString value = item->trimmed();
    if (f.filterOp == QStringLiteral("="))
        return value == f.filterValue;
    if (f.filterOp == QStringLiteral("!="))
        return value != f.filterValue;
    const bool matches = wholeMatch(f.filterValue).match(value).hasMatch();
    return f.filterOp == QStringLiteral("~") ? matches : !matches;
}

// Checks are made in this order and the first fault found is returned.
QString CheckRuleFormats(const RuleFormats &f, bool positionMode)
{
    QString why;
    if (!f.timeFormat.isEmpty() && !TimePattern::parse(f.timeFormat, &why))
        return why;
    if (!f.durationFormat.isEmpty() && !DurationFormats().contains(f.durationFormat))
        return u("通话时长格式'%1'无法识别").arg(f.durationFormat);
    if (f.skipLines < 0)
        return u("跳过的表头行数不能为负");
    if (f.csv && positionMode)
        return u("CSV字段只用于分隔符取位");
    // The internal field and value must be given together or not at all. A negative field is
    // always a fault.
    if (f.internalField < 0 || (f.internalField > 0) != !f.internalValue.isEmpty())
        return u("内部通话标记须同时给出字段(大于0)和标记值");
    if (!f.hasFilter())
        return {};
    if (!FilterOperators().contains(f.filterOp))
        return u("过滤条件'%1'无法识别").arg(f.filterOp);
    if (f.filterField < 1)
        return u("过滤字段的位置或字段号须大于0");
    if (positionMode && f.filterLen < 1)
        return u("过滤字段的长度须大于0");
    // Only the pattern operators ("~" and "!~") need a valid regular expression.
    if (f.filterOp.endsWith(u'~') && !wholeMatch(f.filterValue).isValid())
        return u("过滤模式'%1'无效: %2").arg(f.filterValue, wholeMatch(f.filterValue).errorString());
    return {};
}
