/*
 * Tests the database connection settings dialog against INI files in a fresh temporary directory
 * that is set as the configuration directory. Values under Morvath (the branch) and ZongDian (head
 * office) are stored as Base64 of GBK text, which encoded() builds and decoded() reads back. The
 * dialog reads Morvath.ini, or DbConfig.ini when Morvath.ini is absent. The tests check what the
 * dialog shows, which file OK writes and that refusals leave both files untouched.
 * runConnectionDialog is driven through ModalCatcher handlers that press its buttons.
 */
#include "DBconfig.h"

#include "Base64.h"
#include "Config.h"
#include "Gbk.h"
#include "IniFile.h"
#include "ModalCatcher.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds a stored value the way the dialog saves one: GBK bytes, then Base64.
QByteArray encoded(const char *utf8)
{
    return Base64Encode(toGbk(u(utf8)));
}

// Inverse of encoded(), used on files the dialog wrote.
QString decoded(const IniFile &ini, const char *section, const char *key)
{
    return fromGbk(Base64Decode(ini.value(section, key)));
}

// Gives an empty array when the file cannot be opened, so a byte comparison also covers a file
// that never existed.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class DbConfigDialogTest : public QObject
{
    Q_OBJECT

private:
    QString file(const char *name) const { return QDir(m_dir->path()).filePath(QLatin1String(name)); }
    template <typename T> static T *child(const QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no child %s", name);
        return c;
    }
    // Finds a radio button in the EdtLinkMode group by its caption; the Windows authentication
    // caption ends with a space, so callers pass it exactly.
    static QRadioButton *choice(const QWidget &w, const QString &text)
    {
        for (QRadioButton *r : child<QGroupBox>(w, "EdtLinkMode")->findChildren<QRadioButton *>())
            if (r->text() == text)
                return r;
        qFatal("no choice");
    }

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    // Each test gets its own directory, so files written by one test are never seen by the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        Config::setConfigDir(m_dir->path());
    }

    // LinkToZD is compared case-sensitively: only a lower-case y ticks the box.
    void showsTheFileAndTheHeadOfficeOnlyWhileTicked_data()
    {
        QTest::addColumn<QByteArray>("linkToZD");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("y") << QByteArray("y") << true;
        QTest::newRow("Y is not ticked") << QByteArray("Y") << false;
        QTest::newRow("n") << QByteArray("n") << false;
    }

    void showsTheFileAndTheHeadOfficeOnlyWhileTicked()
    {
        QFETCH(QByteArray, linkToZD);
        QFETCH(bool, ticked);
        IniFile ini;
        ini.setValue("Morvath", "dbserver", encoded("前台服务器"));
        ini.setValue("Morvath", "dbname", encoded("hotel"));
        ini.setValue("Morvath", "dbUserID", encoded("sa"));
        ini.setValue("Morvath", "dbPassword", encoded("s3cret"));
        ini.setValue("Morvath", "LinkMode", "SQL");
        ini.setValue("Morvath", "LinkToZD", linkToZD);
        ini.setValue("ZongDian", "dbserver", encoded("hq.example.cn"));
        ini.setValue("ZongDian", "dbname", encoded("group"));
        ini.setValue("ZongDian", "dbUserID", encoded("hq"));
        ini.setValue("ZongDian", "dbPassword", encoded("pw"));
        ini.save(file("DbConfig.ini")); // the fallback, as no Morvath.ini exists

        // The text passed in appears behind the details button and as the status label's tool tip,
        // while the label's own text stays fixed.
        TFrmPub_UntDBconfig dialog(u("cannot reach the server"));
        dialog.show();
        QCOMPARE(dialog.windowTitle(), u("建议数据库安装SQL SERVER 2005 企业版本--->连接数据库服务器参数配置  "));
        QCOMPARE(child<QLineEdit>(dialog, "EdtSvrName")->text(), u("前台服务器"));
        QCOMPARE(child<QLineEdit>(dialog, "EdtDBName")->text(), u("hotel"));
        QCOMPARE(child<QLineEdit>(dialog, "EdtUserName")->text(), u("sa"));
        QCOMPARE(child<QLineEdit>(dialog, "EdtPassWord")->text(), u("s3cret"));
        QCOMPARE(child<QLineEdit>(dialog, "EdtPassWord")->displayText(), u("******"));
        QCOMPARE(child<QLineEdit>(dialog, "EdtZdPassWord")->displayText(), u("**"));
        QVERIFY(choice(dialog, u("帐号密码认证"))->isChecked());
        QVERIFY(!choice(dialog, u("Windows 认证 "))->isChecked());
        QCOMPARE(child<QLineEdit>(dialog, "EdtZdSvrName")->text(), u("hq.example.cn"));
        // Why it asks, in Chinese; the failure itself behind "详细信息".
        QCOMPARE(child<QLabel>(dialog, "LblStatus")->text(), u("连接数据库失败,请检查下面的设置后按\"确定\"!"));
        QVERIFY(child<QLabel>(dialog, "LblStatus")->isVisible());
        {
            NoteCatcher detail;
            child<QPushButton>(dialog, "btnDetails")->click();
            QCOMPARE(detail.note().text, u("cannot reach the server"));
        }

        auto *box = child<QCheckBox>(dialog, "EdtLinkToZD");
        auto *group = child<QGroupBox>(dialog, "GZdBox");
        QCOMPARE(box->text(), u("集团连锁，分店远程连接总店数据库"));
        QCOMPARE(box->isChecked(), ticked);
        QCOMPARE(group->isVisible(), ticked);
        // Two clicks show that the head office group follows the check box both ways.
        box->click();
        QCOMPARE(group->isVisible(), !ticked);
        box->click();
        QCOMPARE(group->isVisible(), ticked);
    }

    // Head office is ticked but has no server: OK must refuse with an information box and write
    // nothing, neither back to Morvath.ini nor into the fallback file.
    void refusesHeadOfficeWithoutServer()
    {
        IniFile ini;
        ini.setValue("Morvath", "dbserver", encoded("srv"));
        ini.setValue("Morvath", "LinkToZD", "y");
        ini.save(file("Morvath.ini"));
        const QByteArray before = fileBytes(file("Morvath.ini"));

        TFrmPub_UntDBconfig dialog;
        dialog.show();
        child<QLineEdit>(dialog, "EdtZdDBName")->setText(u("group"));
        NoteCatcher note;
        child<QPushButton>(dialog, "SpeedButton2")->click();
        QVERIFY(note.caught());
        QCOMPARE(note.note().text, u("请输总店数据库的IP地址或域名"));
        QCOMPARE(note.note().caption, u("提示"));
        QCOMPARE(note.note().icon, QMessageBox::Information);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(fileBytes(file("Morvath.ini")), before);
        QVERIFY(!QFile::exists(file("DbConfig.ini")));
    }

    // With no files at all, the dialog defaults to Windows authentication and on OK creates only
    // DbConfig.ini. With head office unticked, the ZongDian section repeats the branch's four
    // values.
    void okCreatesTheFallbackFileWithTheBranchCopiedToHeadOffice()
    {
        TFrmPub_UntDBconfig dialog;
        dialog.show();
        QVERIFY(choice(dialog, u("Windows 认证 "))->isChecked()); // no LinkMode at all
        QVERIFY(!child<QGroupBox>(dialog, "GZdBox")->isVisible());
        QTest::keyClicks(child<QLineEdit>(dialog, "EdtSvrName"), u(" 10.0.0.5 "));
        QTest::keyClicks(child<QLineEdit>(dialog, "EdtDBName"), u("hotel"));
        QTest::keyClicks(child<QLineEdit>(dialog, "EdtUserName"), u("sa"));
        QTest::keyClicks(child<QLineEdit>(dialog, "EdtPassWord"), u("p;w'd"));
        child<QPushButton>(dialog, "SpeedButton2")->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QVERIFY(!QFile::exists(file("Morvath.ini")));
        QVERIFY(QFile::exists(file("DbConfig.ini")));
        // The file holds the encoded password, and must not be readable by group or others.
        QCOMPARE(QFile::permissions(file("DbConfig.ini")) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        const IniFile ini = IniFile::load(file("DbConfig.ini"));
        QCOMPARE(ini.value("Morvath", "dbserver"), QByteArray("IDEwLjAuMC41IA==")); // " 10.0.0.5 ", not trimmed
        QCOMPARE(decoded(ini, "Morvath", "dbpassword"), u("p;w'd"));
        QCOMPARE(ini.value("Morvath", "LinkMode"), QByteArray("NT"));
        QCOMPARE(ini.value("Morvath", "LinkToZD"), QByteArray("n"));
        QCOMPARE(ini.value("ZongDian", "LinkMode"), QByteArray("NT"));
        for (const char *key : {"dbserver", "dbname", "dbuserid", "dbpassword"})
            QCOMPARE(ini.value("ZongDian", key), ini.value("Morvath", key));
    }

    // When Morvath.ini exists it is the file written: keys and sections the dialog does not show
    // (dbtype, Report) survive, and DbConfig.ini, whose server the dialog did not load, stays byte
    // for byte.
    void okWritesHeadOfficeIntoMorvathIniAndKeepsOtherKeys()
    {
        IniFile ini;
        ini.setValue("Morvath", "dbtype", "postgresql");
        ini.setValue("Report", "BanCiName", toGbk(u("早班")));
        ini.save(file("Morvath.ini"));
        IniFile fallback;
        fallback.setValue("Morvath", "dbserver", encoded("ignored"));
        fallback.save(file("DbConfig.ini"));
        const QByteArray fallbackBefore = fileBytes(file("DbConfig.ini"));

        TFrmPub_UntDBconfig dialog;
        dialog.show();
        // Empty because Morvath.ini, which lacks dbserver, is read instead of the fallback.
        QCOMPARE(child<QLineEdit>(dialog, "EdtSvrName")->text(), QString());
        child<QLineEdit>(dialog, "EdtSvrName")->setText(u("branch"));
        choice(dialog, u("帐号密码认证"))->click();
        child<QCheckBox>(dialog, "EdtLinkToZD")->click();
        child<QLineEdit>(dialog, "EdtZdSvrName")->setText(u("总店"));
        child<QLineEdit>(dialog, "EdtZdPassWord")->setText(u("hqpw"));
        child<QPushButton>(dialog, "SpeedButton2")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const IniFile saved = IniFile::load(file("Morvath.ini"));
        QCOMPARE(decoded(saved, "Morvath", "dbServer"), u("branch"));
        QCOMPARE(saved.value("Morvath", "LinkMode"), QByteArray("SQL"));
        QCOMPARE(saved.value("Morvath", "LinkToZD"), QByteArray("y"));
        QCOMPARE(saved.value("ZongDian", "LinkMode"), QByteArray("SQL"));
        QCOMPARE(decoded(saved, "ZongDian", "dbserver"), u("总店"));
        QCOMPARE(decoded(saved, "ZongDian", "dbpassword"), u("hqpw"));
        QCOMPARE(saved.value("Morvath", "dbtype"), QByteArray("postgresql"));
        QCOMPARE(fromGbk(saved.value("Report", "BanCiName")), u("早班"));
        QCOMPARE(fileBytes(file("DbConfig.ini")), fallbackBefore);
    }

    // runConnectionDialog shows the dialog modally and returns whether it was accepted. The first
    // handler checks the failure text in the status label's tool tip and presses Close
    // (SpeedButton1). The second enters a server and presses OK (SpeedButton2), which writes the
    // fallback file.
    void connectionProcedureDialogReportsOkOrClose()
    {
        bool statusShown = false;
        ModalCatcher close([&](QWidget *modal) {
            auto *dialog = qobject_cast<TFrmPub_UntDBconfig *>(modal);
            // A modal that is not the settings dialog is closed, so the call returns instead of
            // waiting for ever.
            if (!dialog) {
                modal->close();
                return;
            }
            statusShown = child<QLabel>(*dialog, "LblStatus")->isVisible() && child<QLabel>(*dialog, "LblStatus")->toolTip() == u("login refused");
            child<QPushButton>(*dialog, "SpeedButton1")->click();
        });
        QCOMPARE(runConnectionDialog(u("login refused")), false);
        QVERIFY(close.caught());
        QVERIFY(statusShown);
        QVERIFY(!QFile::exists(file("DbConfig.ini")));

        ModalCatcher ok([&](QWidget *modal) {
            child<QLineEdit>(*modal, "EdtSvrName")->setText(u("srv"));
            child<QPushButton>(*modal, "SpeedButton2")->click();
        });
        QCOMPARE(runConnectionDialog(u("login refused")), true);
        QVERIFY(ok.caught());
        QCOMPARE(decoded(IniFile::load(file("DbConfig.ini")), "Morvath", "dbserver"), u("srv"));
    }
};

// QTEST_MAIN creates the QApplication the dialogs need.
QTEST_MAIN(DbConfigDialogTest)
#include "dbconfig_dialog_test.moc"
