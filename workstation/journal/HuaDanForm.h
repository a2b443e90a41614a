#pragma once

#include "JournalModel.h"
#include "Posting.h"
#include "TariffRepository.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

class TCY_Dm;

// The stamp of a telephone item the workstation creates: the hotel, the signed-in operator,
// this workstation and the hotel's day start time, as read at start-up. warn shows a warning.
ManualContext ManualContextFor(const TCY_Dm &dm, std::function<void(const QString &)> warn);

// What the call record dialog does, without a window: it shows one row of the journal screen's
// dataset, enters a new call or corrects the shown one through the manual-entry posting, steps
// through the rows and deletes the shown one. The window only shows the fields and the
// messages.
class THuaDanForm
{
public:
    enum class State { Browse, Insert, Edit };

    // The dialog's fields, as texts.
    enum Field { HuaDId, FenJHaoM, DianHHaoM, TongHLeiXing, TongHDate, TongHTime, TongHTimeS, HuaFei, YouFDHuaFei, FuWuFei, FuJiaFei, ZheKou, ZongJinE, FieldCount };
    static QString fieldName(Field f);
    static bool editable(Field f);

    struct Outcome
    {
        enum Kind { Nothing, Done, Refused, Failed } kind = Nothing;
        QString message;
        // The field the message is about; FieldCount when none.
        Field field = FieldCount;
    };

    THuaDanForm(const QSqlDatabase &db, TJournalModel &journal, ManualContext context);

    State state() const { return m_state; }
    int row() const { return m_row; }
    QString text(Field f) const { return m_fields[f]; }

    // Shows the row in browse state (nothing when out of range).
    void setRow(int row);
    // "add": a new call; "mod": the current row in edit state.
    void FormShow(const QString &mode, const QDateTime &now = QDateTime::currentDateTime());
    // A new call: empty fields but today's date and the current time.
    void NewHuaDan(const QDateTime &now = QDateTime::currentDateTime());
    // Typing into an editable field; typing while browsing a row starts its correction.
    void setText(Field f, const QString &text);

    // Whether the fields hold something that a move or closing would lose.
    bool modified() const;
    // Drops what was typed: a new call is forgotten, a correction returns to the row as listed.
    void discard();

    // Checks, rates and posts; a new call joins the list, a correction replaces its row. The
    // dialog stays on the saved row in browse state; nothing happens in browse state.
    Outcome save();
    // Deletes the shown row with its folio reversal (a new call not yet saved is only dropped).
    Outcome remove();
    // Moves to the previous or next row; nothing at the ends. Unsaved changes must have been
    // saved or discarded first (the window asks); a move never posts them.
    bool prior();
    bool next();

private:
    void load(const QSqlRecord &record);
    ManualEntry entry() const;
    std::optional<Outcome> checkConversions() const;

    QSqlDatabase m_db;
    TJournalModel &m_journal;
    ManualContext m_context;
    TariffCache m_tariff;
    State m_state = State::Browse;
    int m_row = -1;
    QString m_fields[FieldCount];
    QString m_shown[FieldCount]; // the fields as last loaded or prepared
};
