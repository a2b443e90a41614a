// What an operator reads and answers in every program with windows: Qt's own buttons and
// dialogs in Chinese whatever the machine's locale, database refusals in words an operator can
// act on (the rest behind "详细信息" and in the log), and a question before unsaved changes go.

#include "ChineseTexts.h"
#include "LogoForm.h"
#include "ModalCatcher.h"
#include "Notes.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Turns UTF-8 literals into QString for the Chinese texts compared below.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// An English word (two Latin letters or more) in a text an operator sees; a mnemonic such as
// "(&Y)" is no word.
bool hasEnglishWord(QString text)
{
    // Mnemonics such as "(&Y)" are removed first, so a Chinese button "是(&Y)" holds no English
    // word, while "OK" or "Save" would still match two letters.
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")));
}

// Every text of a window's labels and buttons (captions and tool tips) that holds an English
// word.
QStringList englishTexts(const QWidget *window)
{
    // Hidden labels and buttons are skipped, so only what the operator can see is judged.
    QStringList found;
    for (const QLabel *l : window->findChildren<QLabel *>()) {
        if (l->isVisible() && hasEnglishWord(l->text()))
            found << l->text();
    }
    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisible())
            continue;
        if (hasEnglishWord(b->text()))
            found << b->text();
        if (hasEnglishWord(b->toolTip()))
            found << b->toolTip();
    }
    return found;
}

// Standard error into a file while it lives: what the log says.
class StderrCapture
{
public:
    // Flushes stderr, keeps a duplicate of descriptor 2 and points 2 at the temporary file, so
    // everything written to standard error, Qt's messages included, lands in the file until
    // restore().
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        // Restores first, so the text is complete and later output no longer goes to the file; a
        // second call just reads the same file again.
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        // -1 marks that descriptor 2 is already back, so text() and the destructor can both call
        // this and only the first does anything.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// A window with one field and changes when told so.
class EditForm : public TFrmPub_UntLogoForm
{
public:
    EditForm()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(field);
    }
    // The window asks before closing only when this returns true; the test flips dirty to choose.
    bool hasUnsavedChanges() override { return dirty; }

    QLineEdit *field = new QLineEdit;
    bool dirty = false;
};

// Answers the next question with the button given; remembers whether one came.
class Answer
{
public:
    // Unlike QuestionAnswer, closes any modal that is not a message box before touching it.
    explicit Answer(QMessageBox::StandardButton button)
        : m_catcher([this, button](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box) {
                modal->close();
                return;
            }
            m_text = box->text();
            box->button(button)->click();
        })
    {
    }
    bool asked() const { return m_catcher.caught(); }
    const QString &text() const { return m_text; }

private:
    QString m_text;
    ModalCatcher m_catcher;
};

} // namespace

class OperatorTextsTest : public QObject
{
    Q_OBJECT

private slots:
    // An English default locale is set first, so passing checks show that the Chinese texts come
    // from UseChineseTexts and not from the machine.
    void initTestCase()
    {
        // An English machine: the program's texts are Chinese all the same.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(UseChineseTexts(), "Qt's Chinese translations (qt6-translations-l10n) are not installed");
    }

    void messageBoxButtonsAreChinese()
    {
        // Six standard buttons at once, so every one is checked translated; Yes and No are matched
        // by their start because they carry mnemonics.
        QMessageBox box(QMessageBox::Question, u("提示"), u("放弃修改吗?"),
                        QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Save | QMessageBox::Close);
        box.show();
        QCOMPARE(box.button(QMessageBox::Ok)->text(), u("确定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), u("取消"));
        QVERIFY(box.button(QMessageBox::Yes)->text().startsWith(u("是")));
        QVERIFY(box.button(QMessageBox::No)->text().startsWith(u("否")));
        QCOMPARE(englishTexts(&box), QStringList());
    }

    void calendarAndFileDialogAreChinese()
    {
        // The default locale must now be Chinese, which only UseChineseTexts can have set after
        // English was chosen above.
        QCOMPARE(QLocale().monthName(12), u("十二月"));
        QCalendarWidget calendar;
        calendar.setSelectedDate(QDate(2026, 12, 13));
        calendar.show();
        QCOMPARE(calendar.findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))->text(), u("十二月"));

        QFileDialog dialog;
        // Qt's own dialog rather than the platform's, so its labels can be found by object name.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDirectory(QDir::tempPath());
        dialog.show();
        QCOMPARE(englishTexts(&dialog), QStringList());
        QVERIFY(child(dialog, "fileNameLabel")->text().startsWith(u("文件名称")));
        QVERIFY(child(dialog, "fileTypeLabel")->text().startsWith(u("文件类型")));
    }

    void knownRefusalsAreToldInTheCallersOrTheStandardWords()
    {
        // A SQLite unique-constraint message that DbError classifies as Duplicate; the caller's
        // map turns that refusal into its own words, and without a map the standard duplicate text
        // is shown.
        const DbError duplicate(u("adding the tariff rule"), u("UNIQUE constraint failed: Tel_FeiLv.GsId, Tel_FeiLv.RuleName"));
        QCOMPARE(duplicate.refusal(), DbRefusal::Duplicate);
        StderrCapture log;
        {
            NoteCatcher note;
            showDbError(nullptr, duplicate, {{DbRefusal::TooLong, u("名称太长!")}, {DbRefusal::Duplicate, u("该电信公司已有同名规则!")}});
            QVERIFY(note.caught());
            QCOMPARE(note.note().text, u("该电信公司已有同名规则!"));
            QCOMPARE(note.note().caption, u("提示"));
        }
        {
            NoteCatcher note;
            showDbError(nullptr, duplicate);
            QCOMPARE(note.note().text, u("该记录已存在,不能重复保存!"));
        }
        // The driver's message is written to standard error even though the operator sees only
        // Chinese.
        QVERIFY(log.text().contains(u("UNIQUE constraint failed: Tel_FeiLv.GsId")));
        // A missing table is no known refusal, so it has no refusal text.
        QVERIFY(RefusalText(DbError(u("x"), u("no such table: Tel_FeiLv"))).isEmpty());
    }

    void anyOtherFailureKeepsItsDetailBehindAButtonAndInTheLog()
    {
        const DbError lost(u("reading the tariff rules"), u("server closed the connection unexpectedly"));
        StderrCapture log;
        QString text, detail, caption, labelAfterToggle;
        bool detailShown = false;
        // Inspects the box while it is open. It must show DbFailureText with "where: driver
        // message" as the detail. Clicking the details button must reveal a text edit without
        // renaming the button. The box must hold no English, and then OK closes it.
        ModalCatcher catcher([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            text = box->text();
            caption = box->windowTitle();
            detail = box->detailedText();
            auto *details = box->findChild<QPushButton *>(QStringLiteral("btnDetails"));
            QVERIFY(details);
            QCOMPARE(details->text(), u("详细信息"));
            details->click();
            // Lets the toggle's show and relabelling take effect before they are read.
            QCoreApplication::processEvents();
            labelAfterToggle = details->text();
            const auto edits = box->findChildren<QTextEdit *>();
            detailShown = !edits.isEmpty() && edits.first()->isVisible();
            QCOMPARE(englishTexts(box), QStringList());
            box->button(QMessageBox::Ok)->click();
        });
        showDbError(nullptr, lost);
        QVERIFY(catcher.caught());
        QCOMPARE(caption, u("提示"));
        QCOMPARE(text, DbFailureText());
        QVERIFY(!hasEnglishWord(text));
        QCOMPARE(detail, u("reading the tariff rules: server closed the connection unexpectedly"));
        QVERIFY(detailShown);
        QCOMPARE(labelAfterToggle, u("详细信息"));
        const QString logged = log.text();
        QVERIFY2(logged.contains(u("reading the tariff rules: server closed the connection unexpectedly")), qPrintable(logged));
        // Exactly one line is logged for the failure.
        QCOMPARE(logged.count(QLatin1Char('\n')), 1);
    }

    // A clean window hides without asking. With changes, both close() and Escape ask; answering No
    // keeps the window open, with close() returning false, while Yes lets it close.
    void closingAWindowWithUnsavedChangesAsks()
    {
        EditForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        {
            Answer none(QMessageBox::Yes);
            form.dirty = false;
            form.hide();
            QCoreApplication::processEvents();
            QVERIFY(!none.asked());
        }
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.dirty = true;
        for (const bool byKey : {false, true}) {
            Answer keep(QMessageBox::No);
            if (byKey)
                QTest::keyClick(form.field, Qt::Key_Escape);
            else
                QVERIFY(!form.close());
            QVERIFY(keep.asked());
            QCOMPARE(keep.text(), u("当前记录已修改但未保存,放弃修改吗?"));
            QVERIFY(form.isVisible());
        }
        Answer drop(QMessageBox::Yes);
        QVERIFY(form.close());
        QVERIFY(drop.asked());
        QVERIFY(!form.isVisible());
    }

private:
    static QLabel *child(const QWidget &w, const char *name)
    {
        auto *l = w.findChild<QLabel *>(QString::fromLatin1(name));
        if (!l)
            qFatal("no label %s", name);
        return l;
    }
};

QTEST_MAIN(OperatorTextsTest)
#include "operator_texts_test.moc"
