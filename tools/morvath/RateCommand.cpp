// morvath rate [--manual] [FILE]: prices calls read as CSV, as the collector or the manual
// entry dialog would.

#include "Config.h"
#include "IniFile.h"
#include "RateCsv.h"
#include "db/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

int cmdRate(QStringList args)
{
    QTextStream err(stderr);
    RatingPath path = RatingPath::Collection;
    if (args.removeAll(QStringLiteral("--manual")) > 0)
        path = RatingPath::ManualEntry;
    if (args.size() > 1) {
        err << "morvath rate: at most one FILE" << Qt::endl;
        return 2;
    }
    QFile file;
    if (args.isEmpty() || args.first() == QStringLiteral("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            err << "morvath rate: cannot read standard input" << Qt::endl;
            return 1;
        }
    } else {
        file.setFileName(args.first());
        if (!file.open(QIODevice::ReadOnly)) {
            err << "morvath rate: cannot read " << args.first() << ": " << file.errorString() << Qt::endl;
            return 1;
        }
    }
    const QString config = Config::connectionFilePath();
    if (!QFileInfo::exists(config)) {
        err << "morvath rate: no configuration file: " << Config::mainFilePath() << Qt::endl;
        return 2;
    }
    const QSqlDatabase db = Database::open(readDbSettings(IniFile::load(config), "Morvath"), QStringLiteral("morvath"));
    QTextStream in(&file);
    QTextStream out(stdout);
    QString error;
    if (!RateCsv(db, in, out, path, &error)) {
        out.flush();
        err << "morvath rate: " << error << Qt::endl;
        return 1;
    }
    return 0;
}
