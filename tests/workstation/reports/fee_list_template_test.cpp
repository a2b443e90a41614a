// The fee list's template: the shipped one filled with calls and variables, templates that are
// broken in the ways an operator's editing breaks them, and the pages and files it gives.

#include "FeeListReport.h"
#include "ReportData.h"

#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds a row in the fee list's column order: id, extension, callee, type, date, time, seconds,
// charge, off-peak, service fee, surcharge, discount, total. The service fee of 0.5 makes the
// total total + 0.5, so for example 1.0 gives 1.5.
QList<QVariant> call(const char *id, const char *type, double total)
{
    return {u(id), u("8201"), u("88001234"), u(type), u("2026-03-01"), u("08:00:00"), 65, total, 0.0, 0.5, 0.0, 0.0, total + 0.5};
}

const FeeListVariables kVariables{u("2026-03-01"), u("2026-03-03"), QString(), QString()};

// Every field from FeeListFields must appear as a [话费清单报表."name"] placeholder, so that a field the
// template lacks is caught.
TEST(FeeListTemplate, TheShippedTemplateTakesEveryFieldVariableAndTotal)
{
    const QString shipped = DefaultFeeListTemplate();
    ASSERT_FALSE(shipped.isEmpty());
    for (const FeeListField &f : FeeListFields())
        EXPECT_TRUE(shipped.contains(u("[话费清单报表.\"") + f.name + u("\"]"))) << f.name.toStdString();

    const FilledReport r = FillFeeListTemplate(shipped, {call("H1", "市话", 1.0), call("H2", "<b>IDD</b>", 12.25)}, kVariables);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.bodyHtml.contains(u("日期: 2026-03-01 至 2026-03-03")));
    EXPECT_TRUE(r.bodyHtml.contains(u("<td>H1</td>")));
    // The type goes in with tags, and the check is that it comes out escaped.
    EXPECT_TRUE(r.bodyHtml.contains(u("&lt;b&gt;IDD&lt;/b&gt;")));    // a value is text, never markup
    EXPECT_TRUE(r.bodyHtml.contains(u("<td align=\"right\">14.25</td>")));  // the totals 1.50 + 12.75
    // Two calls of 65 seconds each.
    EXPECT_TRUE(r.bodyHtml.contains(u("<td align=\"right\">130</td>")));    // seconds
    EXPECT_TRUE(r.bodyHtml.contains(u("共 2 笔")));
    EXPECT_TRUE(r.bodyHtml.contains(u("制表人: 　　")));  // RptOperator and FootMemo stay empty
    // The section markers are stripped, and the PageFooter part moves to footerHtml. There
    // [TotalPages#] stays unresolved until pages are painted.
    EXPECT_FALSE(r.bodyHtml.contains(u("<!--")));
    EXPECT_FALSE(r.bodyHtml.contains(u("PageFooter")));
    EXPECT_TRUE(r.footerHtml.contains(u("[TotalPages#]")));
    // 8201 appears once per call only, so it must not leak into a title or a footer.
    EXPECT_EQ(r.bodyHtml.count(u("<td>8201</td>")), 2);

    // A day without calls: no detail rows, totals of zero.
    const FilledReport empty = FillFeeListTemplate(shipped, {}, kVariables);
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty.bodyHtml.contains(u("<td>8201</td>")));
    EXPECT_TRUE(empty.bodyHtml.contains(u("共 0 笔")));
}

TEST(FeeListTemplate, ABrokenTemplateSaysWhy)
{
    // Each broken text is paired with a piece of the message it must produce. These are a missing
    // MasterData section, an unclosed or repeated one, an unclosed ReportTitle, an end marker
    // without a start, an unknown field, an aggregate over a field that is not summed, and a
    // misspelled variable.
    const struct
    {
        const char *text;
        const char *error;
    } cases[] = {
        {"<p>[BegDate]</p>", "没有明细区"},
        {"<!--[MasterData]--><tr><td>x</td></tr>", "MasterData 区没有结束"},
        {"<!--[MasterData]-->a<!--[/MasterData]--><!--[MasterData]-->b<!--[/MasterData]-->", "不止一个"},
        {"<!--[ReportTitle]--><!--[MasterData]-->a<!--[/MasterData]-->", "ReportTitle 区没有结束"},
        {"<!--[MasterData]-->a<!--[/PageFooter]-->", "PageFooter 区的结束标记没有开始标记"},
        {"<!--[MasterData]-->[话费清单报表.\"话单\"]<!--[/MasterData]-->", "不认识的 [话费清单报表.\"话单\"]"},
        {"<!--[MasterData]-->a<!--[/MasterData]-->[SUM(话费清单报表.\"分机号\")]", "不认识的 [SUM("},
        {"<!--[MasterData]-->a<!--[/MasterData]-->[EndDat]", "不认识的 [EndDat]"},
    };
    for (const auto &c : cases) {
        const FilledReport r = FillFeeListTemplate(u(c.text), {call("H1", "市话", 1.0)}, kVariables);
        EXPECT_FALSE(r.ok()) << c.text;
        EXPECT_TRUE(r.error.contains(u(c.error))) << c.text << " gave " << r.error.toStdString();
        // A failed fill gives no body at all, not a partial one.
        EXPECT_TRUE(r.bodyHtml.isEmpty());
    }
    const FilledReport missing = FillFeeListFile(u("/nonexistent/ReportFile/JiFei/话费清单报表.html"), {}, kVariables);
    EXPECT_TRUE(missing.error.startsWith(u("找不到报表模板: "))) << missing.error.toStdString();
}

TEST(FeeListTemplate, PagesCarryTheFooterAndFilesOpenInWordProcessors)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    // QPdfWriter needs a QGuiApplication, and this test is the only one here that paints.
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;

    QList<QList<QVariant>> rows;
    // With 150 rows, a limit of more than two and fewer than 40 pages checks that the body is
    // split across pages without one page per row.
    for (int i = 0; i < 150; ++i)
        rows << call(QByteArray("H" + QByteArray::number(i)).constData(), "市话", i / 10.0);
    const FilledReport r = FillFeeListTemplate(DefaultFeeListTemplate(), rows, kVariables);
    ASSERT_TRUE(r.ok());
    QPdfWriter pdf(dir.filePath(u("a.pdf")));
    pdf.setResolution(300);
    const int pages = PaintReportPages(&pdf, r, QDateTime(QDate(2026, 3, 4), QTime(9, 0)));
    EXPECT_GT(pages, 2);
    EXPECT_LT(pages, 40);

    // Printing and the PDF export share one layout: long numbers break no line on either, and
    // the pages are the same at any resolution.
    QList<QList<QVariant>> longNumbers;
    for (int i = 0; i < 100; ++i) {
        // 17-digit callee numbers and long ids would wrap a cell if the layout depended on the
        // device. This is why the page count is compared at 72 and 1200 dpi against the 300 dpi
        // export.
        QList<QVariant> row = call(QByteArray("HD2026030100" + QByteArray::number(100 + i)).constData(), "国际长途", 12.5);
        row[2] = u("00861087654321098");
        longNumbers << row;
    }
    const FilledReport wide = FillFeeListTemplate(DefaultFeeListTemplate(), longNumbers, kVariables);
    QPdfWriter exported(dir.filePath(u("wide.pdf")));
    exported.setResolution(300);
    exported.setPageLayout(ReportPageLayout());
    const int exportedPages = PaintReportPages(&exported, wide, QDateTime::currentDateTime());
    for (int dpi : {72, 1200}) {
        QPdfWriter printed(dir.filePath(u("printed.pdf")));
        printed.setResolution(dpi);
        printed.setPageLayout(ReportPageLayout());
        EXPECT_EQ(PaintReportPages(&printed, wide, QDateTime::currentDateTime()), exportedPages) << dpi;
    }
    // One line per call: the long numbers take no more pages than short ones.
    QList<QList<QVariant>> shortNumbers = longNumbers;
    for (QList<QVariant> &row : shortNumbers)
        row[2] = u("8800");
    QPdfWriter plain(dir.filePath(u("plain.pdf")));
    plain.setResolution(300);
    plain.setPageLayout(ReportPageLayout());
    EXPECT_EQ(PaintReportPages(&plain, FillFeeListTemplate(DefaultFeeListTemplate(), shortNumbers, kVariables), QDateTime::currentDateTime()),
              exportedPages);

    // A report that carries only an error still paints exactly one page, which shows the message.
    FilledReport broken;
    broken.error = u("报表模板有误: 没有明细区 (MasterData)");
    QPdfWriter one(dir.filePath(u("b.pdf")));
    EXPECT_EQ(PaintReportPages(&one, broken, QDateTime::currentDateTime()), 1);

    // The file's suffix picks its format. An .odt file is a zip, starting with PK\x03\x04, and a
    // PDF starts with %PDF. file[2] is 'o' only for "c.odt".
    for (const char *file : {"c.odt", "c.pdf"}) {
        const QString path = dir.filePath(u(file));
        WriteReportPages(path, r, QDateTime::currentDateTime());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        const QByteArray head = f.read(4);
        EXPECT_EQ(head, QByteArray(file[2] == 'o' ? "PK\x03\x04" : "%PDF")) << file;
    }
    // A directory that does not exist makes WriteReportPages throw instead of returning quietly.
    EXPECT_THROW(WriteReportPages(u("/nonexistent/dir/c.odt"), r, QDateTime::currentDateTime()), std::runtime_error);
}

} // namespace
