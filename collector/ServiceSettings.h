#pragma once

#include "RecordFormats.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <stdexcept>

// The column rule of one PBX model (Tel_HuaDanRule). Position mode: first character and
// length of each item. Separator mode: the *Len columns hold field numbers.
struct ColumnRule
{
    int zjhm = 0, zjhmLen = 0;   // calling extension
    int bjhm = 0, bjhmLen = 0;   // dialled number
    int zjx = 0, zjxLen = 0;     // trunk line
    int scFrom = 0;              // duration method: 1, 2 or 3
    int sc = 0, scLen = 0;       // duration in seconds (method 1)
    int scH = 0, scHLen = 0;     // call time: hours, minutes, seconds (method 2)
    int scN = 0, scNLen = 0;
    int scS = 0, scSLen = 0;
    int stY = 0, stYLen = 0;     // start: year ... second
    int stM = 0, stMLen = 0;
    int stD = 0, stDLen = 0;
    int stH = 0, stHLen = 0;
    int stN = 0, stNLen = 0;
    int stS = 0, stSLen = 0;
    int edY = 0, edYLen = 0;     // end: year ... second
    int edM = 0, edMLen = 0;
    int edD = 0, edDLen = 0;
    int edH = 0, edHLen = 0;
    int edN = 0, edNLen = 0;
    int edS = 0, edSLen = 0;
    QString fenGeFu;             // the separator
    QString isFenGeFu;           // "y": picked fields are name=value pairs
    RuleFormats formats;         // the optional reading formats

    // The 39 number columns and the member each is read into, in table order.
    struct NumberColumn
    {
        const char *name;
        int ColumnRule::*member;
    };
    static const NumberColumn kNumberColumns[39];
};

// How the service reads and links to the PBX, loaded once at start.
struct ServiceSettings
{
    QString portName = QStringLiteral("COM1"); // "COM1".."COM6" or "TCP/IP", as stored
    int listenPort = 0;
    int baudRate = 9600;
    int parityIndex = 0;
    int dataBitsIndex = 3;
    int stopBitsIndex = 0;
    int eventsPerRecord = 1;
    // "0" position mode, "1" separator mode; empty when Tel_Config has no row, which the
    // parser treats like "1".
    QString parseMode;
    QString pbxModel;
    // Nothing when Tel_HuaDanRule has no row for the model.
    std::optional<ColumnRule> rule;
    // The longest call charged ([Gathren] MaxCallSeconds of Morvath.ini, default 24 hours).
    qint64 maxCallSeconds = 24 * 3600;

    bool positionMode() const { return parseMode == QStringLiteral("0"); }
};

// The service cannot cut records: no column rule for its PBX model.
class ColumnRuleMissing : public std::runtime_error
{
public:
    ColumnRuleMissing();
    QString message() const;
};

// "话单取位规则未设置!"
QString columnRuleMissingMessage();

// A number column of the configuration tables read as an integer: null and texts that are
// no number read as 0, decimals (15,2) are rounded to the whole number they hold.
int ReadIntColumn(const QVariant &value);

// Tel_Config's first row (defaults when the table is empty) and the column rule of its PBX
// model, found by exact equality of PBXfst. Throws DbError.
ServiceSettings ReadServiceSettings(const QSqlDatabase &db);

// The rule row of one model, compared exactly as given. Throws DbError.
std::optional<ColumnRule> ReadColumnRule(const QSqlDatabase &db, const QString &pbxModel);

// Which of the format columns (RuleFormats::kColumns) Tel_HuaDanRule has.
QStringList RuleFormatColumnsPresent(const QSqlDatabase &db);

// The formats of one model's rule; the defaults for columns the table lacks. Throws DbError.
RuleFormats ReadRuleFormats(const QSqlDatabase &db, const QString &pbxModel);

// The same as ReadServiceSettings, but a missing rule throws ColumnRuleMissing.
ServiceSettings LoadServiceSettings(const QSqlDatabase &db);
