// morvath rate [--manual] [FILE]: prices calls read as CSV, as the collector or the manual
// entry dialog would.

#include "ConfiguredDatabase.h"
#include "RateCsv.h"
#include "db/Database.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>

int cmdRate(QStringList args)
{
    QTextStream err(stderr);
    RatingPath path = RatingPath::Collection;
    // removeAll drops each "--manual" wherever it stands, so the flag may come before or after
    // FILE and only the file name is left to count.
    if (args.removeAll(QStringLiteral("--manual")) > 0)
        path = RatingPath::ManualEntry;
    if (args.size() > 1) {
        err << "morvath rate: at most one FILE" << Qt::endl;
        return 2;
    }
    QFile file;
    // With no FILE, or with "-", the calls are read from standard input.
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
    // A missing configuration file counts as a usage problem (exit 2), not as a failed run.
    QSqlDatabase db;
    try {
        db = OpenConfiguredDatabase(QStringLiteral("morvath"));
    } catch (const NoConfigurationFile &e) {
        err << "morvath rate: " << e.what() << Qt::endl;
        return 2;
    }
    QTextStream in(&file);
    QTextStream out(stdout);
    QString error;
    if (!RateCsv(db, in, out, path, &error)) {
        // Rows that RateCsv already wrote reach standard output before the error is printed on
        // standard error.
        out.flush();
        err << "morvath rate: " << error << Qt::endl;
        return 1;
    }
    return 0;
}
