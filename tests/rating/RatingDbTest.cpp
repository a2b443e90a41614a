/*
 * Checks tariff rating against a live test database, once per database type the fixture is
 * instantiated with. Rules and discount rows are stored with StoreRule and StoreDiscount. Calls
 * are rated through TariffCache or RateCall, and the results are compared with amounts traced from
 * the stored rates. Several tests rate each call with a Fresh cache and a default-constructed one
 * and require identical results. The loads() count shows when the default cache reads the tables:
 * once a stamp is installed it reads them once, and again after a change made on this connection,
 * on another connection or by another process.
 */
#include "DbSupport.h"
#include "TariffRepository.h"
#include "TestDb.h"
#include "TestSupport.h"

#include "DbError.h"
#include "Rows.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <random>

namespace {

// Tolerance for every EXPECT_NEAR on amounts; at 1e-9 it absorbs only floating-point rounding, so
// an amount off by a cent fails.
constexpr double kCent = 1e-9;

// Expected rating of one call: the matched rule name, empty when none, and the six amounts
// ExpectRated compares one by one.
struct Amounts
{
    QString rule;
    double normal, offPeak, discount, serviceFee, surcharge, total;
};

// Each check carries the context text, so a failure inside a loop names the call and stamp state
// that produced it.
void ExpectRated(const RatedCall &rated, const Amounts &e, const std::string &context)
{
    EXPECT_EQ(rated.ruleName, e.rule) << context;
    EXPECT_NEAR(rated.normal, e.normal, kCent) << context;
    EXPECT_NEAR(rated.offPeak, e.offPeak, kCent) << context;
    EXPECT_NEAR(rated.discount, e.discount, kCent) << context;
    EXPECT_NEAR(rated.serviceFee, e.serviceFee, kCent) << context;
    EXPECT_NEAR(rated.surcharge, e.surcharge, kCent) << context;
    EXPECT_NEAR(rated.total, e.total, kCent) << context;
}

// Every test call comes from extension 8201; only the dialled number, the start text and the
// duration in seconds vary.
CallToRate Call(const QString &number, const QString &start, qint32 duration)
{
    return CallToRate{QStringLiteral("8201"), number, start, duration};
}

// Builds a one-rate rule: the first 3600 seconds cost perCall, and isYouF "n" leaves off-peak
// rates out. With no service fee or surcharge, a call of up to an hour therefore rates at perCall
// in total; the 60-second mobile call against a 2.00 default rule rates 2.00.
TariffRule Flat(const QString &gsId, const QString &manner, qint32 touC, const QString &codes, const QString &name,
                double perCall)
{
    TariffRule rule = MatchRule(gsId, manner, touC, codes, name);
    rule.times1 = 3600;
    rule.feil1 = perCall;
    rule.isYouF = QStringLiteral("n");
    return rule;
}

// Fixture parameterised by database type. rateBothWays returns the default cache's result only
// after checking its rule, total and discount for exact equality with a Fresh cache; both caches
// are built empty for each call.
class RatingDb : public DbTest
{
protected:
    // Rates with a fresh cache of each kind and checks that both agree.
    RatedCall rateBothWays(const CallToRate &call, RatingPath path = RatingPath::Collection)
    {
        TariffCache fresh(TariffCache::Mode::Fresh);
        TariffCache compiled;
        const RatedCall a = fresh.rate(db(), call, path);
        const RatedCall b = compiled.rate(db(), call, path);
        EXPECT_EQ(a.ruleName, b.ruleName);
        EXPECT_EQ(a.total, b.total);
        EXPECT_EQ(a.discount, b.discount);
        return b;
    }
};

TEST_P(RatingDb, RateCardExampleWithAndWithoutTheStamp)
{
    StoreRule(db(), LongDistanceRule());
    StoreRule(db(), Flat(QStringLiteral("1"), QStringLiteral("2"), 0, QString(), DefaultRuleName(), 9.99));
    StoreDiscount(db(), MondayEveningDiscount());

    // Traced for the first call, Monday 21:50 for 1000 s. The 600 s before 22:00 cost 0.60 + 7
    // minutes × 0.20 = 2.00. The 400 s after cost 0.30 + 4 started minutes × 0.10 = 0.70. The
    // Monday-evening row takes 20 % of the 2.00, which is 0.40. 10 % of the charge is below the
    // 0.50 minimum, and with the 1.00 surcharge the total is 3.80. The third call starts before
    // 07:00 yet rates wholly at normal rates: 0.60 + 17 × 0.20 = 4.00.
    const struct
    {
        const char16_t *start;
        qint32 duration;
        Amounts expected;
    } calls[] = {
        {u"2024-05-06 21:50:00", 1000, {QStringLiteral("国内长途"), 2.00, 0.70, 0.40, 0.50, 1.00, 3.80}},
        {u"2024-05-06 23:30:00", 2700, {QStringLiteral("国内长途"), 0.00, 4.50, 0.00, 0.50, 1.00, 6.00}},
        {u"2024-05-07 06:50:00", 1200, {QStringLiteral("国内长途"), 4.00, 0.00, 0.00, 0.50, 1.00, 5.50}},
    };
    // The same calls are rated before and after the stamp is installed; the expected amounts stay
    // the same, only the way the cache gets the tariff changes.
    for (const bool stamped : {false, true}) {
        if (stamped)
            InstallTariffStamp(db());
        for (const RatingPath path : {RatingPath::Collection, RatingPath::ManualEntry}) {
            TariffCache cache;
            for (const auto &c : calls) {
                const CallToRate call = Call(QStringLiteral("01012345678"), QString::fromUtf16(c.start), c.duration);
                const std::string context = QString::fromUtf16(c.start).toStdString() + (stamped ? " stamped" : " fresh");
                ExpectRated(cache.rate(db(), call, path), c.expected, context);
                ExpectRated(RateCall(db(), call, path), c.expected, context + " RateCall");
            }
            // Without a stamp the cache never compiles and counts no loads; with one, all three
            // calls are served from a single load.
            EXPECT_EQ(cache.compiled(), stamped);
            EXPECT_EQ(cache.loads(), stamped ? 1 : 0);
        }
    }
}

TEST_P(RatingDb, MatchingOrderComesFromTheStatement)
{
    // Stored against the matching order, so that only the statement's ordering can get it right.
    StoreRule(db(), Flat(QStringLiteral("2"), QStringLiteral("1"), 11, QStringLiteral("02012345678;"),
                         QStringLiteral("c2-exact"), 5));
    StoreRule(db(), Flat(QStringLiteral("1"), QStringLiteral("2"), 1, QStringLiteral("0;"), QStringLiteral("c1-p1"), 1));
    StoreRule(db(), Flat(QStringLiteral("1"), QStringLiteral("2"), 3, QStringLiteral("010;"), QStringLiteral("c1-p3"), 3));
    StoreRule(db(), Flat(QStringLiteral("1"), QStringLiteral("1"), 11, QStringLiteral("01012345678;"),
                         QStringLiteral("c1-exact"), 4));
    InstallTariffStamp(db());

    // In matching order (carrier, then kind of matching, then prefix length descending) the rules
    // run c1-exact, c1-p3, c1-p1, c2-exact. So 02012345678 stops at c1-p1 before carrier 2's exact
    // rule is tried, and a number starting with 1 matches nothing, giving an empty name.
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"01012345678", u"c1-exact"},
        {u"01099999999", u"c1-p3"},
        {u"02012345678", u"c1-p1"},
        {u"13812345678", u""},
    };
    for (const auto &[number, rule] : cases) {
        const RatedCall rated = rateBothWays(Call(QString::fromUtf16(number), QStringLiteral("2024-05-06 10:00:00"), 60));
        EXPECT_EQ(rated.ruleName, QString::fromUtf16(rule)) << QString::fromUtf16(number).toStdString();
    }
}

TEST_P(RatingDb, MissingDefaultRuleRatesWithZeros)
{
    StoreRule(db(), LongDistanceRule());
    StoreDiscount(db(), MondayEveningDiscount());
    for (const bool stamped : {false, true}) {
        if (stamped)
            InstallTariffStamp(db());
        const RatedCall rated = rateBothWays(Call(QStringLiteral("13812345678"), QStringLiteral("2024-05-06 21:30:00"), 600));
        // With no rule matching and no default rule stored, the result is an empty name and zero
        // everywhere, even inside the Monday-evening discount window.
        ExpectRated(rated, {QString(), 0, 0, 0, 0, 0, 0}, stamped ? "stamped" : "fresh");
    }
}

TEST_P(RatingDb, DiscountFoundByDateOrByWeekday)
{
    StoreRule(db(), Flat(QStringLiteral("1"), QStringLiteral("2"), 1, QStringLiteral("0;"), QStringLiteral("flat"), 10));
    // Discount rows are found by zkDate or by zkWeek, whose numbers count Sunday as 1 ("2" is
    // Monday, "6" Friday); each slot index holds one window and its rate.
    DiscountRow byDate;
    byDate.zkDate = QStringLiteral("2024-05-08");  // a Wednesday
    byDate.begTime[0] = QStringLiteral("00:00:00");
    byDate.endTime[0] = QStringLiteral("23:59:59");
    byDate.zkl[0] = 0.5;
    DiscountRow byWeekday;
    byWeekday.zkWeek = QStringLiteral("6");  // Fridays
    byWeekday.begTime[1] = QStringLiteral("12:00:00");
    byWeekday.endTime[1] = QStringLiteral("13:00:00");
    byWeekday.zkl[1] = 0.9;
    StoreDiscount(db(), byDate);
    StoreDiscount(db(), byWeekday);

    // The discount is the flat 10.00 times one minus the rate: 10 × (1 − 0.5) = 5.0 on the dated
    // day, 10 × (1 − 0.9) = 1.0 in the Friday window, and nothing one second after its 13:00:00
    // end.
    const std::pair<const char16_t *, double> cases[] = {
        {u"2024-05-08 18:00:00", 5.0},   // the date's row
        {u"2024-05-15 18:00:00", 0.0},   // the next Wednesday has none
        {u"2024-05-10 12:30:00", 1.0},   // Friday, second window
        {u"2024-05-10 13:00:01", 0.0},
    };
    for (const bool stamped : {false, true}) {
        if (stamped)
            InstallTariffStamp(db());
        for (const auto &[start, discount] : cases) {
            const RatedCall rated = rateBothWays(Call(QStringLiteral("0101"), QString::fromUtf16(start), 60));
            EXPECT_NEAR(rated.discount, discount, kCent) << QString::fromUtf16(start).toStdString();
        }
    }
}

// Tollvane and Gathren are separate programs on separate connections: whatever one saves on
// the tariff screens, the other's very next call must use.
TEST_P(RatingDb, ChangesOnAnotherConnectionApplyToTheNextCall)
{
    StoreRule(db(), LongDistanceRule());
    StoreRule(db(), Flat(QStringLiteral("1"), QStringLiteral("2"), 0, QString(), DefaultRuleName(), 2.00));
    InstallTariffStamp(db());
    QSqlDatabase other = testDb().openAnother(QStringLiteral("tariff_screens"));

    TariffCache cache;
    const CallToRate longDistance = Call(QStringLiteral("01012345678"), QStringLiteral("2024-05-07 10:00:00"), 1200);
    const CallToRate mobile = Call(QStringLiteral("13812345678"), QStringLiteral("2024-05-07 10:00:00"), 60);
    const auto total = [&](const CallToRate &call) { return cache.rate(db(), call, RatingPath::Collection).total; };

    // Tuesday 10:00 for 1200 s is normal time: 0.60 + 17 × 0.20 = 4.00, plus the 0.50 minimum
    // service fee and the 1.00 surcharge, gives 5.50.
    EXPECT_NEAR(total(longDistance), 5.50, kCent);
    EXPECT_NEAR(total(longDistance), 5.50, kCent);
    EXPECT_NEAR(total(mobile), 2.00, kCent);
    EXPECT_EQ(cache.loads(), 1) << "unchanged tables must not be read again";

    Exec(other, QStringLiteral("update Tel_FeiLv set Feil1 = ? where RuleName = ?"), {1.60, QStringLiteral("国内长途")});
    // Raising the first-period rate to 1.60 makes the normal charge 5.00; 10 % of it is still the
    // 0.50 minimum, so the total is 6.50.
    EXPECT_NEAR(total(longDistance), 6.50, kCent);

    StoreRule(other, Flat(QStringLiteral("1"), QStringLiteral("2"), 3, QStringLiteral("010;"), QStringLiteral("北京"), 0.70));
    // The new rule's prefix length 3 sorts it before the length-1 rule of the same carrier and
    // kind, so it takes the call.
    EXPECT_EQ(cache.rate(db(), longDistance, RatingPath::Collection).ruleName, QStringLiteral("北京"));

    Exec(other, QStringLiteral("delete from Tel_FeiLv where RuleName = ?"), {QStringLiteral("北京")});
    EXPECT_NEAR(total(longDistance), 6.50, kCent);

    DiscountRow tuesday;
    tuesday.zkWeek = QStringLiteral("3");
    tuesday.begTime[0] = QStringLiteral("09:00:00");
    tuesday.endTime[0] = QStringLiteral("11:00:00");
    tuesday.zkl[0] = 0.5;
    StoreDiscount(other, tuesday);
    // Half of the 5.00 normal charge comes off; the service fee stays at its minimum.
    EXPECT_NEAR(total(longDistance), 6.50 - 2.50, kCent);

    Exec(other, QStringLiteral("update Tel_ZkFeiLv set Zkl1 = ?"), {0.0});
    // A rate of 0 discounts the whole 5.00, leaving only the service fee and surcharge, 1.50.
    EXPECT_NEAR(total(longDistance), 6.50 - 5.00, kCent);

    Exec(other, QStringLiteral("delete from Tel_ZkFeiLv"));
    EXPECT_NEAR(total(longDistance), 6.50, kCent);

    // A change rolled back leaves the tariff as it was.
    ASSERT_TRUE(other.transaction());
    Exec(other, QStringLiteral("update Tel_FeiLv set Feil1 = ?"), {100.0});
    ASSERT_TRUE(other.rollback());
    EXPECT_NEAR(total(longDistance), 6.50, kCent);

    Exec(other, QStringLiteral("delete from Tel_FeiLv where RuleName = ?"), {DefaultRuleName()});
    const RatedCall unmatched = cache.rate(db(), mobile, RatingPath::Collection);
    EXPECT_TRUE(unmatched.ruleName.isEmpty());
    EXPECT_EQ(unmatched.total, 0.0);

    // Seven committed changes, each followed by a rate, plus the first read give 8 loads; the
    // check is a lower bound only.
    EXPECT_GE(cache.loads(), 8);
    // The handle is dropped first because Qt's removeDatabase expects no QSqlDatabase still
    // referring to the connection.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tariff_screens"));
}

TEST_P(RatingDb, CompiledAndFreshAgreeOnRandomTariffs)
{
    // Fixed seed, so any disagreement reproduces with the same tariffs and calls.
    std::mt19937 random(77);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto digits = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s.append(QChar(u'0' + pick(0, 3)));
        return s;
    };
    for (int r = 0; r < 40; ++r) {
        const int touC = pick(0, 4);
        QString codes;
        for (int c = pick(0, 4); c > 0; --c)
            codes += digits(pick(0, 1) ? touC : pick(0, 5)) + (pick(0, 1) ? QStringLiteral(";") : QStringLiteral(" "));
        TariffRule rule = Flat(QString::number(pick(1, 3)), pick(0, 1) ? QStringLiteral("1") : QStringLiteral("2"), touC,
                               codes, QStringLiteral("r%1").arg(r), 1.0 + r);
        rule.times2 = 60;
        rule.feil2 = 0.1 * r;
        StoreRule(db(), rule);
    }
    StoreRule(db(), Flat(QStringLiteral("1"), QStringLiteral("2"), 0, QString(), DefaultRuleName(), 0.5));
    StoreDiscount(db(), MondayEveningDiscount());
    InstallTariffStamp(db());

    TariffCache fresh(TariffCache::Mode::Fresh);
    TariffCache compiled;
    for (int i = 0; i < 300; ++i) {
        // Numbers of 0 to 7 digits start between 20:10 and 23:59 on a Monday, before and inside
        // the Monday-evening discount window, and last up to 4000 s.
        const CallToRate call = Call(digits(pick(0, 7)), QStringLiteral("2024-05-06 2%1:%2:00").arg(pick(0, 3)).arg(pick(10, 59)),
                                     pick(0, 4000));
        const RatedCall a = fresh.rate(db(), call, RatingPath::Collection);
        const RatedCall b = compiled.rate(db(), call, RatingPath::Collection);
        ASSERT_EQ(a.ruleName, b.ruleName) << call.number.toStdString();
        // Exact equality: both caches must produce identical totals, not just close ones.
        ASSERT_EQ(a.total, b.total) << call.number.toStdString();
    }
    // All 300 calls against unchanged tables cost the compiled cache a single load.
    EXPECT_EQ(compiled.loads(), 1);
}

TEST_P(RatingDb, StampIsInstalledOnceAndRenewedByChanges)
{
    InstallTariffStamp(db());
    InstallTariffStamp(db());
    // Installing the stamp twice still leaves one row in Tel_FeiLvVer.
    EXPECT_EQ(countRows(db(), QStringLiteral("Tel_FeiLvVer")), 1);

    const TariffRepository repository(db());
    ASSERT_TRUE(repository.hasStamp());
    const auto first = repository.readStamp();
    ASSERT_TRUE(first.has_value());
    // Reading twice without a change returns the same stamp; storing a rule and then a discount
    // row each gives a new one.
    EXPECT_EQ(repository.readStamp(), first);
    StoreRule(db(), LongDistanceRule());
    const auto second = repository.readStamp();
    EXPECT_NE(second, first);
    StoreDiscount(db(), MondayEveningDiscount());
    EXPECT_NE(repository.readStamp(), second);
}

TEST_P(RatingDb, FailuresComeOutOfRating)
{
    StoreRule(db(), LongDistanceRule());
    InstallTariffStamp(db());
    TariffCache cache;
    // 30 February is no date, so rating throws RatingError.
    EXPECT_THROW(cache.rate(db(), Call(QStringLiteral("0101"), QStringLiteral("2024-02-30 10:00:00"), 60),
                            RatingPath::Collection),
                 RatingError);

    // An off-peak end of 25:00:00 is no time of day and also ends rating with RatingError.
    Exec(db(), QStringLiteral("update Tel_FeiLv set YouFEndTime = ?"), {QStringLiteral("25:00:00")});
    EXPECT_THROW(cache.rate(db(), Call(QStringLiteral("0101"), QStringLiteral("2024-02-20 10:00:00"), 60),
                            RatingPath::Collection),
                 RatingError);

    SqlQuery drop(db(), QStringLiteral("dropping a table"));
    drop.execDirect(QStringLiteral("drop table Tel_ZkFeiLv"));
    // Both modes, each starting from an empty cache, must report the missing discount table as a
    // DbError whose message mentions the discount.
    for (const TariffCache::Mode mode : {TariffCache::Mode::Fresh, TariffCache::Mode::Automatic}) {
        TariffCache broken(mode);
        try {
            broken.rate(db(), Call(QStringLiteral("0101"), QStringLiteral("2024-02-20 10:00:00"), 60), RatingPath::Collection);
            ADD_FAILURE() << "rated without a discount table";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("discount"))) << e.what();
        }
    }
}

TEST_P(RatingDb, SurvivesTheConnectionBeingOpenedAgain)
{
    StoreRule(db(), LongDistanceRule());
    InstallTariffStamp(db());
    TariffCache cache;
    const CallToRate call = Call(QStringLiteral("01012345678"), QStringLiteral("2024-05-07 10:00:00"), 1200);
    EXPECT_NEAR(cache.rate(db(), call, RatingPath::Collection).total, 5.50, kCent);

    QSqlDatabase again = db();
    again.close();
    // Closing and reopening the same named connection keeps the cache working with no further
    // setup.
    ASSERT_TRUE(again.open());
    EXPECT_NEAR(cache.rate(db(), call, RatingPath::Collection).total, 5.50, kCent);
    Exec(db(), QStringLiteral("update Tel_FeiLv set FuJiaFei = ?"), {2.0});
    EXPECT_NEAR(cache.rate(db(), call, RatingPath::Collection).total, 6.50, kCent);
    // Two loads: the reopening alone caused no reload, only the surcharge change did, which raises
    // 5.50 by 1.00 to 6.50.
    EXPECT_EQ(cache.loads(), 2);
}

MORVATH_INSTANTIATE_DB_TESTS(RatingDb);

// Another program in another process: the sqlite3 shell edits the tariff.
TEST(RatingSqlite, ChangeByAnotherProcessAppliesToTheNextCall)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // Skipped where no sqlite3 shell is on the PATH, since the edit has to come from a separate
    // process.
    if (shell.isEmpty())
        GTEST_SKIP() << "no sqlite3 shell";
    TestDb test(DbType::Sqlite);
    StoreRule(test.db(), LongDistanceRule());
    InstallTariffStamp(test.db());
    TariffCache cache;
    const CallToRate call = Call(QStringLiteral("01012345678"), QStringLiteral("2024-05-07 10:00:00"), 1200);
    EXPECT_NEAR(cache.rate(test.db(), call, RatingPath::Collection).total, 5.50, kCent);

    // The shell opens the test database file by its name and sets the surcharge to 3, so the next
    // call totals 5.50 − 1.00 + 3.00 = 7.50.
    const int status = QProcess::execute(shell, {test.settings().name, QStringLiteral("update Tel_FeiLv set FuJiaFei = 3;")});
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(cache.rate(test.db(), call, RatingPath::Collection).total, 7.50, kCent);
    EXPECT_EQ(cache.loads(), 2);
}

} // namespace
