#include "SqlQuery.h"

#include "DbError.h"

SqlQuery::SqlQuery(const QSqlDatabase &db, const QString &operation)
    : m_db(db)
    , m_query(db)
    , m_operation(operation)
{
    m_query.setForwardOnly(true);
}

SqlQuery::SqlQuery(const QSqlDatabase &db, const QString &sql, const QString &operation)
    : SqlQuery(db, operation)
{
    prepare(sql);
}

void SqlQuery::fail() const
{
    throw DbError(m_operation, m_query.lastError(), m_db);
}

void SqlQuery::prepare(const QString &sql)
{
    if (!m_query.prepare(sql))
        fail();
}

namespace {

// A null QString would be bound as SQL NULL; the suite's texts are never NULL on purpose
// ("no stay" is the empty KTSN, which the journal's unique key relies on).
QVariant textNotNull(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QVariant(QStringLiteral(""));
    return value;
}

} // namespace

SqlQuery &SqlQuery::bind(const QString &placeholder, const QVariant &value)
{
    m_query.bindValue(placeholder, textNotNull(value));
    return *this;
}

SqlQuery &SqlQuery::add(const QVariant &value)
{
    m_query.addBindValue(textNotNull(value));
    return *this;
}

SqlQuery &SqlQuery::exec()
{
    if (!m_query.exec())
        fail();
    return *this;
}

void SqlQuery::execDirect(const QString &sql)
{
    if (!m_query.exec(sql))
        fail();
}

bool SqlQuery::next()
{
    return m_query.next();
}

QVariant SqlQuery::value(const QString &column) const
{
    const int i = m_query.record().indexOf(column);
    if (i < 0)
        throw DbError(m_operation, QStringLiteral("the result has no column ") + column);
    return m_query.value(i);
}

QVariant SqlQuery::value(int index) const
{
    return m_query.value(index);
}

QString SqlQuery::text(const QString &column) const
{
    return value(column).toString();
}

int SqlQuery::toInt(const QString &column) const
{
    // Numeric columns may arrive as text ("15.00") from some drivers.
    const QVariant v = value(column);
    bool ok = false;
    const int i = v.toInt(&ok);
    if (ok)
        return i;
    return static_cast<int>(v.toDouble());
}

double SqlQuery::toDouble(const QString &column) const
{
    return value(column).toDouble();
}

QSqlRecord SqlQuery::record() const
{
    return m_query.record();
}

int SqlQuery::rowsAffected() const
{
    return m_query.numRowsAffected();
}
