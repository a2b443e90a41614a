#pragma once

#include "../Config.h"

#include <QList>
#include <QString>
#include <QStringList>

// The one description of every table the suite reads or writes. The DDL of each dialect, the
// upgrade of a database found in place (morvath upgrade-db) and the check each program runs at
// start are all derived from it.
namespace SchemaModel {

enum class Type {
    Identity,  // a number the database gives each new row, in insertion order; the table's key
    Int,
    Text,      // GBK text of up to `length` characters (national characters on SQL Server)
    AsciiText, // digits and signs only: plain varchar everywhere
    LongText,  // text of any length
    Num15_2,
    Num15_0,
    Date,      // a date; SQLite keeps it as the text "yyyy-mm-dd"
    DateTime,  // a date and time; SQLite keeps it as text
    Blob,
};

// Who owns a table. The front desk's tables are created only where they are missing
// altogether (a demonstration or test installation) and are never changed by the suite; of
// them, the suite needs only the columns its programs read and write.
enum class Owner { Suite, FrontDesk };

enum class Role {
    Needed,   // a program reads or writes it: without it the program cannot run
    Optional, // the suite's own addition that the programs manage without
};

struct Column
{
    const char *name;
    Type type;
    int length = 0;
    Role role = Role::Needed;
    bool notNull = false;
    const char *defaultText = nullptr; // a text default, written in quotes
};

struct Index
{
    const char *name;
    QList<const char *> columns;
    bool unique = false;
};

struct Table
{
    const char *name;
    Owner owner;
    QList<Column> columns;
    QList<const char *> primaryKey;
    QList<Index> indexes;

    QString tableName() const { return QString::fromLatin1(name); }
    const Column *column(const QString &columnName) const;
};

// Every table, in creation order.
const QList<Table> &tables();
const Table *table(const QString &name);

// The type of a column as the dialect writes it ("nvarchar(32)", "numeric(15,2)" ...).
QString columnType(DbType type, const Column &column);
// The column as it stands in CREATE TABLE or ALTER TABLE ... ADD.
QString columnDefinition(DbType type, const Column &column);
QString createTableSql(DbType type, const Table &table);
QString createIndexSql(const Table &table, const Index &index);
// ALTER TABLE ... ADD for a column a table found in place lacks: a column that rows already
// there could not fill is added without NOT NULL, and an identity column added to a table that
// has a key of its own is no key. Rows already there take the column's default.
QString addColumnSql(DbType type, const Table &table, const Column &column, bool tableHasKey);
// The rows that break a unique key: its columns and their count.
QString duplicateRowsSql(const Table &table, const Index &index);
// CREATE TABLE followed by its indexes.
QStringList createStatements(DbType type, const Table &table);
// The whole schema of a dialect as a script, for a database administrator to read or run.
QString script(DbType type);

} // namespace SchemaModel
