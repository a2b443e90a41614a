// Draws serial numbers as a separate program would: serial_worker CONFIG_DIR COUNT
// Prints one number per line.

#include "Config.h"
#include "IniFile.h"
#include "WorkingContext.h"
#include "db/Database.h"

#include <QCoreApplication>
#include <QDate>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly two arguments are expected after the program name; anything else exits with 2, which
    // is kept apart from 1 for a thrown failure.
    if (args.size() != 3)
        return 2;
    Config::setConfigDir(args[1]);
    // toInt gives 0 for text that is not a number, so a bad count draws nothing and the program
    // exits 0.
    const int count = args[2].toInt();
    QTextStream out(stdout);
    try {
        const DbSettings settings = readDbSettings(IniFile::load(Config::mainFilePath()), "Morvath");
        const QSqlDatabase db = Database::open(settings, QStringLiteral("worker"));
        // A fixed day, so both workers draw from one day's sequence and the test can predict each
        // number.
        const QDate day(2024, 5, 14);
        for (int i = 0; i < count; ++i)
            out << NewSerialNumber(db, QStringLiteral("HD"), SerialFormat::Gathren, day) << '\n';
    } catch (const std::exception &e) {
        // The test prints this standard error output when the exit code is not 0.
        QTextStream(stderr) << e.what() << '\n';
        return 1;
    }
    return 0;
}
