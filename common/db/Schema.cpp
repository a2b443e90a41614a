/*
 * Brings a database up to the table model of SchemaModel and reports what it lacks. upgrade runs
 * inside one Transaction: it creates missing tables, then adds missing columns and indexes to the
 * suite's own tables, and finally records the schema version in Sys_TelSchemaVersion, with the
 * commit as its last step. check compares the same model with the tables, columns, indexes and
 * tariff-stamp triggers found, and requireSchema turns its findings into a DbError. Every name
 * lookup ignores case, because PostgreSQL stores unquoted names folded to lower case.
 */
#include "Schema.h"

#include "DbError.h"
#include "Dialect.h"
#include "SchemaModel.h"
#include "SqlQuery.h"
#include "Transaction.h"

#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

using namespace SchemaModel;

namespace {

// Turns the UTF-8 literals of the operator messages below into QString.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

bool containsName(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

QStringList existingTables(const QSqlDatabase &db)
{
    return db.tables(QSql::Tables);
}

// Runs sql directly and collects the first column of every result row as text, in the order the
// rows come.
QStringList column(const QSqlDatabase &db, const QString &sql, const QString &op)
{
    SqlQuery q(db, op);
    q.execDirect(sql);
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}

QStringList existingIndexes(const QSqlDatabase &db)
{
    return column(db, Dialect::indexNamesSql(dbTypeOf(db)), QStringLiteral("reading the indexes"));
}

QStringList existingTriggers(const QSqlDatabase &db)
{
    return column(db, Dialect::triggerNamesSql(dbTypeOf(db)), QStringLiteral("reading the triggers"));
}

bool hasColumn(const QSqlRecord &record, const char *name)
{
    return record.indexOf(QLatin1String(name)) >= 0;
}

// The triggers that keep the tariff stamp (installed with the stamp table by the rating
// library's script of each dialect).
QStringList tariffStampTriggers(DbType type)
{
    // SQLite triggers fire on a single event, so each stamped table has one trigger for insert,
    // one for update and one for delete; the other dialects use a single trigger per table.
    if (type == DbType::Sqlite)
        return {QStringLiteral("Tel_FeiLv_VerIns"),   QStringLiteral("Tel_FeiLv_VerUpd"),   QStringLiteral("Tel_FeiLv_VerDel"),
                QStringLiteral("Tel_ZkFeiLv_VerIns"), QStringLiteral("Tel_ZkFeiLv_VerUpd"), QStringLiteral("Tel_ZkFeiLv_VerDel")};
    return {QStringLiteral("Tel_FeiLv_Ver"), QStringLiteral("Tel_ZkFeiLv_Ver")};
}

void exec(const QSqlDatabase &db, const QString &sql, const QString &op)
{
    SqlQuery q(db, op);
    q.execDirect(sql);
}

// SQLite cannot add a key column to a table: the table is built again with it, every row
// keeping its values and the rowid becoming the new key, and the table's own indexes and
// triggers are made again.
void rebuildSqliteTable(const QSqlDatabase &db, const Table &table, const QString &op)
{
    const QString name = table.tableName();
    struct Existing
    {
        QString name, type, defaultValue;
        bool notNull;
    };
    QList<Existing> existing;
    {
        SqlQuery q(db, op);
        q.execDirect(QStringLiteral("PRAGMA table_info(%1)").arg(name));
        while (q.next())
            existing.append({q.value(1).toString(), q.value(2).toString(), q.value(4).toString(), q.value(3).toInt() != 0});
    }
    // The table's index and trigger definitions are read before the table is dropped, because
    // dropping it also drops them; sqlite_master has no sql text for the automatic indexes of
    // keys, so those are left out.
    const QStringList objects = column(
        db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = '%1' AND sql IS NOT NULL").arg(name), op);

    QStringList definitions, copied, sources;
    QString identity;
    for (const Column &c : table.columns) {
        const QString cname = QLatin1String(c.name);
        auto found = std::find_if(existing.cbegin(), existing.cend(), [&](const Existing &e) { return e.name.compare(cname, Qt::CaseInsensitive) == 0; });
        if (found != existing.cend()) {
            // A column already there keeps its stored type, NOT NULL and default as written, so
            // its values copy over unchanged.
            definitions << found->name + QLatin1Char(' ') + found->type + (found->notNull ? QStringLiteral(" NOT NULL") : QString())
                    + (found->defaultValue.isEmpty() ? QString() : QStringLiteral(" DEFAULT ") + found->defaultValue);
            copied << found->name;
            sources << found->name;
        } else {
            // A new column is copied only when it is the identity column, which takes each row's
            // rowid. Any other new column is left out of the copy and gets its default, or NULL
            // once NOT NULL has been dropped for a column without a default.
            QString d = columnDefinition(DbType::Sqlite, c);
            if (c.notNull && !c.defaultText && c.type != Type::Identity)
                d.remove(QStringLiteral(" NOT NULL"));
            definitions << d;
            if (c.type == Type::Identity) {
                copied << cname;
                sources << QStringLiteral("rowid");
            }
        }
    }
    // Columns the suite does not know stay as they were.
    for (const Existing &e : existing) {
        if (!table.column(e.name)) {
            definitions << e.name + QLatin1Char(' ') + e.type + (e.notNull ? QStringLiteral(" NOT NULL") : QString())
                    + (e.defaultValue.isEmpty() ? QString() : QStringLiteral(" DEFAULT ") + e.defaultValue);
            copied << e.name;
            sources << e.name;
        }
    }
    // The rebuilt table is filled under the temporary name and then renamed over the dropped
    // original, so the recreated indexes and triggers, which name the table, find it again.
    const QString temp = name + QStringLiteral("_upgrade");
    exec(db, QStringLiteral("CREATE TABLE %1 (\n    %2\n)").arg(temp, definitions.join(QStringLiteral(",\n    "))), op);
    exec(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 ORDER BY rowid").arg(temp, copied.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")), name), op);
    exec(db, QStringLiteral("DROP TABLE %1").arg(name), op);
    exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(temp, name), op);
    for (const QString &sql : objects)
        exec(db, sql, op);
}

// The table's name as the database spells it.
QString storedName(const QSqlDatabase &db, const QString &table)
{
    for (const QString &t : existingTables(db)) {
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return t;
    }
    // A table the database does not have is returned under the name asked for.
    return table;
}

bool hasPrimaryKey(const QSqlDatabase &db, const QString &table)
{
    return !db.primaryIndex(storedName(db, table)).isEmpty();
}

// Adds the columns the suite's table lacks. Returns them as "Table.Column".
QStringList addColumns(const QSqlDatabase &db, const Table &table, const QString &op)
{
    const DbType type = dbTypeOf(db);
    const QSqlRecord record = Schema::columnsOf(db, table.tableName());
    QList<const Column *> missing;
    for (const Column &c : table.columns) {
        if (!hasColumn(record, c.name))
            missing.append(&c);
    }
    // The report is built before anything is run, so on SQLite it also lists the columns that the
    // rebuild adds.
    QStringList added;
    for (const Column *c : missing)
        added << table.tableName() + QLatin1Char('.') + QLatin1String(c->name);
    if (missing.isEmpty())
        return added;
    const bool needsKey = std::any_of(missing.cbegin(), missing.cend(), [](const Column *c) { return c->type == Type::Identity; });
    if (type == DbType::Sqlite && needsKey) {
        rebuildSqliteTable(db, table, op);
        return added;
    }
    // The primary-key lookup is made only when an identity column is among those to add.
    const bool keyed = needsKey && hasPrimaryKey(db, table.tableName());
    for (const Column *c : missing) {
        QString d = columnDefinition(type, *c);
        // A column that rows already there could not fill: added without the constraint.
        if (c->notNull && !c->defaultText && c->type != Type::Identity)
            d.remove(QStringLiteral(" NOT NULL"));
        // A table that has a key of its own keeps it; the new number column is then no key.
        if (c->type == Type::Identity && keyed)
            d.remove(QStringLiteral(" PRIMARY KEY"));
        // SQL Server writes ADD without the word COLUMN, while the other dialects write ADD
        // COLUMN.
        exec(db, QStringLiteral("ALTER TABLE %1 ADD %2%3").arg(table.tableName(), type == DbType::SqlServer ? QString() : QStringLiteral("COLUMN "), d), op);
    }
    return added;
}

// Rows that break a unique key, as "(value, ...) × n"; empty when there are none.
QStringList duplicatesOf(const QSqlDatabase &db, const Table &table, const Index &index, const QString &op)
{
    QStringList columns;
    for (const char *c : index.columns)
        columns << QLatin1String(c);
    const QString list = columns.join(QStringLiteral(", "));
    SqlQuery q(db, op);
    // Groups the rows by the key's columns; each group with more than one row comes back with its
    // values followed by its count.
    q.execDirect(QStringLiteral("SELECT %1, COUNT(*) FROM %2 GROUP BY %1 HAVING COUNT(*) > 1").arg(list, table.tableName()));
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i)
            values << q.value(i).toString();
        rows << QStringLiteral("(%1) × %2").arg(values.join(QStringLiteral(", "))).arg(q.value(int(columns.size())).toLongLong());
    }
    return rows;
}

} // namespace

namespace Schema {

// The list comes from the model alone; the database argument is not used.
QStringList tableNames(const QSqlDatabase &)
{
    QStringList names;
    for (const Table &t : tables())
        names.append(t.tableName());
    return names;
}

QStringList missingTables(const QSqlDatabase &db)
{
    const QStringList existing = existingTables(db);
    QStringList missing;
    for (const Table &t : tables()) {
        if (!containsName(existing, t.tableName()))
            missing.append(t.tableName());
    }
    return missing;
}

UpgradeReport upgrade(const QSqlDatabase &db)
{
    const DbType type = dbTypeOf(db);
    const QString op = QStringLiteral("upgrading the tables");
    UpgradeReport report;
    Transaction tx(db, op);
    // The table list is read once, before any table is created.
    const QStringList existing = existingTables(db);
    for (const Table &t : tables()) {
        if (containsName(existing, t.tableName()))
            continue;
        // createStatements also makes a new table's indexes, so the column and index steps below
        // skip tables created in this run.
        for (const QString &stmt : createStatements(type, t))
            exec(db, stmt, op + QStringLiteral(" (") + t.tableName() + QLatin1Char(')'));
        report.createdTables.append(t.tableName());
    }
    for (const Table &t : tables()) {
        if (t.owner != Owner::Suite || report.createdTables.contains(t.tableName()))
            continue;
        // Tables owned by the front desk get no columns added, even when they lack some.
        report.addedColumns << addColumns(db, t, op + QStringLiteral(" (") + t.tableName() + QLatin1Char(')'));
    }
    // The index names are read after the columns are added, so indexes on new columns can be
    // created in the same run.
    const QStringList indexes = existingIndexes(db);
    for (const Table &t : tables()) {
        if (t.owner != Owner::Suite || report.createdTables.contains(t.tableName()))
            continue;
        for (const Index &i : t.indexes) {
            if (containsName(indexes, QLatin1String(i.name)))
                continue;
            if (i.unique) {
                const QStringList duplicates = duplicatesOf(db, t, i, op);
                if (!duplicates.isEmpty()) {
                    report.blockedKeys << QLatin1String(i.name) + QStringLiteral(": ") + duplicates.join(QStringLiteral("; "));
                    // A blocked key is only listed. changedNothing ignores blockedKeys, so a run
                    // that only blocks keys still counts as changing nothing.
                    continue;
                }
            }
            exec(db, createIndexSql(t, i), op);
            report.addedIndexes << QLatin1String(i.name);
        }
    }
    SqlQuery count(db, QStringLiteral("SELECT COUNT(*), MAX(Version) FROM Sys_TelSchemaVersion"), op);
    count.exec();
    // COUNT and MAX come back in one row; an empty table gives a count of 0, and no version row is
    // taken as version 0.
    const bool hasRow = count.next() && count.value(0).toInt() > 0;
    const int version = hasRow ? count.value(1).toInt() : 0;
    // The rest of the result is read to its end before the INSERT or UPDATE runs on the same
    // connection.
    while (count.next()) {
    }
    if (!hasRow) {
        SqlQuery ins(db, QStringLiteral("INSERT INTO Sys_TelSchemaVersion (Version) VALUES (:v)"), op);
        // A table without a row gets one row holding the programs' version, with no version step
        // reported.
        ins.bind(QStringLiteral(":v"), kVersion).exec();
    } else if (version < kVersion) {
        // Each step of the version adds only tables and columns, which the loops above have
        // made: what is left is to record the step.
        SqlQuery step(db, QStringLiteral("UPDATE Sys_TelSchemaVersion SET Version = :v"), op);
        // Every row is set to the new version. A recorded version above kVersion is left as it is.
        step.bind(QStringLiteral(":v"), kVersion).exec();
        report.versionStep = true;
    }
    // This is the only commit. An exception thrown by any step above means it is never reached.
    tx.commit();
    return report;
}

QStringList create(const QSqlDatabase &db)
{
    // This runs the whole upgrade, so columns and indexes are added too; only the list of created
    // tables is returned.
    return upgrade(db).createdTables;
}

int storedVersion(const QSqlDatabase &db)
{
    if (!containsName(existingTables(db), QStringLiteral("Sys_TelSchemaVersion")))
        return 0;
    SqlQuery q(db, QStringLiteral("SELECT MAX(Version) FROM Sys_TelSchemaVersion"), QStringLiteral("reading the schema version"));
    q.exec();
    // MAX over an empty table gives NULL, which toInt turns into 0.
    return q.next() ? q.value(0).toInt() : 0;
}

Check check(const QSqlDatabase &db)
{
    Check result;
    const QStringList existing = existingTables(db);
    const QStringList indexes = existingIndexes(db);
    // A missing table is listed once, and its columns and indexes are not looked at.
    for (const Table &t : tables()) {
        if (!containsName(existing, t.tableName())) {
            result.missing << u("表 ") + t.tableName();
            continue;
        }
        const QSqlRecord record = columnsOf(db, t.tableName());
        for (const Column &c : t.columns) {
            if (hasColumn(record, c.name))
                continue;
            const QString name = t.tableName() + QLatin1Char('.') + QLatin1String(c.name);
            // A needed column counts as missing on any owner's table. An optional column is only
            // advised, and only on the suite's own tables.
            if (c.role == Role::Needed)
                result.missing << u("列 ") + name;
            else if (t.owner == Owner::Suite)
                result.advised << u("列 ") + name;
        }
        if (t.owner != Owner::Suite)
            continue;
        for (const Index &i : t.indexes) {
            if (!containsName(indexes, QLatin1String(i.name)))
                result.advised << (i.unique ? u("唯一键 ") : u("索引 ")) + QLatin1String(i.name);
        }
    }
    const DbType type = dbTypeOf(db);
    // The tariff triggers are checked only when the stamp table exists; a missing stamp table is
    // advised by itself.
    if (!containsName(existing, QStringLiteral("Tel_FeiLvVer"))) {
        result.advised << u("表 Tel_FeiLvVer");
    } else {
        const QStringList triggers = existingTriggers(db);
        for (const QString &trigger : tariffStampTriggers(type)) {
            if (!containsName(triggers, trigger))
                result.advised << u("触发器 ") + trigger;
        }
    }
    return result;
}

QString Check::message() const
{
    if (missing.isEmpty())
        return {};
    // Only the missing items are named; advised items never stop a program.
    return u("数据库缺少程序所需的") + missing.join(u("、")) + u(",请运行 morvath upgrade-db 补齐后再启动!");
}

void requireSchema(const QSqlDatabase &db)
{
    const Check c = check(db);
    // ok looks only at missing, so a database lacking only advised items passes.
    if (!c.ok())
        throw DbError(QStringLiteral("checking the database"), c.message());
}

QSqlRecord columnsOf(const QSqlDatabase &db, const QString &table)
{
    // The stored spelling of the name is looked up first, so a table held in lower case still
    // gives its columns.
    return db.record(storedName(db, table));
}

void requireTables(const QSqlDatabase &db, const QStringList &tables)
{
    const QStringList existing = existingTables(db);
    // Only table presence is checked, not columns, and the first table absent in list order is the
    // one named.
    for (const QString &t : tables) {
        if (!containsName(existing, t))
            throw DbError(QStringLiteral("checking the database"),
                          QStringLiteral("table %1 is missing; create the tables with: morvath init-db").arg(t));
    }
}

} // namespace Schema
