/*
 * Edits one call record of the journal model as text fields, in one of three states: Browse,
 * Insert or Edit. m_fields holds what the user typed and m_shown what was last loaded, and
 * modified compares the two; setText moves a loaded row from Browse to Edit. save checks the
 * conversions, posts through PostManualInsert or PostManualCorrection with the context that
 * ManualContextFor builds, and then reads the saved row back into the model. remove, prior and
 * next move the current row, and they first drop an unsaved new call. Refusals come back as an
 * Outcome that names the field concerned.
 */
#include "HuaDanForm.h"

#include "CY_Dm.h"
#include "CivilTime.h"
#include "Rating.h"
#include "db/DbError.h"

#include <limits>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The journal column of each field, in the order of THuaDanForm::Field.
const char *const kColumns[] = {"HuaDId",      "FenJHaoM", "DianHHaoM", "TongHLeiXing", "TongHDate", "TongHTime", "TongHTimeS",
                                "HuaFei",      "YouFDHuaFei", "FuWuFei", "FuJiaFei",   "ZheKou",    "ZongJinE"};

// The field a refusal of the posting is about.
THuaDanForm::Field fieldOfRefusal(const EntryRefused &refused)
{
    // EntryRefused::Field::None maps to FieldCount, which means the refusal concerns no field.
    switch (refused.field()) {
    case EntryRefused::Field::HuaDId: return THuaDanForm::HuaDId;
    case EntryRefused::Field::Extension: return THuaDanForm::FenJHaoM;
    case EntryRefused::Field::Number: return THuaDanForm::DianHHaoM;
    case EntryRefused::Field::Date: return THuaDanForm::TongHDate;
    case EntryRefused::Field::Time: return THuaDanForm::TongHTime;
    case EntryRefused::Field::Duration: return THuaDanForm::TongHTimeS;
    case EntryRefused::Field::None: break;
    }
    return THuaDanForm::FieldCount;
}

} // namespace

ManualContext ManualContextFor(const TCY_Dm &dm, std::function<void(const QString &)> warn)
{
    // The charge type is read from the database, and the hotel ID and day start time from the
    // already loaded system and config queries.
    ManualContext c;
    c.chargeType = ReadTelephoneChargeType(dm.db());
    c.hotelID = FieldText(dm.qrySys_System, QStringLiteral("HotelID"));
    c.operatorName = dm.operatorName();
    c.workstation = GetWorkstationName();
    c.dayStartTime = FieldText(dm.qrySys_Config, QStringLiteral("DayStartTime"));
    c.warn = std::move(warn);
    return c;
}

QString THuaDanForm::fieldName(Field f)
{
    return QString::fromLatin1(kColumns[f]);
}

bool THuaDanForm::editable(Field f)
{
    // Only these six fields take typed text; the amounts come from the row that is read back after
    // saving.
    return f == HuaDId || f == FenJHaoM || f == DianHHaoM || f == TongHDate || f == TongHTime || f == TongHTimeS;
}

THuaDanForm::THuaDanForm(const QSqlDatabase &db, TJournalModel &journal, ManualContext context)
    : m_db(db)
    , m_journal(journal)
    , m_context(std::move(context))
{
}

void THuaDanForm::load(const QSqlRecord &record)
{
    for (int f = 0; f < FieldCount; ++f) {
        const QString column = fieldName(Field(f));
        // Relies on the Field order: HuaFei through ZongJinE show two decimals, and other fields
        // show as stored.
        const bool money = f >= HuaFei;
        m_fields[f] = money ? TJournalModel::displayText(record.value(column), 2) : TJournalModel::displayText(record.value(column), -1);
        if (f == TongHTimeS)
            m_fields[f] = TJournalModel::displayText(record.value(column), 0);
        // m_shown is the baseline that modified compares against.
        m_shown[f] = m_fields[f];
    }
}

void THuaDanForm::setRow(int row)
{
    if (row < 0 || row >= m_journal.rowCount())
        return;
    m_row = row;
    m_state = State::Browse;
    load(m_journal.record(row));
}

void THuaDanForm::FormShow(const QString &mode, const QDateTime &now)
{
    if (mode == QLatin1String("add")) {
        // In any other mode, the current row is loaded again in Edit state; with no current row
        // nothing changes.
        NewHuaDan(now);
    } else if (m_row >= 0) {
        setRow(m_row);
        m_state = State::Edit;
    }
}

void THuaDanForm::NewHuaDan(const QDateTime &now)
{
    for (int f = 0; f < FieldCount; ++f)
        m_fields[f].clear();
    // The date and time use the same forms that checkConversions parses.
    m_fields[TongHDate] = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    m_fields[TongHTime] = now.time().toString(QStringLiteral("HH:mm:ss"));
    for (int f = 0; f < FieldCount; ++f)
        m_shown[f] = m_fields[f];
    m_state = State::Insert;
}

void THuaDanForm::setText(Field f, const QString &text)
{
    // Changes to an amount field and unchanged texts are ignored. An Insert stays an Insert.
    if (!editable(f) || m_fields[f] == text)
        return;
    m_fields[f] = text;
    if (m_state == State::Browse && m_row >= 0)
        m_state = State::Edit;
}

bool THuaDanForm::modified() const
{
    if (m_state == State::Browse)
        return false;
    for (int f = 0; f < FieldCount; ++f) {
        if (m_fields[f] != m_shown[f])
            return true;
    }
    return false;
}

void THuaDanForm::discard()
{
    // A valid current row is loaded again; otherwise the form becomes an empty Browse with no row.
    if (m_row >= 0 && m_row < m_journal.rowCount()) {
        setRow(m_row);
        return;
    }
    m_row = -1;
    m_state = State::Browse;
    for (int f = 0; f < FieldCount; ++f)
        m_fields[f] = m_shown[f] = QString();
}

ManualEntry THuaDanForm::entry() const
{
    return {m_fields[HuaDId].trimmed(), m_fields[FenJHaoM].trimmed(), m_fields[DianHHaoM].trimmed(),
            m_fields[TongHDate].trimmed(), m_fields[TongHTime].trimmed(), m_fields[TongHTimeS].trimmed()};
}

// A date, time or duration that does not convert is answered on its field before anything is
// looked up or written. Blank fields are left to the posting's own checks and messages.
std::optional<THuaDanForm::Outcome> THuaDanForm::checkConversions() const
{
    const ManualEntry e = entry();
    // The date is checked by appending midnight, and the time by prefixing a fixed date, so one
    // exact date-time parser checks both.
    if (!e.date.isEmpty() && !ParseCivilDateTime(QString(e.date + QStringLiteral(" 00:00:00")), DateTimeForm::Exact))
        return Outcome{Outcome::Refused, u("通话日期[") + e.date + u("]不是有效日期,请按 yyyy-mm-dd 输入!"), TongHDate};
    if (!e.time.isEmpty() && !ParseCivilDateTime(QString(QStringLiteral("2000-01-01 ") + e.time), DateTimeForm::Exact))
        return Outcome{Outcome::Refused, u("通话时间[") + e.time + u("]不是有效时间,请按 hh:mm:ss 输入!"), TongHTime};
    if (!e.duration.isEmpty()) {
        bool ok = false;
        // "3600" passes; "1.5" and "3000000000" (above the qint32 maximum) get the whole-seconds
        // message; "-5" gets the negative message.
        const qint64 seconds = e.duration.toLongLong(&ok, 10);
        if (!ok || seconds > std::numeric_limits<qint32>::max())
            return Outcome{Outcome::Refused, u("通话时长请输入整数秒!"), TongHTimeS};
        if (seconds < 0)
            return Outcome{Outcome::Refused, u("通话时长不能为负数!"), TongHTimeS};
    }
    return std::nullopt;
}

THuaDanForm::Outcome THuaDanForm::save()
{
    // Nothing to save in Browse; the default Outcome is returned.
    if (m_state == State::Browse)
        return {};
    if (const auto refused = checkConversions())
        return *refused;
    const ManualEntry e = entry();
    QString saved;
    try {
        if (m_state == State::Insert) {
            PostManualInsert(m_db, e, m_context, m_tariff);
        } else {
            // A correction posts against the key of the row as loaded, so the user may change
            // HuaDId itself.
            const QString original = m_journal.record(m_row).value(QStringLiteral("HuaDId")).toString();
            PostManualCorrection(m_db, original, e, m_context, m_tariff);
        }
        saved = e.huaDId;
    } catch (const EntryRefused &r) {
        return {Outcome::Refused, r.message(), fieldOfRefusal(r)};
    } catch (const RatingError &r) {
        return {Outcome::Failed, u("计算话费出错,未保存:") + r.message()};
    } catch (const DbError &d) {
        return {Outcome::Failed, u("保存话单失败,话单和房间账目均未改动:") + d.message()};
    }
    // The row as the database now holds it, amounts and all.
    try {
        // When the saved row is not found, the model and the state are left as they are.
        if (const auto record = ReadJournalRow(m_db, saved)) {
            if (m_state == State::Insert)
                m_row = m_journal.appendSaved(*record);
            else
                m_journal.replaceRow(m_row, *record);
            setRow(m_row);
        }
    } catch (const DbError &d) {
        // The call is already posted, so the form stops editing even though the row could not be
        // read back.
        m_state = State::Browse;
        return {Outcome::Failed, u("话单已保存,但重新读取失败:") + d.message()};
    }
    return {Outcome::Done, QString()};
}

THuaDanForm::Outcome THuaDanForm::remove()
{
    // Removing an unsaved new call only discards it; nothing is deleted.
    if (m_state == State::Insert) {
        discard();
        return {};
    }
    if (m_row < 0 || m_row >= m_journal.rowCount())
        return {};
    const JournalDeletion d = DeleteListedRow(m_db, m_journal, m_row, {m_context.operatorName, m_context.workstation});
    // The row that follows the deleted one (or the new last one) is shown.
    const int count = m_journal.rowCount();
    if (count == 0) {
        m_row = -1;
        discard();
    } else {
        // Deleting the last of five rows (row 4) leaves four, so row 3 is shown.
        setRow(std::min(m_row, count - 1));
    }
    // A message from the deletion comes back as Failed; otherwise Done or Nothing tells whether a
    // row was deleted.
    if (!d.message.isEmpty())
        return {Outcome::Failed, d.message};
    return {d.deleted ? Outcome::Done : Outcome::Nothing, QString()};
}

bool THuaDanForm::prior()
{
    if (m_state == State::Insert)
        discard(); // the move starts from the row the new call was begun on
    // Row 0, or no row, cannot move back.
    if (m_row <= 0)
        return false;
    setRow(m_row - 1);
    return true;
}

bool THuaDanForm::next()
{
    if (m_state == State::Insert)
        discard();
    // At the end of the fetched rows, more are fetched before deciding whether a next row exists.
    if (m_row + 1 >= m_journal.rowCount() && m_journal.canFetchMore())
        m_journal.fetchMore();
    if (m_row < 0 || m_row + 1 >= m_journal.rowCount())
        return false;
    setRow(m_row + 1);
    return true;
}
