/*
 * Draws the tool-bar icons at run time rather than loading image files. Each picture is a 32 × 32
 * transparent pixmap holding a rounded square. The square is filled with a vertical gradient of
 * the image's own colour, and a white line symbol is painted on top. MainImg owns the pixmap and
 * the painter; baseColour and drawSymbol only choose the colour and the strokes for the enum
 * value.
 */
#include "MainImages.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {

QColor baseColour(MainImage image)
{
    switch (image) {
    case MainImage::Tariff:
        return QColor(0xE0, 0x8A, 0x1E);
    case MainImage::Journal:
        return QColor(0x2E, 0x7D, 0x32);
    case MainImage::Reports:
        return QColor(0x15, 0x65, 0xC0);
    case MainImage::Settings:
        return QColor(0x6A, 0x1B, 0x9A);
    case MainImage::Exit:
        return QColor(0xC6, 0x28, 0x28);
    }
    // Reached only for a value outside the enum.
    return Qt::gray;
}

void drawSymbol(QPainter &p, MainImage image)
{
    // Every symbol shares this white 2.2-pixel pen with rounded ends. Its coordinates are in the
    // 32-pixel square, with the centre at (16,16).
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (image) {
    case MainImage::Tariff: {
        // A yen sign.
        p.drawLine(QPointF(10, 7), QPointF(16, 16));
        p.drawLine(QPointF(22, 7), QPointF(16, 16));
        p.drawLine(QPointF(16, 16), QPointF(16, 26));
        p.drawLine(QPointF(11, 17), QPointF(21, 17));
        p.drawLine(QPointF(11, 21), QPointF(21, 21));
        break;
    }
    case MainImage::Journal:
        // A sheet with lines.
        p.drawRoundedRect(QRectF(8, 5, 16, 22), 2, 2);
        for (int y : {11, 15, 19, 23})
            p.drawLine(QPointF(11, y), QPointF(21, y));
        break;
    case MainImage::Reports:
        // A bar chart.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 17, 4, 9));
        p.drawRect(QRectF(14, 10, 4, 16));
        p.drawRect(QRectF(20, 14, 4, 12));
        break;
    case MainImage::Settings: {
        // A gear.
        const QPointF c(16, 16);
        // Eight spokes at 45° steps run from radius 7 to radius 11. For example, i = 2 gives 90°,
        // and because y grows downwards the spoke runs from (16,23) to (16,27).
        for (int i = 0; i < 8; ++i) {
            const double a = qDegreesToRadians(45.0 * i);
            p.drawLine(c + QPointF(7 * std::cos(a), 7 * std::sin(a)), c + QPointF(11 * std::cos(a), 11 * std::sin(a)));
        }
        p.drawEllipse(c, 7, 7);
        p.drawEllipse(c, 2.5, 2.5);
        break;
    }
    case MainImage::Exit: {
        // A power sign.
        QPainterPath arc;
        // The arc starts at the 60° point of the 16-pixel circle and sweeps 240°
        // counter-clockwise, ending at 300°.
        arc.arcMoveTo(QRectF(8, 8, 16, 16), 60);
        arc.arcTo(QRectF(8, 8, 16, 16), 60, 300 - 60);
        p.drawPath(arc);
        p.drawLine(QPointF(16, 5), QPointF(16, 15));
        break;
    }
    }
}

} // namespace

QIcon MainImg(MainImage image)
{
    QPixmap pixmap(32, 32);
    // The transparent fill lets the corners outside the rounded square show the tool bar behind
    // them.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = baseColour(image);
    // The gradient runs from top to bottom: the colour lightened to 130% at the top, darkened to
    // 115% at the bottom.
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, c.lighter(130));
    g.setColorAt(1, c.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    drawSymbol(p, image);
    // The painter is ended before the pixmap is handed to QIcon, so the drawing is complete.
    p.end();
    return QIcon(pixmap);
}
