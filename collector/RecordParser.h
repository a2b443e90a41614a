#pragma once

#include "Posting.h"
#include "RecordCutter.h"
#include "ServiceSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class ServiceLog;

// What became of one record.
struct ParseResult
{
    enum class Outcome {
        Empty,        // position mode, empty text: logged, nothing posted
        FormatError,  // separator mode, fewer than five fields: "话单格式错误!"
        Posted,       // PostCall returned: "写入成功" (or, for the answered model without a
                      // listen port, nothing after the call line)
        PostFailed,   // PostCall failed: "计算话费出错!"
        Deferred,     // held back while the front desk's night audit runs (set by the core)
        Skipped,      // a header line, a record the rule's filter does not take or an internal
                      // call: logged, answered where the link answers, neither posted nor kept
    };

    Outcome outcome = Outcome::Empty;
    CutCall call;
    QString failure;  // why PostCall failed
    QString skipReason; // why a record was skipped
    bool unavailable = false; // ... because the database was away or did not answer in time
    CollectionPoster::Result posted;
};

// The service's ParseRecord: cuts a record by the column rule of the PBX model, logs it,
// posts the call and, for the model that expects it, answers the PBX on the serial line.
class RecordParser
{
public:
    using PostFn = std::function<CollectionPoster::Result(const CallToRate &)>;
    using SerialWrite = std::function<bool(const QByteArray &)>;
    using Clock = std::function<QDateTime()>;
    // Whether a dialled number is one of the hotel's own extensions.
    using ExtensionCheck = std::function<bool(const QString &)>;

    // Without a column rule every number of the rule reads 0.
    RecordParser(const ServiceSettings &settings, ServiceLog &log, PostFn post, SerialWrite serialWrite = {}, Clock clock = {});

    // Failures of posting are caught and logged. A record that cannot be cut, or whose call
    // may not be charged (a control character, a value longer than its column, an implausible
    // duration), throws RecordCutError, with nothing posted.
    // fromLink: the record comes from the PBX link, where the rule's header lines stand at the
    // start; a kept record taken again is never one of them.
    ParseResult ParseRecord(const QString &text, bool fromLink = true);

    const ServiceSettings &settings() const { return m_settings; }

    // Asked for each call when the rule skips calls to the hotel's own extensions.
    void setExtensionCheck(ExtensionCheck check) { m_isExtension = std::move(check); }

    // How many of the rule's header lines the link has skipped; set back when the postings
    // that counted them were undone.
    int headerLinesSkipped() const { return m_headerLinesSkipped; }
    void setHeaderLinesSkipped(int n) { m_headerLinesSkipped = n; }

private:
    // Whether the record is a header line to skip or one the filter does not take; logs it.
    bool skip(const QString &record, const QStringList *fields, bool fromLink, ParseResult &result);
    // Whether the call cut from record is internal (a call to one of the hotel's extensions),
    // logged and skipped, or could not be told (the database did not answer: a failed posting).
    bool skipInternal(const QString &record, const CutCall &call, ParseResult &result);
    ParseResult parsePositions(const QString &text, bool fromLink);
    ParseResult parseFields(const QString &text, bool fromLink);
    // A call that may not be charged (see RecordChecks.h) throws RecordCutError with the reason.
    void refuseImplausible(const CutCall &call) const;
    void logCall(const CutCall &call);
    // Runs PostCall; false with the reason when it fails.
    bool post(const CutCall &call, ParseResult &result);
    void answer(const QString &message);
    QDateTime now() const;

    ServiceSettings m_settings;
    ColumnRule m_rule;
    ServiceLog &m_log;
    PostFn m_post;
    SerialWrite m_serialWrite;
    Clock m_clock;
    ExtensionCheck m_isExtension;
    int m_headerLinesSkipped = 0;
};
