// gathren: the call-record collection service. Takes the PBX's call records on a serial line
// or a TCP connection, rates and posts them; in the notification area, or with --headless as
// a system service.

#include "Config.h"
#include "DBconfig.h"
#include "GathrenService.h"
#include "Notes.h"
#include "PubDM.h"
#include "ServiceStart.h"
#include "SingleInstance.h"
#include "StopSignals.h"
#include "untGathren.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const char *const kHelp = R"(usage: gathren [--headless] [--config-dir DIR] [--spool-dir DIR]

  --headless        run without a window; the service log goes to standard output with a
                    time stamp on every line, and SIGTERM or SIGINT stops the service (for
                    systemd: packaging/gathren.service)
  --config-dir DIR  read Morvath.ini from DIR instead of the executable's directory
  --spool-dir DIR   where records are kept until the database has them (default: SpoolDir
                    of [Gathren] in Morvath.ini, else the folder "spool" beside it)

[Gathren] of Morvath.ini also takes IdleSeconds (a TCP connection silent this long is
closed; default 300, 0 never), DbWaitSeconds (the longest a statement may wait for the
database before the records wait in the spool, and a longer wait is logged; default 30) and
MaxCallSeconds (the longest call charged; default 86400).

Exit status: 0 after a stop, 1 when another copy runs or the database cannot be reached,
2 for a wrong command line, 3 when the PBX model has no column rule, 4 when the spool
cannot be opened.
)";

constexpr int kExitNoColumnRule = 3;
constexpr int kExitNoSpool = 4;

int startExitCode(GathrenService::Start start)
{
    if (start == GathrenService::Start::End)
        return kExitNoColumnRule;
    if (start == GathrenService::Start::NoSpool)
        return kExitNoSpool;
    return 0;
}

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

void printLine(const QString &line)
{
    out() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) << line << Qt::endl;
}

QString spoolDirectory(const QString &fromCommandLine)
{
    if (!fromCommandLine.isEmpty())
        return fromCommandLine;
    const QString configured = ReadIniValue(QStringLiteral("Gathren"), QStringLiteral("SpoolDir"), IniMissing::Empty).trimmed();
    if (!configured.isEmpty())
        return Config::resolvePath(configured);
    return QDir(Config::configDir()).filePath(QStringLiteral("spool"));
}

// A number of seconds from [Gathren] of Morvath.ini; the default when absent or not a number.
int iniSeconds(const char *key, int fallback)
{
    bool ok = false;
    const int value = ReadIniValue(QStringLiteral("Gathren"), QString::fromLatin1(key), IniMissing::Empty).trimmed().toInt(&ok);
    return ok && value >= 0 ? value : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    ServiceStart start = StartServiceApplication(argc, argv, "gathren", kHelp);
    if (!start.app)
        return start.exitCode;
    const bool headless = start.headless;
    std::unique_ptr<QCoreApplication> &app = start.app;

    QStringList args = QCoreApplication::arguments().mid(1);
    QString error;
    if (!Config::takeConfigDirOption(args, &error)) {
        std::fprintf(stderr, "gathren: %s\n", qPrintable(error));
        return 2;
    }
    QString spoolDir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--headless"))
            continue;
        if (args[i] == QStringLiteral("--spool-dir") && i + 1 < args.size()) {
            spoolDir = args[++i];
            continue;
        }
        if (args[i].startsWith(QStringLiteral("--spool-dir="))) {
            spoolDir = args[i].mid(12);
            continue;
        }
        std::fprintf(stderr, "gathren: unknown or incomplete argument %s\n%s", qPrintable(args[i]), kHelp);
        return 2;
    }

    // One copy per machine, for the whole life of the program.
    SingleInstance instance(QStringLiteral("HuanDanCaiJiServer"));
    if (!instance.tryLock()) {
        // Another copy runs, or the lock cannot be made at all: each said as what it is.
        const QString message = instance.failure().isEmpty() ? u("程序运行中...,请勿再次打开!") : u("无法建立单实例锁: ") + instance.failure();
        if (headless)
            std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        else
            showNote(nullptr, message, QMessageBox::Information);
        return 1;
    }

    // No application display name: the desktop would append it to every window caption.
    // The connection procedure: the dialog until the settings work or the operator cancels.
    // Headless there is nobody to ask; systemd starts the service again later.
    TPubDM PubDM(TPubDM::Variant::Full, headless ? TPubDM::ConnectionDialog() : TPubDM::ConnectionDialog(runConnectionDialog));
    if (!PubDM.connectDatabase()) {
        if (headless)
            std::fprintf(stderr, "gathren: %s\n", PubDM.lastError().toUtf8().constData());
        return 1;
    }

    GathrenService::Options options;
    options.spoolDirectory = spoolDirectory(spoolDir);
    options.idleSeconds = iniSeconds("IdleSeconds", options.idleSeconds);
    options.dbWaitSeconds = iniSeconds("DbWaitSeconds", options.dbWaitSeconds);
    GathrenService service(PubDM, options);
    StopSignals stopSignals;
    int result = 0;

    if (headless) {
        QObject::connect(&service.log(), &ServiceLog::lineAppended, &printLine);
        QObject::connect(&service, &GathrenService::message, [](GathrenService::NoteKind, const QString &text) {
            // The message boxes' lines are separated by carriage returns alone.
            QString line = text;
            line.replace(QLatin1Char('\r'), QLatin1Char(' '));
            printLine(u("提示: ") + line);
        });
        QObject::connect(&stopSignals, &StopSignals::stopRequested, app.get(), [](int sig) {
            printLine(u("收到信号%1,停止服务").arg(sig));
            QCoreApplication::quit();
        });
        printLine(u("话单采集服务启动 (配置文件 %1, 暂存目录 %2)").arg(Config::connectionFilePath(), options.spoolDirectory));
        const int ended = startExitCode(service.FormCreate());
        if (ended == 0)
            result = app->exec();
        service.stop();
        printLine(u("话单采集服务已停止"));
        return ended != 0 ? ended : result;
    }

    QApplication::setQuitOnLastWindowClosed(false);
    TfrmGathren frmGathren(service, PubDM);
    QObject::connect(&frmGathren, &TfrmGathren::programEndRequested, app.get(), &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &frmGathren, &TfrmGathren::stopService);
    const int ended = startExitCode(frmGathren.FormCreate());
    if (ended == 0)
        result = app->exec();
    service.stop();
    return ended != 0 ? ended : result;
}
