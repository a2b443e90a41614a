/*
 * Holds the program's main database connection under one connection name, together with the
 * settings it was opened with. tryConnect reads the connection file, opens the main database and
 * checks its schema; on any failure it closes the connection and keeps the reason. connectDatabase
 * repeats the attempt as long as the dialog callback returns true, and reopen tries again only
 * when the named connection is not open. The destructor closes the connection by name.
 */
#include "PubDM.h"

#include "IniFile.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Schema.h"

TPubDM::TPubDM(Variant variant, ConnectionDialog dialog, const QString &connectionName)
    : m_variant(variant)
    , m_dialog(std::move(dialog))
    , m_connectionName(connectionName)
{
}

TPubDM::~TPubDM()
{
    Database::close(m_connectionName);
}

bool TPubDM::tryConnect()
{
    try {
        const IniFile ini = IniFile::load(Config::connectionFilePath());
        if (m_variant == Variant::Full) {
            m_config = readConnectionConfig(ini);
        } else {
            // The reduced variant resets the whole configuration, so the head-office settings stay
            // at their defaults.
            m_config = {};
            m_config.main = readDbSettings(ini, "Morvath");
        }
        // A database that lacks what the programs need is said so once, here, rather than by
        // every statement that meets the gap.
        QString gap;
        try {
            const QSqlDatabase db = Database::open(m_config.main, m_connectionName);
            gap = Schema::check(db).message();
        } catch (const std::exception &) {
            Database::close(m_connectionName);
            // The connection is closed before rethrowing, so the outer catch records the reason
            // and no half-opened connection remains.
            throw;
        }
        if (!gap.isEmpty()) {
            Database::close(m_connectionName);
            throw std::runtime_error(gap.toStdString());
        }
        m_connected = true;
        m_lastError.clear();
        return true;
    } catch (const std::exception &e) {
        // m_connected is not cleared here, so an earlier success still shows after a failed later
        // attempt.
        m_lastError = QString::fromStdString(e.what());
        return false;
    }
}

bool TPubDM::connectDatabase()
{
    while (!tryConnect()) {
        // With no dialog, or after Cancel, the current connected flag is returned.
        if (!m_dialog || !m_dialog(m_lastError))
            return m_connected;
    }
    return true;
}

bool TPubDM::reopen()
{
    {
        // The handle is copied inside its own scope so that it is released before tryConnect opens
        // the connection again.
        const QSqlDatabase db = AdoConn();
        if (db.isValid() && db.isOpen())
            return true;
    }
    // Read the file again: the operator may have corrected it meanwhile.
    return tryConnect();
}

QSqlDatabase TPubDM::AdoConn() const
{
    // Passing false looks the connection up without opening it; an unknown name gives an invalid
    // handle.
    return QSqlDatabase::database(m_connectionName, false);
}
