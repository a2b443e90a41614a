// kestrom: the room-control service. Turns the front desk's room events into commands for the
// PBX on a serial line; in the notification area, or with --headless as a system service.

#include "Config.h"
#include "KestromService.h"
#include "KestromDBconfig.h"
#include "Notes.h"
#include "PubDM.h"
#include "ServiceStart.h"
#include "ReceiveLog.h"
#include "RoomCommands.h"
#include "SingleInstance.h"
#include "StopSignals.h"
#include "untKestrom.h"

#include <QApplication>
#include <QDateTime>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const char *const kHelp = R"(usage: kestrom [--headless] [--config-dir DIR] [--port-retry-ms MS]

  --headless         run without a window; the log goes to standard output and SIGTERM or
                     SIGINT stops the service (for systemd: packaging/kestrom.service)
  --config-dir DIR   read Morvath.ini from DIR instead of the executable's directory
  --port-retry-ms MS how often to try again to open the PBX line while it cannot be opened
                     (default 5000)
)";

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

void printLine(const QString &line)
{
    out() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) << line << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    ServiceStart start = StartServiceApplication(argc, argv, "kestrom", kHelp);
    if (!start.app)
        return start.exitCode;
    const bool headless = start.headless;
    std::unique_ptr<QCoreApplication> &app = start.app;

    QStringList args = QCoreApplication::arguments().mid(1);
    QString error;
    if (!Config::takeConfigDirOption(args, &error)) {
        std::fprintf(stderr, "kestrom: %s\n", qPrintable(error));
        return 2;
    }
    KestromService::Options options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--headless"))
            continue;
        if (args[i] == QStringLiteral("--port-retry-ms") && i + 1 < args.size()) {
            bool ok = false;
            options.portRetryMs = args[++i].toInt(&ok);
            if (ok && options.portRetryMs > 0)
                continue;
        }
        std::fprintf(stderr, "kestrom: unknown or incomplete argument %s\n%s", qPrintable(args[i]), kHelp);
        return 2;
    }

    // One copy per user.
    SingleInstance instance(QStringLiteral("sKestrom"));
    if (!instance.tryLock()) {
        // Another copy runs (said with who holds the lock), or the lock cannot be made at all.
        const QString message = instance.failure().isEmpty() ? u("程序运行中...,请勿再次打开!") + u("\n") + instance.holder()
                                                             : u("无法建立单实例锁: ") + instance.failure();
        if (headless)
            std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        else
            showNote(nullptr, message, QMessageBox::Information);
        return 1;
    }

    // No application display name: the desktop would append it to every window caption.
    // The connection procedure: after Cancel (or, headless, at once) Kestrom goes on without
    // a connection and its timer keeps trying.
    TPubDM::ConnectionDialog dialog;
    if (!headless)
        dialog = runKestromConnectionDialog;
    TPubDM PubDM(TPubDM::Variant::Reduced, dialog, QStringLiteral("ADOConn"));
    PubDM.connectDatabase();

    KestromService service(PubDM, options);
    StopSignals stopSignals;
    int result = 0;
    // The database password in a file others may read is said at every start.
    const QString exposure = configFileExposure(Config::connectionFilePath());
    if (headless) {
        auto received = std::make_shared<ReceiveLog>();
        QObject::connect(&service, &KestromService::logLine, &printLine);
        QObject::connect(&service, &KestromService::commandSent, [](const QString &command) {
            printLine(u("发送 ") + RoomCommands::visible(command));
        });
        QObject::connect(&service, &KestromService::received, [received](const QByteArray &bytes) {
            printLine(u("接收 ") + RoomCommands::visible(received->decode(bytes)));
        });
        QObject::connect(&stopSignals, &StopSignals::stopRequested, app.get(), [](int sig) {
            printLine(u("收到信号 %1，停止服务").arg(sig));
            QCoreApplication::quit();
        });
        printLine(u("PMS服务启动 (配置文件 %1)").arg(Config::connectionFilePath()));
        if (!exposure.isEmpty())
            printLine(exposure);
        service.FormCreate();
        result = app->exec();
        service.stop();
        printLine(u("PMS服务已停止"));
    } else {
        QObject::connect(&service, &KestromService::logLine, [](const QString &line) {
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        });
        QObject::connect(&stopSignals, &StopSignals::stopRequested, app.get(), [] { QCoreApplication::quit(); });
        QApplication::setQuitOnLastWindowClosed(false);
        if (!exposure.isEmpty())
            std::fprintf(stderr, "%s\n", exposure.toUtf8().constData());
        TfrmKestrom frmKestrom(service);
        frmKestrom.FormCreate();
        result = app->exec();
        service.stop();
    }
    return result;
}
