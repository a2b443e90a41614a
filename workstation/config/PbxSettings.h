#pragma once

#include "AuditTrail.h"

#include "RecordCutter.h"
#include "RuleLayout.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The PBX and port configuration as the configuration screen and `morvath pbx` edit it: the one
// row of Tel_Config and the Tel_HuaDanRule row of the chosen model. No windows here.

// The lists of the screen; a setting's item index is its position in its list.
QStringList PbxModelEntries();    // "华为C08" … "其它"
QStringList RecordPortEntries();  // "COM1" … "COM6", "TCP/IP"
QStringList ControlPortEntries(); // "COM1" … "COM6"
QStringList BaudRateEntries();    // "110" … "256000"
QStringList ParityEntries();      // "None", "Odd", "Even", "Mark", "Space"
QStringList DataBitsEntries();    // "5" … "8"
QStringList StopBitsEntries();    // "1", "1.5", "2"
QStringList ParseModeEntries();   // "顺序拷贝", "分隔符定位"
QString TcpPortEntry();           // "TCP/IP"

// Tel_Config as the screen shows it: texts as typed (numbers in decimal, null as the empty
// text) and the item indexes of the lists.
struct PbxConfig
{
    QString hotelNm;
    QString pbxFst;
    QString comNumber;
    QString listenPort;
    QString baudRate;
    int jianYWei = 0;
    int shuJWei = 0;
    int tingZWei = 0;
    QString comReceiveCs;
    QString quWeiFs;         // "0" position mode, "1" separator mode; as stored
    QString conComNumber;
    QString conBaudRate;
    int conJianYWei = 0;
    int conShuJWei = 0;
    int conTingZWei = 0;
    QString huaDanPath;

    bool tcp() const { return comNumber == TcpPortEntry(); }
    // The mode list's index: QuWeiFs read as a number, position mode when that fails.
    int modeIndex() const;
};

// The row the workstation creates in an empty Tel_Config (the hotel name from Sys_System).
PbxConfig PbxConfigCreationValues(const QString &hotelName);

// The first row of Tel_Config; nothing when the table is empty. Throws DbError.
std::optional<PbxConfig> ReadPbxConfig(const QSqlDatabase &db);

// The first row of Tel_Config, created with the creation values when the table is empty.
// Throws DbError.
PbxConfig OpenPbxConfig(const QSqlDatabase &db, const QString &hotelName);

// The hotel name of the first Sys_System row, as the workstation loads it. Throws DbError.
QString SystemHotelName(const QSqlDatabase &db);

// The rule row of a model (trimmed), as the screen edits it; nothing when there is none.
// Throws DbError.
std::optional<RuleTexts> ReadRuleTexts(const QSqlDatabase &db, const QString &pbxModel);

// The first fault of the configuration about to be saved, as a message naming the field.
std::optional<QString> CheckPbxConfig(const PbxConfig &config);
// The same for the fields the screen binds to the row (see PostBoundFields).
std::optional<QString> CheckBoundFields(const PbxConfig &config);

// What "保存" writes: the configuration row and, when given, the rule row of its model with the
// duration method chosen; both in one transaction, so that a failure writes nothing. The model
// is written trimmed to both rows, so that the collector's exact lookup finds the rule. The rule
// row is updated when the model has one and added otherwise; the configuration row is created
// first when Tel_Config is empty. Throws DbError.
void SavePbxSettings(const QSqlDatabase &db, const PbxConfig &config, const RuleTexts *rule, int durationMethod,
                     const AuditActor &actor = AuditActor::systemUser());

// What closing the screen and its test store: the fields the screen binds to the row (hotel
// name, record path, events per record, listen port). Throws DbError.
void PostBoundFields(const QSqlDatabase &db, const PbxConfig &config, const AuditActor &actor = AuditActor::systemUser());

// The screen's test of a sample line, with the mode, model and rule as shown (saved or not):
// what the collector would do with it (see TryRecord). A call gives its five lines; a record
// the collector skips, "跳过话单" and why; anything else the message that refuses it (an empty
// sample, a rule number that is not a whole number, a record the collector would keep as a
// failure). isExtension: whether a number is one of the hotel's extensions.
struct ScreenTest
{
    std::optional<CutCall> call;
    QString message;   // the five lines, each ended by CR LF; or why skipped or refused
    bool skipped = false;
};
ScreenTest RunScreenTest(const RuleTexts &rule, const QString &mode, const QString &pbxModel, const QString &sample,
                         const std::function<bool(const QString &)> &isExtension = {});
QString ScreenTestLines(const CutCall &call);

// Whether a service with the single-instance name runs on this machine ("HuanDanCaiJiServer"
// for Gathren, "sKestrom" for Kestrom).
bool ServiceRunsHere(const QString &instanceName);

// The note after a save while the collector or the room-control service runs here.
QString RestartNote();
