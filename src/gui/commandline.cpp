/*
 * Declares the program's options on one QCommandLineParser and answers what a run was asked to do:
 * its mode, its file and its template overrides. The constructor also builds the help text, ending
 * in the exit status table. parse() has to run before the accessors, which read the parser's
 * result. The free functions at the end turn a --settings value into pairs of key and text, write
 * them to a QSettings and name the skipped parts on standard error.
 */
#include "commandline.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdio>

namespace {
// The context "main" is the one the QT_TRANSLATE_NOOP entries below are marked with; under another
// one their translations would not be found. The lookup happens at the call, so a translator has
// to be installed before then.
QString tr(const char* text) { return QCoreApplication::translate("main", text); }

// The statuses a run ends with. --help lists them, and the man page, made from --help by the build,
// shows them in its EXIT STATUS section: this table is the one place they are written.
struct ExitStatus
{
    // Printed untranslated and read as Latin-1; one entry may cover several statuses ("130, 143").
    const char* status;
    // Source text marked for translation; exitStatusText() translates it when the help is built.
    const char* meaning;
};
const ExitStatus kExitStatuses[] = {
    {"0", QT_TRANSLATE_NOOP("main", "the run went to its end")},
    {"2", QT_TRANSLATE_NOOP("main", "a template ran to its end past steps with warnings (a damaged file among the imported "
                                    "ones, results its scheme could not give, a step that had nothing to do, a Pause step it "
                                    "went on past, a setting its file gives that no step of its kind has); each such step is "
                                    "named on standard error with its warnings")},
    {"255", QT_TRANSLATE_NOOP("main", "the run failed (the message names the file and the reason), an option is unknown or "
                                      "lacks its value, your settings file could not be read, or no folder could take the "
                                      "run's copy of the settings")},
    {"n", QT_TRANSLATE_NOOP("main", "with --python, sys.exit(n) ends the run with n")},
    {"130, 143", QT_TRANSLATE_NOOP("main", "SIGINT (Ctrl+C) or SIGTERM stopped the run in any part (a step that did not "
                                           "end or run, Python code into which the stop was raised, whatever it did "
                                           "after), also one not yet begun; a second signal ends it at once, and one that "
                                           "came when every step had ended untouched, or the script had run its last "
                                           "statement, leaves the run's own status")},
    {"1", QT_TRANSLATE_NOOP("main", "the desktop application found no display")},
};

// "Exit status:" and one entry per status, laid out as the option table is: the status two spaces in,
// its meaning in a column of its own, continued on lines indented to that column.
QString exitStatusText()
{
    // Two blanks plus the status padded to 10 characters. "130, 143" takes 8 of them; a status
    // longer than 10 would not be cut and would push its meaning out of the column.
    constexpr int kColumn = 12;
    constexpr int kWidth = 100;
    QString text = tr("Exit status:") + QLatin1Char('\n');
    for (const ExitStatus& e : kExitStatuses) {
        QString line = QStringLiteral("  ") + QString::fromLatin1(e.status).leftJustified(kColumn - 2);
        bool first = true;
        for (const QString& word : tr(e.meaning).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The 1 counts the blank before the word: with 95 characters in the line a word of 4
            // still fits (100), one of 5 starts a new line. A word too long for any line stays on
            // a line of its own, because the first word is not tested.
            if (!first && line.size() + 1 + word.size() > kWidth) {
                text += line + QLatin1Char('\n');
                line = QString(kColumn, QLatin1Char(' '));
                first = true;
            }
            if (!first) line += QLatin1Char(' ');
            line += word;
            first = false;
        }
        text += line + QLatin1Char('\n');
    }
    // Drops the last line break; the heading guarantees that there is one.
    text.chop(1);
    return text;
}
} // namespace

// m_help and m_version are initialised by calls on m_parser, so m_parser has to stay declared
// ahead of them in the class. Those two calls also register their options; the loop at the end
// registers the other seven.
OstrelCommandLine::OstrelCommandLine()
    : m_help(m_parser.addHelpOption())
    , m_version(m_parser.addVersionOption())
    , m_template({QStringLiteral("t"), QStringLiteral("template")}, tr("Specified file is a processing template"),
                 QStringLiteral("config"))
    , m_python({QStringLiteral("p"), QStringLiteral("python")}, tr("Run the specified python code"), QStringLiteral("code"))
    , m_settings({QStringLiteral("s"), QStringLiteral("settings")}, tr("Settings as Key1:Value1;;Key2:Value2"),
                 QStringLiteral("settings"))
    , m_convert({QStringLiteral("c"), QStringLiteral("convert")},
                tr("Tries to convert the specified file to a standard format"), QStringLiteral("data file"))
    , m_plugins({QStringLiteral("e"), QStringLiteral("enable-plugins")},
                tr("Enables only the specified plugin types (importer, drs, ui, qaqc)"), QStringLiteral("types"))
    , m_allowCode(QStringLiteral("allow-template-code"),
                  tr("Lets a batch run execute the Python code a template file carries (Python steps, script "
                     "exports); without it such steps fail"))
    , m_verbose(QStringLiteral("verbose"), tr("Writes diagnostic (debug) messages to standard error"))
{
    // The batch modes' contract, so that a script calling the program needs nothing but --help.
    m_parser.setApplicationDescription(
        tr("ostrel 4") + QStringLiteral("\n\n") +
        tr("Batch modes (--template, --python, --convert) need no display and never ask: errors and warnings go to\n"
           "standard error, results to standard output, and --settings values hold for that run only.\n"
           "  ostrel4 --convert <data file> <output.csv>   the data file's channels as CSV (the output may be\n"
           "                                               /dev/stdout: the status goes to standard error)\n"
           "  ostrel4 --template <file.tpl>                runs a processing template\n"
           "  ostrel4 <file.tpl> --template \"Step/key=value;...\"  runs it with those settings of its steps changed\n"
           "  ostrel4 --python \"<code>\"                    runs Python code (standard output: what it prints)\n"
           "Agilent exports need their time-stamp layout, e.g.\n"
           "  --settings \"agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true\"\n"
           "(agilentDateFormat: the field order of the \"Acquired\" time stamp; firstAgilentLoad:true: it was chosen).\n"
           "Runs that write one results database take turns; Database/BusyTimeout is how long each waits (s, 60);\n"
           "a day stored again (the same data files and schemes) takes the place of its rows, so a retry never\n"
           "stores it twice. A run's copy of the settings goes to XDG_RUNTIME_DIR, else /dev/shm, else TMPDIR.\n"
           "A --template change that names no step or setting, or gives a value its setting cannot take, fails\n"
           "the run before any step runs.\n\n") +
        exitStatusText());
    // This only documents the argument in the help: the parser neither demands a positional file
    // nor limits their number.
    m_parser.addPositionalArgument(QStringLiteral("file"), tr("File to operate on (with --convert: the output file)"));
    // The parser keeps copies and later finds an option by its names. A new member option has to
    // be added to this list too, or parse() rejects it as unknown.
    for (const QCommandLineOption* option :
         {&m_template, &m_python, &m_settings, &m_convert, &m_plugins, &m_allowCode, &m_verbose})
        m_parser.addOption(*option);
}

// False for an unknown option or one lacking its value, with the reason in parser().errorText().
// Nothing is printed and the process goes on, so the caller has to check the result.
bool OstrelCommandLine::parse(const QStringList& arguments)
{
    return m_parser.parse(arguments);
}

// The order of the tests is the precedence when several mode options are given: --python wins over
// --template, and --template over --convert.
OstrelCommandLine::Mode OstrelCommandLine::mode() const
{
    if (m_parser.isSet(m_python))
        return Mode::Python;
    if (m_parser.isSet(m_template))
        return Mode::Template;
    if (m_parser.isSet(m_convert))
        return Mode::Convert;
    return Mode::Graphical;
}

// "--template a.tpl" and "a.tpl --template Step/key=1" both give a.tpl. With --convert the first
// positional argument is the output file, the source being the option's own value.
QString OstrelCommandLine::targetFile() const
{
    const QStringList positional = m_parser.positionalArguments();
    if (m_parser.isSet(m_template) && positional.isEmpty())
        return m_parser.value(m_template);
    return positional.isEmpty() ? QString() : positional.first();
}

// Has to test for a positional file just as targetFile() does: without one the same option value
// is the template's path and must not be read as overrides.
QString OstrelCommandLine::templateOverrides() const
{
    if (m_parser.positionalArguments().isEmpty())
        return QString();
    return m_parser.value(m_template);
}

// "drs,,ui" gives three entries, the middle one empty. Without the option the list holds one empty
// string, so pluginTypesSet() is the test for whether kinds were given.
QStringList OstrelCommandLine::pluginTypes() const
{
    return m_parser.value(m_plugins).split(QLatin1Char(','), Qt::KeepEmptyParts);
}

// Qt's addHelpOption() also registers --help-all, which the returned m_help does not cover, hence
// the look at the names.
bool OstrelCommandLine::helpOrVersionAsked() const
{
    return m_parser.isSet(m_help) || m_parser.isSet(m_version) ||
           m_parser.optionNames().contains(QStringLiteral("help-all"));
}

QList<QPair<QString, QString>> parseSettingsPairs(const QString& value, QStringList* skipped)
{
    QList<QPair<QString, QString>> pairs;
    for (const QString& part : value.split(QStringLiteral(";;"), Qt::KeepEmptyParts)) {
        if (part.isEmpty())
            continue;
        // Only the first colon splits: "Key:a:b" gives the key "Key" and the text "a:b", and
        // "Key:" gives an empty text. Position 0 means an empty key, -1 no colon. Nothing is
        // trimmed.
        const int colon = part.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            if (skipped)
                skipped->append(part);
            continue;
        }
        pairs.append({part.left(colon), part.mid(colon + 1)});
    }
    return pairs;
}

void applySettingsValue(const QString& value)
{
    // A default QSettings takes its place from the application's organization and application
    // names, so these have to be set before.
    QSettings settings;
    applySettingsValue(value, settings);
}

// A malformed part does not hold back the others: the good pairs are written first, then the
// skipped ones are named.
void applySettingsValue(const QString& value, QSettings& settings)
{
    QStringList skipped;
    writeSettingsPairs(parseSettingsPairs(value, &skipped), settings);
    reportSkippedSettings(skipped);
}

// Pairs are written in order, so the last one wins for a repeated key. Values are stored as
// strings ("true", "60"), and readers convert them.
void writeSettingsPairs(const QList<QPair<QString, QString>>& pairs, QSettings& settings)
{
    for (const auto& [key, text] : pairs)
        settings.setValue(key, text);
}

void reportSkippedSettings(const QStringList& skipped)
{
    for (const QString& part : skipped) {
        const QByteArray line = QStringLiteral("Skipped setting \"%1\": expected Key:Value, pairs separated by \";;\".\n")
                                    .arg(part)
                                    .toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
}
