/*
 * Builds a borderless touch-screen sign-in dialog, with two masked fields, a numeric keypad and a
 * title bar that drags the window. When the program shows it, FormShow reads whether passwords are
 * stored encrypted and the hotel logo. A database error there is reported once the dialog is up
 * and leaves the flag unset, so the next check reads it again. OK, Enter in a field and Escape all
 * end up in checkUser or reject, and checkUser turns SetUser's DbError into a message. Keypad
 * buttons never take the focus, so their digits and clears go to whichever of the two fields holds
 * it.
 */
#include "CardLogo.h"

#include "Notes.h"
#include "PubDM.h"
#include "SignIn.h"
#include "db/DbError.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

constexpr quint32 kBackground = 6401889; // green, as a colour number 0x00BBGGRR
constexpr int kBorder = 3;
// The left column takes whatever the fixed 471-pixel width leaves: 471 - 2*3 border - 4 body
// margin - 300 = 161 pixels, less the layout's spacing.
constexpr int kKeypadWidth = 300;

// The title bar of the borderless dialog; it also lets the operator drag the dialog.
class TitleBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The press keeps the cursor's offset from the window's corner, and each move keeps that
    // offset, so the window does not jump. For example, a press at (500,300) with the window at
    // (400,200) gives (100,100), and a move to (520,310) puts the window at (420,210).
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_grab = event->globalPosition().toPoint() - window()->pos();
        QWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            window()->move(event->globalPosition().toPoint() - m_grab);
        QWidget::mouseMoveEvent(event);
    }

private:
    QPoint m_grab;
};

// Keypad buttons and the exit button leave the focus where it is, in one of the two fields.
QPushButton *touchButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    // Without NoFocus, a tap would move the focus onto the button, focusedField would return null
    // and the digit would be dropped; the button is also kept from becoming a default button that
    // Return would press.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Signs in against the data module's connection and writes the operator's row into its qryLogin.
TFrmCardLogo::TFrmCardLogo(TPubDM &dm, QWidget *parent)
    : TFrmCardLogo(dm.AdoConn(), &dm.qryLogin, parent)
{
}

// qryLogin may be null; SetUser then only reports the outcome.
TFrmCardLogo::TFrmCardLogo(const QSqlDatabase &db, QSqlRecord *qryLogin, QWidget *parent)
    : TFrmPub_UntLogoForm(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_db(db)
    , m_qryLogin(qryLogin)
{
    setObjectName(QStringLiteral("FrmCardLogo"));
    setWindowTitle(u("登录"));
    setFixedSize(471, 348);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colorFromTColor(kBackground));
    setPalette(pal);
    setAutoFillBackground(true);

    m_SuiTitleBar = new TitleBar;
    m_SuiTitleBar->setObjectName(QStringLiteral("SuiTitleBar"));
    m_SuiTitleBar->setAutoFillBackground(true);
    QPalette barPal = m_SuiTitleBar->palette();
    // The title bar uses the dialog's colour, darkened by a factor of 1.4, under white text.
    barPal.setColor(QPalette::Window, colorFromTColor(kBackground).darker(140));
    barPal.setColor(QPalette::WindowText, Qt::white);
    m_SuiTitleBar->setPalette(barPal);
    m_titleText = new QLabel;
    m_titleText->setObjectName(QStringLiteral("SuiTitleBarCaption"));
    auto *closeBox = new QToolButton;
    closeBox->setObjectName(QStringLiteral("SuiTitleBarClose"));
    closeBox->setText(QString(QChar(0x00D7)));
    closeBox->setAutoRaise(true);
    closeBox->setFocusPolicy(Qt::NoFocus);
    auto *bar = new QHBoxLayout(m_SuiTitleBar);
    bar->setContentsMargins(6, 2, 2, 2);
    bar->addWidget(m_titleText, 1);
    bar->addWidget(closeBox);

    auto *Label1 = new QLabel(u("工号卡号"));
    Label1->setObjectName(QStringLiteral("Label1"));
    m_EdtCardNo = new QLineEdit;
    m_EdtCardNo->setObjectName(QStringLiteral("EdtCardNo"));
    makeMaskedField(m_EdtCardNo);
    Label1->setBuddy(m_EdtCardNo);
    auto *Label2 = new QLabel(u("密码"));
    Label2->setObjectName(QStringLiteral("Label2"));
    m_EdtPassWord = new QLineEdit;
    m_EdtPassWord->setObjectName(QStringLiteral("EdtPassWord"));
    makeMaskedField(m_EdtPassWord);
    Label2->setBuddy(m_EdtPassWord);
    QFont big = m_EdtCardNo->font();
    big.setPointSize(big.pointSize() + 4);
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label2), static_cast<QWidget *>(m_EdtCardNo),
                       static_cast<QWidget *>(m_EdtPassWord)})
        w->setFont(big);

    m_SoftLogoImg = new QLabel;
    m_SoftLogoImg->setObjectName(QStringLiteral("SoftLogoImg"));
    m_SoftLogoImg->setFixedSize(110, 52);
    m_SoftLogoImg->setScaledContents(true);
    m_SoftLogoImg->setAlignment(Qt::AlignCenter);

    m_BtnExit = touchButton(u("退出"), QStringLiteral("BtnExit"));
    m_BtnExit->setFlat(true);

    auto *left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(m_EdtCardNo);
    left->addWidget(Label2);
    left->addWidget(m_EdtPassWord);
    left->addStretch();
    left->addWidget(m_SoftLogoImg, 0, Qt::AlignHCenter);
    left->addStretch();
    left->addWidget(m_BtnExit);

    // Columns filled from top to bottom: 7 4 1 OK | 8 5 2 0 | 9 6 3 clear.
    auto *keypad = new QWidget;
    keypad->setObjectName(QStringLiteral("btnInputControl"));
    keypad->setFixedWidth(kKeypadWidth);
    auto *grid = new QGridLayout(keypad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    QFont keyFont = font();
    keyFont.setPointSize(keyFont.pointSize() + 10);
    keyFont.setBold(true);
    const char *digits = "789456123";
    // Row i/3, column i%3 of "789456123": i=4 puts 5 at (1,1), and i=6 puts 1 at (2,0); each
    // button is named "btn" plus its digit.
    for (int i = 0; i < 9; ++i) {
        const QChar digit = QLatin1Char(digits[i]);
        QPushButton *b = touchButton(QString(digit), QStringLiteral("btn") + digit);
        b->setFont(keyFont);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        grid->addWidget(b, i / 3, i % 3);
        // The digit is captured by value, so each button appends its own.
        connect(b, &QPushButton::clicked, this, [this, digit] { digitClick(digit); });
    }
    QPushButton *btnOk = touchButton(u("确定"), QStringLiteral("btnOk"));
    QPushButton *btn0 = touchButton(QStringLiteral("0"), QStringLiteral("btn0"));
    QPushButton *btnCancel = touchButton(u("清除"), QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnOk, btn0, btnCancel}) {
        b->setFont(keyFont);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    grid->addWidget(btnOk, 3, 0);
    grid->addWidget(btn0, 3, 1);
    grid->addWidget(btnCancel, 3, 2);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 0, 0);
    body->addLayout(left, 1);
    body->addWidget(keypad);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    layout->setSpacing(0);
    layout->addWidget(m_SuiTitleBar);
    layout->addLayout(body, 1);

    // The 0 key sits outside the loop's nine, so it is connected here.
    connect(btn0, &QPushButton::clicked, this, [this] { digitClick(QLatin1Char('0')); });
    connect(btnOk, &QPushButton::clicked, this, &TFrmCardLogo::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmCardLogo::btnCancelClick);
    connect(m_BtnExit, &QPushButton::clicked, this, &TFrmCardLogo::BtnExitClick);
    // The close box rejects, just as Exit does.
    connect(closeBox, &QToolButton::clicked, this, &TFrmCardLogo::BtnExitClick);
}

void TFrmCardLogo::showEvent(QShowEvent *event)
{
    TFrmPub_UntLogoForm::showEvent(event);
    // Only a show made by the program runs FormShow; a spontaneous show from the window system,
    // such as a restore, leaves the fields and the cached flag alone.
    if (!event->spontaneous())
        FormShow();
}

void TFrmCardLogo::FormShow()
{
    m_EdtCardNo->setFocus();
    m_titleText->setText(m_purpose.isEmpty() ? u("退出话单采集服务") : m_purpose);
    try {
        // Read once per show so that every check need not query it again; SetUser reads it only
        // while it is unset.
        m_encryptPwd = PasswordsEncrypted(m_db);
        const std::optional<QByteArray> logo = HotelLogo(m_db);
        if (!logo) {
            m_SoftLogoImg->clear();
        } else {
            QImage image;
            // If the data does not decode as JPEG, the label keeps whatever it showed before.
            if (image.loadFromData(*logo, "JPEG"))
                m_SoftLogoImg->setPixmap(QPixmap::fromImage(image));
        }
    } catch (const DbError &e) {
        // Told once the dialog is up; the check tries the database again.
        m_encryptPwd.reset();
        // A zero-delay timer puts the message after the show has finished. The error is captured
        // by copy, because the caught object ends with the handler.
        QTimer::singleShot(0, this, [this, e] { showDbError(this, e); });
    }
}

void TFrmCardLogo::setPurpose(const QString &titleText, const QString &refusal)
{
    m_purpose = titleText;
    m_refusal = refusal;
}

bool TFrmCardLogo::SetUser()
{
    // The previous operator goes first: a failed check leaves nobody signed in.
    if (m_qryLogin)
        *m_qryLogin = QSqlRecord();
    // Reached after FormShow failed to read it; a DbError here reaches the caller, which is
    // checkUser for the dialog's own keys.
    if (!m_encryptPwd)
        m_encryptPwd = PasswordsEncrypted(m_db);
    // The fields are passed exactly as typed, with no trimming.
    const std::optional<QSqlRecord> row = ::SetUser(m_db, m_EdtCardNo->text(), m_EdtPassWord->text(), *m_encryptPwd);
    if (row && m_qryLogin)
        *m_qryLogin = *row;
    // True only when a row was found; qryLogin then holds it, and otherwise it stays the empty
    // record set above.
    return row.has_value();
}

TFrmCardLogo::Check TFrmCardLogo::checkUser()
{
    // Failed means the error has already been shown, so callers neither accept nor show the
    // refusal note.
    try {
        return SetUser() ? Check::SignedIn : Check::Refused;
    } catch (const DbError &e) {
        showDbError(this, e);
        return Check::Failed;
    }
}

void TFrmCardLogo::btnOkClick()
{
    switch (checkUser()) {
    case Check::SignedIn:
        accept();
        break;
    case Check::Refused:
        showNote(this, m_refusal.isEmpty() ? u("您没有退出程序的权限,请联系管理员!") : m_refusal, QMessageBox::Information);
        // Focus goes back to the password field so the operator can retype it on the keypad.
        m_EdtPassWord->setFocus();
        break;
    case Check::Failed:
        break;
    }
}

QLineEdit *TFrmCardLogo::focusedField() const
{
    // focusWidget names the dialog's focus child even while another window is active, so keypad
    // taps still reach the field.
    QWidget *f = focusWidget();
    if (f == m_EdtCardNo || f == m_EdtPassWord)
        return static_cast<QLineEdit *>(f);
    return nullptr;
}

void TFrmCardLogo::digitClick(QChar digit)
{
    // The digit is appended at the end, whatever the cursor position or selection.
    if (QLineEdit *field = focusedField())
        field->setText(field->text() + digit);
}

void TFrmCardLogo::btnCancelClick()
{
    if (QLineEdit *field = focusedField())
        field->clear();
}

void TFrmCardLogo::BtnExitClick()
{
    reject();
}

void TFrmCardLogo::EdtCardNoKeyPress()
{
    // Moves the focus to the password field before checking, so that after a refusal the operator
    // goes on there. Unlike OK, a refusal here shows no note.
    focusNextChild();
    switch (checkUser()) {
    case Check::SignedIn:
        accept();
        break;
    case Check::Refused:
        m_EdtPassWord->setFocus();
        break;
    case Check::Failed:
        break;
    }
}

void TFrmCardLogo::EdtPassWordKeyPress()
{
    // Moves the focus out of the password field, then behaves exactly as OK.
    focusNextChild();
    btnOkClick();
}

bool TFrmCardLogo::FormKeyPress(QWidget *target, QKeyEvent *event)
{
    // Escape rejects from anywhere in the dialog; returning true marks the key as handled.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (target == m_EdtCardNo) {
            EdtCardNoKeyPress();
            return true;
        }
        if (target == m_EdtPassWord) {
            EdtPassWordKeyPress();
            return true;
        }
    }
    // Other keys, and Return outside the two fields, go to the base form's handling.
    return TFrmPub_UntLogoForm::FormKeyPress(target, event);
}
