/*
 * Holds the workstation's database connection and the configuration rows it has read, and reads
 * named columns out of them. Each open method runs one query and keeps its row in a public record
 * field, or keeps an empty record when there is no row. The accessors read those fields through
 * FieldText or picture. They therefore give empty text or nothing until the rows are loaded, or
 * when a column is absent.
 */
#include "CY_Dm.h"

#include "WorkingContext.h"

#include "db/SqlQuery.h"

#include <QCoreApplication>

TCY_Dm::TCY_Dm(const QSqlDatabase &db)
    : m_db(db)
{
}

void TCY_Dm::openSys_System()
{
    SqlQuery q(m_db, QStringLiteral(" Select * From Sys_System"), QStringLiteral("reading the hotel system settings"));
    q.exec();
    // Keeps a row only when nextOnly reports one; otherwise the empty record makes every accessor
    // return empty.
    qrySys_System = q.nextOnly() ? q.record() : QSqlRecord();
}

void TCY_Dm::openSys_Config()
{
    SqlQuery q(m_db, QStringLiteral(" Select * From CY_Config Where MokuanID = ?"), QStringLiteral("reading the hotel configuration"));
    q.add(QStringLiteral("KF")).exec();
    qrySys_Config = q.nextOnly() ? q.record() : QSqlRecord();
}

QString TCY_Dm::hotelName() const
{
    return FieldText(qrySys_System, QStringLiteral("HotelName"));
}

QString TCY_Dm::operatorName() const
{
    return FieldText(qryLogin, QStringLiteral("EmployeName"));
}

QString TCY_Dm::shuRuFa() const
{
    return FieldText(qryLogin, QStringLiteral("ShuRuFa"));
}

QString TCY_Dm::popWinStyle() const
{
    return FieldText(qryLogin, QStringLiteral("PopWinStyle"));
}

namespace {

// Unlike FieldText, this tells a null or missing column (nullopt) apart from a stored empty
// picture (an empty array).
std::optional<QByteArray> picture(const QSqlRecord &record, const QString &column)
{
    const int i = record.indexOf(column);
    if (i < 0 || record.isNull(i))
        return std::nullopt;
    return record.value(i).toByteArray();
}

} // namespace

std::optional<QByteArray> TCY_Dm::softLogoImg() const
{
    return picture(qrySys_Config, QStringLiteral("SoftLogoImg"));
}

std::optional<QByteArray> TCY_Dm::softCoverImg() const
{
    return picture(qrySys_Config, QStringLiteral("SoftCoverImg"));
}

QString TCY_Dm::programDir() const
{
    // An empty setting means the executable's own directory.
    return m_programDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_programDir;
}

QString FieldText(const QSqlRecord &record, const QString &column)
{
    const int i = record.indexOf(column);
    if (i < 0 || record.isNull(i))
        return QString();
    return record.value(i).toString();
}

AuditActor TCY_Dm::actor() const
{
    return {operatorName(), GetWorkstationName()};
}
