// The parts of Gathren's link that need neither a database nor a PBX: framing of serial
// receive events, the client table, the spool, the port settings, and the TCP listener's
// bookkeeping with real sockets on the loopback.

#include "ClientTable.h"
#include "ReceiveFraming.h"
#include "RecordSpool.h"
#include "SerialLink.h"
#include "TcpLink.h"
#include "Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct FramingCase
{
    const char *name;
    int eventsPerRecord;
    std::vector<QByteArray> events;
    std::vector<QByteArray> records; // in the order they are completed
};

class ReceiveFramingTest : public testing::TestWithParam<FramingCase>
{
};

TEST_P(ReceiveFramingTest, MakesRecordsOfTheConfiguredNumberOfEvents)
{
    const FramingCase &c = GetParam();
    ReceiveFraming framing(c.eventsPerRecord);
    std::vector<QByteArray> records;
    for (const QByteArray &event : c.events) {
        const ReceiveFraming::Step step = framing.add(event);
        if (step.record)
            records.push_back(*step.record);
        EXPECT_LE(framing.counter(), framing.eventsPerRecord());
    }
    EXPECT_EQ(records, c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveFramingTest,
    testing::Values(
        FramingCase{"OneBurstPerRecord", 1, {"8201 A\r\n", "8202 B\r\n"}, {"8201 A", "8202 B"}},
        FramingCase{"RecordAndLineEndAsTwoEvents", 2, {"8201 A", "\r\n", "8202 B", "\r\n"}, {"8201 A", "8202 B"}},
        FramingCase{"TwoRecordsInOneBurstAreOneText", 1, {"8201 A\r\n8202 B\r\n"}, {"8201 A\r\n8202 B"}},
        FramingCase{"BlankRecordIsDroppedAndTheCountStaysInStep", 2, {"\r\n", " \r\n", "8201 A", "\r\n"}, {"8201 A"}},
        FramingCase{"ControlCharactersAtBothEndsAreTrimmed", 1, {QByteArray("\x02\x00 8201 A\t\x03", 10)}, {"8201 A"}},
        FramingCase{"NullOrZeroEventsPerRecordMeansOne", 0, {"8201 A"}, {"8201 A"}},
        FramingCase{"NegativeEventsPerRecordMeansOne", -3, {"8201 A", "8202 B"}, {"8201 A", "8202 B"}},
        FramingCase{"GbkBytesAreKept", 1, {"\xb7\xbf\xbc\xe4 8201\r\n"}, {"\xb7\xbf\xbc\xe4 8201"}}),
    [](const testing::TestParamInfo<FramingCase> &info) { return std::string(info.param.name); });

TEST(ReceiveFraming, AccumulatorHoldsAtMostOneRecordsEvents)
{
    ReceiveFraming framing(3);
    for (int i = 0; i < 30; ++i) {
        framing.add(QByteArray(100, ' '));
        EXPECT_LE(framing.accumulated().size(), 300);
    }
    EXPECT_EQ(framing.counter(), 0) << "30 events are ten complete (blank) records";
}

TEST(ReceiveFraming, DebugMessageNamesCountEventAndRawText)
{
    EXPECT_EQ(ReceiveDebugMessage(2, 1, "8201 A\r\n"), u("多少次为一张话单：2\r第几次：1\r原始话单：8201 A\r\n"));
}

TEST(ClientTable, TakesTheFirstFreeSlotAndNeverLowersTheHighWaterIndex)
{
    ClientTable table;
    EXPECT_EQ(table.connect(101, nullptr), 0);
    EXPECT_EQ(table.connect(102, nullptr), 1);
    EXPECT_EQ(table.connect(103, nullptr), 2);
    EXPECT_EQ(table.highWater(), 2);
    EXPECT_EQ(table.disconnect(101), 0);
    EXPECT_EQ(table.disconnect(999), std::nullopt);
    EXPECT_EQ(table.highWater(), 2);
    EXPECT_EQ(table.connect(104, nullptr), 0) << "the freed slot 0 is taken again";
    EXPECT_EQ(table.disconnect(103), 2);
    EXPECT_EQ(table.connect(105, nullptr), 2);
    EXPECT_EQ(table.highWater(), 2);
    EXPECT_EQ(table.inUseCount(), 3);
}

TEST(ClientTable, ElevenSlotsAndNoTwelfth)
{
    ClientTable table;
    for (int i = 0; i < ClientTable::kSlots; ++i)
        ASSERT_EQ(table.connect(100 + i, nullptr), i);
    EXPECT_EQ(table.connect(200, nullptr), std::nullopt);
    EXPECT_EQ(table.highWater(), 10);
    table.disconnect(105);
    EXPECT_EQ(table.connect(200, nullptr), 5);
}

TEST(RecordSpool, KeepsRecordsInOrderAcrossReopening)
{
    QTemporaryDir dir;
    {
        RecordSpool spool(dir.path());
        EXPECT_EQ(spool.open(), 0);
        spool.keep(RecordSpool::Kind::Tcp, "8201 A");
        spool.keep(RecordSpool::Kind::Serial, "\xb7\xbf 8202 B");
        spool.keep(RecordSpool::Kind::Tcp, "8203 C");
        spool.popFront(spool.front()->number);
    }
    RecordSpool again(dir.path());
    EXPECT_EQ(again.open(), 0);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again.front()->record, QByteArray("\xb7\xbf 8202 B"));
    EXPECT_EQ(again.front()->kind, RecordSpool::Kind::Serial);
    again.popFront(again.front()->number);
    EXPECT_EQ(again.front()->record, QByteArray("8203 C"));
    EXPECT_EQ(again.front()->kind, RecordSpool::Kind::Tcp);
    // New records go behind the old ones.
    again.keep(RecordSpool::Kind::Tcp, "8204 D");
    again.popFront(again.front()->number);
    EXPECT_EQ(again.front()->record, QByteArray("8204 D"));
    again.popFront(again.front()->number);
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(QFile(again.filePath()).size(), 0) << "an empty spool starts its file again";
}

// Records that arrived together are kept with one write and one sync and leave together; a
// group that could not be kept is not pending, and the numbers it took are not used again.
TEST(RecordSpool, GroupsAreKeptAndDoneTogether)
{
    QTemporaryDir dir;
    {
        RecordSpool spool(dir.path());
        spool.open();
        spool.keep(RecordSpool::Kind::Tcp, "8200 Z");
        const QList<quint64> numbers = spool.keepAll({{RecordSpool::Kind::Tcp, "8201 A"}, {RecordSpool::Kind::Serial, "8202 B"},
                                                      {RecordSpool::Kind::Incomplete, "8203"}});
        EXPECT_EQ(numbers, (QList<quint64>{2, 3, 4}));
        const QList<RecordSpool::Entry> firstTwo = spool.front(2);
        ASSERT_EQ(firstTwo.size(), 2);
        EXPECT_EQ(firstTwo[1].record, QByteArray("8201 A"));
        // Only the oldest, in order, leave: a number out of turn stops the pop.
        spool.popFront({1, 2, 4});
        EXPECT_EQ(spool.size(), 2);
        spool.close();
        EXPECT_THROW(spool.keepAll({{RecordSpool::Kind::Tcp, "8204 C"}, {RecordSpool::Kind::Tcp, "8205 D"}}), SpoolError);
        EXPECT_EQ(spool.size(), 2) << "a group that was not kept is not pending";
    }
    RecordSpool again(dir.path());
    EXPECT_EQ(again.open(), 0);
    const QList<RecordSpool::Entry> left = again.front(10);
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].number, 3u);
    EXPECT_EQ(left[0].kind, RecordSpool::Kind::Serial);
    EXPECT_EQ(left[1].kind, RecordSpool::Kind::Incomplete);
    EXPECT_EQ(again.keep(RecordSpool::Kind::Tcp, "8206 E"), 5u);
    again.popFront({3, 4, 5});
    EXPECT_TRUE(again.isEmpty());
}

// Points this process's open descriptor of a file at /dev/full for the life of the object: every
// write to it fails as on a full disk, and the descriptor is as it was afterwards.
class FullDisk
{
public:
    explicit FullDisk(const QString &path)
    {
        std::error_code canonical;
        const std::filesystem::path target = std::filesystem::canonical(path.toStdString(), canonical);
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path(), error) == target && !error) {
                m_fd = std::stoi(entry.path().filename().string());
                break;
            }
        }
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (m_fd < 0 || full < 0)
            return;
        m_saved = ::dup(m_fd);
        ::dup2(full, m_fd);
        ::close(full);
    }
    ~FullDisk()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, m_fd);
            ::close(m_saved);
        }
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;
    bool active() const { return m_saved >= 0; }

private:
    int m_fd = -1;
    int m_saved = -1;
};

// A write that fails on the open spool keeps nothing, and the numbers it took are not handed
// out again by the same spool: part of its line may be in the file.
TEST(RecordSpool, AFailedWriteUsesUpItsNumbers)
{
    QTemporaryDir dir;
    RecordSpool spool(dir.path());
    spool.open();
    EXPECT_EQ(spool.keep(RecordSpool::Kind::Tcp, "8201 A"), 1u);
    {
        const FullDisk full(spool.filePath());
        ASSERT_TRUE(full.active());
        EXPECT_THROW(spool.keepAll({{RecordSpool::Kind::Tcp, "8202 B"}, {RecordSpool::Kind::Tcp, "8203 C"}}), SpoolError);
    }
    EXPECT_EQ(spool.size(), 1);
    EXPECT_EQ(spool.keep(RecordSpool::Kind::Tcp, "8204 D"), 4u);
    spool.popFront({1, 4});
    EXPECT_TRUE(spool.isEmpty());
}

TEST(RecordSpool, DropsLinesThatDoNotCheckAndKeepsTheRest)
{
    QTemporaryDir dir;
    QString path;
    {
        RecordSpool spool(dir.path());
        spool.open();
        spool.keep(RecordSpool::Kind::Tcp, "8201 A");
        spool.keep(RecordSpool::Kind::Tcp, "8202 B");
        path = spool.filePath();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // One bit turned in the first line, and a write cut short at the end.
    bytes[2] = bytes[2] == '1' ? '7' : '1';
    bytes += "R 3 T ODIwMyBD";
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    RecordSpool spool(dir.path());
    EXPECT_EQ(spool.open(), 2);
    ASSERT_EQ(spool.size(), 1);
    EXPECT_EQ(spool.front()->record, QByteArray("8202 B"));
    // The file was rewritten without the damaged lines.
    RecordSpool third(dir.path());
    EXPECT_EQ(third.open(), 0);
    EXPECT_EQ(third.size(), 1);
}

// A write cut short left a piece, and a whole line was appended behind it: the whole line,
// record or done line, is still read; only the piece is dropped.
TEST(RecordSpool, FindsWholeLinesGluedBehindAPiece)
{
    QTemporaryDir dir;
    QString path;
    {
        RecordSpool spool(dir.path());
        spool.open();
        spool.keep(RecordSpool::Kind::Tcp, "8201 A");
        spool.keep(RecordSpool::Kind::Tcp, "8202 B");
        spool.keep(RecordSpool::Kind::Tcp, "8203 C");
        spool.popFront(1);
        path = spool.filePath();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n'); // R1 R2 R3 D1
    file.close();
    ASSERT_GE(lines.size(), 4);
    const QByteArray glued = lines[0] + '\n' + lines[1].left(10) + lines[2] + '\n' + lines[3].left(3) + lines[3] + '\n';
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(glued);
    file.close();

    RecordSpool spool(dir.path());
    EXPECT_EQ(spool.open(), 2);
    const QList<RecordSpool::Entry> left = spool.front(10);
    ASSERT_EQ(left.size(), 1) << "8201 A is done, 8202 B was the piece";
    EXPECT_EQ(left[0].number, 3u);
    EXPECT_EQ(left[0].record, QByteArray("8203 C"));
    EXPECT_EQ(spool.keep(RecordSpool::Kind::Tcp, "8204 D"), 4u);
}

TEST(RecordSpool, Crc32OfKnownText)
{
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

// The listener with real connections: acknowledgements go to the connection that sent the
// record, and a freed slot is taken by the next client.
TEST(TcpLink, AnswersOnTheConnectionThatSentTheRecord)
{
    ensureApp();
    TcpLink link;
    QStringList log;
    QObject::connect(&link, &TcpLink::logLine, [&](const QString &line) { log << line; });
    QObject::connect(&link, &TcpLink::recordRead, [&](qintptr handle, const QByteArray &text) {
        link.sendTo(handle, "ACK:" + text);
    });
    ASSERT_EQ(link.listen(0), QString());
    EXPECT_EQ(log, QStringList{u("等待客户端连接...")});

    QTcpSocket a;
    QTcpSocket b;
    a.connectToHost(QHostAddress::LocalHost, link.port());
    ASSERT_TRUE(waitUntil([&] { return link.clients().inUseCount() == 1; }, 5000));
    b.connectToHost(QHostAddress::LocalHost, link.port());
    ASSERT_TRUE(waitUntil([&] { return link.clients().inUseCount() == 2; }, 5000));
    EXPECT_TRUE(link.clients().slot(0).inUse);
    EXPECT_TRUE(link.clients().slot(1).inUse);

    b.write("from b");
    ASSERT_TRUE(waitUntil([&] { return b.bytesAvailable() >= 10; }, 5000));
    EXPECT_EQ(b.readAll(), QByteArray("ACK:from b"));
    a.write("from a");
    ASSERT_TRUE(waitUntil([&] { return a.bytesAvailable() >= 10; }, 5000));
    EXPECT_EQ(a.readAll(), QByteArray("ACK:from a"));
    QCoreApplication::processEvents();
    EXPECT_EQ(b.bytesAvailable(), 0);

    a.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return !link.clients().slot(0).inUse; }, 5000));
    QTcpSocket c;
    c.connectToHost(QHostAddress::LocalHost, link.port());
    ASSERT_TRUE(waitUntil([&] { return link.clients().slot(0).inUse; }, 5000));
    EXPECT_EQ(link.clients().highWater(), 1);
    EXPECT_EQ(log.count(u("客户端正在连接...")), 3);
    EXPECT_TRUE(waitUntil([&] { return log.filter(u("已经连接!")).size() == 3; }, 5000));
    EXPECT_EQ(log.filter(u("已经断开!")).size(), 1);
}

} // namespace
