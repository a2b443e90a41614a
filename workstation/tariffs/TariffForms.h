#pragma once

#include "Tariff.h"

#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <optional>

// What the tariff screens show of a rule and how their dialogs turn what the operator typed
// into a row. No windows here: the dialogs collect the texts and show the messages.

// The entry texts of the dialogs' lists.
QString MatchWholeEntry();   // "1.号码完全相同"
QString MatchPrefixEntry();  // "2.前缀部分相同"
QStringList MatchingEntries();
QStringList DayEntries();    // "1.当日", "2.次日"
QStringList WeekdayEntries(); // "1.星期天" … "7.星期六"

// The code of a list entry: the text before its first "."; empty when it has none.
QString EntryCode(const QString &entry);

// The position (value − 1) at which a dialog selects a list entry for a stored code, or nothing
// when the code is empty or no number.
std::optional<int> EntryIndexFor(const QString &code);

// A rule's codes one per line, as the code box and the code list show them.
QStringList CodeBoxLines(const QString &telCode);

// The caption of the code list beside the rules grid.
QString CodeListCaption(const QString &telManner);

// The two summary lines under the rules grid.
QString NormalPeriodLine(const QSqlRecord &rule);
QString OffPeakLine(const QSqlRecord &rule);

// A column as the summary lines and the edits show it: a number without trailing zeros,
// null as the empty text.
QString FieldDisplayText(const QSqlRecord &record, const QString &column);

// Whether Enter may start a new line in the code box: with prefix matching the caret's line
// must be as long as the first line (blanks trimmed).
bool PrefixLengthsMatch(const QString &firstLine, const QString &caretLine);

// The rule dialog's fields as typed.
struct RuleForm
{
    QString carrierEntry;
    QString ruleName;
    QString matchingEntry;
    bool offPeak = false;
    QString youFBegTime;
    QString dayEntry;
    QString youFEndTime;
    QString times1, feil1, times2, feil2;
    QString times3, feil3, times4, feil4;
    QString fuWuFeil, fuWuFeiZuiD, fuJiaFei;
    QString codeBox;
    int caretLine = 0;   // the code box line that holds the caret
};

// The row the rule dialog posts, or the message that refuses it.
struct RuleSave
{
    std::optional<TariffRule> rule;
    QString message;
};
RuleSave BuildRuleRow(const RuleForm &form);

// The discount dialog's fields as typed.
struct DiscountForm
{
    QString carrierEntry;
    QString weekdayEntry;
    QString zkDate;          // "yyyy-mm-dd", empty when no date is set
    QString begTime[4];
    QString endTime[4];
    QString zkl[4];
};

struct DiscountSave
{
    std::optional<DiscountRow> row;
    QString message;
};
DiscountSave BuildDiscountRow(const DiscountForm &form);
