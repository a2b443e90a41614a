#include "LogoForm.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A window with three controls that counts the keys it previews.
class Form : public TFrmPub_UntLogoForm
{
public:
    Form()
    {
        auto *layout = new QVBoxLayout(this);
        for (QWidget *w : {static_cast<QWidget *>(first), static_cast<QWidget *>(memo), static_cast<QWidget *>(last)})
            layout->addWidget(w);
    }

    QLineEdit *first = new QLineEdit;
    QPlainTextEdit *memo = new QPlainTextEdit;
    QLineEdit *last = new QLineEdit;
    QList<int> previewed;

protected:
    bool FormKeyPress(QWidget *target, QKeyEvent *event) override
    {
        previewed.append(event->key());
        return TFrmPub_UntLogoForm::FormKeyPress(target, event);
    }
};

} // namespace

class LogoFormTest : public QObject
{
    Q_OBJECT

private slots:
    void enterMovesToTheNextControlBeforeTheControlSeesIt()
    {
        Form form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.first->setFocus();

        QTest::keyClick(form.first, Qt::Key_Return);
        QCOMPARE(form.focusWidget(), form.memo);
        QTest::keyClicks(form.memo, QStringLiteral("ab"));
        QTest::keyClick(form.memo, Qt::Key_Enter);
        QCOMPARE(form.memo->toPlainText(), QStringLiteral("ab")); // no line break: the window took Enter
        QCOMPARE(form.focusWidget(), form.last);

        // A key the control leaves alone travels on to its parents; the window sees it once.
        form.previewed.clear();
        QTest::keyClick(form.last, Qt::Key_F5);
        QCOMPARE(form.previewed, QList<int>{Qt::Key_F5});

        form.setKeyPreview(false);
        form.memo->setFocus();
        QTest::keyClick(form.memo, Qt::Key_Return);
        QCOMPARE(form.memo->toPlainText(), QStringLiteral("ab\n"));
        QCOMPARE(form.focusWidget(), form.memo);
    }
};

QTEST_MAIN(LogoFormTest)
#include "logoform_test.moc"
