-- table: Tel_Config
-- PBX and port configuration of the installation, one row created by the
-- configuration screen of the workstation. ConfigID only identifies that row.
CREATE TABLE Tel_Config (
    ConfigID     INTEGER PRIMARY KEY AUTOINCREMENT,
    HotelNm      varchar(100),
    PBXfst       varchar(32),
    PBXsec       varchar(32),
    ComNumber    varchar(16),
    ListenPort   INTEGER,
    BaudRate     INTEGER,
    JianYWei     INTEGER,
    ShuJWei      INTEGER,
    TingZWei     INTEGER,
    ComReceiveCs INTEGER,
    QuWeiFs      varchar(2),
    ConComNumber varchar(16),
    ConBaudRate  INTEGER,
    ConJianYWei  INTEGER,
    ConShuJWei   INTEGER,
    ConTingZWei  INTEGER,
    HuaDanPath   varchar(255),
    XieY         varchar(1),
    DTRState     varchar(1),
    RTSState     varchar(1),
    FuWuFeiType  varchar(1),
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
    PBXfst     varchar(32) NOT NULL PRIMARY KEY,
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
    FenGeFu    varchar(1),
    isFenGeFu  varchar(1),
    isBackup   varchar(2),
    isTransfer varchar(2),
    TimeFormat varchar(32),
    TimeIsEnd  varchar(1),
    DurationFormat varchar(16),
    CsvQuoted  varchar(1),
    SkipLines  numeric(15,2),
    FilterField numeric(15,2),
    FilterLen  numeric(15,2),
    FilterOp   varchar(2),
    FilterValue varchar(64)
);

-- table: Tel_FeiLv
-- Tariff rules, keyed by carrier and rule name. The default rule (its name is
-- fixed by the rating code) prices every call that no other rule matches.
-- TelCode holds only digits, hash and star, so plain varchar is enough.
CREATE TABLE Tel_FeiLv (
    GsId        varchar(1) NOT NULL,
    RuleName    varchar(32) NOT NULL,
    TelTouC     numeric(15,0),
    TelManner   varchar(1),
    TelCode     varchar(8000),
    Feil1       numeric(15,2),
    Times1      numeric(15,0),
    Feil2       numeric(15,2),
    Times2      numeric(15,0),
    isYouF      varchar(1),
    YouFBegTime varchar(8),
    YouFEndTime varchar(8),
    YouFType    varchar(1),
    Feil3       numeric(15,2),
    Times3      numeric(15,0),
    Feil4       numeric(15,2),
    Times4      numeric(15,0),
    FuWuFeil    numeric(15,2),
    FuWuFeiZuiD numeric(15,2),
    FuJiaFei    numeric(15,2),
    TelMemo     varchar(200),
    PRIMARY KEY (GsId, RuleName)
);

-- table: Tel_ZkFeiLv
-- Time-of-day discounts by weekday (1 is Sunday) or by date, four windows each.
-- Nothing in a row identifies it, so ZkFeiLvID does.
-- ZkDate is text in the form yyyy-mm-dd.
CREATE TABLE Tel_ZkFeiLv (
    ZkFeiLvID INTEGER PRIMARY KEY AUTOINCREMENT,
    GsId      varchar(1),
    TelType   varchar(1),
    ZkWeek    varchar(1),
    ZkDate    varchar(10),
    BegTime1  varchar(8),
    EndTime1  varchar(8),
    Zkl1      numeric(15,2),
    BegTime2  varchar(8),
    EndTime2  varchar(8),
    Zkl2      numeric(15,2),
    BegTime3  varchar(8),
    EndTime3  varchar(8),
    Zkl3      numeric(15,2),
    BegTime4  varchar(8),
    EndTime4  varchar(8),
    Zkl4      numeric(15,2)
);

-- table: Tel_DxGs
-- Carriers, numbered 1, 2, 3 ... without gaps.
CREATE TABLE Tel_DxGs (
    GsID varchar(1) NOT NULL PRIMARY KEY,
    GsNm varchar(32)
);

-- table: Tel_YsHuaDanTask
-- Raw records received on the serial line, one row per distinct text.
-- CommandHash is the hex SHA-1 of the bytes of the record. The repetition test
-- looks the hash up and then compares Command itself.
-- CreateDate is the local date and time of storing, as text (16 characters).
CREATE TABLE Tel_YsHuaDanTask (
    OpLsh       INTEGER PRIMARY KEY AUTOINCREMENT,
    Command     TEXT,
    CommandHash varchar(40),
    isChuLi     varchar(1) DEFAULT 'n',
    CreateDate  varchar(16),
    iStransfer  varchar(1),
    isBackup    varchar(1)
);
CREATE INDEX ix_Tel_YsHuaDanTask_CommandHash ON Tel_YsHuaDanTask (CommandHash);
CREATE INDEX ix_Tel_YsHuaDanTask_isChuLi ON Tel_YsHuaDanTask (isChuLi);
CREATE INDEX ix_Tel_YsHuaDanTask_CreateDate ON Tel_YsHuaDanTask (CreateDate);

-- table: Tel_LsHuaDan
-- Call journal. A call is journaled once, the six columns of the unique
-- index are what makes two rows the same call. They are NOT NULL with an
-- empty default so that a call without a stay (KTSN empty) is still
-- caught as a repetition on every database.
-- TongHDate is text in the form yyyy-mm-dd.
CREATE TABLE Tel_LsHuaDan (
    HuaDId       varchar(32) NOT NULL PRIMARY KEY,
    KTSN         varchar(32) NOT NULL DEFAULT '',
    FenJHaoM     varchar(32) NOT NULL DEFAULT '',
    DianHHaoM    varchar(32) NOT NULL DEFAULT '',
    TongHLeiXing varchar(32) NOT NULL DEFAULT '',
    TongHDate    varchar(10) NOT NULL,
    TongHTime    varchar(32) NOT NULL DEFAULT '',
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
-- EventTime is text, the date yyyy-mm-dd, one blank and the time of day
-- with seconds, so that text order is time order.
CREATE TABLE Tel_Control (
    ControlID INTEGER PRIMARY KEY AUTOINCREMENT,
    RoomID    varchar(16),
    OpMode    varchar(16),
    EventTime TEXT,
    isChuLi   varchar(1) DEFAULT 'n',
    showorder INTEGER
);
CREATE INDEX ix_Tel_Control_isChuLi_showorder ON Tel_Control (isChuLi, showorder);

-- table: Sys_MaxLsh
-- Daily serial-number counters, one row per code and calendar day.
-- CurLsh is the last number handed out that day.
CREATE TABLE Sys_MaxLsh (
    lshID    varchar(32) NOT NULL PRIMARY KEY,
    LshCode  varchar(20) NOT NULL,
    CurYear  varchar(4) NOT NULL,
    CurMonth varchar(2) NOT NULL,
    CurDay   varchar(2) NOT NULL,
    CurLsh   INTEGER
);
CREATE UNIQUE INDEX ux_Sys_MaxLsh_Day ON Sys_MaxLsh (LshCode, CurYear, CurMonth, CurDay);

-- table: Sys_Account
-- Operators of the hotel suite (front-desk table, read only here).
CREATE TABLE Sys_Account (
    OpLsh       varchar(32) NOT NULL PRIMARY KEY,
    EmployeSN   varchar(32),
    AuditKaHao  varchar(32),
    Password    varchar(128),
    isStop      varchar(1),
    HotelID     varchar(32),
    EmployeName varchar(50),
    ShuRuFa     varchar(100),
    PopWinStyle varchar(100)
);
CREATE INDEX ix_Sys_Account_EmployeSN ON Sys_Account (EmployeSN);
CREATE INDEX ix_Sys_Account_AuditKaHao ON Sys_Account (AuditKaHao);

-- table: HR_Corp
-- Hotels (front-desk table).
CREATE TABLE HR_Corp (
    HotelID      varchar(32) NOT NULL PRIMARY KEY,
    HotelName    varchar(100),
    HotelHpCode  varchar(32),
    HotelAddress varchar(200),
    HotelTel     varchar(32)
);

-- table: Sys_Popedom
-- Operator rights per module (front-desk table). The collection service is
-- module 2.
CREATE TABLE Sys_Popedom (
    OpLsh      varchar(32) NOT NULL,
    ModuleID   INTEGER NOT NULL,
    isTransfer varchar(1),
    isBackup   varchar(1),
    PRIMARY KEY (OpLsh, ModuleID)
);

-- table: Sys_System
-- Hotel system settings of the suite (front-desk table). The first row is used.
CREATE TABLE Sys_System (
    HotelID      varchar(32) NOT NULL,
    MokuanID     varchar(16) NOT NULL,
    HotelName    varchar(100),
    isEncryptPwd varchar(1),
    PRIMARY KEY (HotelID, MokuanID)
);

-- table: CY_Config
-- Hotel-wide configuration, one row per module. The row KF is used.
-- ZzcBindItemName holds the business date, ZzcBindItemFlag the shift, and
-- isWaiMaiTc is K while the night audit posts room rent.
CREATE TABLE CY_Config (
    MokuanID        varchar(16) NOT NULL PRIMARY KEY,
    DayStartTime    varchar(8),
    ZzcBindItemName varchar(32),
    ZzcBindItemFlag varchar(32),
    isWaiMaiTc      varchar(1),
    SoftLogoImg     BLOB,
    SoftCoverImg    BLOB
);

-- table: CY_LocalConfig
-- Per-workstation configuration of the hotel suite, one row per workstation
-- and module. The billing workstation creates its KF row and reads nothing
-- back, the columns serve the other programs of the suite.
CREATE TABLE CY_LocalConfig (
    CurPosName                varchar(32) NOT NULL,
    MokuanID                  varchar(16) NOT NULL,
    BuyItemWinStyle           varchar(100),
    CheckOutWinStyle          varchar(100),
    isAuditMode               varchar(16),
    KeyOperatorAuditMode      varchar(16),
    ReportFormat              varchar(16),
    ClientShowCom             varchar(16),
    iSpeechType               varchar(16),
    WaiterOnDutyWavFormat     varchar(16),
    KFClickEvent              varchar(16),
    isEnterNumberInput        varchar(1),
    isAutoClear               varchar(1),
    isExitAfterCheck          varchar(1),
    isYinDanVisible           varchar(1),
    isShowAllEmp              varchar(1),
    isLeaveHandBrand          varchar(1),
    isClientServiceHint       varchar(1),
    isCheckItemOrder          varchar(1),
    isServiceEndHint          varchar(1),
    isHideWaiterNoTimeRecord  varchar(1),
    isAutoConfimWaiter        varchar(1),
    isPrtCGDAfterChangeWaiter varchar(1),
    isClickRoomStatusShow     varchar(1),
    isAudoOpenRoomStatus      varchar(1),
    isEnevtAwoke              varchar(1),
    isCashbox                 varchar(1),
    isAutoWriteGetMoney       varchar(1),
    isClientShow              varchar(1),
    isTimeAlert               varchar(1),
    isInfoOnComputer          varchar(1),
    isRefurbishInfoOnLedTime  varchar(1),
    isNullWaiterInfoOnLed     varchar(1),
    isAduioCard               varchar(1),
    isPrintToZF               varchar(1),
    isCalItemMoney            varchar(1),
    isServiceEndVoiceHint     varchar(1),
    isLocalVoice              varchar(1),
    isInfoOnLed               varchar(1),
    isPhoneHint               varchar(1),
    isWaiterOnDutyWav         varchar(1),
    isAutoWriteSaler          varchar(1),
    isOpenRoomCalTime         varchar(1),
    isPrintCGDAfterXd         varchar(1),
    isPrintWaiterPFD          varchar(1),
    isLocalCpPrint            varchar(1),
    isCheckOfYingDan          varchar(1),
    isOpenUseLock             varchar(1),
    isCloseUseLock            varchar(1),
    isUseDoorLock             varchar(1),
    WarehouseID               varchar(32),
    WarehouseName             varchar(100),
    CashboxProgram            varchar(255),
    ZfPrintName               varchar(100),
    CheckPrintName            varchar(100),
    ClientShowType            varchar(16),
    ServiceEndVoiveFile       varchar(255),
    LedType                   varchar(32),
    KdBillPrintName           varchar(100),
    WaiterOnDutyWavFile       varchar(255),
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
    RefurbishInfoFrequency    INTEGER,
    AlertNumber               INTEGER,
    WakeMinute                INTEGER,
    WaiterStatusShuaXinRate   INTEGER,
    OpenRoomOverTimeMuch      INTEGER,
    QzfRoomSxPl               INTEGER,
    OpenHandSxPl              INTEGER,
    TXOrderNoArriveMinute     INTEGER,
    PRIMARY KEY (CurPosName, MokuanID)
);

-- table: KF_OpenRoom
-- Room stays (front-desk table). Status IN marks a guest in the room.
CREATE TABLE KF_OpenRoom (
    KTSN        varchar(32) NOT NULL PRIMARY KEY,
    GKTSN       varchar(32),
    RoomID      varchar(16),
    Status      varchar(8),
    GuestName   varchar(50),
    InDateTime  varchar(19),
    OutDateTime varchar(19)
);
CREATE INDEX ix_KF_OpenRoom_Status_RoomID ON KF_OpenRoom (Status, RoomID);

-- table: KF_RoomDetail
-- Rooms (front-desk table). Phone is the extension of the room.
CREATE TABLE KF_RoomDetail (
    RoomID   varchar(16) NOT NULL PRIMARY KEY,
    Phone    varchar(32),
    FloorID  varchar(16),
    RoomType varchar(32)
);
CREATE INDEX ix_KF_RoomDetail_Phone ON KF_RoomDetail (Phone);

-- table: KF_OPenItem
-- Folio items (front-desk table). The telephone item of a stay has KeMuID TL,
-- Price and XiaoFeiE carry the running sum of its calls. ItemLsh is a
-- millisecond stamp that two programs can share, so OpenItemID is the key.
CREATE TABLE KF_OPenItem (
    OpenItemID      INTEGER PRIMARY KEY AUTOINCREMENT,
    GKTSN           varchar(32),
    KTSN            varchar(32),
    UnitID          varchar(32),
    isCheck         varchar(1),
    Price           numeric(15,2),
    Number          numeric(15,2),
    HotelID         varchar(32),
    RoomID          varchar(16),
    KeMuTreeID      varchar(32),
    KeMuTreeName    varchar(100),
    KeMuID          varchar(32),
    ItemCode        varchar(32),
    KeMuName        varchar(100),
    ItemName        varchar(100),
    ItemTypeID      varchar(32),
    ItemTypeName    varchar(100),
    ItemTypeFlag    varchar(16),
    XiaoFeiE        numeric(15,2),
    YiJieE          numeric(15,2),
    LaiYuan         varchar(32),
    YSDH            varchar(32),
    ZzKTSN          varchar(32),
    ZzDateTime      varchar(19),
    ZzOperator      varchar(50),
    ZzTimes         INTEGER,
    isKdPrint       varchar(1),
    isNoKd          varchar(1),
    Operator        varchar(50),
    CreateDateTime  varchar(19),
    BanCiName       varchar(32),
    BusinessDate    varchar(10),
    CheckDateTime   varchar(19),
    CurPosName      varchar(32),
    isCpPrint       varchar(1),
    isCpPrintEd     varchar(1),
    isDlPrint       varchar(1),
    isDlPrintEd     varchar(2),
    ProducePartID   varchar(32),
    DlProducePartID varchar(32),
    WarehouseID     varchar(32),
    isItemOfSet     varchar(1),
    ParentItemLsh   varchar(32),
    ItemLsh         varchar(32),
    SalerCode       varchar(32),
    SalerName       varchar(50),
    isChoiced       varchar(1),
    isAudit         varchar(1),
    Auditor         varchar(50),
    AuditDate       varchar(19),
    Memo            varchar(200),
    isTransfer      varchar(1),
    isBackup        varchar(1),
    isCancel        varchar(1),
    KeyOperator     varchar(50),
    KeyOperateMemo  varchar(200),
    CKSN            varchar(32),
    CheckBanCiName  varchar(32),
    PrintLsh        varchar(32),
    BKTSN           varchar(32)
);
CREATE INDEX ix_KF_OPenItem_KTSN_KeMuID ON KF_OPenItem (KTSN, KeMuID);

-- table: KF_JiZhangType
-- Folio charge types (front-desk table). The telephone type is TL.
CREATE TABLE KF_JiZhangType (
    KeMuID     varchar(32) NOT NULL PRIMARY KEY,
    KeMuName   varchar(100),
    KeMuTreeID varchar(32)
);

-- table: CW_CwKm
-- Finance account subjects (front-desk table).
CREATE TABLE CW_CwKm (
    KeMuTreeID varchar(32) NOT NULL PRIMARY KEY,
    KeMuName   varchar(100)
);

-- table: Rpt_WaiterItemClock
-- Scratch rows of the per-extension summary, emptied and refilled by every
-- run. The report addresses the item columns by position (item j at
-- position j + 1), so no key column may stand before them. 81 item columns
-- serve up to 40 tariff rule names (two per name plus the row total).
CREATE TABLE Rpt_WaiterItemClock (
    WaiterCode    varchar(32),
    WaiterName    varchar(32),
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
    Version INTEGER NOT NULL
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
    ErrorID    INTEGER PRIMARY KEY AUTOINCREMENT,
    Command    TEXT,
    Reason     TEXT,
    Source     varchar(8),
    CreateDate varchar(16),
    isNightAudit varchar(1) DEFAULT 'n',
    isRetried  varchar(1) DEFAULT 'n'
);
CREATE INDEX ix_Tel_HuaDanError_isRetried ON Tel_HuaDanError (isRetried, isNightAudit);
