// Opens every window of the workstation on a demo database under a real X server, saves a
// picture of the screen for each and reports controls whose text does not fit and the tab
// order of the dialogs. A look for people, not a test.
//   Xvfb :99 -screen 0 1024x768x24 &  DISPLAY=:99 tollvane_look /tmp/look

#include "ChineseTexts.h"
#include "DataGrid.h"
#include "Notes.h"
#include "TariffWidgets.h"
#include "RecordModel.h"
#include "RightMain.h"
#include "SignIn.h"
#include "SignInDialog.h"
#include "TelFeiLvDetail.h"
#include "TelJIFeiMain.h"
#include "TelZkFeiLvDetail.h"
#include "Tel_FeiLv.h"
#include "JournalModel.h"
#include "TelHuaDanDetail.h"
#include "Tel_LiuShuiHuaDan.h"
#include "db/Rows.h"
#include "WorkstationFixture.h"
#include "db/DbError.h"
#include "db/SqlQuery.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QDir>
#include <QGroupBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>

namespace {

// Folder the pictures go to, set once in main from the first argument or the current directory
// before the first shot.
QString g_dir;

// Runs the event loop twenty times with a 20 ms pause each, about 400 ms in all, so layouts,
// repaints and short timers have run before a window is measured or photographed.
void settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// Grabs window 0, which is the whole primary screen rather than one widget, so menus and boxes
// opened on top are in the picture. It saves the picture as name plus .png in g_dir and prints the
// path, so the run lists what it wrote.
void shoot(const char *name)
{
    settle();
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString path = QDir(g_dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    screen.save(path);
    std::printf("%s\n", qPrintable(path));
}

// Labels and buttons whose text is wider than the room they have, and windows off the screen.
void checkFit(const QWidget *window, const char *name)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The frame geometry counts the title bar and borders, and contains() needs the whole
    // rectangle inside, so a window one pixel past the edge is reported.
    if (!screen.contains(window->frameGeometry()))
        std::printf("  %s: window %dx%d+%d+%d leaves the screen\n", name, window->frameGeometry().width(), window->frameGeometry().height(),
                    window->frameGeometry().x(), window->frameGeometry().y());
    for (const QLabel *l : window->findChildren<QLabel *>()) {
        // Word-wrapping labels grow in height instead of being cut, and empty or picture labels
        // have no text width to measure, so none of them is checked.
        if (!l->isVisible() || l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull())
            continue;
        // Compares the width the text needs in the label's own font with the room inside its
        // margins: a text 130 pixels wide in a 100-pixel contents rectangle prints "(130 > 100)".
        if (l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width())
            std::printf("  %s: label \"%s\" cut off (%d > %d)\n", name, qPrintable(l->text()), l->fontMetrics().horizontalAdvance(l->text()),
                        l->contentsRect().width());
    }
    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        // The size hint includes icon and padding, so a button is reported once it is narrower
        // than the width it asks for, not only when letters are lost.
        if (b->width() < b->sizeHint().width())
            std::printf("  %s: button \"%s\" narrower than its text (%d < %d)\n", name, qPrintable(b->text()), b->width(),
                        b->sizeHint().width());
    }
}

// Walks the focus chain from the widget after the window until it comes back round, stopping after
// 80 steps so a chain that never returns still ends. Only widgets a Tab press can reach in this
// window are printed, by object name or, when that is empty, by class name.
void printTabOrder(QWidget *window, const char *name)
{
    std::printf("  %s tab order:", name);
    QWidget *start = window;
    QWidget *w = start->nextInFocusChain();
    int n = 0;
    while (w != start && n < 80) {
        // The chain can pass through widgets of other top-level windows, which the window() ==
        // window test leaves out.
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->window() == window)
            std::printf(" %s", qPrintable(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()));
        w = w->nextInFocusChain();
        ++n;
    }
    std::printf("\n");
}

// Shoots the next modal window once it is up (after what prepare does to it), then closes it.
void shootModal(const char *name, const std::function<void(QWidget *)> &prepare = {})
{
    // The timer is armed before the call that opens the modal, because exec() blocks and the ticks
    // then run inside the modal's own event loop. It lives on the heap and deletes itself, since
    // this function returns long before the modal appears.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, name, prepare] {
        QWidget *modal = QApplication::activeModalWidget();
        // Nothing modal is up yet, so the lambda waits for the next tick, 100 ms later.
        if (!modal || !modal->isVisible())
            return;
        // Stopped before shoot, whose settle runs events for about 400 ms and would otherwise let
        // the timer fire again and photograph the same modal twice.
        poll->stop();
        poll->deleteLater();
        if (prepare)
            prepare(modal);
        shoot(name);
        // QMessageBox is a QDialog too, so it has to be tested first. done(0) ends a box's loop,
        // other dialogs are rejected and plain modal widgets closed, and each of these lets the
        // blocking call return.
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            box->done(0);
        else if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    poll->start(100);
}

// Paints a diagonal gradient with bold white text in the middle and returns it as JPEG bytes. The
// font size is min(h / 3, w / 12) pixels: 101x44 gives min(14, 8) = 8, and 1024x700 gives min(233,
// 85) = 85.
QByteArray picture(int w, int h, QColor from, QColor to, const QString &text)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(std::min(h / 3, w / 12));
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    UseChineseTexts();
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    QDir().mkpath(g_dir);

    WorkstationFixture ws(DbType::Sqlite);
    // Puts a small picture and a screen-sized picture into the KF config row, so windows that show
    // them have something to draw. The three add() calls bind in placeholder order: logo, cover,
    // module.
    SqlQuery pictures(ws.db(), QStringLiteral("UPDATE CY_Config SET SoftLogoImg = ?, SoftCoverImg = ? WHERE MokuanID = ?"),
                      QStringLiteral("look"));
    pictures.add(picture(101, 44, QColor(0x8c, 0x1c, 0x1c), QColor(0xd4, 0xa0, 0x17), QStringLiteral("JW")))
        .add(picture(1024, 700, QColor(0x0b, 0x3d, 0x5c), QColor(0x4f, 0x9d, 0xa6), u("金湾假日酒店")))
        .add(QStringLiteral("KF"))
        .exec();
    ws.dm().openSys_Config();
    // value() takes the signed-in operator's record out of the result; qryLogin is changed and
    // restored around the skinned dialog below.
    ws.dm().qryLogin = AutoSignIn(ws.db(), QStringLiteral("1001"), QStringLiteral("1001")).value();
    ws.dm().setProgramDir(QCoreApplication::applicationDirPath());

    // The sign-in dialog of a failed automatic sign-in.
    {
        auto *signIn = new TFrmTollvaneSignIn(ws.db(), QStringLiteral("1001"));
        signIn->show();
        settle();
        checkFit(signIn, "sign-in");
        printTabOrder(signIn, "sign-in");
        shoot("01-sign-in");
        // Deleted before the main window is built, since the whole-screen grab would otherwise
        // show it in every later picture.
        delete signIn;
    }

    auto *main = new TFrmTelJIFeiMain(ws.dm());
    // Closing would otherwise delete the window while main is still used; it is deleted explicitly
    // at the end.
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    main->setGeometry(main->screen()->availableGeometry());
    main->showMaximized();
    settle();
    checkFit(main, "main");
    shoot("02-main");

    // The menu pops up at 20,40 inside the report button, mapped to screen coordinates, where the
    // whole-screen grab catches it. It is hidden again so it does not cover later shots.
    main->KqPopMenu()->popup(main->findChild<QToolButton *>(QStringLiteral("btnChaXunGL"))->mapToGlobal(QPoint(20, 40)));
    shoot("03-report-menu");
    main->KqPopMenu()->hide();

    main->OpenPane(PaneId::FeiLv);
    settle();
    // The cast takes the first sub-window's widget as the tariff pane, which holds while that is
    // the only pane open.
    auto *pane = static_cast<TFrmTel_FeiLv *>(main->mdiArea()->subWindowList().first()->widget());
    // A named rule is selected so the pictures show that row and not whatever row comes first.
    SetCurrentRow(pane->rulesGrid(), pane->rulesModel()->findRow(QStringLiteral("RuleName"), u("国内长途(四位区号)")));
    checkFit(main, "tariff rules");
    shoot("04-tariff-rules");
    pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::DiscountsPage);
    shoot("05-tariff-discounts");
    pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::CarriersPage);
    shoot("06-tariff-carriers");
    // Back on the rules page with the same row selected before the Edit dialog opens on the pane.
    pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::RulesPage);
    SetCurrentRow(pane->rulesGrid(), pane->rulesModel()->findRow(QStringLiteral("RuleName"), u("国内长途(四位区号)")));

    {
        auto *rule = new TFrmTelFeiLvDetail(ws.dm(), pane, DialogMode::Edit, pane);
        rule->show();
        settle();
        checkFit(rule, "rule dialog");
        printTabOrder(rule, "rule dialog");
        shoot("07-rule-dialog");
        rule->close();
    }
    {
        SetCurrentRow(pane->rulesGrid(), pane->rulesModel()->findRow(QStringLiteral("RuleName"), u("缺省计费规则")));
        auto *rule = new TFrmTelFeiLvDetail(ws.dm(), pane, DialogMode::Edit, pane);
        rule->show();
        // No separate settle is needed here because shoot settles itself before grabbing.
        shoot("08-rule-dialog-default-rule");
        rule->close();
    }
    {
        // show() rather than exec(), so the code goes on to the shot; WA_DeleteOnClose frees the
        // box when it closes.
        auto box = new QMessageBox(QMessageBox::Information, u("提示"), u("系统缺省规则,不能删除!"), QMessageBox::Ok, pane);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        shoot("09-default-rule-note");
        box->close();
    }
    {
        pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::DiscountsPage);
        auto *discount = new TFrmTelZkFeiLvDetail(ws.dm(), pane, DialogMode::Edit, pane);
        discount->show();
        settle();
        checkFit(discount, "discount dialog");
        printTabOrder(discount, "discount dialog");
        shoot("10-discount-dialog");
        discount->close();
    }
    {
        // The operator's skin on the pop-up dialogs.
        QSqlRecord skinned = ws.dm().qryLogin;
        // Only the in-memory record changes, and the copy taken above puts it back afterwards so
        // later dialogs are drawn without the skin.
        ws.dm().qryLogin.setValue(QStringLiteral("PopWinStyle"), QStringLiteral("devoir.qss"));
        pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::RulesPage);
        auto *rule = new TFrmTelFeiLvDetail(ws.dm(), pane, DialogMode::Insert, pane);
        rule->show();
        settle();
        checkFit(rule, "skinned rule dialog");
        shoot("11-rule-dialog-skinned");
        rule->close();
        ws.dm().qryLogin = skinned;
    }

    {
        // The print preview of a grid, with its page header and footer.
        pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::RulesPage);
        pane->rulesGrid()->setPageHeader({u("计费规则"), QString()});
        // A stack timer is enough because printPreview() blocks in the preview's loop until the
        // lambda closes it, so poll and seen outlive every tick.
        QTimer poll;
        int seen = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *preview = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<QPrintPreviewDialog *>(w) && w->isVisible())
                    preview = w;
            // Waits until the preview has been seen on five ticks, about 1.5 s at 300 ms, so its
            // pages are laid out before the shot.
            if (!preview || ++seen < 5)
                return;
            poll.stop();
            preview->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
            shoot("14-print-preview");
            preview->close();
        });
        poll.start(300);
        pane->rulesGrid()->printPreview();
    }

    {
        // The export dialog, the refusals and failures, the question before changes go, the
        // calendar of a date field: everything in Chinese.
        pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::RulesPage);
        // Each shootModal arms a poll just before the call that blocks on a modal, pairing every
        // name with the box the next line opens. Arming two in a row would hand both to the same
        // box.
        shootModal("15-export-dialog");
        pane->ExportGrid(pane->rulesGrid());
        shootModal("16-duplicate-rule-note");
        // A duplicate refusal is mapped to its own message; the two calls below without a mapping
        // show the failure box.
        showDbError(pane, DbError(QStringLiteral("adding the tariff rule"), QStringLiteral("UNIQUE constraint failed: Tel_FeiLv.GsId, Tel_FeiLv.RuleName")),
                    {{DbRefusal::Duplicate, u("该电信公司已有同名规则!")}});
        shootModal("17-failure-box");
        showDbError(pane, DbError(QStringLiteral("reading the tariff rules"), QStringLiteral("server closed the connection unexpectedly")));
        // prepare clicks btnDetails, when the box has one, so the shot shows the expanded details.
        shootModal("18-failure-box-details", [](QWidget *modal) {
            if (auto *details = modal->findChild<QAbstractButton *>(QStringLiteral("btnDetails")))
                details->click();
        });
        showDbError(pane, DbError(QStringLiteral("reading the tariff rules"), QStringLiteral("server closed the connection unexpectedly")));
        shootModal("19-unsaved-question");
        ConfirmDropChanges(pane);

        pane->pgc()->setCurrentIndex(TFrmTel_FeiLv::DiscountsPage);
        auto *discount = new TFrmTelZkFeiLvDetail(ws.dm(), pane, DialogMode::Insert, pane);
        discount->show();
        settle();
        auto *date = discount->findChild<TDateField *>(QStringLiteral("EdtZkDate"));
        date->showCalendar();
        shoot("20-date-picker");
        // The calendar's own window is closed before the dialog, so no stray top-level window
        // stays on screen.
        date->calendarWidget()->window()->close();
        discount->close();
    }

    {
        // The call journal with today's calls, its filter box and the call record dialog.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Stay numbers are KT plus today's date plus an extension, so the journal lists these
        // calls as today's.
        const QString stay = QStringLiteral("KT") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        // Builds fourteen calls. Extensions cycle through 8201, 8203 … 8209 by i % 5, so i = 6 is
        // 8203. Start times are (8+i):(3i mod 60):07, so i = 13 gives 21:39:07. Durations are
        // 60(i+1) − 13 seconds, 47 for the first. The charge is 0.5 + 0.2i plus 0.5 service, 3.6
        // in total for i = 13.
        for (int i = 0; i < 14; ++i) {
            const double charge = 0.5 + 0.2 * i, service = 0.5;
            insertRow(ws.db(), u("Tel_LsHuaDan"),
                      {{u("HuaDId"), QStringLiteral("HD%1%2").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))).arg(i + 1, 5, 10, QLatin1Char('0'))},
                       {u("KTSN"), stay + QStringLiteral("%1").arg(201 + 2 * (i % 5))},
                       {u("FenJHaoM"), QStringLiteral("8%1").arg(201 + 2 * (i % 5))},
                       {u("DianHHaoM"), QStringLiteral("0755%1").arg(26880000 + 731 * i)},
                       {u("TongHLeiXing"), u("国内长途(四位区号)")},
                       {u("TongHDate"), today},
                       {u("TongHTime"), QStringLiteral("%1:%2:07").arg(8 + i, 2, 10, QLatin1Char('0')).arg(3 * i % 60, 2, 10, QLatin1Char('0'))},
                       {u("TongHTimeS"), 60 * (i + 1) - 13},
                       {u("HuaFei"), charge},
                       {u("YouFDHuaFei"), 0.0},
                       {u("FuWuFei"), service},
                       {u("FuJiaFei"), 0.0},
                       {u("ZheKou"), 0.0},
                       {u("ZongJinE"), charge + service}},
                      u("look"));
        }
        main->OpenPane(PaneId::LiuShuiHuaDan);
        settle();
        // findChild returns null if the pane did not open, so the filter and record shots are only
        // taken when it did.
        auto *journal = main->findChild<TFrmTel_LiuShuiHuaDan *>();
        shoot("12-journal");
        if (journal) {
            // The filter box this button shows is hidden again before the record dialog so it does
            // not cover it.
            journal->findChild<QToolButton *>(QStringLiteral("SpeedButton1"))->click();
            shoot("12b-journal-filter");
            journal->findBox()->hide();
            auto *dialog = new TFrmTelHuaDanDetail(ws.dm(), journal->journal(), 2, QStringLiteral("mod"), journal);
            dialog->show();
            settle();
            checkFit(dialog, "call record dialog");
            printTabOrder(dialog, "call record dialog");
            shoot("12c-call-record-dialog");
            dialog->close();
            journal->close();
        }
    }
    main->OpenPane(PaneId::HuaFeiQingDan);
    shoot("13-report-placeholder");
    // Deleted while the event loop can still run deferred deletions, which settle processes before
    // main returns.
    delete main;
    settle();
    return 0;
}
