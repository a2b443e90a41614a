/*
 * Builds a database of one kind with the installation rows and, on request, the demo data. Then
 * opens the workstation data module on it, once the rows are in. Also supplies Qt Test rows per
 * database kind and a UTF-8 string helper.
 */
#include "WorkstationFixture.h"

#include "DemoData.h"
#include "Installation.h"

#include <QtTest>

WorkstationFixture::WorkstationFixture(DbType type, bool demo)
    : m_db(std::make_unique<TestDb>(type))
{
    addInstallationRows(m_db->db());
    if (demo)
        addDemoData(m_db->db());
    m_dm = std::make_unique<TCY_Dm>(m_db->db());
    m_dm->openSys_System();
    m_dm->openSys_Config();
}

void addDbTypeRows()
{
    QTest::addColumn<int>("dbType");
    for (DbType type : testedDbTypes())
        QTest::newRow(qPrintable(dbTypeName(type))) << int(type);
}

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
