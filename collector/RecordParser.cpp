/*
 * Turns one received record into a posted call, or a skip or failure, in the mode the settings
 * choose. Each record is checked against the skip rules (header lines, internal marks, filter),
 * cut into a CutCall, has its dialled number stripped of separators, and is checked for
 * plausibility. It may then be skipped as a call to the hotel's own extension before posting.
 * m_headerLinesSkipped carries over from one record to the next, so the header count covers only
 * the first records from the link. For the Fujitsu model with a listen port, each record is
 * answered over serial with its acknowledgement sequence. Errors from cutting and from
 * refuseImplausible propagate to the caller as exceptions.
 */
#include "RecordParser.h"

#include "Gbk.h"
#include "RecordChecks.h"
#include "RecordText.h"
#include "ServiceLog.h"
#include "WorkingContext.h"
#include "db/DbError.h"

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Without a rule in the settings, an empty ColumnRule is used.
RecordParser::RecordParser(const ServiceSettings &settings, ServiceLog &log, PostFn post, SerialWrite serialWrite, Clock clock)
    : m_settings(settings)
    , m_rule(settings.rule.value_or(ColumnRule{}))
    , m_log(log)
    , m_post(std::move(post))
    , m_serialWrite(std::move(serialWrite))
    , m_clock(std::move(clock))
{
}

QDateTime RecordParser::now() const
{
    // An injected clock replaces the current time, and it also supplies the arrival moment used to
    // complete times.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

ParseResult RecordParser::ParseRecord(const QString &text, bool fromLink)
{
    m_log.clearIfFull();
    return m_settings.positionMode() ? parsePositions(text, fromLink) : parseFields(text, fromLink);
}

bool RecordParser::skip(const QString &record, const QStringList *fields, bool fromLink, ParseResult &result)
{
    const RuleFormats &f = m_rule.formats;
    // Header lines are counted only for records from the link, and only up to skipLines. After
    // that they are never skipped again on this parser.
    if (fromLink && m_headerLinesSkipped < f.skipLines) {
        ++m_headerLinesSkipped;
        m_log.append(u("跳过表头: ") + record);
        result.skipReason = u("表头行");
        return true;
    }
    if (MarkedInternal(f, record, fields)) {
        m_log.append(u("跳过内部通话: ") + record);
        result.skipReason = u("程控交换机标为内部通话");
        return true;
    }
    if (!f.hasFilter())
        return false;
    std::optional<QString> item;
    // In position mode the filter item is cut from the record text. In separator mode a field
    // number outside the fields leaves no item, so the filter refuses the record and the reason
    // names the field number.
    if (!fields)
        item = Cut(record, f.filterField, f.filterLen);
    else if (f.filterField >= 1 && f.filterField <= fields->size())
        item = (*fields)[f.filterField - 1];
    if (FilterTakes(f, item))
        return false;
    m_log.append(u("跳过话单: ") + record);
    result.skipReason = item ? u("过滤字段'%1'不符合条件 %2 %3").arg(item->trimmed(), f.filterOp, f.filterValue)
                          : u("话单没有过滤字段%1").arg(f.filterField);
    return true;
}

bool RecordParser::skipInternal(const QString &record, const CutCall &call, ParseResult &result)
{
    if (!m_rule.formats.skipExtensions || !m_isExtension || call.number.isEmpty())
        return false;
    // Returns true for both a skip and a database failure. The caller tells them apart by
    // result.outcome.
    try {
        if (!m_isExtension(call.number))
            return false;
    } catch (const DbError &e) {
        // Asked of the database like the posting: a database away keeps the record as a
        // posting that failed would.
        m_log.append(u("计算话费出错!"));
        result.failure = e.message();
        result.unavailable = e.unavailable();
        result.outcome = ParseResult::Outcome::PostFailed;
        return true;
    }
    m_log.append(u("跳过内部通话: ") + record);
    result.skipReason = u("被叫号码%1是本店分机").arg(call.number);
    result.outcome = ParseResult::Outcome::Skipped;
    return true;
}

ParseResult RecordParser::parsePositions(const QString &text, bool fromLink)
{
    ParseResult result;
    // TCL fillers are blanked before anything else, so the skip rules and the cutting both see the
    // cleaned text.
    const QString record = IsTclModel(m_settings.pbxModel) ? BlankTclFillers(text) : text;
    if (record.isEmpty()) {
        m_log.append(u("接收到话单:"));
        return result;
    }
    const bool answers = m_settings.listenPort > 0;
    // The sequence is taken before any skip, because skipped records are answered too.
    const QString sequence = answers ? AcknowledgementSequence(record) : QString();
    // The model that expects an answer gets one for a skipped record: it arrived and needs no
    // resending.
    const auto answerSkipped = [&] {
        if (answers && IsFujitsuModel(m_settings.pbxModel))
            answer(SerialAnswer(sequence, true));
    };
    if (skip(record, nullptr, fromLink, result)) {
        result.outcome = ParseResult::Outcome::Skipped;
        answerSkipped();
        return result;
    }
    m_log.append(u("接收到话单:") + record);

    result.call = CutByPosition(m_rule, record, now(), CutPurpose::Service);
    result.call.number = DialledNumber(result.call.number);
    refuseImplausible(result.call);
    if (skipInternal(record, result.call, result)) {
        // A failed extension lookup gets a negative answer, as a failed posting does.
        if (result.outcome == ParseResult::Outcome::Skipped)
            answerSkipped();
        else if (answers && IsFujitsuModel(m_settings.pbxModel))
            answer(SerialAnswer(sequence, false));
        return result;
    }
    logCall(result.call);

    const bool posted = post(result.call, result);
    // Other models get no answer, whether or not the posting succeeded.
    if (!IsFujitsuModel(m_settings.pbxModel)) {
        m_log.append(posted ? u("写入成功") : u("计算话费出错!"));
        return result;
    }
    if (posted) {
        if (answers) {
            const QString reply = SerialAnswer(sequence, true);
            m_log.append(u("话单传送返回原语: ") + reply);
            answer(reply);
            m_log.append(u("写入成功"));
        }
    } else {
        m_log.append(u("计算话费出错!"));
        if (answers)
            answer(SerialAnswer(sequence, false));
    }
    return result;
}

ParseResult RecordParser::parseFields(const QString &text, bool fromLink)
{
    ParseResult result;
    QStringList fields;
    // CSV keeps empty fields, so field numbers stay in place. SplitFields drops empty pieces.
    if (m_rule.formats.csv)
        fields = SplitCsvRecord(text, m_rule.fenGeFu);
    else
        SplitFields(fields, text, m_rule.fenGeFu);
    // The skip rules run before the field count check, so short header lines are skipped rather
    // than reported as format errors.
    if (skip(text, &fields, fromLink, result)) {
        result.outcome = ParseResult::Outcome::Skipped;
        return result;
    }
    // Fewer than five fields is a format error and nothing is cut.
    if (fields.size() < 5) {
        m_log.append(u("话单格式错误!"));
        result.outcome = ParseResult::Outcome::FormatError;
        return result;
    }
    result.call = CutByFields(m_rule, fields, CutPurpose::Service, now());
    result.call.number = DialledNumber(result.call.number);
    refuseImplausible(result.call);
    if (skipInternal(text, result.call, result))
        return result;
    logCall(result.call);
    m_log.append(post(result.call, result) ? u("写入成功") : u("计算话费出错!"));
    return result;
}

void RecordParser::refuseImplausible(const CutCall &call) const
{
    if (const auto refused = CutCallRefusal(call, m_settings.maxCallSeconds))
        throw RecordCutError(*refused);
}

void RecordParser::logCall(const CutCall &call)
{
    m_log.append(u("主叫: ") + call.extension + u(",被叫: ") + call.number + u(",摘机时间: ") + call.start + u(",通话时长: ")
                 + call.duration);
}

bool RecordParser::post(const CutCall &call, ParseResult &result)
{
    try {
        // A missing posting function is caught by the std::exception branch below and ends as
        // PostFailed.
        if (!m_post)
            throw std::runtime_error("no posting is connected");
        // The duration text is converted to a number here. Any exception this conversion throws is
        // caught below, like a failed posting.
        const CallToRate rate{call.extension, call.number, call.start, DurationFromRecordText(call.duration)};
        result.posted = m_post(rate);
        result.outcome = ParseResult::Outcome::Posted;
        return true;
    } catch (const RatingError &e) {
        result.failure = e.message();
    } catch (const DbError &e) {
        result.failure = e.message();
        // Only a DbError says whether the database was unavailable.
        result.unavailable = e.unavailable();
    } catch (const std::exception &e) {
        result.failure = QString::fromUtf8(e.what());
    }
    result.outcome = ParseResult::Outcome::PostFailed;
    return false;
}

void RecordParser::answer(const QString &message)
{
    // With the link on TCP the serial port is closed: nothing goes out, and that is fine.
    if (m_serialWrite)
        m_serialWrite(toGbk(message));
}
