#include "RecordTrial.h"

#include "Rating.h"
#include "RecordText.h"
#include "ServiceLog.h"

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

RecordTrial TryRecord(const ServiceSettings &settings, const QString &record, const RecordParser::ExtensionCheck &isExtension,
                      const QDateTime &now)
{
    RecordTrial trial;
    const QString text = TrimRecord(record);
    if (text.isEmpty()) {
        trial.reason = u("请输入需测试的单笔话单!");
        return trial;
    }
    ServiceSettings quiet = settings;
    quiet.listenPort = 0; // a trial answers nobody
    ServiceLog log;
    bool noNumber = false;
    RecordParser parser(
        quiet, log,
        [&noNumber](const CallToRate &call) {
            // What the posting reads before it writes: an empty number is not rated, and a start
            // it cannot read fails as the posting would.
            noNumber = call.number.isEmpty();
            if (!noNumber)
                ReadCallStart(call.start, RatingPath::Collection);
            return CollectionPoster::Result{};
        },
        {}, [now] { return now; });
    parser.setExtensionCheck(isExtension);
    try {
        // One record on its own: never one of the header lines at the start of a stream.
        const ParseResult r = parser.ParseRecord(text, false);
        trial.call = r.call;
        switch (r.outcome) {
        case ParseResult::Outcome::Posted:
            if (noNumber) {
                trial.outcome = RecordTrial::Outcome::Skipped;
                trial.reason = u("被叫号码为空,不计费");
            } else {
                trial.outcome = RecordTrial::Outcome::Call;
            }
            break;
        case ParseResult::Outcome::Skipped:
            trial.outcome = RecordTrial::Outcome::Skipped;
            trial.reason = r.skipReason;
            break;
        case ParseResult::Outcome::FormatError:
            trial.reason = u("话单格式错误!");
            break;
        case ParseResult::Outcome::Empty:
            trial.reason = u("请输入需测试的单笔话单!");
            break;
        default:
            trial.reason = r.failure;
            break;
        }
    } catch (const RecordCutError &e) {
        trial.reason = e.message();
    }
    return trial;
}
