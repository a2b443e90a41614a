#pragma once

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariantMap>

#include <optional>

class TCY_Dm;

// The row a workstation gets in CY_LocalConfig (module "KF") when it has none: the 81 columns
// the front-desk programs of the suite expect, with the values those programs start from.
QVariantMap LocalConfigDefaults(const QString &workstationName);

// Appends the workstation's "KF" row of CY_LocalConfig when it is missing; an existing row is
// left exactly as it is. Returns true when the row was created. Throws DbError.
bool EnsureLocalConfigRow(const QSqlDatabase &db, const QString &workstationName);

// AutoLoginID and AutoLoginPwd of [Report] in Morvath.ini, read as plain text; an absent key
// reads as the empty text.
struct AutoLoginKeys
{
    QString identifier;
    QString password;
};
AutoLoginKeys ReadAutoLoginKeys();

// The start-up queries after the connection, in their order: the hotel system row, the hotel
// configuration row and the workstation's configuration row. Throws DbError; the program then
// ends.
void OpenStartUpRows(TCY_Dm &dm, const QString &workstationName);
