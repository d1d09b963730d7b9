#include "sessionmanager.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "splinemanager/splinemanager.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace {

const char* const kIncomingRMData = "IncomingSessionRMData";

bool isSampleGroup(const QSharedPointer<SelectionGroup>& group)
{
    return group && group->type() == SelectionGroup::sgSample;
}

} // namespace

// The published works behind the methods. A work that has no published reference yet maps to an
// empty text, which is never cited: no placeholder reaches the scheme page or an export.
const QHash<SessionManager::Reference, QString> SessionManager::references = {
    {SessionManager::Ostrel, QString()},
    {SessionManager::TraceElements,
     QStringLiteral("Longerich, H. P., Jackson, S. E. and Günther, D. (1996): Inter-laboratory note. Laser ablation "
                    "inductively coupled plasma mass spectrometric transient signal data acquisition and analyte "
                    "concentration calculation. Journal of Analytical Atomic Spectrometry 11, 899-904. "
                    "doi:10.1039/JA9961100899")},
    {SessionManager::UPbDownHole,
     QStringLiteral("Paton, C., Woodhead, J.D., Hellstrom, J.C., Hergt, J.M., Greig, A., Maas, R. (2010). Improved "
                    "laser ablation U-Pb zircon geochronology through robust downhole fractionation correction. "
                    "Geochemistry, Geophysics, Geosystems 11, Q0AA06. doi:10.1029/2009GC002618")},
    {SessionManager::HfIsotope, QString()},
    {SessionManager::SrIsotope_REE, QString()},
    {SessionManager::SrIsotope_CaAr, QString()},
    {SessionManager::Zonaria, QString()},
    {SessionManager::Vistrum, QString()},
    {SessionManager::Kronvia, QString()},
    {SessionManager::UCPb,
     QStringLiteral("Chew, D.M., Petrus, J.A., Kamber, B.S. (2014). U-Pb LA-ICPMS dating using accessory mineral "
                    "standards with variable common Pb. Chemical Geology 363, 185-199. "
                    "doi:10.1016/j.chemgeo.2013.11.006")},
    {SessionManager::ThreeDTE, QString()},
};

void SessionManager::appendCitation(const QString& citation)
{
    if (!citation.trimmed().isEmpty())
        m_thingsToCite.insert(citation);
}

void SessionManager::resetCitations()
{
    m_thingsToCite.clear();
    appendCitation(references.value(Ostrel));
}

SessionManager& Session()
{
    static SessionManager session;
    return session;
}

SessionManager::SessionManager()
{
    // The log must outlive the session, whose managers log while they are torn down.
    OvLog();

    m_data = new DataManager(this);
    m_rms = new ReferenceMaterialManager(this);
    m_results = new ResultsManager();
    m_splines = new SplineManager();

    qRegisterMetaType<QSharedPointer<Selection>>("QSharedPointer<Selection>");
    qRegisterMetaType<QList<QSharedPointer<Selection>>>("QList<QSharedPointer<Selection>>");
    qRegisterMetaType<QSharedPointer<SelectionGroup>>("QSharedPointer<SelectionGroup>");
    qRegisterMetaType<QSharedPointer<TimeSeriesData>>("QSharedPointer<TimeSeriesData>");
    qRegisterMetaType<QList<QPointF>>("QList<QPointF>");
    qRegisterMetaType<Task>("Task");

    m_uuid = QUuid::createUuid();
    resetCitations();

    connectToDataManager();

    connect(this, &SessionManager::finishedSessionImport, this, [this] {
        if (!m_timeSeriesState.isEmpty())
            emit timeSeriesStateRestored(m_timeSeriesState);
        if (!m_qaqcState.isEmpty())
            emit qaqcStateRestored(m_qaqcState);
    });
}

SessionManager::~SessionManager()
{
    delete m_results;
    m_results = nullptr;
    delete m_rms;
    m_rms = nullptr;
    delete m_data;
    m_data = nullptr;
    delete m_splines;
    m_splines = nullptr;
}

void SessionManager::connectToDataManager()
{
    DataManager* data = m_data;
    const auto modified = &SessionManager::markSessionModified;

    // A changed selection first updates its results and the flags. Its group's splines go too: the
    // group relays the change as selectionsChanged() first, and a spline asked for there was made
    // from the results just replaced, yet carries the group's new hash and would never be made again.
    connect(data, &DataManager::selectionChanged, this, [this](QSharedPointer<Selection> selection) {
        m_results->update(QList<QSharedPointer<Selection>>{selection}, QList<QSharedPointer<TimeSeriesData>>{});
        if (const QSharedPointer<SelectionGroup> group = selection ? selection->group() : QSharedPointer<SelectionGroup>())
            m_splines->pruneGroup(group->name());
        m_sessionModified = true;
        if (!selection || !isSampleGroup(selection->group()))
            m_calibrationModified = true;
    });
    connect(data, &DataManager::selectionGroupChanged, this, [this](QSharedPointer<SelectionGroup> group) {
        if (!isSampleGroup(group))
            m_calibrationModified = true;
    });

    // A changed channel refreshes its spline for the active group.
    connect(data, &DataManager::channelChanged, this, [this](const QString& name) {
        const QSharedPointer<SelectionGroup> group = m_data->activeSelectionGroup();
        if (!group)
            return;
        QSharedPointer<TimeSeriesData> channel;
        try {
            channel = m_data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
        } catch (const std::runtime_error&) {
            return;
        }
        m_splines->update({group}, {channel});
        m_sessionModified = true;
    });

    connect(data, &DataManager::channelCreated, this, modified);
    connect(data, &DataManager::channelDeleted, this, modified);
    connect(data, &DataManager::dataChanged, this, modified);
    connect(data, &DataManager::drsFinishedSuccessfully, this, modified);
    connect(data, &DataManager::logsChanged, this, modified);
    connect(data, &QObject::objectNameChanged, this, modified);
    connect(data, &DataManager::selectionChanged, this, modified);
    connect(data, &DataManager::selectionGroupChanged, this, modified);
    connect(data, &DataManager::selectionPropertiesChanged, this, modified);
    connect(data, &DataManager::selectionsChanged, this, modified);
    // A group added or removed is a change of the session even when it holds no selection.
    connect(data, &DataManager::selectionGroupsChanged, this, modified);
    connect(data, &DataManager::selectionGroupDeleted, this, modified);
    connect(this, &SessionManager::notesChanged, this, modified, Qt::UniqueConnection);
    // What scripts and tools change on the records themselves, file records added or removed, and
    // results a script attaches or propagates: marked at once, on the thread that made the change.
    connect(data, &DataManager::recordEdited, this, modified, Qt::DirectConnection);
    connect(data, &DataManager::dataFileAdded, this, modified, Qt::DirectConnection);
    connect(data, &DataManager::dataFileRemoved, this, modified, Qt::DirectConnection);
    connect(data, &DataManager::logFileAdded, this, modified, Qt::DirectConnection);
    connect(data, &DataManager::logFileRemoved, this, modified, Qt::DirectConnection);
    connect(m_results, &ResultsManager::resultsEdited, this, modified, Qt::DirectConnection);

    // Then a deleted channel leaves the spline cache, then the results cache.
    connect(data, &DataManager::channelDeleted, m_splines, &SplineManager::pruneChannel);
    connect(data, &DataManager::selectionGroupDeleted, m_splines, &SplineManager::pruneGroup);
    connect(data, &DataManager::channelDeleted, m_results, &ResultsManager::pruneChannel);

    // Preferences (a theme, a statistics method) are no part of the session file: redrawing the
    // selections for them does not mark the session as changed.
    connect(this, &SessionManager::settingsChanged, m_splines, [this] {
        m_splines->clear();
        const bool modified = m_sessionModified;
        emit m_data->selectionsChanged();
        m_sessionModified = modified;
    });
}

bool SessionManager::newSession()
{
    qCDebug(lcSession) << "Starting a new session:" << Q_FUNC_INFO;
    if (!m_tasks.isEmpty()) {
        QStringList running;
        for (const Task& t : m_tasks)
            running.append(t.title.isEmpty() ? QStringLiteral("(untitled)") : t.title);
        OvLog().warningWithOrigin(tr("A new session cannot be started while tasks are running: %1. Wait for them "
                                     "to finish, then try again.")
                                      .arg(running.join(QStringLiteral(", "))),
                                  QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
        return false;
    }

    emit beginSessionReset();

    // The old managers stay alive until control returns to the event loop, but hear nothing more.
    m_data->disconnect(this);
    m_results->disconnect(this);
    disconnect(this, &SessionManager::settingsChanged, m_splines, nullptr);
    m_data->deleteLater();
    m_results->deleteLater();
    m_splines->deleteLater();
    m_rms->deleteLater();

    m_data = new DataManager(this);
    m_results = new ResultsManager(this);
    m_splines = new SplineManager(this);
    m_rms = new ReferenceMaterialManager(this);
    connectToDataManager();

    m_qaqcModules.clear();
    OvLog().clear();
    m_timeSeriesState.clear();
    m_qaqcState.clear();
    m_sessionFileName = QStringLiteral("");
    m_sessionModified = false;
    m_notes = QStringLiteral("");
    m_uuid = QUuid::createUuid();
    m_ioInProgress = false;

    if (m_currentDRSObject)
        m_currentDRSObject->deleteLater();
    m_currentDRS = nullptr;
    m_currentDRSObject = nullptr;

    m_drsSettings.clear();
    resetCitations();
    m_tasks.clear();

    emit endSessionReset();
    emit sessionFileNameChanged(QStringLiteral("Unsaved"));
    emit notesRestored();
    return true;
}

void SessionManager::registerTask(QObject* obj)
{
    if (m_tasks.contains(obj)) {
        qCDebug(lcSession) << "Already have task..." << obj;
        return;
    }
    qCDebug(lcSession) << "Registering taskObject!!!!: " << Q_FUNC_INFO << obj;
    Task t;
    t.object = obj;
    t.title = obj ? obj->property("task_title").toString() : QString();
    t.message = QStringLiteral("");
    t.progress = 0.0;
    t.started = QDateTime::currentDateTime();
    t.index = m_tasks.size();
    m_tasks.insert(obj, t);
    if (obj)
        connect(obj, &QObject::destroyed, this, [this, obj] { clearTask(obj); });
    emit taskRegistered(obj);
    emit taskChanged(obj);
}

void SessionManager::clearTask(QObject* obj)
{
    m_tasks.remove(obj);
    emit taskCleared(obj);
}

void SessionManager::updateTaskMessage(QString message, QObject* taskObject)
{
    QObject* obj = taskObject ? taskObject : sender();
    if (!obj) {
        qCDebug(lcSession) << "Warning: updateTaskMessage was called with a null taskObject";
        return;
    }
    auto it = m_tasks.find(obj);
    if (it == m_tasks.end()) {
        qCDebug(lcSession) << "Tried to update the message of an object that doesn't have a task...";
        qCDebug(lcSession).noquote() << "Here's the message: " + message + " and the sender: " << sender();
        return;
    }
    it->message = message;
    emit taskChanged(obj);
}

void SessionManager::updateTaskProgress(double progress, QObject* taskObject)
{
    QObject* obj = taskObject ? taskObject : sender();
    if (!obj) {
        qCDebug(lcSession) << "Warning: updateTaskProgress was called with a null taskObject";
        return;
    }
    auto it = m_tasks.find(obj);
    if (it == m_tasks.end()) {
        qCDebug(lcSession) << "Tried to update the progress of an object that doesn't have a task...";
        return;
    }
    it->progress = progress;
    emit taskChanged(obj);
}

Task* SessionManager::task(QObject* obj)
{
    auto it = m_tasks.find(obj);
    if (it == m_tasks.end()) {
        qCDebug(lcSession) << "SessionManager was asked for a task that didn't have the corresponding object in "
                              "m_tasks.";
        return nullptr;
    }
    return &it.value();
}

QList<Task> SessionManager::tasksList() const
{
    QList<Task> list = m_tasks.values();
    std::stable_sort(list.begin(), list.end(), [](const Task& a, const Task& b) {
        return a.started < b.started || (a.started == b.started && a.index < b.index);
    });
    return list;
}

QVariantMap SessionManager::drsSettingsMap() const
{
    QVariantMap map;
    for (auto it = m_drsSettings.constBegin(); it != m_drsSettings.constEnd(); ++it)
        map.insert(it.key(), QVariant(it.value()));
    return map;
}

void SessionManager::addQAQCModule(QAQCModule* module)
{
    if (!m_qaqcModules.contains(module))
        m_qaqcModules.append(module);
}

void SessionManager::setNotes(QString notes)
{
    m_notes = notes;
    emit notesChanged(notes);
}

void SessionManager::checkIncomingRMData()
{
    const QVariantMap incoming = property(kIncomingRMData).toMap();
    if (incoming.isEmpty())
        return;
    if (!QSettings().value(QStringLiteral("ImportSessionRMData"), true).toBool())
        return;

    QStringList different;
    for (auto it = incoming.constBegin(); it != incoming.constEnd(); ++it) {
        const QString& name = it.key();
        ReferenceMaterial stored;
        stored.read(QJsonObject::fromVariantMap(it.value().toMap()));
        const QList<ReferenceMaterial*> local =
            m_rms->referenceMaterials(QVariantMap{{QStringLiteral("Name"), name}});
        const bool same = std::any_of(local.cbegin(), local.cend(),
                                      [&stored](const ReferenceMaterial* m) { return stored.equals(*m); });
        if (!same)
            different.append(name);
    }
    if (!different.isEmpty()) {
        emit differentRMDataImported(incoming, different);
        setProperty(kIncomingRMData, QVariant());
    }
}
