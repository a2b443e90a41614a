/*
 * Checks operator credentials against the account table and encodes passwords the way the hotel
 * stores them. It also answers two configuration questions: the change right and the hotel logo.
 * FindOperator is the one query that both sign-in paths go through. SetUser first turns the typed
 * password into its stored form, while AutoSignIn passes it on unchanged. A process-wide failure
 * counter, shared by every FindOperator call, sets a growing wait after each refusal and is reset
 * by a success or by SetSignInSleeper.
 */
#include "SignIn.h"

#include "Base64.h"
#include "Config.h"
#include "Gbk.h"
#include "db/Dialect.h"
#include "db/SqlQuery.h"

#include <QThread>

#include <algorithm>

namespace {

// Blanks and control characters go, as the front desk trims its entries; an ideographic
// blank is a character of the entry.
QString trimBlanks(const QString &text)
{
    // Any code unit up to 0x20 counts as a blank, so "\t ab \n" becomes "ab"; U+3000 is above that
    // and stays.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

namespace {

struct FailedAttempts
{
    int count = 0;
    std::function<void(int)> sleeper;
};

FailedAttempts &failedAttempts()
{
    // One instance for the whole process, so the count carries across every caller of
    // FindOperator.
    static FailedAttempts f;
    return f;
}

} // namespace

int SignInFailureDelayMs(int failures)
{
    if (failures <= 0)
        return 0;
    // 0.2 s after the first, doubling up to 10 s: a typing slip costs nothing noticeable, a
    // guessing run an ever longer wait.
    return int(std::min<qint64>(qint64(200) << std::min(failures - 1, 20), 10000));
}

void SetSignInSleeper(std::function<void(int)> sleeper)
{
    failedAttempts().sleeper = std::move(sleeper);
    failedAttempts().count = 0;
}

std::optional<QSqlRecord> FindOperator(const QSqlDatabase &db, const QString &identifier, const QString &password, SignInRights rights)
{
    // The rows of the identifier are read and the password compared here, exactly: a server's
    // collation may ignore case and trailing blanks in "=".
    QString sql = QStringLiteral("SELECT A.*, B.HotelName, B.HotelHpCode FROM Sys_Account A, HR_Corp B"
                                 " WHERE A.HotelID = B.HotelID"
                                 " AND (A.EmployeSN = ? OR A.AuditKaHao = ?)"
                                 " AND A.isStop = ?");
    if (rights == SignInRights::CollectionStop)
        sql += QStringLiteral(" AND A.OpLsh IN (SELECT OpLsh FROM Sys_Popedom"
                              " WHERE ModuleID = ? AND isTransfer = ? AND isBackup = ?)");

    SqlQuery q(db, sql, QStringLiteral("checking the operator's account"));
    // The values follow the placeholders in order: the identifier for both columns, then isStop,
    // then the module number and the two flags of the rights subquery.
    q.add(identifier).add(identifier).add(QStringLiteral("n"));
    if (rights == SignInRights::CollectionStop)
        q.add(2).add(QStringLiteral("n")).add(QStringLiteral("n"));
    q.exec();
    std::optional<QSqlRecord> found;
    // Every row is read, so that the connection's result is finished.
    while (q.next()) {
        const QSqlRecord row = q.record();
        const QVariant stored = row.value(QStringLiteral("Password"));
        // Only the first row whose password matches is kept; a null stored password never matches.
        if (!found && !stored.isNull() && stored.toString() == password)
            found = row;
    }
    FailedAttempts &failed = failedAttempts();
    if (found) {
        failed.count = 0;
        return found;
    }
    // The count is raised before the wait is computed, so the first refusal already waits 200 ms,
    // in the calling thread, before nullopt is returned.
    ++failed.count;
    const int delay = SignInFailureDelayMs(failed.count);
    if (failed.sleeper)
        failed.sleeper(delay);
    else
        QThread::msleep(static_cast<unsigned long>(delay));
    return std::nullopt;
}

bool PasswordsEncrypted(const QSqlDatabase &db)
{
    SqlQuery q(db, Dialect::firstRow(dbTypeOf(db), QStringLiteral("isEncryptPwd"), QStringLiteral("FROM Sys_System")),
               QStringLiteral("reading the hotel's password setting"));
    // No row in Sys_System means passwords are taken as unencoded.
    return q.exec().nextOnly() && q.text(QStringLiteral("isEncryptPwd")) == QStringLiteral("y");
}

QString PasswordToCompare(const QString &identifier, const QString &password, bool encrypted)
{
    if (!encrypted)
        return trimBlanks(password);
    // Example: identifier " 007" and password "abc " are joined as "007abc", converted to GBK and
    // base64-encoded.
    return QString::fromLatin1(Base64Encode(toGbk(trimBlanks(identifier) + trimBlanks(password))));
}

std::optional<QSqlRecord> SetUser(const QSqlDatabase &db, const QString &identifier, const QString &password, bool encrypted)
{
    return FindOperator(db, identifier, PasswordToCompare(identifier, password, encrypted), SignInRights::CollectionStop);
}

std::optional<QSqlRecord> SetUser(const QSqlDatabase &db, const QString &identifier, const QString &password)
{
    // This overload reads the encoding setting again on every call.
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
    // A missing row and a null column both give nothing.
    if (!q.exec().nextOnly())
        return std::nullopt;
    const QVariant v = q.value(0);
    if (v.isNull())
        return std::nullopt;
    return v.toByteArray();
}

namespace {

QString changeRightSetting()
{
    return ReadIniValue(QStringLiteral("Tollvane"), QStringLiteral("ChangeRightModule"), IniMissing::Empty).trimmed();
}

} // namespace

QString ChangeRefusal(const QSqlDatabase &db, const QString &opLsh)
{
    // An unset setting grants the right to everyone, so no query is made.
    const QString setting = changeRightSetting();
    if (setting.isEmpty())
        return {};
    bool ok = false;
    const int module = setting.toInt(&ok);
    if (!ok)
        return QString::fromUtf8("配置文件 [Tollvane] ChangeRightModule=%1 不是权限模块号, 任何操作员都不能修改话单、计费规则和系统设置。").arg(setting);
    SqlQuery q(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Popedom WHERE OpLsh = ? AND ModuleID = ?"),
               QStringLiteral("reading the operator's rights"));
    q.add(opLsh).add(module);
    q.exec();
    // The right is granted when the operator has at least one Sys_Popedom row for the module.
    const bool granted = q.next() && q.value(0).toInt() > 0;
    if (granted)
        return {};
    return QString::fromUtf8("您没有修改话单、计费规则和系统设置的权限(权限模块 %1),请联系管理员!").arg(module);
}

QString ChangeRightSummary()
{
    // Follows the same three cases as ChangeRefusal: unset, not a number, a module number.
    const QString setting = changeRightSetting();
    if (setting.isEmpty())
        return QStringLiteral("[Tollvane] ChangeRightModule is not set: every signed-in operator may delete, correct and enter calls, "
                              "change tariffs and save the PBX configuration");
    bool ok = false;
    setting.toInt(&ok);
    if (!ok)
        return QStringLiteral("[Tollvane] ChangeRightModule=%1 is not a module number: nobody may change calls, tariffs or the PBX configuration")
            .arg(setting);
    return QStringLiteral("[Tollvane] ChangeRightModule=%1: changing calls, tariffs and the PBX configuration needs that Sys_Popedom module")
        .arg(setting);
}
