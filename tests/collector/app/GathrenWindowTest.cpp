// The service window under the offscreen platform: stopping and closing only after the
// sign-in dialog accepts an operator with the right to stop the collection service.

#include "untGathren.h"

#include "CardLogo.h"
#include "DemoData.h"
#include "Installation.h"
#include "ModalCatcher.h"
#include "PubDM.h"
#include "TestDb.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Converts a UTF-8 literal, so the Chinese titles, labels and messages below compare equal to the
// text the widgets hold.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Looks up a widget by type and object name. A missing child ends the run with qFatal instead of
// handing back a null pointer, so a renamed widget shows up in the message by name.
template <typename T> T *child(const QWidget &w, const QString &name)
{
    T *c = w.findChild<T *>(name);
    if (!c)
        qFatal("no child %s", qPrintable(name));
    return c;
}

} // namespace

// Each test function gets a new database, service and window from init and loses them in cleanup,
// so no sign-in and no stopped service carries over to the next function.
class GathrenWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_spool;
    std::unique_ptr<TPubDM> m_dm;
    std::unique_ptr<GathrenService> m_service;
    std::unique_ptr<TfrmGathren> m_window;
    // Loopback port the service is told to listen on; init finds it and writes it into Tel_Config
    // before the service starts.
    quint16 m_port = 0;

    // Answers the sign-in dialog when it opens: identifier and password typed on the keypad
    // fields, then OK. A refusal's message is recorded and the dialog left with "退出".
    struct SignInAnswer
    {
        QString identifier;
        QString password;
        QString refusal; // the message box text, when there was one
        // Set once the catcher has seen the dialog, so a test can tell a click that opened nothing
        // from a refused sign-in.
        bool shown = false;
        // Title of the stop and close sign-in; the test line's dialog has another title, passed as
        // the fifth member.
        QString title = QString::fromUtf8("退出审核认证");
    };

    // The returned catcher answers modals while it lives and keeps a reference to answer, so
    // answer must outlive it. Tests hold it across the click that opens the dialog, and scope it
    // in a block where a second answer follows.
    std::unique_ptr<ModalCatcher> answerSignIn(SignInAnswer &answer)
    {
        return std::make_unique<ModalCatcher>([&answer](QWidget *modal) {
            auto *dialog = qobject_cast<TFrmCardLogo *>(modal);
            // QVERIFY and QCOMPARE inside the lambda only return from the lambda; the failure is
            // still recorded, and answer.shown stays false if the modal is not the sign-in dialog.
            QVERIFY(dialog);
            answer.shown = true;
            QCOMPARE(dialog->windowTitle(), answer.title);
            child<QLineEdit>(*dialog, u("EdtCardNo"))->setText(answer.identifier);
            child<QLineEdit>(*dialog, u("EdtPassWord"))->setText(answer.password);
            // A refused operator sees a note; then the operator gives up with "退出".
            auto note = std::make_shared<NoteCatcher>();
            // The note catcher exists before OK is clicked, so it catches the message box the
            // click may open.
            child<QPushButton>(*dialog, u("btnOk"))->click();
            // If the dialog is still visible after OK, the sign-in was not accepted at once: wait
            // up to 5 s for either the note or the dialog closing.
            if (dialog->isVisible()) {
                QTRY_VERIFY_WITH_TIMEOUT(note->caught() || !dialog->isVisible(), 5000);
                // Tests expect this to stay empty after an accepted sign-in.
                answer.refusal = note->note().text;
                // After a refusal the dialog stays open; clicking its exit button lets the click
                // that opened it return.
                if (dialog->isVisible())
                    child<QPushButton>(*dialog, u("BtnExit"))->click();
            }
        });
    }

    // Checks from outside the service whether the port accepts a connection within 2 s, so the
    // test does not rely only on what tcpListening reports.
    bool listening()
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        return probe.waitForConnected(2000);
    }

private slots:
    // Order matters here. The database gets its rows and the listen port before the data module
    // connects, and the service is built on the connected module and the spool directory before
    // the window is built on both.
    void init()
    {
        m_db = std::make_unique<TestDb>(DbType::Sqlite);
        addInstallationRows(m_db->db());
        addDemoData(m_db->db());
        {
            // Listening on port 0 lets the system pick a free port; the server closes at the end
            // of the block so the service can bind the same number.
            QTcpServer free;
            free.listen(QHostAddress::LocalHost, 0);
            m_port = free.serverPort();
        }
        SqlQuery(m_db->db(), u("UPDATE Tel_Config SET ListenPort = :p"), u("fixture")).bind(u(":p"), int(m_port)).exec();
        // Configuration is pointed at the test database's directory before TPubDM is created.
        Config::setConfigDir(m_db->configDir());
        m_dm = std::make_unique<TPubDM>(TPubDM::Variant::Full, TPubDM::ConnectionDialog());
        QVERIFY(m_dm->connectDatabase());
        m_spool = std::make_unique<QTemporaryDir>();
        GathrenService::Options options;
        options.spoolDirectory = m_spool->path();
        m_service = std::make_unique<GathrenService>(*m_dm, options);
        m_window = std::make_unique<TfrmGathren>(*m_service, *m_dm);
        // FormCreate starts the service, so every test begins with it running and accepting
        // connections.
        QCOMPARE(m_window->FormCreate(), GathrenService::Start::Running);
        QVERIFY(m_service->tcpListening());
    }

    // Resets in reverse order of creation. The window holds references to the service and the data
    // module, and the service holds one to the data module, so nothing is destroyed while
    // something still refers to it.
    void cleanup()
    {
        m_window.reset();
        m_service.reset();
        m_dm.reset();
        m_spool.reset();
        m_db.reset();
    }

    void looksAsDesigned()
    {
        QCOMPARE(m_window->windowTitle(), u("话单采集服务"));
        // Fixed size and background colour the layout is checked against.
        QCOMPARE(m_window->size(), QSize(483, 571));
        QCOMPARE(m_window->palette().color(QPalette::Window), QColor(182, 216, 222));
        QCOMPARE(child<QPushButton>(*m_window, u("btnStop"))->text(), u("停止服务  "));
        QCOMPARE(child<QPushButton>(*m_window, u("btnExit"))->text(), u("窗体最小化"));
        QCOMPARE(child<QPushButton>(*m_window, u("SpeedButton1"))->text(), u("测试"));
        QCOMPARE(m_window->popupMenu()->actions().value(0)->text(), u("话单采集"));
        // The log list shows the service log.
        QVERIFY(child<QListWidget>(*m_window, u("ListBox1"))->findItems(u("等待客户端连接..."), Qt::MatchExactly).size() == 1);
    }

    void shownWhenTheDesktopHasNoNotificationArea()
    {
        // The offscreen platform has none: the operator reaches the window directly.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(m_window->isVisible());
        // The minimise button only hides the window; the real-socket probe shows the service still
        // accepts connections.
        child<QPushButton>(*m_window, u("btnExit"))->click();
        QVERIFY(!m_window->isVisible());
        QVERIFY(listening());
    }

    // Three ways to be refused: an operator without the right, a stopped account, and a wrong
    // password for an operator who has the right. Each gets the same message.
    void stopIsRefusedWithoutTheRight_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::newRow("operator without the right") << u("2001") << u("2001");
        QTest::newRow("stopped account") << u("2002") << u("2002");
        QTest::newRow("wrong password") << u("1001") << u("9999");
    }

    void stopIsRefusedWithoutTheRight()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        // The spy lets the test show that the end-of-program signal was not emitted.
        QSignalSpy ended(m_window.get(), &TfrmGathren::programEndRequested);
        // Members in order: identifier, password, refusal, shown; the title keeps the stop and
        // close default.
        SignInAnswer answer{identifier, password, {}, false};
        auto catcher = answerSignIn(answer);
        child<QPushButton>(*m_window, u("btnStop"))->click();
        QVERIFY(answer.shown);
        QCOMPARE(answer.refusal, u("您没有退出程序的权限,请联系管理员!"));
        // A refusal leaves everything running, checked both on the service object and with a real
        // connection.
        QVERIFY(!m_window->serviceStopped());
        QCOMPARE(ended.count(), 0);
        QVERIFY(m_service->tcpListening());
        QVERIFY(listening());
    }

    void stopAfterAnAuthorisedOperatorSignsIn()
    {
        QSignalSpy ended(m_window.get(), &TfrmGathren::programEndRequested);
        SignInAnswer answer{u("1001"), u("1001"), {}, false};
        auto catcher = answerSignIn(answer);
        child<QPushButton>(*m_window, u("btnStop"))->click();
        QVERIFY(answer.shown);
        QVERIFY(answer.refusal.isEmpty());
        // 1001 has the right: the service stops, the end request is emitted exactly once and the
        // port no longer accepts connections.
        QVERIFY(m_window->serviceStopped());
        QCOMPARE(ended.count(), 1);
        QVERIFY(!m_service->tcpListening());
        QVERIFY(!listening());
        // The data module's login query keeps the operator who signed in.
        QCOMPARE(m_dm->qryLogin.value(u("EmployeSN")).toString(), u("1001"));
    }

    // Closing asks for the same sign-in; close() returns false when the close was refused, so each
    // block also checks that the window is still shown.
    void closeIsRefusedUnlessAnAuthorisedOperatorSignsIn()
    {
        {
            SignInAnswer answer{u("2001"), u("2001"), {}, false};
            auto catcher = answerSignIn(answer);
            QVERIFY(!m_window->close());
            QVERIFY(answer.shown);
            QVERIFY(m_window->isVisible());
            QVERIFY(m_service->tcpListening());
        }
        {
            // Esc leaves the dialog without signing in: the close is refused as well.
            ModalCatcher escape([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
            // escape.caught shows the dialog did open before Esc dismissed it.
            QVERIFY(!m_window->close());
            QVERIFY(escape.caught());
            QVERIFY(m_window->isVisible());
        }
        SignInAnswer answer{u("1002"), u("1002"), {}, false};
        auto catcher = answerSignIn(answer);
        // 1002 also has the right; an accepted sign-in lets the close through and stops the
        // service.
        QVERIFY(m_window->close());
        QVERIFY(m_window->serviceStopped());
        QVERIFY(!m_service->tcpListening());
    }

    // The test line posts a real call: an operator without the stop right is refused and
    // nothing is posted.
    void testLineNeedsTheStopRight()
    {
        auto *edit = child<QLineEdit>(*m_window, u("RzEdit1"));
        edit->setText(u("8201 02087654321   2024/05/14 09:30:05 00:02:41"));
        // The fifth member is the test line's own dialog title.
        SignInAnswer answer{u("2001"), u("2001"), {}, false, u("测试话单认证")};
        {
            // The catcher is scoped to the click, so it is gone before the next answer's catcher
            // is made.
            auto catcher = answerSignIn(answer);
            child<QPushButton>(*m_window, u("SpeedButton1"))->click();
        }
        QVERIFY(answer.shown);
        QCOMPARE(answer.refusal, u("您没有发送测试话单的权限,请联系管理员!"));
        // The lines are posted in order: once an accepted operator's line is in, a refused
        // line would have been too.
        edit->setText(u("8202 02087654321   2024/05/14 09:30:05 00:02:41"));
        SignInAnswer allowed{u("1002"), u("1002"), {}, false, u("测试话单认证")};
        {
            auto catcher = answerSignIn(allowed);
            child<QPushButton>(*m_window, u("SpeedButton1"))->click();
        }
        QVERIFY(allowed.refusal.isEmpty());
        // QTRY_COMPARE polls because posting does not finish inside the click. The 8202 row
        // arriving is what makes the missing 8201 row meaningful.
        QTRY_COMPARE(countRows(m_db->db(), u("Tel_LsHuaDan"), {{u("FenJHaoM"), u("8202")}}), 1);
        QCOMPARE(countRows(m_db->db(), u("Tel_LsHuaDan"), {{u("FenJHaoM"), u("8201")}}), 0);
    }

    void testLinePostsTheLineWithTabsAsBlanks()
    {
        auto *edit = child<QLineEdit>(*m_window, u("RzEdit1"));
        // A tab separates the extension from the number.
        edit->setText(u("8201\t02087654321   2024/05/14 09:30:05 00:02:41"));
        SignInAnswer answer{u("1002"), u("1002"), {}, false, u("测试话单认证")};
        auto catcher = answerSignIn(answer);
        child<QPushButton>(*m_window, u("SpeedButton1"))->click();
        QVERIFY(answer.shown);
        // The edit field is rewritten with the tab turned into one blank before the line is
        // posted.
        QCOMPARE(edit->text(), u("8201 02087654321   2024/05/14 09:30:05 00:02:41"));
        // Posted by the posting side, whose log lines reach the window's list.
        QTRY_COMPARE(countRows(m_db->db(), u("Tel_LsHuaDan"), {{u("FenJHaoM"), u("8201")}, {u("TongHTimeS"), 161}}), 1);
        auto *list = child<QListWidget>(*m_window, u("ListBox1"));
        // Waits until the success line from the posting side is the newest entry in the log list.
        QTRY_COMPARE(list->item(list->count() - 1)->text(), u("写入成功"));
        // The duration 00:02:41 is 2×60+41 = 161 seconds, matching the TongHTimeS the journal row
        // was checked for.
        QVERIFY(!list->findItems(u("主叫: 8201,被叫: 02087654321,摘机时间: 2024-05-14 09:30:05,通话时长: 161"), Qt::MatchExactly).isEmpty());
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot as a test,
// with init before it and cleanup after it.
QTEST_MAIN(GathrenWindowTest)
#include "GathrenWindowTest.moc"
