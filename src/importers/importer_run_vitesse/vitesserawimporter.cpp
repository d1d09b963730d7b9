#include "vitesserawimporter.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "elements/periodictabledb.h"
#include "io/importerframe.h"
#include "log/log.h"
#include "records/epochtime.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

namespace {

const QString kMachine = QStringLiteral("Vitesse");

QDateTime dateTimeOf(double seconds)
{
    return epochtime::toDateTime(seconds);
}

} // namespace

VitesseRawImporter::VitesseRawImporter()
    : ShippedImporter({QStringLiteral("VitesseRaw"), QStringLiteral("Vitesse raw importer"),
                       QStringLiteral("1.0"), QStringLiteral("Vitesse Importer"), kMachine,
                       QStringLiteral(".info")})
{
}

bool VitesseRawImporter::correctFormat()
{
    return !fileName().isEmpty() && fileName().endsWith(QLatin1String(".info"));
}

void VitesseRawImporter::importData()
{
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    importerframe::guardedRun(
        this, origin, [this] { setFailed(); }, [this, &origin] { run(origin); });
}

void VitesseRawImporter::run(const QString& origin)
{
    emit task(QStringLiteral("Vitesse Importer"));
    QElapsedTimer clock;
    clock.start();
    const QFileInfo picked(fileName());
    const QDir folder = picked.absoluteDir();
    int laserLines = 0;
    Context context;
    // Every description is read before any result folder, so a bad one leaves the session as it was.
    if (fileName().endsWith(QLatin1String("laser.info"))) {
        const VitesseLaserInfo laser =
            vitesseraw::parseLaserInfo(vitesseraw::readFile(fileName()), fileName());
        laserLines = laser.laserLines;
        qDebug() << "Laser lines: " << laserLines;
        const QString corrections = folder.filePath(QStringLiteral("TriggerCorrections.dat"));
        qDebug() << "Trigger correction mode: "
                 << vitesseraw::parseTriggerCorrections(vitesseraw::readFile(corrections), corrections)
                        .correctionMode;
        const QString runInfo = folder.filePath(QStringLiteral("00001/run.info"));
        context.run = vitesseraw::parseRunInfo(vitesseraw::readFile(runInfo), runInfo, false);
    } else if (fileName().endsWith(QLatin1String("run.info"))) {
        context.run = vitesseraw::parseRunInfo(vitesseraw::readFile(fileName()), fileName(), true);
    } else {
        throw std::runtime_error(
            QStringLiteral("Unknown file type: %1 is neither a run.info nor a laser.info file.")
                .arg(fileName())
                .toStdString());
    }
    qDebug() << context.run.sampleName;
    const QDateTime started = QDateTime::fromString(context.run.analysisDateTime.left(23),
                                                    QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
    if (!started.isValid())
        throw std::runtime_error(QStringLiteral("The Vitesse run %1 has no valid AnalysisDateTime (\"%2\").")
                                     .arg(fileName(), context.run.analysisDateTime)
                                     .toStdString());
    qDebug() << "Start time = " << started;
    for (const VitesseSegment& s : context.run.segments)
        context.cycle += s.acquisitionPeriodNs * 1e-9 * double(context.run.numAccumulations1) *
                         double(context.run.numAccumulations2);
    qDebug() << "Cycle duration = " << context.cycle
             << "Number of int regions = " << context.run.integrationRegions
             << "Segment0 acq trig delay = " << context.run.segments.first().acquisitionTriggerDelayNs;
    if (!(context.cycle > 0) || !std::isfinite(context.cycle))
        throw std::runtime_error(QStringLiteral("The Vitesse run %1 has a cycle duration of %2 s.")
                                     .arg(fileName())
                                     .arg(context.cycle)
                                     .toStdString());
    context.start = started.toMSecsSinceEpoch() / 1000.0;

    QStringList channels;
    if (laserLines == 0) {
        channels = readResultFolder(context, folder.absolutePath(), origin);
    } else {
        for (int i = 1; i <= laserLines; ++i) {
            channels << readResultFolder(
                context, folder.filePath(QString::number(i).rightJustified(5, QLatin1Char('0'))), origin);
            channels.removeDuplicates();
        }
    }
    std::stable_sort(channels.begin(), channels.end(), vitesseraw::channelNameLessThan);

    if (!context.loaded) {
        OvLog().errorWithOrigin(QStringLiteral("The Vitesse run %1 was not imported: %2")
                                    .arg(fileName(), channels.isEmpty()
                                                         ? QStringLiteral("its folders hold no results")
                                                         : QStringLiteral("the session refused its data "
                                                                          "(is it loaded already?)")),
                                origin);
        setFailed();
    } else {
        // The data manager is fetched now, never kept: a session reset replaces it.
        DataManager* data = Session().data();
        const QDateTime start = dateTimeOf(context.earliest);
        const QDateTime end = dateTimeOf(context.latest);
        auto record = QSharedPointer<ImportedMassSpecFile>::create(
            start, end, QDir(picked.absoluteFilePath()), QDateTime::currentDateTime(), context.points,
            channels);
        record->setListOfSamples({context.run.sampleName});
        record->setMachineName(machineName());
        data->appendFileToFileList(record);
        data->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(
            context.run.sampleName, start, end, QDir(picked.absoluteFilePath())));
        if (QSettings().value(QStringLiteral("Vitesse/BackgroundSubtracted"), false).toBool())
            for (const auto& channel :
                 data->timeSeriesList(TimeSeriesData::tsInput, {{QStringLiteral("Machine Name"), kMachine}}))
                channel->setProperty("BackgroundSubtracted", true);
    }
    emit progress(100);
    emit message(QStringLiteral("Finished loading sample data"));
    emit finished();
    OvLog().debugWithOrigin(QStringLiteral("%1 ended after %2 ms").arg(origin).arg(clock.elapsed()), origin);
}

QStringList VitesseRawImporter::readResultFolder(Context& context, const QString& folder,
                                                 const QString& origin)
{
    QStringList files = QDir(folder).entryList({QStringLiteral("*.integ")}, QDir::Files);
    std::stable_sort(files.begin(), files.end(), vitesseraw::integFileLessThan);
    qDebug() << "Folder (" << folder << ") integ files: " << files;

    const VitesseRunInfo& run = context.run;
    std::vector<double> values;
    std::set<long long> masses;
    for (const QString& name : files) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const IntegRecord& r : vitesseraw::parseInteg(file.readAll())) {
            if (r.segment < 1 || r.segment > run.segments.size())
                throw std::runtime_error(
                    QStringLiteral("The Vitesse result file %1 names segment %2 of a run of %3 segments.")
                        .arg(file.fileName())
                        .arg(r.segment)
                        .arg(run.segments.size())
                        .toStdString());
            const double flight =
                double(r.position) * 0.5 + run.segments.at(r.segment - 1).acquisitionTriggerDelayNs;
            const double root = run.massCalCoefficients[0] + run.massCalCoefficients[1] * flight;
            const double mass = std::round(root * root);
            if (!std::isfinite(mass) || std::fabs(mass) > 1e9)
                throw std::runtime_error(
                    QStringLiteral("The Vitesse result file %1 holds a record of no mass.")
                        .arg(file.fileName())
                        .toStdString());
            masses.insert((long long)mass);
            values.push_back(double(r.value));
        }
    }
    qDebug() << "Number of results = " << values.size();
    if (values.empty()) {
        qDebug() << "No results found for folder " << folder;
        return {};
    }
    const size_t m = masses.size();
    const size_t j = values.size() / m;
    if (values.size() % m != 0)
        qDebug() << "Leaving out" << values.size() % m << "values of an incomplete last cycle in" << folder;
    qDebug() << "Number of masses" << m;

    QStringList names;
    for (long long mass : masses) {
        const QStringList symbols =
            mass > 0 ? PeriodicTable().elementsForMassNumber(unsigned(mass)) : QStringList();
        names << (symbols.isEmpty() ? QStringLiteral("Mass%1").arg(mass)
                                    : QStringLiteral("%1%2").arg(symbols.first()).arg(mass));
    }
    // One point per cycle, from the folder's start.
    OstrelArray time(j);
    for (size_t k = 0; k < j; ++k)
        time[k] = context.start + double(k) * context.cycle;
    // The times become dates: a cycle so long that they pass the year 9999 is refused.
    if (!epochtime::isDate(time[j - 1]))
        throw std::runtime_error(QStringLiteral("The Vitesse run %1 has times beyond the year 9999 in %2: %3 cycles "
                                                "of %4 s each.")
                                     .arg(fileName(), folder)
                                     .arg(j)
                                     .arg(context.cycle)
                                     .toStdString());
    if (j >= 2) qDebug() << "Time delta appears to be = " << arma::median(arma::diff(time));
    std::vector<OstrelArray> columns(m, OstrelArray(j, arma::fill::zeros));
    for (size_t i = 0; i < j * m; ++i)
        columns[i % m][i / m] = values[i];
    QHash<QString, OstrelArray*> vectors;
    for (size_t c = 0; c < m; ++c)
        vectors.insert(names.at(int(c)), &columns[c]);

    DataManager* data = Session().data();
    const bool accepted = data->addRawDataToInputData(fileName(), names, vectors, &time, dateTimeOf(time[0]),
                                                      dateTimeOf(time[j - 1]), int(j), kMachine);
    if (accepted) {
        qDebug() << "Vitesse load success for" << fileName();
        context.earliest = context.loaded ? std::min(context.earliest, time[0]) : time[0];
        context.latest = context.loaded ? std::max(context.latest, time[j - 1]) : time[j - 1];
        context.loaded = true;
    } else {
        OvLog().warningWithOrigin(
            QStringLiteral("The results of %1 in %2 were not imported: the session refused them.")
                .arg(folder, fileName()),
            origin);
    }
    context.points += int(j);
    // The next laser line follows this one.
    context.start = time[j - 1] + context.cycle;
    names.removeDuplicates();
    return names;
}
