// The settings of the suite's serial lines: the configured indexes in the port's terms, and the
// opening of a line, which both the collector and Kestrom use (1.5 stop bits, which Linux
// cannot set, are opened as 2 and said once). The opening runs on a pseudo-terminal.

#include "SerialLine.h"
#include "Wait.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct IndexCase
{
    int parity, dataBits, stopBits;
    QSerialPort::Parity expectedParity;
    QSerialPort::DataBits expectedDataBits;
    QSerialPort::StopBits expectedStopBits;
    QSerialPort::StopBits onThisMachine;
    const char *described;
};

class SerialLineIndexes : public testing::TestWithParam<IndexCase>
{
};

TEST_P(SerialLineIndexes, BecomePortSettings)
{
    const IndexCase &c = GetParam();
    QString why;
    const auto line = SerialLineFromIndexes(u(" /dev/ttyUSB0 "), 4800, c.parity, c.dataBits, c.stopBits, &why);
    ASSERT_TRUE(line) << why.toStdString();
    EXPECT_EQ(line->portName, u("/dev/ttyUSB0"));
    EXPECT_EQ(line->device, u("/dev/ttyUSB0"));
    EXPECT_EQ(line->baudRate, 4800);
    EXPECT_EQ(line->parity, c.expectedParity);
    EXPECT_EQ(line->dataBits, c.expectedDataBits);
    EXPECT_EQ(line->stopBits, c.expectedStopBits);
    EXPECT_EQ(StopBitsOnThisMachine(line->stopBits), c.onThisMachine);
    EXPECT_EQ(line->describe(), u(c.described));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialLineIndexes,
    testing::Values(
        IndexCase{0, 3, 0, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::OneStop, "/dev/ttyUSB0 (/dev/ttyUSB0) 4800,N,8,1"},
        IndexCase{1, 2, 2, QSerialPort::OddParity, QSerialPort::Data7, QSerialPort::TwoStop, QSerialPort::TwoStop, "/dev/ttyUSB0 (/dev/ttyUSB0) 4800,O,7,2"},
        IndexCase{2, 1, 1, QSerialPort::EvenParity, QSerialPort::Data6, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop,
                  "/dev/ttyUSB0 (/dev/ttyUSB0) 4800,E,6,1.5"},
        IndexCase{3, 0, 0, QSerialPort::MarkParity, QSerialPort::Data5, QSerialPort::OneStop, QSerialPort::OneStop, "/dev/ttyUSB0 (/dev/ttyUSB0) 4800,M,5,1"},
        IndexCase{4, 3, 1, QSerialPort::SpaceParity, QSerialPort::Data8, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop,
                  "/dev/ttyUSB0 (/dev/ttyUSB0) 4800,S,8,1.5"}));

TEST(SerialLineIndexes, OutsideTheirTableAreRefusedWithTheReason)
{
    for (const auto &[parity, dataBits, stopBits, named] : {std::tuple{5, 3, 0, "奇偶校验"}, std::tuple{-1, 3, 0, "奇偶校验"},
                                                           std::tuple{0, 4, 0, "数据位"}, std::tuple{0, 3, 3, "停止位"}}) {
        QString why;
        EXPECT_FALSE(SerialLineFromIndexes(u("COM1"), 9600, parity, dataBits, stopBits, &why));
        EXPECT_TRUE(why.contains(u(named))) << why.toStdString();
    }
}

// A pseudo-terminal's device, opened by the test for as long as it lives.
class Pty
{
public:
    Pty()
    {
        m_fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_fd >= 0 && grantpt(m_fd) == 0 && unlockpt(m_fd) == 0)
            m_device = QString::fromLocal8Bit(ptsname(m_fd));
    }
    ~Pty()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    QString device() const { return m_device; }

private:
    int m_fd = -1;
    QString m_device;
};

// Linux has no 1.5 stop bits (the port would quietly take 1); the line opens with 2, as the
// terminal settings show, and says so once however often it is opened again. Other stop bits
// open as they are, without a word.
TEST(SerialLineOpener, OpensOneAndAHalfStopBitsAsTwoAndSaysSoOnce)
{
    ensureApp();
    Pty pty;
    ASSERT_FALSE(pty.device().isEmpty());
    QStringList log;
    SerialLineOpener opener([&](const QString &line) { log << line; });
    // No parity: a pseudo-terminal refuses one.
    SerialLine line = *SerialLineFromIndexes(pty.device(), 4800, 0, 3, 1);
    QSerialPort port;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto failure = opener.open(port, line);
        ASSERT_FALSE(failure) << failure->reason.toStdString();
        EXPECT_TRUE(port.isOpen());
        EXPECT_EQ(port.stopBits(), QSerialPort::TwoStop);
        termios settings{};
        ASSERT_EQ(tcgetattr(port.handle(), &settings), 0);
        EXPECT_TRUE(settings.c_cflag & CSTOPB);
        EXPECT_EQ(port.baudRate(), 4800);
        EXPECT_EQ(port.flowControl(), QSerialPort::NoFlowControl);
        port.close();
    }
    ASSERT_EQ(log.size(), 1) << log.join(u("\n")).toStdString();
    EXPECT_TRUE(log.first().contains(u("按2位停止位打开"))) << log.first().toStdString();
    EXPECT_TRUE(log.first().contains(line.describe())) << log.first().toStdString();

    QStringList quiet;
    SerialLineOpener other([&](const QString &l) { quiet << l; });
    line.stopBits = QSerialPort::OneStop;
    ASSERT_FALSE(other.open(port, line));
    EXPECT_EQ(port.stopBits(), QSerialPort::OneStop);
    EXPECT_TRUE(quiet.isEmpty());
}

TEST(SerialLineOpener, DeviceThatIsNotThereFailsToOpenWithThePortsReason)
{
    ensureApp();
    SerialLineOpener opener({});
    QSerialPort port;
    const auto failure = opener.open(port, *SerialLineFromIndexes(u("/dev/morvath-no-such-line"), 9600, 0, 3, 0));
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->settingUp);
    EXPECT_FALSE(failure->reason.isEmpty());
    EXPECT_FALSE(port.isOpen());
}

} // namespace
