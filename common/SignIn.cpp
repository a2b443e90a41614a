#include "SignIn.h"

#include "Base64.h"
#include "Gbk.h"
#include "db/Dialect.h"
#include "db/SqlQuery.h"

namespace {

// Blanks and control characters go, as the front desk trims its entries; an ideographic
// blank is a character of the entry.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

std::optional<QSqlRecord> FindOperator(const QSqlDatabase &db, const QString &identifier, const QString &password, SignInRights rights)
{
    QString sql = QStringLiteral("SELECT A.*, B.HotelName, B.HotelHpCode FROM Sys_Account A, HR_Corp B"
                                 " WHERE A.HotelID = B.HotelID"
                                 " AND (A.EmployeSN = ? OR A.AuditKaHao = ?)"
                                 " AND A.Password = ?"
                                 " AND A.isStop = ?");
    if (rights == SignInRights::CollectionStop)
        sql += QStringLiteral(" AND A.OpLsh IN (SELECT OpLsh FROM Sys_Popedom"
                              " WHERE ModuleID = ? AND isTransfer = ? AND isBackup = ?)");

    SqlQuery q(db, sql, QStringLiteral("checking the operator's account"));
    q.add(identifier).add(identifier).add(password).add(QStringLiteral("n"));
    if (rights == SignInRights::CollectionStop)
        q.add(2).add(QStringLiteral("n")).add(QStringLiteral("n"));
    if (!q.exec().nextOnly())
        return std::nullopt;
    return q.record();
}

bool PasswordsEncrypted(const QSqlDatabase &db)
{
    SqlQuery q(db, Dialect::firstRow(dbTypeOf(db), QStringLiteral("isEncryptPwd"), QStringLiteral("FROM Sys_System")),
               QStringLiteral("reading the hotel's password setting"));
    return q.exec().nextOnly() && q.text(QStringLiteral("isEncryptPwd")) == QStringLiteral("y");
}

QString PasswordToCompare(const QString &identifier, const QString &password, bool encrypted)
{
    if (!encrypted)
        return trimBlanks(password);
    return QString::fromLatin1(Base64Encode(toGbk(trimBlanks(identifier) + trimBlanks(password))));
}

std::optional<QSqlRecord> SetUser(const QSqlDatabase &db, const QString &identifier, const QString &password, bool encrypted)
{
    return FindOperator(db, identifier, PasswordToCompare(identifier, password, encrypted), SignInRights::CollectionStop);
}

std::optional<QSqlRecord> SetUser(const QSqlDatabase &db, const QString &identifier, const QString &password)
{
    return SetUser(db, identifier, password, PasswordsEncrypted(db));
}

std::optional<QSqlRecord> AutoSignIn(const QSqlDatabase &db, const QString &identifier, const QString &password)
{
    return FindOperator(db, identifier, password, SignInRights::Any);
}

std::optional<QByteArray> HotelLogo(const QSqlDatabase &db)
{
    SqlQuery q(db, QStringLiteral("SELECT SoftLogoImg FROM CY_Config WHERE MokuanID = ?"), QStringLiteral("reading the hotel's logo"));
    q.add(QStringLiteral("KF"));
    if (!q.exec().nextOnly())
        return std::nullopt;
    const QVariant v = q.value(0);
    if (v.isNull())
        return std::nullopt;
    return v.toByteArray();
}
