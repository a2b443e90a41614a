/*
 * Common start-up for both services. OwnerOnlyFileModes runs first. Then --help prints the text
 * and returns with no app and exitCode 0. Otherwise, without --headless and without a display, the
 * function returns exitCode 2 and no app. In every other case it creates a console or widget
 * application, and widget applications also get Qt's Chinese texts. Callers end the program when
 * app is empty.
 */
#include "ServiceStart.h"

#include "ChineseTexts.h"
#include "Config.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// The search starts at 1, skipping the program name, and only exact matches count; "--headless=1"
// is not the flag.
bool hasFlag(int argc, char **argv, const char *flag)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    }
    return false;
}

bool displayAvailable()
{
    // Any one of the three variables being non-empty counts as a display, so a set QT_QPA_PLATFORM
    // alone is enough.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

ServiceStart StartServiceApplication(int &argc, char **argv, const char *name, const char *help)
{
    OwnerOnlyFileModes();
    ServiceStart start;
    start.headless = hasFlag(argc, argv, "--headless");
    if (hasFlag(argc, argv, "--help") || hasFlag(argc, argv, "-h")) {
        std::fputs(help, stdout);
        return start;
    }
    if (!start.headless && !displayAvailable()) {
        std::fprintf(stderr,
                     "%s: there is no display for the window; run \"%s --headless\" to run the service without one "
                     "(as packaging/%s.service does)\n",
                     name, name, name);
        start.exitCode = 2;
        return start;
    }
    // A headless run gets a QCoreApplication, so it must not create widgets or message boxes.
    if (start.headless)
        start.app = std::make_unique<QCoreApplication>(argc, argv);
    else
        start.app = std::make_unique<QApplication>(argc, argv);
    // The operators read Chinese only: Qt's own buttons and dialogs speak it too.
    if (!start.headless)
        UseChineseTexts();
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
    return start;
}
