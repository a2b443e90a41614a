/*
 * Moves the connection dialogs' values between a DbConfigForm and the [Morvath] and [ZongDian]
 * sections of an IniFile. Loading decodes each stored value from base64 and GBK; applying encodes
 * them the same way and writes the authentication and head-office keys. The full dialog's form
 * builds on the smaller Kestrom form for the four [Morvath] values.
 */
#include "DbConfigForm.h"

#include "Base64.h"
#include "Gbk.h"
#include "IniFile.h"

namespace {

QString decoded(const IniFile &ini, QByteArrayView section, QByteArrayView key)
{
    return fromGbk(Base64Decode(ini.value(section, key)));
}

void writeEncoded(IniFile &ini, QByteArrayView section, const QString &server, const QString &name, const QString &user,
                  const QString &password)
{
    // The keys are named in lower case, but IniFile matches keys without regard to case, so an
    // existing "dbPassword" line is rewritten under its own spelling; only absent keys are added
    // under these names, in this order.
    ini.setValue(section, "dbpassword", Base64Encode(toGbk(password)));
    ini.setValue(section, "dbuserid", Base64Encode(toGbk(user)));
    ini.setValue(section, "dbserver", Base64Encode(toGbk(server)));
    ini.setValue(section, "dbname", Base64Encode(toGbk(name)));
}

} // namespace

DbConfigForm loadDbConfigForm(const IniFile &ini)
{
    DbConfigForm f = loadKestromDbConfigForm(ini);
    // A missing LinkMode, or "sql" in lower case, leaves Windows authentication selected.
    f.windowsAuth = ini.value("Morvath", "LinkMode") != "SQL";
    // Only exactly "y" ticks the box, so "Y" leaves it unticked.
    f.linkToZD = ini.value("Morvath", "LinkToZD") == "y";
    f.zdServer = decoded(ini, "ZongDian", "dbserver");
    f.zdName = decoded(ini, "ZongDian", "dbname");
    f.zdUserId = decoded(ini, "ZongDian", "dbUserID");
    f.zdPassword = decoded(ini, "ZongDian", "dbPassword");
    return f;
}

QString validateDbConfigForm(const DbConfigForm &form)
{
    // Only the head-office server is required, and only when linking is ticked; no branch value is
    // checked.
    if (form.linkToZD && form.zdServer.isEmpty())
        return QString::fromUtf8("请输总店数据库的IP地址或域名");
    return {};
}

void applyDbConfigForm(IniFile &ini, const DbConfigForm &form)
{
    writeEncoded(ini, "Morvath", form.server, form.name, form.userId, form.password);
    const QByteArray linkMode = form.windowsAuth ? "NT" : "SQL";
    ini.setValue("Morvath", "LinkMode", linkMode);
    if (form.linkToZD) {
        ini.setValue("Morvath", "LinkToZD", "y");
        // The head office always uses SQL authentication, whatever the branch's choice.
        ini.setValue("ZongDian", "LinkMode", "SQL");
        writeEncoded(ini, "ZongDian", form.zdServer, form.zdName, form.zdUserId, form.zdPassword);
    } else {
        ini.setValue("Morvath", "LinkToZD", "n");
        // Unlinked, [ZongDian] mirrors the branch's authentication and values; in the linked case
        // its dbtype is left untouched.
        ini.setValue("ZongDian", "LinkMode", linkMode);
        writeEncoded(ini, "ZongDian", form.server, form.name, form.userId, form.password);
        // The head office is the branch: it is the same kind of database too.
        if (ini.contains("Morvath", "dbtype"))
            ini.setValue("ZongDian", "dbtype", ini.value("Morvath", "dbtype"));
    }
}

DbConfigForm loadKestromDbConfigForm(const IniFile &ini)
{
    DbConfigForm f;
    f.server = decoded(ini, "Morvath", "dbserver");
    f.name = decoded(ini, "Morvath", "dbname");
    f.userId = decoded(ini, "Morvath", "dbUserID");
    f.password = decoded(ini, "Morvath", "dbPassword");
    return f;
}

void applyKestromDbConfigForm(IniFile &ini, const DbConfigForm &form)
{
    // Only the four [Morvath] values are written; LinkMode, LinkToZD and [ZongDian] stay as they
    // are.
    writeEncoded(ini, "Morvath", form.server, form.name, form.userId, form.password);
}
