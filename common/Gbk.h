#pragma once

#include <QByteArray>
#include <QString>

// The PBX, the configuration file and the hotel's database texts speak GBK (code page 936).
// Convert once, at the edge.
QString fromGbk(const QByteArray &bytes);
QByteArray toGbk(const QString &text);
