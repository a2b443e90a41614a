#include "Panes.h"

#include "RightMain.h"
#include "Tel_FeiLv.h"
#include "Tel_LiuShuiHuaDan.h"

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
    case PaneId::LiuShuiHuaDan:
        return [](TCY_Dm &dm) { return new TFrmTel_LiuShuiHuaDan(dm); };
    // Placeholders until their screens are built.
    case PaneId::SysConfig:
        return placeholder("系统设置", true);
    case PaneId::HuaFeiQingDan:
        return placeholder("话费清单报表", false);
    case PaneId::AnRiFeiZong:
        return placeholder("按日汇总报表", false);
    case PaneId::YSHD:
        return placeholder("原始话单", false);
    case PaneId::FenJiRiBao:
        return placeholder("分机汇总", false);
    }
    return {};
}
