/*
 * Performs the call dialog's entry, correction and deletion of a journal call without a display,
 * and reads or restores the audit trail. runJournalChange builds the objects the dialog uses: a
 * TCY_Dm with the system tables open, a ManualContext carrying the system user, a TJournalModel
 * and a THuaDanForm. It then drives the form as a user would, with FormShow in a mode, setText on
 * fields, and then save or remove. Argument mistakes found inside the database lambda are thrown
 * as Usage, which withDatabase turns into exit code 2; other failures give 1. runAudit checks all
 * of its options before opening the database, then writes the filtered audit entries as CSV or a
 * workbook, or restores one deleted call.
 */
#include "JournalCommands.h"

#include "AuditListing.h"
#include "AuditTrail.h"
#include "CY_Dm.h"
#include "ConfiguredDatabase.h"
#include "HuaDanForm.h"
#include "JournalModel.h"
#include "JournalQuery.h"
#include "Posting.h"
#include "WorkingContext.h"
#include "db/Database.h"
#include "db/DbError.h"

#include <QFile>

// Printed by morvath --help; it must be kept in step with runJournalChange by hand.
const char *const kJournalChangeHelp = R"(  journal add EXTENSION NUMBER "YYYY-MM-DD HH:MM:SS" SECONDS [--id ID]
                 enter a call as the call dialog does (rated, journaled and added to the
                 occupied room's folio); ID defaults to the next journal number
  journal correct ID FIELD=VALUE ...
                 correct a call as the dialog does; FIELD is id, extension, number, date,
                 time or seconds (or the journal's column name); the folio follows
  journal delete ID
                 delete a call and take its total off the folio
                 A refusal prints the dialog's message and exits with status 1; the audit
                 trail names the system user who ran the command.
)";

// The KIND codes listed here are the ones AuditKindFromCode is expected to accept; an unknown code
// is refused with exit 2.
const char *const kAuditHelp = R"(  audit --from YYYY-MM-DD --to YYYY-MM-DD [--operator NAME] [--kind KIND]
        [--format csv|xlsx] [--output FILE]
                 the audit trail of the range: every manual entry, correction and deletion
                 of a call, every change of the tariff and of the PBX configuration, with
                 the values before and after; CSV (UTF-8) to standard output unless --output
                 names a file; xlsx needs --output. KIND is call.insert, call.correct,
                 call.delete, call.restore, rule.save, rule.delete, discount.save,
                 discount.delete, carrier.save, carrier.delete or pbx.save
  audit restore AUDIT-ID
                 put back the call whose deletion that audit row records, with its folio
)";

namespace {

// This connection name differs from the one used by the listing commands, so the two never share a
// handle.
const QString kConnection = QStringLiteral("morvath-journal");

// Turns a UTF-8 literal, such as the dialog's Chinese messages, into a QString.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Thrown for wrong arguments found after the database is opened; withDatabase maps it to exit code
// 2.
struct Usage : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// result starts at 1, so any caught DbError or other exception returns 1. The connection is closed
// after the try, on every path.
template <typename Body> int withDatabase(QTextStream &err, const char *command, Body body)
{
    int result = 1;
    try {
        result = body(OpenConfiguredDatabase(kConnection));
    } catch (const Usage &e) {
        err << "morvath " << command << ": " << QString::fromStdString(e.what()) << Qt::endl;
        result = 2;
    } catch (const DbError &e) {
        err << "morvath " << command << ": " << e.message() << Qt::endl;
    } catch (const std::exception &e) {
        err << "morvath " << command << ": " << QString::fromStdString(e.what()) << Qt::endl;
    }
    Database::close(kConnection);
    return result;
}

// The field a FIELD=VALUE names: the dialog's column, or its plain name.
std::optional<THuaDanForm::Field> fieldNamed(const QString &name)
{
    // The plain names are tried first and are accepted without checking editable(). The dialog's
    // own column names come second and must be editable.
    static const std::pair<const char *, THuaDanForm::Field> plain[] = {
        {"id", THuaDanForm::HuaDId},     {"extension", THuaDanForm::FenJHaoM}, {"number", THuaDanForm::DianHHaoM},
        {"date", THuaDanForm::TongHDate}, {"time", THuaDanForm::TongHTime},     {"seconds", THuaDanForm::TongHTimeS},
    };
    for (const auto &[text, field] : plain) {
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return field;
    }
    // Column names are compared without regard to case, so tonghtimes names the same field as
    // TongHTimeS if that field is editable.
    for (int f = 0; f < THuaDanForm::FieldCount; ++f) {
        const auto field = THuaDanForm::Field(f);
        if (THuaDanForm::editable(field) && name.compare(THuaDanForm::fieldName(field), Qt::CaseInsensitive) == 0)
            return field;
    }
    return std::nullopt;
}

// One journal row on one line, as saved.
void printCall(QTextStream &out, const THuaDanForm &form)
{
    // One space-separated line in a fixed order: number, extension, dialled number, date, time,
    // seconds, rule and total, taken from the form after save.
    out << form.text(THuaDanForm::HuaDId) << ' ' << form.text(THuaDanForm::FenJHaoM) << ' ' << form.text(THuaDanForm::DianHHaoM) << ' '
        << form.text(THuaDanForm::TongHDate) << ' ' << form.text(THuaDanForm::TongHTime) << ' ' << form.text(THuaDanForm::TongHTimeS) << ' '
        << form.text(THuaDanForm::TongHLeiXing) << ' ' << form.text(THuaDanForm::ZongJinE) << Qt::endl;
}

// What the dialog said, as the command's answer.
int answer(const THuaDanForm::Outcome &outcome, const THuaDanForm &form, const char *what, QTextStream &out, QTextStream &err)
{
    // Done prints the verb and the saved row, with exit code 0. Nothing prints the dialog's fixed
    // message. Refused and Failed break out of the switch and print the outcome's own message; all
    // three give exit code 1.
    switch (outcome.kind) {
    case THuaDanForm::Outcome::Done:
        out << what << ' ';
        printCall(out, form);
        return 0;
    case THuaDanForm::Outcome::Nothing:
        err << "morvath journal: " << u("没有改动") << Qt::endl;
        return 1;
    case THuaDanForm::Outcome::Refused:
    case THuaDanForm::Outcome::Failed:
        break;
    }
    err << outcome.message << Qt::endl;
    return 1;
}

} // namespace

bool IsJournalChange(const QStringList &args)
{
    // Only the first argument decides; anything else, including no argument at all, means the
    // listing.
    return !args.isEmpty()
        && (args.first() == QStringLiteral("add") || args.first() == QStringLiteral("correct") || args.first() == QStringLiteral("delete"));
}

int runJournalChange(const QStringList &argsIn, QTextStream &out, QTextStream &err)
{
    QStringList args = argsIn;
    // takeFirst needs a non-empty list; the caller is expected to have checked with
    // IsJournalChange first.
    const QString action = args.takeFirst();
    return withDatabase(err, "journal", [&](const QSqlDatabase &db) {
        TCY_Dm dm(db);
        // Both system tables are opened before dm is passed to ManualContextFor; warnings that the
        // context reports are written straight to err.
        dm.openSys_System();
        dm.openSys_Config();
        const AuditActor actor = AuditActor::systemUser();
        ManualContext context = ManualContextFor(dm, [&err](const QString &warning) { err << warning << Qt::endl; });
        // The system user's operator and workstation replace the context's, so the audit trail
        // names whoever ran the command.
        context.operatorName = actor.operatorName;
        context.workstation = actor.workstation;
        TJournalModel journal;
        THuaDanForm form(db, journal, context);

        if (action == QStringLiteral("add")) {
            QString id;
            // --id may appear anywhere. It is removed together with its value, so the remaining
            // four arguments are positional in the order the usage line gives.
            if (const qsizetype at = args.indexOf(QStringLiteral("--id")); at >= 0) {
                if (at + 1 >= args.size())
                    throw Usage("--id needs a value");
                id = args[at + 1];
                args.remove(at, 2);
            }
            if (args.size() != 4)
                throw Usage("usage: morvath journal add EXTENSION NUMBER \"YYYY-MM-DD HH:MM:SS\" SECONDS [--id ID]");
            // The quoted start must split into exactly two words, a date and a time; a start with
            // one word or three words is refused with exit 2.
            const QStringList start = args[2].trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (start.size() != 2)
                throw Usage("the start is \"YYYY-MM-DD HH:MM:SS\"");
            // Without --id, the next serial number with the HD prefix is drawn before the form
            // opens.
            if (id.isEmpty())
                id = NewSerialNumber(db, QStringLiteral("HD"), SerialFormat::Tollvane);
            JournalFilter filter;
            filter.huaDId = id;
            // The model is opened on just this one number before the form enters add mode.
            journal.open(db, BuildJournalCondition(filter));
            form.FormShow(QStringLiteral("add"));
            form.setText(THuaDanForm::HuaDId, id);
            form.setText(THuaDanForm::FenJHaoM, args[0]);
            form.setText(THuaDanForm::DianHHaoM, args[1]);
            form.setText(THuaDanForm::TongHDate, start[0]);
            form.setText(THuaDanForm::TongHTime, start[1]);
            form.setText(THuaDanForm::TongHTimeS, args[3]);
            return answer(form.save(), form, "added", out, err);
        }

        // Both correct and delete need the call's number as their first remaining argument.
        if (args.isEmpty())
            throw Usage("usage: morvath journal correct ID FIELD=VALUE ... | morvath journal delete ID");
        const QString id = args.takeFirst();
        QList<std::pair<THuaDanForm::Field, QString>> changes;
        if (action == QStringLiteral("correct")) {
            if (args.isEmpty())
                throw Usage("correct needs at least one FIELD=VALUE");
            for (const QString &a : std::as_const(args)) {
                // eq > 0 refuses an argument with no '=' and one with an empty field name, such as
                // =5. The value may be empty: number= sets the number to an empty string.
                const qsizetype eq = a.indexOf(QLatin1Char('='));
                const auto field = eq > 0 ? fieldNamed(a.left(eq)) : std::nullopt;
                if (!field)
                    throw Usage("not a field the dialog edits: " + a.toStdString());
                // mid keeps everything after the first '=', so a value may itself contain '='.
                changes.append({*field, a.mid(eq + 1)});
            }
        } else if (!args.isEmpty()) {
            throw Usage("usage: morvath journal delete ID");
        }
        JournalFilter filter;
        filter.huaDId = id;
        journal.open(db, BuildJournalCondition(filter));
        // The model was opened filtered to this number, so findRow either finds that one row or
        // returns a negative index for a call that does not exist.
        const int row = journal.findRow(id);
        if (row < 0) {
            err << u("话单[") << id << u("]不存在!") << Qt::endl;
            return 1;
        }
        form.setRow(row);
        if (action == QStringLiteral("delete")) {
            // The number is read before remove(), while the form still shows the row.
            const QString shown = form.text(THuaDanForm::HuaDId);
            const THuaDanForm::Outcome outcome = form.remove();
            if (outcome.kind == THuaDanForm::Outcome::Done) {
                out << "deleted " << shown << Qt::endl;
                return 0;
            }
            // If the form gives no message, a fixed not-deleted message naming the number is
            // printed instead.
            err << (outcome.message.isEmpty() ? u("话单[") + id + u("]未删除!") : outcome.message) << Qt::endl;
            return 1;
        }
        // The changes are applied after the form enters correction mode, in the order given; a
        // field named twice keeps its last value.
        form.FormShow(QStringLiteral("mod"));
        for (const auto &[field, value] : changes)
            form.setText(field, value);
        return answer(form.save(), form, "corrected", out, err);
    });
}

int runAudit(const QStringList &argsIn, QTextStream &out, QTextStream &err)
{
    QStringList args = argsIn;
    // restore needs exactly one more argument, and it must be a whole number. Otherwise ok stays
    // false, so audit restore and audit restore 12 extra both give exit 2.
    if (!args.isEmpty() && args.first() == QStringLiteral("restore")) {
        bool ok = false;
        const qint64 id = args.size() == 2 ? args[1].toLongLong(&ok) : 0;
        if (!ok) {
            err << "morvath audit: usage: morvath audit restore AUDIT-ID" << Qt::endl;
            return 2;
        }
        return withDatabase(err, "audit", [&](const QSqlDatabase &db) {
            // A refusal from the restore prints its message and gives 1; any other exception
            // reaches withDatabase.
            try {
                out << "restored " << RestoreDeletedCall(db, id, AuditActor::systemUser()) << Qt::endl;
                return 0;
            } catch (const EntryRefused &r) {
                err << r.message() << Qt::endl;
                return 1;
            }
        });
    }
    AuditFilter filter;
    QString format = QStringLiteral("csv");
    QString output;
    // Options are taken in pairs, so an option at the end with no value is refused. When an option
    // is repeated, its last value wins.
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (args.isEmpty()) {
            err << "morvath audit: " << option << " needs a value" << Qt::endl;
            return 2;
        }
        const QString value = args.takeFirst();
        if (option == QStringLiteral("--from") || option == QStringLiteral("--to")) {
            const QDate d = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid()) {
                err << "morvath audit: " << option << " takes a date YYYY-MM-DD" << Qt::endl;
                return 2;
            }
            (option == QStringLiteral("--from") ? filter.from : filter.to) = d;
        } else if (option == QStringLiteral("--operator")) {
            filter.operatorName = value;
        } else if (option == QStringLiteral("--kind")) {
            // An unknown code leaves filter.kind empty, and the command refuses it with exit 2
            // before the database is touched.
            filter.kind = AuditKindFromCode(value);
            if (!filter.kind) {
                err << "morvath audit: unknown kind " << value << Qt::endl;
                return 2;
            }
        } else if (option == QStringLiteral("--format")) {
            format = value;
        } else if (option == QStringLiteral("--output")) {
            output = value;
        } else {
            err << "morvath audit: unknown option " << option << Qt::endl;
            return 2;
        }
    }
    // Both dates are required; --operator and --kind are optional and filter only when given.
    if (!filter.from.isValid() || !filter.to.isValid()) {
        err << "morvath audit: usage: morvath audit --from YYYY-MM-DD --to YYYY-MM-DD [--format csv|xlsx] [--output FILE]" << Qt::endl;
        return 2;
    }
    // The format is checked after the loop, so its position among the options does not matter.
    if (format != QStringLiteral("csv") && format != QStringLiteral("xlsx")) {
        err << "morvath audit: the format is csv or xlsx" << Qt::endl;
        return 2;
    }
    if (format == QStringLiteral("xlsx") && output.isEmpty()) {
        err << "morvath audit: xlsx needs --output FILE" << Qt::endl;
        return 2;
    }
    return withDatabase(err, "audit", [&](const QSqlDatabase &db) {
        const QList<AuditEntry> entries = ReadAudit(db, filter);
        // A workbook is always written to the --output file, which was checked to be non-empty
        // above.
        if (format == QStringLiteral("xlsx")) {
            WriteExport(AuditExportTable(entries), ExportFormat::Spreadsheet, output);
            return 0;
        }
        const QString csv = AuditCsv(entries);
        // With no --output, the CSV goes to standard output and is flushed before the command
        // returns.
        if (output.isEmpty()) {
            out << csv;
            out.flush();
            return 0;
        }
        QFile file(output);
        // An existing file is truncated. A failure to open it or to write it is thrown as a
        // runtime_error, which withDatabase reports with exit code 1.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(csv.toUtf8()) < 0)
            throw std::runtime_error("cannot write " + output.toStdString());
        return 0;
    });
}
