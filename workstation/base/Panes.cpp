/*
 * Maps each PaneId to a factory that builds that pane's window on the data module it is given.
 * Each call of a factory creates a new window with new and keeps no reference to it.
 */
#include "Panes.h"

#include "AlertWindows.h"
#include "AuditWindow.h"
#include "ReportWindows.h"
#include "RightMain.h"
#include "Tel_FeiLv.h"
#include "Tel_SysConfig.h"
#include "Tel_LiuShuiHuaDan.h"


PaneFactory PaneFactoryFor(PaneId id)
{
    switch (id) {
    case PaneId::FeiLv:
        return [](TCY_Dm &dm) { return new TFrmTel_FeiLv(dm); };
    case PaneId::SysConfig:
        return [](TCY_Dm &dm) { return new TFrmTel_SysConfig(dm); };
    case PaneId::LiuShuiHuaDan:
        return [](TCY_Dm &dm) { return new TFrmTel_LiuShuiHuaDan(dm); };
    case PaneId::HuaFeiQingDan:
        return [](TCY_Dm &dm) { return new TFrmRpt_HuaFeiQingDanBaoBiao(dm); };
    case PaneId::AnRiFeiZong:
        return [](TCY_Dm &dm) { return new TFrmHD_AnRiFeiZongBaoBiao(dm); };
    case PaneId::YSHD:
        return [](TCY_Dm &dm) { return new TFrmHD_YSHD(dm); };
    case PaneId::FenJiRiBao:
        return [](TCY_Dm &dm) { return new TFrmRpt_FenJIRiBaoBiao(dm); };
    case PaneId::AuditLog:
        return [](TCY_Dm &dm) { return new TFrmAuditLog(dm); };
    case PaneId::Alerts:
        return [](TCY_Dm &dm) { return new TFrmAlerts(dm); };
    }
    // An empty function for a value outside the enum; calling it throws std::bad_function_call.
    return {};
}
