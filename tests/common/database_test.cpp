/*
 * Exercises the database layer through its public calls: DbTest supplies db() and testDb() for
 * each database type that MORVATH_INSTANTIATE_DB_TESTS registers, and GetParam() tells which type
 * is running. Each test writes through insertRow or SqlQuery and checks the result with countRows
 * or a second connection. Together they cover connection options, schema creation and stepwise
 * upgrade, nested Transaction savepoints, bound values, serial numbers, business dates, server
 * time, kept prepared statements and the rule of one open result per connection. The plain TEST
 * cases need no shared server and check the SQL Server script text, SQLite's sync setting and the
 * pure date, field and number helpers.
 */
#include "TestDb.h"

#include "WorkingContext.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Rows.h"
#include "db/Schema.h"
#include "db/SchemaModel.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <functional>

namespace {

// Used for every literal, because several expected values are non-ASCII text that a Latin-1
// conversion would garble.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Empty subclass that only gives the parameterized tests their own suite name; every connection
// and helper comes from DbTest.
class DatabaseTest : public DbTest
{
};

// The TLS settings reach the driver: the test server speaks no TLS, so a link that requires
// it is refused, while one that only prefers it opens.
TEST_P(DatabaseTest, LinkThatRequiresTlsIsRefusedByAServerWithout)
{
    if (GetParam() != DbType::PostgreSql)
        GTEST_SKIP() << "only a database server has a link";
    // Starts from the test server's own working settings, so the TLS fields are the only
    // difference from a link that opens.
    DbSettings s = testDb().settings();
    // Requiring TLS from a server without it must make the open throw, and the driver's reason,
    // which mentions SSL, must reach the DbError message.
    s.encrypt = true;
    try {
        Database::open(s, u("tls-required"));
        ADD_FAILURE() << "opened without TLS";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(u("SSL"))) << e.message().toStdString();
    }
    // With encrypt off, the sslMode value decides; prefer falls back to a plain link, so this open
    // succeeds and is then closed by its name.
    s.encrypt = false;
    s.sslMode = u("prefer");
    EXPECT_NO_THROW(Database::open(s, u("tls-preferred")));
    Database::close(u("tls-preferred"));
    // libpq spells this mode verify-full, so the underscore form is refused, and the error must
    // quote the setting as it was sent.
    s.sslMode = u("verify_full");
    try {
        Database::open(s, u("tls-misspelt"));
        ADD_FAILURE() << "opened with a misspelt sslmode";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(u("sslmode=verify_full"))) << e.message().toStdString();
    }
}

TEST_P(DatabaseTest, SchemaIsCompleteAndCreatingItAgainChangesNothing)
{
    // On the fixture's fresh database nothing is missing and the stored version is current;
    // create() returns the tables it made, so an empty list shows that a second run changes
    // nothing.
    EXPECT_TRUE(Schema::missingTables(db()).isEmpty());
    EXPECT_EQ(Schema::storedVersion(db()), Schema::kVersion);
    EXPECT_TRUE(Schema::create(db()).isEmpty());
    // Creating again must not add a second version row.
    EXPECT_EQ(countRows(db(), u("Sys_TelSchemaVersion")), 1);
    // A sample of tables that tableNames() must list; Tel_AuditLog and Tel_AlertRule, for
    // instance, are checked elsewhere.
    for (const char *t : {"Tel_Config", "Tel_HuaDanRule", "Tel_FeiLv", "Tel_ZkFeiLv", "Tel_DxGs", "Tel_YsHuaDanTask", "Tel_LsHuaDan", "Tel_Control",
                          "Sys_MaxLsh", "Sys_Account", "HR_Corp", "Sys_Popedom", "Sys_System", "CY_Config", "CY_LocalConfig", "KF_OpenRoom",
                          "KF_RoomDetail", "KF_OPenItem", "KF_JiZhangType", "CW_CwKm", "Rpt_WaiterItemClock"})
        EXPECT_TRUE(Schema::tableNames(db()).contains(QString::fromLatin1(t))) << t;
}

// A database of an earlier version gets the tables of the later steps and the version moves on.
TEST_P(DatabaseTest, AnEarlierVersionIsUpgradedStepByStep)
{
    // Turns the database back into a version-1 one by dropping the two tables the later steps add
    // and then resetting the version row.
    SqlQuery(db(), u("test")).execDirect(u("DROP TABLE Tel_AuditLog"));
    SqlQuery(db(), u("test")).execDirect(u("DROP TABLE Tel_AlertRule"));
    SqlQuery(db(), u("test")).execDirect(u("UPDATE Sys_TelSchemaVersion SET Version = 1"));
    const Schema::UpgradeReport report = Schema::upgrade(db());
    // The report lists the created tables in step order, and versionStep records that the version
    // row was moved on.
    EXPECT_EQ(report.createdTables, (QStringList{u("Tel_AuditLog"), u("Tel_AlertRule")}));
    EXPECT_TRUE(report.versionStep);
    EXPECT_EQ(Schema::storedVersion(db()), Schema::kVersion);
    EXPECT_EQ(countRows(db(), u("Sys_TelSchemaVersion")), 1);
    // A second upgrade of a current database must report no change.
    EXPECT_TRUE(Schema::upgrade(db()).changedNothing());
}

TEST_P(DatabaseTest, MissingTableIsNamed)
{
    // Dropping one table must make missingTables name exactly that one.
    SqlQuery(db(), u("test")).execDirect(u("DROP TABLE Tel_LsHuaDan"));
    EXPECT_EQ(Schema::missingTables(db()), QStringList{u("Tel_LsHuaDan")});
    try {
        // Given every expected name, requireTables must throw, and its message must name the
        // absent table.
        Schema::requireTables(db(), Schema::tableNames(db()));
        FAIL() << "a missing table must be reported";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(u("Tel_LsHuaDan"))) << e.what();
    }
    // create() rebuilds only the dropped table and reports just that one.
    EXPECT_EQ(Schema::create(db()), QStringList{u("Tel_LsHuaDan")});
}

TEST_P(DatabaseTest, TransactionRollsBackUnlessCommittedAndLeavesConnectionUsable)
{
    // GsID is the key, so inserting the same row twice is refused by the database.
    const QVariantMap row{{u("GsID"), u("7")}, {u("GsNm"), u("测试")}};
    try {
        // The Transaction is scoped: when the exception leaves the block before commit(), the
        // first insert is rolled back along with the failed one.
        Transaction tx(db(), u("test"));
        insertRow(db(), u("Tel_DxGs"), row, u("test"));
        insertRow(db(), u("Tel_DxGs"), row, u("test")); // primary key: fails
        tx.commit();
        FAIL() << "the second insert must fail";
    } catch (const DbError &e) {
        // The DbError carries the operation label given to the failing call.
        EXPECT_EQ(e.operation(), u("test"));
    }
    // Zero rows proves the rollback, and the block below proves the connection still accepts a new
    // transaction afterwards.
    EXPECT_EQ(countRows(db(), u("Tel_DxGs")), 0);
    {
        Transaction tx(db(), u("test"));
        insertRow(db(), u("Tel_DxGs"), row, u("test"));
        tx.commit();
    }
    EXPECT_EQ(countRows(db(), u("Tel_DxGs"), {{u("GsNm"), u("测试")}}), 1);
}

// Inside an open transaction a Transaction is a savepoint: a failing one (a statement the
// database refused, which PostgreSQL would otherwise let spoil the whole transaction) undoes
// only its own rows, the others commit with the outer one, and nothing is there before it.
TEST_P(DatabaseTest, NestedTransactionsAreSavepointsOfTheOuterOne)
{
    // Every row gets the same GsNm, so the count by name further down covers only these rows.
    auto row = [](const char *id) { return QVariantMap{{u("GsID"), QString::fromLatin1(id)}, {u("GsNm"), u("组")}}; };
    insertRow(db(), u("Tel_DxGs"), row("1"), u("test"));
    const QString otherName = u("savepoint-reader");
    const auto closeOther = qScopeGuard([&] { Database::close(otherName); });
    // A second connection sees only committed data, which tells rows held in the outer transaction
    // apart from rows already committed.
    const QSqlDatabase other = testDb().openAnother(otherName);
    {
        Transaction outer(db(), u("test"));
        // With no transaction open, the first Transaction is a real one, not a savepoint.
        EXPECT_FALSE(outer.nested());
        for (const char *id : {"2", "1", "3"}) { // "1" is there already: refused
            // Inner rows get ids a and b so they never clash with the numeric ones; for id 1 the
            // insert throws before the inner block is reached.
            const QString innerId = QString::fromLatin1(id) == u("2") ? u("a") : u("b");
            try {
                Transaction one(db(), u("test"));
                EXPECT_TRUE(one.nested());
                insertRow(db(), u("Tel_DxGs"), row(id), u("test"));
                {
                    Transaction inner(db(), u("test")); // a savepoint in a savepoint, undone
                    insertRow(db(), u("Tel_DxGs"), {{u("GsID"), innerId}, {u("GsNm"), u("内")}}, u("test"));
                }
                // Committing releases this savepoint into the outer transaction; the inner one was
                // already rolled back when its block ended without a commit.
                one.commit();
            } catch (const DbError &) {
                // Only id 1 may fail; the savepoint rollback must leave the outer transaction
                // usable, so id 3 still goes in.
                EXPECT_STREQ(id, "1");
            }
        }
        // Once each savepoint has ended, only the outer transaction remains open.
        EXPECT_EQ(Transaction::depth(db()), 1);
        // Rows 1, 2 and 3 make three: row 1 was committed earlier, and rows a and b were undone.
        EXPECT_EQ(countRows(db(), u("Tel_DxGs")), 3) << "the outer transaction sees its savepoints' rows";
        EXPECT_EQ(countRows(other, u("Tel_DxGs")), 1) << "nothing is there before the outer commit";
        outer.commit();
    }
    EXPECT_EQ(Transaction::depth(db()), 0);
    EXPECT_EQ(countRows(db(), u("Tel_DxGs"), {{u("GsNm"), u("组")}}), 3);
    // No inner row survived, although the savepoint around each one committed.
    EXPECT_EQ(countRows(db(), u("Tel_DxGs"), {{u("GsNm"), u("内")}}), 0);

    // An outer transaction left without its commit takes its committed savepoints with it.
    {
        Transaction outer(db(), u("test"));
        Transaction one(db(), u("test"));
        insertRow(db(), u("Tel_DxGs"), row("4"), u("test"));
        one.commit();
    }
    // Destruction runs one before outer, so the savepoint is released first and outer's rollback
    // then removes row 4; the count stays at three.
    EXPECT_EQ(Transaction::depth(db()), 0);
    EXPECT_EQ(countRows(db(), u("Tel_DxGs")), 3);
}

TEST_P(DatabaseTest, BoundValuesStayValues)
{
    // Text shaped like SQL: if it were spliced into the statement text, the filter would match
    // every row or the statement would fail.
    const QString hostile = u("x' OR '1'='1'; DROP TABLE a; --");
    insertRow(db(), u("Tel_DxGs"), {{u("GsID"), u("9")}, {u("GsNm"), hostile}}, u("test"));
    // Stored exactly as given, it is found only by an exact match and not by a prefix.
    EXPECT_EQ(countRows(db(), u("Tel_DxGs"), {{u("GsNm"), hostile}}), 1);
    EXPECT_EQ(countRows(db(), u("Tel_DxGs"), {{u("GsNm"), u("x")}}), 0);
}

TEST_P(DatabaseTest, NullTextIsStoredAsEmptyText)
{
    // A null QString is written as empty text, and a null filter still matches it, so callers need
    // not tell null from empty.
    insertRow(db(), u("Tel_DxGs"), {{u("GsID"), u("8")}, {u("GsNm"), QString()}}, u("test"));
    EXPECT_EQ(countRows(db(), u("Tel_DxGs"), {{u("GsNm"), QString()}}), 1);
}

TEST_P(DatabaseTest, SerialNumbersCountPerCodeAndDay)
{
    // Counters are kept per code and per day, whatever the format: HD's second call gets 2, and XF
    // starts at its own 1.
    const QDate day(2008, 3, 15);
    // Gathren writes a four-digit year and a five-digit number: HD + 20080315 + 00001; Tollvane
    // writes a two-digit year and four digits: HD + 080315 + 0002.
    EXPECT_EQ(NewSerialNumber(db(), u("HD"), SerialFormat::Gathren, day), u("HD2008031500001"));
    EXPECT_EQ(NewSerialNumber(db(), u("HD"), SerialFormat::Tollvane, day), u("HD0803150002"));
    EXPECT_EQ(NewSerialNumber(db(), u("XF"), SerialFormat::Tollvane, day), u("XF0803150001"));
    // A new day starts again at 1 and leaves the old day's row alone.
    EXPECT_EQ(NewSerialNumber(db(), u("HD"), SerialFormat::Gathren, day.addDays(1)), u("HD2008031600001"));
    // Going back to the 15th continues that day's counter at 3, so the row for the 16th did not
    // replace it.
    EXPECT_EQ(NewSerialNumber(db(), u("HD"), SerialFormat::Gathren, day), u("HD2008031500003"));
    // Three rows: HD on the 15th, HD on the 16th and XF on the 15th.
    EXPECT_EQ(countRows(db(), u("Sys_MaxLsh")), 3);
    // The day is stored as text, and CurLsh holds the last number given out.
    EXPECT_EQ(countRows(db(), u("Sys_MaxLsh"), {{u("LshCode"), u("HD")}, {u("CurDay"), u("15")}, {u("CurLsh"), 3}}), 1);
    SqlQuery q(db(), u("SELECT lshID, CurYear, CurMonth FROM Sys_MaxLsh WHERE LshCode = :c"), u("test"));
    q.bind(u(":c"), u("XF")).exec();
    ASSERT_TRUE(q.next());
    // lshID has the same length as NewGuidText's output; year and month are stored as text, the
    // month zero-padded.
    EXPECT_EQ(q.text(u("lshID")).size(), 32);
    EXPECT_EQ(q.text(u("CurYear")), u("2008"));
    EXPECT_EQ(q.text(u("CurMonth")), u("03"));
}

TEST_P(DatabaseTest, ServiceBusinessDateComesFromTheFrontDeskRow)
{
    // No row for KF: defaults, nothing written.
    ServiceWorkingDay w = GetServiceBusinessDate(db());
    // Without a KF row, the shift name and today's date are defaults, and night audit is off.
    EXPECT_EQ(w.day.banCiName, u("早早班"));
    EXPECT_EQ(w.day.businessDate, QDate::currentDate().toString(u("yyyy-MM-dd")));
    EXPECT_FALSE(w.nightAudit);

    // An unreadable stored date together with isWaiMaiTc set to K: the flag turns night audit on,
    // while the date falls back to today.
    insertRow(db(), u("CY_Config"), {{u("MokuanID"), u("KF")}, {u("ZzcBindItemName"), u("not a date")}, {u("isWaiMaiTc"), u("K")}}, u("test"));
    w = GetServiceBusinessDate(db());
    EXPECT_TRUE(w.nightAudit);
    EXPECT_EQ(w.day.banCiName, u("早早班"));
    EXPECT_EQ(w.day.businessDate, QDate::currentDate().toString(u("yyyy-MM-dd")));
    // The defaults were written back.
    EXPECT_EQ(countRows(db(), u("CY_Config"), {{u("ZzcBindItemFlag"), u("早早班")}, {u("ZzcBindItemName"), w.day.businessDate}}), 1);

    // Applies to every row, and here the only row is KF; valid values are then returned exactly as
    // stored, and the flag n turns night audit off.
    SqlQuery(db(), u("UPDATE CY_Config SET ZzcBindItemName = :d, ZzcBindItemFlag = :f, isWaiMaiTc = :a"), u("test"))
        .bind(u(":d"), u("2024-05-13"))
        .bind(u(":f"), u("夜班"))
        .bind(u(":a"), u("n"))
        .exec();
    w = GetServiceBusinessDate(db());
    EXPECT_EQ(w.day.businessDate, u("2024-05-13"));
    EXPECT_EQ(w.day.banCiName, u("夜班"));
    EXPECT_FALSE(w.nightAudit);
}

TEST_P(DatabaseTest, ServerTimeIsReadable)
{
    // The read must succeed and match the local clock within two minutes, leaving room for skew
    // between the test host and the server.
    const auto now = ServerNow(db());
    ASSERT_TRUE(now.has_value());
    EXPECT_LT(qAbs(now->secsTo(QDateTime::currentDateTime())), 120);
    if (GetParam() != DbType::PostgreSql)
        return;
    // A server whose time zone is not the hotel's still gives the hotel's wall-clock time.
    const bool east = QDateTime::currentDateTime().offsetFromUtc() >= 0;
    // Picks a zone far from the host's: Etc/GMT+12 is UTC-12, since the POSIX sign is inverted,
    // and Kiritimati is UTC+14, so the session offset differs from the local one by many hours.
    SqlQuery(db(), u("test")).execDirect(east ? u("SET TIME ZONE 'Etc/GMT+12'") : u("SET TIME ZONE 'Pacific/Kiritimati'"));
    const auto elsewhere = ServerNow(db());
    ASSERT_TRUE(elsewhere.has_value());
    // Still within two minutes, so ServerNow's result does not follow the session time zone.
    EXPECT_LT(qAbs(elsewhere->secsTo(QDateTime::currentDateTime())), 120);
}

// A statement is prepared once per connection and used again; a use left half-read holds
// nothing once it ends; the same text may run twice at once; a failed statement is prepared
// afresh; a reopened connection prepares everything again (the server forgot its statements).
TEST_P(DatabaseTest, StatementsAreKeptPerConnectionAndUsedAgain)
{
    for (const char *id : {"1", "2", "3"})
        insertRow(db(), u("Tel_DxGs"), {{u("GsID"), u(id)}, {u("GsNm"), u("局") + u(id)}}, u("test"));
    const QString name = db().connectionName();
    const QString byId = u("SELECT GsNm FROM Tel_DxGs WHERE GsID = :id");
    const QString all = u("SELECT GsID FROM Tel_DxGs ORDER BY GsID");
    // Counts are taken from this baseline, so statements kept by earlier calls do not matter.
    const int before = SqlQuery::keptStatements(name);
    // Each call builds a new SqlQuery with the same text, reads at most one row and lets the query
    // end, which is the path that reuse must serve.
    auto nameOf = [&](const char *id) {
        SqlQuery q(db(), byId, u("test"));
        q.bind(u(":id"), u(id)).exec();
        return q.next() ? q.text(u("GsNm")) : QString();
    };
    EXPECT_EQ(nameOf("2"), u("局2"));
    EXPECT_EQ(nameOf("3"), u("局3"));
    EXPECT_EQ(nameOf("9"), QString());
    // Three lookups with one text add a single kept statement, so the later uses, the miss
    // included, reused it.
    EXPECT_EQ(SqlQuery::keptStatements(name), before + 1);

    {
        // A use that has finished its result but is still alive keeps its statement: the same
        // text gets one of its own.
        SqlQuery outer(db(), all, u("test"));
        // nextOnly reads one row and ends the result while that row stays readable, so the
        // connection is free for q.
        outer.exec();
        ASSERT_TRUE(outer.nextOnly());
        EXPECT_EQ(outer.text(u("GsID")), u("1"));
        QStringList inner;
        SqlQuery q(db(), all, u("test"));
        q.exec();
        while (q.next())
            inner << q.text(u("GsID"));
        EXPECT_EQ(inner, (QStringList{u("1"), u("2"), u("3")}));
        // outer's row survives q's run, which shows that q used a statement of its own.
        EXPECT_EQ(outer.text(u("GsID")), u("1"));
        // Executed again and read one row deep, outer ends the block half-read.
        outer.exec();
        ASSERT_TRUE(outer.next());
    } // left half-read
    // SQLite refuses to drop a table that an unfinished statement still reads.
    SqlQuery(db(), u("test")).execDirect(u("DROP TABLE Tel_DxGs"));
    // The kept statement now fails; the count taken after the failure is the baseline for
    // preparing it again.
    EXPECT_THROW(nameOf("1"), DbError);
    const int afterFailure = SqlQuery::keptStatements(name);
    EXPECT_EQ(Schema::create(db()), QStringList{u("Tel_DxGs")});
    insertRow(db(), u("Tel_DxGs"), {{u("GsID"), u("1")}, {u("GsNm"), u("新局")}}, u("test"));
    EXPECT_EQ(nameOf("1"), u("新局"));
    // Preparing byId afresh adds exactly one to that count.
    EXPECT_EQ(SqlQuery::keptStatements(name), afterFailure + 1);

    ASSERT_TRUE(Database::reopen(db()));
    // Reopening through Database forgets every statement kept under this connection name.
    EXPECT_EQ(SqlQuery::keptStatements(name), 0);
    EXPECT_EQ(nameOf("1"), u("新局"));
    // Closed and opened behind Database's back: the old session's statements are not used.
    QSqlDatabase same = db();
    same.close();
    ASSERT_TRUE(same.open());
    EXPECT_EQ(nameOf("1"), u("新局"));
    // The second call checks that the statement prepared in the new session is kept and used again
    // without error.
    EXPECT_EQ(nameOf("1"), u("新局"));
}

// A connection carries one open result at a time (SQL Server through FreeTDS refuses the next
// statement otherwise): every statement, transaction and savepoint run while another
// statement's result is unread is refused with both statements named, on every database.
TEST_P(DatabaseTest, OneOpenResultPerConnection)
{
    // Two rows, so a reader can stop after the first with the result still unread.
    for (const char *id : {"1", "2"})
        insertRow(db(), u("Tel_DxGs"), {{u("GsID"), u(id)}, {u("GsNm"), u("局")}}, u("test"));
    const QString all = u("SELECT GsID FROM Tel_DxGs ORDER BY GsID");
    const QString write = u("UPDATE Tel_DxGs SET GsNm = :n");
    // Returns the error text when the refusal names the open statement, says "still unread" and is
    // not an unavailable error; any other error comes back marked "wrong error", and success gives
    // "ran".
    auto refused = [&](const std::function<void()> &run) {
        try {
            run();
        } catch (const DbError &e) {
            return e.message().contains(all) && e.message().contains(u("still unread")) && !e.unavailable() ? e.message() : u("wrong error: ") + e.message();
        }
        return u("ran");
    };
    auto update = [&] { SqlQuery(db(), write, u("writing")).bind(u(":n"), u("x")).exec(); };
    {
        SqlQuery open(db(), all, u("reading"));
        open.exec();
        ASSERT_TRUE(open.next());
        // The message names both the refused statement and the operation label of the reader that
        // holds the connection.
        const QString why = refused(update);
        EXPECT_TRUE(why.contains(write)) << why.toStdString();
        EXPECT_TRUE(why.contains(u("reading"))) << why.toStdString();
        // Opening a transaction is a statement too, and so is refused.
        EXPECT_TRUE(refused([&] { Transaction tx(db(), u("test")); }).contains(u("BEGIN"))) << "a transaction while a result is open";
        // Another connection is not held; running the same statement again closes its result.
        QSqlDatabase other = testDb().openAnother(u("second"));
        // A write on another connection runs even while this one has an unread result.
        SqlQuery(other, write, u("writing")).bind(u(":n"), u("y")).exec();
        // The local handle is released before Database::close, so no copy of that connection is
        // left in use.
        other = QSqlDatabase();
        Database::close(u("second"));
        // A fresh result; after both rows are read its end has not yet been seen, so it still
        // holds the connection.
        open.exec();
        ASSERT_TRUE(open.next());
        ASSERT_TRUE(open.next());
        EXPECT_FALSE(refused(update).startsWith(u("ran")));
        EXPECT_FALSE(open.next()); // read to its end: free
        EXPECT_EQ(refused(update), u("ran"));

        open.exec();
        // finish() frees the result without reading it.
        open.finish();
        EXPECT_EQ(refused(update), u("ran"));

        open.exec();
        ASSERT_TRUE(open.nextOnly());
        EXPECT_EQ(refused(update), u("ran"));
        EXPECT_EQ(open.text(u("GsID")), u("1")); // the row read stays readable

        // Executing open again releases its previous result, so the update in between could run.
        open.exec(); // left unread when it ends
    }
    // A query destroyed with its result unread releases the connection.
    EXPECT_EQ(refused(update), u("ran"));
    {
        Transaction outer(db(), u("test"));
        SqlQuery open(db(), all, u("reading"));
        open.exec();
        // Inside a transaction a nested Transaction issues a savepoint named with morvath_sp, and
        // that is refused as well, as is the outer COMMIT.
        EXPECT_TRUE(refused([&] { Transaction tx(db(), u("test")); }).contains(u("morvath_sp")));
        EXPECT_TRUE(refused([&] { outer.commit(); }).contains(u("COMMIT")));
        // Only after the result is finished may the outer commit run.
        open.finish();
        outer.commit();
    }
    // A statement without a result holds nothing; a failed one neither.
    SqlQuery(db(), write, u("writing")).bind(u(":n"), u("z")).exec();
    // A failed SELECT leaves no open result behind, so the update that follows runs.
    EXPECT_THROW(SqlQuery(db(), u("SELECT NoSuchColumn FROM Tel_DxGs"), u("test")).exec(), DbError);
    EXPECT_EQ(refused(update), u("ran"));
}

// Registers the parameterized DatabaseTest suite for the database types this macro covers.
MORVATH_INSTANTIATE_DB_TESTS(DatabaseTest);

// SQL Server cannot be run here: its DDL is pinned where it differs from the other dialects.
TEST(SchemaScript, SqlServerTypesAndKeys)
{
    // Pieces of the SQL Server DDL: nvarchar text keys, an IDENTITY key, max-sized and
    // varchar(8000) columns, datetime and date types, a composite key and a unique index.
    const QString script = SchemaModel::script(DbType::SqlServer);
    for (const char *piece : {"CREATE TABLE Tel_LsHuaDan (\n    HuaDId nvarchar(32) NOT NULL PRIMARY KEY,\n    KTSN nvarchar(32) NOT NULL DEFAULT '',",
                              "    OpLsh bigint IDENTITY(1,1) NOT NULL PRIMARY KEY,\n    Command nvarchar(max),",
                              "    TelCode varchar(8000),", "    SoftLogoImg varbinary(max),", "    EventTime datetime,", "    ZkDate date,",
                              "    PRIMARY KEY (GsId, RuleName)\n)",
                              "CREATE UNIQUE INDEX ux_Tel_LsHuaDan_Call ON Tel_LsHuaDan (KTSN, FenJHaoM, DianHHaoM, TongHLeiXing, TongHDate, TongHTime);"})
        EXPECT_TRUE(script.contains(u(piece))) << piece;
    // One CREATE TABLE for each table in the model.
    EXPECT_EQ(script.count(u("CREATE TABLE")), SchemaModel::tables().size());
    // No words from the other dialects may appear: AUTOINCREMENT, a text column type or timestamp.
    EXPECT_FALSE(script.contains(u("AUTOINCREMENT")) || script.contains(u(" text")) || script.contains(u("timestamp")));
}

// The collector goes on past a statement the database refuses, but waits with its records
// when the database is away or locked: the two must be told apart.
TEST_P(DatabaseTest, RefusedStatementsAreToldFromAnAbsentOrLockedDatabase)
{
    try {
        // An unknown column is a refusal by the database, not unavailability.
        SqlQuery(db(), u("SELECT NoSuchColumn FROM Tel_Config"), u("probing")).exec();
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_FALSE(e.unavailable()) << e.message().toStdString();
    }
    QSqlDatabase other = testDb().openAnother(u("held-lock"));
    // Only SQLite is locked from a second connection here: BEGIN EXCLUSIVE holds the file until
    // the ROLLBACK below.
    if (GetParam() == DbType::Sqlite) {
        SqlQuery(other, u("locking")).execDirect(u("BEGIN EXCLUSIVE"));
        Database::Waits shortWait;
        // A one-second lock wait keeps the test short; the write then gives up and must report
        // unavailable.
        shortWait.lockSeconds = 1;
        {
            const QSqlDatabase waiting = Database::open(testDb().settings(), u("waiting"), Database::Create::No, shortWait);
            try {
                SqlQuery(waiting, u("UPDATE Tel_Config SET ListenPort = ListenPort"), u("writing")).exec();
                ADD_FAILURE() << "the lock did not hold";
            } catch (const DbError &e) {
                EXPECT_TRUE(e.unavailable()) << e.message().toStdString();
            }
        }
        SqlQuery(other, u("unlocking")).execDirect(u("ROLLBACK"));
        Database::close(u("waiting"));
    }
    // A statement on a closed connection must also count as unavailable.
    other.close();
    try {
        SqlQuery(other, u("SELECT 1"), u("probing a closed connection")).exec();
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.unavailable()) << e.message().toStdString();
    }
    // The handle is dropped before Database::close, so no copy of the connection stays in use.
    other = QSqlDatabase();
    Database::close(u("held-lock"));
}

// Every path that opens a SQLite connection leaves it syncing every commit.
TEST(SqliteConnection, EveryOpenSyncsEveryCommit)
{
    // A SQLite-only TestDb, independent of the parameterized fixture.
    TestDb t(DbType::Sqlite);
    auto synchronous = [](const QSqlDatabase &d) {
        SqlQuery q(d, u("PRAGMA synchronous"), u("reading the setting"));
        q.exec();
        return q.next() ? q.value(0).toInt() : -1;
    };
    EXPECT_EQ(synchronous(t.db()), 2);
    ASSERT_TRUE(Database::reopen(t.db()));
    EXPECT_EQ(synchronous(t.db()), 2);
    {
        const QSqlDatabase clone = Database::cloneFor(t.db(), u("clone"));
        EXPECT_EQ(synchronous(clone), 2);
    }
    Database::close(u("clone"));
}

TEST(BusinessDate, DayStartDecidesYesterdayOrToday)
{
    struct Case
    {
        // now is local time as text, dayStart is HH:mm, and expected is the yyyy-MM-dd business
        // date.
        const char *now, *dayStart, *expected;
    } cases[] = {
        {"2024-05-14 05:59:00", "06:00", "2024-05-13"},
        {"2024-05-14 06:00:30", "06:00", "2024-05-13"},
        {"2024-05-14 06:01:00", "06:00", "2024-05-14"},
        {"2024-05-14 00:00:10", "00:00", "2024-05-13"},
        {"2024-05-14 00:01:00", "00:00", "2024-05-14"},
        {"2024-03-01 01:00:00", " 06:00 ", "2024-02-29"},
    };
    // Times up to the end of the dayStart minute belong to the previous day: 06:00:30 with 06:00
    // gives the 13th, 06:01 gives the 14th; 01:00 on 1 March 2024 gives the leap day 29 February,
    // with the spaces around " 06:00 " ignored.
    for (const Case &c : cases) {
        const auto date = BusinessDateFor(QDateTime::fromString(u(c.now), u("yyyy-MM-dd HH:mm:ss")), u(c.dayStart));
        ASSERT_TRUE(date.has_value()) << c.now;
        EXPECT_EQ(*date, u(c.expected)) << c.now << " / " << c.dayStart;
    }
    // The hour must have two digits and lie in 00-23, the minutes must lie in 00-59 after a colon,
    // and empty text is rejected.
    for (const char *bad : {"6:00", "", "25:00", "06-00", "06:60"})
        EXPECT_FALSE(BusinessDateFor(QDateTime::currentDateTime(), u(bad)).has_value()) << bad;
}

TEST(Helpers, SplitFieldsDropsEmptyPieces)
{
    struct Case
    {
        const char *text, *sep;
        // The pieces expected after the seeded "kept" entry.
        QStringList expected;
    } cases[] = {
        {"8201|0208|x", "|", {u("8201"), u("0208"), u("x")}},
        {"|8201||0208|", "|", {u("8201"), u("0208")}},
        {"8201 0208", "", {u("8201 0208")}},
        {"", "|", {}},
        {"|||", "|", {}},
    };
    for (const Case &c : cases) {
        // Seeded with "kept" to show that SplitFields appends to the list instead of clearing it;
        // empty pieces are dropped, and an empty separator keeps the text whole.
        QStringList list{u("kept")};
        SplitFields(list, u(c.text), u(c.sep));
        EXPECT_EQ(list, QStringList{u("kept")} + c.expected) << c.text;
    }
}

TEST(Helpers, SerialNumberWidthAndIdentifiers)
{
    const QDate d(2008, 3, 15);
    // Tollvane pads the number to four digits and Gathren to five; larger numbers simply widen, so
    // 10000 gives five digits and 100000 gives six.
    EXPECT_EQ(FormatSerialNumber(u("HD"), d, 7, SerialFormat::Tollvane), u("HD0803150007"));
    EXPECT_EQ(FormatSerialNumber(u("HD"), d, 7, SerialFormat::Gathren), u("HD2008031500007"));
    EXPECT_EQ(FormatSerialNumber(u("HD"), d, 1000, SerialFormat::Tollvane), u("HD0803151000"));
    EXPECT_EQ(FormatSerialNumber(u("HD"), d, 10000, SerialFormat::Tollvane), u("HD08031510000"));
    EXPECT_EQ(FormatSerialNumber(u("HD"), d, 100000, SerialFormat::Gathren), u("HD20080315100000"));

    // A 32-character uppercase identifier that differs from one call to the next.
    const QString guid = NewGuidText();
    EXPECT_EQ(guid.size(), 32);
    EXPECT_EQ(guid, guid.toUpper());
    EXPECT_NE(guid, NewGuidText());
    // The workstation name is at most 15 characters and uppercase.
    const QString ws = GetWorkstationName();
    EXPECT_LE(ws.size(), 15);
    EXPECT_EQ(ws, ws.toUpper());
}

TEST(Connection, MissingSqliteFileIsReportedNotCreated)
{
    QTemporaryDir dir;
    DbSettings s;
    s.type = DbType::Sqlite;
    s.name = QDir(dir.path()).filePath(u("absent.db"));
    // Opening a missing SQLite file must throw and leave no file behind, so a wrong path does not
    // turn into an empty new database.
    EXPECT_THROW(Database::open(s, u("absent")), DbError);
    EXPECT_FALSE(QFile::exists(s.name));
}

TEST(Connection, UnreachablePostgresFailsWithTheDriversReason)
{
    DbSettings s;
    s.type = DbType::PostgreSql;
    s.server = u("127.0.0.1:1"); // nothing listens on port 1
    s.name = u("hotel");
    s.userId = u("nobody");
    try {
        Database::open(s, u("unreachable"));
        FAIL() << "port 1 cannot answer";
    } catch (const DbError &e) {
        // The message names the database kind, while driverText keeps the driver's own reason.
        EXPECT_TRUE(e.message().contains(u("PostgreSQL"))) << e.what();
        EXPECT_FALSE(e.driverText().isEmpty());
    }
}

} // namespace
