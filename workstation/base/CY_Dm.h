#pragma once

#include "AuditTrail.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include <optional>

// The workstation's shared data: the main connection, the hotel-level configuration rows
// read once at start-up and the signed-in operator. Every window of the workstation reads
// what it needs from here; nothing re-reads these rows while the program runs.
class TCY_Dm
{
public:
    explicit TCY_Dm(const QSqlDatabase &db);

    QSqlDatabase db() const { return m_db; }

    // " Select * From Sys_System": the first row (all modules), or an empty record.
    // Throws DbError.
    void openSys_System();
    // " Select * From CY_Config Where MokuanID='KF'": the row, or an empty record.
    // Throws DbError.
    void openSys_Config();

    QSqlRecord qrySys_System;
    QSqlRecord qrySys_Config;
    // The signed-in operator's Sys_Account row with HotelName and HotelHpCode; empty while
    // nobody is signed in.
    QSqlRecord qryLogin;

    QString hotelName() const;
    QString operatorName() const;
    // The signed-in operator at this workstation, as the audit trail names them.
    AuditActor actor() const;
    // The operator's preferred input method and pop-up skin (empty: none).
    QString shuRuFa() const;
    QString popWinStyle() const;
    // The hotel's pictures; nothing when the column is null or the row missing.
    std::optional<QByteArray> softLogoImg() const;
    std::optional<QByteArray> softCoverImg() const;

    // The directory the program's own files (skins) lie in; the program's directory unless set.
    QString programDir() const;
    void setProgramDir(const QString &dir) { m_programDir = dir; }

private:
    QSqlDatabase m_db;
    QString m_programDir;
};

// A column of a record as text: null, and a column the record lacks, read as the empty text.
QString FieldText(const QSqlRecord &record, const QString &column);
