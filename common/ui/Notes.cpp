/*
 * Message-box helpers, all captioned "提示", plus a one-line log of failures on standard error.
 * RefusalText maps a DbError's refusal kind to Chinese text, preferring the caller's notes, and
 * showDbError chooses between a plain note and a failure box by whether that text is empty. The
 * file also provides the drop-changes question, a 0x00BBGGRR colour conversion, and a password
 * field setup.
 */
#include "Notes.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <cstdio>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

void logLine(const QString &line)
{
    // One line, whatever the detail holds: the log is read line by line.
    QString flat = line;
    // Only '\n' is replaced; a '\r' in the detail stays in the line.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s\n", flat.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

void showNote(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, u("提示"), text, QMessageBox::Ok, parent);
    box.exec();
}

void showFailure(QWidget *parent, const QString &text, const QString &detail, QMessageBox::Icon icon)
{
    // Logged before the box opens, even when detail is empty, in which case the line ends in a
    // space.
    logLine(text + QStringLiteral(" ") + detail);
    QMessageBox box(icon, u("提示"), text, QMessageBox::Ok, parent);
    if (!detail.isEmpty()) {
        box.setDetailedText(detail);
        // The box's own button says "显示详细信息..." and "隐藏详细信息..." in turn; ours keeps
        // one caption, put back after each of the box's own relabellings.
        const QList<QAbstractButton *> buttons = box.buttons();
        for (QAbstractButton *b : buttons) {
            // The details button is the box's only button with ActionRole; Ok is skipped.
            if (box.buttonRole(b) != QMessageBox::ActionRole)
                continue;
            b->setObjectName(QStringLiteral("btnDetails"));
            b->setText(u("详细信息"));
            // Queued, so this relabel runs after the box's own click handler has set its caption
            // to show or hide.
            QObject::connect(b, &QAbstractButton::clicked, b, [b] { b->setText(u("详细信息")); }, Qt::QueuedConnection);
        }
    }
    box.exec();
}

QString RefusalText(const DbError &error, const QList<RefusalNote> &known)
{
    // The caller's notes are tried first; if two share a kind, the first one wins.
    for (const RefusalNote &n : known) {
        if (n.refusal == error.refusal())
            return n.text;
    }
    switch (error.refusal()) {
    case DbRefusal::Duplicate:
        return u("该记录已存在,不能重复保存!");
    case DbRefusal::InUse:
        return u("该记录正被其他资料使用,不能删除!");
    case DbRefusal::TooLong:
        return u("输入的内容过长,请缩短后再保存!");
    case DbRefusal::BadValue:
        return u("输入的数值不正确,请检查后再保存!");
    // Other, like any kind no note covers, yields an empty string, which showDbError treats as a
    // plain failure.
    case DbRefusal::Other:
        break;
    }
    return QString();
}

QString DbFailureText()
{
    return u("数据库操作失败,请稍后再试或与系统管理员联系!");
}

void showDbError(QWidget *parent, const DbError &error, const QList<RefusalNote> &known)
{
    const QString refusal = RefusalText(error, known);
    if (refusal.isEmpty()) {
        showFailure(parent, DbFailureText(), error.message());
        return;
    }
    // A known refusal is logged with the driver's message but shown as a note with no details
    // button.
    logLine(refusal + QStringLiteral(" ") + error.message());
    showNote(parent, refusal, QMessageBox::Information);
}

bool ConfirmDropChanges(QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, u("提示"), u("当前记录已修改但未保存,放弃修改吗?"), QMessageBox::Yes | QMessageBox::No, parent);
    // With No as the default, a hasty Enter keeps the changes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QColor colorFromTColor(quint32 value)
{
    // The low byte is red. For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF; the
    // top byte is ignored.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

void makeMaskedField(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // Character 42 is '*', so the mask shows asterisks whatever the style's default mask character
    // is.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // Turning the input method off, on top of the hints, keeps composition windows from showing
    // the typed text.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}
