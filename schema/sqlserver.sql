-- table: Tel_Config
-- PBX and port configuration of the installation, one row created by the
-- configuration screen of the workstation. ConfigID only identifies that row.
CREATE TABLE Tel_Config (
    ConfigID     bigint IDENTITY(1,1) NOT NULL PRIMARY KEY,
    HotelNm      nvarchar(100),
    PBXfst       nvarchar(32),
    PBXsec       nvarchar(32),
    ComNumber    nvarchar(16),
    ListenPort   int,
    BaudRate     int,
    JianYWei     int,
    ShuJWei      int,
    TingZWei     int,
    ComReceiveCs int,
    QuWeiFs      nvarchar(2),
    ConComNumber nvarchar(16),
    ConBaudRate  int,
    ConJianYWei  int,
    ConShuJWei   int,
    ConTingZWei  int,
    HuaDanPath   nvarchar(255),
    XieY         nvarchar(1),
    DTRState     nvarchar(1),
    RTSState     nvarchar(1),
    FuWuFeiType  nvarchar(1),
    BaiFenBi     numeric(15,2),
    GnJinE       numeric(15,2),
    GjJinE       numeric(15,2),
    GATJinE      numeric(15,2),
    BdJinE       numeric(15,2)
);

-- table: Tel_HuaDanRule
-- Column rule of one PBX model, character positions and lengths (position
-- mode) or field numbers (separator mode), whole numbers read as integers.
CREATE TABLE Tel_HuaDanRule (
    PBXfst     nvarchar(32) NOT NULL PRIMARY KEY,
    Zjhm       numeric(15,2),
    ZjhmLen    numeric(15,2),
    Bjhm       numeric(15,2),
    BjhmLen    numeric(15,2),
    Zjx        numeric(15,2),
    ZjxLen     numeric(15,2),
    SCFrom     numeric(15,2),
    SC         numeric(15,2),
    SCLen      numeric(15,2),
    SC_h       numeric(15,2),
    SC_hLen    numeric(15,2),
    SC_n       numeric(15,2),
    SC_nLen    numeric(15,2),
    SC_s       numeric(15,2),
    SC_sLen    numeric(15,2),
    ST_y       numeric(15,2),
    ST_yLen    numeric(15,2),
    ST_m       numeric(15,2),
    ST_mLen    numeric(15,2),
    ST_d       numeric(15,2),
    ST_dLen    numeric(15,2),
    ST_h       numeric(15,2),
    ST_hLen    numeric(15,2),
    ST_n       numeric(15,2),
    ST_nLen    numeric(15,2),
    ST_s       numeric(15,2),
    ST_sLen    numeric(15,2),
    ED_y       numeric(15,2),
    ED_yLen    numeric(15,2),
    ED_m       numeric(15,2),
    ED_mLen    numeric(15,2),
    ED_d       numeric(15,2),
    ED_dLen    numeric(15,2),
    ED_h       numeric(15,2),
    ED_hLen    numeric(15,2),
    ED_n       numeric(15,2),
    ED_nLen    numeric(15,2),
    ED_s       numeric(15,2),
    ED_sLen    numeric(15,2),
    FenGeFu    nvarchar(1),
    isFenGeFu  nvarchar(1),
    isBackup   nvarchar(2),
    isTransfer nvarchar(2),
    TimeFormat nvarchar(32),
    TimeIsEnd  nvarchar(1),
    DurationFormat nvarchar(16),
    CsvQuoted  nvarchar(1),
    SkipLines  numeric(15,2),
    FilterField numeric(15,2),
    FilterLen  numeric(15,2),
    FilterOp   nvarchar(2),
    FilterValue nvarchar(64)
);

-- table: Tel_FeiLv
-- Tariff rules, keyed by carrier and rule name. The default rule (its name is
-- fixed by the rating code) prices every call that no other rule matches.
-- TelCode holds only digits, hash and star, so plain varchar is enough.
CREATE TABLE Tel_FeiLv (
    GsId        nvarchar(1) NOT NULL,
    RuleName    nvarchar(32) NOT NULL,
    TelTouC     numeric(15,0),
    TelManner   nvarchar(1),
    TelCode     varchar(8000),
    Feil1       numeric(15,2),
    Times1      numeric(15,0),
    Feil2       numeric(15,2),
    Times2      numeric(15,0),
    isYouF      nvarchar(1),
    YouFBegTime nvarchar(8),
    YouFEndTime nvarchar(8),
    YouFType    nvarchar(1),
    Feil3       numeric(15,2),
    Times3      numeric(15,0),
    Feil4       numeric(15,2),
    Times4      numeric(15,0),
    FuWuFeil    numeric(15,2),
    FuWuFeiZuiD numeric(15,2),
    FuJiaFei    numeric(15,2),
    TelMemo     nvarchar(200),
    PRIMARY KEY (GsId, RuleName)
);

-- table: Tel_ZkFeiLv
-- Time-of-day discounts by weekday (1 is Sunday) or by date, four windows each.
-- Nothing in a row identifies it, so ZkFeiLvID does.
CREATE TABLE Tel_ZkFeiLv (
    ZkFeiLvID bigint IDENTITY(1,1) NOT NULL PRIMARY KEY,
    GsId      nvarchar(1),
    TelType   nvarchar(1),
    ZkWeek    nvarchar(1),
    ZkDate    date,
    BegTime1  nvarchar(8),
    EndTime1  nvarchar(8),
    Zkl1      numeric(15,2),
    BegTime2  nvarchar(8),
    EndTime2  nvarchar(8),
    Zkl2      numeric(15,2),
    BegTime3  nvarchar(8),
    EndTime3  nvarchar(8),
    Zkl3      numeric(15,2),
    BegTime4  nvarchar(8),
    EndTime4  nvarchar(8),
    Zkl4      numeric(15,2)
);

-- table: Tel_DxGs
-- Carriers, numbered 1, 2, 3 ... without gaps.
CREATE TABLE Tel_DxGs (
    GsID nvarchar(1) NOT NULL PRIMARY KEY,
    GsNm nvarchar(32)
);

-- table: Tel_YsHuaDanTask
-- Raw records received on the serial line, one row per distinct text.
-- CommandHash is the hex SHA-1 of the bytes of the record. The repetition test
-- looks the hash up and then compares Command itself.
-- CreateDate is the local date and time of storing, as text (16 characters).
CREATE TABLE Tel_YsHuaDanTask (
    OpLsh       bigint IDENTITY(1,1) NOT NULL PRIMARY KEY,
    Command     nvarchar(max),
    CommandHash nvarchar(40),
    isChuLi     nvarchar(1) DEFAULT 'n',
    CreateDate  nvarchar(16),
    iStransfer  nvarchar(1),
    isBackup    nvarchar(1)
);
CREATE INDEX ix_Tel_YsHuaDanTask_CommandHash ON Tel_YsHuaDanTask (CommandHash);
CREATE INDEX ix_Tel_YsHuaDanTask_isChuLi ON Tel_YsHuaDanTask (isChuLi);
CREATE INDEX ix_Tel_YsHuaDanTask_CreateDate ON Tel_YsHuaDanTask (CreateDate);

-- table: Tel_LsHuaDan
-- Call journal. A call is journaled once, the six columns of the unique
-- index are what makes two rows the same call. They are NOT NULL with an
-- empty default so that a call without a stay (KTSN empty) is still
-- caught as a repetition on every database.
CREATE TABLE Tel_LsHuaDan (
    HuaDId       nvarchar(32) NOT NULL PRIMARY KEY,
    KTSN         nvarchar(32) NOT NULL DEFAULT '',
    FenJHaoM     nvarchar(32) NOT NULL DEFAULT '',
    DianHHaoM    nvarchar(32) NOT NULL DEFAULT '',
    TongHLeiXing nvarchar(32) NOT NULL DEFAULT '',
    TongHDate    date NOT NULL,
    TongHTime    nvarchar(32) NOT NULL DEFAULT '',
    TongHTimeS   numeric(15,0),
    HuaFei       numeric(15,2),
    YouFDHuaFei  numeric(15,2),
    FuWuFei      numeric(15,2),
    FuJiaFei     numeric(15,2),
    ZheKou       numeric(15,2),
    ZongJinE     numeric(15,2)
);
CREATE INDEX ix_Tel_LsHuaDan_TongHDate ON Tel_LsHuaDan (TongHDate);
CREATE UNIQUE INDEX ux_Tel_LsHuaDan_Call ON Tel_LsHuaDan (KTSN, FenJHaoM, DianHHaoM, TongHLeiXing, TongHDate, TongHTime);

-- table: Tel_Control
-- Room events written by the front desk for the PBX (KF, TF, KCT, GCT, STX,
-- GTX, DTX), worked off in showorder order and then marked processed.
CREATE TABLE Tel_Control (
    ControlID bigint IDENTITY(1,1) NOT NULL PRIMARY KEY,
    RoomID    nvarchar(16),
    OpMode    nvarchar(16),
    EventTime datetime,
    isChuLi   nvarchar(1) DEFAULT 'n',
    showorder int
);
CREATE INDEX ix_Tel_Control_isChuLi_showorder ON Tel_Control (isChuLi, showorder);

-- table: Sys_MaxLsh
-- Daily serial-number counters, one row per code and calendar day.
-- CurLsh is the last number handed out that day.
CREATE TABLE Sys_MaxLsh (
    lshID    nvarchar(32) NOT NULL PRIMARY KEY,
    LshCode  nvarchar(20) NOT NULL,
    CurYear  nvarchar(4) NOT NULL,
    CurMonth nvarchar(2) NOT NULL,
    CurDay   nvarchar(2) NOT NULL,
    CurLsh   int
);
CREATE UNIQUE INDEX ux_Sys_MaxLsh_Day ON Sys_MaxLsh (LshCode, CurYear, CurMonth, CurDay);

-- table: Sys_Account
-- Operators of the hotel suite (front-desk table, read only here).
CREATE TABLE Sys_Account (
    OpLsh       nvarchar(32) NOT NULL PRIMARY KEY,
    EmployeSN   nvarchar(32),
    AuditKaHao  nvarchar(32),
    Password    nvarchar(128),
    isStop      nvarchar(1),
    HotelID     nvarchar(32),
    EmployeName nvarchar(50),
    ShuRuFa     nvarchar(100),
    PopWinStyle nvarchar(100)
);
CREATE INDEX ix_Sys_Account_EmployeSN ON Sys_Account (EmployeSN);
CREATE INDEX ix_Sys_Account_AuditKaHao ON Sys_Account (AuditKaHao);

-- table: HR_Corp
-- Hotels (front-desk table).
CREATE TABLE HR_Corp (
    HotelID      nvarchar(32) NOT NULL PRIMARY KEY,
    HotelName    nvarchar(100),
    HotelHpCode  nvarchar(32),
    HotelAddress nvarchar(200),
    HotelTel     nvarchar(32)
);

-- table: Sys_Popedom
-- Operator rights per module (front-desk table). The collection service is
-- module 2.
CREATE TABLE Sys_Popedom (
    OpLsh      nvarchar(32) NOT NULL,
    ModuleID   int NOT NULL,
    isTransfer nvarchar(1),
    isBackup   nvarchar(1),
    PRIMARY KEY (OpLsh, ModuleID)
);

-- table: Sys_System
-- Hotel system settings of the suite (front-desk table). The first row is used.
CREATE TABLE Sys_System (
    HotelID      nvarchar(32) NOT NULL,
    MokuanID     nvarchar(16) NOT NULL,
    HotelName    nvarchar(100),
    isEncryptPwd nvarchar(1),
    PRIMARY KEY (HotelID, MokuanID)
);

-- table: CY_Config
-- Hotel-wide configuration, one row per module. The row KF is used.
-- ZzcBindItemName holds the business date, ZzcBindItemFlag the shift, and
-- isWaiMaiTc is K while the night audit posts room rent.
CREATE TABLE CY_Config (
    MokuanID        nvarchar(16) NOT NULL PRIMARY KEY,
    DayStartTime    nvarchar(8),
    ZzcBindItemName nvarchar(32),
    ZzcBindItemFlag nvarchar(32),
    isWaiMaiTc      nvarchar(1),
    SoftLogoImg     varbinary(max),
    SoftCoverImg    varbinary(max)
);

-- table: CY_LocalConfig
-- Per-workstation configuration of the hotel suite, one row per workstation
-- and module. The billing workstation creates its KF row and reads nothing
-- back, the columns serve the other programs of the suite.
CREATE TABLE CY_LocalConfig (
    CurPosName                nvarchar(32) NOT NULL,
    MokuanID                  nvarchar(16) NOT NULL,
    BuyItemWinStyle           nvarchar(100),
    CheckOutWinStyle          nvarchar(100),
    isAuditMode               nvarchar(16),
    KeyOperatorAuditMode      nvarchar(16),
    ReportFormat              nvarchar(16),
    ClientShowCom             nvarchar(16),
    iSpeechType               nvarchar(16),
    WaiterOnDutyWavFormat     nvarchar(16),
    KFClickEvent              nvarchar(16),
    isEnterNumberInput        nvarchar(1),
    isAutoClear               nvarchar(1),
    isExitAfterCheck          nvarchar(1),
    isYinDanVisible           nvarchar(1),
    isShowAllEmp              nvarchar(1),
    isLeaveHandBrand          nvarchar(1),
    isClientServiceHint       nvarchar(1),
    isCheckItemOrder          nvarchar(1),
    isServiceEndHint          nvarchar(1),
    isHideWaiterNoTimeRecord  nvarchar(1),
    isAutoConfimWaiter        nvarchar(1),
    isPrtCGDAfterChangeWaiter nvarchar(1),
    isClickRoomStatusShow     nvarchar(1),
    isAudoOpenRoomStatus      nvarchar(1),
    isEnevtAwoke              nvarchar(1),
    isCashbox                 nvarchar(1),
    isAutoWriteGetMoney       nvarchar(1),
    isClientShow              nvarchar(1),
    isTimeAlert               nvarchar(1),
    isInfoOnComputer          nvarchar(1),
    isRefurbishInfoOnLedTime  nvarchar(1),
    isNullWaiterInfoOnLed     nvarchar(1),
    isAduioCard               nvarchar(1),
    isPrintToZF               nvarchar(1),
    isCalItemMoney            nvarchar(1),
    isServiceEndVoiceHint     nvarchar(1),
    isLocalVoice              nvarchar(1),
    isInfoOnLed               nvarchar(1),
    isPhoneHint               nvarchar(1),
    isWaiterOnDutyWav         nvarchar(1),
    isAutoWriteSaler          nvarchar(1),
    isOpenRoomCalTime         nvarchar(1),
    isPrintCGDAfterXd         nvarchar(1),
    isPrintWaiterPFD          nvarchar(1),
    isLocalCpPrint            nvarchar(1),
    isCheckOfYingDan          nvarchar(1),
    isOpenUseLock             nvarchar(1),
    isCloseUseLock            nvarchar(1),
    isUseDoorLock             nvarchar(1),
    WarehouseID               nvarchar(32),
    WarehouseName             nvarchar(100),
    CashboxProgram            nvarchar(255),
    ZfPrintName               nvarchar(100),
    CheckPrintName            nvarchar(100),
    ClientShowType            nvarchar(16),
    ServiceEndVoiveFile       nvarchar(255),
    LedType                   nvarchar(32),
    KdBillPrintName           nvarchar(100),
    WaiterOnDutyWavFile       nvarchar(255),
    NullWaiterInfoOnLedTime   numeric(15,2),
    RefurbishInfoOnLedTime    numeric(15,2),
    RefurbishPhoneFrequency   numeric(15,2),
    RefurbishFrequency        numeric(15,2),
    RefurbishWaitorFrequency  numeric(15,2),
    InfoOnLedTime             numeric(15,2),
    PhoneAlertNumber          numeric(15,2),
    NullWaiterRoomSxPl        numeric(15,2),
    WorkWaiterRoomSxPl        numeric(15,2),
    iVoiceRate                numeric(15,2),
    iVoiceVolume              numeric(15,2),
    iVoivePunctuation         numeric(15,2),
    iVoiveTimes               numeric(15,2),
    RefurbishInfoFrequency    int,
    AlertNumber               int,
    WakeMinute                int,
    WaiterStatusShuaXinRate   int,
    OpenRoomOverTimeMuch      int,
    QzfRoomSxPl               int,
    OpenHandSxPl              int,
    TXOrderNoArriveMinute     int,
    PRIMARY KEY (CurPosName, MokuanID)
);

-- table: KF_OpenRoom
-- Room stays (front-desk table). Status IN marks a guest in the room.
CREATE TABLE KF_OpenRoom (
    KTSN        nvarchar(32) NOT NULL PRIMARY KEY,
    GKTSN       nvarchar(32),
    RoomID      nvarchar(16),
    Status      nvarchar(8),
    GuestName   nvarchar(50),
    InDateTime  nvarchar(19),
    OutDateTime nvarchar(19)
);
CREATE INDEX ix_KF_OpenRoom_Status_RoomID ON KF_OpenRoom (Status, RoomID);

-- table: KF_RoomDetail
-- Rooms (front-desk table). Phone is the extension of the room.
CREATE TABLE KF_RoomDetail (
    RoomID   nvarchar(16) NOT NULL PRIMARY KEY,
    Phone    nvarchar(32),
    FloorID  nvarchar(16),
    RoomType nvarchar(32)
);
CREATE INDEX ix_KF_RoomDetail_Phone ON KF_RoomDetail (Phone);

-- table: KF_OPenItem
-- Folio items (front-desk table). The telephone item of a stay has KeMuID TL,
-- Price and XiaoFeiE carry the running sum of its calls. ItemLsh is a
-- millisecond stamp that two programs can share, so OpenItemID is the key.
CREATE TABLE KF_OPenItem (
    OpenItemID      bigint IDENTITY(1,1) NOT NULL PRIMARY KEY,
    GKTSN           nvarchar(32),
    KTSN            nvarchar(32),
    UnitID          nvarchar(32),
    isCheck         nvarchar(1),
    Price           numeric(15,2),
    Number          numeric(15,2),
    HotelID         nvarchar(32),
    RoomID          nvarchar(16),
    KeMuTreeID      nvarchar(32),
    KeMuTreeName    nvarchar(100),
    KeMuID          nvarchar(32),
    ItemCode        nvarchar(32),
    KeMuName        nvarchar(100),
    ItemName        nvarchar(100),
    ItemTypeID      nvarchar(32),
    ItemTypeName    nvarchar(100),
    ItemTypeFlag    nvarchar(16),
    XiaoFeiE        numeric(15,2),
    YiJieE          numeric(15,2),
    LaiYuan         nvarchar(32),
    YSDH            nvarchar(32),
    ZzKTSN          nvarchar(32),
    ZzDateTime      nvarchar(19),
    ZzOperator      nvarchar(50),
    ZzTimes         int,
    isKdPrint       nvarchar(1),
    isNoKd          nvarchar(1),
    Operator        nvarchar(50),
    CreateDateTime  nvarchar(19),
    BanCiName       nvarchar(32),
    BusinessDate    nvarchar(10),
    CheckDateTime   nvarchar(19),
    CurPosName      nvarchar(32),
    isCpPrint       nvarchar(1),
    isCpPrintEd     nvarchar(1),
    isDlPrint       nvarchar(1),
    isDlPrintEd     nvarchar(2),
    ProducePartID   nvarchar(32),
    DlProducePartID nvarchar(32),
    WarehouseID     nvarchar(32),
    isItemOfSet     nvarchar(1),
    ParentItemLsh   nvarchar(32),
    ItemLsh         nvarchar(32),
    SalerCode       nvarchar(32),
    SalerName       nvarchar(50),
    isChoiced       nvarchar(1),
    isAudit         nvarchar(1),
    Auditor         nvarchar(50),
    AuditDate       nvarchar(19),
    Memo            nvarchar(200),
    isTransfer      nvarchar(1),
    isBackup        nvarchar(1),
    isCancel        nvarchar(1),
    KeyOperator     nvarchar(50),
    KeyOperateMemo  nvarchar(200),
    CKSN            nvarchar(32),
    CheckBanCiName  nvarchar(32),
    PrintLsh        nvarchar(32),
    BKTSN           nvarchar(32)
);
CREATE INDEX ix_KF_OPenItem_KTSN_KeMuID ON KF_OPenItem (KTSN, KeMuID);

-- table: KF_JiZhangType
-- Folio charge types (front-desk table). The telephone type is TL.
CREATE TABLE KF_JiZhangType (
    KeMuID     nvarchar(32) NOT NULL PRIMARY KEY,
    KeMuName   nvarchar(100),
    KeMuTreeID nvarchar(32)
);

-- table: CW_CwKm
-- Finance account subjects (front-desk table).
CREATE TABLE CW_CwKm (
    KeMuTreeID nvarchar(32) NOT NULL PRIMARY KEY,
    KeMuName   nvarchar(100)
);

-- table: Rpt_WaiterItemClock
-- Scratch rows of the per-extension summary, emptied and refilled by every
-- run. The report addresses the item columns by position (item j at
-- position j + 1), so no key column may stand before them. 81 item columns
-- serve up to 40 tariff rule names (two per name plus the row total).
CREATE TABLE Rpt_WaiterItemClock (
    WaiterCode    nvarchar(32),
    WaiterName    nvarchar(32),
    Item1ClockZs  numeric(15,2),
    Item2ClockZs  numeric(15,2),
    Item3ClockZs  numeric(15,2),
    Item4ClockZs  numeric(15,2),
    Item5ClockZs  numeric(15,2),
    Item6ClockZs  numeric(15,2),
    Item7ClockZs  numeric(15,2),
    Item8ClockZs  numeric(15,2),
    Item9ClockZs  numeric(15,2),
    Item10ClockZs numeric(15,2),
    Item11ClockZs numeric(15,2),
    Item12ClockZs numeric(15,2),
    Item13ClockZs numeric(15,2),
    Item14ClockZs numeric(15,2),
    Item15ClockZs numeric(15,2),
    Item16ClockZs numeric(15,2),
    Item17ClockZs numeric(15,2),
    Item18ClockZs numeric(15,2),
    Item19ClockZs numeric(15,2),
    Item20ClockZs numeric(15,2),
    Item21ClockZs numeric(15,2),
    Item22ClockZs numeric(15,2),
    Item23ClockZs numeric(15,2),
    Item24ClockZs numeric(15,2),
    Item25ClockZs numeric(15,2),
    Item26ClockZs numeric(15,2),
    Item27ClockZs numeric(15,2),
    Item28ClockZs numeric(15,2),
    Item29ClockZs numeric(15,2),
    Item30ClockZs numeric(15,2),
    Item31ClockZs numeric(15,2),
    Item32ClockZs numeric(15,2),
    Item33ClockZs numeric(15,2),
    Item34ClockZs numeric(15,2),
    Item35ClockZs numeric(15,2),
    Item36ClockZs numeric(15,2),
    Item37ClockZs numeric(15,2),
    Item38ClockZs numeric(15,2),
    Item39ClockZs numeric(15,2),
    Item40ClockZs numeric(15,2),
    Item41ClockZs numeric(15,2),
    Item42ClockZs numeric(15,2),
    Item43ClockZs numeric(15,2),
    Item44ClockZs numeric(15,2),
    Item45ClockZs numeric(15,2),
    Item46ClockZs numeric(15,2),
    Item47ClockZs numeric(15,2),
    Item48ClockZs numeric(15,2),
    Item49ClockZs numeric(15,2),
    Item50ClockZs numeric(15,2),
    Item51ClockZs numeric(15,2),
    Item52ClockZs numeric(15,2),
    Item53ClockZs numeric(15,2),
    Item54ClockZs numeric(15,2),
    Item55ClockZs numeric(15,2),
    Item56ClockZs numeric(15,2),
    Item57ClockZs numeric(15,2),
    Item58ClockZs numeric(15,2),
    Item59ClockZs numeric(15,2),
    Item60ClockZs numeric(15,2),
    Item61ClockZs numeric(15,2),
    Item62ClockZs numeric(15,2),
    Item63ClockZs numeric(15,2),
    Item64ClockZs numeric(15,2),
    Item65ClockZs numeric(15,2),
    Item66ClockZs numeric(15,2),
    Item67ClockZs numeric(15,2),
    Item68ClockZs numeric(15,2),
    Item69ClockZs numeric(15,2),
    Item70ClockZs numeric(15,2),
    Item71ClockZs numeric(15,2),
    Item72ClockZs numeric(15,2),
    Item73ClockZs numeric(15,2),
    Item74ClockZs numeric(15,2),
    Item75ClockZs numeric(15,2),
    Item76ClockZs numeric(15,2),
    Item77ClockZs numeric(15,2),
    Item78ClockZs numeric(15,2),
    Item79ClockZs numeric(15,2),
    Item80ClockZs numeric(15,2),
    Item81ClockZs numeric(15,2)
);

-- table: Sys_TelSchemaVersion
-- Version of the telephone schema. The schema runner keeps its one row.
CREATE TABLE Sys_TelSchemaVersion (
    Version int NOT NULL
);

-- table: Tel_HuaDanError
-- Call records the collection service could not cut, rate or post, and
-- records whose posting waits for the end of the front desk's night audit.
-- Each is kept with its reason until it is taken again (morvath retry-failed,
-- or the service itself once the night audit is over). Source says where the
-- record came from: serial, tcp, test or feed. isNightAudit is "y" for a record
-- held back by the night audit, which the service posts by itself once the audit
-- is over. isRetried becomes "y" when the record is taken again, and a record
-- that fails again is kept in a new row.
CREATE TABLE Tel_HuaDanError (
    ErrorID    bigint IDENTITY(1,1) NOT NULL PRIMARY KEY,
    Command    nvarchar(max),
    Reason     nvarchar(max),
    Source     nvarchar(8),
    CreateDate nvarchar(16),
    isNightAudit nvarchar(1) DEFAULT 'n',
    isRetried  nvarchar(1) DEFAULT 'n'
);
CREATE INDEX ix_Tel_HuaDanError_isRetried ON Tel_HuaDanError (isRetried, isNightAudit);
