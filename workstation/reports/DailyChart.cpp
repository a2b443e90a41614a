/*
 * Draws the daily summary as a stacked bar chart with QPainter onto an in-memory QImage.
 * drawnRules keeps the rules with any non-zero amount, and frameOf divides the size into a title
 * band, a plot and a legend column at the right. DailyChartLegend and DailyChartImage both work
 * out drawnRules and frameOf from the same inputs, so the legend geometry handed out matches what
 * is painted. Colours follow a rule's position among the drawn rules, not its index among all
 * rules, which keeps bars and legend in step.
 */
#include "DailyChart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The rules that earned anything in the range, by their index among the summary's rules.
QList<int> drawnRules(const DailySummary &summary)
{
    // Each day holds one amount per rule index; value(k) gives 0 past the end of a list. Any
    // non-zero amount, a negative one too, puts the rule in the list.
    const QList<QList<double>> amounts = summary.amountsByDay();
    QList<int> drawn;
    for (int k = 0; k < summary.rules.size(); ++k) {
        for (const QList<double> &day : amounts) {
            if (day.value(k) != 0) {
                drawn << k;
                break;
            }
        }
    }
    return drawn;
}

QFont chartFont(qreal points)
{
    QFont f(QStringLiteral("SimSun"));
    f.setPointSizeF(points);
    return f;
}

// The chart's parts at a size: title band, legend column at the right, plot in between.
struct Frame
{
    QRectF title;
    QRectF legend;
    QRectF plot;
};

// Example at 900×320 with the widest name 120 px: the legend is 150 wide at x 742, and the plot
// runs from x 56 to 726 and from y 36 down 254 px. The left 56 and bottom 30 leave room for the
// value labels and day labels.
Frame frameOf(const DailySummary &summary, const QSize &size, const QList<int> &drawn)
{
    const QFontMetricsF fm(chartFont(8));
    qreal widest = 0;
    for (int k : drawn)
        widest = std::max(widest, fm.horizontalAdvance(summary.rules.at(k)));
    // The extra 30 covers the 16 px swatch offset plus a margin; a legend never takes more than a
    // third of the width.
    const qreal legendWidth = drawn.isEmpty() ? 0 : std::min<qreal>(widest + 30, size.width() / 3.0);
    Frame f;
    f.title = QRectF(0, 0, size.width(), 28);
    f.legend = QRectF(size.width() - legendWidth - 8, 34, legendWidth, size.height() - 40);
    f.plot = QRectF(56, 36, f.legend.left() - 56 - 16, size.height() - 36 - 30);
    return f;
}

// A round step for the value axis: 1, 2 or 5 times a power of ten.
double niceStep(double highest)
{
    // Picks the first of 1, 2, 5 or 10 times the power of ten that reaches a fifth of the value.
    // Example: 1100 gives raw 220 and power 100; 100 and 200 fall short, so the step is 500.
    // Callers pass only positive values.
    const double raw = highest / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw)
            return m * power;
    }
    return 10 * power;
}

} // namespace

QColor DailyChartColour(int k)
{
    static const QColor palette[] = {QColor(0x20, 0x9f, 0xdf), QColor(0x99, 0xca, 0x53), QColor(0xf6, 0xa6, 0x25), QColor(0x6d, 0x5f, 0xd5),
                                     QColor(0xbf, 0x59, 0x3e), QColor(0x38, 0xad, 0x6b), QColor(0xd6, 0x3c, 0x8e), QColor(0x3c, 0x84, 0xa7),
                                     QColor(0x8c, 0x8c, 0x23), QColor(0x7f, 0x7f, 0x7f)};
    // Ten colours that repeat: series 12 gets the same colour as series 2.
    return palette[k % int(std::size(palette))];
}

QList<DailyChartEntry> DailyChartLegend(const DailySummary &summary, const QSize &size)
{
    const QList<int> drawn = drawnRules(summary);
    const Frame f = frameOf(summary, size, drawn);
    // Every entry gets a line; with more rules than lines fit, the lines close up.
    const qreal line = drawn.isEmpty() ? 0 : std::min<qreal>(18, f.legend.height() / drawn.size());
    QList<DailyChartEntry> entries;
    for (int i = 0; i < drawn.size(); ++i) {
        const qreal y = f.legend.top() + i * line;
        const qreal box = std::min<qreal>(10, line - 2);
        // The colour comes from i, the position among the drawn rules, matching the bar segments.
        entries << DailyChartEntry{summary.rules.at(drawn.at(i)), DailyChartColour(i), QRectF(f.legend.left(), y + (line - box) / 2, box, box),
                                   QRectF(f.legend.left() + 16, y, f.legend.width() - 16, line)};
    }
    return entries;
}

QImage DailyChartImage(const DailySummary &summary, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<int> drawn = drawnRules(summary);
    const Frame f = frameOf(summary, size, drawn);
    p.setFont(chartFont(11));
    p.setPen(Qt::black);
    p.drawText(f.title, Qt::AlignCenter, u("每日话费 (按计费规则)"));

    const QStringList days = summary.days();
    const QList<QList<double>> amounts = summary.amountsByDay();
    // The highest stacked bar counts only drawn rules, the same ones the bars are built from.
    double highest = 0;
    for (const QList<double> &day : amounts) {
        double total = 0;
        for (int k : drawn)
            total += day.value(k);
        highest = std::max(highest, total);
    }
    // 10% headroom above the highest bar. Example: 1000 becomes 1100, the step is 500 and the top
    // is ceil(1100 / 500) × 500 = 1500, with ticks at 0, 500, 1000 and 1500. Nothing earned gives
    // a small axis from 1.0.
    const double step = niceStep(highest > 0 ? highest * 1.1 : 1.0);
    const double top = std::max(step, std::ceil((highest > 0 ? highest * 1.1 : 1.0) / step) * step);

    // The value axis with its grid lines, "元" above it.
    p.setFont(chartFont(8));
    const QFontMetricsF fm(p.font());
    // Stopping at top plus half a step lets the last grid line be drawn even when adding the step
    // has drifted just past top.
    for (double v = 0; v <= top + step / 2; v += step) {
        const qreal y = f.plot.bottom() - v / top * f.plot.height();
        p.setPen(QColor(0xdd, 0xdd, 0xdd));
        p.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
        p.setPen(Qt::black);
        // The labels get one decimal only when the step is below 1.
        p.drawText(QRectF(0, y - 8, f.plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', step < 1 ? 1 : 0));
    }
    p.drawText(QRectF(0, f.plot.top() - 18, f.plot.left() - 6, 14), Qt::AlignRight | Qt::AlignVCenter, u("元"));
    p.drawLine(f.plot.bottomLeft(), f.plot.bottomRight());

    // A bar per day, its segments stacked in the legend's order.
    const int n = std::max<int>(1, days.size());
    const qreal slot = f.plot.width() / n;
    const qreal barWidth = std::min<qreal>(slot * 0.6, 60);
    for (int d = 0; d < days.size(); ++d) {
        const qreal x = f.plot.left() + d * slot + (slot - barWidth) / 2;
        qreal base = f.plot.bottom();
        for (int i = 0; i < drawn.size(); ++i) {
            const double v = amounts.at(d).value(drawn.at(i));
            // Segments with no positive amount are skipped, so each one stacks upward from the
            // previous one's top.
            if (v <= 0)
                continue;
            const qreal h = v / top * f.plot.height();
            p.fillRect(QRectF(x, base - h, barWidth, h), DailyChartColour(i));
            base -= h;
        }
        // Day labels as MM-dd, thinned out when they would overlap.
        const int every = std::max(1, int(std::ceil(fm.horizontalAdvance(QStringLiteral("00-00 ")) / slot)));
        if (d % every == 0)
            p.drawText(QRectF(f.plot.left() + d * slot - 20, f.plot.bottom() + 4, slot + 40, 16), Qt::AlignHCenter | Qt::AlignTop, days.at(d).mid(5));
    }
    if (days.isEmpty())
        p.drawText(QRectF(f.plot.left(), f.plot.bottom() + 4, f.plot.width(), 16), Qt::AlignHCenter | Qt::AlignTop, u("无通话"));

    // The legend painted is the one DailyChartLegend returns, so callers get the exact rectangles
    // used; names that are too long are cut with an ellipsis.
    for (const DailyChartEntry &e : DailyChartLegend(summary, size)) {
        p.fillRect(e.swatch, e.colour);
        p.setPen(Qt::black);
        p.drawText(e.label, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(e.rule, Qt::ElideRight, e.label.width()));
    }
    return image;
}
