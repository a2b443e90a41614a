#pragma once

#include <QString>

class IniFile;

// What the connection dialogs show and write; the windows only collect it.
struct DbConfigForm
{
    QString server;
    QString name;
    QString userId;
    QString password;
    bool windowsAuth = true; // "Windows 认证 " selected
    bool linkToZD = false;
    QString zdServer;
    QString zdName;
    QString zdUserId;
    QString zdPassword;
};

// Tollvane's and Gathren's dialog on show: "帐号密码认证" only for LinkMode exactly "SQL";
// the head-office box ticked only for LinkToZD exactly "y".
DbConfigForm loadDbConfigForm(const IniFile &ini);

// The dialog's check before writing: the message to show, or empty when the form may be saved.
QString validateDbConfigForm(const DbConfigForm &form);

// Writes the form as "确定" does: the four values base64-encoded, LinkMode "NT" or "SQL", and
// [ZongDian] either the head office (always SQL authentication) or a copy of the branch.
// The dbtype keys a file already has are kept.
void applyDbConfigForm(IniFile &ini, const DbConfigForm &form);

// Kestrom's smaller dialog: four values of [Morvath], no authentication choice.
DbConfigForm loadKestromDbConfigForm(const IniFile &ini);
void applyKestromDbConfigForm(IniFile &ini, const DbConfigForm &form);
