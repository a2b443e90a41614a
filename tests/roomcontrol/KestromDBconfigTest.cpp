/*
 * Tests the dialog that edits the database connection settings in Morvath.ini, in a temporary
 * config directory per test. Values under [Morvath] other than dbtype are stored as Base64 of GBK
 * bytes. The dialog shows them decoded, "确定" writes them back encoded while keeping the file's
 * other entries, and "btnClose" writes nothing. Without Morvath.ini, the dialog creates one with
 * the dbtype from DbConfig.ini, shows none of DbConfig.ini's values, and leaves that file
 * unchanged.
 */
#include "Base64.h"
#include "Config.h"
#include "Gbk.h"
#include "IniFile.h"
#include "KestromDBconfig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QApplication &app()
{
    // argc and argv are static because QApplication requires them to stay valid for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "kestrom-dialog-test";
    static char *argv[] = {name, nullptr};
    // Windows are tested without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is created at most once per process; if one already exists, qApp is
    // returned.
    static QApplication *a = QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
    return a ? *a : *qApp;
}

class KestromDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        app();
        // Each test gets its own temporary directory, so ini files written by one test never reach
        // another.
        Config::setConfigDir(m_dir.path());
    }

    QString file(const char *name) const { return QDir(m_dir.path()).filePath(QString::fromLatin1(name)); }

    // Widgets are found by object name; click dereferences the result, so a renamed button crashes
    // the test.
    static QLineEdit *edit(TFrmKestromDBconfig &d, const char *name) { return d.findChild<QLineEdit *>(QString::fromLatin1(name)); }
    static void click(TFrmKestromDBconfig &d, const char *name) { d.findChild<QPushButton *>(QString::fromLatin1(name))->click(); }

    QTemporaryDir m_dir;
};

// The four values of [Morvath] are shown decoded; "确定" writes them back encoded, as typed,
// keeping the rest of the file, and writes no LinkMode.
TEST_F(KestromDialog, ShowsAndWritesTheFourValuesOfMorvathIni)
{
    IniFile ini;
    ini.setValue("Morvath", "dbtype", "postgresql");
    // A non-ASCII server name checks the GBK and Base64 round trip in both directions.
    ini.setValue("Morvath", "dbserver", Base64Encode(toGbk(u("总店服务器"))));
    ini.setValue("Morvath", "dbname", Base64Encode("hotel"));
    ini.setValue("Morvath", "dbUserID", Base64Encode("sa"));
    ini.setValue("Morvath", "dbPassword", Base64Encode("secret"));
    ini.setValue("Ports", "COM2", "/dev/ttyUSB0");
    ini.save(file("Morvath.ini"));

    TFrmKestromDBconfig dialog(u("connecting failed"));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), u("连接数据库服务器参数配置"));
    // The status label shows a fixed prompt, not the text passed to the constructor.
    EXPECT_EQ(dialog.findChild<QLabel *>(u("LblStatus"))->text(), u(" 数据库配置不正确，请重新配置"));
    EXPECT_EQ(edit(dialog, "edtsvrName")->text(), u("总店服务器"));
    EXPECT_EQ(edit(dialog, "edtDBName")->text(), u("hotel"));
    EXPECT_EQ(edit(dialog, "edtUserName")->text(), u("sa"));
    EXPECT_EQ(edit(dialog, "edtpass")->text(), u("secret"));
    EXPECT_EQ(edit(dialog, "edtpass")->echoMode(), QLineEdit::Password);

    // The surrounding spaces are kept, so the written value is not trimmed.
    edit(dialog, "edtDBName")->setText(u(" hotel2 "));
    // A cleared password is written back as an empty value.
    edit(dialog, "edtpass")->setText(QString());
    click(dialog, "btnOk");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const IniFile saved = IniFile::load(file("Morvath.ini"));
    EXPECT_EQ(fromGbk(Base64Decode(saved.value("Morvath", "dbname"))), u(" hotel2 "));
    EXPECT_EQ(saved.value("Morvath", "dbpassword"), QByteArray());
    EXPECT_EQ(fromGbk(Base64Decode(saved.value("Morvath", "dbserver"))), u("总店服务器"));
    EXPECT_EQ(saved.value("Morvath", "dbtype"), QByteArray("postgresql"));
    EXPECT_EQ(saved.value("Ports", "COM2"), QByteArray("/dev/ttyUSB0"));
    EXPECT_FALSE(saved.contains("Morvath", "LinkMode"));
}

// Without Morvath.ini the dialog shows empty fields even when DbConfig.ini has settings, and
// "确定" creates Morvath.ini, for the same kind of database.
TEST_F(KestromDialog, CreatesMorvathIniBesideDbConfigIni)
{
    IniFile fallback;
    fallback.setValue("Morvath", "dbtype", "sqlite");
    fallback.setValue("Morvath", "dbname", Base64Encode("old.db"));
    fallback.save(file("DbConfig.ini"));
    // The raw bytes are kept to prove later that saving left DbConfig.ini untouched.
    const QByteArray fallbackBytes = [&] {
        QFile f(file("DbConfig.ini"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    TFrmKestromDBconfig dialog;
    dialog.show();
    EXPECT_EQ(edit(dialog, "edtDBName")->text(), QString());
    edit(dialog, "edtDBName")->setText(u("new.db"));
    click(dialog, "btnOk");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const IniFile created = IniFile::load(file("Morvath.ini"));
    ASSERT_TRUE(created.existed());
    EXPECT_EQ(Base64Decode(created.value("Morvath", "dbname")), QByteArray("new.db"));
    // dbtype is taken from DbConfig.ini, even though its dbname was not shown.
    EXPECT_EQ(created.value("Morvath", "dbtype"), QByteArray("sqlite"));
    QFile f(file("DbConfig.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), fallbackBytes);
}

TEST_F(KestromDialog, CloseWritesNothing)
{
    TFrmKestromDBconfig dialog;
    dialog.show();
    edit(dialog, "edtsvrName")->setText(u("server"));
    click(dialog, "btnClose");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Rejecting the dialog creates no file, even after a field was edited.
    EXPECT_FALSE(QFile::exists(file("Morvath.ini")));
}

} // namespace
