#pragma once

#include <QString>

#include <functional>

class QWidget;
class TCY_Dm;
class TFrmPub_UntRightMain;

// The function windows of the main window's tool bar and report menu.
enum class PaneId {
    FeiLv,          // tariff rules, discounts and carriers
    LiuShuiHuaDan,  // call journal
    SysConfig,      // system and PBX configuration
    HuaFeiQingDan,  // report: call fee list
    AnRiFeiZong,    // report: daily summary
    YSHD,           // report: raw call records
    FenJiRiBao,     // report: per-extension summary
    AuditLog,       // the audit trail of changes
    Alerts,         // the alerts raised on posted calls
};

using PaneFactory = std::function<TFrmPub_UntRightMain *(TCY_Dm &dm)>;

// The window class that OpenPane creates for each entry.
PaneFactory PaneFactoryFor(PaneId id);
