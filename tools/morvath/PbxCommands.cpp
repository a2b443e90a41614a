/*
 * Shows and changes the PBX configuration row in Tel_Config and the column rule for its model in
 * Tel_HuaDanRule, and tests a sample record against that rule. runPbx dispatches each subcommand
 * inside one try block, with a ConnectionScope that closes the connection however the subcommand
 * ends. Usage exceptions give exit 2; Refused, DbError and other exceptions give 1. set and preset
 * build the configuration and rule in memory, apply the changes, and run CheckPbxConfig and
 * CheckRule; only when both pass do they call SavePbxSettings once with both. test applies its
 * rule values to a copy and never saves.
 */
#include "PbxCommands.h"

#include "ConfiguredDatabase.h"
#include "PbxSettings.h"
#include "Posting.h"
#include "RulePresets.h"
#include "RecordText.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Schema.h"


#include <functional>

// Printed by morvath --help; the keys it lists are defined in configKeys and applyRule.
const char *const kPbxHelp = R"(  pbx show       show Tel_Config and the column rule of its PBX model
  pbx set KEY=VALUE ...
                 change the PBX configuration with the checks of Tollvane's configuration screen;
                 the configuration row and the rule row are written together or not at all.
                 KEY: hotel, model, path, events, mode (0/position, 1/separator), port (COM1..COM6,
                 TCP/IP or a device path), listen-port, baud, parity (None Odd Even Mark Space),
                 databits (5-8), stopbits (1 1.5 2), con-port, con-baud, con-parity,
                 con-databits, con-stopbits; a column name of Tel_Config stores its value as it
                 stands (JianYWei=4); rule.COLUMN for a column of Tel_HuaDanRule (rule.ZjhmLen=4,
                 rule.SCFrom=2, rule.FenGeFu=|). Gathren and Kestrom take the change at their
                 next start
                 Format columns (empty: not used): rule.TimeFormat (yyyy yy MM dd HH hh mm ss A,
                 or epoch), rule.TimeIsEnd=y (the printed time is the end of the call),
                 rule.DurationFormat (s, hh:mm:ss, hh:mm'ss, tenths, hmmt, S=s), rule.CsvQuoted=y,
                 rule.SkipLines, rule.FilterField, rule.FilterLen, rule.FilterOp (= != ~ !~),
                 rule.FilterValue, rule.SkipExtensions=y (calls to a room's extension are
                 internal), rule.InternalField with rule.InternalValue (the PBX's internal mark)
  pbx preset list
                 the ready-made rules of known PBX families
  pbx preset NAME
                 write the preset's model, extraction mode and whole column rule
  pbx test RECORD [rule.COLUMN=VALUE ...]
                 what the collector would do with RECORD, by the saved mode and the model's
                 rule (with the rule values given, unsaved): the call it would rate, "skipped"
                 and why (filter, internal call), or why it would keep it as a failure (exit
                 1); nothing is posted
)";

namespace {

// Opened through openDatabase and closed by the ConnectionScope in runPbx.
const QString kConnection = QStringLiteral("morvath-pbx");

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The QString message is carried through std::runtime_error as a std::string, and message()
// converts it back.
struct Refused : std::runtime_error
{
    explicit Refused(const QString &why)
        : std::runtime_error(why.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// Because Usage derives from Refused, a handler for Refused also catches Usage unless Usage is
// caught first.
struct Usage : Refused
{
    using Refused::Refused;
};

// Declared at the start of runPbx's try block, so the connection closes on return or throw, before
// any catch handler runs.
struct ConnectionScope
{
    ~ConnectionScope() { Database::close(kConnection); }
};

// All three tables must exist before any subcommand reads or writes them.
QSqlDatabase openDatabase()
{
    const QSqlDatabase db = OpenConfiguredDatabase(kConnection);
    Schema::requireTables(db, {QStringLiteral("Tel_Config"), QStringLiteral("Tel_HuaDanRule"), QStringLiteral("Sys_System")});
    return db;
}

// An entry of a list, typed in any case; its index.
int entryIndex(const QStringList &entries, const QString &value, const QString &key)
{
    // The match ignores case, so even finds the entry Even. When nothing matches, the refusal
    // lists every entry.
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].compare(value, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw Refused(QStringLiteral("%1 is one of: %2").arg(key, entries.join(QStringLiteral(", "))));
}

// A stored index typed as a number (JianYWei=4).
int storedIndex(const QString &value, const QString &key)
{
    // There is no range check: JianYWei=9 stores 9, and show then prints the bare number because
    // indexShown finds no entry for it.
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok)
        throw Refused(QStringLiteral("%1 takes the stored index, a whole number").arg(key));
    return v;
}

QString modeValue(const QString &value)
{
    // The number and the English word are compared in lower case, while the screen's own entry
    // text must match exactly as typed.
    const QString v = value.toLower();
    if (v == QStringLiteral("0") || v == QStringLiteral("position") || value == ParseModeEntries()[0])
        return QStringLiteral("0");
    if (v == QStringLiteral("1") || v == QStringLiteral("separator") || value == ParseModeEntries()[1])
        return QStringLiteral("1");
    throw Refused(QStringLiteral("mode is 0 (position, %1) or 1 (separator, %2)").arg(ParseModeEntries()[0], ParseModeEntries()[1]));
}

// One settable item of Tel_Config: its friendly key, its column, and how a value is taken.
struct ConfigKey
{
    const char *key;
    const char *column;
    // Takes the key as it was typed, so entryIndex can name it in its refusal.
    std::function<void(PbxConfig &, const QString &value, const QString &key)> apply;
    // Gives the text shown for this item by pbx show.
    std::function<QString(const PbxConfig &)> show;
};

QString indexShown(int index, const QStringList &entries)
{
    // An index within the list shows with its entry, as 1 followed by entries[1] in brackets. An
    // index outside the list, such as -1, shows as the bare number.
    return index >= 0 && index < entries.size() ? QStringLiteral("%1 (%2)").arg(index).arg(entries[index]) : QString::number(index);
}

// clang-format off
const QList<ConfigKey> &configKeys()
{
    using C = PbxConfig;
    using S = const QString &;
    // Built once on first use. Its order is the order pbx show prints in, and the order in which
    // applyConfig tries friendly keys and then column names.
    static const QList<ConfigKey> keys = {
        {"hotel", "HotelNm", [](C &c, S v, S) { c.hotelNm = v; }, [](const C &c) { return c.hotelNm; }},
        {"model", "PBXfst", [](C &c, S v, S) { c.pbxFst = v; }, [](const C &c) { return c.pbxFst; }},
        {"path", "HuaDanPath", [](C &c, S v, S) { c.huaDanPath = v; }, [](const C &c) { return c.huaDanPath; }},
        {"events", "ComReceiveCs", [](C &c, S v, S) { c.comReceiveCs = v; }, [](const C &c) { return c.comReceiveCs; }},
        {"mode", "QuWeiFs", [](C &c, S v, S) { c.quWeiFs = modeValue(v); },
         [](const C &c) { return QStringLiteral("%1 (%2)").arg(c.quWeiFs, ParseModeEntries()[c.modeIndex()]); }},
        {"port", "ComNumber", [](C &c, S v, S) { c.comNumber = v.compare(TcpPortEntry(), Qt::CaseInsensitive) == 0 ? TcpPortEntry() : v; },
         [](const C &c) { return c.comNumber; }},
        {"listen-port", "ListenPort", [](C &c, S v, S) { c.listenPort = v; }, [](const C &c) { return c.listenPort; }},
        {"baud", "BaudRate", [](C &c, S v, S) { c.baudRate = v; }, [](const C &c) { return c.baudRate; }},
        {"parity", "JianYWei", [](C &c, S v, S k) { c.jianYWei = entryIndex(ParityEntries(), v, k); },
         [](const C &c) { return indexShown(c.jianYWei, ParityEntries()); }},
        {"databits", "ShuJWei", [](C &c, S v, S k) { c.shuJWei = entryIndex(DataBitsEntries(), v, k); },
         [](const C &c) { return indexShown(c.shuJWei, DataBitsEntries()); }},
        {"stopbits", "TingZWei", [](C &c, S v, S k) { c.tingZWei = entryIndex(StopBitsEntries(), v, k); },
         [](const C &c) { return indexShown(c.tingZWei, StopBitsEntries()); }},
        {"con-port", "ConComNumber", [](C &c, S v, S) { c.conComNumber = v; }, [](const C &c) { return c.conComNumber; }},
        {"con-baud", "ConBaudRate", [](C &c, S v, S) { c.conBaudRate = v; }, [](const C &c) { return c.conBaudRate; }},
        {"con-parity", "ConJianYWei", [](C &c, S v, S k) { c.conJianYWei = entryIndex(ParityEntries(), v, k); },
         [](const C &c) { return indexShown(c.conJianYWei, ParityEntries()); }},
        {"con-databits", "ConShuJWei", [](C &c, S v, S k) { c.conShuJWei = entryIndex(DataBitsEntries(), v, k); },
         [](const C &c) { return indexShown(c.conShuJWei, DataBitsEntries()); }},
        {"con-stopbits", "ConTingZWei", [](C &c, S v, S k) { c.conTingZWei = entryIndex(StopBitsEntries(), v, k); },
         [](const C &c) { return indexShown(c.conTingZWei, StopBitsEntries()); }},
    };
    return keys;
}
// clang-format on

// The index columns typed by their column name store the number given.
bool applyStoredIndex(PbxConfig &c, const QString &column, const QString &value)
{
    // Pointers to members let one loop set whichever index column is named. Typed by column name,
    // these columns take a raw number, while the friendly keys take an entry name.
    static const QList<std::pair<const char *, int PbxConfig::*>> indexes = {
        {"JianYWei", &PbxConfig::jianYWei},       {"ShuJWei", &PbxConfig::shuJWei},       {"TingZWei", &PbxConfig::tingZWei},
        {"ConJianYWei", &PbxConfig::conJianYWei}, {"ConShuJWei", &PbxConfig::conShuJWei}, {"ConTingZWei", &PbxConfig::conTingZWei},
    };
    for (const auto &[name, member] : indexes) {
        if (column.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0) {
            // storedIndex throws Refused for a value that is not a whole number, so nothing is set
            // in that case.
            c.*member = storedIndex(value, column);
            return true;
        }
    }
    return false;
}

struct Assignment
{
    QString key;
    QString value;
};

Assignment assignment(const QString &arg)
{
    const qsizetype at = arg.indexOf(u'=');
    // at <= 0 refuses both an argument with no '=' and one with an empty key. The value is
    // everything after the first '=' and may be empty.
    if (at <= 0)
        throw Usage(QStringLiteral("expected KEY=VALUE, got \"%1\"").arg(arg));
    return {arg.left(at), arg.mid(at + 1)};
}

bool isRuleKey(const QString &key)
{
    // The prefix is matched in any case, so RULE.ZjhmLen counts as a rule key too.
    return key.startsWith(QStringLiteral("rule."), Qt::CaseInsensitive);
}

// Applies rule.COLUMN=VALUE to the rule texts.
void applyRule(RuleTexts &rule, const Assignment &a)
{
    // mid(5) drops the rule. prefix. An empty result from RuleColumnNamed means the column is
    // unknown, and the refusal lists every rule column.
    const QString column = RuleColumnNamed(a.key.mid(5));
    if (column.isEmpty())
        throw Usage(QStringLiteral("unknown rule column \"%1\" (columns: %2)").arg(a.key.mid(5), RuleColumns().join(QStringLiteral(", "))));
    rule.insert(column, a.value);
}

void applyConfig(PbxConfig &c, const Assignment &a)
{
    // The lookup order is: friendly keys matched exactly, then stored index columns, then the
    // other column names, ignoring case. So parity=Even goes through entryIndex, JianYWei=4 stores
    // 4, and Parity=Even matches nothing and is refused.
    for (const ConfigKey &k : configKeys()) {
        const QString key = QString::fromLatin1(k.key);
        if (a.key == key) {
            k.apply(c, a.value, key);
            return;
        }
    }
    if (applyStoredIndex(c, a.key, a.value))
        return;
    for (const ConfigKey &k : configKeys()) {
        if (a.key.compare(QString::fromLatin1(k.column), Qt::CaseInsensitive) == 0) {
            k.apply(c, a.value, a.key);
            return;
        }
    }
    throw Usage(QStringLiteral("unknown key \"%1\" (see morvath --help)").arg(a.key));
}

int durationMethod(const RuleTexts &rule)
{
    bool ok = false;
    // An SCFrom that is empty or not a number counts as 0, both for the caption and for the
    // checks.
    const int m = rule.value(QStringLiteral("SCFrom")).trimmed().toInt(&ok);
    return ok ? m : 0;
}

void printRule(QTextStream &out, const QString &model, const RuleTexts &rule, bool positionMode)
{
    // Only SCFrom values 1 to 3 get a caption, taken from the method list at position method - 1;
    // any other value is printed without one.
    const int method = durationMethod(rule);
    const QStringList methods = DurationMethodEntries();
    out << "Tel_HuaDanRule " << model << ": " << (positionMode ? "position mode" : "separator mode") << ", SCFrom " << rule.value(QStringLiteral("SCFrom"))
        << (method >= 1 && method <= 3 ? QStringLiteral(" (%1)").arg(methods[method - 1]) : QString()) << Qt::endl;
    // Position mode prints each item's start and length columns. Separator mode prints the
    // separator, and for each item the column that counts its separators.
    if (positionMode) {
        for (const PositionItem &item : kPositionItems)
            out << "  " << QString::fromUtf8(item.label).leftJustified(14) << " " << QStringLiteral("%1=%2").arg(QString::fromLatin1(item.first), rule.value(QString::fromLatin1(item.first))).leftJustified(10)
                << " " << QStringLiteral("%1=%2").arg(QString::fromLatin1(item.length), rule.value(QString::fromLatin1(item.length))) << Qt::endl;
    } else {
        out << "  " << u("分隔符:") << " FenGeFu=" << rule.value(QStringLiteral("FenGeFu")) << "  isFenGeFu=" << rule.value(QStringLiteral("isFenGeFu"))
            << Qt::endl;
        for (const SeparatorItem &item : kSeparatorItems)
            out << "  " << QString::fromUtf8(item.label) << " " << QString::fromLatin1(item.column) << "=" << rule.value(QString::fromLatin1(item.column))
                << u(" 个分隔符前") << Qt::endl;
    }
    for (const QString &column : RuleFormatColumns()) {
        const QString value = rule.value(column);
        // A format column is printed only when it holds something other than blanks or 0, so
        // unused columns stay hidden.
        if (!value.trimmed().isEmpty() && value.trimmed() != QStringLiteral("0"))
            out << "  " << RuleColumnCaption(column) << ": " << column << "=" << value << Qt::endl;
    }
}

int show(const QStringList &args, QTextStream &out)
{
    if (!args.isEmpty())
        throw Usage(QStringLiteral("pbx show takes no arguments"));
    const QSqlDatabase db = openDatabase();
    // With no configuration row yet, the command only says so and exits with 0.
    const auto config = ReadPbxConfig(db);
    if (!config) {
        out << "Tel_Config: no row yet (Tollvane's configuration screen or morvath pbx set creates it)" << Qt::endl;
        return 0;
    }
    out << "Tel_Config" << Qt::endl;
    for (const ConfigKey &k : configKeys())
        out << "  " << QString::fromLatin1(k.key).leftJustified(13) << QStringLiteral("(%1)").arg(QString::fromLatin1(k.column)).leftJustified(15) << k.show(*config)
            << Qt::endl;
    // The model is trimmed before its rule is looked up.
    const QString model = TrimRecord(config->pbxFst);
    const auto rule = ReadRuleTexts(db, model);
    if (!rule) {
        out << "Tel_HuaDanRule " << model << ": " << u("话单取位规则未设置!") << Qt::endl;
        return 0;
    }
    // The layout the collector cuts with: it reads every mode but "1" as position mode.
    printRule(out, model, *rule, config->quWeiFs != QStringLiteral("1"));
    return 0;
}

int set(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.isEmpty())
        throw Usage(QStringLiteral("pbx set needs KEY=VALUE arguments"));
    // Each argument is sorted into the rule or the config list by its prefix; each list keeps the
    // order the arguments were given in.
    QList<Assignment> configChanges, ruleChanges;
    for (const QString &arg : args) {
        const Assignment a = assignment(arg);
        (isRuleKey(a.key) ? ruleChanges : configChanges).append(a);
    }
    const QSqlDatabase db = openDatabase();
    // With no row yet, set starts from the creation values, using the system's hotel name.
    PbxConfig config = ReadPbxConfig(db).value_or(PbxConfigCreationValues(SystemHotelName(db)));
    // The screen saves the mode it shows: position mode for a row that has none yet.
    config.quWeiFs = QString::number(config.modeIndex());
    for (const Assignment &a : configChanges)
        applyConfig(config, a);
    // The model is read after the config changes, so a model= given in the same command selects
    // the new model's rule.
    const QString model = TrimRecord(config.pbxFst);
    std::optional<RuleTexts> rule = ReadRuleTexts(db, model);
    // A fresh rule is created only when rule values were given. Otherwise a missing rule stays
    // missing, and the configuration is saved alone.
    if (!rule && !ruleChanges.isEmpty())
        rule = RuleCreationValues();
    for (const Assignment &a : ruleChanges)
        applyRule(*rule, a);

    // Both checks run before anything is written, so a refusal leaves the database unchanged.
    if (const auto fault = CheckPbxConfig(config))
        throw Refused(*fault);
    if (rule) {
        // Position mode means a stored mode of exactly 0; the mode was reduced to 0 or 1 earlier.
        if (const auto fault = CheckRule(*rule, config.quWeiFs == QStringLiteral("0"), durationMethod(*rule)))
            throw Refused(*fault);
    }
    // The rule is passed as nullptr when the model has none, and its duration method is then 0.
    SavePbxSettings(db, config, rule ? &*rule : nullptr, rule ? durationMethod(*rule) : 0);
    out << u("保存成功!") << Qt::endl;
    if (!rule)
        err << "note: model " << model << " has no column rule yet (" << u("话单取位规则未设置!")
            << "); set it with rule.COLUMN=VALUE before Gathren starts" << Qt::endl;
    // The restart note is printed only when either service is found running on this machine.
    if (ServiceRunsHere(QStringLiteral("HuanDanCaiJiServer")) || ServiceRunsHere(QStringLiteral("sKestrom")))
        err << RestartNote() << Qt::endl;
    else
        err << "Gathren and Kestrom read the configuration when they start." << Qt::endl;
    return 0;
}

int presetCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // preset takes exactly one argument: list, or one preset's name.
    if (args.size() != 1)
        throw Usage(QStringLiteral("pbx preset takes list or one preset name"));
    if (args.first() == QStringLiteral("list")) {
        for (const RulePreset &p : RulePresets())
            out << p.name.leftJustified(16) << (p.mode == QStringLiteral("0") ? "position  " : "separator ") << p.model << "  " << p.summary
                << Qt::endl;
        return 0;
    }
    const RulePreset *p = FindRulePreset(args.first());
    if (!p) {
        QStringList names;
        for (const RulePreset &known : RulePresets())
            names << known.name;
        throw Usage(QStringLiteral("unknown preset \"%1\" (presets: %2)").arg(args.first(), names.join(QStringLiteral(", "))));
    }
    const QSqlDatabase db = openDatabase();
    PbxConfig config = ReadPbxConfig(db).value_or(PbxConfigCreationValues(SystemHotelName(db)));
    // The preset replaces only the model and the mode; the other configuration values are kept as
    // read.
    config.pbxFst = p->model;
    config.quWeiFs = p->mode;
    const bool positionMode = p->mode == QStringLiteral("0");
    if (const auto fault = CheckPbxConfig(config))
        throw Refused(*fault);
    if (const auto fault = CheckRule(p->rule, positionMode, durationMethod(p->rule)))
        throw Refused(*fault);
    // The preset's whole rule is written, replacing the model's existing rule.
    SavePbxSettings(db, config, &p->rule, durationMethod(p->rule));
    out << u("保存成功!") << Qt::endl;
    printRule(out, p->model, p->rule, positionMode);
    err << "Gathren reads the configuration when it starts." << Qt::endl;
    return 0;
}

int test(const QStringList &args, QTextStream &out)
{
    if (args.isEmpty())
        throw Usage(QStringLiteral("pbx test needs a record (quote it)"));
    const QString record = args.first();
    const QSqlDatabase db = openDatabase();
    // With no row, test uses the creation values with an empty hotel name; nothing is created.
    const PbxConfig config = ReadPbxConfig(db).value_or(PbxConfigCreationValues(QString()));
    // The screen shows a new rule's values for a model without one, and tests with those.
    RuleTexts rule = ReadRuleTexts(db, config.pbxFst).value_or(RuleCreationValues());
    // Every argument after the record must be a rule key. It changes only this in-memory copy, and
    // is checked by the same applyRule that set uses.
    for (const QString &arg : args.mid(1)) {
        const Assignment a = assignment(arg);
        if (!isRuleKey(a.key))
            throw Usage(QStringLiteral("pbx test takes rule.COLUMN=VALUE only (the mode is the saved one)"));
        applyRule(rule, a);
    }
    // The callback checks whether a number is a hotel extension; RunScreenTest receives it for use
    // when deciding whether a call is internal.
    const ScreenTest result = RunScreenTest(rule, config.quWeiFs, config.pbxFst, record,
                                            [&db](const QString &number) { return IsHotelExtension(db, number); });
    // A skipped record exits with 0 and gives the reason. A record that yields no call is refused
    // with exit code 1 and the collector's message.
    if (result.skipped) {
        out << "skipped: " << result.message << Qt::endl;
        return 0;
    }
    if (!result.call)
        throw Refused(result.message);
    QString lines = result.message;
    // The result is split with CRLF, which is changed to LF before printing.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out << lines;
    out.flush();
    return 0;
}

} // namespace

int runPbx(const QStringList &argsIn, QTextStream &out, QTextStream &err)
{
    QStringList args = argsIn;
    // With no subcommand, the command gives exit 2 before any connection is opened.
    if (args.isEmpty()) {
        err << "morvath: pbx needs show, set, preset or test (see morvath --help)" << Qt::endl;
        return 2;
    }
    const QString sub = args.takeFirst();
    try {
        // Constructed before dispatch, so the connection is closed when the subcommand returns or
        // throws.
        ConnectionScope scope;
        if (sub == QStringLiteral("show"))
            return show(args, out);
        if (sub == QStringLiteral("set"))
            return set(args, out, err);
        if (sub == QStringLiteral("test"))
            return test(args, out);
        if (sub == QStringLiteral("preset"))
            return presetCommand(args, out, err);
        throw Usage(QStringLiteral("pbx needs show, set, preset or test, not \"%1\"").arg(sub));
    } catch (const Usage &e) {
        err << "morvath: " << e.message() << Qt::endl;
        return 2;
    } catch (const Refused &e) {
        err << "morvath pbx " << sub << ": " << e.message() << Qt::endl;
        return 1;
    } catch (const DbError &e) {
        err << "morvath pbx " << sub << ": " << e.message() << Qt::endl;
        return 1;
    } catch (const std::exception &e) {
        err << "morvath pbx " << sub << ": " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

int cmdPbx(const QStringList &args)
{
    // The streams live only for this call; they are destroyed, and so flushed, when the command
    // returns.
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runPbx(args, out, err);
}
