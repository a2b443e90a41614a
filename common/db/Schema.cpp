#include "Schema.h"

#include "DbError.h"
#include "Dialect.h"
#include "SqlQuery.h"
#include "Transaction.h"

#include <QFile>
#include <QRegularExpression>

#include <optional>

namespace {

struct TableDdl
{
    QString table;
    QStringList statements;
};

QString resourceFor(DbType type)
{
    return QStringLiteral(":/schema/") + dbTypeName(type) + QStringLiteral(".sql");
}

// The DDL files are blocks that begin with "-- table: Name"; statements end with a semicolon
// at the end of a line.
QList<TableDdl> loadDdl(DbType type)
{
    QFile f(resourceFor(type));
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("reading the schema"), QStringLiteral("missing resource ") + f.fileName());
    const QString text = QString::fromUtf8(f.readAll());
    QList<TableDdl> blocks;
    QString statement;
    static const QRegularExpression header(QStringLiteral("^--\\s*table:\\s*(\\S+)"));
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        const auto m = header.match(line);
        if (m.hasMatch()) {
            blocks.append({m.captured(1), {}});
            statement.clear();
            continue;
        }
        if (line.isEmpty() || line.startsWith(QStringLiteral("--")) || blocks.isEmpty())
            continue;
        statement += rawLine + QLatin1Char('\n');
        if (line.endsWith(QLatin1Char(';'))) {
            statement = statement.trimmed();
            statement.chop(1);
            blocks.last().statements.append(statement);
            statement.clear();
        }
    }
    return blocks;
}

bool hasTable(const QStringList &existing, const QString &table)
{
    return existing.contains(table, Qt::CaseInsensitive);
}

} // namespace

namespace Schema {

QStringList tableNames(const QSqlDatabase &db)
{
    QStringList names;
    for (const TableDdl &t : loadDdl(dbTypeOf(db)))
        names.append(t.table);
    return names;
}

QStringList missingTables(const QSqlDatabase &db)
{
    const QStringList existing = db.tables(QSql::Tables);
    QStringList missing;
    for (const QString &t : tableNames(db)) {
        if (!hasTable(existing, t))
            missing.append(t);
    }
    return missing;
}

QStringList create(const QSqlDatabase &db)
{
    const DbType type = dbTypeOf(db);
    const QString op = QStringLiteral("creating the tables");
    QStringList created;
    // SQL Server and PostgreSQL take DDL inside a transaction as SQLite does: either every
    // missing table is created or none is.
    Transaction tx(db, op);
    const QStringList existing = db.tables(QSql::Tables);
    for (const TableDdl &t : loadDdl(type)) {
        if (hasTable(existing, t.table))
            continue;
        for (const QString &stmt : t.statements) {
            SqlQuery q(db, op + QStringLiteral(" (") + t.table + QLatin1Char(')'));
            q.execDirect(stmt);
        }
        created.append(t.table);
    }
    SqlQuery count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_TelSchemaVersion"), op);
    count.exec();
    const bool hasRow = count.next() && count.value(0).toInt() > 0;
    if (!hasRow) {
        SqlQuery ins(db, QStringLiteral("INSERT INTO Sys_TelSchemaVersion (Version) VALUES (:v)"), op);
        ins.bind(QStringLiteral(":v"), kVersion).exec();
    }
    tx.commit();
    return created;
}

int storedVersion(const QSqlDatabase &db)
{
    if (!hasTable(db.tables(QSql::Tables), QStringLiteral("Sys_TelSchemaVersion")))
        return 0;
    SqlQuery q(db, QStringLiteral("SELECT MAX(Version) FROM Sys_TelSchemaVersion"), QStringLiteral("reading the schema version"));
    q.exec();
    return q.next() ? q.value(0).toInt() : 0;
}

void requireTables(const QSqlDatabase &db, const QStringList &tables)
{
    const QStringList existing = db.tables(QSql::Tables);
    for (const QString &t : tables) {
        if (!hasTable(existing, t))
            throw DbError(QStringLiteral("checking the database"),
                          QStringLiteral("table %1 is missing; create the tables with: morvath init-db").arg(t));
    }
}

} // namespace Schema
