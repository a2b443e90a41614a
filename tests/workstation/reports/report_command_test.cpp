// morvath report on SQLite and PostgreSQL: each report's CSV lines, an empty range, the files it
// writes and the mistakes it refuses.

#include "ReportFixture.h"
#include "TestDb.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct CommandRun
{
    int exitCode;
    QStringList lines;
    QString err;
};

// Runs the executable's report subcommand against the test database's configuration. A run that is
// still going after 120 seconds is reported as exit code -1 with "timed out". SkipEmptyParts drops
// the empty piece after the final newline.
CommandRun morvath(const QString &configDir, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(MORVATH_EXE), QStringList{u("--config-dir"), configDir, u("report")} + args);
    if (!p.waitForFinished(120000))
        return {-1, {}, u("timed out")};
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return {p.exitCode(), out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), QString::fromUtf8(p.readAllStandardError())};
}

const QStringList kMarchArgs{u("--from"), u("2026-03-01"), u("--to"), u("2026-03-03")};

class ReportCommandTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        AddReportFixture(db());
    }
};

// Each case checks the line count (titles, rows and an optional footer) and that one given CSV
// line is present. The raw journal is empty in the fixture, so raw gives its title line only.
TEST_P(ReportCommandTest, EachReportAsCsv)
{
    const struct
    {
        const char *kind;
        int lines;  // titles, rows, footer
        const char *line;
    } cases[] = {
        {"extensions", 1 + 5 + 1, "8201,客房,0,0.00,0,0.00,1,5.50,2,3.00,0,0.00,8.50"},
        {"extensions", 1 + 5 + 1, "分机号,类型,IDD|次数,IDD|话费,O'Brien [IDD]｜x|次数,O'Brien [IDD]｜x|话费,国内长途|次数,国内长途|话费,市话|次数,市话|话费,无通话规则|次数,无通话规则|话费,合计"},
        {"extensions", 1 + 5 + 1, "合 计,,1,4.00,1,10.00,2,8.75,3,3.50,0,0.00,26.25"},
        {"daily", 1 + 7 + 1, "2026-03-02,S3,8203,0.00,10.00,0.00,0.00,0.00"},
        {"daily", 1 + 7 + 1, "2026-03-02,,8202,0.00,0.00,3.25,0.00,0.00"},
        {"fee-list", 1 + 8 + 1, "H5,8203,88001234,O'Brien [IDD]|x,2026-03-02,12:00:00,60,10.00,,0.00,,0.00,10.00"},
        {"fee-list", 1 + 8 + 1, "合 计,,,,,,480,33.25,0.00,0.00,0.00,0.00,33.25"},
        {"raw", 1, "处理?,流水号,接收时间,原始话单,失败原因"},
    };
    for (const auto &c : cases) {
        const CommandRun r = morvath(testDb().configDir(), QStringList{u(c.kind)} + kMarchArgs);
        ASSERT_EQ(r.exitCode, 0) << c.kind << r.err.toStdString();
        EXPECT_EQ(r.lines.size(), c.lines) << c.kind;
        EXPECT_TRUE(r.lines.contains(u(c.line))) << c.kind << ": " << r.lines.join(u("\n")).toStdString();
    }
}

// The reversed range still exits with 0. It prints the title line and a footer of zeros, and the
// note goes to stderr, not stdout.
TEST_P(ReportCommandTest, StartAfterEndIsAnEmptyReportWithANote)
{
    const CommandRun r = morvath(testDb().configDir(), {u("daily"), u("--from"), u("2026-03-03"), u("--to"), u("2026-03-01")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.lines, (QStringList{u("通话日期,客单号,分机号码,IDD,O'Brien [IDD]｜x,国内长途,市话,无通话规则"), u("合 计,,,0.00,0.00,0.00,0.00,0.00")}));
    EXPECT_TRUE(r.err.contains(u("start date is after the end date")));
}

TEST_P(ReportCommandTest, FilesAndMistakes)
{
    QTemporaryDir dir;
    const struct
    {
        const char *kind, *format, *file, *magic;
    } files[] = {
        {"extensions", "xlsx", "e.xlsx", "PK"},
        {"daily", "pdf", "d.pdf", "%PDF"},
        {"fee-list", "pdf", "f.pdf", "%PDF"},
        {"raw", "html", "r.htm", "<"},
    };
    for (const auto &f : files) {
        const QString path = dir.filePath(u(f.file));
        const CommandRun r = morvath(testDb().configDir(), QStringList{u(f.kind)} + kMarchArgs + QStringList{u("--format"), u(f.format), u("--output"), path});
        EXPECT_EQ(r.exitCode, 0) << f.file << r.err.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.file;
        const QByteArray content = file.readAll();
        EXPECT_TRUE(content.trimmed().startsWith(f.magic)) << f.file;
        // The daily summary's PDF holds its chart, drawn without a display; the fee list none.
        if (QByteArray(f.kind) == "daily" || QByteArray(f.kind) == "fee-list")
            EXPECT_EQ(content.contains("/Subtype /Image"), QByteArray(f.kind) == "daily") << f.file;
    }
    // Mistakes exit with code 2 and print nothing to stdout. They are an unknown kind, a date
    // without zero padding, a missing --to, a file format without --output, and an unknown format.
    const QStringList mistakes[] = {
        QStringList{u("weekly")} + kMarchArgs,
        QStringList{u("daily"), u("--from"), u("2026-3-1"), u("--to"), u("2026-03-03")},
        QStringList{u("daily"), u("--from"), u("2026-03-01")},
        QStringList{u("daily")} + kMarchArgs + QStringList{u("--format"), u("xlsx")},
        QStringList{u("daily")} + kMarchArgs + QStringList{u("--format"), u("doc"), u("--output"), dir.filePath(u("x"))},
    };
    for (const QStringList &args : mistakes) {
        const CommandRun r = morvath(testDb().configDir(), args);
        EXPECT_EQ(r.exitCode, 2) << args.join(u(" ")).toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
    }
}

// Runs each test once per database type that TestDb provides.
MORVATH_INSTANTIATE_DB_TESTS(ReportCommandTest);

} // namespace
