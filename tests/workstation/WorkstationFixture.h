#pragma once

#include "CY_Dm.h"
#include "Config.h"
#include "TestDb.h"

#include <QString>
#include <QObject>

#include <memory>

// A database of one kind with the installation rows (and, when asked, the demo hotel), and the
// workstation's data module on it.
class WorkstationFixture
{
public:
    explicit WorkstationFixture(DbType type, bool demo = true);

    QSqlDatabase db() const { return m_db->db(); }
    TestDb &testDb() { return *m_db; }
    TCY_Dm &dm() { return *m_dm; }

private:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TCY_Dm> m_dm;
};

// Qt Test data rows, one per tested kind of database: the column "dbType".
void addDbTypeRows();

QString u(const char *utf8);

// The child of w with the name and class, or a fatal failure.
template <typename T> T *child(const QObject *w, const QString &name)
{
    T *c = w->findChild<T *>(name);
    if (!c)
        qFatal("no child %s", qPrintable(name));
    return c;
}
template <typename T> T *child(const QObject *w, const char *name)
{
    return child<T>(w, QString::fromLatin1(name));
}
