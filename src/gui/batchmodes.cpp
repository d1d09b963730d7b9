#include "batchmodes.h"

#include "batchinterruption.h"
#include "datamanager/datamanager.h"
#include "importer/abstractimporter.h"
#include "io/importerframe.h"
#include "io/importfinish.h"
#include "log/log.h"
#include "log/loggedproblems.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "pteditor.h"
#include "ptrunner.h"
#include "plugins/pluginmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "writers/delimiteddatawriter.h"
#include "writers/outputfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>

#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using batchinterruption::kBatchOrigin;

void logDebug(const QString& message)
{
    OvLog().debugWithOrigin(message, kBatchOrigin, QDateTime::currentDateTime());
}

// A failure of a batch mode: logged as an error, which the log's console copy puts on standard error.
void logFailure(const QString& message)
{
    OvLog().errorWithOrigin(message, kBatchOrigin, QDateTime::currentDateTime());
}

// What a batch mode reports as its outcome (and the log): on standard output, or on standard error
// where standard output may be the run's result (a conversion written to /dev/stdout).
void report(const QString& message, FILE* stream = stdout)
{
    logDebug(message);
    const QByteArray bytes = (message + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// The shortest text that reads back as the same double (C locale); "nan", "inf" and "-inf" for the
// values that are no numbers.
void appendNumber(QByteArray& out, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, int(result.ptr - buffer));
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

// Why the file cannot be read, or an empty text when it can.
QString unreadableReason(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty())
        return QStringLiteral("no input file was given");
    if (!info.exists())
        return QStringLiteral("the file does not exist");
    if (info.isDir())
        return QStringLiteral("it is a folder, not a file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return QString();
}

} // namespace

int runConversionMode(const QString& source, const QString& output)
{
    QElapsedTimer timer;
    timer.start();
    logDebug(QStringLiteral("Conversion requested:"));
    logDebug(QStringLiteral("Input file: %1").arg(source));
    const QString input = source.isEmpty() ? source : QFileInfo(source).absoluteFilePath();

    if (!output.isEmpty() && sameFile(source, output)) {
        logFailure(QStringLiteral("The output file is the input file (%1). Abort!").arg(input));
        return -1;
    }
    const QString unreadable = unreadableReason(source);
    if (!unreadable.isEmpty()) {
        logFailure(QStringLiteral("Could not read the input file %1: %2. Abort!").arg(input, unreadable));
        return -1;
    }
    // A file no importer could use whatever its format (an empty one) is named as every import names it.
    const QString unusable = importerframe::unusableReason(source);
    if (!unusable.isEmpty()) {
        logFailure(importerframe::skippedText(input, unusable));
        return -1;
    }
    if (output.isEmpty()) {
        logFailure(QStringLiteral("Could not open output file: no output file was named (give it after the input "
                                  "file). Abort!"));
        return -1;
    }

    // A signal that came while the program started stops the conversion before it reads anything.
    if (batchinterruption::received())
        return batchinterruption::finish(QStringLiteral("no output file was written."));

    Plugins().findPlugins();

    std::unique_ptr<AbstractImporter> importer;
    QString importerName;
    const QStringList importers = Plugins().importerMetaData().keys();
    for (const QString& name : importers) {
        std::unique_ptr<AbstractImporter> candidate;
        try {
            candidate.reset(Plugins().createImporter(name));
        } catch (const std::exception&) {
            continue;
        }
        if (!candidate)
            continue;
        candidate->setFileName(source);
        bool accepted = false;
        try {
            accepted = candidate->correctFormat();
        } catch (const std::exception&) {
            accepted = false;
        }
        if (accepted) {
            importer = std::move(candidate);
            importerName = name;
            break;
        }
    }
    if (!importer) {
        logFailure(QStringLiteral("Could not find a suitable importer for the specified file %1: none of the %2 "
                                  "importers reads its format. Abort!")
                       .arg(input)
                       .arg(importers.size()));
        return -1;
    }

    // The layout of the time stamps is only known once the desktop asked for it or the command line
    // gives it: the refusal names the settings that give it.
    const struct
    {
        QString format;
        QString layoutKey;
    } layouts[] = {{QStringLiteral("Agilent"), QStringLiteral("agilentDateFormat")},
                   {QStringLiteral("XSeries"), QStringLiteral("xSeriesDateFormat")}};
    for (const auto& layout : layouts) {
        if (importerName != layout.format + QStringLiteral("Importer"))
            continue;
        if (!QSettings().value(QStringLiteral("first") + layout.format + QStringLiteral("Load"), false).toBool()) {
            logFailure(QStringLiteral("The layout of the %1 time stamps is not set. Give it with --settings "
                                      "\"%2:<layout>;;first%1Load:true\" (e.g. %2:MMM dd yyyy hh mm ss), or choose "
                                      "it once in the desktop's preferences. File: %3")
                           .arg(layout.format, layout.layoutKey, input));
            return -1;
        }
    }

    QStringList reasons;
    {
        LoggedProblems problems;
        try {
            importer->importData();
        } catch (const std::exception& e) {
            reasons << QString::fromLocal8Bit(e.what());
        }
        reasons = problems.messages() + reasons;
    }
    importer.reset();
    const auto interrupted = [] {
        return batchinterruption::finish(QStringLiteral("no output file was written."));
    };
    if (batchinterruption::received())
        return interrupted();

    DataManager* data = Session().data();
    const QList<QSharedPointer<TimeSeriesData>> inputs = data->timeSeriesList(TimeSeriesData::tsInput);
    if (inputs.isEmpty()) {
        reasons.removeDuplicates();
        QString why = reasons.isEmpty() ? QStringLiteral("the importer %1 found no channels in it").arg(importerName)
                                        : reasons.join(QStringLiteral("; "));
        // The importer's own message is a sentence: its full stop is not doubled before "Abort!".
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        logFailure(QStringLiteral("Could not import data from %1: %2. Abort!").arg(input, why));
        return -1;
    }
    logDebug(QStringLiteral("Imported %1 channels from %2").arg(inputs.size()).arg(source));

    importfinish::finish(*data);
    const QSharedPointer<TimeSeriesData> totalBeam =
        data->timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::AllTimeSeriesTypes);
    if (!totalBeam) {
        logFailure(QStringLiteral("Could not import data from %1: no total beam could be formed. Abort!").arg(input));
        return -1;
    }

    SafeSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly)) {
        logFailure(QStringLiteral("Could not open output file %1: %2. Abort!")
                       .arg(QFileInfo(output).absoluteFilePath(), file.errorString()));
        return -1;
    }

    const int points = totalBeam->length();
    QJsonObject dwells;
    for (const auto& channel : inputs)
        dwells.insert(channel->name(), channel->dwellTimeInMSecs());
    QJsonObject header;
    header.insert(QStringLiteral("Dwellspans"), dwells);
    header.insert(QStringLiteral("Points"), points);
    header.insert(QStringLiteral("Start"), data->globalStartTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));

    QByteArray text;
    text.reserve(int(qMin<qint64>(qint64(points) * (inputs.size() + 1) * 10 + 4096, 1 << 30)));
    text.append("# ");
    text.append(QJsonDocument(header).toJson(QJsonDocument::Compact));
    text.append("\nTime");
    // A name holding the delimiter, a quote or a line break is quoted, so that every reader splits
    // the header into as many fields as each row has.
    for (const auto& channel : inputs) {
        text.append(',');
        text.append(DelimitedDataWriter::field(channel->name(), QLatin1Char(',')).toUtf8());
    }
    text.append('\n');

    // A channel shorter than the total beam leaves its fields of the later rows empty. The arrays are
    // taken once (each point access would take the channel's lock).
    QVector<QSharedPointer<OstrelArray>> values;
    QVector<int> lengths;
    for (const auto& channel : inputs) {
        values.append(channel->data());
        lengths.append(values.last() ? int(values.last()->n_elem) : 0);
    }
    const QSharedPointer<OstrelArray> times = totalBeam->time();
    const int rows = times ? qMin(points, int(times->n_elem)) : 0;
    const double firstTime = rows > 0 ? (*times)[0] : 0.0;
    // Every row ends with a line break, the last one too: a text file's lines are ended.
    for (int i = 0; i < rows; ++i) {
        appendNumber(text, (*times)[arma::uword(i)] - firstTime);
        for (int c = 0; c < inputs.size(); ++c) {
            text.append(',');
            if (i < lengths[c])
                appendNumber(text, (*values[c])[arma::uword(i)]);
        }
        text.append('\n');
    }

    // Nothing of a conversion interrupted before its output is written reaches the output file.
    if (batchinterruption::received()) {
        file.cancelWriting();
        return interrupted();
    }
    // Once begun, the output is written whole: a stream takes the bytes as they go, so a signal that
    // comes now is too late to keep them from it, and the conversion ends as it would without it.
    const bool written = file.write(text) == text.size() && file.commit();
    const int signalled = batchinterruption::runEnded();
    if (!written) {
        logFailure(QStringLiteral("Could not write output file %1: %2. Abort!")
                       .arg(QFileInfo(output).absoluteFilePath(), file.errorString()));
        return -1;
    }
    if (signalled)
        batchinterruption::tooLate(
            QStringLiteral("the output file %1 was being written and was written whole.").arg(QFileInfo(output).absoluteFilePath()));

    // Standard output may be the output file itself: the status goes beside it.
    report(QStringLiteral("Conversion complete."), stderr);
    report(QStringLiteral("Output written to: %1").arg(QFileInfo(output).absoluteFilePath()), stderr);
    report(QStringLiteral("Elapsed time: %1 msec").arg(timer.elapsed()), stderr);
    return 0;
}

OverrideItem parseOverrideItem(const QString& item)
{
    static const QRegularExpression pattern(QStringLiteral("(.*)/(.*)=(.*)"));
    OverrideItem result;
    const QRegularExpressionMatch match = pattern.match(item);
    if (!match.hasMatch())
        return result;
    result.matched = true;
    result.action = match.captured(1);
    result.key = match.captured(2);
    result.value = match.captured(3);
    return result;
}

OverridableAction* findTemplateAction(const QList<OverridableAction*>& actions, const QString& name)
{
    for (OverridableAction* action : actions) {
        if (action && action->name() == name)
            return action;
    }
    return nullptr;
}

namespace {

QString quotedNames(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QStringLiteral("\"%1\"").arg(name);
    return quoted.join(QStringLiteral(", "));
}

// The one of `names` that `wanted` differs from only in case or blanks, as a hint; empty when none.
QString likelyMeant(const QString& wanted, const QStringList& names)
{
    const QString plain = QString(wanted).remove(QLatin1Char(' '));
    for (const QString& name : names)
        if (QString(name).remove(QLatin1Char(' ')).compare(plain, Qt::CaseInsensitive) == 0)
            return QStringLiteral(" (did you mean \"%1\"?)").arg(name);
    return QString();
}

} // namespace

int applyTemplateOverrides(const QString& list, const QList<OverridableAction*>& actions, QStringList* failures)
{
    int changed = 0;
    auto fail = [failures](const QString& line) {
        if (failures)
            failures->append(line);
    };
    QStringList steps;
    for (const OverridableAction* action : actions)
        if (action)
            steps << action->name();
    for (const QString& item : list.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        // An empty item (a trailing ";", or "--template" given an empty value) is no override.
        if (item.trimmed().isEmpty())
            continue;
        const OverrideItem parsed = parseOverrideItem(item);
        if (!parsed.matched) {
            fail(QStringLiteral("The override \"%1\" is not of the form <step>/<key>=<value>.").arg(item));
            continue;
        }
        OverridableAction* action = findTemplateAction(actions, parsed.action);
        QString key = parsed.key;
        QString stepName = parsed.action;
        // "<step>/DRS settings/<key>=<value>": one key of a scheme's settings, read as the file's
        // are. The step is the longest start of the path that names one (a key may hold a "/").
        if (!action) {
            const QString path = parsed.action + QLatin1Char('/') + parsed.key;
            for (int cut = path.lastIndexOf(QLatin1Char('/')); cut > 0 && !action; cut = path.lastIndexOf(QLatin1Char('/'), cut - 1)) {
                OverridableAction* outer = findTemplateAction(actions, path.left(cut));
                const QString rest = path.mid(cut + 1);
                const int inner = rest.indexOf(QLatin1Char('/'));
                if (outer && inner > 0 && inner + 1 < rest.size() && outer->settingKeys().contains(rest.left(inner))) {
                    action = outer;
                    stepName = path.left(cut);
                    key = rest;
                }
            }
        }
        // The setting the value is set to: the whole set of settings for one key of it.
        const QString setKey = key == parsed.key ? key : key.left(key.indexOf(QLatin1Char('/')));
        if (!action) {
            fail(QStringLiteral("The override \"%1\" names the step \"%2\", which the template does not have%3 (its "
                                "steps: %4).")
                     .arg(item, parsed.action, likelyMeant(parsed.action, steps), quotedNames(steps)));
            continue;
        }
        const QStringList keys = action->settingKeys();
        if (!keys.contains(setKey)) {
            fail(QStringLiteral("The override \"%1\" names the setting \"%2\", which the step \"%3\" does not have%4 "
                                "(its settings: %5).")
                     .arg(item, parsed.key, parsed.action, likelyMeant(parsed.key, keys), quotedNames(keys)));
            continue;
        }
        QString refusal;
        const QVariant value = action->valueFromText(key, parsed.value, &refusal);
        if (refusal.isEmpty()) {
            action->setSetting(setKey, value);
            refusal = action->refusedValue(setKey);
        }
        if (!refusal.isEmpty()) {
            refusal[0] = refusal[0].toLower();
            fail(QStringLiteral("The override \"%1\" gives the step \"%2\" a value it cannot take: %3")
                     .arg(item, stepName, refusal));
            continue;
        }
        ++changed;
    }
    return changed;
}

namespace {

// A template action as the overrides see it.
class TemplateActionOverrides : public OverridableAction
{
public:
    explicit TemplateActionOverrides(QSharedPointer<PTAction> action)
        : m_action(std::move(action))
    {
    }
    QString name() const override { return m_action->name(); }
    QStringList settingKeys() const override { return PTEditors::settingKeys(m_action->type()); }
    QVariant valueFromText(const QString& key, const QString& text, QString* refusal) const override
    {
        return m_action->valueFromText(key, text, refusal);
    }
    void setSetting(const QString& key, const QVariant& value) override { m_action->setSetting(key, value); }
    QString refusedValue(const QString& key) const override { return m_action->refusedValue(key); }

private:
    QSharedPointer<PTAction> m_action;
};

} // namespace

int runTemplateMode(const QString& target, const QString& overrides)
{
    Plugins().findPlugins();
    logDebug(QStringLiteral("Running processing template..."));
    const QString file = target.isEmpty() ? target : QFileInfo(target).absoluteFilePath();
    const auto failed = [](const QString& why) {
        logFailure(QStringLiteral("Sadly, the processing template has failed with the following message: %1").arg(why));
        return -1;
    };
    const QString unreadable = unreadableReason(target);
    if (!unreadable.isEmpty())
        return failed(QStringLiteral("The template file \"%1\" cannot be read: %2.").arg(file, unreadable));
    // The overrides are applied to the steps of the template as read (first step of a name, the value
    // read as the setting's kind reads it), before any step runs: one the run cannot apply stops it.
    const auto applyOverrides = [&overrides](ProcessingTemplate& t) {
        std::vector<std::unique_ptr<OverridableAction>> adapters;
        QList<OverridableAction*> actions;
        for (const QSharedPointer<PTAction>& action : t.actions()) {
            adapters.push_back(std::make_unique<TemplateActionOverrides>(action));
            actions << adapters.back().get();
        }
        QStringList failures;
        applyTemplateOverrides(overrides, actions, &failures);
        return failures.join(QLatin1Char(' '));
    };
    QString error;
    QStringList warnings;
    ptrunner::RunProgress progress;
    bool ok = false;
    try {
        ok = ptrunner::runTemplateFile(target, {}, &error, &warnings, &progress, applyOverrides);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("An unknown error ended the run.");
    }
    // The run's work is over: it reports how it ended, the grace time after a signal no longer cuts it.
    const int signalled = batchinterruption::runEnded();
    // A signal that came once every step had ended (during the last one, which could not stop) left
    // nothing undone: the run ends as it would have without it. One that stopped the run says how
    // far it got, so that a retry knows what the run already wrote. A template that could not be
    // read ran nothing: its failure is the run's.
    // A step whose Python code caught the stop raised in it and went on ended, but not as it would
    // have: the run was stopped all the same.
    const bool reachedEnd = ok && progress.reachedEnd();
    const bool noStepRan = progress.ended.isEmpty() && progress.unfinished.isEmpty();
    const bool stoppedInCode = !progress.wentOnPastStop.isEmpty();
    if (signalled && (!reachedEnd || stoppedInCode) && !(noStepRan && !error.isEmpty()))
        return batchinterruption::finish(ptrunner::stoppedRunText(file, progress));
    if (signalled && reachedEnd)
        batchinterruption::tooLate(ptrunner::endedRunText(file, progress));
    if (!ok)
        return failed(QStringLiteral("%1 (template %2)").arg(error, file));
    // A run that went to its end past steps with warnings (a file that could not be read, say) says
    // so in its exit status.
    if (!warnings.isEmpty()) {
        for (const QString& warning : warnings)
            OvLog().warningWithOrigin(warning, kBatchOrigin);
        report(QStringLiteral("Processing template finished with warnings: %1").arg(file));
        return kTemplateWarningsExitCode;
    }
    report(QStringLiteral("Processing template finished: %1").arg(file));
    return 0;
}
