/*
 * Turns database failures into DbError exceptions that carry the operation, the driver's words and
 * a refusal kind. The QSqlError constructors first build one text from the error's database and
 * driver texts, then classify it with the native code as well. The three-argument form also
 * records whether the database was unreachable.
 */
#include "DbError.h"

#include "Dialect.h"

#include <QStringList>

namespace {

// Merges the two texts without repeating them: driver "Unable to execute statement" and database
// "no such table: X" give "Unable to execute statement: no such table: X". A database text that
// already contains the driver text is kept alone.
QString errorText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    const QString d = e.driverText().trimmed();
    if (t.isEmpty())
        t = d;
    else if (!d.isEmpty() && !t.contains(d))
        t = d + QStringLiteral(": ") + t;
    return t.isEmpty() ? QStringLiteral("unknown database error") : t;
}

} // namespace

// Kinds are tried in a fixed order (Duplicate, InUse, TooLong, BadValue), so the first match wins.
DbRefusal ClassifyRefusal(const QString &nativeCode, const QString &text)
{
    // ODBC may report several codes at once, separated by ";".
    const QStringList codes = nativeCode.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Each code is trimmed before comparing, so " 2627" after a ";" still matches.
    const auto hasCode = [&codes](std::initializer_list<const char *> wanted) {
        for (const QString &c : codes) {
            for (const char *w : wanted) {
                if (c.trimmed() == QLatin1String(w))
                    return true;
            }
        }
        return false;
    };
    const auto says = [&text](const char *words) { return text.contains(QLatin1String(words), Qt::CaseInsensitive); };

    // PostgreSQL SQLSTATEs; SQL Server error numbers; SQLite's extended result codes and its
    // messages, which are always English.
    if (hasCode({"23505", "2627", "2601", "1555", "2067"}) || says("UNIQUE constraint failed") || says("duplicate key"))
        return DbRefusal::Duplicate;
    if (hasCode({"23503", "547", "787"}) || says("FOREIGN KEY constraint failed"))
        return DbRefusal::InUse;
    if (hasCode({"22001", "8152", "2628"}) || says("value too long") || says("String or binary data would be truncated"))
        return DbRefusal::TooLong;
    if (hasCode({"22P02", "22003", "22007", "22008", "245", "8114", "8115", "241"}) || says("invalid input syntax"))
        return DbRefusal::BadValue;
    return DbRefusal::Other;
}

DbError::DbError(const QString &operation, const QString &driverText)
    : std::runtime_error((operation + QStringLiteral(": ") + driverText).toStdString())
    , m_operation(operation)
    , m_driverText(driverText)
    , m_refusal(ClassifyRefusal(QString(), driverText))
{
}

DbError::DbError(const QString &operation, const QSqlError &error)
    : DbError(operation, errorText(error))
{
    // Classified again, because the delegated constructor had only the text and no native code.
    m_refusal = ClassifyRefusal(error.nativeErrorCode(), m_driverText);
}

QString DbError::message() const
{
    return QString::fromStdString(what());
}

DbError::DbError(const QString &operation, const QSqlError &error, const QSqlDatabase &db)
    : DbError(operation, errorText(error))
{
    // A closed connection counts as unavailable whatever the error says.
    m_unavailable = !db.isOpen() || Dialect::isUnavailable(dbTypeOf(db), error);
}
