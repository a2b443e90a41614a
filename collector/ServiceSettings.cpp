/*
 * Reads the service's configuration from the database: Tel_Config's first row, the column rule of
 * its PBX model from Tel_HuaDanRule, and whichever optional format columns that table has.
 * ReadServiceSettings calls ReadColumnRule, which fills the 39 number members through the
 * kNumberColumns member-pointer table and then calls ReadRuleFormats; that function asks
 * RuleFormatColumnsPresent which format columns exist before selecting them. Every number goes
 * through ReadIntColumn, so a null or unreadable value becomes 0. LoadServiceSettings adds the
 * requirement that a rule exists.
 */
#include "ServiceSettings.h"

#include "Config.h"
#include "db/SqlQuery.h"

#include <QSqlRecord>

#include <cmath>
#include <limits>

// Each name is both the column selected and the key read back, and the member pointer lets one
// loop fill every field. A new column needs an entry here, its member and a larger array size.
const ColumnRule::NumberColumn ColumnRule::kNumberColumns[39] = {
    {"Zjhm", &ColumnRule::zjhm},     {"ZjhmLen", &ColumnRule::zjhmLen}, {"Bjhm", &ColumnRule::bjhm},
    {"BjhmLen", &ColumnRule::bjhmLen}, {"Zjx", &ColumnRule::zjx},       {"ZjxLen", &ColumnRule::zjxLen},
    {"SCFrom", &ColumnRule::scFrom}, {"SC", &ColumnRule::sc},           {"SCLen", &ColumnRule::scLen},
    {"SC_h", &ColumnRule::scH},      {"SC_hLen", &ColumnRule::scHLen},  {"SC_n", &ColumnRule::scN},
    {"SC_nLen", &ColumnRule::scNLen}, {"SC_s", &ColumnRule::scS},       {"SC_sLen", &ColumnRule::scSLen},
    {"ST_y", &ColumnRule::stY},      {"ST_yLen", &ColumnRule::stYLen},  {"ST_m", &ColumnRule::stM},
    {"ST_mLen", &ColumnRule::stMLen}, {"ST_d", &ColumnRule::stD},       {"ST_dLen", &ColumnRule::stDLen},
    {"ST_h", &ColumnRule::stH},      {"ST_hLen", &ColumnRule::stHLen},  {"ST_n", &ColumnRule::stN},
    {"ST_nLen", &ColumnRule::stNLen}, {"ST_s", &ColumnRule::stS},       {"ST_sLen", &ColumnRule::stSLen},
    {"ED_y", &ColumnRule::edY},      {"ED_yLen", &ColumnRule::edYLen},  {"ED_m", &ColumnRule::edM},
    {"ED_mLen", &ColumnRule::edMLen}, {"ED_d", &ColumnRule::edD},       {"ED_dLen", &ColumnRule::edDLen},
    {"ED_h", &ColumnRule::edH},      {"ED_hLen", &ColumnRule::edHLen},  {"ED_n", &ColumnRule::edN},
    {"ED_nLen", &ColumnRule::edNLen}, {"ED_s", &ColumnRule::edS},       {"ED_sLen", &ColumnRule::edSLen},
};

ColumnRuleMissing::ColumnRuleMissing()
    : std::runtime_error(columnRuleMissingMessage().toStdString())
{
}

QString ColumnRuleMissing::message() const
{
    return QString::fromStdString(what());
}

QString columnRuleMissingMessage()
{
    return QString::fromUtf8("话单取位规则未设置!");
}

int ReadIntColumn(const QVariant &value)
{
    if (value.isNull())
        return 0;
    bool ok = false;
    double number = 0;
    if (value.typeId() == QMetaType::QString) {
        // Texts are trimmed and read as decimals, so " 12.6 " gives 13; NaN and infinities read as
        // 0 below.
        number = value.toString().trimmed().toDouble(&ok);
    } else {
        number = value.toDouble(&ok);
    }
    if (!ok || !std::isfinite(number))
        return 0;
    // std::round rounds halves away from zero (2.5 gives 3, -2.5 gives -3). Values beyond int are
    // clamped, so 3e10 gives the int maximum.
    const double rounded = std::round(number);
    if (rounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

namespace {

QString textColumn(const SqlQuery &q, const char *column)
{
    const QVariant v = q.value(QString::fromLatin1(column));
    // A null column reads as a null QString.
    return v.isNull() ? QString() : v.toString();
}

int intColumn(const SqlQuery &q, const char *column)
{
    return ReadIntColumn(q.value(QString::fromLatin1(column)));
}

} // namespace

std::optional<ColumnRule> ReadColumnRule(const QSqlDatabase &db, const QString &pbxModel)
{
    QStringList columns;
    for (const auto &c : ColumnRule::kNumberColumns)
        columns << QString::fromLatin1(c.name);
    columns << QStringLiteral("FenGeFu") << QStringLiteral("isFenGeFu");
    // The column names come from the constant table; the model is bound, not pasted into the text,
    // and is matched exactly.
    SqlQuery q(db, QStringLiteral("SELECT %1 FROM Tel_HuaDanRule WHERE PBXfst = :m").arg(columns.join(QStringLiteral(", "))),
               QStringLiteral("reading the column rule"));
    q.bind(QStringLiteral(":m"), pbxModel).exec();
    // No row for the model gives nothing, which LoadServiceSettings turns into ColumnRuleMissing.
    if (!q.next())
        return std::nullopt;
    ColumnRule rule;
    for (const auto &c : ColumnRule::kNumberColumns)
        rule.*(c.member) = intColumn(q, c.name);
    rule.fenGeFu = textColumn(q, "FenGeFu");
    rule.isFenGeFu = textColumn(q, "isFenGeFu");
    // The formats come from a second query on the same database.
    rule.formats = ReadRuleFormats(db, pbxModel);
    return rule;
}

QStringList RuleFormatColumnsPresent(const QSqlDatabase &db)
{
    // The columns are our own later additions: a database not yet upgraded lacks them, and
    // its rules read as they always did. The table's columns are those of an empty selection,
    // a statement that cannot fail for a missing column (it would break a caller's transaction).
    SqlQuery q(db, QStringLiteral("SELECT * FROM Tel_HuaDanRule WHERE 1 = 0"), QStringLiteral("reading the columns of the column rule"));
    q.exec();
    const QSqlRecord fields = q.record();
    QStringList present;
    for (const auto &c : RuleFormats::kColumns) {
        const QString name = QString::fromLatin1(c.name);
        for (int i = 0; i < fields.count(); ++i) {
            // Matched regardless of case, but the constant's spelling is what is kept, so the
            // contains() checks in ReadRuleFormats find it.
            if (fields.fieldName(i).compare(name, Qt::CaseInsensitive) == 0) {
                present << name;
                break;
            }
        }
    }
    return present;
}

RuleFormats ReadRuleFormats(const QSqlDatabase &db, const QString &pbxModel)
{
    RuleFormats f;
    const QStringList present = RuleFormatColumnsPresent(db);
    // Without any format column there is no second query, and every format keeps its default.
    if (present.isEmpty())
        return f;
    SqlQuery q(db, QStringLiteral("SELECT %1 FROM Tel_HuaDanRule WHERE PBXfst = :m").arg(present.join(QStringLiteral(", "))),
               QStringLiteral("reading the formats of the column rule"));
    q.bind(QStringLiteral(":m"), pbxModel).exec();
    if (!q.next())
        return f;
    // Each lookup is guarded, so a column the table lacks reads as empty text or 0. Flags are true
    // only for exactly "y" after trimming: "Y" is false.
    auto text = [&](const char *name) { return present.contains(QString::fromLatin1(name)) ? textColumn(q, name).trimmed() : QString(); };
    auto number = [&](const char *name) { return present.contains(QString::fromLatin1(name)) ? intColumn(q, name) : 0; };
    f.timeFormat = text("TimeFormat");
    f.timeIsEnd = text("TimeIsEnd") == QStringLiteral("y");
    f.durationFormat = text("DurationFormat");
    f.csv = text("CsvQuoted") == QStringLiteral("y");
    f.skipLines = number("SkipLines");
    f.filterField = number("FilterField");
    f.filterLen = number("FilterLen");
    f.filterOp = text("FilterOp");
    // The value is compared as it stands: blanks can matter to a pattern.
    f.filterValue = present.contains(QStringLiteral("FilterValue")) ? textColumn(q, "FilterValue") : QString();
    f.skipExtensions = text("SkipExtensions") == QStringLiteral("y");
    f.internalField = number("InternalField");
    f.internalValue = text("InternalValue");
    return f;
}

ServiceSettings ReadServiceSettings(const QSqlDatabase &db)
{
    ServiceSettings s;
    SqlQuery q(db,
               QStringLiteral("SELECT ComNumber, ListenPort, BaudRate, JianYWei, ShuJWei, TingZWei, ComReceiveCs, QuWeiFs, PBXfst "
                              "FROM Tel_Config"),
               QStringLiteral("reading the service settings"));
    q.exec();
    if (q.next()) {
        s.portName = textColumn(q, "ComNumber");
        s.listenPort = intColumn(q, "ListenPort");
        s.baudRate = intColumn(q, "BaudRate");
        s.parityIndex = intColumn(q, "JianYWei");
        s.dataBitsIndex = intColumn(q, "ShuJWei");
        s.stopBitsIndex = intColumn(q, "TingZWei");
        const QVariant events = q.value(QStringLiteral("ComReceiveCs"));
        // A null value, or one below 1, gives 1: 0 gives 1, 3 stays 3.
        s.eventsPerRecord = !events.isNull() && ReadIntColumn(events) >= 1 ? ReadIntColumn(events) : 1;
        // With a row the mode is "1" or "0", anything other than "1" reading as "0"; without a row
        // it stays empty.
        s.parseMode = textColumn(q, "QuWeiFs") == QStringLiteral("1") ? QStringLiteral("1") : QStringLiteral("0");
        s.pbxModel = textColumn(q, "PBXfst");
    }
    // Read even when Tel_Config has no row, in which case the model is empty.
    s.rule = ReadColumnRule(db, s.pbxModel);
    bool ok = false;
    const qint64 most = ReadIniValue(QStringLiteral("Gathren"), QStringLiteral("MaxCallSeconds"), IniMissing::Empty).trimmed().toLongLong(&ok);
    // Only a positive whole number counts: "3600" sets 3600, while "0", "-5" or "abc" keep the
    // 24-hour default.
    if (ok && most > 0)
        s.maxCallSeconds = most;
    return s;
}

ServiceSettings LoadServiceSettings(const QSqlDatabase &db)
{
    ServiceSettings s = ReadServiceSettings(db);
    if (!s.rule)
        throw ColumnRuleMissing();
    return s;
}
