// gathren's PBX link under hostile and awkward peers: records that arrive in pieces, silent
// connections that would push out the PBX, peers that are not allowed, a line without end,
// texts that would forge log lines.

#include "GathrenSupport.h"

#include "Gbk.h"
#include "db/Rows.h"

#include <QThread>

#include <deque>

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

std::string s(const QString &text)
{
    return text.toStdString();
}

// Under AddressSanitizer freed memory is held back for a while: the resident size says
// nothing about what the program keeps.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif

qint64 keptRecords(const DemoHotel &hotel)
{
    return countRows(hotel.db(), u("Tel_HuaDanError"), {});
}

// A converter in front of an old PBX sends a record in packets as the serial bytes come; a
// pause inside a record, of any length, never splits it, on the first record of a connection
// as on any other, and nothing is acknowledged before the record is whole.
TEST(GathrenFraming, PausesInsideARecordNeverSplitIt)
{
    DemoHotel hotel(DbType::Sqlite);
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    QStringList calls;

    // No line end: 20 bytes, a pause, the rest; twice on the same connection.
    PbxClient split;
    ASSERT_TRUE(split.connectTo(hotel.port()));
    for (int i : {0, 1}) {
        const QByteArray record = demoRecord(i);
        ASSERT_TRUE(split.write(record.left(20)));
        EXPECT_TRUE(split.readFor(1, 250).isEmpty()) << "a part of record " << i << " was acknowledged";
        ASSERT_TRUE(split.write(record.mid(20)));
        EXPECT_EQ(split.readFor(13, 5000), kDemoAcknowledgement) << i;
        calls << callKey(record);
    }

    // One byte at a time, each after a pause longer than the old quiet time.
    PbxClient trickle;
    ASSERT_TRUE(trickle.connectTo(hotel.port()));
    const QByteArray slow = demoRecord(2);
    for (qsizetype i = 0; i + 1 < slow.size(); ++i) {
        ASSERT_TRUE(trickle.write(slow.mid(i, 1)));
        ASSERT_TRUE(trickle.readFor(1, 110).isEmpty()) << "acknowledged after byte " << i;
    }
    ASSERT_TRUE(trickle.write(slow.right(1)));
    EXPECT_EQ(trickle.readFor(13, 5000), kDemoAcknowledgement);
    calls << callKey(slow);

    // A PBX that ends its lines: its first record in pieces, the line end in a packet of its own.
    PbxClient lines;
    ASSERT_TRUE(lines.connectTo(hotel.port()));
    const QByteArray third = demoRecord(3);
    ASSERT_TRUE(lines.write(third.left(10)));
    EXPECT_TRUE(lines.readFor(1, 250).isEmpty());
    ASSERT_TRUE(lines.write(third.mid(10)));
    ASSERT_TRUE(lines.write("\r\n"));
    EXPECT_EQ(lines.readFor(13, 5000), kDemoAcknowledgement);
    calls << callKey(third);
    const QByteArray fourth = demoRecord(4);
    EXPECT_EQ(lines.send(fourth + "\r\n"), kDemoAcknowledgement);
    calls << callKey(fourth);

    EXPECT_TRUE(hotel.waitJournal(calls.size()));
    EXPECT_EQ(hotel.journaledCalls(), calls);
    EXPECT_EQ(keptRecords(hotel), 0) << "no piece was taken for a record";
    EXPECT_EQ(gathren.stop(), 0);
}

// Connections that send nothing never push out a PBX at work; with every slot taken by
// connections at work a new one is refused, said once a minute and not per attempt, and the
// attempts leave no memory behind.
TEST(GathrenPeers, SilentConnectionsNeverPushOutAPbxAtWork)
{
    DemoHotel hotel(DbType::Sqlite);
    hotel.setIni("Gathren", "IdleSeconds", "60");
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());

    PbxClient pbx;
    ASSERT_TRUE(pbx.connectTo(hotel.port()));
    int sent = 0;
    EXPECT_EQ(pbx.send(demoRecord(sent)), kDemoAcknowledgement);
    ++sent;
    std::deque<std::unique_ptr<QTcpSocket>> silent;
    qint64 memoryAfterWarmUp = 0;
    for (int attempt = 1; attempt <= 300; ++attempt) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, hotel.port());
        silent.back()->waitForConnected(2000);
        if (silent.size() > 15)
            silent.pop_front();
        if (attempt % 20 == 0) {
            const QByteArray record = demoRecord(sent++);
            ASSERT_EQ(pbx.send(record), kDemoAcknowledgement) << "after " << attempt << " silent connections";
        }
        if (attempt == 100) {
            ASSERT_TRUE(gathren.waitForCount(u("已经连接!"), 101, 10000));
            memoryAfterWarmUp = gathren.residentKb();
        }
    }
    ASSERT_EQ(pbx.socket().state(), QAbstractSocket::ConnectedState);
    ASSERT_TRUE(gathren.waitForCount(u("已经连接!"), 301, 10000));
    const qint64 memoryAtEnd = gathren.residentKb();
    if (kMemoryMeasurable) {
        EXPECT_LT(memoryAtEnd - memoryAfterWarmUp, 3000) << memoryAfterWarmUp << " kB after 100 attempts, " << memoryAtEnd << " after 300";
    }
    silent.clear();

    // Every slot held by a PBX at work: new connections are refused, the log says so once.
    std::vector<std::unique_ptr<PbxClient>> working;
    ASSERT_TRUE(gathren.waitForCount(u("已经断开!"), 300, 20000));
    for (int i = 0; i < 10; ++i) {
        working.push_back(std::make_unique<PbxClient>());
        ASSERT_TRUE(working.back()->connectTo(hotel.port()));
        const QByteArray record = demoRecord(sent++);
        ASSERT_EQ(working.back()->send(record), kDemoAcknowledgement) << "working client " << i;
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        PbxClient refused;
        ASSERT_TRUE(refused.connectTo(hotel.port()));
        EXPECT_TRUE(refused.closedByPeer(5000)) << attempt;
    }
    const QByteArray last = demoRecord(sent++);
    EXPECT_EQ(pbx.send(last), kDemoAcknowledgement);
    EXPECT_TRUE(hotel.waitJournal(sent));
    EXPECT_EQ(hotel.journalRows(), sent);
    EXPECT_EQ(gathren.output().count(u("客户端连接已满(11个),拒绝新的连接!")), 1) << s(gathren.output());
    EXPECT_EQ(gathren.stop(), 0);
}

// Two connections at work: one event, one line; no error lines for what is no error.
TEST(GathrenPeers, TwoClientsLogNoErrorsAndNoRepeatedLines)
{
    DemoHotel hotel(DbType::Sqlite);
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    EXPECT_TRUE(gathren.output().contains(u("网络上的任何主机都可以连接并提交话费"))) << "any peer may post: said at start";
    PbxClient first;
    PbxClient second;
    ASSERT_TRUE(first.connectTo(hotel.port()));
    ASSERT_TRUE(second.connectTo(hotel.port()));
    const int records = 60;
    for (int i = 0; i < records; ++i) {
        const QByteArray record = demoRecord(i);
        // The two write at once, as two PBXs do.
        PbxClient &a = i % 2 ? first : second;
        ASSERT_EQ(a.send(record + "\r\n"), kDemoAcknowledgement) << i;
    }
    EXPECT_TRUE(hotel.waitJournal(records));
    EXPECT_TRUE(gathren.waitForCount(u("写入成功"), records, 10000));
    const QString out = gathren.output();
    EXPECT_EQ(out.count(u("发生错误!")), 0) << s(out.right(2000));
    // The text, "接收到话单:", the call, "写入成功" and for a vacant room a note: at most five
    // lines a record, and a few at start.
    EXPECT_LE(out.count(QLatin1Char('\n')), records * 5 + 20) << s(out.right(3000));
    EXPECT_EQ(gathren.stop(), 0);
}

// Only the allowed peers may connect: another is closed before a byte of it is read, nothing
// of it is charged, and the log says so once a minute per address. An allowed PBX is never
// closed to make room for another.
TEST(GathrenPeers, OnlyAllowedPeersMayPostCharges)
{
    DemoHotel hotel(DbType::Sqlite);
    hotel.setIni("Gathren", "AllowedPeers", "127.0.0.1, ::1");
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    EXPECT_FALSE(gathren.output().contains(u("网络上的任何主机")));

    for (int attempt = 0; attempt < 5; ++attempt) {
        PbxClient stranger;
        ASSERT_TRUE(stranger.connectTo(hotel.port(), 5000, QHostAddress(u("127.0.0.2"))));
        const QByteArray record = demoRecord(attempt);
        stranger.write(record + "\r\n");
        EXPECT_TRUE(stranger.readFor(1, 300).isEmpty());
        EXPECT_TRUE(stranger.closedByPeer(5000));
    }
    EXPECT_TRUE(gathren.waitForOutput(u("客户端127.0.0.2不在允许的地址之列(AllowedPeers),连接已关闭"), 5000));

    // Eleven allowed connections, silent: a twelfth is refused, none of them closed for it.
    std::vector<std::unique_ptr<PbxClient>> allowed;
    for (int i = 0; i < 11; ++i) {
        allowed.push_back(std::make_unique<PbxClient>());
        ASSERT_TRUE(allowed.back()->connectTo(hotel.port(), 5000, QHostAddress(u("127.0.0.1"))));
    }
    ASSERT_TRUE(gathren.waitForCount(u("已经连接!"), 11, 5000));
    PbxClient twelfth;
    ASSERT_TRUE(twelfth.connectTo(hotel.port()));
    EXPECT_TRUE(twelfth.closedByPeer(5000));
    const QByteArray record = demoRecord(9);
    EXPECT_EQ(allowed.front()->send(record), kDemoAcknowledgement);
    for (const auto &client : allowed)
        EXPECT_EQ(client->socket().state(), QAbstractSocket::ConnectedState);

    EXPECT_TRUE(hotel.waitJournal(1));
    EXPECT_EQ(hotel.journaledCalls(), QStringList{callKey(record)}) << "nothing of the stranger is charged";
    EXPECT_EQ(keptRecords(hotel), 0);
    const QString out = gathren.output();
    EXPECT_EQ(out.count(u("不在允许的地址之列")), 1) << s(out);
    EXPECT_EQ(out.count(u("客户端正在连接...")), 11) << "only the allowed ones are taken";
    EXPECT_EQ(gathren.stop(), 0);
}

// A peer that sends 10 MB without a line end: its connection is closed once the text is longer
// than a record may be; gathren holds no more of it, logs it once, and goes on.
TEST(GathrenPeers, LineWithoutEndLongerThanARecordClosesTheConnection)
{
    DemoHotel hotel(DbType::Sqlite);
    QTemporaryDir work;
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitListening()) << s(gathren.output() + gathren.errors());
    PbxClient warmUp;
    ASSERT_TRUE(warmUp.connectTo(hotel.port()));
    EXPECT_EQ(warmUp.send(demoRecord(0)), kDemoAcknowledgement);
    ASSERT_TRUE(gathren.waitForOutput(u("写入成功"), 10000));
    const qint64 before = gathren.residentKb();

    // A connection that ended its lines, then sends a line that does not end.
    PbxClient flood;
    ASSERT_TRUE(flood.connectTo(hotel.port()));
    EXPECT_EQ(flood.send(demoRecord(1) + "\r\n"), kDemoAcknowledgement);
    const QByteArray block(64 * 1024, 'x');
    qint64 written = 0;
    while (written < 10 * 1024 * 1024 && flood.socket().state() == QAbstractSocket::ConnectedState) {
        flood.socket().write(block);
        flood.socket().waitForBytesWritten(2000);
        written += block.size();
    }
    EXPECT_TRUE(flood.closedByPeer(10000));
    const qint64 after = gathren.residentKb();
    if (kMemoryMeasurable) {
        EXPECT_LT(after - before, 4000) << before << " kB before, " << after << " after";
    }
    EXPECT_TRUE(gathren.waitForOutput(u("发送的话单过长,已丢弃,连接已关闭"), 5000));

    const QByteArray record = demoRecord(2);
    EXPECT_EQ(warmUp.send(record), kDemoAcknowledgement);
    EXPECT_TRUE(hotel.waitJournal(3));
    EXPECT_EQ(hotel.journalRows(), 3);
    EXPECT_EQ(keptRecords(hotel), 0);
    EXPECT_LT(gathren.output().size(), 20000) << "the junk is not logged";
    EXPECT_EQ(gathren.stop(), 0);
}

// The serial line holds no more of a line than a record may be: a line longer than that is
// dropped up to its end, and the records around it are taken as ever.
TEST(GathrenSerial, LineLongerThanARecordIsDropped)
{
    QTemporaryDir work;
    DemoHotel hotel(DbType::Sqlite);
    PtyPair pty(work.path());
    QString error;
    ASSERT_TRUE(pty.start(&error)) << s(error);
    hotel.setConfig({{u("ComNumber"), u("COM3")}, {u("ListenPort"), 0}});
    hotel.mapPort(u("COM3"), pty.servicePath());
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitForOutput(u("串口已打开"), 10000)) << s(gathren.output() + gathren.errors());

    // One burst: a record, 20,000 bytes without line end, then its end and a record.
    ASSERT_TRUE(pty.writeAll(demoRecord(0) + "\r\n" + QByteArray(20000, 'x') + "\r\n" + demoRecord(1) + "\r\n"));
    ASSERT_TRUE(hotel.waitJournal(2)) << s(gathren.output());
    EXPECT_EQ(hotel.rawRows(), 2);
    EXPECT_EQ(hotel.journaledCalls(), (QStringList{callKey(demoRecord(0)), callKey(demoRecord(1))}));
    EXPECT_TRUE(gathren.output().contains(u("串口收到的话单超过4096字节,已丢弃")));
    EXPECT_EQ(gathren.stop(), 0);
}

// A record that holds line ends and escape codes, on a serial line that takes two events for a
// record: its log lines keep them escaped, so no line of the log is forged.
TEST(GathrenLog, TextsFromOutsideCannotForgeLogLines)
{
    QTemporaryDir work;
    DemoHotel hotel(DbType::Sqlite);
    PtyPair pty(work.path());
    QString error;
    ASSERT_TRUE(pty.start(&error)) << s(error);
    hotel.setConfig({{u("ComNumber"), u("COM3")}, {u("ListenPort"), 0}, {u("ComReceiveCs"), 2}});
    hotel.mapPort(u("COM3"), pty.servicePath());
    // Every receive event is shown (and logged) with its raw text: escaped as well.
    hotel.setIni("Report", "isDebugMode", "y");
    GathrenProcess gathren(hotel.configDir(), work.path());
    gathren.start();
    ASSERT_TRUE(gathren.waitForOutput(u("串口已打开"), 10000)) << s(gathren.output() + gathren.errors());

    const QString forged = u("话单采集服务已停止");
    ASSERT_TRUE(sendBurst(pty, gathren, demoRecord(0) + "\r\n" + toGbk(forged) + "\x1b[2J"));
    ASSERT_TRUE(sendBurst(pty, gathren, "\r\n"));
    ASSERT_TRUE(gathren.waitForOutput(u("接收到话单:"), 10000)) << s(gathren.output());
    const QString out = gathren.output();
    EXPECT_TRUE(out.contains(u("\\x0d\\x0a") + forged + u("\\x1b[2J"))) << s(out);
    EXPECT_FALSE(out.contains(QLatin1Char('\n') + forged)) << s(out);
    EXPECT_FALSE(out.contains(QLatin1Char('\x1b')));
    EXPECT_EQ(gathren.stop(), 0);
}

} // namespace
