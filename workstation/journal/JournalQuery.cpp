/*
 * Turns the filter box into bound SQL conditions and reads the call table with them. The same
 * JournalCondition feeds both the footer's COUNT/SUM query and each page read, so the footer
 * always covers the whole filter and not only the fetched rows. Pages are read by keyset: each
 * read asks for rows after the last (date, time, call number) seen, in that same order. The column
 * list and the summing helpers define which fields the grid and footer use.
 */
#include "JournalQuery.h"

#include "db/Dialect.h"
#include "db/SqlQuery.h"

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

// Includes KTSN, which the grid does not show but the deletion check reads from the listed row.
const QString kColumns = QStringLiteral("HuaDId, KTSN, FenJHaoM, DianHHaoM, TongHLeiXing, TongHDate, TongHTime, TongHTimeS, HuaFei, "
                                        "YouFDHuaFei, FuWuFei, FuJiaFei, ZheKou, ZongJinE");

// A whole number of minutes as the operator may type it: digits with an optional sign, blanks
// around allowed.
std::optional<qint64> wholeMinutes(const QString &text)
{
    // The text is trimmed and parsed as base 10, so " -5 " gives -5, while "1.5", "abc" or an
    // empty text give nothing. The upper bound of 1e12 minutes is 6e13 seconds after multiplying
    // by 60, which is far within qint64.
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 minutes = t.toLongLong(&ok, 10);
    // Kept within what a duration column can compare against without overflow.
    if (!ok || minutes > 1'000'000'000'000LL || minutes < -1'000'000'000'000LL)
        return std::nullopt;
    return minutes;
}

// Values are bound in list order, which must match the order of the "?" placeholders in the
// statement.
void bindAll(SqlQuery &q, const QList<QVariant> &values)
{
    for (const QVariant &v : values)
        q.add(v);
}

} // namespace

const QList<JournalColumn> &JournalColumns()
{
    // Built once on first use. Decimals is left at -1 for text columns, 0 for the duration and 2
    // for amounts, which decides how displayText formats each cell.
    static const QList<JournalColumn> columns{
        {QStringLiteral("HuaDId"), u("话单号"), 120},
        {QStringLiteral("FenJHaoM"), u("分机号(主叫)"), 84},
        {QStringLiteral("DianHHaoM"), u("被叫号码"), 110},
        {QStringLiteral("TongHDate"), u("通话日期"), 84, kCentre},
        {QStringLiteral("TongHTime"), u("通话时间"), 70, kCentre},
        {QStringLiteral("TongHTimeS"), u("通话时长"), 64, kRight, 0},
        {QStringLiteral("HuaFei"), u("话费"), 64, kRight, 2},
        {QStringLiteral("YouFDHuaFei"), u("优惠段话费"), 76, kRight, 2},
        {QStringLiteral("ZheKou"), u("折扣"), 60, kRight, 2},
        {QStringLiteral("FuWuFei"), u("服务费"), 60, kRight, 2},
        {QStringLiteral("FuJiaFei"), u("附加费"), 60, kRight, 2},
        {QStringLiteral("ZongJinE"), u("总话费"), 70, kRight, 2},
    };
    return columns;
}

bool IsJournalAmount(const QString &field)
{
    // The discount is summed like the other amounts, while the duration column is not, so the
    // footer shows no total for it.
    static const QStringList amounts{QStringLiteral("HuaFei"),  QStringLiteral("YouFDHuaFei"), QStringLiteral("ZheKou"),
                                     QStringLiteral("FuWuFei"), QStringLiteral("FuJiaFei"),    QStringLiteral("ZongJinE")};
    return amounts.contains(field);
}

JournalFilter JournalFilter::today(const QDate &today)
{
    JournalFilter f;
    // No time bounds are set, so every call on that date matches.
    f.startDate = today;
    f.endDate = today;
    return f;
}

FilterError::FilterError(const QString &field, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_field(field)
{
}

QString FilterError::message() const
{
    return QString::fromStdString(what());
}

JournalCondition BuildJournalCondition(const JournalFilter &f)
{
    JournalCondition c;
    // Appending the piece and its value together keeps placeholders and bound values in the same
    // order.
    const auto add = [&c](const char *piece, const QVariant &value) {
        c.where += QString::fromLatin1(piece);
        c.values << value;
    };
    // Dates and times are texts "yyyy-mm-dd" and "hh:nn:ss", so that text order is time order.
    // A time range applies to the time of day on every day of the date range.
    if (f.startDate)
        add(" AND TongHDate >= ?", f.startDate->toString(QStringLiteral("yyyy-MM-dd")));
    if (f.endDate)
        add(" AND TongHDate <= ?", f.endDate->toString(QStringLiteral("yyyy-MM-dd")));
    if (f.startTime)
        add(" AND TongHTime >= ?", f.startTime->toString(QStringLiteral("HH:mm:ss")));
    if (f.endTime)
        add(" AND TongHTime <= ?", f.endTime->toString(QStringLiteral("HH:mm:ss")));
    // Extensions compare as texts: 1000 lies between 100 and 200.
    if (!f.startExtension.trimmed().isEmpty())
        add(" AND FenJHaoM >= ?", f.startExtension);
    if (!f.endExtension.trimmed().isEmpty())
        add(" AND FenJHaoM <= ?", f.endExtension);
    // A bound of "30" becomes 1800 seconds. A text that is not a whole number throws with the name
    // of the control, so the whole filter is refused rather than applied in part.
    const auto seconds = [](const QString &text, const char *field) -> QVariant {
        const auto minutes = wholeMinutes(text);
        if (!minutes)
            throw FilterError(QString::fromLatin1(field), u("通话时长请输入整数分钟!"));
        return *minutes * 60;
    };
    if (!f.startMinutes.trimmed().isEmpty())
        add(" AND TongHTimeS >= ?", seconds(f.startMinutes, "EdtStartTongHTimeS"));
    if (!f.endMinutes.trimmed().isEmpty())
        add(" AND TongHTimeS <= ?", seconds(f.endMinutes, "EdtEndTongHTimeS"));
    if (!f.numberPrefix.trimmed().isEmpty())
        add(" AND DianHHaoM LIKE ?", f.numberPrefix + QLatin1Char('%'));
    if (!f.huaDId.trimmed().isEmpty())
        add(" AND HuaDId = ?", f.huaDId);
    return c;
}

double JournalSummary::sum(const QString &field) const
{
    // A field that is not an amount gives 0, which footerText never shows because it checks
    // IsJournalAmount first.
    if (field == QLatin1String("HuaFei"))
        return huaFei;
    if (field == QLatin1String("YouFDHuaFei"))
        return youFDHuaFei;
    if (field == QLatin1String("ZheKou"))
        return zheKou;
    if (field == QLatin1String("FuWuFei"))
        return fuWuFei;
    if (field == QLatin1String("FuJiaFei"))
        return fuJiaFei;
    if (field == QLatin1String("ZongJinE"))
        return zongJinE;
    return 0;
}

void JournalSummary::add(const QSqlRecord &row, int sign)
{
    // A sign of -1 takes a row back out of the count and every sum.
    const auto v = [&row, sign](const char *field) { return sign * row.value(QString::fromLatin1(field)).toDouble(); };
    count += sign;
    huaFei += v("HuaFei");
    youFDHuaFei += v("YouFDHuaFei");
    zheKou += v("ZheKou");
    fuWuFei += v("FuWuFei");
    fuJiaFei += v("FuJiaFei");
    zongJinE += v("ZongJinE");
}

JournalSummary ReadJournalSummary(const QSqlDatabase &db, const JournalCondition &condition)
{
    // The same condition text and values as the page reads, so the count covers rows not yet
    // fetched.
    SqlQuery q(db,
               QStringLiteral("SELECT COUNT(*), SUM(HuaFei), SUM(YouFDHuaFei), SUM(ZheKou), SUM(FuWuFei), SUM(FuJiaFei), SUM(ZongJinE) "
                              "FROM Tel_LsHuaDan WHERE 1=1")
                   + condition.where,
               QStringLiteral("summing the call journal"));
    bindAll(q, condition.values);
    q.exec();
    JournalSummary s;
    if (q.nextOnly()) {
        s.count = q.value(0).toLongLong();
        s.huaFei = q.value(1).toDouble();
        s.youFDHuaFei = q.value(2).toDouble();
        s.zheKou = q.value(3).toDouble();
        s.fuWuFei = q.value(4).toDouble();
        s.fuJiaFei = q.value(5).toDouble();
        s.zongJinE = q.value(6).toDouble();
    }
    return s;
}

JournalKey JournalKey::of(const QSqlRecord &row)
{
    // Taken as texts so that comparing them matches the text order that the query's ORDER BY uses.
    return {row.value(QStringLiteral("TongHDate")).toString(), row.value(QStringLiteral("TongHTime")).toString(),
            row.value(QStringLiteral("HuaDId")).toString()};
}

QList<QSqlRecord> ReadJournalPage(const QSqlDatabase &db, const JournalCondition &condition, const std::optional<JournalKey> &after, int limit)
{
    QString rest = QStringLiteral("FROM Tel_LsHuaDan WHERE 1=1") + condition.where;
    QList<QVariant> values = condition.values;
    // Strictly after the key in (date, time, call number) order. Rows sharing the last row's date
    // and time still follow when their call number is greater, so no row is skipped or repeated at
    // a page boundary.
    if (after) {
        // The next page begins after the last row of the previous one.
        rest += QStringLiteral(" AND (TongHDate > ? OR (TongHDate = ? AND (TongHTime > ? OR (TongHTime = ? AND HuaDId > ?))))");
        // These five values go after the filter's own values because their placeholders come after
        // the filter's conditions.
        values << after->date << after->date << after->time << after->time << after->huaDId;
    }
    rest += QStringLiteral(" ORDER BY TongHDate, TongHTime, HuaDId");
    // The row limit is applied by Dialect::firstRows for this database's type.
    SqlQuery q(db, Dialect::firstRows(dbTypeOf(db), kColumns, rest, limit), QStringLiteral("reading the call journal"));
    bindAll(q, values);
    q.exec();
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.record();
    return rows;
}

std::optional<QSqlRecord> ReadJournalRow(const QSqlDatabase &db, const QString &huaDId)
{
    SqlQuery q(db, QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM Tel_LsHuaDan WHERE HuaDId = ?"), QStringLiteral("reading a call"));
    q.add(huaDId).exec();
    // Gives nothing when no call has that number.
    if (!q.nextOnly())
        return std::nullopt;
    return q.record();
}
