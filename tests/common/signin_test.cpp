/*
 * Checks how operators sign in against each database the fixture is instantiated for, and what a
 * successful sign-in hands back. Every test starts from a DbTest database holding one HR_Corp
 * hotel, H1, then adds accounts, Sys_Popedom rights and a Sys_System encryption flag through the
 * helpers below. Results are read through signedIn as the matched OpLsh, or as empty when refused.
 * SetUser is held to the full rules and AutoSignIn to its looser ones, while both feed the same
 * growing refusal delay, which a test swaps for a recorder through SetSignInSleeper.
 */
#include "TestDb.h"

#include "SignIn.h"
#include "db/DbError.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QVariantMap>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// db() is the database for the current DbType parameter, so each TEST_P here runs once per
// dialect.
class SignInTest : public DbTest
{
protected:
    // The hotel row must exist first: an account whose HotelID is missing from HR_Corp is refused,
    // and the returned record takes HotelName and HotelHpCode from this row.
    void SetUp() override
    {
        DbTest::SetUp();
        insertRow(db(), u("HR_Corp"), {{u("HotelID"), u("H1")}, {u("HotelName"), u("湖畔大酒店")}, {u("HotelHpCode"), u("HP01")}}, u("fixture"));
    }

    // The defaults make an active account (isStop "n") in hotel H1. EmployeName is "操作员" followed
    // by the OpLsh, so A is named 操作员A, as checked after the attempts.
    void addOperator(const QString &opLsh, const QString &employeSN, const QString &card, const QString &password,
                     const QVariant &isStop = u("n"), const QString &hotelId = u("H1"))
    {
        insertRow(db(), u("Sys_Account"),
                  {{u("OpLsh"), opLsh},
                   {u("EmployeSN"), employeSN},
                   {u("AuditKaHao"), card},
                   {u("Password"), password},
                   {u("isStop"), isStop},
                   {u("HotelID"), hotelId},
                   {u("EmployeName"), u("操作员") + opLsh}},
                  u("fixture"));
    }

    // SetUser accepts an operator only with a module 2 row whose isTransfer and isBackup are both
    // "n".
    void addRights(const QString &opLsh, int moduleId, const QString &isTransfer, const QString &isBackup)
    {
        insertRow(db(), u("Sys_Popedom"),
                  {{u("OpLsh"), opLsh}, {u("ModuleID"), moduleId}, {u("isTransfer"), isTransfer}, {u("isBackup"), isBackup}}, u("fixture"));
    }

    // Inserts a new row each time; to change the flag afterwards, a test updates that row instead.
    void setEncryptPwd(const QString &flag)
    {
        insertRow(db(), u("Sys_System"), {{u("HotelID"), u("H1")}, {u("MokuanID"), u("KF")}, {u("isEncryptPwd"), flag}}, u("fixture"));
    }

    // The OpLsh of the operator SetUser accepts, or empty.
    QString signedIn(const std::optional<QSqlRecord> &row) const { return row ? row->value(u("OpLsh")).toString() : QString(); }
};

// One sign-in try with the OpLsh it should yield; why goes into SCOPED_TRACE, so a failing row
// names its case.
struct Attempt
{
    const char *identifier;
    const char *password;
    const char *expected; // OpLsh, or "" for refused
    const char *why;
};

TEST_P(SignInTest, CollectionStopNeedsActiveAccountAndModule2Rights)
{
    addOperator(u("A"), u("1001"), u("88001"), u("123"));
    addRights(u("A"), 2, u("n"), u("n"));
    addOperator(u("B"), u("1002"), u("88002"), u("456")); // no rights row at all
    addOperator(u("C"), u("1003"), u("88003"), u("789"));
    addRights(u("C"), 2, u("y"), u("n"));
    addOperator(u("D"), u("1004"), u("88004"), u("111"));
    addRights(u("D"), 2, u("n"), u("y"));
    addOperator(u("E"), u("1005"), u("88005"), u("222"));
    addRights(u("E"), 3, u("n"), u("n"));
    addOperator(u("F"), u("1006"), u("88006"), u("333"), u("y"));
    addRights(u("F"), 2, u("n"), u("n"));
    // Quotes in both the identifier and the password must be matched as plain characters.
    addOperator(u("G"), u("O'Neil"), u("88007"), u("a'b"));
    addRights(u("G"), 2, u("n"), u("n"));
    // The stored identifier itself begins with a blank, so only the same blank, typed, matches it.
    addOperator(u("H"), u(" 1008"), u("88008"), u("pw"));
    addRights(u("H"), 2, u("n"), u("n"));
    // A QVariant of the QString type with no value is null, so isStop is stored as NULL and the
    // account is refused like a stopped one.
    addOperator(u("I"), u("1009"), u("88009"), u("pw"), QVariant(QMetaType::fromType<QString>()));
    addRights(u("I"), 2, u("n"), u("n"));
    addOperator(u("J"), u("1010"), u("88010"), u("pw"), u("n"), u("H9")); // hotel unknown
    addRights(u("J"), 2, u("n"), u("n"));

    // Both of A's identifiers work. Blanks around the password are trimmed, but blanks around the
    // identifier are kept. The injection-shaped row fails because its whole text is compared as
    // one identifier.
    const Attempt attempts[] = {
        {"1001", "123", "A", "employee number"},
        {"88001", "123", "A", "card number"},
        {"1001", " 123 ", "A", "blanks around the password are trimmed"},
        {"1001", "124", "", "wrong password"},
        {"88001", "456", "", "password of another operator"},
        {" 1001", "123", "", "a blank before the identifier stays in it"},
        {"1001 ", "123", "", "a blank after the identifier stays in it"},
        {" 1008", "pw", "H", "an identifier stored with a blank matches as typed"},
        {"1002", "456", "", "no rights row"},
        {"1003", "789", "", "isTransfer not n"},
        {"1004", "111", "", "isBackup not n"},
        {"1005", "222", "", "rights for another module only"},
        {"1006", "333", "", "stopped account"},
        {"1009", "pw", "", "isStop null"},
        {"1010", "pw", "", "hotel not in HR_Corp"},
        {"O'Neil", "a'b", "G", "quotes are characters"},
        {"1001' OR '1'='1", "x' OR '1'='1", "", "quotes cannot change the query"},
        {"", "", "", "empty entry"},
    };
    for (const Attempt &a : attempts) {
        SCOPED_TRACE(a.why);
        EXPECT_EQ(signedIn(SetUser(db(), u(a.identifier), u(a.password))), u(a.expected));
    }

    // A second lookup by card number checks the fields the record carries besides OpLsh.
    const auto row = SetUser(db(), u("88001"), u("123"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value(u("EmployeName")).toString(), u("操作员A"));
    EXPECT_EQ(row->value(u("HotelName")).toString(), u("湖畔大酒店"));
    EXPECT_EQ(row->value(u("HotelHpCode")).toString(), u("HP01"));
}

TEST_P(SignInTest, AutomaticSignInIgnoresRightsAndTakesPasswordAsRead)
{
    addOperator(u("B"), u("1002"), u("88002"), u("456"));
    addOperator(u("F"), u("1006"), u("88006"), u("333"), u("y"));
    // K's stored password begins with a blank, so only an entry point that does not trim can match
    // it.
    addOperator(u("K"), u("1011"), u("88011"), u(" 77"));
    setEncryptPwd(u("y")); // Tollvane compares the plain text regardless

    EXPECT_EQ(signedIn(AutoSignIn(db(), u("1002"), u("456"))), u("B"));
    EXPECT_EQ(signedIn(AutoSignIn(db(), u("88002"), u("456"))), u("B"));
    // AutoSignIn does not trim, so " 456" does not match "456".
    EXPECT_EQ(signedIn(AutoSignIn(db(), u("1002"), u(" 456"))), QString());
    EXPECT_EQ(signedIn(AutoSignIn(db(), u("1011"), u(" 77"))), u("K"));
    // A stopped account is refused even here, though rights are not checked.
    EXPECT_EQ(signedIn(AutoSignIn(db(), u("1006"), u("333"))), QString());
    EXPECT_EQ(signedIn(AutoSignIn(db(), QString(), QString())), QString());
}

TEST_P(SignInTest, EncodedPasswordsAreMadeWithTheIdentifierTyped)
{
    // With the flag on, the typed password is encoded together with the identifier as typed, so an
    // account matches only under the identifier its stored text was made with.
    setEncryptPwd(u("y"));
    // Stored with the employee number: only the employee number signs in.
    addOperator(u("P"), u("2001"), u("99001"), u("MjAwMWFiYw==")); // "2001abc"
    // Stored with the card number: only the card number signs in.
    addOperator(u("Q"), u("2002"), u("99002"), u("OTkwMDJ4eXo=")); // "99002xyz"
    // Identifier stored with a leading blank; the encoding uses the trimmed identifier.
    addOperator(u("R"), u(" 2003"), u("99003"), u("MjAwM3B3")); // "2003pw"
    // GBK bytes of "经理密码".
    addOperator(u("S"), u("经理"), u("99004"), u("vq3A7cPcwus="));
    // A plain password is not what the hotel stores any more.
    addOperator(u("T"), u("2005"), u("99005"), u("plain"));
    for (const char *op : {"P", "Q", "R", "S", "T"})
        addRights(u(op), 2, u("n"), u("n"));

    // Reads the row setEncryptPwd just inserted.
    EXPECT_TRUE(PasswordsEncrypted(db()));
    // Typing the stored text fails because it is encoded again before the comparison.
    const Attempt attempts[] = {
        {"2001", "abc", "P", "employee number, stored with it"},
        {"99001", "abc", "", "card number, stored with the employee number"},
        {"99002", "xyz", "Q", "card number, stored with it"},
        {"2002", "xyz", "", "employee number, stored with the card number"},
        {"2001", " abc\t", "P", "password trimmed before encoding"},
        {" 2003", "pw", "R", "identifier trimmed for the encoding only"},
        {" 2003", " pw ", "R", "both trimmed for the encoding"},
        {"经理", "密码", "S", "GBK bytes are encoded"},
        {"2005", "plain", "", "plain stored password"},
        {"2001", "MjAwMWFiYw==", "", "typing the stored text"},
    };
    for (const Attempt &a : attempts) {
        SCOPED_TRACE(a.why);
        EXPECT_EQ(signedIn(SetUser(db(), u(a.identifier), u(a.password))), u(a.expected));
    }
}

TEST_P(SignInTest, OnlyLowerCaseYInTheFirstSystemRowEncodes)
{
    // With no Sys_System row, the typed password is compared as plain text.
    EXPECT_FALSE(PasswordsEncrypted(db())); // no Sys_System row
    addOperator(u("A"), u("1001"), u("88001"), u("MTAwMTEyMw==")); // "1001123"
    addRights(u("A"), 2, u("n"), u("n"));
    // The plain "123" does not equal the encoded text stored for A.
    EXPECT_EQ(signedIn(SetUser(db(), u("1001"), u("123"))), QString());

    // An upper-case Y leaves passwords plain.
    setEncryptPwd(u("Y"));
    EXPECT_FALSE(PasswordsEncrypted(db()));
    // The update changes the existing row in place. The same account then signs in, because the
    // typed "123" is now encoded before the comparison.
    SqlQuery(db(), u("UPDATE Sys_System SET isEncryptPwd = ?"), u("test")).add(u("y")).exec();
    EXPECT_TRUE(PasswordsEncrypted(db()));
    EXPECT_EQ(signedIn(SetUser(db(), u("1001"), u("123"))), u("A"));
}

TEST(SignInPassword, ComparedTextFollowsTheHotelSetting)
{
    // Trimming removes the carriage return and line feed too; with the setting off, only the
    // trimmed password is returned.
    EXPECT_EQ(PasswordToCompare(u(" 1001 "), u(" 123\r\n"), false), u("123"));
    // With the setting on, both parts are trimmed and the identifier comes first: the fixture
    // comment on A's account gives this same text for 1001 and 123.
    EXPECT_EQ(PasswordToCompare(u(" 1001 "), u(" 123\r\n"), true), u("MTAwMTEyMw=="));
    // A null password still yields an encoded text rather than an empty one.
    EXPECT_EQ(PasswordToCompare(u("1001"), QString(), true), u("MTAwMQ=="));
    // An ideographic blank is part of the password, not trimmed.
    EXPECT_EQ(PasswordToCompare(u("1"), u("\u3000"), false), u("\u3000"));
    // The result equals the stored text of account S, so the encoding works on the GBK bytes.
    EXPECT_EQ(PasswordToCompare(u("经理"), u("密码"), true), u("vq3A7cPcwus="));
}

TEST_P(SignInTest, HotelLogoIsTheKfRowsImage)
{
    // A missing CY_Config row gives no value, not an empty array.
    EXPECT_FALSE(HotelLogo(db()).has_value()); // no row
    insertRow(db(), u("CY_Config"), {{u("MokuanID"), u("KF")}, {u("SoftLogoImg"), QVariant(QMetaType::fromType<QByteArray>())}}, u("fixture"));
    EXPECT_FALSE(HotelLogo(db()).has_value()); // null
    // The explicit size of 16 keeps the embedded zero bytes; built from the bare pointer, the
    // array would stop at the first one.
    const QByteArray image("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x00\xFF\xD9", 16);
    // A row with another MokuanID, so the lookup has to pick the KF row rather than any row.
    insertRow(db(), u("CY_Config"), {{u("MokuanID"), u("XX")}, {u("SoftLogoImg"), QByteArray("other")}}, u("fixture"));
    // Fills the KF row's null image with the bound bytes, and the comparison below checks that
    // every byte comes back.
    SqlQuery(db(), u("UPDATE CY_Config SET SoftLogoImg = ? WHERE MokuanID = ?"), u("test")).add(image).add(u("KF")).exec();
    const auto logo = HotelLogo(db());
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(*logo, image);
}

// The password is compared by the program, exactly, whatever the column's collation makes of
// "=" (SQL Server's usual ones ignore case and trailing blanks; here SQLite's NOCASE shows it).
TEST_P(SignInTest, PasswordIsComparedExactlyWhateverTheCollation)
{
    // Only SQLite's table is rebuilt, with NOCASE on Password, so an SQL "=" there would match
    // "secret" and "SECRET". The other dialects keep the fixture's table.
    if (GetParam() == DbType::Sqlite) {
        SqlQuery drop(db(), u("test"));
        drop.execDirect(u("DROP TABLE Sys_Account"));
        // The rebuilt table must still have every column addOperator fills.
        drop.execDirect(u("CREATE TABLE Sys_Account (OpLsh TEXT PRIMARY KEY, EmployeSN TEXT, AuditKaHao TEXT,"
                          " Password TEXT COLLATE NOCASE, isStop TEXT, HotelID TEXT, EmployeName TEXT, ShuRuFa TEXT, PopWinStyle TEXT)"));
    }
    addOperator(u("A"), u("1001"), u("88001"), u("Secret"));
    addRights(u("A"), 2, u("n"), u("n"));
    // A password in the wrong case is refused by both entry points.
    EXPECT_EQ(signedIn(AutoSignIn(db(), u("1001"), u("secret"))), QString());
    EXPECT_EQ(signedIn(SetUser(db(), u("1001"), u("SECRET"), false)), QString());
    EXPECT_EQ(signedIn(AutoSignIn(db(), u("1001"), u("Secret"))), u("A"));
    EXPECT_EQ(signedIn(SetUser(db(), u("1001"), u("Secret"), false)), u("A"));
}

// Each refusal in a row waits longer than the one before; an accepted operator starts again.
TEST_P(SignInTest, RefusalsInARowWaitLongerAndLonger)
{
    std::vector<int> waits;
    // Records each wait instead of sleeping; the lambda holds a reference to the local vector.
    SetSignInSleeper([&waits](int ms) { waits.push_back(ms); });
    addOperator(u("A"), u("1001"), u("88001"), u("123"));
    addRights(u("A"), 2, u("n"), u("n"));
    // Four refusals through AutoSignIn and a fifth through SetUser form one run, so both entry
    // points share the count.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(AutoSignIn(db(), u("1001"), u("999")));
    EXPECT_FALSE(SetUser(db(), u("1001"), u("999"), false));
    ASSERT_EQ(waits.size(), 5u);
    EXPECT_GT(waits.front(), 0);
    for (size_t i = 1; i < waits.size(); ++i)
        EXPECT_GT(waits[i], waits[i - 1]) << i;
    // An accepted sign-in records no wait and ends the run.
    EXPECT_TRUE(SetUser(db(), u("1001"), u("123"), false));
    EXPECT_EQ(waits.size(), 5u);
    EXPECT_FALSE(AutoSignIn(db(), u("1001"), u("999")));
    // The first refusal after a success waits exactly as long as the very first one did.
    EXPECT_EQ(waits.back(), waits.front());
    // A long run stops growing at a bound.
    EXPECT_EQ(SignInFailureDelayMs(40), SignInFailureDelayMs(60));
    // Puts back a sleeper that records nothing, since the one above refers to waits, which is
    // destroyed when the test returns.
    SetSignInSleeper([](int) {});
}

TEST_P(SignInTest, DatabaseErrorsReachTheCaller)
{
    addOperator(u("A"), u("1001"), u("88001"), u("123"));
    // Without Sys_Popedom, SetUser's rights lookup fails in the database, and the DbError reaches
    // the caller instead of being read as a refusal.
    SqlQuery(db(), u("test")).execDirect(u("DROP TABLE Sys_Popedom"));
    EXPECT_THROW(SetUser(db(), u("1001"), u("123"), false), DbError);
    // AutoSignIn ignores rights, so the dropped table does not affect it.
    EXPECT_EQ(signedIn(AutoSignIn(db(), u("1001"), u("123"))), u("A"));
}

// Runs every TEST_P of this fixture once for each DbType the macro supplies.
MORVATH_INSTANTIATE_DB_TESTS(SignInTest);

} // namespace
