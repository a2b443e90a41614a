#pragma once

#include "RecordParser.h"
#include "ServiceSettings.h"

#include <QDateTime>
#include <QString>

// What the collector would do with one record, without posting it: the configuration screen's
// "测试" and `morvath pbx test` show this, for the settings as shown (saved or not).
struct RecordTrial
{
    enum class Outcome {
        Call,    // the call the collector would rate and post
        Skipped, // a record the collector logs and answers but neither posts nor keeps
        Refused, // a record the collector keeps as a failure, with the reason
    };
    Outcome outcome = Outcome::Refused;
    CutCall call;
    QString reason; // why skipped or refused
};

// Processes the record (trimmed, as the link hands it on) as the collector does: the filter
// and the internal calls, the cutting, the time and duration formats and the reading of the
// start that rating does. isExtension answers whether a number is one of the hotel's extensions
// (asked only when the rule skips calls to them); without it no number is one.
RecordTrial TryRecord(const ServiceSettings &settings, const QString &record, const RecordParser::ExtensionCheck &isExtension = {},
                      const QDateTime &now = QDateTime::currentDateTime());
