/*
 * Runs RateCsv from text to text on every tested database type. Each run stores the long-distance
 * rule, a second rule made from it with a comma in its name, the Monday-evening discount and a
 * tariff stamp. It then rates a CSV table read through a QTextStream over a string. The written
 * text is compared with the header followed by the expected lines. CsvField's quoting is also
 * checked on its own.
 */
#include "DbSupport.h"
#include "RateCsv.h"
#include "TariffRepository.h"
#include "TestDb.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct CsvCase
{
    const char *what;
    RatingPath path;
    const char16_t *input;
    const char16_t *output;  // nullptr: the input is refused
};

void PrintTo(const CsvCase &c, std::ostream *os)
{
    *os << c.what;
}

// The output repeats the four input fields as read, then the rule name, the six amounts and the
// error text.
const char16_t kHeader[] =
    u"extension,number,start,duration,rule,normal,offpeak,discount,service_fee,surcharge,total,error\n";

class RateCsvDb : public testing::TestWithParam<std::tuple<DbType, CsvCase>>
{
};

TEST_P(RateCsvDb, WritesOneLinePerCall)
{
    const auto &[type, c] = GetParam();
    // Each run gets its own database of the given type.
    TestDb test(type);
    StoreRule(test.db(), LongDistanceRule());
    TariffRule night = LongDistanceRule();
    night.gsId = QStringLiteral("1");
    night.telManner = QStringLiteral("1");
    night.telCode = QStringLiteral("114;");
    // The comma and space in this name force it to be quoted in the output.
    night.ruleName = QStringLiteral("查号, 夜间");
    StoreRule(test.db(), night);
    StoreDiscount(test.db(), MondayEveningDiscount());
    InstallTariffStamp(test.db());

    QString input = QString::fromUtf16(c.input);
    QString output;
    QTextStream in(&input);
    QTextStream out(&output);
    QString error;
    const bool read = RateCsv(test.db(), in, out, c.path, &error);
    // A refused input returns false with a message and writes nothing, not even the header.
    if (!c.output) {
        EXPECT_FALSE(read);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(output.isEmpty()) << output.toStdString();
        return;
    }
    // ASSERT stops the test here, so the text comparison is never made against a failed run.
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(output, QString::fromUtf16(kHeader) + QString::fromUtf16(c.output));
}

// A line that cannot be rated keeps its input fields, leaves the rule and amounts empty and
// carries the error, quoted with doubled quotes where needed. A blank line writes nothing.
// Collection reads "61s" as 61, giving 0.60 + 0.50 + 1.00 = 2.10. The header's byte order mark,
// spaces and case are tolerated. An unclosed quote takes the rest of the input into one field.
const CsvCase kCases[] = {
    {"the rate card's three calls", RatingPath::Collection,
     u"extension,number,start,duration\n"
     u"8201,01012345678,2024-05-06 21:50:00,1000\n"
     u"8201,01012345678,2024-05-06 23:30:00,2700\n"
     u"8202,01012345678,2024-05-07 06:50:00,1200\n",
     u"8201,01012345678,2024-05-06 21:50:00,1000,国内长途,2.000000,0.700000,0.400000,0.500000,1.000000,3.800000,\n"
     u"8201,01012345678,2024-05-06 23:30:00,2700,国内长途,0.000000,4.500000,0.000000,0.500000,1.000000,6.000000,\n"
     u"8202,01012345678,2024-05-07 06:50:00,1200,国内长途,4.000000,0.000000,0.000000,0.500000,1.000000,5.500000,\n"},
    {"failing lines keep their place", RatingPath::Collection,
     u"extension,number,start,duration\r\n"
     u"8201,01012345678,2024-05-32 10:00:00,60\r\n"
     u"\r\n"
     u"8201,,2024-05-07 10:00:00,60\r\n"
     u"8201,01012345678,2024-05-07 10:00:00\r\n"
     u"8201,01012345678,2024-5-7 9:5:0,61s\r\n",
     u"8201,01012345678,2024-05-32 10:00:00,60,,,,,,,,"
     u"\"Call start \"\"2024-05-32 10:00:00\"\" is not a valid date and time (yyyy-mm-dd hh:nn:ss)\"\n"
     u"8201,,2024-05-07 10:00:00,60,,,,,,,,the dialled number is empty; such a call is not rated\n"
     u"8201,01012345678,2024-05-07 10:00:00,,,,,,,,,"
     u"\"expected 4 fields (extension,number,start,duration), found 3\"\n"
     u"8201,01012345678,2024-5-7 9:5:0,61s,国内长途,0.600000,0.000000,0.000000,0.500000,1.000000,2.100000,\n"},
    {"manual entry reads strictly", RatingPath::ManualEntry,
     u"extension,number,start,duration\n"
     u"8201,01012345678,2024-5-7 9:5:0,60\n"
     u"8201,01012345678,2024-05-07 09:05:00,61s\n"
     u"8201,01012345678,2024-05-07 09:05:00,181\n",
     u"8201,01012345678,2024-5-7 9:5:0,60,,,,,,,,"
     u"\"Call start \"\"2024-5-7 9:5:0\"\" is not a valid date and time (yyyy-mm-dd hh:nn:ss)\"\n"
     u"8201,01012345678,2024-05-07 09:05:00,61s,,,,,,,,\"Call duration \"\"61s\"\" is not a whole number of seconds\"\n"
     u"8201,01012345678,2024-05-07 09:05:00,181,国内长途,0.800000,0.000000,0.000000,0.500000,1.000000,2.300000,\n"},
    {"quoted fields in and out", RatingPath::Collection,
     u"\uFEFF Extension , NUMBER,start,duration\n"
     u"\"82,01\",\" 114 \",\"2024-05-07 10:00:00\",\"60\"\n"
     u"\"a \"\"quoted\"\"\nextension\",114,2024-05-07 10:00:00,60\n",
     u"\"82,01\",\" 114 \",2024-05-07 10:00:00,60,\"查号, 夜间\",0.600000,0.000000,0.000000,0.500000,1.000000,"
     u"2.100000,\n"
     u"\"a \"\"quoted\"\"\nextension\",114,2024-05-07 10:00:00,60,\"查号, 夜间\",0.600000,0.000000,0.000000,"
     u"0.500000,1.000000,2.100000,\n"},
    {"an unclosed quote ends the input", RatingPath::Collection,
     u"extension,number,start,duration\n"
     u"8201,\"0101,2024-05-07 10:00:00,60\n",
     u"8201,\"0101,2024-05-07 10:00:00,60\",,,,,,,,,,a quoted field is not closed before the end of the input\n"},
    {"no header", RatingPath::Collection, u"8201,01012345678,2024-05-07 10:00:00,60\n", nullptr},
    {"another header", RatingPath::Collection, u"ext,number,start,duration\n", nullptr},
    {"empty input", RatingPath::Collection, u"", nullptr},
};

// gtest names may hold only letters, digits and underscores, so the name uses the database type
// and the case's index rather than its label.
std::string CaseName(const testing::TestParamInfo<std::tuple<DbType, CsvCase>> &info)
{
    std::string name = dbTypeName(std::get<0>(info.param)).toStdString() + "_" + std::to_string(info.index);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, RateCsvDb, testing::Combine(testing::ValuesIn(testedDbTypes()), testing::ValuesIn(kCases)),
                         CaseName);

TEST(CsvField, QuotesOnlyWhatNeedsIt)
{
    EXPECT_EQ(CsvField(QStringLiteral("8201")), QStringLiteral("8201"));
    EXPECT_EQ(CsvField(QString()), QString());
    // Only text holding a comma, a quote, a line break or a leading space is quoted, with inner
    // quotes doubled; a null string stays null.
    EXPECT_EQ(CsvField(QStringLiteral("a,b")), QStringLiteral("\"a,b\""));
    EXPECT_EQ(CsvField(QStringLiteral("say \"hi\"")), QStringLiteral("\"say \"\"hi\"\"\""));
    EXPECT_EQ(CsvField(QStringLiteral("two\nlines")), QStringLiteral("\"two\nlines\""));
    EXPECT_EQ(CsvField(QStringLiteral(" 114")), QStringLiteral("\" 114\""));
}

} // namespace
