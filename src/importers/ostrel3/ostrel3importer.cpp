#include "ostrel3importer.h"

#include "ostrel3time.h"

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
#include <QRegularExpression>
#include <QSettings>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace {

std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), int(s.size()));
}

const IgorWave* waveOf(const IgorFolder& folder, const QString& name)
{
    const auto it = folder.waves.find(name.toStdString());
    return it == folder.waves.end() ? nullptr : it->second.get();
}

const IgorTextWave* textWaveOf(const IgorFolder& folder, const QString& name)
{
    return dynamic_cast<const IgorTextWave*>(waveOf(folder, name));
}

QString stringVariable(const IgorFolder& folder, const char* name)
{
    const auto it = folder.stringVariables.find(name);
    return it == folder.stringVariables.end() ? QString() : text(it->second);
}

double numericVariable(const IgorFolder& folder, const char* name)
{
    const auto it = folder.numericVariables.find(name);
    return it == folder.numericVariables.end() ? 0.0 : it->second;
}

// All points of a numeric wave in storage order; a text wave with points cannot be one.
arma::vec toVector(const IgorWave* wave, const QString& name)
{
    if (!wave || wave->numPoints <= 0)
        return arma::vec();
    if (const auto* f = dynamic_cast<const IgorFloatWave*>(wave)) {
        const size_t n = std::min(size_t(wave->numPoints), f->values.size());
        arma::vec v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = double(f->values[i]);
        return v;
    }
    if (const auto* d = dynamic_cast<const IgorDoubleWave*>(wave)) {
        const size_t n = std::min(size_t(wave->numPoints), d->values.size());
        return arma::vec(d->values.data(), n);
    }
    throw failure(QObject::tr("Unable to convert IgorNumericWave to OstrelArray (wave %1 holds text, not numbers)").arg(name));
}

// Storage index of element (i, j, k), or -1 when it lies outside the wave.
qint64 elementIndex(const IgorWave& wave, qint64 i, qint64 j, qint64 k)
{
    const qint64 rows = wave.dims[0] > 0 ? wave.dims[0] : wave.numPoints;
    const qint64 columns = std::max(wave.dims[1], 1);
    const qint64 index = i + (j + k * columns) * rows;
    return index >= 0 && index < wave.numPoints ? index : -1;
}

qint64 rowsOf(const IgorWave& wave)
{
    return wave.dims[0] > 0 ? wave.dims[0] : wave.numPoints;
}

QStringList listOf(const QString& list)
{
    return list.split(QLatin1Char(';'));
}

struct InputChannel
{
    QString name;
    arma::vec time;
    arma::vec data;
    QString element;
    QString mass;
    double dwell = std::numeric_limits<double>::quiet_NaN();
};

struct GroupSpec
{
    QString name;
    SelectionGroup::SelectionGroupType type = SelectionGroup::sgSample;
    struct Entry
    {
        double start;
        double end;
        QString name;
    };
    QVector<Entry> selections;
};

struct LaserLog
{
    QList<QSharedPointer<LaserLogSample>> samples;
    QHash<QString, OstrelArray> arrays;
    double start = 0;
    double end = 0;
};

struct SchemeChannel
{
    QString name;
    TimeSeriesData::TimeSeriesType type;
    arma::vec data;
};

// The largest value of v at the laser-log points inside [on, off]; NaN values are passed over (NaN
// when there is no other). An empty window, or a point beyond the end of v, is an error.
double windowMaximum(const arma::vec* v, const arma::vec& tau, double on, double off, const QString& sample)
{
    if (!v)
        return std::numeric_limits<double>::quiet_NaN();
    bool any = false;
    double best = std::numeric_limits<double>::quiet_NaN();
    for (arma::uword j = 0; j < tau.n_elem; ++j) {
        if (!(on <= tau[j] && tau[j] <= off))
            continue;
        if (j >= v->n_elem)
            throw failure(QObject::tr("the laser-log wave of sample %1 ends before its laser-log times").arg(sample));
        any = true;
        const double x = (*v)[j];
        if (!std::isnan(x) && (std::isnan(best) || x > best))
            best = x;
    }
    if (!any)
        throw failure(QObject::tr("no laser-log point lies between the on and off times of sample %1").arg(sample));
    return best;
}

} // namespace

Ostrel3Importer::Ostrel3Importer()
    : AbstractImporter(QString())
    , OstrelPlugin::PluginInterface(OstrelPlugin::PluginMetaData(
          OstrelPlugin::Importer, QStringLiteral("Ostrel 3 Importer"),
          QStringLiteral("Imports raw data and selections from ostrel 2/3 Igor Pro pxp files"), QStringLiteral("1.0"),
          QStringLiteral("Ostrel developers"), QStringLiteral("ostrel-software"), QStringLiteral("None"), QString(),
          QString(), true, false, true))
{
    setProperty("task_title", QStringLiteral("Ostrel 3 Importer"));
}

QObject* Ostrel3Importer::create()
{
    return OstrelPlugin::newInstance<Ostrel3Importer>();
}

bool Ostrel3Importer::correctFormat()
{
    return !fileName().isEmpty() && fileName().endsWith(QLatin1String("pxp"));
}

QString Ostrel3Importer::acceptedFileExtensions()
{
    return QStringLiteral(".pxp");
}

void Ostrel3Importer::importData()
{
    const QString origin = QStringLiteral("Ostrel3Importer::importData");
    importerframe::guardedRun(this, origin, [this] { setFailed(); }, [this, &origin] { run(origin); });
}

void Ostrel3Importer::run(const QString& origin)
{
    emit task(QStringLiteral("ostrel 3 Importer"));
    QElapsedTimer clock;
    clock.start();
    emit progress(0);
    emit message(QStringLiteral("Reading pxp file..."));

    QSettings settings;
    const bool nonInputs = settings.value(QStringLiteral("ostrel3importer/noninputs"), false).toBool();
    const bool schemeSettings = settings.value(QStringLiteral("ostrel3importer/drs"), false).toBool();
    const QString path = fileName();
    const QString shown = QFileInfo(path).fileName();

    auto experiment = std::make_unique<IgorExperiment>(path.toUtf8().toStdString());
    const IgorFolder& ostrel = experiment->root()["Packages"]["ostrel"];

    // Input channels.
    emit progress(10);
    emit message(QStringLiteral("Parsing input data..."));
    const IgorFolder& input = ostrel["input"];
    const QStringList names = listOf(stringVariable(input, "GlobalListOfInputChannels"));
    arma::vec dwell;
    try {
        dwell = toVector(waveOf(input, QStringLiteral("Dwellspans")), QStringLiteral("Dwellspans"));
    } catch (const std::exception&) {
        qDebug() << "Couldn't read dwell times from ostrel 3 file.";
    }
    const bool haveDwell = waveOf(input, QStringLiteral("Dwellspans")) && !dwell.is_empty();

    // One offset from universal time for the whole experiment, from its first recorded time.
    double reference = std::numeric_limits<double>::quiet_NaN();
    for (const QString& n : names) {
        if (n.isEmpty() || n == QLatin1String("TotalBeam") || !std::isnan(reference))
            continue;
        if (const IgorWave* t = waveOf(input, n + QStringLiteral("_time"))) {
            const arma::vec v = toVector(t, n + QStringLiteral("_time"));
            for (double x : v)
                if (std::isfinite(x)) {
                    reference = x;
                    break;
                }
        }
    }
    const double shift = ostrel3time::timeShift(reference);

    static const QRegularExpression elementMass(QStringLiteral("([A-Za-z]{1,3})(\\d{1,3})"));
    std::vector<InputChannel> inputs;
    QStringList seen;
    const int totalBeamAt = names.indexOf(QStringLiteral("TotalBeam"));
    for (int p = 0; p < names.size(); ++p) {
        const QString& n = names.at(p);
        if (n.isEmpty() || n == QLatin1String("TotalBeam") || seen.contains(n))
            continue;
        const IgorWave* d = waveOf(input, n);
        const IgorWave* t = waveOf(input, n + QStringLiteral("_time"));
        if (!d || !t)
            continue;
        InputChannel c;
        c.name = n;
        c.data = toVector(d, n);
        c.time = toVector(t, n + QStringLiteral("_time")) - shift;
        if (c.data.n_elem != c.time.n_elem)
            throw failure(tr("the channel %1 has %2 values for %3 times").arg(n).arg(c.data.n_elem).arg(c.time.n_elem));
        ostrel3time::repairMissingTimes(c.time);
        const QRegularExpressionMatch m = elementMass.match(n);
        if (m.hasMatch()) {
            c.element = m.captured(1);
            c.mass = m.captured(2);
        }
        if (haveDwell) {
            // "Dwellspans" holds the channels' dwell times without the total beam's.
            const int at = p - (totalBeamAt >= 0 && totalBeamAt < p ? 1 : 0);
            if (at >= 0 && arma::uword(at) < dwell.n_elem)
                c.dwell = dwell[arma::uword(at)];
        }
        seen << n;
        inputs.push_back(std::move(c));
        emit progress(float(p) / float(names.size()) * 60.0f);
    }

    // Selection groups.
    emit progress(60);
    emit message(QStringLiteral("Parsing selections..."));
    const IgorFolder& integration = ostrel["integration"];
    const QStringList rms = Session().RMs() ? Session().RMs()->referenceMaterialNames() : QStringList();
    std::vector<GroupSpec> groups;
    for (const auto& [waveName, wave] : integration.waves) {
        if (waveName.compare(0, 2, "m_") != 0)
            continue;
        GroupSpec g;
        g.name = text(waveName.substr(2));
        if (g.name.contains(QLatin1String("Baseline")))
            g.type = SelectionGroup::sgBaseline;
        else if (rms.contains(g.name))
            g.type = SelectionGroup::sgReferenceMaterial;
        const IgorWave& m = *wave;
        const IgorTextWave* labels = textWaveOf(integration, QStringLiteral("t_") + g.name);
        const arma::vec values = toVector(&m, text(waveName));
        for (qint64 i = 1; i < rowsOf(m); ++i) {
            const qint64 mid = elementIndex(m, i, 0, 0), half = elementIndex(m, i, 0, 1);
            if (mid < 0 || half < 0 || arma::uword(half) >= values.n_elem)
                throw failure(tr("the selection wave %1 has no half width for row %2").arg(text(waveName)).arg(i));
            if (!labels)
                throw failure(tr("the selection group %1 has no wave t_%1 with its selection names").arg(g.name));
            const qint64 label = elementIndex(*labels, i, 0, 1);
            if (label < 0 || size_t(label) >= labels->strings.size())
                throw failure(tr("the wave t_%1 has no name for selection %2").arg(g.name).arg(i));
            const double c = values[arma::uword(mid)], w = values[arma::uword(half)];
            g.selections.push_back({c - w - shift, c + w - shift, text(labels->strings[size_t(label)])});
        }
        groups.push_back(std::move(g));
        emit message(QStringLiteral("Parsing selections... %1").arg(groups.back().name));
        emit progress(float(groups.size() - 1) * 30.0f / float(std::max<size_t>(1, integration.waves.size())) + 60.0f);
    }

    // Nothing of the session is replaced: channels or groups it holds already refuse the experiment.
    DataManager* data = Session().data();
    QStringList clashes;
    for (const InputChannel& c : inputs)
        if (data->timeSeriesExists(c.name, TimeSeriesData::AllTimeSeriesTypes))
            clashes << c.name;
    if (!clashes.isEmpty())
        throw failure(tr("the session already has the channels %1; nothing was imported").arg(clashes.join(QStringLiteral(", "))));
    for (const GroupSpec& g : groups)
        if (data->isSelectionGroup(g.name))
            clashes << g.name;
    if (!clashes.isEmpty())
        throw failure(tr("the session already has the selection groups %1; nothing was imported").arg(clashes.join(QStringLiteral(", "))));

    // Laser log.
    emit progress(90);
    emit message(QStringLiteral("Parsing laser logs..."));
    std::unique_ptr<LaserLog> laser;
    try {
        const IgorFolder& ll = ostrel["LaserLogs"];
        if (const IgorWave* onWave = waveOf(ll, QStringLiteral("LaserOn_Times"))) {
            const IgorTextWave* sampleNames = textWaveOf(ll, QStringLiteral("SampleNames_Extract"));
            if (!sampleNames)
                throw failure(tr("the laser log has no text wave SampleNames_Extract"));
            if (!waveOf(ll, QStringLiteral("LaserOff_Times")) || !waveOf(ll, QStringLiteral("LL_TimeSquare")))
                throw failure(tr("the laser log lacks LaserOff_Times or LL_TimeSquare"));
            const arma::vec on = toVector(onWave, QStringLiteral("LaserOn_Times"));
            const arma::vec off = toVector(waveOf(ll, QStringLiteral("LaserOff_Times")), QStringLiteral("LaserOff_Times"));
            const arma::vec tau = toVector(waveOf(ll, QStringLiteral("LL_TimeSquare")), QStringLiteral("LL_TimeSquare"));
            const size_t n = sampleNames->strings.size();
            if (on.n_elem < n || off.n_elem < n)
                throw failure(tr("the laser log names %1 samples but has on and off times for %2").arg(n).arg(std::min(on.n_elem, off.n_elem)));
            if (tau.is_empty())
                throw failure(tr("the laser log has no laser-log times"));
            std::map<QString, arma::vec> optional;
            for (const char* name : {"LaserState_OnOff", "SpotSize_um", "ScanSpeed_um/s", "LaserRepRate", "X_um", "Y_um", "SpotAngle_deg"}) {
                const QString key = QString::fromLatin1(name);
                if (const IgorWave* w = waveOf(ll, key))
                    optional[key] = toVector(w, key);
            }
            auto find = [&optional](const char* name) -> const arma::vec* {
                const auto it = optional.find(QString::fromLatin1(name));
                return it == optional.end() ? nullptr : &it->second;
            };
            const double slit = numericVariable(ll, "SpotIsSlit");
            const bool isSlit = slit != 0.0; // NaN counts as a slit
            const double slitWidth = isSlit ? numericVariable(ll, "SlitWidth") : 0.0;
            const double slitHeight = isSlit ? numericVariable(ll, "SlitHeight") : 0.0;
            laser = std::make_unique<LaserLog>();
            for (size_t i = 0; i < n; ++i) {
                const QString name = text(sampleNames->strings[i]);
                auto s = QSharedPointer<LaserLogSample>::create(name, on[i] - shift, off[i] - shift, QDir(path));
                s->setSpotShape(isSlit ? QStringLiteral("Slit") : QStringLiteral("Circle"));
                if (isSlit) {
                    s->setSpotHeight(slitHeight);
                    s->setSpotWidth(slitWidth);
                } else {
                    const double size = windowMaximum(find("SpotSize_um"), tau, on[i], off[i], name);
                    s->setSpotHeight(size);
                    s->setSpotWidth(size);
                }
                s->setScanSpeed(windowMaximum(find("ScanSpeed_um/s"), tau, on[i], off[i], name));
                s->setRepRate(windowMaximum(find("LaserRepRate"), tau, on[i], off[i], name));
                laser->samples << s;
            }
            const arma::uword points = tau.n_elem;
            auto array = [&](const char* arrayName, const arma::vec* v) {
                if (!v)
                    return;
                if (v->n_elem != points)
                    throw failure(tr("the laser-log wave for %1 has %2 points for %3 laser-log times").arg(QString::fromLatin1(arrayName)).arg(v->n_elem).arg(points));
                laser->arrays.insert(QString::fromLatin1(arrayName), *v);
            };
            laser->arrays.insert(QStringLiteral("laserLogTime"), tau - shift);
            array("LaserState", find("LaserState_OnOff"));
            array("X_um", find("X_um"));
            array("Y_um", find("Y_um"));
            array("SpotAngle_deg", find("SpotAngle_deg"));
            array("SpotHeight_um", find("SpotSize_um"));
            array("SpotWidth_um", find("SpotSize_um"));
            laser->arrays.insert(QStringLiteral("SpotShape"), arma::vec(points, arma::fill::value(isSlit ? 1.0 : 0.0)));
            laser->arrays.insert(QStringLiteral("Z_um"), arma::vec(points, arma::fill::zeros));
            laser->start = tau.min() - shift;
            laser->end = tau.max() - shift;
        }
    } catch (const std::exception& e) {
        laser.reset();
        OvLog().warningWithOrigin(tr("Unable to parse laser logs from ostrel 3 pxp. Problem: %1").arg(QString::fromUtf8(e.what())), OV_ORIGIN);
    }

    // The scheme's channels, on request.
    std::vector<SchemeChannel> scheme;
    arma::vec schemeTime;
    if (nonInputs) {
        emit message(QStringLiteral("Importing intermediate and output channels"));
        try {
            const IgorFolder& output = ostrel["output"];
            const QString current = stringVariable(output, "S_currentDRS");
            const IgorFolder& folder = output[current.toStdString()];
            const IgorWave* index = waveOf(folder, QStringLiteral("Index_Time"));
            if (!index)
                throw failure(tr("the scheme %1 has no wave Index_Time").arg(current));
            schemeTime = toVector(index, QStringLiteral("Index_Time")) - shift;
            ostrel3time::repairMissingTimes(schemeTime);
            QStringList taken;
            for (const auto& [list, type] : {std::make_pair("ListOfIntermediateChannels", TimeSeriesData::tsIntermediate),
                                             std::make_pair("ListOfOutputChannels", TimeSeriesData::tsOutput)}) {
                for (const QString& name : listOf(stringVariable(output, list))) {
                    const IgorWave* w = name.isEmpty() ? nullptr : waveOf(folder, name);
                    if (!w)
                        continue;
                    SchemeChannel c{name, type, toVector(w, name)};
                    if (c.data.n_elem != schemeTime.n_elem)
                        throw failure(tr("the channel %1 has %2 values for %3 times").arg(name).arg(c.data.n_elem).arg(schemeTime.n_elem));
                    if (data->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes) || seen.contains(name) || taken.contains(name))
                        clashes << name;
                    taken << name;
                    scheme.push_back(std::move(c));
                }
            }
            if (!clashes.isEmpty())
                throw failure(tr("the session already has the channels %1").arg(clashes.join(QStringLiteral(", "))));
        } catch (const std::exception& e) {
            scheme.clear();
            OvLog().warningWithOrigin(
                tr("Unable to import intermediate and output channels from ostrel 3 pxp. Problem: %1").arg(QString::fromUtf8(e.what())),
                OV_ORIGIN);
        }
    }

    // The scheme's settings, on request: one log entry.
    QString schemeText;
    if (schemeSettings) {
        try {
            const IgorFolder& output = ostrel["output"];
            const QString current = stringVariable(output, "S_currentDRS");
            const IgorFolder& globals = output[(current + QStringLiteral("_globals")).toStdString()];
            QMap<QString, QString> values;
            for (const auto& [name, value] : globals.numericVariables)
                values.insert(text(name), QString::number(value));
            for (const auto& [name, value] : globals.stringVariables)
                values.insert(text(name), text(value));
            QString list;
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                if (!it.key().startsWith(QLatin1String("ListOf")))
                    list += QStringLiteral("%1: %2, ").arg(it.key(), it.value());
            schemeText = tr("ostrel 3 DRS settings for %1: %2").arg(current, list);
        } catch (const std::exception& e) {
            OvLog().warningWithOrigin(tr("Unable to import DRS settings from ostrel 3 pxp. Problem: %1").arg(QString::fromUtf8(e.what())), OV_ORIGIN);
        }
    }

    // Sample records.
    qDebug() << "Doing sample metadata...";
    QList<QSharedPointer<OstrelSampleMetaData>> samples;
    try {
        const IgorFolder& metadata = ostrel["metadata"];
        const IgorTextWave* z = textWaveOf(metadata, QStringLiteral("MetadataWave_3D"));
        if (!z)
            throw failure(tr("the folder metadata has no text wave MetadataWave_3D"));
        int unreadable = 0;
        for (qint64 i = 1; i < rowsOf(*z); ++i) {
            const qint64 ni = elementIndex(*z, i, 6, 1), si = elementIndex(*z, i, 0, 1), ei = elementIndex(*z, i, 3, 1);
            if (ni < 0 || si < 0 || ei < 0 || size_t(std::max({ni, si, ei})) >= z->strings.size())
                throw failure(tr("MetadataWave_3D has no sample name, start or end for row %1").arg(i));
            bool okStart = false, okEnd = false;
            const double start = text(z->strings[size_t(si)]).toDouble(&okStart);
            const double end = text(z->strings[size_t(ei)]).toDouble(&okEnd);
            // A start or end that is no number is no time of 1904: the row is left out.
            if (!okStart || !okEnd) {
                ++unreadable;
                continue;
            }
            samples << QSharedPointer<OstrelSampleMetaData>::create(text(z->strings[size_t(ni)]), start - shift, end - shift, QDir(path));
        }
        if (unreadable > 0)
            OvLog().warningWithOrigin(tr("%1 samples of %2 have a start or end that is no number and were left out.").arg(unreadable).arg(shown), OV_ORIGIN);
    } catch (const std::exception& e) {
        OvLog().warningWithOrigin(tr("Unable to import sample metadata from ostrel 3 pxp. Problem: %1").arg(QString::fromUtf8(e.what())), OV_ORIGIN);
    }
    experiment.reset();

    // Everything was read: now the session takes it.
    for (InputChannel& c : inputs) {
        auto channel = QSharedPointer<TimeSeriesData>::create(c.name, TimeSeriesData::tsInput,
                                                              QSharedPointer<OstrelArray>::create(std::move(c.time)),
                                                              QSharedPointer<OstrelArray>::create(std::move(c.data)));
        if (!c.element.isEmpty()) {
            channel->setProperty("Element", c.element);
            channel->setProperty("Mass", c.mass);
        }
        if (!std::isnan(c.dwell))
            channel->setProperty("Dwell Time (ms)", c.dwell);
        data->registerTimeSeries(TimeSeriesData::tsInput, channel, false);
    }
    for (const GroupSpec& g : groups) {
        QSharedPointer<SelectionGroup> group = data->createSelectionGroup(g.name, g.type);
        QList<QSharedPointer<Selection>> list;
        for (const GroupSpec::Entry& e : g.selections) {
            auto s = QSharedPointer<Selection>::create(group, false);
            s->setStartTimestamp(e.start);
            s->setEndTimestamp(e.end);
            s->setComment(e.name);
            s->setName(e.name);
            list << s;
        }
        group->addSelections(list, false);
    }
    if (laser) {
        for (const QSharedPointer<LaserLogSample>& s : qAsConst(laser->samples))
            data->appendLogSampleToLogSampleList(s);
        data->appendFileToFileList(QSharedPointer<ImportedLaserLogFile>::create(
            laser->start, laser->end, QDir(path), QDateTime::currentDateTime(), laser->samples, 0.0, laser->arrays));
        emit data->logsChanged();
    }
    const double now = double(QDateTime::currentSecsSinceEpoch());
    data->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(now, now, QDir(path), QDateTime::currentDateTime(), 0, QList<QString>()));
    if (!scheme.empty()) {
        auto time = QSharedPointer<OstrelArray>::create(std::move(schemeTime));
        for (SchemeChannel& c : scheme) {
            auto channel = QSharedPointer<TimeSeriesData>::create(c.name, c.type, time, QSharedPointer<OstrelArray>::create(std::move(c.data)));
            data->registerTimeSeries(c.type, channel, false);
        }
    }
    if (!schemeText.isEmpty())
        OvLog().information(schemeText);
    for (const QSharedPointer<OstrelSampleMetaData>& s : qAsConst(samples))
        data->appendSampleToSampleList(s);
    data->calculateTotalBeam();
    emit data->dataChanged();

    emit progress(100);
    emit message(QStringLiteral("Finished"));
    emit finished();
    OvLog().debugWithOrigin(QStringLiteral("%1 ended after %2 ms").arg(origin).arg(clock.elapsed()), origin);
}
