// Tollvane, the billing workstation: tariff rules and discounts, the PBX configuration, the
// call journal and its reports, for the operators of the hotel.

#include "CY_Dm.h"
#include "ChineseTexts.h"
#include "Config.h"
#include "DBconfig.h"
#include "Notes.h"
#include "PubDM.h"
#include "SignInDialog.h"
#include "TelJIFeiMain.h"
#include "TollvaneStartUp.h"
#include "WorkingContext.h"
#include "db/DbError.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

namespace {

// An error that no window handled reaches the operator in a message box; the handler that
// raised it stops and the program goes on.
class TollvaneApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const DbError &e) {
            showDbError(activeWindow(), e);
        } catch (const std::exception &e) {
            showFailure(activeWindow(), QString::fromUtf8("程序出错,本次操作没有完成!"), QString::fromStdString(e.what()), QMessageBox::Critical);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    OwnerOnlyFileModes();
    TollvaneApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tollvane"));
    // The operators read Chinese only: Qt's own buttons and dialogs speak it too.
    UseChineseTexts();

    QStringList args = QCoreApplication::arguments().mid(1);
    QString error;
    if (!Config::takeConfigDirOption(args, &error)) {
        std::fprintf(stderr, "tollvane: %s\n", qPrintable(error));
        return 2;
    }

    // The database password in a file others may read is said at every start.
    const QString exposure = configFileExposure(Config::connectionFilePath());
    if (!exposure.isEmpty()) {
        std::fprintf(stderr, "tollvane: %s\n", exposure.toUtf8().constData());
        showNote(nullptr, exposure, QMessageBox::Warning);
    }

    TPubDM pubDM(TPubDM::Variant::Full, runConnectionDialog);
    if (!pubDM.connectDatabase())
        return 0;

    TCY_Dm dm(pubDM.AdoConn());
    try {
        if (!StartUpTollvane(pubDM, dm, GetWorkstationName(), AskSignIn))
            return 0;
    } catch (const DbError &e) {
        showFailure(nullptr, QString::fromUtf8("读取酒店资料失败,程序不能启动!"), e.message(), QMessageBox::Critical);
        return 1;
    }

    auto *mainWindow = new TFrmTelJIFeiMain(dm);
    // Report windows may still be open: the program ends with its main window all the same.
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(mainWindow, &QObject::destroyed, &app, &QCoreApplication::quit);
    // A borderless window is not maximised by every window manager: it covers the screen.
    mainWindow->setGeometry(mainWindow->screen()->availableGeometry());
    mainWindow->showMaximized();
    return app.exec();
}
