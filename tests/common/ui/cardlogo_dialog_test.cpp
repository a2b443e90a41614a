/*
 * Drives the card-number login dialog against a fresh SQLite test database. Each test seeds hotel,
 * system and two operator rows, shows the dialog, then types or presses keypad buttons. It checks
 * the dialog's result, what the dialog copied into m_qryLogin, and any message box a NoteCatcher
 * caught. Operator A (employee 1001, password 123) has a Sys_Popedom row for module 2; operator B
 * (1002, 456) has none. Widgets are looked up by object name through child(), which aborts the run
 * when a name is missing.
 */
#include "CardLogo.h"

#include "ModalCatcher.h"
#include "Notes.h"
#include "TestDb.h"
#include "db/Rows.h"
#include "db/SqlQuery.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Turns UTF-8 literals, such as the Chinese texts the dialog shows, into QString.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Encodes a 40×20 red picture as JPEG in memory, giving a logo the dialog should be able to decode
// and show.
QByteArray jpegBytes()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

class CardLogoDialogTest : public QObject
{
    Q_OBJECT

private:
    // Recreated in init() and dropped in cleanup(), so each test starts from the same rows.
    std::unique_ptr<TestDb> m_db;
    // Handed to the dialog by pointer; tests read the signed-in operator's columns from it after
    // an accepted login and expect it empty otherwise.
    QSqlRecord m_qryLogin;

    QSqlDatabase db() const { return m_db->db(); }

    // Uses qFatal rather than a test failure, so a renamed widget stops the run instead of leading
    // to a null dereference.
    template <typename T> static T *child(const QWidget &w, const QString &name)
    {
        T *c = w.findChild<T *>(name);
        if (!c)
            qFatal("no child %s", qPrintable(name));
        return c;
    }
    static QLineEdit *cardField(const QWidget &w) { return child<QLineEdit>(w, QStringLiteral("EdtCardNo")); }
    static QLineEdit *passwordField(const QWidget &w) { return child<QLineEdit>(w, QStringLiteral("EdtPassWord")); }
    static void press(const QWidget &w, const char *button) { child<QPushButton>(w, QLatin1String(button))->click(); }

    // Each operator's audit card number is K plus the employee number, so 1001 also has card
    // K1001; rights adds the ModuleID 2 row whose absence makes the dialog refuse operator B.
    void addOperator(const QString &opLsh, const QString &employeSN, const QString &password, bool rights)
    {
        insertRow(db(), u("Sys_Account"),
                  {{u("OpLsh"), opLsh},
                   {u("EmployeSN"), employeSN},
                   {u("AuditKaHao"), u("K") + employeSN},
                   {u("Password"), password},
                   {u("isStop"), u("n")},
                   {u("HotelID"), u("H1")},
                   {u("EmployeName"), u("值班经理") + opLsh}},
                  u("fixture"));
        if (rights)
            insertRow(db(), u("Sys_Popedom"), {{u("OpLsh"), opLsh}, {u("ModuleID"), 2}, {u("isTransfer"), u("n")}, {u("isBackup"), u("n")}},
                      u("fixture"));
    }

    // The dialog shown, active, with the focus in the identifier field.
    std::unique_ptr<TFrmCardLogo> showDialog()
    {
        auto dialog = std::make_unique<TFrmCardLogo>(db(), &m_qryLogin);
        dialog->show();
        // Keyboard clicks only reach an active window; a failed wait only warns, leaving the later
        // checks to fail.
        if (!QTest::qWaitForWindowActive(dialog.get()))
            qWarning("the dialog did not become active");
        return dialog;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDb>(DbType::Sqlite);
        // Cleared so columns from an earlier test's login cannot carry over into this one.
        m_qryLogin = QSqlRecord();
        insertRow(db(), u("HR_Corp"), {{u("HotelID"), u("H1")}, {u("HotelName"), u("湖畔大酒店")}, {u("HotelHpCode"), u("HP01")}}, u("fixture"));
        insertRow(db(), u("Sys_System"), {{u("HotelID"), u("H1")}, {u("MokuanID"), u("KF")}, {u("isEncryptPwd"), u("n")}}, u("fixture"));
        addOperator(u("A"), u("1001"), u("123"), true);
        addOperator(u("B"), u("1002"), u("456"), false);
    }

    void cleanup() { m_db.reset(); }

    // Three logos: a decodable JPEG, an SQL NULL (a null QVariant of type QByteArray) and bytes
    // that are no picture; only the first should leave a pixmap in SoftLogoImg.
    void looksAsDesigned_data()
    {
        QTest::addColumn<QVariant>("logo");
        QTest::addColumn<bool>("pictureShown");
        QTest::newRow("jpeg logo") << QVariant(jpegBytes()) << true;
        QTest::newRow("null logo") << QVariant(QMetaType::fromType<QByteArray>()) << false;
        QTest::newRow("undecodable logo") << QVariant(QByteArray("not a picture")) << false;
    }

    void looksAsDesigned()
    {
        QFETCH(QVariant, logo);
        QFETCH(bool, pictureShown);
        insertRow(db(), u("CY_Config"), {{u("MokuanID"), u("KF")}, {u("SoftLogoImg"), logo}}, u("fixture"));

        TFrmCardLogo dialog(db(), &m_qryLogin);
        QCOMPARE(dialog.windowTitle(), u("登录"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.size(), QSize(471, 348));
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(0x61, 0xAF, 0x61));
        dialog.show();
        QCOMPARE(child<QLabel>(dialog, u("SuiTitleBarCaption"))->text(), u("退出话单采集服务"));
        QCOMPARE(dialog.focusWidget(), cardField(dialog));
        QCOMPARE(child<QLabel>(dialog, u("Label1"))->text(), u("工号卡号"));
        QCOMPARE(child<QLabel>(dialog, u("Label2"))->text(), u("密码"));
        // Both fields mask input, turn off input methods and hint hidden text, so "12" shows as
        // "**" in the card field just as in the password field.
        for (QLineEdit *field : {cardField(dialog), passwordField(dialog)}) {
            field->setText(u("12"));
            QCOMPARE(field->displayText(), u("**"));
            QVERIFY(!field->testAttribute(Qt::WA_InputMethodEnabled));
            QVERIFY(field->inputMethodHints() & Qt::ImhHiddenText);
        }
        QCOMPARE(!child<QLabel>(dialog, u("SoftLogoImg"))->pixmap().isNull(), pictureShown);

        // Three columns of keys read top to bottom: 7 4 1 OK, 8 5 2 0, 9 6 3 clear.
        const char *const rows[4][3] = {{"btn7", "btn8", "btn9"}, {"btn4", "btn5", "btn6"}, {"btn1", "btn2", "btn3"}, {"btnOk", "btn0", "btnCancel"}};
        // Checks the grid by position only: each key lies right of its left neighbour and below
        // the key above it, and no key takes focus, so the focus stays in the field being typed
        // into.
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) {
                auto *key = child<QPushButton>(dialog, QLatin1String(rows[r][c]));
                QVERIFY(!key->hasFocus() && key->focusPolicy() == Qt::NoFocus);
                if (c > 0)
                    QVERIFY(key->x() > child<QPushButton>(dialog, QLatin1String(rows[r][c - 1]))->x());
                if (r > 0)
                    QVERIFY(key->y() > child<QPushButton>(dialog, QLatin1String(rows[r - 1][c]))->y());
            }
        }
        QCOMPARE(child<QPushButton>(dialog, u("btnOk"))->text(), u("确定"));
        QCOMPARE(child<QPushButton>(dialog, u("btnCancel"))->text(), u("清除"));
        QCOMPARE(child<QPushButton>(dialog, u("btn7"))->text(), u("7"));
    }

    // Clear empties the identifier field; after a click into the password field the same keys type
    // there instead, so the keypad writes into whichever field holds focus.
    void signsInByKeypad()
    {
        auto dialog = showDialog();
        for (const char *key : {"btn1", "btn0", "btn0", "btn2"})
            press(*dialog, key);
        press(*dialog, "btnCancel");
        QCOMPARE(cardField(*dialog)->text(), QString());
        for (const char *key : {"btn1", "btn0", "btn0", "btn1"})
            press(*dialog, key);
        QTest::mouseClick(passwordField(*dialog), Qt::LeftButton);
        for (const char *key : {"btn1", "btn2", "btn3"})
            press(*dialog, key);
        QCOMPARE(cardField(*dialog)->text(), u("1001"));
        QCOMPARE(passwordField(*dialog)->text(), u("123"));

        press(*dialog, "btnOk");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(m_qryLogin.value(u("EmployeName")).toString(), u("值班经理A"));
        QCOMPARE(m_qryLogin.value(u("HotelName")).toString(), u("湖畔大酒店"));
    }

    // The first Enter, with the password still empty, moves focus to the password field; the
    // second Enter, with both fields filled, signs in at once without a message box. K1001 is
    // operator A's card number, so a card number is accepted in place of the employee number.
    void enterInIdentifierSignsInAtOnceOrMovesToPassword()
    {
        auto dialog = showDialog();
        NoteCatcher note;
        QTest::keyClicks(cardField(*dialog), u("K1001")); // the card number
        QTest::keyClick(cardField(*dialog), Qt::Key_Return);
        QCOMPARE(dialog->focusWidget(), passwordField(*dialog));
        QVERIFY(dialog->isVisible());
        QVERIFY(m_qryLogin.isEmpty());

        QTest::keyClicks(passwordField(*dialog), u("123"));
        QTest::mouseClick(cardField(*dialog), Qt::LeftButton);
        QTest::keyClick(cardField(*dialog), Qt::Key_Return);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!note.caught()); // Enter in the identifier field never complains
        QCOMPARE(m_qryLogin.value(u("OpLsh")).toString(), u("A"));
    }

    void refusesOperatorWithoutRights_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("OK key") << false;
        QTest::newRow("Enter in the password") << true;
    }

    // Operator B's credentials are valid but carry no rights row; both ways of confirming must
    // show the information box, keep both texts, put focus in the password field and leave
    // m_qryLogin empty.
    void refusesOperatorWithoutRights()
    {
        QFETCH(bool, byEnter);
        auto dialog = showDialog();
        QTest::keyClicks(cardField(*dialog), u("1002"));
        QTest::keyClick(cardField(*dialog), Qt::Key_Tab);
        QTest::keyClicks(passwordField(*dialog), u("456"));
        {
            // Scoped so the catcher is destroyed before the retry below, even if no box came.
            NoteCatcher note;
            if (byEnter)
                QTest::keyClick(passwordField(*dialog), Qt::Key_Enter);
            else
                press(*dialog, "btnOk");
            QVERIFY(note.caught());
            QCOMPARE(note.note().text, u("您没有退出程序的权限,请联系管理员!"));
            QCOMPARE(note.note().caption, u("提示"));
            QCOMPARE(note.note().icon, QMessageBox::Information);
        }
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->focusWidget(), passwordField(*dialog));
        QCOMPARE(cardField(*dialog)->text(), u("1002"));
        QCOMPARE(passwordField(*dialog)->text(), u("456"));
        QVERIFY(m_qryLogin.isEmpty());

        // The operator may try again: an authorised one now.
        cardField(*dialog)->setText(u("1001"));
        passwordField(*dialog)->setText(u("123"));
        press(*dialog, "btnOk");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    // Four ways out; each must hide the dialog as rejected even though valid credentials are typed
    // in.
    void cancels_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc in the identifier") << u("escCard");
        QTest::newRow("Esc in the password") << u("escPassword");
        QTest::newRow("exit button") << u("BtnExit");
        QTest::newRow("close box") << u("SuiTitleBarClose");
    }

    void cancels()
    {
        QFETCH(QString, how);
        auto dialog = showDialog();
        cardField(*dialog)->setText(u("1001"));
        passwordField(*dialog)->setText(u("123"));
        if (how == u("escCard"))
            QTest::keyClick(cardField(*dialog), Qt::Key_Escape);
        else if (how == u("escPassword"))
            QTest::keyClick(passwordField(*dialog), Qt::Key_Escape);
        else if (how == u("BtnExit"))
            press(*dialog, "BtnExit");
        else
            child<QToolButton>(*dialog, how)->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(m_qryLogin.isEmpty());
    }

    // Dropping Sys_Popedom after the dialog is shown makes the rights query fail at OK; the
    // operator sees the standard failure text, while the driver's message, which names the table,
    // sits in the detail.
    void databaseErrorIsShownAndTheDialogStays()
    {
        auto dialog = showDialog();
        SqlQuery(db(), u("test")).execDirect(u("DROP TABLE Sys_Popedom"));
        cardField(*dialog)->setText(u("1001"));
        passwordField(*dialog)->setText(u("123"));
        NoteCatcher note;
        press(*dialog, "btnOk");
        QVERIFY(note.caught());
        QCOMPARE(note.note().caption, u("提示"));
        // A short message for the operator, the driver's words behind "详细信息".
        QCOMPARE(note.note().text, DbFailureText());
        QVERIFY2(note.note().detail.contains(u("Sys_Popedom")), qPrintable(note.note().detail));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }
};

// QTEST_MAIN supplies main() with a QApplication, which the widgets and the polling timer need.
QTEST_MAIN(CardLogoDialogTest)
#include "cardlogo_dialog_test.moc"
