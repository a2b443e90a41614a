// Posts calls as a second collector would: post_worker CONFIG_DIR FILE
// FILE holds one call per line: extension,number,start,duration

#include "Config.h"
#include "IniFile.h"
#include "Posting.h"
#include "db/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exit codes: 2 for a wrong argument count, 3 when FILE cannot be opened, 1 for any exception,
    // 0 otherwise.
    if (args.size() != 3)
        return 2;
    // The configuration directory is set before the main settings file path is read from it.
    Config::setConfigDir(args[1]);
    try {
        const DbSettings settings = readDbSettings(IniFile::load(Config::mainFilePath()), "Morvath");
        const QSqlDatabase db = Database::open(settings, QStringLiteral("worker"));
        CollectionPoster poster(db, {});
        QFile f(args[2]);
        if (!f.open(QIODevice::ReadOnly))
            return 3;
        int posted = 0;
        while (!f.atEnd()) {
            // The line is trimmed of its newline and blanks; a line without exactly four
            // comma-separated fields is skipped, and a non-numeric duration becomes 0.
            const QStringList p = QString::fromUtf8(f.readLine().trimmed()).split(QLatin1Char(','));
            if (p.size() != 4)
                continue;
            const auto r = poster.PostCall({p[0], p[1], p[2], p[3].toInt()});
            // Only calls with outcome Posted are counted, and the count goes to stdout for the
            // calling test.
            posted += r.outcome == CollectionPoster::Outcome::Posted;
        }
        QTextStream(stdout) << posted << '\n';
    } catch (const std::exception &e) {
        QTextStream(stderr) << e.what() << '\n';
        return 1;
    }
    return 0;
}
