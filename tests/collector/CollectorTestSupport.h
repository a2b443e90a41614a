/*
 * Fixtures shared by the collector tests: two example settings, each paired with a record it cuts
 * (PositionExample with PositionRecord, SeparatorExample with SeparatorRecord), the call line the
 * parser logs for a call, and writers that put settings into a test database. StoreSettings writes
 * the configuration row and then, only when the settings carry a rule, the rule row under the same
 * model. A test that stores nothing, or stores settings without a rule, therefore finds no rule
 * for the model.
 */
#pragma once

#include "ServiceSettings.h"
#include "TestSupport.h"

#include "db/Rows.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

inline QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The fixed-column layout of the "华为C08" example: extension 1-4, dialled number 6-19,
// start "yyyy/mm/dd hh:nn:ss" from 20, call time "hh:nn:ss" from 40, no end.
inline ServiceSettings PositionExample()
{
    // Positions count from 1. In PositionRecord the extension is characters 1-4, the number takes
    // 14 characters from 6 and so includes three trailing blanks, and the year is characters
    // 20-23.
    ColumnRule r;
    r.zjhm = 1, r.zjhmLen = 4;
    r.bjhm = 6, r.bjhmLen = 14;
    r.stY = 20, r.stYLen = 4;
    r.stM = 25, r.stMLen = 2;
    r.stD = 28, r.stDLen = 2;
    r.stH = 31, r.stHLen = 2;
    r.stN = 34, r.stNLen = 2;
    r.stS = 37, r.stSLen = 2;
    // Method 2 builds the call time from its hour, minute and second parts: 00:02:41 gives 0*3600
    // + 2*60 + 41 = 161 seconds.
    r.scFrom = 2;
    r.scH = 40, r.scHLen = 2;
    r.scN = 43, r.scNLen = 2;
    r.scS = 46, r.scSLen = 2;
    ServiceSettings s;
    s.parseMode = QStringLiteral("0");
    s.pbxModel = U("华为C08");
    s.listenPort = 0;
    s.rule = r;
    return s;
}

// The 47 characters of the position example.
inline QString PositionRecord()
{
    return QStringLiteral("8201 02087654321   2024/05/14 09:30:05 00:02:41");
}

// The separated layout of the example: extension|number|start|end|duration.
inline ServiceSettings SeparatorExample()
{
    ColumnRule r;
    r.fenGeFu = QStringLiteral("|");
    // In separator mode the length fields hold 1-based field numbers, not lengths: the extension
    // is field 1, the number 2, the start 3, the end 4 and the duration 5.
    r.zjhmLen = 1;
    r.bjhmLen = 2;
    r.stYLen = 3;
    r.edYLen = 4;
    r.scLen = 5;
    r.scFrom = 1;
    r.isFenGeFu = QStringLiteral("n");
    ServiceSettings s;
    s.parseMode = QStringLiteral("1");
    s.pbxModel = U("中联AK8120H");
    s.rule = r;
    return s;
}

inline QString SeparatorRecord()
{
    return QStringLiteral("8201|02087654321|2024-05-14 09:30:05|2024-05-14 09:32:46|161");
}

inline QString CallLine(const QString &ext, const QString &number, const QString &start, const QString &duration)
{
    return U("主叫: ") + ext + U(",被叫: ") + number + U(",摘机时间: ") + start + U(",通话时长: ") + duration;
}

// Writes a column rule row for the model.
inline void StoreColumnRule(const QSqlDatabase &db, const QString &model, const ColumnRule &rule)
{
    QVariantMap values{{QStringLiteral("PBXfst"), model}, {QStringLiteral("FenGeFu"), rule.fenGeFu}, {QStringLiteral("isFenGeFu"), rule.isFenGeFu}};
    // kNumberColumns pairs each column name with a member pointer, so every numeric field of the
    // rule is written without naming it here.
    for (const auto &c : ColumnRule::kNumberColumns)
        values.insert(QString::fromLatin1(c.name), rule.*(c.member));
    insertRow(db, QStringLiteral("Tel_HuaDanRule"), values, QStringLiteral("storing a column rule"));
}

// Writes the configuration row and the rule of the settings' model.
inline void StoreSettings(const QSqlDatabase &db, const ServiceSettings &s)
{
    insertRow(db, QStringLiteral("Tel_Config"),
              {{QStringLiteral("PBXfst"), s.pbxModel},
               {QStringLiteral("ComNumber"), s.portName},
               {QStringLiteral("ListenPort"), s.listenPort},
               {QStringLiteral("BaudRate"), s.baudRate},
               {QStringLiteral("JianYWei"), s.parityIndex},
               {QStringLiteral("ShuJWei"), s.dataBitsIndex},
               {QStringLiteral("TingZWei"), s.stopBitsIndex},
               {QStringLiteral("ComReceiveCs"), s.eventsPerRecord},
               {QStringLiteral("QuWeiFs"), s.parseMode}},
              QStringLiteral("storing the configuration"));
    if (s.rule)
        StoreColumnRule(db, s.pbxModel, *s.rule);
}
