#pragma once

#include "ReportData.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

// The daily summary's chart drawn without a window, for pages, files and the command line:
// one stacked bar per day, a segment per rule that earned anything in the range, and a legend
// that names every segment drawn.
struct DailyChartEntry
{
    QString rule;
    QColor colour;
    QRectF swatch;  // where the legend shows its colour
    QRectF label;   // where the legend writes its name
};

// The legend of the chart at that size: one entry per rule drawn, in the order of the rules.
QList<DailyChartEntry> DailyChartLegend(const DailySummary &summary, const QSize &size);

// The colour of the k-th series drawn.
QColor DailyChartColour(int k);

QImage DailyChartImage(const DailySummary &summary, const QSize &size = {900, 320});
