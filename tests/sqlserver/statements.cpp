// Prints the SQL Server statements that the suite builds without a server at hand: those of
// the upgrade (tables, columns added to a table found in place, keys, the tariff stamp) and
// those of the dialect module, each after a line "-- statement: ORIGIN". tsql_check.js parses
// them with a T-SQL grammar.

#include "Dialect.h"
#include "SchemaModel.h"
#include "TariffRepository.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// One stream over stdout is shared by every print call, and main flushes it once at the end.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Statements that come back empty are skipped, so no origin heading appears without a statement
// under it.
void print(const QString &origin, const QString &sql)
{
    if (sql.isEmpty())
        return;
    out() << "-- statement: " << origin << '\n' << sql << '\n';
}

} // namespace

// Walks the schema model with the dialect fixed to SQL Server, then calls the dialect functions
// one by one with sample tables, columns and named placeholders. Each result is printed under its
// own origin label.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    using namespace SchemaModel;
    const DbType t = DbType::SqlServer;

    // Each table's create statements are printed first. The added-column and duplicate-row
    // statements are built only for tables owned by the suite.
    for (const Table &table : tables()) {
        for (const QString &sql : createStatements(t, table))
            print(QStringLiteral("upgrade: creating ") + table.tableName(), sql);
        if (table.owner != Owner::Suite)
            continue;
        // Any column may be the one a table found in place lacks.
        for (const Column &c : table.columns) {
            // Each column is printed twice, with keyed false and then true, so both forms
            // addColumnSql builds reach the grammar check.
            for (const bool keyed : {false, true})
                print(QStringLiteral("upgrade: adding %1.%2").arg(table.tableName(), QLatin1String(c.name)), addColumnSql(t, table, c, keyed));
        }
        // Only unique indexes get a query for rows that would break them.
        for (const Index &i : table.indexes) {
            if (i.unique)
                print(QStringLiteral("upgrade: rows breaking ") + QLatin1String(i.name), duplicateRowsSql(table, i));
        }
    }
    for (const QString &sql : TariffStampStatements(t))
        print(QStringLiteral("upgrade: tariff stamp"), sql);
    print(QStringLiteral("dialect: index names"), Dialect::indexNamesSql(t));
    print(QStringLiteral("dialect: trigger names"), Dialect::triggerNamesSql(t));

    print(QStringLiteral("dialect: server time"), Dialect::serverNowSql(t));
    // dateText and concat return expressions rather than statements, so they are wrapped in a
    // SELECT from a sample table.
    print(QStringLiteral("dialect: date text"), QStringLiteral("SELECT %1 AS d FROM Tel_LsHuaDan").arg(Dialect::dateText(t, QStringLiteral("TongHDate"))));
    print(QStringLiteral("dialect: concat"),
          QStringLiteral("SELECT %1 AS k FROM Tel_LsHuaDan").arg(Dialect::concat(t, {QStringLiteral("TongHDate"), QStringLiteral("' '"), QStringLiteral("TongHTime")})));
    print(QStringLiteral("dialect: first row"), Dialect::firstRow(t, QStringLiteral("KTSN"), QStringLiteral("FROM KF_OpenRoom WHERE RoomID = :room AND Status = :in")));
    print(QStringLiteral("dialect: first rows"), Dialect::firstRows(t, QStringLiteral("HuaDId"), QStringLiteral("FROM Tel_LsHuaDan ORDER BY HuaDId DESC"), 50));
    print(QStringLiteral("dialect: insert returning"),
          Dialect::insertReturning(t, QStringLiteral("Tel_ZkFeiLv"), QStringLiteral("GsId, ZkWeek, Zkl1"), QStringLiteral("?, ?, ?"), QStringLiteral("ZkFeiLvID")));
    print(QStringLiteral("dialect: update returning"),
          Dialect::updateReturning(t, QStringLiteral("Sys_MaxLsh"), QStringLiteral("CurLsh = CAST(CurLsh AS integer) + 1"), QStringLiteral("LshCode = :c"),
                                   QStringLiteral("CurLsh")));
    print(QStringLiteral("dialect: select for update"),
          Dialect::selectForUpdate(t, QStringLiteral("KTSN, ZongJinE"), QStringLiteral("Tel_LsHuaDan"), QStringLiteral("HuaDId = :id")));
    print(QStringLiteral("dialect: update one row"),
          Dialect::updateOneRow(t, QStringLiteral("Tel_Control"), QStringLiteral("isChuLi = :y"), QStringLiteral("RoomID = :r AND isChuLi = :n")));
    print(QStringLiteral("dialect: savepoint"), Dialect::savepointSql(t, QStringLiteral("morvath_sp1")));
    print(QStringLiteral("dialect: release savepoint"), Dialect::releaseSavepointSql(t, QStringLiteral("morvath_sp1")));
    // rollbackToSavepointSql returns a list, and each entry is printed under the same origin.
    for (const QString &sql : Dialect::rollbackToSavepointSql(t, QStringLiteral("morvath_sp1")))
        print(QStringLiteral("dialect: rollback to savepoint"), sql);
    print(QStringLiteral("dialect: long text equals"),
          QStringLiteral("SELECT 1 FROM Tel_YsHuaDanTask WHERE CommandHash = :h AND %1").arg(Dialect::longTextEquals(t, QStringLiteral("Command"), QStringLiteral(":c"))));
    print(QStringLiteral("dialect: transaction state"), Dialect::transactionStateSql(t));
    print(QStringLiteral("dialect: adding a column"), Dialect::addColumnSql(t, QStringLiteral("Tel_HuaDanError"), QStringLiteral("isRetried char(1) DEFAULT 'n'"), true));
    // Session settings are built with the argument 30 and come back as a list, printed entry by
    // entry.
    for (const QString &sql : Dialect::sessionSettingsSql(t, 30))
        print(QStringLiteral("dialect: session settings"), sql);
    // The stream is static and buffered, so it is flushed before main returns.
    out().flush();
    return 0;
}
