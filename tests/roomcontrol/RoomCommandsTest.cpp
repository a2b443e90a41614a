/*
 * Table tests of RoomCommands and ReceiveLog. For each front-desk event code, the CommandTable
 * cases trace eventCode, commandsFor and toLine to the exact bytes sent, and check that isKnown
 * agrees with whether any command comes out. WakeTime cases feed date-times and texts to
 * wakeTimeText and expect four-digit HHmm or nothing. The ReceiveLog tests split received bytes at
 * awkward points and check the decoded text, the newline handling and the size limit, mirroring
 * the log into a plain string to check the changes it reports.
 */
#include "ReceiveLog.h"
#include "RoomCommands.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// One event: the op-mode text as stored, the room's extension, the wake time as HHmm and the
// expected lines. An empty list means the code is unknown.
struct CommandCase
{
    const char *name;
    const char *opMode;
    const char *extension;
    const char *wakeTime;
    std::vector<QByteArray> lines; // the bytes on the line, command by command
};

class CommandTable : public testing::TestWithParam<CommandCase>
{
};

TEST_P(CommandTable, SendsTheCommandsOfTheEvent)
{
    const CommandCase &c = GetParam();
    const QString code = RoomCommands::eventCode(u(c.opMode));
    std::vector<QByteArray> sent;
    for (const QString &command : RoomCommands::commandsFor(code, u(c.extension), u(c.wakeTime)))
        sent.push_back(RoomCommands::toLine(command));
    EXPECT_EQ(sent, c.lines);
    // A known code must yield at least one command and an unknown one none, so isKnown and
    // commandsFor cannot disagree.
    EXPECT_EQ(RoomCommands::isKnown(code), !c.lines.empty());
}

// These cases pin the rules. Codes are trimmed of blanks but matched case-sensitively and whole,
// so KFX is not KF. The extension goes in verbatim: an empty one leaves two spaces, a leading
// blank gives three, and %s in it is not treated as a format. Each line ends in CR LF, and the
// last case's bytes show that the line is encoded as GBK.
INSTANTIATE_TEST_SUITE_P(
    Events, CommandTable,
    testing::Values(
        CommandCase{"checkIn", "KF", "8101", "",
                    {"Se st 8101 ch\r\n", "Se st 8101 co on\r\n", "Se st 8101 e1 on\r\n", "Se cp 8101 \"welcome\" \r\n"}},
        CommandCase{"checkOut", "TF", "8101", "",
                    {"Se st 8101 co off\r\n", "Se st 8101 e1 off\r\n", "Se st 8101 e2 off\r\n", "Se wa 8101 ti off\r\n", "Se st 8101 ch\r\n"}},
        CommandCase{"longDistanceOpened", "KCT", "8101", "", {"Se st 8101 e2 on\r\n"}},
        CommandCase{"longDistanceClosed", "GCT", "8101", "", {"Se st 8101 e2 off\r\n"}},
        CommandCase{"wakeUpSet", "STX", "8101", "0630", {"Se wa 8101 ti 0630\r\n"}},
        CommandCase{"wakeUpChanged", "GTX", "8101", "2105", {"Se wa 8101 ti 2105\r\n"}},
        CommandCase{"wakeUpDeleted", "DTX", "8101", "0630", {"Se wa 8101 ti off\r\n"}},
        CommandCase{"blanksAroundTheCode", "  TF \t", "8101", "",
                    {"Se st 8101 co off\r\n", "Se st 8101 e1 off\r\n", "Se st 8101 e2 off\r\n", "Se wa 8101 ti off\r\n", "Se st 8101 ch\r\n"}},
        CommandCase{"lowerCaseCheckOut", "tf", "8101", "", {}},
        CommandCase{"lowerCaseWakeUp", "stx", "8101", "0630", {}},
        CommandCase{"codeInsideOtherText", "KFX", "8101", "", {}},
        CommandCase{"unknownCode", "XYZ", "8101", "", {}},
        CommandCase{"emptyCode", "", "8101", "", {}},
        CommandCase{"noExtension", "KCT", "", "", {"Se st  e2 on\r\n"}},
        CommandCase{"noExtensionWakeUp", "STX", "", "0700", {"Se wa  ti 0700\r\n"}},
        CommandCase{"extensionKeptAsStored", "GCT", " 8101", "", {"Se st  8101 e2 off\r\n"}},
        CommandCase{"percentSInTheExtension", "STX", "%s1", "0630", {"Se wa %s1 ti 0630\r\n"}},
        CommandCase{"gbkExtension", "KCT", "总台", "", {"Se st \xD7\xDC\xCC\xA8 e2 on\r\n"}}),
    [](const testing::TestParamInfo<CommandCase> &info) { return std::string(info.param.name); });

// expected is empty when the value must be rejected rather than turned into a time.
struct WakeTimeCase
{
    const char *name;
    QVariant eventTime;
    std::optional<QString> expected;
};

class WakeTime : public testing::TestWithParam<WakeTimeCase>
{
};

TEST_P(WakeTime, IsHourAndMinuteWithLeadingZeros)
{
    EXPECT_EQ(RoomCommands::wakeTimeText(GetParam().eventTime), GetParam().expected);
}

// The date is fixed, and only the hour and minute should reach the result. For example, dt(6, 30,
// 59) must give "0630".
QVariant dt(int h, int m, int s = 0)
{
    return QDateTime(QDate(2024, 5, 14), QTime(h, m, s));
}

// Accepted texts include ISO with T and milliseconds, slashes with unpadded fields, a date alone
// (read as midnight) and a time alone. Null variants, empty text, out-of-range fields (month 13,
// hour 25, minute 60) and trailing words give no time.
INSTANTIATE_TEST_SUITE_P(
    EventTimes, WakeTime,
    testing::Values(WakeTimeCase{"evening", dt(21, 5), u("2105")}, WakeTimeCase{"morning", dt(7, 0), u("0700")},
                    WakeTimeCase{"secondsIgnored", dt(6, 30, 59), u("0630")}, WakeTimeCase{"midnight", dt(0, 0), u("0000")},
                    WakeTimeCase{"text", QVariant(u("2024-05-14 06:30:00")), u("0630")},
                    WakeTimeCase{"textWithoutSeconds", QVariant(u("2024-05-14 21:05")), u("2105")},
                    WakeTimeCase{"isoText", QVariant(u("2024-05-14T06:30:00.000")), u("0630")},
                    WakeTimeCase{"windowsText", QVariant(u("2024/5/14 6:30:00")), u("0630")},
                    WakeTimeCase{"blanksAround", QVariant(u("  2024-05-14 23:59:00 ")), u("2359")},
                    WakeTimeCase{"dateAloneIsMidnight", QVariant(u("2024-05-14")), u("0000")},
                    WakeTimeCase{"timeAlone", QVariant(u("6:30")), u("0630")},
                    WakeTimeCase{"dateValue", QVariant(QDate(2024, 5, 14)), u("0000")},
                    WakeTimeCase{"missing", QVariant(), std::nullopt},
                    WakeTimeCase{"nullText", QVariant(QMetaType(QMetaType::QString)), std::nullopt},
                    WakeTimeCase{"nullDateTime", QVariant(QMetaType(QMetaType::QDateTime)), std::nullopt},
                    WakeTimeCase{"emptyText", QVariant(u("")), std::nullopt}, WakeTimeCase{"words", QVariant(u("明早六点")), std::nullopt},
                    WakeTimeCase{"noMonth13", QVariant(u("2024-13-01 06:30:00")), std::nullopt},
                    WakeTimeCase{"noHour25", QVariant(u("2024-05-14 25:00:00")), std::nullopt},
                    WakeTimeCase{"noMinute60", QVariant(u("06:60")), std::nullopt},
                    WakeTimeCase{"trailingWords", QVariant(u("2024-05-14 06:30 tomorrow")), std::nullopt}),
    [](const testing::TestParamInfo<WakeTimeCase> &info) { return std::string(info.param.name); });

// visible() turns CR, LF, tab and other control bytes into escapes and doubles backslashes, while
// non-ASCII characters stay as they are.
TEST(Visible, ShowsLineEndsAndControlCharacters)
{
    EXPECT_EQ(RoomCommands::visible(u("Se cp 8101 \"welcome\" \r\n")), u("Se cp 8101 \"welcome\" \\r\\n"));
    // The length 7 is given explicitly because the text holds control bytes. The expected result
    // shows \x01 and \x7f as hex escapes and the backslash doubled.
    EXPECT_EQ(RoomCommands::visible(QString::fromLatin1("a\tb\x01\\c\x7f", 7)), u("a\\tb\\x01\\\\c\\x7f"));
    EXPECT_EQ(RoomCommands::visible(u("总台")), u("总台"));
}

// The window's receive log: what arrives in pieces shows in arrival order, without separators,
// with GBK characters and CR LF whole even when a piece ends in their middle.
TEST(ReceiveLogTest, JoinsPiecesSplitInsideCharactersAndLineEnds)
{
    ReceiveLog log;
    // The first piece ends inside a two-byte character and the third inside CR LF. The last piece
    // has a lone CR and a lone LF, and each also becomes one newline, giving "A\nB\nC".
    const std::vector<QByteArray> pieces = {"OK \xD7", "\xDC\xCC", "\xA8\r", "\nER", "R\r\n\r\n", "A\rB\nC"};
    QString shown;
    for (const QByteArray &piece : pieces) {
        const ReceiveLog::Appended a = log.append(piece);
        // The default limit is never reached here, so no piece asks the view to drop text from its
        // front.
        EXPECT_EQ(a.dropFront, 0);
        shown += a.text;
    }
    EXPECT_EQ(shown, u("OK 总台\nERR\n\nA\nB\nC"));
    EXPECT_EQ(log.text(), shown);
}

TEST(ReceiveLogTest, DecodeKeepsLineEndsAsReceived)
{
    ReceiveLog log;
    // decode() keeps CR as received, unlike append(). A trailing lead byte is held back: "\n\xD7"
    // yields only "\n", and the next "\xDC" completes the character.
    EXPECT_EQ(log.decode("A\r"), u("A\r"));
    EXPECT_EQ(log.decode("\n\xD7"), u("\n"));
    EXPECT_EQ(log.decode("\xDC"), u("总"));
    // The explicit length keeps the NUL byte, which comes out as QChar(0).
    EXPECT_EQ(log.decode(QByteArray("\0x", 2)), QString(QChar(0)) + u("x"));
}

// Whatever arrives, the log stays within its limit, keeps the newest text and starts at a line
// where it can; a document that applies each change as told holds the same text.
TEST(ReceiveLogTest, StaysWithinItsLimit)
{
    // The limit is 200 characters. There are 120 lines of 12 characters each once CR LF becomes
    // LF, 1440 in all, which forces many trims.
    ReceiveLog log(200);
    QString document;
    QString all;
    for (int i = 0; i < 120; ++i) {
        // Each line is 13 bytes, e.g. "ANSWER 0007\r\n", sent as pieces of 5, 5 and 3 bytes, so CR
        // LF is sometimes split across pieces.
        const QByteArray line = "ANSWER " + QByteArray::number(i).rightJustified(4, '0') + "\r\n";
        // Pieces of odd sizes, as the line delivers them.
        for (qsizetype at = 0; at < line.size(); at += 5) {
            const ReceiveLog::Appended a = log.append(line.mid(at, 5));
            document += a.text;
            // Appending the text and then dropping dropFront characters is the order a view must
            // follow to stay equal to text().
            document.remove(0, a.dropFront);
            ASSERT_LE(log.text().size(), 200);
        }
        all += QString::fromLatin1(line).replace(u("\r\n"), u("\n"));
    }
    EXPECT_EQ(document, log.text());
    EXPECT_TRUE(all.endsWith(log.text()));
    EXPECT_TRUE(log.text().startsWith(u("ANSWER "))) << log.text().toStdString();
    // With 12-character lines and a limit of 200, keeping at least 100 rules out trimming far
    // below the limit.
    EXPECT_GE(log.text().size(), 100);

    // One piece larger than the whole limit keeps its end.
    const ReceiveLog::Appended a = log.append(QByteArray(500, 'x'));
    document += a.text;
    document.remove(0, a.dropFront);
    EXPECT_EQ(document, log.text());
    // After the 500-byte piece, the test expects only its last 150 characters, under the 200
    // limit, with nothing left of the earlier lines.
    EXPECT_EQ(log.text(), QString(150, QLatin1Char('x')));
}

} // namespace
