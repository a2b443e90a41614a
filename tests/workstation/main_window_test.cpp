// The main window: what it shows, how panes replace each other and report windows stay.

#include "ModalCatcher.h"
#include "Panes.h"
#include "RecordModel.h"
#include "RightMain.h"
#include "SignIn.h"
#include "TelJIFeiMain.h"
#include "Tel_FeiLv.h"
#include "WorkstationFixture.h"
#include "db/SqlQuery.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Encodes a 60×30 solid image as JPEG bytes, for storing in the picture columns.
QByteArray jpeg(QColor colour)
{
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Two passes are needed because deleting a window during the first pass can post further deferred
// deletes, which the second pass then runs.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The report windows open over the main window.
QList<TFrmPub_UntRightMain *> reportWindows(const QWidget &main)
{
    QList<TFrmPub_UntRightMain *> reports;
    // Only visible top-level windows among the direct children count, so panes inside the frame
    // are left out.
    for (TFrmPub_UntRightMain *w : main.findChildren<TFrmPub_UntRightMain *>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() && w->isVisible())
            reports << w;
    }
    return reports;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WorkstationFixture> m_ws;

    // Writes both pictures into the KF row of CY_Config, then reloads the configuration so the
    // next main window reads them.
    void setPictures(const QVariant &logo, const QVariant &cover)
    {
        SqlQuery q(m_ws->db(), QStringLiteral("UPDATE CY_Config SET SoftLogoImg = ?, SoftCoverImg = ? WHERE MokuanID = ?"),
                   QStringLiteral("test"));
        q.add(logo).add(cover).add(QStringLiteral("KF")).exec();
        m_ws->dm().openSys_Config();
    }

private slots:
    void init()
    {
        // Each test gets a fresh SQLite fixture signed in as 1002. value() throws if the sign-in
        // fails.
        m_ws = std::make_unique<WorkstationFixture>(DbType::Sqlite);
        m_ws->dm().qryLogin = AutoSignIn(m_ws->db(), QStringLiteral("1002"), QStringLiteral("1002")).value();
    }
    void cleanup()
    {
        // Deferred deletes run first, so no window outlives the fixture's data module.
        flushDeletes();
        m_ws.reset();
    }

    void showsHotelOperatorAndTools()
    {
        // The logo is a valid JPEG; the cover holds bytes that do not decode as an image.
        setPictures(jpeg(Qt::red), QByteArray("no picture"));
        QPointer<TFrmTelJIFeiMain> main = new TFrmTelJIFeiMain(m_ws->dm());
        // Until the window is shown, no pane can open and OpenPane is ignored.
        QVERIFY(!main->paneReady());
        main->OpenPane(PaneId::FeiLv); // not shown yet: nothing opens
        QVERIFY(main->mdiArea()->subWindowList().isEmpty());
        main->show();
        QVERIFY(main->paneReady());
        QCOMPARE(main->windowTitle(), u("酒店程控电话计费"));
        // The hotel name is wrapped in stars with a space on each side.
        QCOMPARE(child<QLabel>(main, "LabelHotelName")->text(), u(" ★ ") + m_ws->dm().hotelName() + u(" ★ "));
        QCOMPARE(child<QLabel>(main, "LabelOperator")->text(), u("夜班经理"));
        QVERIFY(!child<QLabel>(main, "SoftLogoImg")->pixmap().isNull());
        QVERIFY(main->mdiArea()->cover().isNull()); // a cover that does not decode is ignored

        QStringList tools;
        for (QAction *a : child<QToolBar>(main, "TopToolBar")->actions())
            tools << (a->isSeparator() ? QStringLiteral("|") : a->text());
        QCOMPARE(tools, (QStringList{u("计费规则"), u("|"), u("话单管理"), u("|"), u("查询报表"), u("|"), u("系统设置"), u("|"), u("退出")}));
        // Bold 12-pixel captions beside their pictures; a key for each, shown in its tool tip.
        const struct
        {
            const char *button;
            const char *tip;
        } keys[] = {{"btnYXFX", "计费规则 (Alt+1)"}, {"btnChaXun", "话单管理 (Alt+2)"}, {"btnChaXunGL", "查询报表 (Alt+3)"},
                    {"btnMainHlp", "系统设置 (Alt+4)"}, {"btnExit", "退出 (Esc)"}};
        for (const auto &k : keys) {
            auto *b = child<QToolButton>(main, k.button);
            QVERIFY(!b->icon().isNull());
            QVERIFY2(b->font().bold(), k.button);
            QCOMPARE(b->font().pixelSize(), 12);
            QCOMPARE(b->toolTip(), u(k.tip));
        }
        QStringList reports;
        for (QAction *a : main->KqPopMenu()->actions())
            reports << a->text();
        QCOMPARE(reports, (QStringList{u("话费清单"), u("按日汇总"), u("原始话单"), u("分机汇总"), u("审计记录"), u("话费警报")}));

        // Esc ends the program; Enter does nothing.
        QTest::keyClick(main, Qt::Key_Return);
        QVERIFY(main->isVisible());
        QTest::keyClick(main, Qt::Key_Escape);
        flushDeletes();
        QVERIFY(!main);
    }

    void nullPicturesLeaveTheFrameTeal()
    {
        // A null QByteArray variant stores NULL for the logo; the cover is a valid blue JPEG.
        setPictures(QVariant(QMetaType::fromType<QByteArray>()), jpeg(Qt::blue));
        TFrmTelJIFeiMain *main = new TFrmTelJIFeiMain(m_ws->dm());
        main->show();
        QVERIFY(child<QLabel>(main, "SoftLogoImg")->pixmap().isNull());
        QVERIFY(!main->mdiArea()->cover().isNull());
        delete main;
    }

    void panesReplaceEachOtherAndReportsStay()
    {
        QPointer<TFrmTelJIFeiMain> main = new TFrmTelJIFeiMain(m_ws->dm());
        main->resize(1024, 741);
        main->show();
        TCoverArea *frame = main->mdiArea();

        // The tariff pane opens maximised as the only subwindow.
        child<QToolButton>(main, "btnYXFX")->click();
        QCOMPARE(frame->subWindowList().size(), 1);
        QPointer<QWidget> tariff = frame->subWindowList().first()->widget();
        QVERIFY(qobject_cast<TFrmTel_FeiLv *>(tariff));
        QVERIFY(frame->subWindowList().first()->isMaximized());

        // A report closes the pane and opens on its own.
        main->KqPopMenu()->actions().at(0)->trigger();
        flushDeletes();
        QVERIFY(!tariff);
        QVERIFY(frame->subWindowList().isEmpty());
        QCOMPARE(reportWindows(*main).size(), 1);
        QPointer<TFrmPub_UntRightMain> report = reportWindows(*main).first();
        QCOMPARE(report->windowTitle(), u("话费清单报表"));
        QVERIFY(report->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(report->isMaximized());

        // The journal opens in the frame; the report stays. The same report twice gives two.
        child<QToolButton>(main, "btnChaXun")->click();
        QCOMPARE(frame->subWindowList().size(), 1);
        QCOMPARE(frame->subWindowList().first()->widget()->windowTitle(), u("话单管理"));
        QVERIFY(report);
        // Triggering the same report again opens a second window.
        main->KqPopMenu()->actions().at(0)->trigger();
        flushDeletes();
        QCOMPARE(reportWindows(*main).size(), 2);
        QVERIFY(frame->subWindowList().isEmpty());

        child<QToolButton>(main, "btnMainHlp")->click();
        QCOMPARE(frame->subWindowList().size(), 1);
        // Only frame panes close; both report windows stay.
        main->CloseAllPanes();
        QVERIFY(frame->subWindowList().isEmpty());
        QCOMPARE(reportWindows(*main).size(), 2);

        // A pane closed by its own exit button takes its frame with it.
        child<QToolButton>(main, "btnYXFX")->click();
        // The cast assumes every pane in the frame is a TFrmPub_UntRightMain.
        auto *pane = static_cast<TFrmPub_UntRightMain *>(frame->subWindowList().first()->widget());
        pane->BtnExit()->click();
        flushDeletes();
        QVERIFY(frame->subWindowList().isEmpty());

        // The report windows close with their own button.
        report->BtnExit()->click();
        flushDeletes();
        QVERIFY(!report);
        QCOMPARE(reportWindows(*main).size(), 1);
        delete main;
    }

    void failedPaneLeavesTheWindowUsable()
    {
        // The window lives on the stack, so it must not delete itself when it closes.
        TFrmTelJIFeiMain main(m_ws->dm());
        main.setAttribute(Qt::WA_DeleteOnClose, false);
        main.show();
        // The factory throws, as a pane that fails to build would. The window must stay ready and
        // empty, and the next pane opens normally.
        main.OpenPane([](TCY_Dm &) -> TFrmPub_UntRightMain * { throw std::runtime_error("no such table"); });
        QVERIFY(main.paneReady());
        QVERIFY(main.mdiArea()->subWindowList().isEmpty());
        main.OpenPane(PaneId::FeiLv);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    }

    void keysOpenPanesAndEscapeStepsBack()
    {
        TFrmTelJIFeiMain main(m_ws->dm());
        main.setAttribute(Qt::WA_DeleteOnClose, false);
        main.show();
        // Alt shortcuts reach the window only once it is active.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_1, Qt::AltModifier);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        QVERIFY(qobject_cast<TFrmTel_FeiLv *>(main.mdiArea()->subWindowList().first()->widget()));

        // The report menu opens under its button, on its first entry.
        QTest::keyClick(&main, Qt::Key_3, Qt::AltModifier);
        // The menu pops up through the event loop, so the check polls until it holds or times out.
        QTRY_VERIFY(main.KqPopMenu()->isVisible());
        QCOMPARE(main.KqPopMenu()->activeAction(), main.KqPopMenu()->actions().constFirst());
        main.KqPopMenu()->hide();

        // Esc in a pane is its 退出: the pane closes, the program stays.
        QWidget *pane = main.mdiArea()->subWindowList().first()->widget();
        // The key goes to the focused widget, if there is one, where Esc is handled.
        QTest::keyClick(pane->focusWidget() ? pane->focusWidget() : pane, Qt::Key_Escape);
        QTRY_VERIFY(main.mdiArea()->subWindowList().isEmpty());
        flushDeletes();
        QVERIFY(main.isVisible());
    }

    void aPaneWithUnsavedChangesIsAskedBeforeItGoes()
    {
        QPointer<TFrmTelJIFeiMain> main = new TFrmTelJIFeiMain(m_ws->dm());
        main->show();
        main->OpenPane(PaneId::FeiLv);
        auto *tariffs = qobject_cast<TFrmTel_FeiLv *>(main->mdiArea()->subWindowList().first()->widget());
        // Leaves an unsaved new carrier row pending on the carriers page.
        tariffs->pgc()->setCurrentIndex(TFrmTel_FeiLv::CarriersPage);
        tariffs->btnAddClick();
        TRecordModel *carriers = tariffs->carriersModel();
        carriers->setData(carriers->index(carriers->pendingRow(), 1), u("中国铁通"));

        // Keeping the changes keeps the pane, and the program.
        for (const bool exit : {false, true}) {
            QuestionAnswer keep(QMessageBox::No);
            if (exit)
                child<QToolButton>(main, "btnExit")->click();
            else
                main->OpenPane(PaneId::LiuShuiHuaDan);
            flushDeletes();
            QVERIFY(keep.asked());
            QVERIFY(main && main->isVisible());
            QCOMPARE(main->mdiArea()->subWindowList().size(), 1);
            QCOMPARE(main->mdiArea()->subWindowList().first()->widget(), tariffs);
            QVERIFY(main->paneReady());
        }
        // Answering Yes drops the changes, and the journal replaces the tariff pane.
        QuestionAnswer drop(QMessageBox::Yes);
        main->OpenPane(PaneId::LiuShuiHuaDan);
        flushDeletes();
        QVERIFY(drop.asked());
        QCOMPARE(main->mdiArea()->subWindowList().first()->widget()->windowTitle(), u("话单管理"));
        delete main;
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
