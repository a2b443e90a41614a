// pbxsim: stands in for the hotel's PBX, for demonstrations and tests.

#include "Config.h"
#include "Modes.h"
#include "SendMode.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// Prints the usage line and then each mode's help text. The send help also covers generate.
void printHelp(FILE *to)
{
    std::fputs("usage: pbxsim [--config-dir DIR] MODE [ARGS]\n\nModes:\n", to);
    std::fputs(kListenHelp, to);
    std::fputs(kSendHelp, to);
}

} // namespace

int main(int argc, char *argv[])
{
    OwnerOnlyFileModes();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString error;
    // A failure while handling --config-dir ends the program with code 2 before any mode runs.
    if (!Config::takeConfigDirOption(args, &error)) {
        std::fprintf(stderr, "pbxsim: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    if (args.isEmpty() || args.first() == QStringLiteral("--help") || args.first() == QStringLiteral("-h")
        || args.first() == QStringLiteral("help")) {
        // Without arguments the help goes to stderr with exit code 2. Asked for with --help, -h or
        // help, it goes to stdout with 0.
        printHelp(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const std::map<QString, std::function<int(const QStringList &)>> modes{
        {QStringLiteral("listen"), runListen},
        {QStringLiteral("send"), runSend},
        {QStringLiteral("generate"), runGenerate},
    };
    const QString name = args.takeFirst();
    const auto it = modes.find(name);
    if (it == modes.end()) {
        std::fprintf(stderr, "pbxsim: unknown mode %s (see pbxsim --help)\n", name.toLocal8Bit().constData());
        return 2;
    }
    // The mode gets only the arguments after its name, and its return value becomes the process
    // exit code.
    return it->second(args);
}
