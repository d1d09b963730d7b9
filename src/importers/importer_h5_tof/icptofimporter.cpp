/*
 * Reads an icpTOF HDF5 file into times and per-channel arrays, which assembleImport() then shapes
 * and hands to the session. run() drives the import in a fixed order: metadata, channel names,
 * buffer times, peak data, assembly; each step leaves its results in members that later steps use.
 * The reading steps catch their own errors: one the import cannot survive goes into m_problem,
 * which stops the steps after it, while lesser ones become warnings or log lines. The position of
 * a name in m_channelNames is also the position of its peak in the data, and the chosen channels
 * come from the settings, with all channels as the fallback.
 */
#include "icptofimporter.h"

#include "hdf5/h5file.h"
#include "hdf5/h5parts.h"
#include "io/importerframe.h"
#include "io/importtable.h"
#include "log/log.h"
#include "records/epochtime.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Holds the list of chosen channel names; an empty or missing entry means every channel of the
// file.
const QString kChannelsKey = QStringLiteral("icpTOF/Channels");

// The channel name of a peak label; recognised is false when no rule applies (the label is kept).
QString cleanLabel(const QString& label, bool* recognised)
{
    // The rules are tried in this order and the first match wins. BKG and Ar2+ may stand anywhere
    // in the label, the others must start it. The doubly charged rule has to precede the singly
    // charged one, whose pattern also matches the start of such a label: [138Ba]++ would become
    // Ba138 instead of Ba138++. Further examples: [75As]+ gives As75, and Ar+ gives Ar.
    static const QRegularExpression background(QStringLiteral("BKG"));
    static const QRegularExpression argonDimer(QStringLiteral("Ar2\\+"));
    static const QRegularExpression doubly(QStringLiteral("^\\[(\\d+)([A-Za-z]+)\\]\\+{2}"));
    static const QRegularExpression singly(QStringLiteral("^\\[(\\d+)([A-Za-z]+)\\]\\+"));
    static const QRegularExpression ion(QStringLiteral("^([A-Za-z]+)\\+"));
    *recognised = true;
    if (background.match(label).hasMatch()) return QStringLiteral("BKG");
    if (argonDimer.match(label).hasMatch()) return QStringLiteral("Ar2+");
    QRegularExpressionMatch m = doubly.match(label);
    if (m.hasMatch()) return m.captured(2) + m.captured(1) + QStringLiteral("++");
    m = singly.match(label);
    if (m.hasMatch()) return m.captured(2) + m.captured(1);
    m = ion.match(label);
    if (m.hasMatch()) return m.captured(1);
    *recognised = false;
    return label;
}

// A value of the file as a 32-bit integer, truncated toward zero; throws for what is none.
qint32 toInt32(double value, const QString& what)
{
    // Tested before the cast, because converting a double outside the range of the integer is
    // undefined in C++. The limits are one wider than the type since the fraction is dropped:
    // 2147483647.9 passes and becomes 2147483647, while 2147483648 is refused, as are NaN and
    // infinities.
    if (!std::isfinite(value) || value <= double(std::numeric_limits<qint32>::min()) - 1.0 ||
        value >= double(std::numeric_limits<qint32>::max()) + 1.0)
        throw std::runtime_error(
            QStringLiteral("%1 holds %2, which is no 32-bit integer").arg(what).arg(value).toStdString());
    return qint32(value);
}

// Going through a double loses nothing, as a double holds every 32-bit integer exactly. An
// attribute with a fraction is truncated, and one out of range throws with its name in the
// message.
qint32 intAttribute(const H5Group& group, const QString& name)
{
    return toInt32(group.numberAttribute(name), QStringLiteral("the attribute %1").arg(name));
}

// The group of the scan and spot tables.
H5Group imageGroup(const H5File& file)
{
    // ImageData wins when the file has it; otherwise the tables are looked for under
    // SpotAnalysisData. Scan table, spot table and image attributes all go through this choice, so
    // they come from the same group.
    const H5Group root = file.root();
    return root.group(root.memberNames().contains(QStringLiteral("ImageData"))
                          ? QStringLiteral("ImageData")
                          : QStringLiteral("SpotAnalysisData"));
}

// Bytes of memory the import may use: what the system has available (a test may name a limit in
// OSTREL_ICPTOF_MEMORY_LIMIT), less a fifth kept for everything else.
quint64 memoryAllowance()
{
    bool ok = false;
    // A limit that parses as a number is used whole, without taking off the fifth. An unset or
    // unreadable variable leaves ok false and the system is asked instead.
    const quint64 given = qEnvironmentVariable("OSTREL_ICPTOF_MEMORY_LIMIT").toULongLong(&ok);
    if (ok) return given;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : meminfo.readAll().split('\n')) {
            if (!line.startsWith("MemAvailable:")) continue;
            // The prefix is 13 characters long and the value is in KiB. A line with 8000000 kB
            // gives 8192000000 bytes, of which four fifths, 6553600000, may be used.
            const quint64 kib = line.mid(13).trimmed().split(' ').value(0).toULongLong(&ok);
            if (ok) return kib * 1024 / 5 * 4;
        }
    }
    // Without a readable /proc/meminfo, as on systems other than Linux, 8 GiB is assumed.
    return quint64(8) << 30;
}

} // namespace

ICPTOFImporter::ICPTOFImporter()
    : ShippedImporter({QStringLiteral("ICPTOFImporter"), QStringLiteral("Imports hdf5 icpTOF data"),
                       QStringLiteral("1.0"), QStringLiteral("icpTOF Importer"), QStringLiteral("icpTOF"),
                       QStringLiteral(".h5")})
{
}

ICPTOFImporter::~ICPTOFImporter() = default;

bool ICPTOFImporter::correctFormat()
{
    // The cheap test of the name comes first, so other files are not opened at all. It is
    // case-sensitive: a name ending in .H5 is turned down.
    if (!fileName().endsWith(QLatin1String(".h5"))) return false;
    try {
        if (!H5File::isHdf5(fileName())) return false;
        const H5File file(fileName(), H5File::ReadOnly);
        // The data set itself is not used; what counts is whether getting it throws, which the
        // handler below turns into false. The file is opened in a local object, so m_file is left
        // untouched.
        file.root().dataSet(QStringLiteral("PeakData/PeakTable"));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QStringList ICPTOFImporter::selectedChannels() const
{
    // The stored choice may name channels that this file lacks. readPeakData warns of them and
    // assembleImport skips them, so a caller must not take every name returned here as present.
    QStringList chosen = QSettings().value(kChannelsKey).toStringList();
    if (chosen.isEmpty())
        for (const QString& name : m_channelNames)
            chosen << name;
    // A name listed twice (three background peaks are all "BKG") is one channel.
    chosen.removeDuplicates();
    return chosen;
}

// The names as cleaned and made unique by readLabels, in peak order; the list is empty until that
// has run.
QStringList ICPTOFImporter::allLabels() const
{
    QStringList labels;
    for (const QString& name : m_channelNames)
        labels << name;
    return labels;
}

void ICPTOFImporter::openFile()
{
    // Tested first so that another kind of file gets a plain message. The exceptions of this
    // method are not caught here; during an import the handler in run() receives them.
    if (!H5File::isHdf5(fileName()))
        throw std::runtime_error(QStringLiteral("the file is not an HDF5 file").toStdString());
    m_file = std::make_shared<H5File>(fileName(), H5File::ReadOnly);
}

void ICPTOFImporter::readLabels()
{
    // Lets the channel names be read before an import has opened the file. This stands outside the
    // try block, so a file that cannot be opened throws to the caller instead of setting
    // m_problem.
    if (!m_file) openFile();
    qDebug() << Q_FUNC_INFO;
    try {
        const H5DataSet table = m_file->root().dataSet(QStringLiteral("PeakData/PeakTable"));
        const std::vector<h5parts::Column> columns = h5parts::readCompound(
            table, {{QStringLiteral("label"), h5parts::Member::Text, 64},
                    {QStringLiteral("mass"), h5parts::Member::Float32, 0},
                    {QStringLiteral("lower integration limit"), h5parts::Member::Float32, 0},
                    {QStringLiteral("upper integration limit"), h5parts::Member::Float32, 0}});
        const QString origin = QString::fromLatin1(Q_FUNC_INFO);
        // Every peak is a channel of its own: a name met again (three background peaks all clean up to
        // "BKG") is given a letter, BKG, BKG_a, BKG_b, and the import says so.
        NameRegister names;
        // Each label must add exactly one name, whether recognised or not, because the position in
        // m_channelNames later selects the peak in the data. Leaving one out would shift every
        // channel after it. The label is the first member requested above, hence columns.front().
        for (const QByteArray& bytes : columns.front().texts) {
            const QString label = QString::fromLatin1(bytes);
            bool recognised = true;
            const QString cleaned = cleanLabel(label, &recognised);
            const QString name = names.claim(cleaned, NameRegister::withLetter);
            m_channelNames.push_back(name);
            // Kept apart from m_warnings because the names may be read before the import starts;
            // run() puts these notices in front of the others.
            if (name != cleaned) m_renamed << NameRegister::duplicateWarning(cleaned, name);
            if (!recognised) {
                const QString notice =
                    QStringLiteral("Could not clean up the channel \"%1\". It has still been "
                                   "imported, but may cause issues in when you run a DRS.")
                        .arg(label);
                OvLog().informationWithOrigin(notice, origin);
                qDebug() << notice;
            }
        }
        // An empty table is fatal: run() tests m_problem before it goes on to the times.
        if (m_channelNames.empty()) m_problem = QStringLiteral("its peak table lists no peaks");
    } catch (const std::exception& e) {
        qDebug() << e.what();
        m_problem = QStringLiteral("its peak table could not be read (%1)").arg(QString::fromUtf8(e.what()));
    }
}

void ICPTOFImporter::readMetaData()
{
    qDebug() << Q_FUNC_INFO;
    const H5Group root = m_file->root();
    // Each part below has its own try block, so a missing one does not keep the next from being
    // read. None of them sets m_problem: the import goes on with what was found.
    try {
        m_sampleName = QString::fromLatin1(h5parts::attributeBytes(root, QStringLiteral("Sample name")));
        qDebug() << "Got attribute '/Sample name' = " << m_sampleName;
    } catch (const std::exception& e) {
        qDebug() << "Could not read attribute '/Sample name'" << e.what();
    }
    try {
        m_nbrBlocks = intAttribute(root, QStringLiteral("NbrBlocks"));
        m_nbrMemories = intAttribute(root, QStringLiteral("NbrMemories"));
        m_nbrSegments = intAttribute(root, QStringLiteral("NbrSegments"));
        m_nbrWaveforms = intAttribute(root, QStringLiteral("NbrWaveforms"));
        // The five values are read in sequence, so the first one missing also leaves the following
        // ones at their earlier values. The period and the waveform count also serve to spread
        // segment times in readPeakData.
        m_tofPeriod = intAttribute(root.group(QStringLiteral("TimingData")), QStringLiteral("TofPeriod"));
    } catch (const std::exception& e) {
        qDebug() << "Could not read timing data attributes required for converting to cps: " << e.what();
        m_warnings << QStringLiteral(
                          "Could not read timing data attributes required for converting to cps: %1")
                          .arg(QString::fromUtf8(e.what()));
    }
    try {
        // A file without this attribute is ordinary, so its absence is only logged. run() treats
        // the data as optimised only for the value 1.
        m_optimized = intAttribute(root, QStringLiteral("OstrelOptimized"));
    } catch (const std::exception& e) {
        qDebug() << e.what();
    }

    qDebug() << "Trying to read ImageData/ScanData/Data...";
    try {
        const H5DataSet scans = imageGroup(*m_file).dataSet(QStringLiteral("ScanData/Data"));
        const QVector<quint64> dims = scans.dimensions();
        if (dims.size() < 2) throw std::runtime_error("the scan table has fewer than two dimensions");
        const quint64 rows = dims[0];
        // Values per row, from the total: 10 rows with 80 values give 8. The maximum avoids
        // dividing by zero for an empty table, which is accepted and gives an empty list of scans.
        const quint64 perRow = scans.elementCount() / std::max<quint64>(rows, 1);
        if (rows > 0 && perRow < 6)
            throw std::runtime_error(
                QStringLiteral("the scan table holds %1 values a row, not six").arg(perRow).toStdString());
        qDebug() << "Got number of scan data" << rows;
        std::vector<double> values;
        scans.read(values);
        qDebug() << "Done reading in scan data matrix. Converting to scan data list...";
        QList<ScanRecord> records;
        for (quint64 r = 0; r < rows; ++r) {
            // The stride is the real row length, so a table with more than six values a row is
            // read correctly and the extra ones are passed over.
            const double* row = values.data() + r * perRow;
            const QString what = QStringLiteral("row %1 of the scan table").arg(r);
            ScanRecord record;
            record.scanNumber = toInt32(row[0], what);
            record.referenceFlag = toInt32(row[1], what);
            record.backgroundFlag = toInt32(row[2], what);
            record.firstIndex = toInt32(row[3], what);
            record.pointCount = toInt32(row[4], what);
            record.reserved = toInt32(row[5], what);
            records << record;
        }
        // Stored only once every row has been converted, so a bad value in the middle leaves no
        // partial list behind.
        m_scanRecords = records;
        m_hasScanData = true;
    } catch (const std::exception& e) {
        qDebug() << "Problem reading ImageData/ScanData/Data: " << e.what();
    }

    qDebug() << "Trying to read ImageData/SpotData/Data...";
    try {
        const H5Group image = imageGroup(*m_file);
        const H5DataSet spots = image.dataSet(QStringLiteral("SpotData/Data"));
        const QVector<quint64> dims = spots.dimensions();
        if (dims.size() < 2) throw std::runtime_error("the spot table has fewer than two dimensions");
        const quint64 count = dims[0];
        // For an empty table this is 0, which the checks below refuse; the file is then imported
        // as one without scans.
        const quint64 perSpot = spots.elementCount() / std::max<quint64>(count, 1);
        // An optimised file may hold more than six values a spot, any other must hold exactly six.
        // The second check sets the lower limit for both.
        if (m_optimized == 0 && perSpot != 6)
            throw std::runtime_error(
                QStringLiteral("the spot table holds %1 values a spot, not six").arg(perSpot).toStdString());
        if (perSpot < 6)
            throw std::runtime_error(QStringLiteral("the spot table holds %1 values a spot, fewer than six")
                                         .arg(perSpot)
                                         .toStdString());
        std::vector<double> values;
        spots.read(values);
        qDebug() << "Done reading in spot data matrix.";

        QMap<QString, QVariant> attributes;
        QStringList names = image.attributeNames();
        names.sort();
        for (const QString& name : names) {
            switch (image.attributeType(name)) {
            case H5StoredType::Float64:
                attributes.insert(name, image.numberAttribute(name));
                break;
            case H5StoredType::Int32:
                attributes.insert(name, intAttribute(image, name));
                break;
            case H5StoredType::VariableUtf8Text:
            case H5StoredType::OtherText:
            case H5StoredType::Other:
                attributes.insert(name, QString::fromLatin1(h5parts::attributeBytes(image, name)));
                break;
            default:
                // Numbers of other widths are numbers too.
                attributes.insert(name, image.numberAttribute(name));
                break;
            }
        }
        // Set before the arrays are built, because number() and the spot shape below read from
        // this member.
        m_imageAttributes = attributes;

        qDebug() << "Creating laser arrays";
        // The order is that of the columns in the table. With six values a spot, X_um (column 1)
        // of spot 2 is values[2 * 6 + 1], element 13.
        const char* columns[] = {"LaserState", "X_um", "Y_um", "Z_um", "WI", "BI"};
        QHash<QString, OstrelArray> arrays;
        for (int c = 0; c < 6; ++c) {
            OstrelArray column(count);
            for (quint64 j = 0; j < count; ++j)
                column[j] = values[j * perSpot + quint64(c)];
            arrays.insert(QLatin1String(columns[c]), column);
        }
        const auto number = [&](const char* key) {
            return m_imageAttributes.value(QLatin1String(key)).toDouble();
        };
        // Repeats one attribute for every spot, which gives these arrays the length of the
        // measured columns, so that assembleImport can cut and filter all of them by the same
        // indices.
        const auto constant = [&](double v) { return OstrelArray(count, arma::fill::value(v)); };
        arrays.insert(QStringLiteral("SpotHeight_um"), constant(2.0 * number("SpotSizeX")));
        arrays.insert(QStringLiteral("SpotWidth_um"), constant(2.0 * number("SpotSizeY")));
        // The shape is stored as a number: 0 for CIRCLE, 1 for any other text and also when the
        // attribute is missing.
        arrays.insert(QStringLiteral("SpotShape"),
                      constant(m_imageAttributes.value(QStringLiteral("SpotShape")).toString() ==
                                       QLatin1String("CIRCLE")
                                   ? 0.0
                                   : 1.0));
        arrays.insert(QStringLiteral("SpotAngle_deg"), constant(number("SpotRotation (Degree)")));
        arrays.insert(QStringLiteral("LaserRepRate"), constant(number("Frequency")));
        m_laserArrays = arrays;
    } catch (const std::exception& e) {
        qDebug() << "Problem reading ImageData: " << e.what();
        // Scans need the laser arrays too, so a failure here withdraws the scan table read above,
        // and the whole file becomes one sample.
        m_hasScanData = false;
    }
}

void ICPTOFImporter::readTimeStamps()
{
    qDebug() << Q_FUNC_INFO;
    try {
        const H5Group root = m_file->root();
        // The columns come back in the order requested, so front() is the timestamp, and its first
        // entry is taken as the start of the acquisition.
        const std::vector<h5parts::Column> log =
            h5parts::readCompound(root.dataSet(QStringLiteral("AcquisitionLog/Log")),
                                  {{QStringLiteral("timestamp"), h5parts::Member::UInt64, 0},
                                   {QStringLiteral("timestring"), h5parts::Member::Text, 20},
                                   {QStringLiteral("logtext"), h5parts::Member::Text, 256}});
        if (log.front().integers.empty()) throw std::runtime_error("the acquisition log has no entries");
        // 100-ns ticks since 1601-01-01 UTC, to whole seconds since 1970.
        const double start = double(qint64(log.front().integers.front() / 10000000ull) - 11644473600ll);

        const H5DataSet times = root.dataSet(QStringLiteral("TimingData/BufTimes"));
        if (times.dimensions().size() < 2)
            throw std::runtime_error("the buffer times have fewer than two dimensions");
        std::vector<double> b;
        times.read(b);
        if (b.empty()) throw std::runtime_error("there are no buffer times");
        // NaN equals nothing, not even itself, so with NaN in front the comparison below could not
        // find any unwritten buffer.
        if (std::isnan(b.front())) throw std::runtime_error("the first buffer time is not a number");
        std::vector<arma::uword> incomplete;
        // A later buffer with the same time as the first counts as not written: the times 0, 0.5,
        // 1, 0, 0 give the indices 3 and 4. They are only noted here; assembleImport removes them
        // from a file without scans.
        for (size_t i = 1; i < b.size(); ++i)
            if (b[i] == b.front()) incomplete.push_back(i);
        m_incompleteTimes = arma::uvec(incomplete);
        qDebug() << "Incomplete times: " << incomplete.size();
        OstrelArray stamps(b.size());
        // The buffer times are offsets in seconds from the start of the acquisition and become
        // absolute here, in the order in which they are stored. readPeakData relies on that order
        // to match them with the data.
        for (size_t i = 0; i < b.size(); ++i) {
            stamps[i] = start + b[i];
            // A buffer never written may hold NaN; any other time must be a date.
            if (!std::isnan(stamps[i]) && !epochtime::isDate(stamps[i]))
                throw std::runtime_error(QStringLiteral("the time of buffer %1 (%2 s after the acquisition's start) "
                                                        "lies outside the years 1 to 9999")
                                             .arg(i + 1)
                                             .arg(b[i])
                                             .toStdString());
        }
        m_timeStamps = stamps;
        qDebug() << "Time length: " << b.size();
    } catch (const std::exception& e) {
        qDebug() << e.what();
        m_problem =
            QStringLiteral("its buffer times could not be read (%1)").arg(QString::fromUtf8(e.what()));
    }
}

void ICPTOFImporter::readPeakData(bool optimized)
{
    qDebug() << Q_FUNC_INFO
             << (optimized ? "Reading optimized data from hdf5..." : "Reading unoptimized data from hdf5...");
    try {
        const H5Group root = m_file->root();
        H5DataSet probe = root.dataSet(QStringLiteral("PeakData/PeakData"));
        const QVector<quint64> dims = probe.dimensions();
        // The order of the dimensions matters throughout: d2 is the number of segments in a
        // buffer, d3 the number of peaks, and d0 times d1 the number of buffers.
        if (dims.size() != 4)
            throw std::runtime_error(
                QStringLiteral("its peak data have %1 dimensions, not four").arg(dims.size()).toStdString());
        const quint64 d0 = dims[0], d1 = dims[1], d2 = dims[2], d3 = dims[3];
        // Counts of points and values are products of the dimensions: ones that pass 2^62 are damage,
        // and would wrap around into buffers too small for the loops below.
        quint64 count = 1;
        for (quint64 d : dims) {
            // Dividing the limit instead of multiplying first keeps the test itself from wrapping.
            // With count at 2^40 and d at 2^23 the quotient is 2^39, so the product is refused. A
            // dimension of 0 skips the division and makes the count 0.
            if (d != 0 && count > (quint64(1) << 62) / d)
                throw std::runtime_error(QStringLiteral("its peak data claim %1 × %2 × %3 × %4 values")
                                             .arg(d0)
                                             .arg(d1)
                                             .arg(d2)
                                             .arg(d3)
                                             .toStdString());
            count *= d;
        }
        // Peaks are found by their position in the name list, so with unequal counts values could
        // end up under the wrong channel name.
        if (d3 != quint64(m_channelNames.size()))
            throw std::runtime_error(QStringLiteral("its peak data hold %1 peaks, its peak table %2")
                                         .arg(d3)
                                         .arg(m_channelNames.size())
                                         .toStdString());
        if (optimized && d2 != 1)
            throw std::runtime_error(QStringLiteral("it says it is optimised but holds %1 segments a buffer")
                                         .arg(d2)
                                         .toStdString());
        h5parts::requireStoredValues(probe);
        const quint64 points = d0 * d1 * d2;
        qDebug() << "Data length = " << points;

        // The chosen channels that the file has, each with its peak.
        const QStringList chosen = selectedChannels();
        QStringList names;
        std::vector<quint64> peaks;
        QStringList missing;
        for (const QString& name : chosen) {
            const auto it = std::find(m_channelNames.begin(), m_channelNames.end(), name);
            if (it == m_channelNames.end()) {
                missing << name;
                continue;
            }
            names << name;
            // The position of the name is the offset of its peak within a spectrum, used below to
            // step through the block.
            peaks.push_back(quint64(it - m_channelNames.begin()));
        }
        if (!missing.isEmpty())
            m_warnings << QStringLiteral(
                              "The channels %1 chosen for the icpTOF import are not in %2 and were left out.")
                              .arg(missing.join(QStringLiteral(", ")), fileName());
        // A selection with no match stops here, before any memory is set aside; a partial match
        // only warns.
        if (names.isEmpty()) throw std::runtime_error("none of the chosen channels is in the file");

        // Each kept point costs a double here and one in the session; refuse before allocating.
        const quint64 perChannel = points * 16;
        const quint64 allowance = memoryAllowance();
        // Ten million points take 160 MB a channel, so an allowance of 1600 MB fits ten channels
        // and refuses an eleventh. With no points perChannel is 0, and the first condition
        // prevents the division.
        if (perChannel > 0 && quint64(names.size()) > allowance / perChannel) {
            const quint64 fit = allowance / perChannel;
            m_problem = QStringLiteral(
                            "its %1 chosen channels of %2 points each need about %3 MB, more than the %4 MB "
                            "of memory available; at most %5 channels fit: choose fewer channels")
                            .arg(names.size())
                            .arg(points)
                            .arg(quint64(names.size()) * perChannel / 1000000)
                            .arg(allowance / 1000000)
                            .arg(fit);
            return;
        }

        // Blocks of whole spectra: every stored chunk is read once, whatever the channels.
        const quint64 spectrum = d2 * d3;
        // Upper limit of 4 MiB for one block, passed only when a single buffer is larger than
        // that.
        const quint64 budget = quint64(4) << 20;
        // One peak and 300 segments or the reverse take 1200 bytes a buffer, so 3495 buffers fit
        // in a block, or d1 if that is less. The lower limit of 1 keeps the loop over b0 advancing
        // when one buffer exceeds the budget.
        const quint64 buffers =
            std::max<quint64>(1, std::min<quint64>(d1, budget / std::max<quint64>(1, spectrum * 4)));
        // Starting value of 1 MiB, which also stays in force for data that are not stored in
        // chunks.
        quint64 cache = 1 << 20;
        const QVector<quint64> chunk = probe.chunkDimensions();
        if (chunk.size() == 4) {
            quint64 bytes = 4;
            for (quint64 c : chunk)
                bytes *= std::max<quint64>(c, 1);
            // The number of chunks one block can touch; the extra 1 covers a block that starts
            // inside a chunk. With chunks of 1 × 100 × 1 × 50, one segment, 300 peaks and 250
            // buffers a block, that is 1 × 6 × 4 = 24 chunks of 20000 bytes. Those 480000 bytes
            // lie below the minimum, so the cache stays at 1 MiB; the upper limit is 256 MiB.
            const quint64 across = ((d2 + chunk[2] - 1) / std::max<quint64>(chunk[2], 1)) *
                                   ((d3 + chunk[3] - 1) / std::max<quint64>(chunk[3], 1)) *
                                   ((buffers + chunk[1] - 1) / std::max<quint64>(chunk[1], 1) + 1);
            cache = std::min<quint64>(quint64(256) << 20, std::max<quint64>(cache, bytes * across));
        }
        // The data set is opened again because the cache size follows from the dimensions and
        // chunks, which had to be read through probe first.
        const H5DataSet peaksData =
            h5parts::openWithChunkCache(root, QStringLiteral("PeakData/PeakData"), cache);

        QElapsedTimer timer;
        timer.start();
        QElapsedTimer sinceReport;
        sinceReport.start();
        // All chosen channels are allocated in full before reading starts. If that fails, the
        // handler for bad_alloc below advises choosing fewer channels.
        std::vector<OstrelArray> values(size_t(names.size()), OstrelArray(points));
        std::vector<float> block(size_t(buffers * spectrum));
        const bool cps = QSettings().value(QStringLiteral("icpTOF/ConvertToCPS"), true).toBool();
        // The period is scaled from nanoseconds to seconds. A stored value of 1 with a period of
        // 20000, 10 blocks and 10 memories becomes 1 / 0.00002 / 10 / 10 = 500 counts per second.
        const float tick = float(m_tofPeriod) * 1e-9f;
        const float blocks = float(m_nbrBlocks);
        const float memories = float(m_nbrMemories);
        for (quint64 w = 0; w < d0; ++w) {
            for (quint64 b0 = 0; b0 < d1; b0 += buffers) {
                // The last block may be shorter: 250 buffers read 100 at a time give 100, 100 and
                // 50.
                const quint64 nb = std::min(buffers, d1 - b0);
                if (sinceReport.elapsed() > 100) {
                    // Reading covers the range from 30 to 90, so half of the buffers gives 60.
                    // Reports come more than 100 ms apart to keep the signals few.
                    emit progress(double(float(w * d1 + b0) * 60.0f / float(d0 * d1) + 30.0f));
                    sinceReport.restart();
                }
                try {
                    h5parts::readBlock(peaksData, {w, b0, 0, 0}, {1, nb, d2, d3}, block.data(),
                                       nb * spectrum);
                } catch (const std::exception& e) {
                    qDebug() << "Error in dataset read:" << e.what();
                    throw;
                }
                // Index of the block's first point in the whole series. With d1 = 250, one
                // segment, w = 2 and b0 = 100 it is 600. The times are laid out in the same order,
                // buffer by buffer and segment by segment within it.
                const quint64 first = (w * d1 + b0) * d2;
                const quint64 n = nb * d2;
                for (size_t c = 0; c < peaks.size(); ++c) {
                    double* out = values[c].memptr() + first;
                    // Starts at the peak of this channel and then steps over whole spectra: with
                    // 300 peaks, point 2 of peak 7 is block[607].
                    const float* in = block.data() + peaks[c];
                    for (quint64 m = 0; m < n; ++m) {
                        float v = in[m * d3];
                        if (cps) v = v / tick / blocks / memories;
                        out[m] = double(v);
                    }
                }
            }
        }
        qDebug() << "Time to read the data: " << timer.elapsed();

        // The time of every point: a buffer's time for each of its segments, spread by the
        // extraction period when a buffer holds several.
        OstrelArray stamps = m_timeStamps;
        if (!optimized && d2 >= 2) {
            m_segmentTimes = true;
            // Time between two segments of a buffer, in seconds: a period of 20000 ns and 50
            // waveforms give 0.001.
            const double tau = double(m_tofPeriod) * 1e-9 * double(m_nbrWaveforms);
            qDebug() << "Segment tick = " << tau << "seconds";
            const quint64 buffersTimed = std::min<quint64>(stamps.n_elem, d0 * d1);
            OstrelArray spread(buffersTimed * d2);
            const double t0 = stamps.n_elem ? stamps[0] : 0.0;
            // Filling with the first time marks every point as not written. The loop below passes
            // over buffers whose time equals the first, so their points keep the mark and are
            // collected as incomplete afterwards.
            spread.fill(t0);
            for (quint64 i = 0; i < buffersTimed; ++i) {
                const double ti = stamps[i];
                if (i != 0 && ti == t0) continue;
                // With three segments and a tau of 0.001 a buffer at ti gets ti, ti + 0.001 and ti
                // + 0.002.
                for (quint64 s = 0; s < d2; ++s)
                    spread[i * d2 + s] = s + 1 == d2 ? ti + tau * double(d2 - 1) : ti + tau * double(s);
            }
            std::vector<arma::uword> incomplete;
            for (quint64 i = 1; i < spread.n_elem; ++i)
                if (spread[i] == spread[0]) incomplete.push_back(i);
            // The indices from readTimeStamps counted buffers; after spreading they must count
            // points, so the list is replaced.
            m_incompleteTimes = arma::uvec(incomplete);
            qDebug() << "Updated incomplete times: " << incomplete.size();
            stamps = spread;
        }
        // Points without a time are left out rather than placed at the epoch; extra times are cut.
        if (stamps.n_elem < points) {
            m_warnings << QStringLiteral(
                              "The icpTOF file %1 holds %2 points of data but times for only %3 of "
                              "them; the %4 points without a time were left out.")
                              .arg(fileName())
                              .arg(points)
                              .arg(stamps.n_elem)
                              .arg(points - stamps.n_elem);
            // After this branch or the other one, every channel is as long as the times, which
            // assembleImport takes for granted.
            for (OstrelArray& v : values)
                v.resize(stamps.n_elem);
        } else {
            stamps.resize(points);
        }
        m_timeStamps = stamps;
        qDebug() << "Allocating arrays..." << m_timeStamps.n_elem;
        emit progress(92);
        emit message(QStringLiteral("Adding input data..."));
        // Moving avoids holding every channel twice. names has no repeats, so each array goes
        // under a key of its own.
        for (int c = 0; c < names.size(); ++c)
            m_channelData.insert(names.at(c), std::move(values[size_t(c)]));
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, from which bad_alloc derives,
        // or its advice would not be given.
        m_problem = QStringLiteral("there was not enough memory for its peak data: choose fewer channels");
    } catch (const std::exception& e) {
        qDebug() << e.what();
        m_problem = QStringLiteral("its peak data could not be read (%1)").arg(QString::fromUtf8(e.what()));
    }
}

void ICPTOFImporter::importData()
{
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    m_origin = origin;
    importerframe::guardedRun(
        this, origin, [this] { setFailed(); }, [this, &origin] { run(origin); });
}

void ICPTOFImporter::run(const QString& origin)
{
    setProperty("task_not_animated", true);
    emit task(QStringLiteral("icpTOF Importer"));
    QElapsedTimer clock;
    clock.start();
    // The one way to report a failed import, used for a problem noted by a step as well as for an
    // exception that reaches run(). Progress goes to 100 here too, so the task does not appear to
    // hang.
    const auto fail = [&](const QString& why) {
        OvLog().errorWithOrigin(
            QStringLiteral("There was a problem reading %1. HDF5 file corrupt or missing information? %2")
                .arg(fileName(), why),
            origin);
        setFailed();
        emit progress(100);
        emit message(QStringLiteral("Error loading data"));
    };
    try {
        openFile();
        emit progress(0);
        emit message(QStringLiteral("Reading metadata..."));
        // Has to run before the peak data are read, which need the optimised flag and the timing
        // values for the conversion to counts per second.
        readMetaData();
        qDebug() << "Time for metadata:" << clock.elapsed();
        emit progress(10);
        emit message(QStringLiteral("Reading channel metadata..."));
        // Names read before the import are kept. readLabels appends to the list, so a second pass
        // would double it and the check against the number of peaks would refuse the file.
        if (m_channelNames.empty()) readLabels();
        qDebug() << "Time for labels:" << clock.elapsed();
        if (m_problem.isEmpty()) {
            emit progress(20);
            emit message(QStringLiteral("Reading timing data..."));
            readTimeStamps();
            qDebug() << "Time for timestamps:" << clock.elapsed();
        }
        if (m_problem.isEmpty()) {
            emit progress(30);
            emit message(QStringLiteral("Reading channel data..."));
            readPeakData(m_optimized == 1);
            qDebug() << "Time for data:" << clock.elapsed();
        }
        // A file that is refused gives its one error; what it would have warned of goes with it.
        if (m_problem.isEmpty()) m_warnings = m_renamed + m_warnings;
        if (m_problem.isEmpty())
            for (const QString& warning : m_warnings)
                OvLog().warningWithOrigin(warning, origin);
        // Emptied so that the second round of warnings below holds only what assembleImport added,
        // and none is logged twice.
        m_warnings.clear();
        if (m_problem.isEmpty()) {
            assembleImport();
            qDebug() << "Time for post processing:" << clock.elapsed();
        }
        // Same rule as above: if assembly failed, its warnings are dropped and only the error is
        // reported.
        if (m_problem.isEmpty())
            for (const QString& warning : m_warnings)
                OvLog().warningWithOrigin(warning, origin);
        if (!m_problem.isEmpty()) {
            fail(m_problem);
        } else {
            emit progress(100);
            emit message(QStringLiteral("Finished loading data"));
        }
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
    // Sent after success and after a handled failure alike; the two differ in the failed state set
    // by fail().
    emit finished();
}
