// Random records against random column rules: ParseRecord and the screen test must end,
// without a crash, with no failure but the cut failures they document, and whatever they
// hand to PostCall in position mode must carry a start that reads as a date and time.

#include "CollectorTestSupport.h"

#include "CivilTime.h"
#include "RecordParser.h"
#include "RecordText.h"
#include "ServiceLog.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

// Produces random settings and records from a seeded std::mt19937, so a given seed replays the
// same rounds.
class Fuzzer
{
public:
    explicit Fuzzer(unsigned seed)
        : m_rng(seed)
    {
    }

    // Returns a value uniform in 0..n-1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    int ruleNumber()
    {
        // One draw in three takes an edge value: the int limits, values around 0, or 99, which the
        // year columns treat specially. The rest fall in 0..59, across the 47-character example.
        static const int special[] = {std::numeric_limits<int>::min(), -1, 0, 1, 2, 3, 4, 5, 6, 99, 1000, std::numeric_limits<int>::max()};
        if (pick(3) == 0)
            return special[pick(int(std::size(special)))];
        return pick(60);
    }

    ServiceSettings settings()
    {
        ServiceSettings s;
        static const char *modes[] = {"0", "1", ""};
        static const char *models[] = {"TCL", " TCL ", "富士通HMSI_V51", "华为C08", ""};
        static const char *separators[] = {"|", ",", "", "||", " ", "="};
        static const char *pairs[] = {"y", "n", ""};
        s.parseMode = QString::fromUtf8(modes[pick(3)]);
        s.pbxModel = QString::fromUtf8(models[pick(5)]);
        s.listenPort = pick(2) ? 1025 : 0;
        ColumnRule r;
        for (const auto &c : ColumnRule::kNumberColumns)
            r.*(c.member) = ruleNumber();
        // Half the time scFrom is forced to a method from 1 to 3; otherwise it keeps its random
        // number.
        if (pick(2))
            r.scFrom = 1 + pick(3);
        r.fenGeFu = QString::fromUtf8(separators[pick(6)]);
        r.isFenGeFu = QString::fromUtf8(pairs[pick(3)]);
        s.rule = r;
        return s;
    }

    QString record()
    {
        // Half of the records start from a real one and are bent; the rest are noise.
        QString text;
        if (pick(2)) {
            text = pick(2) ? PositionRecord() : SeparatorRecord();
            const int edits = pick(6);
            // The loop stops once the text is empty, because pick(0) would ask for the empty range
            // 0..-1.
            for (int i = 0; i < edits && !text.isEmpty(); ++i) {
                const int at = pick(int(text.size()));
                switch (pick(3)) {
                case 0:
                    text.remove(at, 1 + pick(4));
                    break;
                case 1:
                    text.insert(at, character());
                    break;
                default:
                    text[at] = character();
                }
            }
        } else {
            const int length = pick(120);
            for (int i = 0; i < length; ++i)
                text += character();
        }
        return text;
    }

private:
    QChar character()
    {
        static const char16_t alphabet[] = u"0123456789 |:-/=F\t\r\n\x01\u3000\u8bdd\xff";
        // One character in ten is any UTF-16 code unit, lone surrogates included.
        if (pick(10) == 0)
            return QChar(char16_t(pick(0x10000)));
        // size - 1 leaves out the terminating NUL of the literal.
        return QChar(alphabet[pick(int(std::size(alphabet)) - 1)]);
    }

    std::mt19937 m_rng;
};

TEST(ParserFuzz, RandomRecordsAndRulesEndCleanly)
{
    // The fixed seed keeps the 15000 rounds the same on every run.
    Fuzzer fuzz(20240514);
    ServiceLog log;
    int posted = 0;
    int cutFailures = 0;
    for (int round = 0; round < 15000; ++round) {
        const ServiceSettings settings = fuzz.settings();
        // One round in four has PostCall throw, so the failure path is reached.
        const bool failPosting = fuzz.pick(4) == 0;
        RecordParser parser(
            settings, log,
            [&](const CallToRate &call) {
                if (settings.positionMode()) {
                    EXPECT_TRUE(ParseCivilDateTime(call.start, DateTimeForm::Loose).has_value()) << call.start.toStdString();
                }
                if (failPosting)
                    throw RatingError(QStringLiteral("refused"));
                ++posted;
                return CollectionPoster::Result{};
            },
            [](const QByteArray &bytes) {
                // Any answer the parser writes must begin with this prefix.
                EXPECT_TRUE(bytes.startsWith("R0010013"));
                return true;
            },
            [] { return QDateTime(QDate(2024, 5, 14), QTime(9, 32, 46)); });
        const QString text = fuzz.record();
        try {
            parser.ParseRecord(text);
        } catch (const RecordCutError &) {
            ++cutFailures;
        }
        try {
            // The screen test is only called with records that are not blank after trimming.
            if (!TrimRecord(text).isEmpty())
                CutForScreenTest(*settings.rule, settings.parseMode, settings.pbxModel, text);
        } catch (const RecordCutError &) {
        }
        // However many rounds pass, the shared log never holds more than four lines past its
        // limit, since a full log is emptied before the next record.
        EXPECT_LE(log.lines().size(), ServiceLog::kLimit + 4);
    }
    // The generator reaches both ends: calls that get through and records that cannot be cut.
    EXPECT_GT(posted, 0);
    EXPECT_GT(cutFailures, 0);
}

} // namespace
