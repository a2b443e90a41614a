// Which kind of refusal a database failure is: the screens tell the operator what to do about a
// duplicate, a value too long or a value of the wrong kind, and show anything else as a failure.

#include "TestDb.h"

#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/SqlQuery.h"

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(RefusalTest, DriversCodesAndWordsAreClassified)
{
    const struct
    {
        const char *code;
        const char *text;
        DbRefusal refusal;
    } cases[] = {
        // SQLite: the result code and its always English words.
        {"19", "UNIQUE constraint failed: Tel_FeiLv.GsId, Tel_FeiLv.RuleName", DbRefusal::Duplicate},
        {"2067", "", DbRefusal::Duplicate},
        {"1555", "", DbRefusal::Duplicate},
        {"787", "", DbRefusal::InUse},
        {"19", "FOREIGN KEY constraint failed", DbRefusal::InUse},
        {"1", "no such table: Tel_FeiLv", DbRefusal::Other},
        // PostgreSQL: the SQLSTATE, whatever language the server speaks.
        {"23505", "重复键违反唯一约束", DbRefusal::Duplicate},
        {"23503", "", DbRefusal::InUse},
        {"22001", "", DbRefusal::TooLong},
        {"22P02", "", DbRefusal::BadValue},
        {"22003", "", DbRefusal::BadValue},
        {"42P01", "relation \"tel_feilv\" does not exist", DbRefusal::Other},
        {"08006", "server closed the connection unexpectedly", DbRefusal::Other},
        // SQL Server through ODBC: error numbers, one or several.
        {"2627", "", DbRefusal::Duplicate},
        {"3621;2601", "", DbRefusal::Duplicate},
        {"547", "", DbRefusal::InUse},
        {"8152", "", DbRefusal::TooLong},
        {"245", "", DbRefusal::BadValue},
        {"208", "Invalid object name 'Tel_FeiLv'.", DbRefusal::Other},
        // No code: the words alone.
        {"", "duplicate key value violates unique constraint \"tel_dxgs_pkey\"", DbRefusal::Duplicate},
        {"", "value too long for type character varying(1)", DbRefusal::TooLong},
        {"", "", DbRefusal::Other},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.text);
        EXPECT_EQ(ClassifyRefusal(QString::fromUtf8(c.code), QString::fromUtf8(c.text)), c.refusal);
    }
    // A failure of our own making (no driver) is what its words say.
    EXPECT_EQ(DbError(u("reading"), u("the counter row vanished")).refusal(), DbRefusal::Other);
}

// Whether a failure means the database is away, locked or silent (the work is tried again
// later) or refused the statement (the work is refused), from what each driver really reports:
// Qt's SQLite driver files a failed step as a connection error with the extended result code;
// PostgreSQL gives the SQLSTATE; Qt's ODBC driver gives SQL Server's or FreeTDS's native error
// number (Qt 6.4: one; later Qt: every record's, joined by ";", the SQLSTATEs after the text).
TEST(RefusalTest, UnavailableIsToldFromRefusedPerDialect)
{
    const auto statement = QSqlError::StatementError;
    const auto connection = QSqlError::ConnectionError;
    const struct
    {
        DbType type;
        QSqlError::ErrorType kind;
        const char *code;
        const char *text;
        bool unavailable;
    } cases[] = {
        {DbType::Sqlite, connection, "5", "database is locked", true},
        {DbType::Sqlite, connection, "517", "database is locked", true},
        {DbType::Sqlite, connection, "13", "database or disk is full", true},
        {DbType::Sqlite, connection, "266", "disk I/O error", true},
        {DbType::Sqlite, connection, "2067", "UNIQUE constraint failed: Tel_DxGs.GsID", false},
        {DbType::Sqlite, connection, "1", "no such table: Tel_FeiLv", false},
        {DbType::Sqlite, connection, "", "driver not loaded", true},
        {DbType::PostgreSql, statement, "40P01", "deadlock detected", true},
        {DbType::PostgreSql, statement, "55P03", "canceling statement due to lock timeout", true},
        {DbType::PostgreSql, statement, "57014", "canceling statement due to statement timeout", true},
        {DbType::PostgreSql, statement, "57P01", "terminating connection due to administrator command", true},
        {DbType::PostgreSql, statement, "08006", "server closed the connection unexpectedly", true},
        {DbType::PostgreSql, statement, "", "no connection to the server", true},
        {DbType::PostgreSql, statement, "23505", "duplicate key value violates unique constraint", false},
        {DbType::PostgreSql, statement, "22P02", "invalid input syntax for type integer", false},
        {DbType::PostgreSql, statement, "42P01", "relation \"tel_feilv\" does not exist", false},
        {DbType::SqlServer, statement, "1205", "[FreeTDS][SQL Server]Transaction (Process ID 57) was deadlocked on lock resources", true},
        {DbType::SqlServer, statement, "1222", "[FreeTDS][SQL Server]Lock request time out period exceeded.", true},
        {DbType::SqlServer, statement, "0;1222", "[FreeTDS][SQL Server]Lock request time out period exceeded., 42000;HY000", true},
        {DbType::SqlServer, statement, "3930", "[FreeTDS][SQL Server]The current transaction cannot be committed", true},
        {DbType::SqlServer, statement, "0", "[FreeTDS][SQL Server]Timeout expired", true},
        {DbType::SqlServer, statement, "0", "[FreeTDS][SQL Server]Timeout expired, HYT00", true},
        {DbType::SqlServer, statement, "0", "[FreeTDS][SQL Server]Communication link failure", true},
        {DbType::SqlServer, statement, "20004", "[FreeTDS][SQL Server]Read from the server failed", true},
        {DbType::SqlServer, statement, "20017", "[FreeTDS][SQL Server]Unexpected EOF from the server", true},
        {DbType::SqlServer, statement, "6005", "[FreeTDS][SQL Server]SHUTDOWN is in progress.", true},
        {DbType::SqlServer, statement, "0", "[FreeTDS][SQL Server]Invalid cursor state", false},
        {DbType::SqlServer, statement, "2627", "[FreeTDS][SQL Server]Violation of PRIMARY KEY constraint", false},
        {DbType::SqlServer, statement, "245", "[FreeTDS][SQL Server]Conversion failed when converting the nvarchar value", false},
        {DbType::SqlServer, statement, "208", "[FreeTDS][SQL Server]Invalid object name 'Tel_FeiLv'.", false},
        {DbType::SqlServer, statement, "11205", "[FreeTDS][SQL Server]a number that only contains 1205", false},
        {DbType::SqlServer, statement, "402", "[FreeTDS][SQL Server]The data types nvarchar(max) and ntext are incompatible", false},
        {DbType::SqlServer, connection, "0", "[FreeTDS][SQL Server]Unable to connect to data source", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.text);
        const QSqlError error(u("driver"), u(c.text), c.kind, u(c.code));
        EXPECT_EQ(Dialect::isUnavailable(c.type, error), c.unavailable);
    }
}

class RefusalDbTest : public DbTest
{
protected:
    // The refusal of a statement that must fail.
    DbRefusal refusalOf(const QString &sql, const QVariantList &values)
    {
        try {
            SqlQuery q(db(), sql, u("probing"));
            for (const QVariant &v : values)
                q.add(v);
            q.exec();
        } catch (const DbError &e) {
            return e.refusal();
        }
        ADD_FAILURE() << "the database took " << sql.toStdString();
        return DbRefusal::Other;
    }
};

TEST_P(RefusalDbTest, TheDatabasesRefusalsAreKnown)
{
    const QString carrier = u("INSERT INTO Tel_DxGs (GsID, GsNm) VALUES (?, ?)");
    SqlQuery(db(), carrier, u("adding")).add(u("1")).add(u("中国电信")).exec();
    EXPECT_EQ(refusalOf(carrier, {u("1"), u("中国联通")}), DbRefusal::Duplicate);

    const QString rule = u("INSERT INTO Tel_FeiLv (GsId, RuleName) VALUES (?, ?)");
    SqlQuery(db(), rule, u("adding")).add(u("1")).add(u("本地通话")).exec();
    EXPECT_EQ(refusalOf(rule, {u("1"), u("本地通话")}), DbRefusal::Duplicate);

    // SQLite keeps any text in any column; PostgreSQL checks lengths and numbers.
    if (GetParam() == DbType::PostgreSql) {
        EXPECT_EQ(refusalOf(carrier, {u("12"), u("中国铁通")}), DbRefusal::TooLong);
        EXPECT_EQ(refusalOf(u("UPDATE Tel_FeiLv SET Feil1 = CAST(? AS numeric)"), {u("0.5元")}), DbRefusal::BadValue);
    }
    EXPECT_EQ(refusalOf(u("SELECT * FROM Tel_NoSuchTable WHERE GsId = ?"), {u("1")}), DbRefusal::Other);
}

MORVATH_INSTANTIATE_DB_TESTS(RefusalDbTest);

} // namespace
