#include "ControlPort.h"
#include "ControlTable.h"
#include "TestDb.h"

#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QVariantMap>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class ControlTableTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        addRoom(u("101"), u("8101"));
        addRoom(u("102"), u("")); // a room whose extension is not known
    }

    void addRoom(const QString &room, const QString &phone)
    {
        insertRow(db(), u("KF_RoomDetail"), {{u("RoomID"), room}, {u("Phone"), phone}}, u("fixture"));
    }

    void addRow(int showOrder, const QString &room, const QString &opMode, const QVariant &eventTime = {}, const QString &isChuLi = u("n"))
    {
        QVariantMap values{{u("RoomID"), room}, {u("OpMode"), opMode}, {u("isChuLi"), isChuLi}, {u("showorder"), showOrder}};
        if (eventTime.isValid())
            values.insert(u("EventTime"), eventTime);
        insertRow(db(), u("Tel_Control"), values, u("fixture"));
    }

    // isChuLi of each row, by showorder.
    QStringList flags()
    {
        SqlQuery q(db(), u("select isChuLi from Tel_Control order by showorder"), u("fixture"));
        q.exec();
        QStringList out;
        while (q.next())
            out << q.text(u("isChuLi"));
        return out;
    }

    PollResult poll(QStringList *sent, int refuseAfter = -1)
    {
        return ControlTable::PollControlTable(
            db(),
            [&](const QString &command) {
                if (refuseAfter >= 0 && sent->size() >= refuseAfter)
                    return false;
                sent->append(command);
                return true;
            },
            [&](const QString &line) { m_log << line; });
    }

    QStringList m_log;
};

// Every pending row, in showorder order whatever order it was written in, sends its commands and
// is marked; codes that are not the PBX's and wake-up rows without a time are only marked.
TEST_P(ControlTableTest, WorksOffPendingRowsInShowOrder)
{
    addRow(2, u("101"), u("KF"));
    addRow(1, u("101"), u("KCT"));
    addRow(0, u("101"), u("GCT"), {}, u("y")); // already processed
    addRow(3, u("101"), u(" TF "));
    addRow(4, u("101"), u("tf"));
    addRow(5, u("101"), u("STX"), u("2024-05-14 06:30:00"));
    addRow(6, u("101"), u("STX")); // no EventTime
    addRow(7, u("101"), u("GTX"), u("2024-05-14 21:05:00"));
    addRow(8, u("103"), u("KCT")); // no such room
    addRow(9, u("102"), u("DTX"));
    addRow(10, u("101"), u("XYZ"));
    addRow(11, u("101"), u("KF")); // a missing EventTime does not matter here

    QStringList sent;
    const PollResult r = poll(&sent);
    const QStringList expected = {
        u("Se st 8101 e2 on\r\n"),
        u("Se st 8101 ch\r\n"), u("Se st 8101 co on\r\n"), u("Se st 8101 e1 on\r\n"), u("Se cp 8101 \"welcome\" \r\n"),
        u("Se st 8101 co off\r\n"), u("Se st 8101 e1 off\r\n"), u("Se st 8101 e2 off\r\n"), u("Se wa 8101 ti off\r\n"), u("Se st 8101 ch\r\n"),
        u("Se wa 8101 ti 0630\r\n"),
        u("Se wa 8101 ti 2105\r\n"),
        u("Se st  e2 on\r\n"),
        u("Se wa  ti off\r\n"),
        u("Se st 8101 ch\r\n"), u("Se st 8101 co on\r\n"), u("Se st 8101 e1 on\r\n"), u("Se cp 8101 \"welcome\" \r\n"),
    };
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(r.rows, 11);
    EXPECT_EQ(r.marked, 11);
    EXPECT_FALSE(r.interrupted);
    EXPECT_EQ(flags(), QStringList(12, u("y")));
    ASSERT_EQ(m_log.size(), 1);
    EXPECT_TRUE(m_log.first().contains(u("101"))) << m_log.first().toStdString();

    sent.clear();
    EXPECT_EQ(poll(&sent).rows, 0);
    EXPECT_TRUE(sent.isEmpty());
}

// When the line refuses a command, the row stays pending with the rows after it; the next poll
// sends that row's commands from the first again.
TEST_P(ControlTableTest, RowWaitsWhenTheLineRefuses)
{
    addRow(1, u("101"), u("KCT"));
    addRow(2, u("101"), u("KF"));
    addRow(3, u("101"), u("GCT"));
    QStringList sent;
    PollResult r = poll(&sent, 3);
    EXPECT_TRUE(r.interrupted);
    EXPECT_EQ(r.marked, 1);
    EXPECT_EQ(flags(), (QStringList{u("y"), u("n"), u("n")}));

    sent.clear();
    r = poll(&sent);
    EXPECT_FALSE(r.interrupted);
    EXPECT_EQ(sent, (QStringList{u("Se st 8101 ch\r\n"), u("Se st 8101 co on\r\n"), u("Se st 8101 e1 on\r\n"),
                                 u("Se cp 8101 \"welcome\" \r\n"), u("Se st 8101 e2 off\r\n")}));
    EXPECT_EQ(flags(), QStringList(3, u("y")));
}

// A row the front desk adds while a poll is sending is found by the next poll.
TEST_P(ControlTableTest, RowsAddedDuringAPollWaitForTheNext)
{
    addRow(1, u("101"), u("KCT"));
    QStringList sent;
    bool added = false;
    ControlTable::PollControlTable(
        db(),
        [&](const QString &command) {
            if (!added) {
                addRow(2, u("101"), u("GCT"));
                added = true;
            }
            sent << command;
            return true;
        },
        [](const QString &) {});
    EXPECT_EQ(sent, QStringList{u("Se st 8101 e2 on\r\n")});
    EXPECT_EQ(flags(), (QStringList{u("y"), u("n")}));
    sent.clear();
    poll(&sent);
    EXPECT_EQ(sent, QStringList{u("Se st 8101 e2 off\r\n")});
}

TEST_P(ControlTableTest, LineSettingsComeFromTheFirstConfigurationRow)
{
    ControlLineSettings s = readControlLineSettings(db());
    EXPECT_EQ(s.portName, u("COM1"));
    EXPECT_EQ(s.baudRate, 9600);
    EXPECT_EQ(s.parityIndex, 0);
    EXPECT_EQ(s.dataBitsIndex, 3);
    EXPECT_EQ(s.stopBitsIndex, 0);

    insertRow(db(), u("Tel_Config"),
              {{u("ComNumber"), u("COM1")}, {u("ConComNumber"), u("  COM3 ")}, {u("ConBaudRate"), 19200}, {u("ConJianYWei"), 2},
               {u("ConShuJWei"), 2}, {u("ConTingZWei"), 2}},
              u("fixture"));
    s = readControlLineSettings(db());
    EXPECT_EQ(s.portName, u("COM3"));
    EXPECT_EQ(s.baudRate, 19200);
    EXPECT_EQ(s.parityIndex, 2);
    EXPECT_EQ(s.dataBitsIndex, 2);
    EXPECT_EQ(s.stopBitsIndex, 2);
}

// The row the workstation creates leaves the room-control columns unset: they read as 0 and
// the empty text, and the line cannot be opened with them.
TEST_P(ControlTableTest, UnsetLineSettingsReadAsZero)
{
    insertRow(db(), u("Tel_Config"), {{u("HotelNm"), u("测试酒店")}, {u("ComNumber"), u("COM1")}}, u("fixture"));
    const ControlLineSettings s = readControlLineSettings(db());
    EXPECT_EQ(s.portName, QString());
    EXPECT_EQ(s.baudRate, 0);
    QString why;
    EXPECT_FALSE(serialLineFor(s, &why));
    EXPECT_FALSE(why.isEmpty());
}

// Rows are named by the values they were read with. Two rows alike in all of them are marked
// one per command set, and a wake-up time finer than the program reads it (the front desk
// writes microseconds) still lets its row be marked.
TEST_P(ControlTableTest, RowsWithoutAKeyAreMarkedOneByOne)
{
    addRow(1, u("101"), u("KCT"));
    addRow(1, u("101"), u("KCT"));
    if (GetParam() == DbType::PostgreSql)
        SqlQuery(db(), u("fixture")).execDirect(u("INSERT INTO Tel_Control (RoomID, OpMode, EventTime, isChuLi, showorder) "
                                                  "VALUES ('101', 'STX', '2024-05-07 06:30:00.123456', 'n', 2)"));
    else
        addRow(2, u("101"), u("STX"), u("2024-05-07 06:30:00"));
    QStringList sent;
    const PollResult r = poll(&sent);
    EXPECT_EQ(r.marked, 3);
    EXPECT_EQ(flags(), (QStringList{u("y"), u("y"), u("y")}));
    EXPECT_EQ(sent, (QStringList{u("Se st 8101 e2 on\r\n"), u("Se st 8101 e2 on\r\n"), u("Se wa 8101 ti 0630\r\n")}));
    sent.clear();
    EXPECT_EQ(poll(&sent).marked, 0);
}

// Two rows that differ only in showorder are two rows: the one whose commands went out is the
// one marked, whichever of them the database comes to first.
TEST_P(ControlTableTest, RowsDifferingOnlyInShowOrderAreMarkedByIt)
{
    // Written in the reverse order; the line takes the first row's command only.
    addRow(2, u("101"), u("KCT"));
    addRow(1, u("101"), u("KCT"));
    QStringList sent;
    const PollResult r = poll(&sent, 1);
    EXPECT_TRUE(r.interrupted);
    EXPECT_EQ(r.marked, 1);
    EXPECT_EQ(flags(), (QStringList{u("y"), u("n")}));
    poll(&sent);
    EXPECT_EQ(flags(), QStringList(2, u("y")));

    // A row placed before a pending one while the poll sends that one: the row sent is marked,
    // the new one waits for the next poll.
    addRow(4, u("101"), u("GCT"));
    sent.clear();
    bool added = false;
    ControlTable::PollControlTable(
        db(),
        [&](const QString &command) {
            if (!added) {
                addRow(3, u("101"), u("GCT"));
                added = true;
            }
            sent << command;
            return true;
        },
        [](const QString &) {});
    EXPECT_EQ(sent, QStringList{u("Se st 8101 e2 off\r\n")});
    EXPECT_EQ(flags(), (QStringList{u("y"), u("y"), u("n"), u("y")}));
    sent.clear();
    poll(&sent);
    EXPECT_EQ(sent, QStringList{u("Se st 8101 e2 off\r\n")});
    EXPECT_EQ(flags(), QStringList(4, u("y")));
}

MORVATH_INSTANTIATE_DB_TESTS(ControlTableTest);

// An EventTime text that is no date and time is passed over like a missing one. Only a text
// column can hold one: SQLite's.
TEST(ControlTableText, UnreadableWakeUpTimeIsMarkedAndPassedOver)
{
    TestDb t(DbType::Sqlite);
    insertRow(t.db(), u("KF_RoomDetail"), {{u("RoomID"), u("101")}, {u("Phone"), u("8101")}}, u("fixture"));
    insertRow(t.db(), u("Tel_Control"), {{u("RoomID"), u("101")}, {u("OpMode"), u("GTX")}, {u("EventTime"), u("明早")}, {u("isChuLi"), u("n")}, {u("showorder"), 1}},
              u("fixture"));
    insertRow(t.db(), u("Tel_Control"), {{u("RoomID"), u("101")}, {u("OpMode"), u("KCT")}, {u("isChuLi"), u("n")}, {u("showorder"), 2}}, u("fixture"));
    QStringList sent, log;
    ControlTable::PollControlTable(
        t.db(), [&](const QString &c) { sent << c; return true; }, [&](const QString &line) { log << line; });
    EXPECT_EQ(sent, QStringList{u("Se st 8101 e2 on\r\n")});
    EXPECT_EQ(countRows(t.db(), u("Tel_Control"), {{u("isChuLi"), u("y")}}), 2);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains(u("明早")));
}

struct LineCase
{
    const char *name;
    ControlLineSettings settings;
    bool opens;
    QSerialPort::Parity parity;
    QSerialPort::DataBits dataBits;
    QSerialPort::StopBits stopBits;
};

class SerialLineMapping : public testing::TestWithParam<LineCase>
{
};

TEST_P(SerialLineMapping, IndexesBecomePortSettings)
{
    const LineCase &c = GetParam();
    QString why;
    const std::optional<SerialLine> line = serialLineFor(c.settings, &why);
    ASSERT_EQ(line.has_value(), c.opens) << why.toStdString();
    if (!line) {
        EXPECT_FALSE(why.isEmpty());
        return;
    }
    EXPECT_EQ(line->portName, c.settings.portName.trimmed());
    EXPECT_EQ(line->baudRate, c.settings.baudRate);
    EXPECT_EQ(line->parity, c.parity);
    EXPECT_EQ(line->dataBits, c.dataBits);
    EXPECT_EQ(line->stopBits, c.stopBits);
}

ControlLineSettings line(const char *port, int baud, int parity, int data, int stop)
{
    return ControlLineSettings{QString::fromUtf8(port), baud, parity, data, stop};
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, SerialLineMapping,
    testing::Values(LineCase{"defaults", ControlLineSettings{}, true, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop},
                    LineCase{"odd7OneAndHalf", line("COM2", 4800, 1, 2, 1), true, QSerialPort::OddParity, QSerialPort::Data7, QSerialPort::OneAndHalfStop},
                    LineCase{"even6Two", line("COM2", 1200, 2, 1, 2), true, QSerialPort::EvenParity, QSerialPort::Data6, QSerialPort::TwoStop},
                    LineCase{"mark5", line("COM2", 2400, 3, 0, 0), true, QSerialPort::MarkParity, QSerialPort::Data5, QSerialPort::OneStop},
                    LineCase{"space8", line(" COM6 ", 115200, 4, 3, 0), true, QSerialPort::SpaceParity, QSerialPort::Data8, QSerialPort::OneStop},
                    LineCase{"parity5", line("COM2", 9600, 5, 3, 0), false, {}, {}, {}},
                    LineCase{"dataBits4", line("COM2", 9600, 0, 4, 0), false, {}, {}, {}},
                    LineCase{"stopBits3", line("COM2", 9600, 0, 3, 3), false, {}, {}, {}},
                    LineCase{"negativeIndex", line("COM2", 9600, -1, 3, 0), false, {}, {}, {}},
                    LineCase{"baud0", line("COM2", 0, 0, 3, 0), false, {}, {}, {}},
                    LineCase{"noPort", line("  ", 9600, 0, 3, 0), false, {}, {}, {}}),
    [](const testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

} // namespace
