// The last phase of an icpTOF import: samples, laser log, gap points and laser-off removal, and the
// hand-off of the channels and records to the session.

#include "icptofimporter.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "log/log.h"
#include "records/epochtime.h"
#include "records/samplemetadata.h"
#include "sessionmanager.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Seconds. Near 1.7e9 seconds since 1970 neighbouring doubles lie about 2.4e-7 apart, so a step of
// 1e-6 still gives a distinct later time, while 1e-7 would be rounded away.
constexpr double kGapStep = 1e-6;
// With scans, data of this many points or more get a single closing gap point instead of one after
// each scan.
constexpr arma::uword kMostPointsForGaps = 1000000;

// The elements of v at the ascending indices (all below its length).
OstrelArray pick(const OstrelArray& v, const arma::uvec& indices)
{
    return v.elem(indices);
}

// v without the elements at the ascending indices; indices beyond it are ignored.
OstrelArray without(const OstrelArray& v, const arma::uvec& indices)
{
    // One flag per element keeps the work linear however many indices there are, and an index
    // listed twice does no harm.
    std::vector<bool> drop(v.n_elem, false);
    for (arma::uword i : indices)
        if (i < v.n_elem) drop[i] = true;
    std::vector<double> kept;
    kept.reserve(v.n_elem);
    for (arma::uword i = 0; i < v.n_elem; ++i)
        if (!drop[i]) kept.push_back(v[i]);
    return OstrelArray(kept);
}

QDateTime dateTimeOf(double seconds)
{
    return epochtime::toDateTime(seconds);
}

} // namespace

// Works on m_timeStamps and m_channelData in place and changes their lengths together, since value
// i of a channel belongs to time i. The order of steps counts: the laser log is built before gap
// points are added, because it has no records for them, and the laser-off points go afterwards,
// when the gaps already count as laser on. A failure sets m_problem and returns; run() turns that
// into the error message.
void ICPTOFImporter::assembleImport()
{
    DataManager* data = Session().data();
    if (!data) {
        m_problem = QStringLiteral("there is no session to import into");
        return;
    }
    const QFileInfo info(fileName());
    const QString absolutePath = info.absoluteFilePath();
    OstrelArray& t = m_timeStamps;
    // Scan records index points directly and laser records are matched to points one to one, so
    // both are left aside once readPeakData has given each buffer several points.
    const bool scans = m_hasScanData && !m_segmentTimes;

    // Is this file loaded already? Then only its new channels are added ("Import more channels").
    QSharedPointer<ImportedMassSpecFile> existing;
    for (const auto& f : data->importedMassSpecFiles())
        if (f->fileName() == absolutePath) existing = f;

    // 1-2. The laser states, and the points lined up with the laser records.
    OstrelArray s = m_laserArrays.value(QStringLiteral("LaserState"));
    // Indices of the laser-on points before any gap is added. It stays empty without scans, and
    // also when no laser state is above zero; the removals below are then skipped.
    arma::uvec on;
    if (scans) {
        const arma::uword n = m_laserArrays.value(QStringLiteral("X_um")).n_elem;
        if (n != t.n_elem) {
            // Never padded: the shorter of the two decides, the rest is reported and left out.
            const arma::uword common = std::min<arma::uword>(n, t.n_elem);
            m_warnings << QStringLiteral(
                              "The icpTOF file %1 holds %2 laser records for %3 points of data; only the "
                              "first %4 of each were imported.")
                              .arg(fileName())
                              .arg(n)
                              .arg(t.n_elem)
                              .arg(common);
            // The warning quotes the uncut length, so the cut comes after it. With 1000 laser
            // records and 990 points, times, channels and laser arrays all end at 990.
            t.resize(common);
            for (OstrelArray& v : m_channelData)
                v.resize(common);
            for (OstrelArray& v : m_laserArrays)
                if (v.n_elem > common) v.resize(common);
            // s is a copy taken before the cut, so cutting m_laserArrays does not shorten it.
            s.resize(std::min<arma::uword>(s.n_elem, common));
        }
        on = arma::find(s > 0.0);
    }

    // 3. Buffers that were never written (files without scans).
    if (!m_hasScanData && !m_incompleteTimes.is_empty()) {
        // Times and channels must lose the same indices to stay aligned. The indices were found
        // before the times were cut to the number of points, so some may lie beyond the end;
        // without() ignores those.
        t = without(t, m_incompleteTimes);
        for (OstrelArray& v : m_channelData)
            v = without(v, m_incompleteTimes);
    }

    // 4. The file's bounds.
    if (t.is_empty()) {
        m_problem = QStringLiteral("no point of its data has a time");
        return;
    }
    const QDir dir(absolutePath);
    const double start = t[0];
    // The largest time, not the last one, because nothing here requires the times to ascend.
    const double end = t.max();
    emit progress(94);
    emit message(QStringLiteral("Adding sample data..."));

    // 6. Samples, and with scans the laser-log samples and file.
    QList<QSharedPointer<OstrelSampleMetaData>> samples;
    QList<QSharedPointer<LaserLogSample>> laserSamples;
    QSharedPointer<ImportedLaserLogFile> laserFile;
    // Without a sample name from the file, the file name up to its first dot serves: run.01.h5
    // becomes run.
    const QString ownName =
        m_sampleName.isEmpty() ? info.fileName().section(QLatin1Char('.'), 0, 0) : m_sampleName;
    if (!scans) {
        samples << QSharedPointer<OstrelSampleMetaData>::create(ownName, start, end, dir);
    } else {
        // How many reference names the attributes hold. Reference scans take them in turn and
        // start again after the last: with two names, four such scans use 0, 1, 0, 1.
        int referenceNames = 0;
        for (auto it = m_imageAttributes.cbegin(); it != m_imageAttributes.cend(); ++it)
            if (it.key().startsWith(QLatin1String("ReferenceSampleName"))) ++referenceNames;
        qDebug() << "**** GOT RM COUNT = " << referenceNames;
        const OstrelArray x = m_laserArrays.value(QStringLiteral("X_um"));
        const OstrelArray y = m_laserArrays.value(QStringLiteral("Y_um"));
        const auto attribute = [&](const QString& key) { return m_imageAttributes.value(key); };
        int counter = 0;
        int reference = 0;
        const arma::uword total = t.n_elem;
        for (const ScanRecord& record : m_scanRecords) {
            // The test for a negative index comes before the cast, which would turn -1 into a huge
            // unsigned number. A skipped record does not advance counter, so the numbers in the
            // sample names have no holes.
            if (record.firstIndex < 0 || arma::uword(record.firstIndex) >= total) {
                qDebug() << "Had sample offset larger than time array... ??";
                continue;
            }
            const arma::uword first = arma::uword(record.firstIndex);
            // Added in 64 bits because the sum of two 32-bit values can overflow. A record at 100
            // with 50 points gives e = 150 and last = 149; a scan that runs past the data ends at
            // the last point.
            const qint64 e = qint64(record.firstIndex) + qint64(record.pointCount);
            const arma::uword last = e > 0 && arma::uword(e) < total ? arma::uword(e - 1) : total - 1;
            // A record of no points at index 100 gives last = 99; the maximum brings it back to
            // 100, so the end does not precede the start.
            const arma::uword lastIndex = std::max(first, last);
            QString name =
                record.referenceFlag != 0 ? QStringLiteral("Reference %1") : QStringLiteral("Sample %1");
            // The background flag wins over the reference flag. One counter serves all three
            // kinds, so a file can give Background 0, Reference 1, Sample 2.
            if (record.backgroundFlag == 1) name = QStringLiteral("Background %1");
            samples << QSharedPointer<OstrelSampleMetaData>::create(name.arg(counter), t[first], t[lastIndex],
                                                                    dir);

            QString laserName;
            if (record.backgroundFlag == 1) {
                laserName = QStringLiteral("Background");
            } else if (record.referenceFlag == 1) {
                laserName = attribute(QStringLiteral("ReferenceSampleName%1").arg(reference)).toString();
                ++reference;
                // With no reference names at all the index stays 0, the lookup finds nothing and
                // the laser name is empty.
                if (reference >= referenceNames) reference = 0;
            } else {
                laserName = attribute(QStringLiteral("SampleName")).toString();
            }
            auto laser = QSharedPointer<LaserLogSample>::create(laserName, t[first], t[lastIndex], dir);
            laser->setSourceFileName(info.fileName());
            // Positions are set only when the array reaches the last point of the scan; both reads
            // are then in range.
            if (lastIndex < x.n_elem) {
                laser->setStartX(x[first]);
                laser->setEndX(x[lastIndex]);
            }
            if (lastIndex < y.n_elem) {
                laser->setStartY(y[first]);
                laser->setEndY(y[lastIndex]);
            }
            laser->setScanSpeed(attribute(QStringLiteral("Scanspeed")).toDouble());
            laser->setSpotShape(attribute(QStringLiteral("SpotShape")).toString());
            laser->setSpotWidth(attribute(QStringLiteral("SpotSizeX")).toDouble());
            laser->setSpotHeight(attribute(QStringLiteral("SpotSizeY")).toDouble());
            laser->setRepRate(attribute(QStringLiteral("Frequency")).toDouble());
            // Either spelling of the rotation, whichever the file has.
            const QVariant angle = m_imageAttributes.contains(QStringLiteral("SpotRotation (Degrees)"))
                                       ? attribute(QStringLiteral("SpotRotation (Degrees)"))
                                       : attribute(QStringLiteral("SpotRotation (Degree)"));
            // A missing attribute is an invalid QVariant, which converts to 0, so a file with
            // neither spelling gets the angle 0.
            laser->setAngle(angle.toDouble());
            laserSamples << laser;
            ++counter;
        }
        qDebug() << "Checking if we need to remove invalid laser log data...";
        // The times are added to the copied laser arrays here, while t still has one entry per
        // laser record. After step 7 it also holds gap points and would no longer line up.
        QHash<QString, OstrelArray> arrays = m_laserArrays;
        arrays.insert(QStringLiteral("laserLogTime"), t);
        // If the laser was on at no point, everything is kept rather than emptying the log. The
        // test of on.max() leaves alone an array too short for the indices.
        if (!on.is_empty() && on.n_elem != t.n_elem) {
            qDebug() << "Removing invalid data from laser arrays";
            for (OstrelArray& v : arrays)
                if (!v.is_empty() && on.max() < v.n_elem) v = pick(v, on);
        }
        laserFile = QSharedPointer<ImportedLaserLogFile>::create(
            start, end, QDir(absolutePath), QDateTime::currentDateTime(), laserSamples, 0.0, arrays);
    }

    // 7. Gap points: one after the last point of each scan (its time one microsecond later, NaN in the
    // channels, the laser state on), so that scans are not joined. Every point stays where it is, also
    // points between scans and the points of scans out of order; a scan whose end lies outside the data
    // gets no gap.
    if (scans && t.n_elem < kMostPointsForGaps) {
        qDebug() << "Should be doing image data stuff!";
        std::vector<arma::uword> ends;
        for (const ScanRecord& record : m_scanRecords) {
            // Index of the last point, in 64 bits again: 100 + 50 - 1 = 149. Unlike the samples
            // above, a scan that runs past the data is not shortened here but skipped.
            const qint64 last = qint64(record.firstIndex) + qint64(record.pointCount) - 1;
            if (record.firstIndex < 0 || record.pointCount < 1 || last >= qint64(t.n_elem)) {
                qDebug() << "Scan record outside the data:" << record.firstIndex << record.pointCount
                         << record.backgroundFlag << record.referenceFlag << record.reserved
                         << record.scanNumber;
                continue;
            }
            ends.push_back(arma::uword(last));
        }
        // withGaps walks this list once beside the points, so it must ascend without repeats. A
        // repeated end would block it: the walk moves on, the second copy matches no later point,
        // and all following gaps are lost.
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        // Armadillo fills the added elements with zero, so points without a laser state count as
        // laser off.
        if (s.n_elem < t.n_elem) s.resize(t.n_elem);
        // Expects v to be as long as t was when the ends were collected; only then is all of out
        // filled. Six points with the ends 2 and 5 give eight elements, the gaps at 3 and 7.
        const auto withGaps = [&ends](const OstrelArray& v, bool isTime, double gap) {
            OstrelArray out(v.n_elem + ends.size());
            arma::uword o = 0;
            size_t e = 0;
            for (arma::uword i = 0; i < v.n_elem; ++i) {
                out[o++] = v[i];
                if (e < ends.size() && ends[e] == i) {
                    out[o++] = isTime ? v[i] + kGapStep : gap;
                    ++e;
                }
            }
            return out;
        };
        t = withGaps(t, true, 0.0);
        // The gap state is 1 so that step 8, which keeps only states above zero, does not remove
        // the gaps again.
        s = withGaps(s, false, 1.0);
        for (OstrelArray& v : m_channelData)
            v = withGaps(v, false, std::numeric_limits<double>::quiet_NaN());
    } else {
        const auto append = [](OstrelArray& v, double value) {
            v.resize(v.n_elem + 1);
            v[v.n_elem - 1] = value;
        };
        append(t, t[t.n_elem - 1] + kGapStep);
        // An empty s means there are no laser states, and it stays empty; otherwise it must grow
        // along with t, or the length test in step 8 would fail.
        if (!s.is_empty()) append(s, 1.0);
        for (OstrelArray& v : m_channelData)
            append(v, std::numeric_limits<double>::quiet_NaN());
    }

    // 8. Points recorded while the laser was off go.
    qDebug() << "Checking if we need to remove invalid data...";
    if (scans && !on.is_empty() && s.n_elem == t.n_elem) {
        // The search is repeated because the gap points have shifted the indices held in on, which
        // serves above only to tell whether the laser was on at all.
        const arma::uvec keep = arma::find(s > 0.0);
        if (keep.n_elem != t.n_elem) {
            qDebug() << "Removing invalid data";
            t = pick(t, keep);
            for (OstrelArray& v : m_channelData)
                v = pick(v, keep);
        }
    }

    // 9-10.
    const QString machine =
        QSettings().value(QStringLiteral("importMachineName"), QStringLiteral("default")).toString();
    if (machine != QLatin1String("default")) setMachineName(machine);
    // The laser log took its own copy of the arrays and the samples are built, so neither member
    // is needed from here on.
    m_scanRecords.clear();
    m_laserArrays.clear();
    qDebug() << "Adding raw data to input data";

    // 11. The channels: only those with data.
    QStringList channels;
    // These point at the arrays inside m_channelData, which must stay unchanged until the session
    // call below returns.
    QHash<QString, OstrelArray*> pointers;
    for (const QString& name : selectedChannels()) {
        auto it = m_channelData.find(name);
        if (it == m_channelData.end()) continue;
        channels << name;
        pointers.insert(name, &it.value());
    }
    if (channels.isEmpty()) {
        m_problem = QStringLiteral("none of the chosen channels could be read");
        return;
    }
    // The session takes the data before any record is added, so a refusal leaves no sample, laser
    // log or file entry behind. The count passed on includes the gap points.
    if (!data->addRawDataToInputData(QStringLiteral("This sample"), channels, pointers, &t, dateTimeOf(t[0]),
                                     dateTimeOf(t[t.n_elem - 1]), int(t.n_elem), machineName())) {
        m_problem = QStringLiteral("the session refused its data (are they loaded already?)");
        return;
    }

    // 12-13. The records; a file loaded before only lists its new channels.
    qDebug() << "Adding file metadata";
    if (existing) {
        // The samples and laser log built above are dropped in this case; the earlier import of
        // the same path already added its own.
        QList<QString> isotopes = existing->listOfIsotopes();
        for (const QString& name : channels)
            if (!isotopes.contains(name)) isotopes << name;
        existing->setListOfIsotopes(isotopes);
    } else {
        if (laserFile) {
            for (const auto& laser : laserSamples)
                data->appendLogSampleToLogSampleList(laser);
            data->appendFileToFileList(laserFile);
            emit data->logsChanged();
            qDebug() << "Added laser log!!!";
        }
        for (const auto& sample : samples)
            data->appendSampleToSampleList(sample);
        emit progress(98);
        emit message(QStringLiteral("Adding file metadata..."));
        // start and end were taken before gaps and laser-off removal, so they span the data as
        // read, whereas the point count is that of the arrays handed over.
        auto record = QSharedPointer<ImportedMassSpecFile>::create(
            start, end, dir, QDateTime::currentDateTime(), int(t.n_elem), channels);
        QStringList sampleNames;
        // If every scan record was skipped, there are no laser samples, and the record falls back
        // on the name of the whole file.
        if (scans && !laserSamples.isEmpty())
            for (const auto& laser : laserSamples)
                sampleNames << laser->sampleName();
        else
            sampleNames << ownName;
        record->setListOfSamples(sampleNames);
        record->setMachineName(machineName());
        data->appendFileToFileList(record);
    }

    // 14. What the file gave: its scans, one sample each, or the whole file as one sample (a file
    // without scans, or one whose times were spread over segments).
    QString loaded;
    if (!scans)
        loaded = QStringLiteral("Loaded 1 sample from file \"%1\"").arg(fileName());
    else if (samples.size() == 1)
        loaded = QStringLiteral("Loaded 1 scan from file \"%1\"").arg(fileName());
    else
        loaded = QStringLiteral("Loaded %1 scans from file \"%2\"").arg(samples.size()).arg(fileName());
    OvLog().informationWithOrigin(loaded, QStringLiteral("%1, v.%2").arg(metaData().name, metaData().version));
}
