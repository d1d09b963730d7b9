#include "exporter/abstractexporter.h"

#include "datamanager/datamanager.h"
#include "exporter/exportoptions.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// Category words of the choice options; saved configurations hold them in the language they were
// made in.
const char* const kAll = QT_TRANSLATE_NOOP("AbstractExporter", "All");
const char* const kInputs = QT_TRANSLATE_NOOP("AbstractExporter", "Inputs");
const char* const kIntermediates = QT_TRANSLATE_NOOP("AbstractExporter", "Intermediates");
const char* const kOutputs = QT_TRANSLATE_NOOP("AbstractExporter", "Outputs");
const char* const kSplines = QT_TRANSLATE_NOOP("AbstractExporter", "Splines");
const char* const kSamples = QT_TRANSLATE_NOOP("AbstractExporter", "Samples");
const char* const kBaselines = QT_TRANSLATE_NOOP("AbstractExporter", "Baselines");
const char* const kReferenceMaterials = QT_TRANSLATE_NOOP("AbstractExporter", "Reference Materials");

} // namespace

AbstractExporter::AbstractExporter() : QObject(nullptr)
{
    // The session's task registry follows every export; reports that arrive from a pool thread
    // are queued to the session's thread.
    SessionManager* session = &Session();
    const QPointer<AbstractExporter> self(this);
    connect(this, &AbstractExporter::message, session, [session, self](const QString& text) {
        if (self) session->updateTaskMessage(text, self);
    });
    connect(this, &AbstractExporter::progress, session, [session, self](int percent) {
        if (self) session->updateTaskProgress(double(percent), self);
    });
    // An export on the calling thread keeps the interface responsive at every progress report.
    connect(
        this, &AbstractExporter::progress, this, []() { QCoreApplication::processEvents(); },
        Qt::DirectConnection);
}

AbstractExporter::~AbstractExporter()
{
    if (m_future.isRunning()) {
        // Only an exporter made without OstrelPlugin::newInstance gets here during a run: its derived
        // part is already gone while the pool thread may still use it.
        qCWarning(lcPlugins) << "Exporter" << metaObject()->className() << "destroyed while its export runs";
        OvLog().errorWithOrigin(tr("An exporter to %1 was deleted while its export ran; delete exporters with "
                                   "deleteLaterWhenDone().")
                                    .arg(m_fileName),
                                OV_ORIGIN);
        // A run that has not started yet must not be started here: the derived part is gone.
        m_future.cancel();
        if (m_future.isStarted()) m_future.waitForFinished();
    }
}

void AbstractExporter::waitForPoolRun()
{
    if (!m_future.isRunning())
        return;
    m_future.cancel();
    m_future.waitForFinished();
}

void AbstractExporter::deleteLaterWhenDone()
{
    if (m_future.isRunning())
        connect(&m_watcher, &QFutureWatcherBase::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    else
        deleteLater();
}

void AbstractExporter::exportDataAsync()
{
    Session().registerTask(this);
    prepareRun();
    const bool multithreaded = QSettings().value(QStringLiteral("Multithreading/Exporters"), false).toBool();
    if (multithreaded) {
        m_future = QtConcurrent::run([this]() { runOnPool(); });
        m_watcher.setFuture(m_future);
        return;
    }
    exportData();
    Session().clearTask(this);
}

void AbstractExporter::runOnPool()
{
    QString what;
    try {
        exportData();
        return;
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
        what = tr("unknown error");
    }
    OvLog().errorWithOrigin(tr("The export to %1 by %2 failed: %3")
                                .arg(m_fileName, QString::fromUtf8(metaObject()->className()), what),
                            OV_ORIGIN);
    setFailed();
    emit finished();
}

namespace {

// The names and categories of "groups" or "channels", read through the options' declaration; a value
// it refuses throws SettingRefused naming it.
QStringList configItems(const QVariantMap& config, const QString& key)
{
    return ExportOptions::declarations().text(config, key, QStringLiteral("The export configuration")).split(QLatin1Char(';'));
}

} // namespace

QStringList AbstractExporter::choiceItems(const QString& key) const
{
    return choiceItems(m_config, key);
}

QStringList AbstractExporter::choiceItems(const ExportConfig& config, const QString& key)
{
    return configItems(config.config, key);
}

bool AbstractExporter::hasCategory(const QStringList& items, const char* word)
{
    return items.contains(tr(word)) || items.contains(QString::fromLatin1(word));
}

QStringList AbstractExporter::unmatchedNames(const ExportConfig& config, const QString& key, int* named)
{
    const bool channels = key == QLatin1String("channels");
    static const std::vector<const char*> channelWords{kAll, kInputs, kIntermediates, kOutputs, kSplines};
    static const std::vector<const char*> groupWords{kAll, kSamples, kBaselines, kReferenceMaterials};
    QStringList categories;
    for (const char* word : channels ? channelWords : groupWords) categories << tr(word) << QString::fromLatin1(word);
    QStringList existing;
    if (channels)
        for (const QSharedPointer<TimeSeriesData>& channel : Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes))
            existing << channel->name();
    else
        existing = Session().data()->selectionGroupNames();
    QStringList unmatched;
    int count = 0;
    // A value that is no text names nothing here: the roads that hand a configuration over refuse it.
    QStringList items;
    try {
        items = configItems(config.config, key);
    } catch (const SettingRefused&) {
    }
    for (const QString& item : qAsConst(items)) {
        if (item.isEmpty()) continue;
        ++count;
        if (!categories.contains(item) && !existing.contains(item)) unmatched << item;
    }
    if (named) *named = count;
    return unmatched;
}

QStringList AbstractExporter::missingNames(const ExportConfig& config, bool* nothingLeft)
{
    *nothingLeft = false;
    QStringList texts;
    for (const QString& key : {QStringLiteral("groups"), QStringLiteral("channels")}) {
        int named = 0;
        const QStringList missing = unmatchedNames(config, key, &named);
        if (missing.isEmpty()) continue;
        QStringList quoted;
        for (const QString& m : missing) quoted << QStringLiteral("\"%1\"").arg(m);
        const bool groups = key == QLatin1String("groups");
        const bool one = missing.size() == 1;
        const QString what = groups ? (one ? tr("selection group") : tr("selection groups"))
                                    : (one ? tr("channel") : tr("channels"));
        texts << tr("the session has no %1 %2 (named in \"%3\")").arg(what, quoted.join(QStringLiteral(", ")), key);
        if (missing.size() == named) *nothingLeft = true;
    }
    return texts;
}

QList<QSharedPointer<TimeSeriesData>> AbstractExporter::listOfChannelsToExport()
{
    const QList<QSharedPointer<TimeSeriesData>> all =
        Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes);
    const QStringList items = choiceItems(QStringLiteral("channels"));
    if (items.first().isEmpty() || hasCategory(items, kAll)) return all;

    const bool inputs = hasCategory(items, kInputs);
    const bool intermediates = hasCategory(items, kIntermediates);
    const bool outputs = hasCategory(items, kOutputs);
    const bool splines = hasCategory(items, kSplines);
    QList<QSharedPointer<TimeSeriesData>> result;
    for (const QSharedPointer<TimeSeriesData>& channel : all) {
        const TimeSeriesData::TimeSeriesType type = channel->type();
        if (items.contains(channel->name()) || (inputs && type == TimeSeriesData::tsInput) ||
            (intermediates && type == TimeSeriesData::tsIntermediate) ||
            (outputs && type == TimeSeriesData::tsOutput) || (splines && type == TimeSeriesData::tsSpline))
            result.append(channel);
    }
    return result;
}

QStringList AbstractExporter::emptyParts(const ExportConfig& config)
{
    const ExportOptions o = ExportOptions::fromConfig(config.config);
    if (!o.stats && !o.timeseries && !o.groupstats && !o.rmvalues && !o.qaqc && !o.log)
        return {tr("it holds only the table of imported files: none of \"stats\", \"timeseries\", \"groupstats\", "
                   "\"rmvalues\", \"qaqc\" and \"log\" is set")};
    // Only results, time series and group statistics are made of selections.
    if (!o.stats && !o.timeseries && !o.groupstats) return {};
    const QList<QSharedPointer<SelectionGroup>> groups = groupsToExport(config);
    int selections = 0;
    for (const QSharedPointer<SelectionGroup>& group : groups) selections += group->count();
    if (selections == 0)
        return {groups.isEmpty() ? tr("it holds no selection: the session has no selection group to export")
                                 : tr("it holds no selection: the selection groups exported have no selections")};
    QStringList empty;
    const QStringList items = choiceItems(config, QStringLiteral("groups"));
    for (const QSharedPointer<SelectionGroup>& group : groups)
        if (group->count() == 0 && items.contains(group->name())) empty << QStringLiteral("\"%1\"").arg(group->name());
    if (empty.isEmpty()) return {};
    return {(empty.size() == 1 ? tr("the selection group %1 (named in \"groups\") has no selections")
                               : tr("the selection groups %1 (named in \"groups\") have no selections"))
                .arg(empty.join(QStringLiteral(", ")))};
}

QList<QSharedPointer<SelectionGroup>> AbstractExporter::listOfGroupsToExport()
{
    return groupsToExport(m_config);
}

QList<QSharedPointer<SelectionGroup>> AbstractExporter::groupsToExport(const ExportConfig& config)
{
    const QStringList items = choiceItems(config, QStringLiteral("groups"));
    if (items.first().isEmpty() || hasCategory(items, kAll))
        return Session().data()->selectionGroups(SelectionGroup::sgReferenceMaterial |
                                                 SelectionGroup::sgSample);

    const bool samples = hasCategory(items, kSamples);
    const bool baselines = hasCategory(items, kBaselines);
    const bool referenceMaterials = hasCategory(items, kReferenceMaterials);
    QList<QSharedPointer<SelectionGroup>> result;
    for (const QSharedPointer<SelectionGroup>& group : Session().data()->selectionGroups()) {
        const SelectionGroup::SelectionGroupType type = group->type();
        if (items.contains(group->name()) || (samples && type == SelectionGroup::sgSample) ||
            (baselines && type == SelectionGroup::sgBaseline) ||
            (referenceMaterials && type == SelectionGroup::sgReferenceMaterial))
            result.append(group);
    }
    return result;
}

QList<QSharedPointer<Selection>> AbstractExporter::listOfSelectionsToExport()
{
    QList<QSharedPointer<Selection>> result;
    for (const QSharedPointer<SelectionGroup>& group : listOfGroupsToExport())
        result.append(group->selections());
    return result;
}

QList<QSharedPointer<Selection>>
AbstractExporter::sortSelections(const QList<AbstractExporter::SortOption>& options)
{
    QList<QSharedPointer<Selection>> selections = listOfSelectionsToExport();
    const auto groupName = [](const QSharedPointer<Selection>& s) {
        const QSharedPointer<SelectionGroup> group = s->group();
        return group ? group->name() : QString();
    };
    for (const SortOption option : options) {
        switch (option) {
        case SortByTime:
            std::stable_sort(selections.begin(), selections.end(),
                             [](const QSharedPointer<Selection>& a, const QSharedPointer<Selection>& b) {
                                 return a->startTimestamp() < b->startTimestamp();
                             });
            break;
        case SortByLabel:
            std::stable_sort(selections.begin(), selections.end(),
                             [](const QSharedPointer<Selection>& a, const QSharedPointer<Selection>& b) {
                                 return a->name() < b->name();
                             });
            break;
        case SortByGroup:
        default:
            std::stable_sort(
                selections.begin(), selections.end(),
                [&groupName](const QSharedPointer<Selection>& a, const QSharedPointer<Selection>& b) {
                    return groupName(a) < groupName(b);
                });
            break;
        }
    }
    return selections;
}

void AbstractExporter::runGuarded(const std::function<void(QString& step)>& run, const QString& failureText,
                                  const QString& origin)
{
    // The registry lives on the session's thread; on the pool the task was registered before the
    // run started.
    bool registeredHere = false;
    if (QThread::currentThread() == Session().thread() && !Session().tasksMap().contains(this)) {
        Session().registerTask(this);
        registeredHere = true;
    }
    setFailed(false);
    QString step = QStringLiteral("start");
    QString failure;
    try {
        run(step);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Unknown exception");
    }
    if (failed() || !failure.isEmpty()) {
        if (!failure.isEmpty())
            OvLog().errorWithOrigin(failureText.arg(m_fileName, step, failure),
                                    QStringLiteral("%1 [%2]").arg(origin, step));
        setFailed();
        emit finished();
    }
    if (registeredHere)
        Session().clearTask(this);
}

void AbstractExporter::leaveOutPositions(ExportOptions& options)
{
    options.clearPositions();
    m_config.config.insert(QStringLiteral("spotxy"), false);
    m_config.config.insert(QStringLiteral("spotz"), false);
    m_config.config.insert(QStringLiteral("spotsize"), false);
}

#include "moc_abstractexporter.cpp"
