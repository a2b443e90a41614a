/*
 * Runs start-up once the database is connected: opens the start-up rows, tries the configured
 * automatic sign-in, falls back to the prompt when one is given, and stores the operator's row in
 * both data modules.
 */
#include "TollvaneStartUp.h"

#include "CY_Dm.h"
#include "PubDM.h"
#include "SignIn.h"
#include "StartUp.h"

bool StartUpTollvane(TPubDM &pubDM, TCY_Dm &dm, const QString &workstationName, const SignInPrompt &prompt)
{
    OpenStartUpRows(dm, workstationName);
    const AutoLoginKeys keys = ReadAutoLoginKeys();
    std::optional<QSqlRecord> signedIn = AutoSignIn(dm.db(), keys.identifier, keys.password);
    // Nobody works unidentified: every operator-stamped value needs a name.
    if (!signedIn && prompt)
        signedIn = prompt(dm.db(), keys.identifier);
    if (!signedIn)
        return false;
    pubDM.qryLogin = *signedIn;
    dm.qryLogin = *signedIn;
    return true;
}
