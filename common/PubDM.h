#pragma once

#include "Config.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include <functional>

// The shared data module: the main connection, the head-office settings and the signed-in
// operator. Created first by every program; its connection procedure runs on creation.
class TPubDM
{
public:
    enum class Variant {
        Full,   // Tollvane and Gathren: [Morvath] and [ZongDian]; Cancel ends the program
        Reduced // Kestrom: [Morvath] only; Cancel leaves it running unconnected
    };

    // Shows the connection dialog for the failure given; returns true when it ended with OK
    // (the settings were written), false for Cancel. The headless programs pass a function
    // that logs the failure and decides for themselves.
    using ConnectionDialog = std::function<bool(const QString &failure)>;

    TPubDM(Variant variant, ConnectionDialog dialog, const QString &connectionName = QStringLiteral("AdoConn"));
    ~TPubDM();
    TPubDM(const TPubDM &) = delete;
    TPubDM &operator=(const TPubDM &) = delete;

    // Reads the configuration file and opens the main connection; on failure shows the dialog
    // and tries again after OK. Returns the connected flag: false only after Cancel.
    bool connectDatabase();

    // One attempt without the dialog. Returns false with the reason in lastError().
    bool tryConnect();

    // Kestrom reopens its connection whenever it has dropped (a caller that saw it fail closes
    // it first): returns whether it is open now.
    bool reopen();

    bool connected() const { return m_connected; }
    QSqlDatabase AdoConn() const;
    const DbSettings &mainSettings() const { return m_config.main; }
    // The head-office database: configured, never opened by the suite.
    const DbSettings &zdSettings() const { return m_config.headOffice; }
    QString lastError() const { return m_lastError; }

    // The signed-in operator's Sys_Account row with HotelName and HotelHpCode.
    QSqlRecord qryLogin;

private:
    Variant m_variant;
    ConnectionDialog m_dialog;
    QString m_connectionName;
    ConnectionConfig m_config;
    QString m_lastError;
    bool m_connected = false;
};
