#include "DbError.h"

#include "Dialect.h"

namespace {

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

DbError::DbError(const QString &operation, const QString &driverText)
    : std::runtime_error((operation + QStringLiteral(": ") + driverText).toStdString())
    , m_operation(operation)
    , m_driverText(driverText)
{
}

DbError::DbError(const QString &operation, const QSqlError &error)
    : DbError(operation, errorText(error))
{
}

QString DbError::message() const
{
    return QString::fromStdString(what());
}

DbError::DbError(const QString &operation, const QSqlError &error, const QSqlDatabase &db)
    : DbError(operation, errorText(error))
{
    m_unavailable = !db.isOpen() || Dialect::isUnavailable(dbTypeOf(db), error);
}
