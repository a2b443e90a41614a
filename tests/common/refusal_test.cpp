// Which kind of refusal a database failure is: the screens tell the operator what to do about a
// duplicate, a value too long or a value of the wrong kind, and show anything else as a failure.

#include "TestDb.h"

#include "db/DbError.h"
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
