/*
 * Imports a pxp experiment in two phases: everything is first read into local records, then the
 * session receives them. Input channels and selection groups are required: an error there, or a
 * name the session already holds, ends run() with an exception before anything is registered.
 * Laser log, scheme channels, scheme settings and sample metadata are optional, each with its own
 * try block that turns a failure into a warning. The ostrel3experiment readers do the parsing;
 * this code decides what is fatal and in which order the results are registered.
 */
#include "ostrel3importer.h"

#include "ostrel3experiment.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "igor/igorexperiment.h"
#include "io/importerframe.h"
#include "log/log.h"
#include "records/samplemetadata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>

#include <cmath>
#include <memory>
#include <stdexcept>

using namespace ostrel3experiment;

namespace {

// The message travels as UTF-8 and reason() decodes it as such, so names outside ASCII survive the
// trip through what().
std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

QString reason(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

Ostrel3Importer::Ostrel3Importer()
    : ShippedImporter({QStringLiteral("Ostrel 3 Importer"),
                       QStringLiteral("Imports raw data and selections from ostrel 2/3 Igor Pro pxp files"),
                       QStringLiteral("1.0"), QStringLiteral("Ostrel 3 Importer"), QString(),
                       QStringLiteral(".pxp")})
{
}

// Judges by the end of the file name alone, and case-sensitively; the contents are first looked at
// in run().
bool Ostrel3Importer::correctFormat()
{
    return !fileName().isEmpty() && fileName().endsWith(QLatin1String("pxp"));
}

void Ostrel3Importer::importData()
{
    const QString origin = QStringLiteral("Ostrel3Importer::importData");
    // run() refuses an experiment by throwing, so it is started through guardedRun, which also
    // receives setFailed. The second lambda holds origin by reference and may run only while this
    // call lasts.
    importerframe::guardedRun(
        this, origin, [this] { setFailed(); }, [this, &origin] { run(origin); });
}

void Ostrel3Importer::run(const QString& origin)
{
    emit task(QStringLiteral("ostrel 3 Importer"));
    QElapsedTimer clock;
    clock.start();
    emit progress(0);
    emit message(QStringLiteral("Reading pxp file..."));

    QSettings settings;
    // Scheme channels and scheme settings are both off unless the stored settings turn them on.
    const bool nonInputs = settings.value(QStringLiteral("ostrel3importer/noninputs"), false).toBool();
    const bool schemeSettings = settings.value(QStringLiteral("ostrel3importer/drs"), false).toBool();
    const QString path = fileName();
    DataManager* data = Session().data();

    auto experiment = std::make_unique<IgorExperiment>(path.toUtf8().toStdString());
    const IgorFolder& ostrel = experiment->root()["Packages"]["ostrel"];

    emit progress(10);
    emit message(QStringLiteral("Parsing input data..."));
    const IgorFolder& input = ostrel["input"];
    // One offset from universal time for the whole experiment, from its first recorded time.
    const double shift = timeShift(firstRecordedTime(input));
    QStringList untimed;
    std::vector<InputChannel> inputs =
        readInputs(input, shift, [this](double done) { emit progress(done * 60.0); }, untimed);

    emit progress(60);
    emit message(QStringLiteral("Parsing selections..."));
    // Without a reference material manager the list is empty, and no group gets the reference
    // material type.
    const QStringList rms = Session().RMs() ? Session().RMs()->referenceMaterialNames() : QStringList();
    QStringList withoutWidths;
    const std::vector<Group> groups = readGroups(
        ostrel["integration"], shift, rms,
        [this](double done, const QString& group) {
            emit message(QStringLiteral("Parsing selections... %1").arg(group));
            // Maps the share done onto 60 to 90: a share of 0.5 gives 75.
            emit progress(done * 30.0 + 60.0);
        },
        withoutWidths);

    // Nothing of the session is replaced: channels or groups it holds already refuse the experiment.
    QStringList clashes, inputNames;
    for (const InputChannel& c : inputs) {
        inputNames << c.name;
        // The search covers channels of all types, so an input channel may not share its name with
        // an output channel of the session either.
        if (data->timeSeriesExists(c.name, TimeSeriesData::AllTimeSeriesTypes)) clashes << c.name;
    }
    if (!clashes.isEmpty())
        throw failure(tr("the session already has the channels %1; nothing was imported")
                          .arg(clashes.join(QStringLiteral(", "))));
    // The list is empty at this point, because a channel clash has already thrown. For the same
    // reason it starts empty for the scheme channels further down.
    for (const Group& g : groups)
        if (data->isSelectionGroup(g.name)) clashes << g.name;
    if (!clashes.isEmpty())
        throw failure(tr("the session already has the selection groups %1; nothing was imported")
                          .arg(clashes.join(QStringLiteral(", "))));

    // What cannot be placed in time is left out, each with a warning, once nothing refuses the experiment.
    const QString experimentName = QFileInfo(path).fileName();
    for (const QString& name : qAsConst(untimed))
        OvLog().warningWithOrigin(
            tr("The channel %1 of %2 was left out: its times are all NaN.").arg(name, experimentName), OV_ORIGIN);
    for (const QString& name : qAsConst(withoutWidths))
        OvLog().warningWithOrigin(
            tr("The selection wave %1 of %2 was left out: it has no half widths (no second layer).")
                .arg(name, experimentName),
            OV_ORIGIN);

    // The optional parts: each one that fails is a warning, and the rest is imported.
    emit progress(90);
    emit message(QStringLiteral("Parsing laser logs..."));
    LaserLog laser;
    bool haveLaser = false;
    // An exception skips the assignment, so haveLaser stays false and no part of a half-read log
    // reaches the session.
    try {
        haveLaser = readLaserLog(ostrel["LaserLogs"], shift, path, laser);
    } catch (const std::exception& e) {
        OvLog().warningWithOrigin(
            tr("Unable to parse laser logs from ostrel 3 pxp. Problem: %1").arg(reason(e)), OV_ORIGIN);
    }

    std::vector<SchemeChannel> scheme;
    arma::vec schemeTime;
    if (nonInputs) {
        emit message(QStringLiteral("Importing intermediate and output channels"));
        try {
            scheme = readSchemeChannels(ostrel["output"], shift, schemeTime);
            // The inputs are not registered yet, so the session cannot report them; inputNames
            // catches a scheme channel named like an input of the same experiment.
            for (const SchemeChannel& c : scheme)
                if (data->timeSeriesExists(c.name, TimeSeriesData::AllTimeSeriesTypes) ||
                    inputNames.contains(c.name))
                    clashes << c.name;
            if (!clashes.isEmpty())
                throw failure(
                    tr("the session already has the channels %1").arg(clashes.join(QStringLiteral(", "))));
        } catch (const std::exception& e) {
            // A clash is found only after scheme was filled, so it has to be emptied here. One
            // clashing name thus drops all scheme channels, and the empty vector skips their
            // registration below.
            scheme.clear();
            OvLog().warningWithOrigin(
                tr("Unable to import intermediate and output channels from ostrel 3 pxp. Problem: %1")
                    .arg(reason(e)),
                OV_ORIGIN);
        }
    }

    QString schemeText;
    if (schemeSettings) {
        try {
            schemeText = schemeSettingsText(ostrel["output"]);
        } catch (const std::exception& e) {
            OvLog().warningWithOrigin(
                tr("Unable to import DRS settings from ostrel 3 pxp. Problem: %1").arg(reason(e)), OV_ORIGIN);
        }
    }

    qDebug() << "Doing sample metadata...";
    QList<QSharedPointer<OstrelSampleMetaData>> samples;
    // There are two degrees of loss: rows with unusable times are counted and the others kept,
    // while an exception leaves the list empty.
    try {
        int unreadable = 0;
        samples = readSamples(ostrel["metadata"], shift, path, unreadable);
        if (unreadable > 0)
            OvLog().warningWithOrigin(
                tr("%1 samples of %2 have a start or end that is no number or lies outside the years 1 to 9999 "
                   "and were left out.")
                    .arg(unreadable)
                    .arg(QFileInfo(path).fileName()),
                OV_ORIGIN);
    } catch (const std::exception& e) {
        OvLog().warningWithOrigin(
            tr("Unable to import sample metadata from ostrel 3 pxp. Problem: %1").arg(reason(e)), OV_ORIGIN);
    }
    // Releases the parsed experiment before the session takes the data. ostrel and input refer
    // into it and must not be used from here on; the records hold their own copies.
    experiment.reset();

    // Everything was read: now the session takes it.
    for (InputChannel& c : inputs) {
        // The vectors are moved, not copied, so the time and data of c must not be read after
        // this.
        auto channel = QSharedPointer<TimeSeriesData>::create(
            c.name, TimeSeriesData::tsInput, QSharedPointer<OstrelArray>::create(std::move(c.time)),
            QSharedPointer<OstrelArray>::create(std::move(c.data)));
        // Properties are set only when known, so an unknown element or dwell time shows as a
        // missing property, not as an empty text or NaN.
        if (!c.element.isEmpty()) {
            channel->setProperty("Element", c.element);
            channel->setProperty("Mass", c.mass);
        }
        if (!std::isnan(c.dwell)) channel->setProperty("Dwell Time (ms)", c.dwell);
        data->registerTimeSeries(TimeSeriesData::tsInput, channel, false);
    }
    for (const Group& g : groups) {
        // The type is kept as the number of the enum value, so a plain cast restores it.
        QSharedPointer<SelectionGroup> group =
            data->createSelectionGroup(g.name, SelectionGroup::SelectionGroupType(g.type));
        QList<QSharedPointer<Selection>> list;
        // The selections are gathered first and handed to the group in one call. The label serves
        // as both comment and name.
        for (const Group::Entry& e : g.selections) {
            auto s = QSharedPointer<Selection>::create(group, false);
            s->setStartTimestamp(e.start);
            s->setEndTimestamp(e.end);
            s->setComment(e.name);
            s->setName(e.name);
            list << s;
        }
        group->addSelections(list, false);
    }
    if (haveLaser) {
        // The session lists the samples singly, and the file record is given the same shared
        // objects. logsChanged follows both steps, so listeners find the complete log.
        for (const QSharedPointer<LaserLogSample>& s : qAsConst(laser.samples))
            data->appendLogSampleToLogSampleList(s);
        data->appendFileToFileList(QSharedPointer<ImportedLaserLogFile>::create(
            laser.start, laser.end, QDir(path), QDateTime::currentDateTime(), laser.samples, 0.0,
            laser.arrays));
        emit data->logsChanged();
    }
    const double now = double(QDateTime::currentSecsSinceEpoch());
    // The first two arguments are the moment of the import, not a time span taken from the
    // experiment.
    data->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(
        now, now, QDir(path), QDateTime::currentDateTime(), 0, QList<QString>()));
    if (!scheme.empty()) {
        // Every channel of the scheme holds the one time vector.
        auto time = QSharedPointer<OstrelArray>::create(std::move(schemeTime));
        for (SchemeChannel& c : scheme) {
            const auto type = TimeSeriesData::TimeSeriesType(c.type);
            data->registerTimeSeries(
                type,
                QSharedPointer<TimeSeriesData>::create(
                    c.name, type, time, QSharedPointer<OstrelArray>::create(std::move(c.data))),
                false);
        }
    }
    // Empty when the setting is off or the reading failed; nothing is logged then.
    if (!schemeText.isEmpty()) OvLog().information(schemeText);
    for (const QSharedPointer<OstrelSampleMetaData>& s : qAsConst(samples))
        data->appendSampleToSampleList(s);
    // The experiment's own TotalBeam was passed over by readInputs; it is calculated here, after
    // the channels are registered. dataChanged comes last, when the samples and the total beam are
    // in place.
    data->calculateTotalBeam();
    emit data->dataChanged();

    emit progress(100);
    emit message(QStringLiteral("Finished"));
    // Reached only when nothing has thrown; a refused experiment leaves run() before this.
    emit finished();
    OvLog().debugWithOrigin(QStringLiteral("%1 ended after %2 ms").arg(origin).arg(clock.elapsed()), origin);
}
