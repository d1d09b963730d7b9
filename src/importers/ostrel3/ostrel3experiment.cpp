/*
 * Turns the folders of an Igor packed experiment into plain vectors, strings and records, moving
 * the times from the 1904 local clock to seconds since 1970. Small lookups at the top fetch waves
 * and variables by name and map row, column and layer to a storage position; the readers below are
 * built on them. The importer first passes firstRecordedTime to timeShift and hands the one
 * resulting shift to the readers of times, so their results stay comparable. No state is kept
 * between calls. Bad data throws, or is reported through an out parameter when only a part is left
 * out.
 */
#include "ostrel3experiment.h"

#include "igor/igorfolder.h"
#include "records/epochtime.h"
#include "records/samplemetadata.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QRegularExpression>

#include <cmath>
#include <map>
#include <stdexcept>

namespace ostrel3experiment {

namespace {

// Free functions have no tr() of their own, so the importer's translation context is named
// explicitly.
QString tr(const char* text)
{
    return QCoreApplication::translate("Ostrel3Importer", text);
}

std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), int(s.size()));
}

// The pointer belongs to the folder and is valid only as long as the folder lives; null means
// there is no wave of that name.
const IgorWave* waveOf(const IgorFolder& folder, const QString& name)
{
    const auto it = folder.waves.find(name.toStdString());
    return it == folder.waves.end() ? nullptr : it->second.get();
}

// A numeric wave of that name gives null too, since the cast fails, so callers cannot tell a wave
// of the wrong kind from an absent one.
const IgorTextWave* textWaveOf(const IgorFolder& folder, const QString& name)
{
    return dynamic_cast<const IgorTextWave*>(waveOf(folder, name));
}

QString stringVariable(const IgorFolder& folder, const char* name)
{
    const auto it = folder.stringVariables.find(name);
    return it == folder.stringVariables.end() ? QString() : text(it->second);
}

// Absence reads as 0, so an experiment without SpotIsSlit is taken to have round spots.
double numericVariable(const IgorFolder& folder, const char* name)
{
    const auto it = folder.numericVariables.find(name);
    return it == folder.numericVariables.end() ? 0.0 : it->second;
}

// All points of a numeric wave in storage order; a text wave with points cannot be one.
arma::vec toVector(const IgorWave* wave, const QString& name)
{
    // Comes before the type tests, so a missing wave and a text wave without points both give an
    // empty vector instead of an error.
    if (!wave || wave->numPoints <= 0) return arma::vec();
    if (const auto* f = dynamic_cast<const IgorFloatWave*>(wave)) {
        // The smaller of the stated and the held count bounds the copy, so a wave that claims more
        // points than it holds is not read past its end.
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
    throw failure(
        tr("Unable to convert IgorNumericWave to OstrelArray (wave %1 holds text, not numbers)").arg(name));
}

qint64 rowsOf(const IgorWave& wave)
{
    return wave.dims[0] > 0 ? wave.dims[0] : wave.numPoints;
}

// Storage index of element (i, j, k), or -1 when it lies outside the wave.
qint64 elementIndex(const IgorWave& wave, qint64 i, qint64 j, qint64 k)
{
    // The row index runs fastest, then the column, then the layer. A wave of 5 rows, no column
    // size and 2 layers has 10 points; element (2, 0, 1) sits at 2 + (0 + 1 * 1) * 5 = 7. Counting
    // at least one column keeps the layer step from collapsing to 0, which would make layer 1 read
    // layer 0.
    const qint64 columns = std::max(wave.dims[1], 1);
    const qint64 index = i + (j + k * columns) * rowsOf(wave);
    return index >= 0 && index < wave.numPoints ? index : -1;
}

// Empty parts are kept: "A;B;" gives A, B and an empty name. Positions must survive because
// readInputs uses them to find a channel's dwell time, so the loops over a list skip empty names
// themselves.
QStringList listOf(const QString& list)
{
    return list.split(QLatin1Char(';'));
}

// The largest value of v at the laser-log points inside [on, off]; NaN values are passed over (NaN
// when there is no other). An empty window, or a point beyond the end of v, is an error.
double windowMaximum(const arma::vec* v, const arma::vec& tau, double on, double off, const QString& sample)
{
    // A wave the experiment lacks is no error; the sample gets NaN.
    if (!v) return std::numeric_limits<double>::quiet_NaN();
    // Kept apart from best so that a window whose values are all NaN returns NaN, while a window
    // without points is refused.
    bool any = false;
    double best = std::numeric_limits<double>::quiet_NaN();
    for (arma::uword j = 0; j < tau.n_elem; ++j) {
        // Both ends belong to the window. The negated form also passes over a NaN laser-log time,
        // for which the comparisons are false.
        if (!(on <= tau[j] && tau[j] <= off)) continue;
        if (j >= v->n_elem)
            throw failure(tr("the laser-log wave of sample %1 ends before its laser-log times").arg(sample));
        any = true;
        const double x = (*v)[j];
        // The isnan(best) test lets the first number replace the starting NaN, against which x >
        // best would stay false. Values NaN, 3, 7 take best through NaN, 3, 7.
        if (!std::isnan(x) && (std::isnan(best) || x > best)) best = x;
    }
    if (!any)
        throw failure(tr("no laser-log point lies between the on and off times of sample %1").arg(sample));
    return best;
}

} // namespace

// In a zone ten hours ahead of universal time the result is 2082844800 + 36000 = 2082880800, so a
// recorded 10:00:00 on 1970-01-01 becomes 0. The zone is that of the computer running the import,
// not one read from the experiment.
double timeShift(double reference)
{
    int offset = QDateTime::currentDateTime().offsetFromUtc();
    // The bound keeps the cast to milliseconds in range: 1e12 s is 1e15 ms, well inside qint64,
    // whereas casting a double beyond that range is undefined.
    if (std::isfinite(reference) && std::abs(reference) < 1e12) {
        // The wall-clock reading of the reference, taken as a local date and time.
        const QDateTime wall =
            QDateTime::fromMSecsSinceEpoch(qint64(std::floor(reference - kIgorEpochOffset)) * 1000, Qt::UTC);
        // The same clock digits are reread as local time, so daylight saving follows the date of
        // the recording, not today's. If the result is invalid, the current offset stands.
        const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
        if (local.isValid()) offset = local.offsetFromUtc();
    }
    return kIgorEpochOffset + double(offset);
}

// Works in place from front to back. For NaN, NaN, 5 both gaps search forward to the 5 and become
// 4.999999, so neither lands after the time it was taken from. An empty vector passes through
// unchanged.
void repairMissingTimes(arma::vec& time)
{
    const qint64 n = qint64(time.n_elem);
    for (qint64 k = 0; k < n; ++k) {
        if (!std::isnan(time[arma::uword(k)])) continue;
        if (k == n - 1) {
            for (qint64 j = k - 1; j >= 0; --j) {
                if (!std::isnan(time[arma::uword(j)])) {
                    // Near 1.7e9 seconds a double still resolves about 2.4e-7 s, so the
                    // microsecond is not lost in rounding.
                    time[arma::uword(k)] = time[arma::uword(j)] + 1e-6;
                    break;
                }
            }
        } else {
            for (qint64 j = k + 1; j < n; ++j) {
                if (!std::isnan(time[arma::uword(j)])) {
                    time[arma::uword(k)] = time[arma::uword(j)] - 1e-6;
                    break;
                }
            }
        }
    }
}

// Reads the unshifted waves, because timeShift needs this result before there is a shift. List
// order decides, not the earliest time; a channel without a finite time hands over to the next. A
// time wave that holds text throws from toVector.
double firstRecordedTime(const IgorFolder& input)
{
    for (const QString& n : listOf(stringVariable(input, "GlobalListOfInputChannels"))) {
        if (n.isEmpty() || n == QLatin1String("TotalBeam") || !waveOf(input, n)) continue;
        const QString timeName = n + QStringLiteral("_time");
        for (double x : toVector(waveOf(input, timeName), timeName))
            if (std::isfinite(x)) return x;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// A listed name needs both its data wave and its _time wave, or it is passed over silently. Values
// and times are paired by position, so unequal lengths throw.
std::vector<InputChannel> readInputs(const IgorFolder& input, double shift,
                                     const std::function<void(double)>& progress, QStringList& untimed)
{
    const QStringList names = listOf(stringVariable(input, "GlobalListOfInputChannels"));
    arma::vec dwell;
    // Dwell times are an extra: text in their place leaves the vector empty and the channels at
    // NaN instead of stopping the import. A missing wave gives an empty vector without an
    // exception.
    try {
        dwell = toVector(waveOf(input, QStringLiteral("Dwellspans")), QStringLiteral("Dwellspans"));
    } catch (const std::exception&) {
        qDebug("Couldn't read dwell times from ostrel 3 file.");
    }

    // Not anchored, so the leftmost match wins: Pb206 gives Pb and 206, U238_O16 gives U and 238.
    static const QRegularExpression elementMass(QStringLiteral("([A-Za-z]{1,3})(\\d{1,3})"));
    std::vector<InputChannel> inputs;
    QStringList seen;
    const int totalBeamAt = names.indexOf(QStringLiteral("TotalBeam"));
    for (int p = 0; p < names.size(); ++p) {
        const QString& n = names.at(p);
        if (n.isEmpty() || n == QLatin1String("TotalBeam") || seen.contains(n)) continue;
        const QString timeName = n + QStringLiteral("_time");
        const IgorWave* d = waveOf(input, n);
        const IgorWave* t = waveOf(input, timeName);
        if (!d || !t) continue;
        InputChannel c;
        c.name = n;
        c.data = toVector(d, n);
        // NaN less the shift is still NaN, so the gaps survive for the repair below.
        c.time = toVector(t, timeName) - shift;
        if (c.data.n_elem != c.time.n_elem)
            throw failure(
                tr("the channel %1 has %2 values for %3 times").arg(n).arg(c.data.n_elem).arg(c.time.n_elem));
        repairMissingTimes(c.time);
        // A time wave of NaN only has no time to lend its points: the channel cannot be placed.
        if (!c.time.is_empty() && std::isnan(c.time[0])) {
            // Testing the first point is enough: the repair fills it from any later time, so it
            // stays NaN only when no point had one.
            untimed << n;
            continue;
        }
        const QRegularExpressionMatch m = elementMass.match(n);
        if (m.hasMatch()) {
            c.element = m.captured(1);
            c.mass = m.captured(2);
        }
        // "Dwellspans" holds the channels' dwell times without the total beam's, wherever it stands.
        const int at = p - (totalBeamAt >= 0 && totalBeamAt < p ? 1 : 0);
        // For TotalBeam;U238;Pb206 the positions 1 and 2 become 0 and 1; for U238;Pb206;TotalBeam
        // they stay 0 and 1. Channels skipped above still take up their place. A wave that is too
        // short leaves the dwell time at NaN.
        if (at >= 0 && arma::uword(at) < dwell.n_elem) c.dwell = dwell[arma::uword(at)];
        seen << n;
        inputs.push_back(std::move(c));
        progress(double(float(p) / float(names.size())));
    }
    return inputs;
}

// Selections start at row 1. Layer 0 of the m_ wave holds the middle and layer 1 the half width;
// the name comes from layer 1 of the matching t_ wave. A wave with row 0 alone gives an empty
// group and needs no t_ wave, because the labels are tested inside the loop.
std::vector<Group> readGroups(const IgorFolder& integration, double shift,
                              const QStringList& referenceMaterials,
                              const std::function<void(double, const QString&)>& progress,
                              QStringList& withoutWidths)
{
    std::vector<Group> groups;
    const size_t waves = std::max<size_t>(1, integration.waves.size());
    for (const auto& [waveName, wave] : integration.waves) {
        if (waveName.compare(0, 2, "m_") != 0) continue;
        Group g;
        g.name = text(waveName.substr(2));
        // Tested first, so a name containing Baseline gives type 1 even when it is also a
        // reference material.
        if (g.name.contains(QLatin1String("Baseline")))
            g.type = 1;
        else if (referenceMaterials.contains(g.name))
            g.type = 2;
        const IgorWave& m = *wave;
        const IgorTextWave* labels = textWaveOf(integration, QStringLiteral("t_") + g.name);
        const arma::vec values = toVector(&m, text(waveName));
        // The half widths are the wave's second layer: a wave without it gives no selections.
        bool widths = true;
        // The whole wave is checked before a selection is built, so it is left out entirely or not
        // at all. With 5 rows and only 5 points, the half width of row 1 would be at 1 + 1 * 5 =
        // 6, outside the wave.
        for (qint64 i = 1; i < rowsOf(m) && widths; ++i) {
            const qint64 mid = elementIndex(m, i, 0, 0), half = elementIndex(m, i, 0, 1);
            widths = mid >= 0 && half >= 0 && arma::uword(mid) < values.n_elem && arma::uword(half) < values.n_elem;
        }
        if (!widths) {
            withoutWidths << text(waveName);
            continue;
        }
        for (qint64 i = 1; i < rowsOf(m); ++i) {
            const qint64 mid = elementIndex(m, i, 0, 0), half = elementIndex(m, i, 0, 1);
            if (!labels)
                throw failure(
                    tr("the selection group %1 has no wave t_%1 with its selection names").arg(g.name));
            const qint64 label = elementIndex(*labels, i, 0, 1);
            if (label < 0 || size_t(label) >= labels->strings.size())
                throw failure(tr("the wave t_%1 has no name for selection %2").arg(g.name).arg(i));
            const double c = values[arma::uword(mid)], w = values[arma::uword(half)];
            // A middle of 100 s and a half width of 5 s give 95 and 105 before the shift.
            const double from = c - w - shift, to = c + w - shift;
            if (!epochtime::isDate(from) || !epochtime::isDate(to))
                throw failure(tr("the selection in row %1 of the group %2 starts or ends at no time of the years "
                                 "1 to 9999 (middle %3 s, half width %4 s)")
                                  .arg(i)
                                  .arg(g.name)
                                  .arg(c)
                                  .arg(w));
            g.selections.push_back({from, to, text(labels->strings[size_t(label)])});
        }
        groups.push_back(std::move(g));
        // g has been moved from, so the name comes from the stored group. The share is measured
        // against all waves of the folder, t_ waves included, and stays below 1.
        progress(double(float(groups.size() - 1) / float(waves)), groups.back().name);
    }
    return groups;
}

// Samples and arrays gather in a local record that is moved to log at the very end, so an
// exception leaves the caller's log as it was. Window searches compare the unshifted on, off and
// laser-log times with each other; the shift is applied to what is stored.
bool readLaserLog(const IgorFolder& ll, double shift, const QString& experimentPath, LaserLog& log)
{
    const IgorWave* onWave = waveOf(ll, QStringLiteral("LaserOn_Times"));
    if (!onWave) return false;
    const IgorTextWave* sampleNames = textWaveOf(ll, QStringLiteral("SampleNames_Extract"));
    if (!sampleNames) throw failure(tr("the laser log has no text wave SampleNames_Extract"));
    if (!waveOf(ll, QStringLiteral("LaserOff_Times")) || !waveOf(ll, QStringLiteral("LL_TimeSquare")))
        throw failure(tr("the laser log lacks LaserOff_Times or LL_TimeSquare"));
    const arma::vec on = toVector(onWave, QStringLiteral("LaserOn_Times"));
    const arma::vec off =
        toVector(waveOf(ll, QStringLiteral("LaserOff_Times")), QStringLiteral("LaserOff_Times"));
    const arma::vec tau =
        toVector(waveOf(ll, QStringLiteral("LL_TimeSquare")), QStringLiteral("LL_TimeSquare"));
    const size_t n = sampleNames->strings.size();
    // The names set the number of samples: spare on or off times are ignored, while missing ones
    // would be read past the end below.
    if (on.n_elem < n || off.n_elem < n)
        throw failure(tr("the laser log names %1 samples but has on and off times for %2")
                          .arg(n)
                          .arg(std::min(on.n_elem, off.n_elem)));
    // Must come before tau.min() and tau.max(), which Armadillo refuses for an empty vector.
    if (tau.is_empty()) throw failure(tr("the laser log has no laser-log times"));
    for (size_t i = 0; i < n; ++i)
        if (!epochtime::isDate(on[i] - shift) || !epochtime::isDate(off[i] - shift))
            throw failure(tr("the laser-log sample %1 starts or ends at no time of the years 1 to 9999")
                              .arg(text(sampleNames->strings[i])));
    if (!epochtime::isDate(tau.min() - shift) || !epochtime::isDate(tau.max() - shift))
        throw failure(tr("the laser-log times reach beyond the years 1 to 9999"));
    std::map<QString, arma::vec> optional;
    for (const char* name : {"LaserState_OnOff", "SpotSize_um", "ScanSpeed_um/s", "LaserRepRate", "X_um",
                             "Y_um", "SpotAngle_deg"}) {
        const QString key = QString::fromLatin1(name);
        // An absent wave stays out of the map and find gives null for it: windowMaximum turns that
        // into NaN, and array adds no entry. A text wave with points throws and ends the reading
        // of the laser log.
        if (const IgorWave* w = waveOf(ll, key)) optional[key] = toVector(w, key);
    }
    auto find = [&optional](const char* name) -> const arma::vec* {
        const auto it = optional.find(QString::fromLatin1(name));
        return it == optional.end() ? nullptr : &it->second;
    };
    const bool isSlit = numericVariable(ll, "SpotIsSlit") != 0.0; // NaN counts as a slit
    const double slitWidth = isSlit ? numericVariable(ll, "SlitWidth") : 0.0;
    const double slitHeight = isSlit ? numericVariable(ll, "SlitHeight") : 0.0;
    LaserLog read;
    for (size_t i = 0; i < n; ++i) {
        const QString name = text(sampleNames->strings[i]);
        auto s =
            QSharedPointer<LaserLogSample>::create(name, on[i] - shift, off[i] - shift, QDir(experimentPath));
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
        read.samples << s;
    }
    const arma::uword points = tau.n_elem;
    auto array = [&](const char* arrayName, const arma::vec* v) {
        if (!v) return;
        // The arrays are matched to laserLogTime point by point, so another length is refused.
        if (v->n_elem != points)
            throw failure(tr("the laser-log wave for %1 has %2 points for %3 laser-log times")
                              .arg(QString::fromLatin1(arrayName))
                              .arg(v->n_elem)
                              .arg(points));
        read.arrays.insert(QString::fromLatin1(arrayName), *v);
    };
    read.arrays.insert(QStringLiteral("laserLogTime"), tau - shift);
    array("LaserState", find("LaserState_OnOff"));
    array("X_um", find("X_um"));
    array("Y_um", find("Y_um"));
    array("SpotAngle_deg", find("SpotAngle_deg"));
    array("SpotHeight_um", find("SpotSize_um"));
    array("SpotWidth_um", find("SpotSize_um"));
    read.arrays.insert(QStringLiteral("SpotShape"), arma::vec(points, arma::fill::value(isSlit ? 1.0 : 0.0)));
    read.arrays.insert(QStringLiteral("Z_um"), arma::vec(points, arma::fill::zeros));
    read.start = tau.min() - shift;
    read.end = tau.max() - shift;
    log = std::move(read);
    return true;
}

// The channels share one time axis, hence the length test. time is already filled when a channel
// throws, so it means something only together with the returned channels.
std::vector<SchemeChannel> readSchemeChannels(const IgorFolder& output, double shift, arma::vec& time)
{
    const QString current = stringVariable(output, "S_currentDRS");
    const IgorFolder& folder = output[current.toStdString()];
    const IgorWave* index = waveOf(folder, QStringLiteral("Index_Time"));
    if (!index) throw failure(tr("the scheme %1 has no wave Index_Time").arg(current));
    time = toVector(index, QStringLiteral("Index_Time")) - shift;
    repairMissingTimes(time);
    std::vector<SchemeChannel> channels;
    for (const auto& [list, type] :
         {std::make_pair("ListOfIntermediateChannels", 2), std::make_pair("ListOfOutputChannels", 4)}) {
        for (const QString& name : listOf(stringVariable(output, list))) {
            const IgorWave* w = name.isEmpty() ? nullptr : waveOf(folder, name);
            if (!w) continue;
            SchemeChannel c{name, type, toVector(w, name)};
            if (c.data.n_elem != time.n_elem)
                throw failure(tr("the channel %1 has %2 values for %3 times")
                                  .arg(name)
                                  .arg(c.data.n_elem)
                                  .arg(time.n_elem));
            channels.push_back(std::move(c));
        }
    }
    return channels;
}

// The map sorts numbers and strings together by name; a string with the name of a number replaces
// it, being inserted later. QString::number gives six significant digits, so 0.123456789 shows as
// 0.123457.
QString schemeSettingsText(const IgorFolder& output)
{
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
    // The two-string form of arg substitutes in one pass, so a value that itself contains %1 or %2
    // is left as it is.
    return tr("ostrel 3 DRS settings for %1: %2").arg(current, list);
}

// unreadable is only counted up here, so the caller must set it to 0 first.
QList<QSharedPointer<OstrelSampleMetaData>> readSamples(const IgorFolder& metadata, double shift,
                                                        const QString& experimentPath, int& unreadable)
{
    const IgorTextWave* z = textWaveOf(metadata, QStringLiteral("MetadataWave_3D"));
    if (!z) throw failure(tr("the folder metadata has no text wave MetadataWave_3D"));
    QList<QSharedPointer<OstrelSampleMetaData>> samples;
    for (qint64 i = 1; i < rowsOf(*z); ++i) {
        // The three cells lie in layer 1: name in column 6, start in column 0, end in column 3.
        // With 4 rows and 10 columns the name of row 1 is at 1 + (6 + 1 * 10) * 4 = 65.
        const qint64 ni = elementIndex(*z, i, 6, 1), si = elementIndex(*z, i, 0, 1),
                     ei = elementIndex(*z, i, 3, 1);
        // A cell outside the wave refuses all samples, whereas unreadable text costs only its own
        // row.
        if (ni < 0 || si < 0 || ei < 0 || size_t(std::max({ni, si, ei})) >= z->strings.size())
            throw failure(tr("MetadataWave_3D has no sample name, start or end for row %1").arg(i));
        bool okStart = false, okEnd = false;
        const double start = text(z->strings[size_t(si)]).toDouble(&okStart);
        const double end = text(z->strings[size_t(ei)]).toDouble(&okEnd);
        // A start or end that is no number is no time of 1904, nor is one beyond the years 1 to 9999:
        // the row is left out.
        if (!okStart || !okEnd || !epochtime::isDate(start - shift) || !epochtime::isDate(end - shift)) {
            ++unreadable;
            continue;
        }
        samples << QSharedPointer<OstrelSampleMetaData>::create(text(z->strings[size_t(ni)]), start - shift,
                                                                end - shift, QDir(experimentPath));
    }
    return samples;
}

} // namespace ostrel3experiment
