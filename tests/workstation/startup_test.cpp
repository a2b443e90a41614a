// Tollvane's start-up on a real database: the workstation's configuration row and the sign-in,
// automatic from the configuration file or, when that account is not valid, by the dialog.

#include "Gbk.h"
#include "IniFile.h"
#include "ModalCatcher.h"
#include "PubDM.h"
#include "SignIn.h"
#include "SignInDialog.h"
#include "TollvaneStartUp.h"
#include "WorkstationFixture.h"
#include "db/Rows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Each test builds its own workstation database through WorkstationFixture, writes the automatic
// sign-in keys into that workstation's configuration directory, and then drives StartUpTollvane or
// AskSignIn against it.
class StartUpTest : public QObject
{
    Q_OBJECT

private:
    // Created anew by each test and dropped in cleanup(), so no configuration row or ini key
    // carries over from one test or data row to the next.
    std::unique_ptr<WorkstationFixture> m_ws;

    // Writes the automatic sign-in keys into the workstation's Morvath.ini; a null text leaves
    // the key out.
    void configureSignIn(const QString &identifier, const QString &password)
    {
        const QString path = m_ws->testDb().configDir() + QStringLiteral("/Morvath.ini");
        IniFile ini = IniFile::load(path);
        if (!identifier.isNull())
            ini.setValue("Report", "AutoLoginID", toGbkBytes(identifier));
        if (!password.isNull())
            ini.setValue("Report", "AutoLoginPwd", toGbkBytes(password));
        ini.save(path);
        // The configuration directory is set only after the file is saved, so the start-up reads
        // the keys just written and not the ones of an earlier test.
        Config::setConfigDir(m_ws->testDb().configDir());
    }

    static QByteArray toGbkBytes(const QString &text) { return toGbk(text); }

private slots:
    // The fixture is reset after each test, which ends the test's database before the next row
    // builds a fresh one.
    void cleanup() { m_ws.reset(); }

    void signsInAutomaticallyOrAsks_data()
    {
        QTest::addColumn<int>("dbType");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("asked");
        for (DbType type : testedDbTypes()) {
            const QByteArray t = dbTypeName(type).toLatin1();
            // Both the employee number and the card number 88001001 sign in with password 1001, so
            // either identifier is expected to find the same account without the prompt being
            // called.
            QTest::newRow((t + " employee number").constData()) << int(type) << QStringLiteral("1001") << QStringLiteral("1001") << false;
            QTest::newRow((t + " card number").constData()) << int(type) << QStringLiteral("88001001") << QStringLiteral("1001") << false;
            QTest::newRow((t + " wrong password").constData()) << int(type) << QStringLiteral("1001") << QStringLiteral("9999") << true;
            // A stopped account with its own correct password still lands on the prompt, so the
            // start-up checks more than the password.
            QTest::newRow((t + " stopped account").constData()) << int(type) << QStringLiteral("2002") << QStringLiteral("2002") << true;
            QTest::newRow((t + " no keys").constData()) << int(type) << QString() << QString() << true;
            // An identifier holding quotes and an always-true condition must not match any
            // account; with password "x" the start-up has to ask.
            QTest::newRow((t + " quote in identifier").constData()) << int(type) << QStringLiteral("1001' or '1'='1") << QStringLiteral("x") << true;
        }
    }
    void signsInAutomaticallyOrAsks()
    {
        QFETCH(int, dbType);
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(bool, asked);
        m_ws = std::make_unique<WorkstationFixture>(DbType(dbType));
        configureSignIn(identifier, password);
        TPubDM pubDM(TPubDM::Variant::Full, nullptr, QStringLiteral("StartUpTest"));
        QVERIFY(pubDM.connectDatabase());
        TCY_Dm dm(pubDM.AdoConn());

        // Giving up ends the start-up.
        bool promptCalled = false;
        QString promptIdentifier;
        // The prompt stands in for the dialog and gives up by returning an empty optional, which
        // must make StartUpTollvane return false and leave the login query empty.
        const bool started = StartUpTollvane(pubDM, dm, QStringLiteral("DESK-1"), [&](const QSqlDatabase &, const QString &id) {
            promptCalled = true;
            promptIdentifier = id;
            return std::optional<QSqlRecord>();
        });
        QCOMPARE(promptCalled, asked);
        QCOMPARE(started, !asked);
        if (asked) {
            // The prompt receives the configured identifier, or a null string when the ini has no
            // AutoLoginID key.
            QCOMPARE(promptIdentifier, identifier.isNull() ? QString() : identifier);
            QVERIFY(dm.qryLogin.isEmpty());
            // The operator the dialog finds is the one the program works as.
            QSqlRecord night;
            // The ini is unchanged, so the second start-up asks again; this prompt answers with
            // the account 1002 found through AutoSignIn, and the operator name then comes from
            // that record.
            const bool again = StartUpTollvane(pubDM, dm, QStringLiteral("DESK-1"), [&](const QSqlDatabase &db, const QString &) {
                return AutoSignIn(db, QStringLiteral("1002"), QStringLiteral("1002"));
            });
            QVERIFY(again);
            QCOMPARE(dm.operatorName(), u("夜班经理"));
        } else {
            QCOMPARE(dm.operatorName(), u("系统管理员"));
            QCOMPARE(pubDM.qryLogin.value(QStringLiteral("OpLsh")).toString(), QStringLiteral("0001"));
            QVERIFY(!dm.qryLogin.value(QStringLiteral("HotelName")).toString().isEmpty());
        }
        // Either way the workstation has its configuration row, once.
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("CY_LocalConfig"), {{QStringLiteral("CurPosName"), QStringLiteral("DESK-1")}}), 1);
        // The system configuration query and the hotel name are filled whether the operator signed
        // in automatically or through the prompt.
        QVERIFY(!dm.qrySys_Config.isEmpty());
        QVERIFY(!dm.hotelName().isEmpty());
    }

    void existingWorkstationRowIsKept()
    {
        m_ws = std::make_unique<WorkstationFixture>(DbType::Sqlite);
        configureSignIn(QStringLiteral("1001"), QStringLiteral("1001"));
        // A row for DESK-2 exists before start-up, with a report format that start-up defaults
        // would not give it.
        insertRow(m_ws->db(), QStringLiteral("CY_LocalConfig"),
                  {{QStringLiteral("CurPosName"), QStringLiteral("DESK-2")}, {QStringLiteral("MokuanID"), QStringLiteral("KF")},
                   {QStringLiteral("ReportFormat"), QStringLiteral("HZ")}},
                  QStringLiteral("fixture"));
        TPubDM pubDM(TPubDM::Variant::Full, nullptr, QStringLiteral("StartUpTest"));
        QVERIFY(pubDM.connectDatabase());
        TCY_Dm dm(pubDM.AdoConn());
        // A null prompt is enough here because the configured account 1001 signs in without
        // asking.
        QVERIFY(StartUpTollvane(pubDM, dm, QStringLiteral("DESK-2"), nullptr));
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("CY_LocalConfig")), 1);
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("CY_LocalConfig"), {{QStringLiteral("ReportFormat"), QStringLiteral("HZ")}}), 1);
        // The existing row is neither duplicated nor rewritten: exactly one row stays, it keeps
        // ReportFormat HZ, and no row carries isCashbox "n".
        QCOMPARE(countRows(m_ws->db(), QStringLiteral("CY_LocalConfig"), {{QStringLiteral("isCashbox"), QStringLiteral("n")}}), 0);
    }

    void signInDialogChecksTheAccount()
    {
        m_ws = std::make_unique<WorkstationFixture>(DbType::Sqlite);
        std::optional<QSqlRecord> found;
        QString firstNote;
        // The catcher's function runs while the modal dialog is open, so every check and key press
        // here acts on the live dialog before AskSignIn returns.
        ModalCatcher dialog([&](QWidget *modal) {
            QCOMPARE(modal->windowTitle(), u("登录"));
            // It says why it asks: the configured account was not accepted.
            QVERIFY(child<QLabel>(modal, "LabReason")->isVisible());
            QVERIFY(child<QLabel>(modal, "LabReason")->text().contains(u("配置的自动登录帐号未被接受")));
            auto *id = child<QLineEdit>(modal, "EdtCardNo");
            auto *password = child<QLineEdit>(modal, "EdtPassWord");
            QCOMPARE(id->text(), QStringLiteral("1001"));
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            password->setText(QStringLiteral("1234"));
            {
                NoteCatcher note;
                // The note catcher lives only in this block, so it takes the message shown for the
                // wrong password 1234 and no later one.
                child<QPushButton>(modal, "btnOk")->click();
                firstNote = note.note().text;
            }
            // A rejected account leaves the dialog open for another try instead of closing it.
            QVERIFY(modal->isVisible());
            password->setText(QStringLiteral("1001"));
            password->setFocus();
            QTest::keyClick(password, Qt::Key_Return); // Enter in the password signs in
        });
        found = AskSignIn(m_ws->db(), QStringLiteral("1001"));
        QVERIFY(dialog.caught());
        QCOMPARE(firstNote, u("工号卡号或密码不正确,请重新输入!"));
        QVERIFY(found.has_value());
        QCOMPARE(found->value(QStringLiteral("EmployeName")).toString(), u("系统管理员"));

        QString reason;
        ModalCatcher giveUp([&reason](QWidget *modal) {
            reason = child<QLabel>(modal, "LabReason")->text();
            child<QPushButton>(modal, "BtnExit")->click();
        });
        // With a null identifier the dialog gives a different reason, and leaving it by BtnExit
        // makes AskSignIn return no record.
        QVERIFY(!AskSignIn(m_ws->db(), QString()).has_value());
        QVERIFY(reason.contains(u("没有配置自动登录")));
    }
};

QTEST_MAIN(StartUpTest)
#include "startup_test.moc"
