/*
 * Draws a fixed-height strip that lays the trimmed sample out one character per cell. A scale row
 * sits above it, the rule's spans are tinted boxes behind the characters, and the span names run
 * in two staggered rows below. show() only stores the sample, mode, separator and spans and asks
 * for a repaint. paintEvent reads nothing else, and columns() and cellWidth() size every cell from
 * that data and the current width, so the scale, the boxes and the names all share one cellX
 * mapping.
 */
#include "RuleRuler.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Pixels kept free on each side of the strip.
constexpr int kMargin = 4;
// Height of each of the four rows (scale, sample, two name rows), which the size hints add up to
// 72 pixels with the margins.
constexpr int kRowHeight = 16;
// The narrowest cell, used when the widget is too narrow for the font's natural cell.
constexpr int kMinCell = 5;

QColor spanColour(int rgb, int alpha = 255)
{
    // The 24-bit colour is forced opaque first and then given the requested alpha: 0x3366cc with
    // alpha 70 gives the tinted fill, and with the default 255 it gives the solid frame and name
    // pen.
    QColor c(QRgb(0xff000000u | quint32(rgb)));
    c.setAlpha(alpha);
    return c;
}

} // namespace

TRuleRuler::TRuleRuler(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RuleRuler"));
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(12);
    setFont(f);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void TRuleRuler::show(const QString &sample, bool positionMode, const QString &separator, const QList<RulerSpan> &spans)
{
    m_sample = sample;
    m_positionMode = positionMode;
    m_separator = separator;
    m_spans = spans;
    // Only schedules a repaint; nothing is measured here, so a later resize derives the cell width
    // again from the same data.
    update();
}

int TRuleRuler::columns() const
{
    int n = int(m_sample.size());
    // Spans of zero or negative length have no place in the sample, and each one reserves five
    // cells after it: with two of them, 23 columns become 33, and the final max keeps at least one
    // column so cellWidth never divides by zero.
    int missing = 0;
    for (const RulerSpan &s : m_spans) {
        // A span's last position is first + length - 1, so a span at 18 of length 6 ends at 23 and
        // widens a 20-character sample to 23 columns.
        if (s.length > 0)
            n = std::max(n, s.first + s.length - 1);
        else
            ++missing;
    }
    // Room after the sample for the fields it lacks.
    return std::max(n + 5 * missing, 1);
}

int TRuleRuler::cellWidth() const
{
    // The natural cell is the width of a '0' plus one pixel of gap; the fitted cell is each
    // column's share of the inner width. With a natural 8 and 33 columns, 300 pixels give min(8,
    // 8) = 8, while 150 pixels give 4, raised to kMinCell 5; a negative share on a tiny widget
    // also ends at 5.
    const int natural = fontMetrics().horizontalAdvance(QLatin1Char('0')) + 1;
    const int room = (width() - 2 * kMargin) / columns();
    return std::max(kMinCell, std::min(natural, room));
}

QSize TRuleRuler::sizeHint() const
{
    // The fixed vertical policy keeps the ruler at this height; only the width follows the layout.
    return {600, 4 * kRowHeight + 2 * kMargin};
}

QSize TRuleRuler::minimumSizeHint() const
{
    return {200, 4 * kRowHeight + 2 * kMargin};
}

void TRuleRuler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int cell = cellWidth();
    const int x0 = kMargin;
    const int scaleY = kMargin;
    const int textY = scaleY + kRowHeight;
    const int nameY = textY + kRowHeight;
    const int n = columns();
    // Positions are 1-based: position 1 starts at the left margin and position p at kMargin + (p -
    // 1) * cell.
    const auto cellX = [&](int position) { return x0 + (position - 1) * cell; };
    QFont small = font();
    small.setPixelSize(10);

    // The spans behind the sample.
    for (const RulerSpan &s : m_spans) {
        // Spans without a length get no box here; they appear only as name boxes after the sample,
        // further down.
        if (s.length <= 0)
            continue;
        const QRect r(cellX(s.first), textY, s.length * cell, kRowHeight);
        // Translucent fill, then an opaque frame drawn one pixel in, so the right and bottom edges
        // stay inside the span's cells.
        p.fillRect(r, spanColour(s.colour, 70));
        p.setPen(QPen(spanColour(s.colour), 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }

    // The scale: every character in position mode, the field numbers in separator mode.
    p.setFont(small);
    p.setPen(palette().color(QPalette::WindowText));
    if (m_positionMode) {
        for (int i = 1; i <= n; ++i) {
            const int x = cellX(i);
            // Every position gets a tick, and 1 and each multiple of 5 get a longer one. Numbers
            // are written at all of those only when cells are at least 7 pixels wide, otherwise
            // only at 1 and multiples of 10, so with 5-pixel cells the labels read 1, 10, 20 and
            // so on.
            const bool labelled = i == 1 || i % 5 == 0;
            p.drawLine(x, scaleY + kRowHeight - (labelled ? 6 : 3), x, scaleY + kRowHeight - 1);
            if (labelled && (cell >= 7 || i % 10 == 0 || i == 1))
                p.drawText(QRect(x - 12, scaleY, 24 + cell, kRowHeight - 5), Qt::AlignHCenter | Qt::AlignTop, QString::number(i));
        }
    } else {
        // The separators in grey, each field's number over its middle.
        for (int i = 0; i < m_sample.size(); ++i) {
            // Only the first character of the separator is compared, and an empty separator greys
            // nothing.
            if (!m_separator.isEmpty() && m_sample.at(i) == m_separator.at(0))
                p.fillRect(QRect(cellX(i + 1), textY, cell, kRowHeight), palette().color(QPalette::Midlight));
        }
        // Each field's bracket spans its cells: a field at 4 of length 3 runs from cellX(4) to
        // cellX(7) - 1, with its number centred above.
        const QList<SampleField> fields = SampleFields(m_sample, m_separator);
        for (int f = 0; f < fields.size(); ++f) {
            const int left = cellX(fields[f].first);
            const int right = left + fields[f].length * cell - 1;
            p.drawLine(left, scaleY + kRowHeight - 4, right, scaleY + kRowHeight - 4);
            p.drawLine(left, scaleY + kRowHeight - 7, left, scaleY + kRowHeight - 1);
            p.drawLine(right, scaleY + kRowHeight - 7, right, scaleY + kRowHeight - 1);
            p.drawText(QRect(left, scaleY, right - left + 1, kRowHeight - 5), Qt::AlignHCenter | Qt::AlignTop, QString::number(f + 1));
        }
        // The test cuts such a sample, the collector refuses it.
        if (!m_sample.isEmpty() && fields.size() < 5) {
            p.setPen(Qt::red);
            p.drawText(QRect(x0, nameY + kRowHeight, width() - 2 * kMargin, kRowHeight), Qt::AlignRight | Qt::AlignTop,
                       QString::fromUtf8("少于5个字段: 采集服务将记为话单格式错误!"));
            p.setPen(palette().color(QPalette::WindowText));
        }
    }

    // The sample, one character per cell.
    p.setFont(font());
    p.setPen(palette().color(QPalette::Text));
    for (int i = 0; i < m_sample.size(); ++i)
        p.drawText(QRect(cellX(i + 1), textY, cell, kRowHeight), Qt::AlignCenter, QString(m_sample.at(i)));

    // The names under the spans, on two lines by turns so that neighbours do not cover each
    // other; spans past the end of the sample get a red dashed frame.
    QList<const RulerSpan *> ordered;
    // The pointers point into m_spans, which stays untouched for the rest of the paint.
    for (const RulerSpan &s : m_spans)
        ordered.append(&s);
    // stable_sort keeps spans that start at the same position in their given order, so their name
    // rows do not swap between repaints.
    std::stable_sort(ordered.begin(), ordered.end(), [](const RulerSpan *a, const RulerSpan *b) { return a->first < b->first; });
    p.setFont(small);
    // Fields the sample lacks stand in a row after its end.
    int missing = 0;
    for (int k = 0; k < ordered.size(); ++k) {
        const RulerSpan &s = *ordered[k];
        // Boxes for missing fields are at least 36 pixels wide so a name fits; with 8-pixel cells
        // each is 36 wide and they sit 40 apart, starting two pixels after the last sample cell.
        const int missingWidth = std::max(3 * cell, 36);
        const int x = s.length > 0 ? cellX(s.first) : cellX(int(m_sample.size()) + 1) + 2 + missing++ * (missingWidth + 4);
        const int w = s.length > 0 ? s.length * cell : missingWidth;
        // pastEnd is taken from the span as given; this widget does not compare the span with the
        // sample length itself.
        if (s.pastEnd) {
            p.setPen(QPen(Qt::red, 1, Qt::DashLine));
            p.drawRect(QRect(x, textY, w, kRowHeight).adjusted(0, 0, -1, -1));
        }
        p.setPen(spanColour(s.colour));
        // A positive field number is appended after '#'; zero or less shows the name alone.
        const QString name = s.field > 0 ? QStringLiteral("%1#%2").arg(s.name).arg(s.field) : s.name;
        // Even entries of the sorted list go on the first name row and odd ones on the second, and
        // each name may reach 10 pixels beyond its box on both sides.
        p.drawText(QRect(x - 10, nameY + (k % 2) * kRowHeight, w + 20, kRowHeight), Qt::AlignHCenter | Qt::AlignTop, name);
    }
}
