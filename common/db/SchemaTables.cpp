#include "SchemaModel.h"

// The tables of the suite. Columns of front-desk tables that the suite's programs do not use
// (OpenItemID, ControlID, the guest's name ...) are there for the demonstration installation
// and the front-desk simulator; they are optional, and a hotel's own tables need not have them.

namespace SchemaModel {

namespace {

QList<Table> build()
{
    QList<Table> t{
    // PBX and port configuration of the installation, one row created by the
    // configuration screen of the workstation. ConfigID only identifies that row.
    {"Tel_Config", Owner::Suite,
     {
         {"ConfigID", Type::Identity, 0, Role::Optional},
         {"HotelNm", Type::Text, 100, Role::Needed},
         {"PBXfst", Type::Text, 32, Role::Needed},
         {"PBXsec", Type::Text, 32, Role::Needed},
         {"ComNumber", Type::Text, 16, Role::Needed},
         {"ListenPort", Type::Int, 0, Role::Needed},
         {"BaudRate", Type::Int, 0, Role::Needed},
         {"JianYWei", Type::Int, 0, Role::Needed},
         {"ShuJWei", Type::Int, 0, Role::Needed},
         {"TingZWei", Type::Int, 0, Role::Needed},
         {"ComReceiveCs", Type::Int, 0, Role::Needed},
         {"QuWeiFs", Type::Text, 2, Role::Needed},
         {"ConComNumber", Type::Text, 16, Role::Needed},
         {"ConBaudRate", Type::Int, 0, Role::Needed},
         {"ConJianYWei", Type::Int, 0, Role::Needed},
         {"ConShuJWei", Type::Int, 0, Role::Needed},
         {"ConTingZWei", Type::Int, 0, Role::Needed},
         {"HuaDanPath", Type::Text, 255, Role::Needed},
         {"XieY", Type::Text, 1, Role::Needed},
         {"DTRState", Type::Text, 1, Role::Needed},
         {"RTSState", Type::Text, 1, Role::Needed},
         {"FuWuFeiType", Type::Text, 1, Role::Needed},
         {"BaiFenBi", Type::Num15_2, 0, Role::Needed},
         {"GnJinE", Type::Num15_2, 0, Role::Needed},
         {"GjJinE", Type::Num15_2, 0, Role::Needed},
         {"GATJinE", Type::Num15_2, 0, Role::Needed},
         {"BdJinE", Type::Num15_2, 0, Role::Needed},
     },
     {"ConfigID"},
     {}},
    // Column rule of one PBX model, character positions and lengths (position
    // mode) or field numbers (separator mode), whole numbers read as integers.
    {"Tel_HuaDanRule", Owner::Suite,
     {
         {"PBXfst", Type::Text, 32, Role::Needed, true},
         {"Zjhm", Type::Num15_2, 0, Role::Needed},
         {"ZjhmLen", Type::Num15_2, 0, Role::Needed},
         {"Bjhm", Type::Num15_2, 0, Role::Needed},
         {"BjhmLen", Type::Num15_2, 0, Role::Needed},
         {"Zjx", Type::Num15_2, 0, Role::Needed},
         {"ZjxLen", Type::Num15_2, 0, Role::Needed},
         {"SCFrom", Type::Num15_2, 0, Role::Needed},
         {"SC", Type::Num15_2, 0, Role::Needed},
         {"SCLen", Type::Num15_2, 0, Role::Needed},
         {"SC_h", Type::Num15_2, 0, Role::Needed},
         {"SC_hLen", Type::Num15_2, 0, Role::Needed},
         {"SC_n", Type::Num15_2, 0, Role::Needed},
         {"SC_nLen", Type::Num15_2, 0, Role::Needed},
         {"SC_s", Type::Num15_2, 0, Role::Needed},
         {"SC_sLen", Type::Num15_2, 0, Role::Needed},
         {"ST_y", Type::Num15_2, 0, Role::Needed},
         {"ST_yLen", Type::Num15_2, 0, Role::Needed},
         {"ST_m", Type::Num15_2, 0, Role::Needed},
         {"ST_mLen", Type::Num15_2, 0, Role::Needed},
         {"ST_d", Type::Num15_2, 0, Role::Needed},
         {"ST_dLen", Type::Num15_2, 0, Role::Needed},
         {"ST_h", Type::Num15_2, 0, Role::Needed},
         {"ST_hLen", Type::Num15_2, 0, Role::Needed},
         {"ST_n", Type::Num15_2, 0, Role::Needed},
         {"ST_nLen", Type::Num15_2, 0, Role::Needed},
         {"ST_s", Type::Num15_2, 0, Role::Needed},
         {"ST_sLen", Type::Num15_2, 0, Role::Needed},
         {"ED_y", Type::Num15_2, 0, Role::Needed},
         {"ED_yLen", Type::Num15_2, 0, Role::Needed},
         {"ED_m", Type::Num15_2, 0, Role::Needed},
         {"ED_mLen", Type::Num15_2, 0, Role::Needed},
         {"ED_d", Type::Num15_2, 0, Role::Needed},
         {"ED_dLen", Type::Num15_2, 0, Role::Needed},
         {"ED_h", Type::Num15_2, 0, Role::Needed},
         {"ED_hLen", Type::Num15_2, 0, Role::Needed},
         {"ED_n", Type::Num15_2, 0, Role::Needed},
         {"ED_nLen", Type::Num15_2, 0, Role::Needed},
         {"ED_s", Type::Num15_2, 0, Role::Needed},
         {"ED_sLen", Type::Num15_2, 0, Role::Needed},
         {"FenGeFu", Type::Text, 1, Role::Needed},
         {"isFenGeFu", Type::Text, 1, Role::Needed},
         {"isBackup", Type::Text, 2, Role::Needed},
         {"isTransfer", Type::Text, 2, Role::Needed},
         // The record formats of PBXs beyond the original models; a rule without them cuts
         // records as before.
         {"TimeFormat", Type::Text, 32, Role::Optional},
         {"TimeIsEnd", Type::Text, 1, Role::Optional},
         {"DurationFormat", Type::Text, 16, Role::Optional},
         {"CsvQuoted", Type::Text, 1, Role::Optional},
         {"SkipLines", Type::Num15_2, 0, Role::Optional},
         {"FilterField", Type::Num15_2, 0, Role::Optional},
         {"FilterLen", Type::Num15_2, 0, Role::Optional},
         {"FilterOp", Type::Text, 2, Role::Optional},
         {"FilterValue", Type::Text, 64, Role::Optional},
         {"SkipExtensions", Type::Text, 1, Role::Optional},
         {"InternalField", Type::Num15_2, 0, Role::Optional},
         {"InternalValue", Type::Text, 16, Role::Optional},
     },
     {"PBXfst"},
     {}},
    // Tariff rules, keyed by carrier and rule name. The default rule (its name is
    // fixed by the rating code) prices every call that no other rule matches.
    // TelCode holds only digits, hash and star, so plain varchar is enough.
    {"Tel_FeiLv", Owner::Suite,
     {
         {"GsId", Type::Text, 1, Role::Needed, true},
         {"RuleName", Type::Text, 32, Role::Needed, true},
         {"TelTouC", Type::Num15_0, 0, Role::Needed},
         {"TelManner", Type::Text, 1, Role::Needed},
         {"TelCode", Type::AsciiText, 8000, Role::Needed},
         {"Feil1", Type::Num15_2, 0, Role::Needed},
         {"Times1", Type::Num15_0, 0, Role::Needed},
         {"Feil2", Type::Num15_2, 0, Role::Needed},
         {"Times2", Type::Num15_0, 0, Role::Needed},
         {"isYouF", Type::Text, 1, Role::Needed},
         {"YouFBegTime", Type::Text, 8, Role::Needed},
         {"YouFEndTime", Type::Text, 8, Role::Needed},
         {"YouFType", Type::Text, 1, Role::Needed},
         {"Feil3", Type::Num15_2, 0, Role::Needed},
         {"Times3", Type::Num15_0, 0, Role::Needed},
         {"Feil4", Type::Num15_2, 0, Role::Needed},
         {"Times4", Type::Num15_0, 0, Role::Needed},
         {"FuWuFeil", Type::Num15_2, 0, Role::Needed},
         {"FuWuFeiZuiD", Type::Num15_2, 0, Role::Needed},
         {"FuJiaFei", Type::Num15_2, 0, Role::Needed},
         {"TelMemo", Type::Text, 200, Role::Needed},
     },
     {"GsId", "RuleName"},
     {}},
    // Time-of-day discounts by weekday (1 is Sunday) or by date, four windows each.
    // Nothing in a row identifies it, so ZkFeiLvID does.
    // SQLite: ZkDate is text in the form yyyy-mm-dd.
    {"Tel_ZkFeiLv", Owner::Suite,
     {
         {"ZkFeiLvID", Type::Identity, 0, Role::Needed},
         {"GsId", Type::Text, 1, Role::Needed},
         {"TelType", Type::Text, 1, Role::Needed},
         {"ZkWeek", Type::Text, 1, Role::Needed},
         {"ZkDate", Type::Date, 0, Role::Needed},
         {"BegTime1", Type::Text, 8, Role::Needed},
         {"EndTime1", Type::Text, 8, Role::Needed},
         {"Zkl1", Type::Num15_2, 0, Role::Needed},
         {"BegTime2", Type::Text, 8, Role::Needed},
         {"EndTime2", Type::Text, 8, Role::Needed},
         {"Zkl2", Type::Num15_2, 0, Role::Needed},
         {"BegTime3", Type::Text, 8, Role::Needed},
         {"EndTime3", Type::Text, 8, Role::Needed},
         {"Zkl3", Type::Num15_2, 0, Role::Needed},
         {"BegTime4", Type::Text, 8, Role::Needed},
         {"EndTime4", Type::Text, 8, Role::Needed},
         {"Zkl4", Type::Num15_2, 0, Role::Needed},
     },
     {"ZkFeiLvID"},
     {}},
    // Carriers, numbered 1, 2, 3 ... without gaps.
    {"Tel_DxGs", Owner::Suite,
     {
         {"GsID", Type::Text, 1, Role::Needed, true},
         {"GsNm", Type::Text, 32, Role::Needed},
     },
     {"GsID"},
     {}},
    // Raw records received on the serial line, one row per distinct text.
    // CommandHash is the hex SHA-1 of the bytes of the record. The repetition test
    // looks the hash up and then compares Command itself.
    // CreateDate is the local date and time of storing, as text (16 characters).
    {"Tel_YsHuaDanTask", Owner::Suite,
     {
         {"OpLsh", Type::Identity, 0, Role::Needed},
         {"Command", Type::LongText, 0, Role::Needed},
         {"CommandHash", Type::Text, 40, Role::Optional},
         {"isChuLi", Type::Text, 1, Role::Needed, false, "n"},
         {"CreateDate", Type::Text, 16, Role::Needed},
         {"iStransfer", Type::Text, 1, Role::Needed},
         {"isBackup", Type::Text, 1, Role::Needed},
     },
     {"OpLsh"},
     {{"ix_Tel_YsHuaDanTask_CommandHash", {"CommandHash"}, false}, {"ix_Tel_YsHuaDanTask_isChuLi", {"isChuLi"}, false}, {"ix_Tel_YsHuaDanTask_CreateDate", {"CreateDate"}, false}}},
    // Call journal. A call is journaled once, the six columns of the unique
    // index are what makes two rows the same call. They are NOT NULL with an
    // empty default so that a call without a stay (KTSN empty) is still
    // caught as a repetition on every database.
    // SQLite: TongHDate is text in the form yyyy-mm-dd.
    {"Tel_LsHuaDan", Owner::Suite,
     {
         {"HuaDId", Type::Text, 32, Role::Needed, true},
         {"KTSN", Type::Text, 32, Role::Needed, true, ""},
         {"FenJHaoM", Type::Text, 32, Role::Needed, true, ""},
         {"DianHHaoM", Type::Text, 32, Role::Needed, true, ""},
         {"TongHLeiXing", Type::Text, 32, Role::Needed, true, ""},
         {"TongHDate", Type::Date, 0, Role::Needed, true},
         {"TongHTime", Type::Text, 32, Role::Needed, true, ""},
         {"TongHTimeS", Type::Num15_0, 0, Role::Needed},
         {"HuaFei", Type::Num15_2, 0, Role::Needed},
         {"YouFDHuaFei", Type::Num15_2, 0, Role::Needed},
         {"FuWuFei", Type::Num15_2, 0, Role::Needed},
         {"FuJiaFei", Type::Num15_2, 0, Role::Needed},
         {"ZheKou", Type::Num15_2, 0, Role::Needed},
         {"ZongJinE", Type::Num15_2, 0, Role::Needed},
     },
     {"HuaDId"},
     {{"ix_Tel_LsHuaDan_TongHDate", {"TongHDate"}, false}, {"ux_Tel_LsHuaDan_Call", {"KTSN", "FenJHaoM", "DianHHaoM", "TongHLeiXing", "TongHDate", "TongHTime"}, true}}},
    // Room events written by the front desk for the PBX (KF, TF, KCT, GCT, STX,
    // GTX, DTX), worked off in showorder order and then marked processed.
    // SQLite: EventTime is text, the date yyyy-mm-dd, one blank and the time of day
    // SQLite: with seconds, so that text order is time order.
    {"Tel_Control", Owner::FrontDesk,
     {
         {"ControlID", Type::Identity, 0, Role::Optional},
         {"RoomID", Type::Text, 16, Role::Needed},
         {"OpMode", Type::Text, 16, Role::Needed},
         {"EventTime", Type::DateTime, 0, Role::Needed},
         {"isChuLi", Type::Text, 1, Role::Needed, false, "n"},
         {"showorder", Type::Int, 0, Role::Needed},
     },
     {"ControlID"},
     {{"ix_Tel_Control_isChuLi_showorder", {"isChuLi", "showorder"}, false}}},
    // Daily serial-number counters, one row per code and calendar day.
    // CurLsh is the last number handed out that day.
    {"Sys_MaxLsh", Owner::FrontDesk,
     {
         {"lshID", Type::Text, 32, Role::Needed, true},
         {"LshCode", Type::Text, 20, Role::Needed, true},
         {"CurYear", Type::Text, 4, Role::Needed, true},
         {"CurMonth", Type::Text, 2, Role::Needed, true},
         {"CurDay", Type::Text, 2, Role::Needed, true},
         {"CurLsh", Type::Int, 0, Role::Needed},
     },
     {"lshID"},
     {{"ux_Sys_MaxLsh_Day", {"LshCode", "CurYear", "CurMonth", "CurDay"}, true}}},
    // Operators of the hotel suite (front-desk table, read only here).
    {"Sys_Account", Owner::FrontDesk,
     {
         {"OpLsh", Type::Text, 32, Role::Needed, true},
         {"EmployeSN", Type::Text, 32, Role::Needed},
         {"AuditKaHao", Type::Text, 32, Role::Needed},
         {"Password", Type::Text, 128, Role::Needed},
         {"isStop", Type::Text, 1, Role::Needed},
         {"HotelID", Type::Text, 32, Role::Needed},
         {"EmployeName", Type::Text, 50, Role::Needed},
         {"ShuRuFa", Type::Text, 100, Role::Needed},
         {"PopWinStyle", Type::Text, 100, Role::Needed},
     },
     {"OpLsh"},
     {{"ix_Sys_Account_EmployeSN", {"EmployeSN"}, false}, {"ix_Sys_Account_AuditKaHao", {"AuditKaHao"}, false}}},
    // Hotels (front-desk table).
    {"HR_Corp", Owner::FrontDesk,
     {
         {"HotelID", Type::Text, 32, Role::Needed, true},
         {"HotelName", Type::Text, 100, Role::Needed},
         {"HotelHpCode", Type::Text, 32, Role::Needed},
         {"HotelAddress", Type::Text, 200, Role::Optional},
         {"HotelTel", Type::Text, 32, Role::Optional},
     },
     {"HotelID"},
     {}},
    // Operator rights per module (front-desk table). The collection service is
    // module 2.
    {"Sys_Popedom", Owner::FrontDesk,
     {
         {"OpLsh", Type::Text, 32, Role::Needed, true},
         {"ModuleID", Type::Int, 0, Role::Needed, true},
         {"isTransfer", Type::Text, 1, Role::Needed},
         {"isBackup", Type::Text, 1, Role::Needed},
     },
     {"OpLsh", "ModuleID"},
     {}},
    // Hotel system settings of the suite (front-desk table). The first row is used.
    {"Sys_System", Owner::FrontDesk,
     {
         {"HotelID", Type::Text, 32, Role::Needed, true},
         {"MokuanID", Type::Text, 16, Role::Needed, true},
         {"HotelName", Type::Text, 100, Role::Needed},
         {"isEncryptPwd", Type::Text, 1, Role::Needed},
     },
     {"HotelID", "MokuanID"},
     {}},
    // Hotel-wide configuration, one row per module. The row KF is used.
    // ZzcBindItemName holds the business date, ZzcBindItemFlag the shift, and
    // isWaiMaiTc is K while the night audit posts room rent.
    {"CY_Config", Owner::FrontDesk,
     {
         {"MokuanID", Type::Text, 16, Role::Needed, true},
         {"DayStartTime", Type::Text, 8, Role::Needed},
         {"ZzcBindItemName", Type::Text, 32, Role::Needed},
         {"ZzcBindItemFlag", Type::Text, 32, Role::Needed},
         {"isWaiMaiTc", Type::Text, 1, Role::Needed},
         {"SoftLogoImg", Type::Blob, 0, Role::Needed},
         {"SoftCoverImg", Type::Blob, 0, Role::Needed},
     },
     {"MokuanID"},
     {}},
    // Per-workstation configuration of the hotel suite, one row per workstation
    // and module. The billing workstation creates its KF row and reads nothing
    // back, the columns serve the other programs of the suite.
    {"CY_LocalConfig", Owner::FrontDesk,
     {
         {"CurPosName", Type::Text, 32, Role::Needed, true},
         {"MokuanID", Type::Text, 16, Role::Needed, true},
         {"BuyItemWinStyle", Type::Text, 100, Role::Needed},
         {"CheckOutWinStyle", Type::Text, 100, Role::Needed},
         {"isAuditMode", Type::Text, 16, Role::Needed},
         {"KeyOperatorAuditMode", Type::Text, 16, Role::Needed},
         {"ReportFormat", Type::Text, 16, Role::Needed},
         {"ClientShowCom", Type::Text, 16, Role::Needed},
         {"iSpeechType", Type::Text, 16, Role::Needed},
         {"WaiterOnDutyWavFormat", Type::Text, 16, Role::Needed},
         {"KFClickEvent", Type::Text, 16, Role::Needed},
         {"isEnterNumberInput", Type::Text, 1, Role::Needed},
         {"isAutoClear", Type::Text, 1, Role::Needed},
         {"isExitAfterCheck", Type::Text, 1, Role::Needed},
         {"isYinDanVisible", Type::Text, 1, Role::Needed},
         {"isShowAllEmp", Type::Text, 1, Role::Needed},
         {"isLeaveHandBrand", Type::Text, 1, Role::Needed},
         {"isClientServiceHint", Type::Text, 1, Role::Needed},
         {"isCheckItemOrder", Type::Text, 1, Role::Needed},
         {"isServiceEndHint", Type::Text, 1, Role::Needed},
         {"isHideWaiterNoTimeRecord", Type::Text, 1, Role::Needed},
         {"isAutoConfimWaiter", Type::Text, 1, Role::Needed},
         {"isPrtCGDAfterChangeWaiter", Type::Text, 1, Role::Needed},
         {"isClickRoomStatusShow", Type::Text, 1, Role::Needed},
         {"isAudoOpenRoomStatus", Type::Text, 1, Role::Needed},
         {"isEnevtAwoke", Type::Text, 1, Role::Needed},
         {"isCashbox", Type::Text, 1, Role::Needed},
         {"isAutoWriteGetMoney", Type::Text, 1, Role::Needed},
         {"isClientShow", Type::Text, 1, Role::Needed},
         {"isTimeAlert", Type::Text, 1, Role::Needed},
         {"isInfoOnComputer", Type::Text, 1, Role::Needed},
         {"isRefurbishInfoOnLedTime", Type::Text, 1, Role::Needed},
         {"isNullWaiterInfoOnLed", Type::Text, 1, Role::Needed},
         {"isAduioCard", Type::Text, 1, Role::Needed},
         {"isPrintToZF", Type::Text, 1, Role::Needed},
         {"isCalItemMoney", Type::Text, 1, Role::Needed},
         {"isServiceEndVoiceHint", Type::Text, 1, Role::Needed},
         {"isLocalVoice", Type::Text, 1, Role::Needed},
         {"isInfoOnLed", Type::Text, 1, Role::Needed},
         {"isPhoneHint", Type::Text, 1, Role::Needed},
         {"isWaiterOnDutyWav", Type::Text, 1, Role::Needed},
         {"isAutoWriteSaler", Type::Text, 1, Role::Needed},
         {"isOpenRoomCalTime", Type::Text, 1, Role::Needed},
         {"isPrintCGDAfterXd", Type::Text, 1, Role::Needed},
         {"isPrintWaiterPFD", Type::Text, 1, Role::Needed},
         {"isLocalCpPrint", Type::Text, 1, Role::Needed},
         {"isCheckOfYingDan", Type::Text, 1, Role::Needed},
         {"isOpenUseLock", Type::Text, 1, Role::Needed},
         {"isCloseUseLock", Type::Text, 1, Role::Needed},
         {"isUseDoorLock", Type::Text, 1, Role::Needed},
         {"WarehouseID", Type::Text, 32, Role::Needed},
         {"WarehouseName", Type::Text, 100, Role::Needed},
         {"CashboxProgram", Type::Text, 255, Role::Needed},
         {"ZfPrintName", Type::Text, 100, Role::Needed},
         {"CheckPrintName", Type::Text, 100, Role::Needed},
         {"ClientShowType", Type::Text, 16, Role::Needed},
         {"ServiceEndVoiveFile", Type::Text, 255, Role::Needed},
         {"LedType", Type::Text, 32, Role::Needed},
         {"KdBillPrintName", Type::Text, 100, Role::Needed},
         {"WaiterOnDutyWavFile", Type::Text, 255, Role::Needed},
         {"NullWaiterInfoOnLedTime", Type::Num15_2, 0, Role::Needed},
         {"RefurbishInfoOnLedTime", Type::Num15_2, 0, Role::Needed},
         {"RefurbishPhoneFrequency", Type::Num15_2, 0, Role::Needed},
         {"RefurbishFrequency", Type::Num15_2, 0, Role::Needed},
         {"RefurbishWaitorFrequency", Type::Num15_2, 0, Role::Needed},
         {"InfoOnLedTime", Type::Num15_2, 0, Role::Needed},
         {"PhoneAlertNumber", Type::Num15_2, 0, Role::Needed},
         {"NullWaiterRoomSxPl", Type::Num15_2, 0, Role::Needed},
         {"WorkWaiterRoomSxPl", Type::Num15_2, 0, Role::Needed},
         {"iVoiceRate", Type::Num15_2, 0, Role::Needed},
         {"iVoiceVolume", Type::Num15_2, 0, Role::Needed},
         {"iVoivePunctuation", Type::Num15_2, 0, Role::Needed},
         {"iVoiveTimes", Type::Num15_2, 0, Role::Needed},
         {"RefurbishInfoFrequency", Type::Int, 0, Role::Needed},
         {"AlertNumber", Type::Int, 0, Role::Needed},
         {"WakeMinute", Type::Int, 0, Role::Needed},
         {"WaiterStatusShuaXinRate", Type::Int, 0, Role::Needed},
         {"OpenRoomOverTimeMuch", Type::Int, 0, Role::Needed},
         {"QzfRoomSxPl", Type::Int, 0, Role::Needed},
         {"OpenHandSxPl", Type::Int, 0, Role::Needed},
         {"TXOrderNoArriveMinute", Type::Int, 0, Role::Needed},
     },
     {"CurPosName", "MokuanID"},
     {}},
    // Room stays (front-desk table). Status IN marks a guest in the room.
    {"KF_OpenRoom", Owner::FrontDesk,
     {
         {"KTSN", Type::Text, 32, Role::Needed, true},
         {"GKTSN", Type::Text, 32, Role::Needed},
         {"RoomID", Type::Text, 16, Role::Needed},
         {"Status", Type::Text, 8, Role::Needed},
         {"GuestName", Type::Text, 50, Role::Optional},
         {"InDateTime", Type::Text, 19, Role::Optional},
         {"OutDateTime", Type::Text, 19, Role::Optional},
     },
     {"KTSN"},
     {{"ix_KF_OpenRoom_Status_RoomID", {"Status", "RoomID"}, false}}},
    // Rooms (front-desk table). Phone is the extension of the room.
    {"KF_RoomDetail", Owner::FrontDesk,
     {
         {"RoomID", Type::Text, 16, Role::Needed, true},
         {"Phone", Type::Text, 32, Role::Needed},
         {"FloorID", Type::Text, 16, Role::Optional},
         {"RoomType", Type::Text, 32, Role::Optional},
     },
     {"RoomID"},
     {{"ix_KF_RoomDetail_Phone", {"Phone"}, false}}},
    // Folio items (front-desk table). The telephone item of a stay has KeMuID TL,
    // Price and XiaoFeiE carry the running sum of its calls. ItemLsh is a
    // millisecond stamp that two programs can share, so OpenItemID is the key.
    {"KF_OPenItem", Owner::FrontDesk,
     {
         {"OpenItemID", Type::Identity, 0, Role::Optional},
         {"GKTSN", Type::Text, 32, Role::Needed},
         {"KTSN", Type::Text, 32, Role::Needed},
         {"UnitID", Type::Text, 32, Role::Needed},
         {"isCheck", Type::Text, 1, Role::Needed},
         {"Price", Type::Num15_2, 0, Role::Needed},
         {"Number", Type::Num15_2, 0, Role::Needed},
         {"HotelID", Type::Text, 32, Role::Needed},
         {"RoomID", Type::Text, 16, Role::Needed},
         {"KeMuTreeID", Type::Text, 32, Role::Needed},
         {"KeMuTreeName", Type::Text, 100, Role::Needed},
         {"KeMuID", Type::Text, 32, Role::Needed},
         {"ItemCode", Type::Text, 32, Role::Needed},
         {"KeMuName", Type::Text, 100, Role::Needed},
         {"ItemName", Type::Text, 100, Role::Needed},
         {"ItemTypeID", Type::Text, 32, Role::Needed},
         {"ItemTypeName", Type::Text, 100, Role::Needed},
         {"ItemTypeFlag", Type::Text, 16, Role::Needed},
         {"XiaoFeiE", Type::Num15_2, 0, Role::Needed},
         {"YiJieE", Type::Num15_2, 0, Role::Needed},
         {"LaiYuan", Type::Text, 32, Role::Needed},
         {"YSDH", Type::Text, 32, Role::Needed},
         {"ZzKTSN", Type::Text, 32, Role::Needed},
         {"ZzDateTime", Type::Text, 19, Role::Needed},
         {"ZzOperator", Type::Text, 50, Role::Needed},
         {"ZzTimes", Type::Int, 0, Role::Needed},
         {"isKdPrint", Type::Text, 1, Role::Needed},
         {"isNoKd", Type::Text, 1, Role::Needed},
         {"Operator", Type::Text, 50, Role::Needed},
         {"CreateDateTime", Type::Text, 19, Role::Needed},
         {"BanCiName", Type::Text, 32, Role::Needed},
         {"BusinessDate", Type::Text, 10, Role::Needed},
         {"CheckDateTime", Type::Text, 19, Role::Needed},
         {"CurPosName", Type::Text, 32, Role::Needed},
         {"isCpPrint", Type::Text, 1, Role::Needed},
         {"isCpPrintEd", Type::Text, 1, Role::Needed},
         {"isDlPrint", Type::Text, 1, Role::Needed},
         {"isDlPrintEd", Type::Text, 2, Role::Needed},
         {"ProducePartID", Type::Text, 32, Role::Needed},
         {"DlProducePartID", Type::Text, 32, Role::Needed},
         {"WarehouseID", Type::Text, 32, Role::Needed},
         {"isItemOfSet", Type::Text, 1, Role::Needed},
         {"ParentItemLsh", Type::Text, 32, Role::Needed},
         {"ItemLsh", Type::Text, 32, Role::Needed},
         {"SalerCode", Type::Text, 32, Role::Needed},
         {"SalerName", Type::Text, 50, Role::Needed},
         {"isChoiced", Type::Text, 1, Role::Needed},
         {"isAudit", Type::Text, 1, Role::Needed},
         {"Auditor", Type::Text, 50, Role::Needed},
         {"AuditDate", Type::Text, 19, Role::Needed},
         {"Memo", Type::Text, 200, Role::Needed},
         {"isTransfer", Type::Text, 1, Role::Needed},
         {"isBackup", Type::Text, 1, Role::Needed},
         {"isCancel", Type::Text, 1, Role::Needed},
         {"KeyOperator", Type::Text, 50, Role::Needed},
         {"KeyOperateMemo", Type::Text, 200, Role::Needed},
         {"CKSN", Type::Text, 32, Role::Needed},
         {"CheckBanCiName", Type::Text, 32, Role::Needed},
         {"PrintLsh", Type::Text, 32, Role::Needed},
         {"BKTSN", Type::Text, 32, Role::Needed},
     },
     {"OpenItemID"},
     {{"ix_KF_OPenItem_KTSN_KeMuID", {"KTSN", "KeMuID"}, false}}},
    // Folio charge types (front-desk table). The telephone type is TL.
    {"KF_JiZhangType", Owner::FrontDesk,
     {
         {"KeMuID", Type::Text, 32, Role::Needed, true},
         {"KeMuName", Type::Text, 100, Role::Needed},
         {"KeMuTreeID", Type::Text, 32, Role::Needed},
     },
     {"KeMuID"},
     {}},
    // Finance account subjects (front-desk table).
    {"CW_CwKm", Owner::FrontDesk,
     {
         {"KeMuTreeID", Type::Text, 32, Role::Needed, true},
         {"KeMuName", Type::Text, 100, Role::Needed},
     },
     {"KeMuTreeID"},
     {}},
    // Scratch rows of the per-extension summary, emptied and refilled by every
    // run. The report addresses the item columns by position (item j at
    // position j + 1), so no key column may stand before them. 81 item columns
    // serve up to 40 tariff rule names (two per name plus the row total).
    {"Rpt_WaiterItemClock", Owner::Suite,
     {
         {"WaiterCode", Type::Text, 32, Role::Needed},
         {"WaiterName", Type::Text, 32, Role::Needed},
     },
     {},
     {}},
    // Version of the telephone schema. The schema runner keeps its one row.
    {"Sys_TelSchemaVersion", Owner::Suite,
     {
         {"Version", Type::Int, 0, Role::Needed, true},
     },
     {},
     {}},
    // Call records the collection service could not cut, rate or post, and
    // records whose posting waits for the end of the front desk's night audit.
    // Each is kept with its reason until it is taken again (morvath retry-failed,
    // or the service itself once the night audit is over). Source says where the
    // record came from: serial, tcp, test or feed. isNightAudit is "y" for a record
    // held back by the night audit, which the service posts by itself once the audit
    // is over. isRetried becomes "y" when the record is taken again, and a record
    // that fails again is kept in a new row.
    {"Tel_HuaDanError", Owner::Suite,
     {
         {"ErrorID", Type::Identity, 0, Role::Needed},
         {"Command", Type::LongText, 0, Role::Needed},
         {"Reason", Type::LongText, 0, Role::Needed},
         {"Source", Type::Text, 8, Role::Needed},
         {"CreateDate", Type::Text, 16, Role::Needed},
         {"isNightAudit", Type::Text, 1, Role::Needed, false, "n"},
         {"isRetried", Type::Text, 1, Role::Needed, false, "n"},
     },
     {"ErrorID"},
     {{"ix_Tel_HuaDanError_isRetried", {"isRetried", "isNightAudit"}, false}}},
    // The audit trail: one row for every change an operator or a script made to the call
    // journal, the tariff tables or the PBX configuration, written in the change's own
    // transaction. ChangedAt is the local date and time as text "yyyy-mm-dd hh:nn:ss", Kind a
    // code such as "call.delete", ValuesBefore and ValuesAfter the row's values as JSON, and
    // FolioChange what the change added to (or took from) the folio of stay FolioKTSN.
    {"Tel_AuditLog", Owner::Suite,
     {
         {"AuditID", Type::Identity, 0, Role::Needed},
         {"ChangedAt", Type::Text, 19, Role::Needed},
         {"Operator", Type::Text, 50, Role::Needed},
         {"Workstation", Type::Text, 32, Role::Needed},
         {"Kind", Type::Text, 32, Role::Needed},
         {"ItemKey", Type::Text, 100, Role::Needed},
         {"ValuesBefore", Type::LongText, 0, Role::Needed},
         {"ValuesAfter", Type::LongText, 0, Role::Needed},
         {"FolioKTSN", Type::Text, 32, Role::Needed},
         {"FolioChange", Type::Num15_2, 0, Role::Needed},
     },
     {"AuditID"},
     {{"ix_Tel_AuditLog_ChangedAt", {"ChangedAt"}, false}}},
    // Alert rules the collection service checks every posted call against. Kind is amount,
    // duration, prefix, vacant or burst; Amount is in yuan, Minutes the length of a call or the
    // window of a burst, Prefixes digits apart by commas, HoursFrom and HoursTo "HH:MM" (empty
    // for all day), Calls the number a burst must exceed; isBarLongDistance "y" bars the
    // room's long distance as well.
    {"Tel_AlertRule", Owner::Suite,
     {
         {"RuleID", Type::Identity, 0, Role::Needed},
         {"Kind", Type::Text, 16, Role::Needed},
         {"Amount", Type::Num15_2, 0, Role::Needed},
         {"Minutes", Type::Int, 0, Role::Needed},
         {"Prefixes", Type::Text, 200, Role::Needed},
         {"HoursFrom", Type::Text, 5, Role::Needed},
         {"HoursTo", Type::Text, 5, Role::Needed},
         {"Calls", Type::Int, 0, Role::Needed},
         {"isBarLongDistance", Type::Text, 1, Role::Needed},
     },
     {"RuleID"},
     {}},
    // Alerts raised on posted calls, one per call and rule. RaisedAt and CallStart are local
    // date and time as text "yyyy-mm-dd hh:nn:ss"; State is open until an operator
    // acknowledges the alert (acked); isBarred "y" when the room's long distance was barred.
    {"Tel_Alert", Owner::Suite,
     {
         {"AlertID", Type::Identity, 0, Role::Needed},
         {"RaisedAt", Type::Text, 19, Role::Needed},
         {"RuleID", Type::Int, 0, Role::Needed},
         {"RuleText", Type::Text, 100, Role::Needed},
         {"FenJHaoM", Type::Text, 32, Role::Needed},
         {"DianHHaoM", Type::Text, 32, Role::Needed},
         {"CallStart", Type::Text, 19, Role::Needed},
         {"TongHTimeS", Type::Num15_0, 0, Role::Needed},
         {"ZongJinE", Type::Num15_2, 0, Role::Needed},
         {"HuaDId", Type::Text, 32, Role::Needed},
         {"RoomID", Type::Text, 16, Role::Needed},
         {"isBarred", Type::Text, 1, Role::Needed},
         {"State", Type::Text, 8, Role::Needed},
         {"AckedBy", Type::Text, 50, Role::Needed},
         {"AckedAt", Type::Text, 19, Role::Needed},
     },
     {"AlertID"},
     {{"ix_Tel_Alert_State", {"State"}, false}}},
    };
    for (Table &table : t) {
        if (QByteArrayView(table.name) == "Rpt_WaiterItemClock") {
            // The report addresses the item columns by position (item j at position j + 1).
            static QList<QByteArray> names;
            for (int i = 1; i <= 81; ++i)
                names.append("Item" + QByteArray::number(i) + "ClockZs");
            for (const QByteArray &n : names)
                table.columns.append({n.constData(), Type::Num15_2});
        }
    }
    return t;
}

} // namespace

const QList<Table> &tables()
{
    static const QList<Table> all = build();
    return all;
}

} // namespace SchemaModel
