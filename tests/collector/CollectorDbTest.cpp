// The collection service's core on a real database (SQLite and PostgreSQL): the worked
// examples posted to the journal and the folio, the TCP acknowledgement, the raw-record store
// and its worker, the recovery after the pending rows could not be read, the pause during the
// front desk's night audit, and the records kept when they cannot be posted.

#include "CollectorTestSupport.h"
#include "DbSupport.h"
#include "TestSupport.h"

#include "CollectorCore.h"
#include "Installation.h"
#include "RecordText.h"
#include "ServiceLog.h"
#include "TestDb.h"

#include "db/DbError.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"


#include <memory>

namespace {

using Outcome = ParseResult::Outcome;

// A call of extension 8201 in the example's layout, at the given time of 14 May 2024.
QString CallAt(const char *time, const char *callTime = "00:02:41")
{
    // The three blanks pad the 11-digit number to the 14 characters its column takes, the same
    // layout the alert tests build with leftJustified(14).
    return QStringLiteral("8201 02087654321   2024/05/14 ") + QString::fromLatin1(time) + u' ' + QString::fromLatin1(callTime);
}

// Every test starts with the installation rows and the long-distance rule. Room 201 is on
// extension 8201 with an open stay KT201, so calls from 8201 are charged to that stay's folio.
class CollectorDbTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        addInstallationRows(db());
        StoreRule(db(), LongDistanceRule());
        insertRow(db(), U("KF_RoomDetail"), {{U("RoomID"), U("201")}, {U("Phone"), U("8201")}}, U("fixture"));
        insertRow(db(), U("KF_OpenRoom"), {{U("RoomID"), U("201")}, {U("Status"), U("IN")}, {U("KTSN"), U("KT201")}, {U("GKTSN"), U("GKT201")}},
                  U("fixture"));
    }

    void TearDown() override
    {
        // The core is destroyed before the database it was given is torn down.
        m_core.reset();
        DbTest::TearDown();
    }

    // Each call replaces m_core with a fresh core, so a reference from an earlier call dangles
    // after the next one. The hooks record into m_events instead of touching a serial line or
    // showing notices, so tests can count them. The clock returns m_now, so a test sets the time
    // by assigning it.
    CollectorCore &core(const ServiceSettings &settings = PositionExample())
    {
        CollectorHooks hooks;
        hooks.serialWrite = [this](const QByteArray &bytes) {
            m_events << U("serial:") + QString::fromLatin1(bytes);
            // Returning true reports the serial write as done.
            return true;
        };
        hooks.nightAuditStarted = [this](const QString &message) { m_events << U("audit:") + message; };
        hooks.nightAuditEnded = [this] { m_events << U("audit over"); };
        hooks.pendingReadFailed = [this](const QString &message) { m_events << U("read failed:") + message; };
        hooks.pendingReadRecovered = [this] { m_events << U("read again"); };
        m_core = std::make_unique<CollectorCore>(db(), settings, m_log, hooks, [this] { return m_now; });
        return *m_core;
    }

    // Binds the given values positionally, in order, and returns the first column of every row as
    // text.
    QStringList texts(const QString &sql, const QVariantList &bound = {})
    {
        SqlQuery q(db(), sql, U("test"));
        for (const QVariant &v : bound)
            q.add(v);
        q.exec();
        QStringList values;
        while (q.next())
            values << q.value(0).toString();
        return values;
    }

    qint64 journalRows(const QVariantMap &where = {}) { return countRows(db(), U("Tel_LsHuaDan"), where); }
    // The isChuLi flag of each raw row in storage order: "n" while it waits, "y" once the worker
    // has taken it.
    QStringList pendingFlags() { return texts(U("SELECT isChuLi FROM Tel_YsHuaDanTask ORDER BY OpLsh")); }
    // DDL cannot be prepared on PostgreSQL.
    void ddl(const QString &sql) { SqlQuery(db(), U("test")).execDirect(sql); }
    // "K" marks the night audit as running and "n" as over, as the core reads the flag.
    void setNightAudit(bool running) { Exec(db(), U("UPDATE CY_Config SET isWaiMaiTc = ?"), {running ? U("K") : U("n")}); }

    // The kept records as "source|reason|isRetried|command", oldest first.
    QStringList kept()
    {
        SqlQuery q(db(), U("SELECT Source, Reason, isRetried, Command FROM Tel_HuaDanError ORDER BY ErrorID"), U("test"));
        q.exec();
        QStringList rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}.join(u'|');
        return rows;
    }

    ServiceLog m_log;
    QStringList m_events;
    QDateTime m_now{QDate(2024, 5, 14), QTime(23, 59, 30)};
    std::unique_ptr<CollectorCore> m_core;
};

TEST_P(CollectorDbTest, WorkedExamplesAreJournaledAndAddedToTheFolio)
{
    // The log must hold exactly three lines: the receipt, the call line and the success line.
    core(PositionExample()).parseRecord(PositionRecord(), RecordSource::Test);
    EXPECT_EQ(m_log.lines(), (QStringList{U("接收到话单:") + PositionRecord(),
                                          CallLine(U("8201"), U("02087654321"), U("2024-05-14 09:30:05"), U("161")), U("写入成功")}));
    // 161 s of the long-distance rule: 0.60, the service fee's minimum 0.50, 1.00 per call.
    EXPECT_EQ(journalRows({{U("KTSN"), U("KT201")},
                           {U("FenJHaoM"), U("8201")},
                           {U("DianHHaoM"), U("02087654321")},
                           {U("TongHDate"), U("2024-05-14")},
                           {U("TongHTime"), U("09:30:05")},
                           {U("TongHTimeS"), 161},
                           {U("ZongJinE"), 2.10}}),
              1);
    // A single folio item for the call.
    EXPECT_EQ(texts(U("SELECT Price FROM KF_OPenItem WHERE KTSN = ?"), {U("KT201")}).size(), 1);

    // The separator example describes the same call: logged alike, journaled once.
    m_log.clear();
    // A second core with the separator layout replaces the first. The same call is recognised as
    // already journaled, and its expected log has no receipt line.
    const ParseResult r = core(SeparatorExample()).parseRecord(SeparatorRecord(), RecordSource::Test);
    EXPECT_EQ(r.posted.outcome, CollectionPoster::Outcome::AlreadyJournaled);
    EXPECT_EQ(m_log.lines(), (QStringList{CallLine(U("8201"), U("02087654321"), U("2024-05-14 09:30:05"), U("161")), U("写入成功")}));
    EXPECT_EQ(journalRows(), 1);
    // The folio price stays 2.10, so the repeat charged nothing more.
    EXPECT_NEAR(texts(U("SELECT Price FROM KF_OPenItem WHERE KTSN = ?"), {U("KT201")}).value(0).toDouble(), 2.10, 1e-9);
    EXPECT_TRUE(kept().isEmpty());
}

TEST_P(CollectorDbTest, TcpRecordsAreLoggedParsedAndAcknowledged)
{
    // Characters 9 to 11 of the record are 041.
    const QString record = QStringLiteral("8201 02004176543   2024/05/14 09:30:05 00:02:41");
    CollectorCore &c = core();
    // The returned bytes are the acknowledgement sent back on the TCP link. The log keeps the raw
    // text with its CRLF first, then the receipt without it.
    EXPECT_EQ(c.receiveTcpText(record + U("\r\n")), QByteArray("R101001304201"));
    EXPECT_EQ(m_log.lines().value(0), record + U("\r\n"));
    EXPECT_EQ(m_log.lines().value(1), U("接收到话单:") + record);
    EXPECT_EQ(m_log.lines().last(), U("写入成功"));
    EXPECT_EQ(journalRows({{U("DianHHaoM"), U("02004176543")}}), 1);

    // A record that cannot be cut gets no acknowledgement, and is kept.
    EXPECT_THROW(c.receiveTcpText(U("8201 0208")), RecordCutError);
    const QStringList rows = kept();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].startsWith(U("tcp|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(U("|n|8201 0208"))) << rows[0].toStdString();
}

TEST_P(CollectorDbTest, RawRecordsAreStoredOnceTrimmed)
{
    CollectorCore &c = core();
    const QString record = CallAt("10:00:00");
    // Leading blanks and tabs and trailing blanks and CRLF are trimmed before the text is stored
    // and compared, so both later variants count as repeats.
    EXPECT_EQ(c.storeSerialRecord(U(" \t") + record + U("\r\n")), RawRecordStore::Stored::Written);
    EXPECT_EQ(c.storeSerialRecord(record), RawRecordStore::Stored::Repeated);
    EXPECT_EQ(c.storeSerialRecord(record + U("  \r\n")), RawRecordStore::Stored::Repeated);
    // Text that trims to nothing, here line ends, a blank and a control character, is reported as
    // Blank and not stored.
    EXPECT_EQ(c.storeSerialRecord(U("\r\n \x01")), RawRecordStore::Stored::Blank);
    // Quotes are part of the text, nothing else.
    const QString quoted = U("8201 O'Brien'' ; DELETE FROM Tel_YsHuaDanTask; --");
    // Stored verbatim as data; reading back both rows below shows the table is untouched.
    EXPECT_EQ(c.storeSerialRecord(quoted), RawRecordStore::Stored::Written);
    EXPECT_EQ(c.storeSerialRecord(quoted), RawRecordStore::Stored::Repeated);

    SqlQuery q(db(), U("SELECT Command, CommandHash, isChuLi, CreateDate, iStransfer, isBackup FROM Tel_YsHuaDanTask ORDER BY OpLsh"), U("test"));
    q.exec();
    QStringList rows;
    while (q.next()) {
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                            q.value(5).toString()}
                    .join(u'|');
    }
    // CommandHash is the SHA-1 of the stored text's UTF-8 bytes, in lower-case hexadecimal.
    EXPECT_EQ(rows, (QStringList{record + U("|40fb18860065cf494c6873c50747e9593616bc79|n|2024-05-14 23:59|n|n"),
                                 quoted + U("|a5dd7ac00c47578b1c1364ba6e6592ef9595bdd1|n|2024-05-14 23:59|n|n")}));

    // Processed rows still count as stored; the row keeps the minute it was stored in.
    m_now = QDateTime(QDate(2024, 5, 15), QTime(0, 0, 5));
    // m_now is past midnight when the worker takes both rows, yet storing the same text again is
    // still a repeat and each CreateDate keeps its storage minute.
    c.timerTick();
    EXPECT_EQ(pendingFlags(), (QStringList{U("y"), U("y")}));
    EXPECT_EQ(c.storeSerialRecord(record), RawRecordStore::Stored::Repeated);
    EXPECT_EQ(texts(U("SELECT CreateDate FROM Tel_YsHuaDanTask ORDER BY OpLsh")), (QStringList{U("2024-05-14 23:59"), U("2024-05-14 23:59")}));
}

// A row with no CommandHash is still matched, by its text.
TEST_P(CollectorDbTest, RowsWithoutHashFromAnOlderCollectorStillCountAsStored)
{
    const QString record = CallAt("10:00:00");
    insertRow(db(), U("Tel_YsHuaDanTask"), {{U("Command"), record}, {U("isChuLi"), U("y")}, {U("CreateDate"), U("2024-05-01 08:00")}}, U("fixture"));
    CollectorCore &c = core();
    EXPECT_EQ(c.storeSerialRecord(record), RawRecordStore::Stored::Repeated);
    EXPECT_EQ(countRows(db(), U("Tel_YsHuaDanTask")), 1);
    // Written by another program while the collector runs: still a repetition.
    const QString later = CallAt("10:30:00");
    insertRow(db(), U("Tel_YsHuaDanTask"), {{U("Command"), later}, {U("isChuLi"), U("n")}, {U("CreateDate"), U("2024-05-14 10:31")}}, U("fixture"));
    // This row was inserted behind the core's back, so repetition is decided against the table at
    // each store, not from a list kept since start.
    EXPECT_EQ(c.storeSerialRecord(later), RawRecordStore::Stored::Repeated);
    EXPECT_EQ(countRows(db(), U("Tel_YsHuaDanTask")), 2);
}

TEST_P(CollectorDbTest, TheWorkerTakesEveryPendingRowInOrderAndGoesOnAfterAFailure)
{
    CollectorCore &c = core();
    // The "0X" in the call time makes this middle record fail while the two around it post.
    const QString bad = CallAt("10:05:00", "00:0X:41");
    for (const QString &record : {CallAt("10:00:00"), bad, CallAt("10:10:00", "00:01:00")})
        c.storeSerialRecord(record);
    // A modal box inside a tick lets further ticks through: they must return at once.
    int nested = 0;
    // Every appended log line runs a nested tick while the outer one is busy; those nested ticks
    // must return without taking any rows.
    QObject::connect(&m_log, &ServiceLog::lineAppended, &m_log, [&] {
        ++nested;
        EXPECT_TRUE(c.busy());
        c.timerTick();
    });
    c.timerTick();
    EXPECT_FALSE(c.busy());
    EXPECT_GT(nested, 0);
    // All three rows are marked taken, the failed one included; it is kept with source "serial".
    EXPECT_EQ(pendingFlags(), (QStringList{U("y"), U("y"), U("y")}));
    EXPECT_EQ(m_log.lines().filter(U("接收到话单:")), (QStringList{U("接收到话单:") + CallAt("10:00:00"), U("接收到话单:") + bad,
                                                                   U("接收到话单:") + CallAt("10:10:00", "00:01:00")}));
    EXPECT_EQ(m_log.lines().count(U("写入成功")), 2);
    EXPECT_EQ(journalRows(), 2);
    const QStringList rows = kept();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].startsWith(U("serial|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(U("|n|") + bad));

    // Nothing is taken twice.
    const qsizetype lines = m_log.lines().size();
    // A further tick finds nothing pending: no new log lines and no new journal rows.
    c.timerTick();
    EXPECT_EQ(m_log.lines().size(), lines);
    EXPECT_EQ(journalRows(), 2);
}

TEST_P(CollectorDbTest, AFailedReadIsReportedOnceAndWorkResumesByItself)
{
    CollectorCore &c = core();
    c.storeSerialRecord(CallAt("10:00:00"));
    // With the raw table renamed, reading the pending rows fails on every tick.
    ddl(U("ALTER TABLE Tel_YsHuaDanTask RENAME TO Tel_YsHuaDanTask_away"));
    for (int i = 0; i < 3; ++i) {
        c.timerTick();
        EXPECT_FALSE(c.busy());
    }
    // Three failing ticks raise the read-failed hook once, and busy is cleared after each.
    ASSERT_EQ(m_events.size(), 1);
    EXPECT_TRUE(m_events[0].startsWith(U("read failed:"))) << m_events[0].toStdString();
    EXPECT_TRUE(c.readFailing());

    ddl(U("ALTER TABLE Tel_YsHuaDanTask_away RENAME TO Tel_YsHuaDanTask"));
    // After the rename back, the following ticks raise the recovery hook exactly once and take the
    // waiting row.
    c.timerTick();
    c.timerTick();
    EXPECT_EQ(m_events.mid(1), QStringList{U("read again")});
    EXPECT_FALSE(c.readFailing());
    EXPECT_EQ(pendingFlags(), QStringList{U("y")});
    EXPECT_EQ(journalRows(), 1);
}

TEST_P(CollectorDbTest, PostingPausesWhileTheNightAuditRuns)
{
    CollectorCore &c = core();
    setNightAudit(true);
    // The first call of the stay creates its telephone item, which finds the audit running:
    // the call itself is posted.
    c.storeSerialRecord(CallAt("10:00:00"));
    // The first call is journaled even though the audit runs; creating its telephone item is what
    // finds the audit and raises the notice.
    c.timerTick();
    EXPECT_EQ(journalRows(), 1);
    EXPECT_EQ(m_events, QStringList{U("audit:正在夜审过房租,话单暂缓入账,夜审结束后自动入账!")});
    EXPECT_TRUE(c.pausedForNightAudit());

    // Meanwhile serial records stay pending and TCP records are kept; TCP still gets its answer.
    c.storeSerialRecord(CallAt("10:10:00"));
    c.timerTick();
    // The second serial record stays pending ("n") while the audit runs.
    EXPECT_EQ(pendingFlags(), (QStringList{U("y"), U("n")}));
    const QString tcp = CallAt("10:20:00");
    // TCP is still acknowledged, but its record is kept with the night-audit reason and flagged
    // isNightAudit "y".
    EXPECT_EQ(c.receiveTcpText(tcp), QByteArray("R101001387701"));
    EXPECT_EQ(m_log.lines().last(), CollectorCore::nightAuditReason() + U(": ") + tcp);
    EXPECT_EQ(kept(), QStringList{U("tcp|") + CollectorCore::nightAuditReason() + U("|n|") + tcp});
    EXPECT_EQ(texts(U("SELECT isNightAudit FROM Tel_HuaDanError")), QStringList{U("y")});
    // Further ticks during the audit post nothing and raise no second notice.
    c.timerTick();
    EXPECT_EQ(journalRows(), 1);
    EXPECT_EQ(m_events.size(), 1);

    setNightAudit(false);
    // Once the flag clears, one tick raises "audit over" once and posts both held-back records (3
    // journal rows); the kept TCP row is marked retried.
    c.timerTick();
    EXPECT_EQ(m_events.mid(1), QStringList{U("audit over")});
    EXPECT_FALSE(c.pausedForNightAudit());
    EXPECT_EQ(journalRows(), 3);
    EXPECT_EQ(pendingFlags(), (QStringList{U("y"), U("y")}));
    EXPECT_EQ(kept(), QStringList{U("tcp|") + CollectorCore::nightAuditReason() + U("|y|") + tcp});
    // The held-back record was posted before the one that waited in the raw table.
    const QStringList received = m_log.lines().filter(U("接收到话单:"));
    EXPECT_EQ(received.mid(received.size() - 2), (QStringList{U("接收到话单:") + tcp, U("接收到话单:") + CallAt("10:10:00")}));
}

TEST_P(CollectorDbTest, RecordsHeldBackElsewhereWaitForTheAuditToo)
{
    // The final true marks this kept record as held back for the audit; the next one, kept without
    // it, is a plain failure.
    KeptRecords(db()).keep(CallAt("11:00:00"), CollectorCore::nightAuditReason(), RecordSource::Feed, m_now, true);
    // A failed record is not held back: it waits for an operator.
    KeptRecords(db()).keep(CallAt("11:30:00"), U("计算话费出错!"), RecordSource::Feed, m_now);
    setNightAudit(true);
    CollectorCore &c = core();
    c.timerTick();
    EXPECT_EQ(journalRows(), 0);
    EXPECT_TRUE(c.pausedForNightAudit());
    EXPECT_EQ(m_events.size(), 1);

    setNightAudit(false);
    c.timerTick();
    // Only the held-back record is posted after the audit, so only the first kept row turns "y".
    EXPECT_EQ(journalRows(), 1);
    EXPECT_EQ(kept().value(0).section(u'|', 2, 2), U("y"));
    EXPECT_EQ(kept().value(1).section(u'|', 2, 2), U("n"));
}

TEST_P(CollectorDbTest, KeptRecordsArePostedOnceTheRuleIsCorrected)
{
    ServiceSettings wrong = SeparatorExample();
    // A wrong scLen makes the separator record impossible to cut, so parsing throws and the record
    // is kept with source "test".
    wrong.rule->scLen = 6;
    CollectorCore &c = core(wrong);
    EXPECT_THROW(c.parseRecord(SeparatorRecord(), RecordSource::Test), RecordCutError);
    // A start that no rule can read fails in rating.
    const QString unreadable = U("8201|02087654321|yesterday|x|161|0");
    // This record cuts but cannot be rated, so it is kept with the rating-error reason; the next
    // one has too few fields and is kept as a format error.
    EXPECT_EQ(c.parseRecord(unreadable, RecordSource::Feed).outcome, Outcome::PostFailed);
    EXPECT_EQ(c.parseRecord(U("8201|02087654321"), RecordSource::Serial).outcome, Outcome::FormatError);
    QStringList rows = kept();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].startsWith(U("test|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(U("feed|计算话费出错! "))) << rows[1].toStdString();
    EXPECT_EQ(rows[2], U("serial|话单格式错误!|n|8201|02087654321"));

    // Retrying under the corrected rule takes all three: one posts, two fail again. The three
    // originals are marked "y" and each failure is kept as a new "n" row, giving five.
    const CollectorCore::RetrySummary s = core(SeparatorExample()).retryKept();
    EXPECT_EQ(s.taken, 3);
    EXPECT_EQ(s.posted, 1);
    EXPECT_EQ(s.failed, 2);
    EXPECT_EQ(journalRows(), 1);
    rows = kept();
    ASSERT_EQ(rows.size(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[i].section(u'|', 2, 2), U("y")) << i;
    // What fails again is kept again, for the next correction.
    EXPECT_TRUE(rows[3].startsWith(U("feed|计算话费出错! ")));
    EXPECT_TRUE(rows[3].endsWith(U("|n|") + unreadable));
    EXPECT_EQ(rows[4], U("serial|话单格式错误!|n|8201|02087654321"));
}

TEST_P(CollectorDbTest, ARecordIsHeldInMemoryWhileItCannotBeKept)
{
    CollectorCore &c = core();
    // With the kept-records table renamed, keeping fails; the record is held in memory and each
    // tick tries again.
    ddl(U("ALTER TABLE Tel_HuaDanError RENAME TO Tel_HuaDanError_away"));
    EXPECT_THROW(c.parseRecord(U("8201 0208"), RecordSource::Tcp), RecordCutError);
    ASSERT_EQ(c.unsaved().size(), 1);
    c.timerTick();
    EXPECT_EQ(c.unsaved().size(), 1);

    ddl(U("ALTER TABLE Tel_HuaDanError_away RENAME TO Tel_HuaDanError"));
    // After the rename back, one tick writes the held record to the table and empties the
    // in-memory list.
    c.timerTick();
    EXPECT_TRUE(c.unsaved().isEmpty());
    ASSERT_EQ(kept().size(), 1);
    EXPECT_TRUE(kept()[0].endsWith(U("|n|8201 0208")));
}

TEST_P(CollectorDbTest, ALostServerConnectionIsOpenedAgain)
{
    // Only PostgreSQL has a server connection to lose.
    if (GetParam() != DbType::PostgreSql)
        GTEST_SKIP() << "a SQLite file has no server connection to lose";
    CollectorCore &c = core();
    c.storeSerialRecord(CallAt("10:00:00"));
    {
        // A second connection ends every other backend of this database, the core's included.
        const QSqlDatabase admin = testDb().openAnother(U("collector_admin"));
        SqlQuery kill(admin, U("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()"),
                      U("test"));
        kill.exec();
    }
    // Removed only after the scope has released the admin handle.
    QSqlDatabase::removeDatabase(U("collector_admin"));
    // The first tick fails its read and reports it; the next reopens the connection, reports
    // recovery and takes the row.
    c.timerTick();
    ASSERT_EQ(m_events.size(), 1);
    EXPECT_TRUE(m_events[0].startsWith(U("read failed:")));
    c.timerTick();
    EXPECT_EQ(m_events.mid(1), QStringList{U("read again")});
    EXPECT_EQ(pendingFlags(), QStringList{U("y")});
    EXPECT_EQ(journalRows(), 1);
}

MORVATH_INSTANTIATE_DB_TESTS(CollectorDbTest);

} // namespace
