#pragma once

#include "ServiceSettings.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What a column rule is made of, in one table: every item the configuration screen shows, the
// columns of Tel_HuaDanRule it edits, the name the ruler and `morvath pbx` give it and when the
// cutting uses it. The screen's groups, the checks before saving, the ruler and the command are
// all built from these tables, so that a new item is one more row.

// When the cutting takes an item.
enum class ItemUse {
    Always,   // calling extension, dialled number, start
    Trunk,    // trunk line: only the configuration screen's test shows it
    Method1,  // duration in seconds (duration method 1)
    Method2,  // call time (duration method 2)
    Duration, // separator mode: the field of the duration (method 1) or call time (method 2)
    End,      // end date-time: only duration method 3 needs it
};

// A line of the position group: a label, the first character and the length.
struct PositionItem
{
    const char *label;   // "主叫号码:"
    const char *first;   // column of the first character: "Zjhm"
    const char *length;  // column of the length: "ZjhmLen"
    const char *name;    // the ruler's name: "主叫"
    ItemUse use;
    int colour;          // the ruler's colour, 0xRRGGBB
    bool year = false;   // first and length both 99 mean: the record has no year
};

// A line of the separator group: the field number before which separator holds the item.
struct SeparatorItem
{
    const char *label;   // "主叫号码： 第"
    const char *column;  // "ZjhmLen"
    const char *name;    // "主叫"
    ItemUse use;
    int colour;
};

extern const QList<PositionItem> kPositionItems;
extern const QList<SeparatorItem> kSeparatorItems;

// The duration methods as the screen's lists show them (item index = method − 1).
QStringList DurationMethodEntries();

// The texts of one rule row as the screen edits them: every column of Tel_HuaDanRule but PBXfst,
// isBackup and isTransfer. The number columns as whole numbers ("" for null), FenGeFu and
// isFenGeFu as stored.
using RuleTexts = QMap<QString, QString>;

// Every column a RuleTexts holds: the 39 number columns in table order, FenGeFu and isFenGeFu,
// then the format columns (RuleFormatColumns()).
QStringList RuleColumns();
// The optional format columns (RuleFormats::kColumns): empty texts leave a rule as it reads
// without them; SkipLines, FilterField and FilterLen are number columns.
QStringList RuleFormatColumns();
// The formats held in the texts.
RuleFormats RuleFormatsOf(const RuleTexts &texts);
bool IsRuleNumberColumn(const QString &column);
// How messages name a column: "主叫号码起始位", "主叫号码长度", "分隔符" ...
QString RuleColumnCaption(const QString &column);
// The column as spelled in RuleColumns() for a name typed in any case; empty when none.
QString RuleColumnNamed(const QString &name);

// The values a new rule row starts from: every first character 1, ZjhmLen, BjhmLen, ZjxLen and
// SCFrom 1, every other length 2, the vertical bar as separator, isFenGeFu not set.
RuleTexts RuleCreationValues();

// A stored rule as the screen shows it (numbers read as ReadIntColumn does).
RuleTexts RuleTextsOf(const ColumnRule &rule);

// The rule as the cutting reads it: empty and unreadable numbers count as 0.
ColumnRule ColumnRuleOf(const RuleTexts &texts);

// The longest record the checks allow a position to reach, and the most separated fields.
inline constexpr int kLongestRecord = 255;
inline constexpr int kMostFields = 99;

// The first fault of a rule about to be saved, in the mode and duration method it will be saved
// with, as a message that names the field; nothing when it may be saved. Faults: a number that is
// not a whole number from 0 to 9999; in position mode a field that runs past kLongestRecord or
// overlaps another field the cutting takes; in separator mode an empty separator or one longer
// than one character, a field number outside 1 to kMostFields, two items on one field.
std::optional<QString> CheckRule(const RuleTexts &texts, bool positionMode, int durationMethod);

// One coloured span of the ruler over a sample record.
struct RulerSpan
{
    QString name;     // "主叫", "摘年" ...
    int colour = 0;   // 0xRRGGBB
    int first = 0;    // first character, counting from 1
    int length = 0;   // characters
    int field = 0;    // separator mode: the field number; 0 in position mode
    bool pastEnd = false; // the span reaches beyond the sample (or its field is not there)
};

// The fields of a sample as separator mode numbers them: the first character (from 1) and the
// length of every non-empty piece between separators.
struct SampleField
{
    int first = 0;
    int length = 0;
};
// With csv every field counts, empty ones too, and separators inside double quotes are none.
QList<SampleField> SampleFields(const QString &sample, const QString &separator, bool csv = false);

// The spans of the items the cutting takes, in the mode and duration method shown. Items whose
// numbers are not whole numbers, of length 0, or the year marked 99, have no span. In separator
// mode a span covers its field of the sample; a field the sample lacks is marked pastEnd.
QList<RulerSpan> RulerSpans(const RuleTexts &texts, bool positionMode, int durationMethod, const QString &sample);
