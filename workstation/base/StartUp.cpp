/*
 * Prepares the rows a workstation needs at start-up. LocalConfigDefaults builds a full default
 * CY_LocalConfig row for module "KF" from space-separated column lists, each list sharing one
 * value. EnsureLocalConfigRow inserts that row only when a lookup by workstation name and "KF"
 * finds none. OpenStartUpRows opens the system and configuration rows through the data module,
 * then ensures the local row. ReadAutoLoginKeys reads the automatic sign-in pair from the ini
 * file.
 */
#include "StartUp.h"

#include "CY_Dm.h"
#include "Config.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QStringList>

namespace {

// Splits on single spaces and skips empty parts, so doubled spaces in a list do no harm. Each
// named column gets the same value, and a name repeated later replaces the earlier value.
void setAll(QVariantMap &row, const char *columns, const QVariant &value)
{
    const QStringList names = QString::fromLatin1(columns).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &name : names)
        row.insert(name, value);
}

} // namespace

// The QVariant type of each value is kept as written: text such as "y", "n" or "0", doubles such
// as 2.0 or 60.0, and ints such as 5 or 30.
QVariantMap LocalConfigDefaults(const QString &workstationName)
{
    QVariantMap row;
    row.insert(QStringLiteral("CurPosName"), workstationName);
    row.insert(QStringLiteral("MokuanID"), QStringLiteral("KF"));
    // Inserting into a map means a column named twice keeps the later of the two values.
    setAll(row, "BuyItemWinStyle CheckOutWinStyle", QStringLiteral("devoir.mskn"));
    setAll(row, "isAuditMode KeyOperatorAuditMode", QStringLiteral("0"));
    row.insert(QStringLiteral("ReportFormat"), QStringLiteral("MX"));
    row.insert(QStringLiteral("ClientShowCom"), QStringLiteral("com1"));
    row.insert(QStringLiteral("iSpeechType"), QStringLiteral("4"));
    row.insert(QStringLiteral("WaiterOnDutyWavFormat"), QStringLiteral("1"));
    row.insert(QStringLiteral("KFClickEvent"), QStringLiteral("KD"));
    setAll(row,
           "isEnterNumberInput isAutoClear isExitAfterCheck isYinDanVisible isShowAllEmp isLeaveHandBrand "
           "isClientServiceHint isCheckItemOrder isServiceEndHint isHideWaiterNoTimeRecord isAutoConfimWaiter "
           "isPrtCGDAfterChangeWaiter isClickRoomStatusShow isAudoOpenRoomStatus isEnevtAwoke",
           QStringLiteral("y"));
    setAll(row,
           "isCashbox isAutoWriteGetMoney isClientShow isTimeAlert isInfoOnComputer isRefurbishInfoOnLedTime "
           "isNullWaiterInfoOnLed isAduioCard isPrintToZF isCalItemMoney isServiceEndVoiceHint isLocalVoice "
           "isInfoOnLed isPhoneHint isWaiterOnDutyWav isAutoWriteSaler isOpenRoomCalTime isPrintCGDAfterXd "
           "isPrintWaiterPFD isLocalCpPrint isCheckOfYingDan isOpenUseLock isCloseUseLock isUseDoorLock",
           QStringLiteral("n"));
    setAll(row,
           "WarehouseID WarehouseName CashboxProgram ZfPrintName CheckPrintName ClientShowType "
           "ServiceEndVoiveFile LedType KdBillPrintName WaiterOnDutyWavFile",
           QStringLiteral(""));
    setAll(row, "NullWaiterInfoOnLedTime RefurbishInfoOnLedTime RefurbishPhoneFrequency", 2.0);
    setAll(row, "RefurbishFrequency RefurbishWaitorFrequency InfoOnLedTime PhoneAlertNumber", 5.0);
    setAll(row, "NullWaiterRoomSxPl WorkWaiterRoomSxPl", 60.0);
    setAll(row, "iVoiceRate iVoiceVolume", -1.0);
    row.insert(QStringLiteral("iVoivePunctuation"), 0.0);
    row.insert(QStringLiteral("iVoiveTimes"), 1.0);
    row.insert(QStringLiteral("RefurbishInfoFrequency"), 1);
    setAll(row, "AlertNumber WakeMinute", 5);
    setAll(row, "WaiterStatusShuaXinRate OpenRoomOverTimeMuch QzfRoomSxPl OpenHandSxPl TXOrderNoArriveMinute", 30);
    return row;
}

// The lookup uses the same name and "KF" that LocalConfigDefaults writes, so a row created here is
// found on the next start and not inserted twice.
bool EnsureLocalConfigRow(const QSqlDatabase &db, const QString &workstationName)
{
    SqlQuery q(db, QStringLiteral(" Select CurPosName From CY_LocalConfig Where CurPosName = ? And   MokuanID = ?"),
               QStringLiteral("reading the workstation configuration"));
    q.add(workstationName).add(QStringLiteral("KF")).exec();
    // A found row is left untouched and false returned.
    if (q.nextOnly())
        return false;
    insertRow(db, QStringLiteral("CY_LocalConfig"), LocalConfigDefaults(workstationName),
              QStringLiteral("creating the workstation configuration"));
    return true;
}

AutoLoginKeys ReadAutoLoginKeys()
{
    // Both keys come from the [Report] section; with IniMissing::Empty, a missing key reads as
    // empty text.
    return {ReadIniValue(QStringLiteral("Report"), QStringLiteral("AutoLoginID"), IniMissing::Empty),
            ReadIniValue(QStringLiteral("Report"), QStringLiteral("AutoLoginPwd"), IniMissing::Empty)};
}

// The order is system row, configuration row, then the local row. Any exception ends the sequence
// at that step, and whether the local row was created is not reported.
void OpenStartUpRows(TCY_Dm &dm, const QString &workstationName)
{
    dm.openSys_System();
    dm.openSys_Config();
    EnsureLocalConfigRow(dm.db(), workstationName);
}
