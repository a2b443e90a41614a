#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// "The hotel's database as found": what the suite meets when it is installed into a hotel
// whose front-desk program has been running for years and whose telephone tables were made by
// an earlier installation or by hand. Every table holds only the columns the programs
// read and write (no OpenItemID, ControlID, ConfigID, CommandHash, ZkFeiLvID), without keys, indexes,
// defaults or triggers, some with the types a front desk chose (CurLsh and showorder as text,
// EventTime as text, Price and XiaoFeiE as floating point); Tel_HuaDanError and the schema
// version table are not there. Its rows:
// - rooms 201 to 203 with extensions 8201 to 8203; stays KT201 and KT202 in, KT203 gone;
// - KT202 has a telephone item whose Price and XiaoFeiE are empty, KT201 a room-rent item;
// - the day's "HD" counter stands at 1 while the journal holds number 2 of the day already;
// - the journal holds one call twice (the unique key of the journal cannot be made);
// - the raw log holds a processed row and a pending one (a call of 8201 on 2024-05-14 at
//   09:30:05, 161 s), both without a hash;
// - Tel_Control holds a processed row and two pending ones (check-in of 201, wake-up of 202);
// - the tariff: the default rule and the long-distance rule "国内长途" (numbers beginning
//   with 0: 0.20 a minute), a Sunday discount row of 100 % (no discount), carrier 1; the PBX rule of "华为C08" (the demo
//   PBX's layout), Tel_Config on TCP/IP.
namespace HotelAsFound {

// Builds it on an empty database.
void build(const QSqlDatabase &db, QDate today = QDate::currentDate());

// Rows of every table, as "Table=n", to compare before and after an upgrade.
QStringList rowCounts(const QSqlDatabase &db);

// The columns of the front-desk tables, as "Table.Column", to see that nothing was added.
QStringList frontDeskColumns(const QSqlDatabase &db);

// Tables of the fixture and columns left out of them.
QStringList tables();

} // namespace HotelAsFound
