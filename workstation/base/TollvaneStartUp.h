#pragma once

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include <functional>
#include <optional>

class TCY_Dm;
class TPubDM;

// Asks the operator to sign in; the operator's row, or nothing when the operator gave up.
using SignInPrompt = std::function<std::optional<QSqlRecord>(const QSqlDatabase &db, const QString &identifier)>;

// The workstation's start-up once the database is connected: the hotel rows, this
// workstation's configuration row and the sign-in. The account configured for the automatic
// sign-in (AutoLoginID, AutoLoginPwd) is checked like any sign-in; when it matches no active
// operator the prompt asks for one. Returns false when the operator gave up: the program ends.
// The operator's row goes to both data modules. Throws DbError.
bool StartUpTollvane(TPubDM &pubDM, TCY_Dm &dm, const QString &workstationName, const SignInPrompt &prompt);
