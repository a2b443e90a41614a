#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// The working context that every posted record carries: business date, shift, workstation.
struct WorkingDay
{
    QString businessDate; // "yyyy-mm-dd"
    QString banCiName;    // shift name
};

// The server's local date and time ("Select GetDate()"), read as a civil date-time.
// Returns nothing when the server gives no row.
std::optional<QDateTime> ServerNow(const QSqlDatabase &db);

// Tollvane's business date: the server's date, moved back a day while the current time is
// not past the hotel's day start ("HH:mm", compared as text). Returns nothing when
// dayStartTime is not a five-character time of day; the caller then warns with
// "系统管理的系统设置"日租起计时间"不正确!" and falls back to the configured shift and
// the computer's date.
std::optional<WorkingDay> GetBusinessDate(const QSqlDatabase &db, const QString &dayStartTime);
// The same rule on given values, for callers that already hold the time.
std::optional<QString> BusinessDateFor(const QDateTime &now, const QString &dayStartTime);
// The fallback when the business date cannot be computed.
WorkingDay FallbackWorkingDay();

// Gathren's business date: the shift and business date kept by the front desk in the "KF"
// row of CY_Config, with defaults written back. nightAudit is true while the front desk's
// night audit posts room rent (isWaiMaiTc "K"); the caller decides what to do about it.
struct ServiceWorkingDay
{
    WorkingDay day;
    bool nightAudit = false;
};
ServiceWorkingDay GetServiceBusinessDate(const QSqlDatabase &db);

// Whether the front desk's night audit is posting room rent right now (isWaiMaiTc "K" in the
// "KF" row of CY_Config).
bool NightAuditInProgress(const QSqlDatabase &db);

// Sets the computer's clock, where this process may do so; every failure is ignored.
// Differences under two seconds are left alone: the clock is already right, and a jump
// would only disturb time-outs.
void SetLocalClock(const QDateTime &localTime);

// The host name in upper case, at most 15 characters; empty when there is none.
QString GetWorkstationName();

// 32 upper-case hexadecimal digits of a new GUID.
QString NewGuidText();

// The two layouts of a daily serial number.
enum class SerialFormat {
    Tollvane, // code + yy + mm + dd + 4-digit counter
    Gathren   // code + yyyy + mm + dd + 5-digit counter
};

// Draws the next number of the day for code from Sys_MaxLsh. Two programs drawing at the
// same moment never get the same number: the counter is incremented by one atomic update
// inside a transaction. `today` defaults to the computer's date.
QString NewSerialNumber(const QSqlDatabase &db, const QString &code, SerialFormat format, QDate today = {});
// The same inside a transaction the caller holds, so that the number and the row it numbers
// are written together. When another program inserts the day's first counter row at the same
// moment, the DbError of the unique key passes to the caller, who runs its transaction again.
QString DrawSerialNumber(const QSqlDatabase &db, const QString &code, SerialFormat format, QDate today = {});
// Formats a drawn counter value.
QString FormatSerialNumber(const QString &code, QDate day, qint64 counter, SerialFormat format);

// Appends to list the non-empty pieces of text between separators (one character).
QStringList &SplitFields(QStringList &list, const QString &text, const QString &separator);
