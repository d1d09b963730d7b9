#include "batchmodes.h"

#include "datamanager/datamanager.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "ptrunner.h"
#include "plugins/pluginmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

#include <charconv>
#include <memory>
#include <vector>

namespace {

void logDebug(const QString& message)
{
    OvLog().debug(message, QDateTime::currentDateTime());
}

// %g with 6 significant digits, C locale, as the platform's number formatting writes it.
void appendNumber(QByteArray& out, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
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

} // namespace

int runConversionMode(const QString& source, const QString& output)
{
    QElapsedTimer timer;
    timer.start();
    logDebug(QStringLiteral("Conversion requested:"));
    logDebug(QStringLiteral("Input file: %1").arg(source));

    if (!output.isEmpty() && sameFile(source, output)) {
        logDebug(QStringLiteral("The output file is the input file. Abort!"));
        return -1;
    }
    if (QFileInfo(source).isDir() || !QFileInfo(source).isReadable()) {
        logDebug(QStringLiteral("Could not find a suitable importer for the specified file. Abort!"));
        return -1;
    }

    Plugins().findPlugins();

    std::unique_ptr<AbstractImporter> importer;
    QString importerName;
    for (const QString& name : Plugins().importerMetaData().keys()) {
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
        logDebug(QStringLiteral("Could not find a suitable importer for the specified file. Abort!"));
        return -1;
    }

    for (const QString& format : {QStringLiteral("Agilent"), QStringLiteral("XSeries")}) {
        if (importerName != format + QStringLiteral("Importer"))
            continue;
        if (!QSettings().value(QStringLiteral("first") + format + QStringLiteral("Load"), false).toBool()) {
            logDebug(QStringLiteral("Please configure the %1 date/time format via ostrel's preferences before using "
                                    "this feature.")
                         .arg(format));
            return -1;
        }
    }

    try {
        importer->importData();
    } catch (const std::exception& e) {
        logDebug(QStringLiteral("The import failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    importer.reset();

    DataManager* data = Session().data();
    const QList<QSharedPointer<TimeSeriesData>> inputs = data->timeSeriesList(TimeSeriesData::tsInput);
    if (inputs.isEmpty()) {
        logDebug(QStringLiteral("Could not import data. Abort!"));
        return -1;
    }
    logDebug(QStringLiteral("Imported %1 channels from %2").arg(inputs.size()).arg(source));

    data->calculateTotalBeam();
    const QSharedPointer<TimeSeriesData> totalBeam =
        data->timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::AllTimeSeriesTypes);
    if (!totalBeam) {
        logDebug(QStringLiteral("Could not import data. Abort!"));
        return -1;
    }

    QSaveFile file(output);
    if (output.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        logDebug(QStringLiteral("Could not open output file. Abort!"));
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
    for (const auto& channel : inputs) {
        text.append(',');
        text.append(channel->name().toUtf8());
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
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            text.append('\n');
        appendNumber(text, (*times)[arma::uword(i)] - firstTime);
        for (int c = 0; c < inputs.size(); ++c) {
            text.append(',');
            if (i < lengths[c])
                appendNumber(text, (*values[c])[arma::uword(i)]);
        }
    }

    if (file.write(text) != text.size() || !file.commit()) {
        logDebug(QStringLiteral("Could not write output file. Abort!"));
        return -1;
    }

    logDebug(QStringLiteral("Conversion complete."));
    logDebug(QStringLiteral("Output written to: %1").arg(file.fileName()));
    logDebug(QStringLiteral("Elapsed time: %1 msec").arg(timer.elapsed()));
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

int applyTemplateOverrides(const QString& list, const QList<OverridableAction*>& actions, QStringList* messages)
{
    int changed = 0;
    auto note = [messages](const QString& line) {
        if (messages)
            messages->append(line);
    };
    for (const QString& item : list.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        const OverrideItem parsed = parseOverrideItem(item);
        if (!parsed.matched) {
            note(QStringLiteral("... skipped \"%1\" - expected action/key=value.").arg(item));
            continue;
        }
        OverridableAction* action = findTemplateAction(actions, parsed.action);
        if (!action) {
            note(QStringLiteral("... skipped ") + parsed.action + QStringLiteral(" - couldn't find matching action."));
            continue;
        }
        const QVariantMap settings = action->settings();
        if (!settings.contains(parsed.key)) {
            note(QStringLiteral("... skipped %1/%2 - the action has no such setting.").arg(parsed.action, parsed.key));
            continue;
        }
        const QVariant current = settings.value(parsed.key);
        QVariant value(parsed.value);
        if (current.isValid() && current.userType() != QMetaType::QString) {
            if (!value.convert(current.userType())) {
                note(QStringLiteral("... skipped %1/%2 - \"%3\" is no value of type %4.")
                         .arg(parsed.action, parsed.key, parsed.value, QString::fromLatin1(current.typeName())));
                continue;
            }
        }
        action->setSetting(parsed.key, value);
        ++changed;
    }
    return changed;
}

namespace {

// A template action as the overrides see it; every setting changed is also recorded for the run.
class TemplateActionOverrides : public OverridableAction
{
public:
    TemplateActionOverrides(QSharedPointer<PTAction> action, QMap<QString, QVariantMap>* changed)
        : m_action(std::move(action))
        , m_changed(changed)
    {
    }
    QString name() const override { return m_action->name(); }
    QVariantMap settings() const override { return m_action->settings(); }
    void setSetting(const QString& key, const QVariant& value) override
    {
        m_action->setSetting(key, value);
        (*m_changed)[m_action->name()].insert(key, value);
    }

private:
    QSharedPointer<PTAction> m_action;
    QMap<QString, QVariantMap>* m_changed;
};

} // namespace

int runTemplateMode(const QString& target, const QString& overrides)
{
    Plugins().findPlugins();
    qDebug().noquote() << "Running processing template...";
    if (target.isEmpty() || !QFileInfo(target).isFile() || !QFileInfo(target).isReadable()) {
        qDebug().noquote() << "Sadly, the processing template has failed with the following message:";
        qDebug().noquote() << QStringLiteral("The template file \"%1\" cannot be read.").arg(target);
        return -1;
    }
    // The overrides are applied to the actions of the template as read (first action of a name, the
    // value converted to the type of the setting it replaces); the engine then reads the template
    // again and runs it with the changed settings merged over those of each named action.
    QMap<QString, QVariantMap> changed;
    try {
        ProcessingTemplate read(Session().data());
        read.read(target);
        std::vector<std::unique_ptr<OverridableAction>> adapters;
        QList<OverridableAction*> actions;
        for (const QSharedPointer<PTAction>& action : read.actions()) {
            adapters.push_back(std::make_unique<TemplateActionOverrides>(action, &changed));
            actions << adapters.back().get();
        }
        QStringList messages;
        applyTemplateOverrides(overrides, actions, &messages);
        for (const QString& line : messages)
            qDebug().noquote() << line;
    } catch (const std::exception& e) {
        qDebug().noquote() << "Sadly, the processing template has failed with the following message:";
        qDebug().noquote() << QString::fromUtf8(e.what());
        return -1;
    }
    QString error;
    bool ok = false;
    try {
        ok = ptrunner::runTemplateFile(target, changed, &error);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("An unknown error ended the run.");
    }
    if (!ok) {
        qDebug().noquote() << "Sadly, the processing template has failed with the following message:";
        qDebug().noquote() << error;
        return -1;
    }
    qDebug().noquote() << "Processing template finished.";
    return 0;
}
