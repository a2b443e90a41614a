#include "Panes.h"

#include "ReportWindows.h"
#include "RightMain.h"
#include "Tel_FeiLv.h"
#include "Tel_SysConfig.h"

#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

class TFrmPlaceholderPane : public TFrmPub_UntRightMain
{
public:
    TFrmPlaceholderPane(TCY_Dm &dm, const QString &caption, bool inFrame)
        : TFrmPub_UntRightMain(dm)
        , m_inFrame(inFrame)
    {
        setObjectName(QStringLiteral("PlaceholderPane"));
        setWindowTitle(caption);
        btnAdd()->hide();
        btnDel()->hide();
        BtnSave()->hide();
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *title = new QLabel(caption, page);
        QFont f = title->font();
        f.setPointSize(f.pointSize() + 6);
        f.setBold(true);
        title->setFont(f);
        title->setAlignment(Qt::AlignCenter);
        auto *note = new QLabel(QString::fromUtf8("占位窗口: 此功能在本版本中尚未提供。"), page);
        note->setObjectName(QStringLiteral("PlaceholderNote"));
        note->setAlignment(Qt::AlignCenter);
        note->setStyleSheet(QStringLiteral("color: #a00000;"));
        layout->addStretch(1);
        layout->addWidget(title);
        layout->addWidget(note);
        layout->addStretch(2);
        pgc()->addTab(page, caption);
    }

    bool opensInFrame() const override { return m_inFrame; }

private:
    bool m_inFrame;
};

TFrmPub_UntRightMain *MakePlaceholderPane(TCY_Dm &dm, const QString &caption, bool inFrame)
{
    return new TFrmPlaceholderPane(dm, caption, inFrame);
}

PaneFactory PaneFactoryFor(PaneId id)
{
    const auto placeholder = [](const char *caption, bool inFrame) -> PaneFactory {
        const QString c = QString::fromUtf8(caption);
        return [c, inFrame](TCY_Dm &dm) { return MakePlaceholderPane(dm, c, inFrame); };
    };
    switch (id) {
    case PaneId::FeiLv:
        return [](TCY_Dm &dm) { return new TFrmTel_FeiLv(dm); };
    case PaneId::SysConfig:
        return [](TCY_Dm &dm) { return new TFrmTel_SysConfig(dm); };
    // Placeholders until their screens are built.
    case PaneId::LiuShuiHuaDan:
        return placeholder("话单管理", true);
    case PaneId::HuaFeiQingDan:
        return [](TCY_Dm &dm) { return new TFrmRpt_HuaFeiQingDanBaoBiao(dm); };
    case PaneId::AnRiFeiZong:
        return [](TCY_Dm &dm) { return new TFrmHD_AnRiFeiZongBaoBiao(dm); };
    case PaneId::YSHD:
        return [](TCY_Dm &dm) { return new TFrmHD_YSHD(dm); };
    case PaneId::FenJiRiBao:
        return [](TCY_Dm &dm) { return new TFrmRpt_FenJIRiBaoBiao(dm); };
    }
    return {};
}
