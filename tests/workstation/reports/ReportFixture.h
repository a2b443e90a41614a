#pragma once

#include "ReportData.h"

#include <QSqlDatabase>
#include <QString>

// A hand-computed journal for the report tests. Rules 市话, 国内长途, IDD, 无通话规则 (which has no
// call) and kQuoted; eight calls of 2026-03-01 to 03-03 and one the day before. 8201 served stays
// S1 and S2 and made a call while vacant; 8202 called only while vacant; 8203 used the quoted
// rule and "idd", which is the rule "IDD" in other letters; 8204 made a call whose type is no
// rule.
void AddReportFixture(const QSqlDatabase &db);

inline const char *const kQuoted = "O'Brien [IDD]|x";
extern const ReportRange kMarch;
