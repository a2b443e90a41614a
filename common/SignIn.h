#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include <functional>
#include <optional>

// Operator sign-in against the front desk's operator table Sys_Account. The account query
// accepts an active operator (isStop "n") whose employee number (EmployeSN) or card number
// (AuditKaHao) is the identifier and whose stored password equals the password given; the row
// comes back with HotelName and HotelHpCode of the operator's hotel (HR_Corp).
// Identifier and password are bound values: a quote in them is just a character.

// Which operators the account query accepts.
enum class SignInRights {
    Any,           // Tollvane's automatic sign-in
    CollectionStop // Gathren's stop: a Sys_Popedom row for module 2 with isTransfer and isBackup "n"
};

// The account query. Nothing when no operator matches. The password is compared exactly, in
// the program, after the rows are read. Each refusal in a row waits longer before it returns
// (SignInFailureDelayMs); an accepted operator starts the count again. Throws DbError.
std::optional<QSqlRecord> FindOperator(const QSqlDatabase &db, const QString &identifier, const QString &password, SignInRights rights);

// The wait after the given number of refusals in a row.
int SignInFailureDelayMs(int failures);
// Tests take the waits instead of sleeping them; the count starts again.
void SetSignInSleeper(std::function<void(int)> sleeper);

// Whether the hotel stores passwords encoded: isEncryptPwd "y" in the first row of Sys_System.
// Throws DbError.
bool PasswordsEncrypted(const QSqlDatabase &db);

// The password as the hotel stores it: with encoding, the base64 text of the trimmed identifier
// followed by the trimmed password (GBK bytes); without, the trimmed password. Trimming removes
// blanks and control characters at both ends, nothing else.
QString PasswordToCompare(const QString &identifier, const QString &password, bool encrypted);

// Gathren's check before it lets itself be stopped (SetUser): the identifier as typed, the
// password made comparable as above, and the collection-service rights. Throws DbError.
std::optional<QSqlRecord> SetUser(const QSqlDatabase &db, const QString &identifier, const QString &password, bool encrypted);
std::optional<QSqlRecord> SetUser(const QSqlDatabase &db, const QString &identifier, const QString &password);

// Tollvane's automatic sign-in with AutoLoginID and AutoLoginPwd: the password exactly as read,
// no rights condition. Throws DbError.
std::optional<QSqlRecord> AutoSignIn(const QSqlDatabase &db, const QString &identifier, const QString &password);

// The right to change money and settings in Tollvane (delete, correct and enter calls, change
// tariffs, save the PBX configuration): when [Tollvane] ChangeRightModule of Morvath.ini names
// a Sys_Popedom module, only an operator with a row for that module has it; unset, every
// signed-in operator has it. Empty when the operator has the right, else why not, for the
// operator (a setting that is not a module number refuses everybody). Throws DbError.
QString ChangeRefusal(const QSqlDatabase &db, const QString &opLsh);
// What morvath status says about the setting.
QString ChangeRightSummary();

// The hotel's logo, SoftLogoImg of the "KF" row of CY_Config: nothing when the row is missing
// or the column is null. Throws DbError.
std::optional<QByteArray> HotelLogo(const QSqlDatabase &db);
