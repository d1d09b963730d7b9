/*
 * Holds one laser log: its samples, a time offset and a fixed set of arrays indexed by
 * LaserArrayName. The arrays come from parsed columns in the constructor or from JSON in read(),
 * and the two name tables share the enum's index, so enum and tables must change together. Arrays
 * are handed out as shared pointers; adjustArrays() therefore writes into the existing vectors,
 * and read() does so where the length allows. A null entry means that the log has no such array,
 * which laserData() reports by throwing, while an empty vector is a valid answer.
 */
#include "datamanager/importedlaserlogfile.h"

#include "records/epochtime.h"

#include <QMetaEnum>

#include <algorithm>
#include <stdexcept>

namespace {

// The parsed-log column each array is made from, indexed by LaserArrayName.
const char* const kColumns[] = {"laserLogTime", "LaserState",    "X_um",          "Y_um",
                                "Z_um",         "SpotShape",     "SpotHeight_um", "SpotWidth_um",
                                "SpotAngle_deg", "VertexNumber", "LaserRepRate"};

// Stored keys, indexed by LaserArrayName; the vertex numbers are not stored.
const char* const kStoredKeys[] = {"Laser Log Time",   "Laser State",       "Laser X",          "Laser Y",
                                   "Laser Z",          "Laser Spot Shape",  "Laser Spot Height", "Laser Spot Width",
                                   "Laser Slit Angle", nullptr,             "Laser Rep Rate"};

// Rearranged by adjustArrays in this sequence, the time array last.
constexpr ImportedLaserLogFile::LaserArrayName kSortOrder[] = {
    ImportedLaserLogFile::laserstate,      ImportedLaserLogFile::laserx,          ImportedLaserLogFile::lasery,
    ImportedLaserLogFile::laserz,          ImportedLaserLogFile::laserspotshape,  ImportedLaserLogFile::laserspotheight,
    ImportedLaserLogFile::laserspotwidth,  ImportedLaserLogFile::laserslitangle,  ImportedLaserLogFile::laserreprate,
    ImportedLaserLogFile::lasertime};

// Distinct texts in order of first appearance.
template <typename F>
QStringList distinct(const QList<QSharedPointer<LaserLogSample>>& samples, F text)
{
    // Null samples are skipped. Comparison is on the finished text, so values that print alike
    // count as one.
    QStringList result;
    for (const auto& s : samples) {
        if (!s)
            continue;
        const QString t = text(*s);
        if (!result.contains(t))
            result.append(t);
    }
    return result;
}

// Six significant digits without trailing zeros: 10.0 gives "10", 0.1234567 gives "0.123457" and
// 1234567 gives "1.23457e+06".
QString number6(double x)
{
    return QString::number(x, 'g', 6);
}

} // namespace

// Every array starts empty but not null, so laserData() works before read() and vectors fetched
// early can be filled in place.
ImportedLaserLogFile::ImportedLaserLogFile()
{
    setFileType(LaserLog);
    for (auto& array : m_arrays)
        array = QSharedPointer<OstrelArray>::create();
}

ImportedLaserLogFile::ImportedLaserLogFile(double start, double end, const QDir& path, const QDateTime& timeLoaded,
                                           const QList<QSharedPointer<LaserLogSample>>& samples, double timeOffset,
                                           const QHash<QString, OstrelArray>& columns)
    : OstrelImportedFile(start, end, path, LaserLog, timeLoaded, QString()), m_samples(samples),
      m_timeOffset(timeOffset)
{
    // A column missing from the log leaves its array null, except for time and state, which become
    // empty vectors. Without "SpotAngle_deg", for instance, laserData(laserslitangle) throws.
    for (int i = 0; i < kArrayCount; ++i) {
        const QString column = QLatin1String(kColumns[i]);
        if (columns.contains(column))
            m_arrays[size_t(i)] = QSharedPointer<OstrelArray>::create(columns.value(column));
        else if (i == lasertime || i == laserstate)
            m_arrays[size_t(i)] = QSharedPointer<OstrelArray>::create();
    }
}

ImportedLaserLogFile::~ImportedLaserLogFile() = default;

// Repeated names are kept, unlike in the lists below. Null samples are left out, so a position
// here need not match the position in the sample list.
QStringList ImportedLaserLogFile::sampleNames() const
{
    QStringList names;
    for (const auto& s : m_samples)
        if (s)
            names.append(s->sampleName());
    return names;
}

QStringList ImportedLaserLogFile::repRates() const
{
    return distinct(m_samples, [](const LaserLogSample& s) { return number6(s.repRate()); });
}

QStringList ImportedLaserLogFile::speeds() const
{
    return distinct(m_samples, [](const LaserLogSample& s) { return number6(s.scanSpeed()); });
}

QStringList ImportedLaserLogFile::spotHeights() const
{
    return distinct(m_samples, [](const LaserLogSample& s) { return number6(s.spotHeight()); });
}

QStringList ImportedLaserLogFile::spotWidths() const
{
    return distinct(m_samples, [](const LaserLogSample& s) { return number6(s.spotWidth()); });
}

QStringList ImportedLaserLogFile::spotTypes() const
{
    return distinct(m_samples, [](const LaserLogSample& s) { return s.spotShape(); });
}

double ImportedLaserLogFile::timeOffset() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timeOffset;
}

// Only stores the number; the times in the arrays and samples are not moved.
void ImportedLaserLogFile::setTimeOffset(double offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timeOffset = offset;
}

// Returns the shared vector itself, not a copy: what a caller writes into it is seen by all other
// holders.
QSharedPointer<OstrelArray> ImportedLaserLogFile::laserData(LaserArrayName name) const
{
    const int i = int(name);
    if (i < 0 || i >= kArrayCount || !m_arrays[size_t(i)]) {
        // The key is null for a number outside the enum; the message then shows the number
        // instead.
        const char* key = QMetaEnum::fromType<LaserArrayName>().valueToKey(i);
        throw std::runtime_error(
            tr("The laser array %1 is invalid.").arg(key ? QString::fromLatin1(key) : QString::number(i)).toStdString());
    }
    return m_arrays[size_t(i)];
}

// Swaps the pointer, so holders of the former vector keep the old values. An index out of range is
// ignored, and a null array makes laserData() throw for that name.
void ImportedLaserLogFile::setLaserData(LaserArrayName name, QSharedPointer<OstrelArray> array)
{
    const int i = int(name);
    if (i < 0 || i >= kArrayCount)
        return;
    m_arrays[size_t(i)] = std::move(array);
}

// Empty for the vertex numbers and for an index out of range.
QString ImportedLaserLogFile::storedKey(LaserArrayName name)
{
    const int i = int(name);
    if (i < 0 || i >= kArrayCount || !kStoredKeys[i])
        return QString();
    return QLatin1String(kStoredKeys[i]);
}

// Shifts the times in the sample's window by x and puts the arrays back in time order. The
// sample's own start and end are not changed here.
void ImportedLaserLogFile::adjustArrays(QSharedPointer<LaserLogSample> sample, double x)
{
    const QSharedPointer<OstrelArray> time = m_arrays[lasertime];
    if (!sample || !time)
        return;
    // The window reaches from the sample to where the shift takes it, plus a millisecond on each
    // side. For a sample from 100 to 110, x = -2 gives 97.999 to 110.001 and x = 3 gives 99.999 to
    // 113.001; every point inside moves, including those outside the sample itself.
    const double lower = sample->startTimestamp() + std::min(x, 0.0) - 0.001;
    const double upper = sample->endTimestamp() + std::max(x, 0.0) + 0.001;

    // Work on a copy so that a NaN time (which makes the sort fail) leaves every array as it was.
    OstrelArray shifted = *time;
    for (double& t : shifted)
        if (t >= lower && t <= upper)
            t += x;
    // One order serves all the arrays, which keeps the values of a log entry at the same index.
    // Entries with equal times may change places among themselves.
    const arma::uvec order = arma::sort_index(shifted);

    for (LaserArrayName name : kSortOrder) {
        const QSharedPointer<OstrelArray>& array = m_arrays[size_t(name)];
        if (!array)
            continue;
        if (name == lasertime) {
            *array = shifted.elem(order);
        } else if (array->n_elem == shifted.n_elem) {
            // Reached only by arrays as long as the time array, since the order's indices would
            // not fit another length. Assigning through the pointer lets holders of the shared
            // vector see the new order.
            const OstrelArray sorted = array->elem(order);
            *array = sorted;
        }
    }
}

// Resizes the target to the JSON array, which discards its former values. Elements that are not
// numbers become 0, so [1, null, 3] is read as 1, 0, 3.
void ImportedLaserLogFile::readLaserArray(QSharedPointer<OstrelArray> target, const QJsonArray& values)
{
    if (!target)
        return;
    target->set_size(arma::uword(values.size()));
    for (int i = 0; i < values.size(); ++i)
        (*target)[arma::uword(i)] = values.at(i).toDouble(0.0);
}

// A null array writes no key at all, an empty one writes an empty list.
void ImportedLaserLogFile::writeLaserArray(QJsonObject& json, QSharedPointer<OstrelArray> array, const QString& key)
{
    if (!array)
        return;
    QJsonArray values;
    for (double v : *array)
        values.append(v);
    json[key] = values;
}

void ImportedLaserLogFile::read(const QJsonObject& json)
{
    setFileType(LaserLog);
    setFilePath(QDir(json.value(QStringLiteral("File Name")).toString()));
    // When both keys are present, the path replaces the one just set from "File Name".
    if (json.contains(QStringLiteral("File Path")))
        setFilePath(QDir(json.value(QStringLiteral("File Path")).toString()));
    setStartTimestamp(timestampFromJson(json.value(QStringLiteral("Start Time"))));
    setEndTimestamp(timestampFromJson(json.value(QStringLiteral("End Time"))));
    setTimeOffset(json.value(QStringLiteral("Time Offset")).toDouble(0.0));

    // Accepts a text date or a number of milliseconds, the form write() uses. A number gives an
    // empty string here, so the date is invalid and the fallback reads the number; text in any
    // other format ends up as 0 milliseconds.
    const QJsonValue importTime = json.value(QStringLiteral("Import Time"));
    QDateTime loaded = QDateTime::fromString(importTime.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!loaded.isValid())
        loaded = epochtime::fromMilliseconds(importTime.toDouble(0.0), Qt::LocalTime);
    setTimeLoaded(loaded);
    m_imagesPath = json.value(QStringLiteral("ImagesPath")).toString();

    for (int i = 0; i < kArrayCount; ++i) {
        if (!kStoredKeys[i])
            continue;
        // Filled in place when empty or of the same length, so its holders see the values; a stored
        // array of another length goes into a new vector, since resizing would free storage that views
        // of the old values still point into.
        const QJsonArray values = json.value(QLatin1String(kStoredKeys[i])).toArray();
        QSharedPointer<OstrelArray>& array = m_arrays[size_t(i)];
        // A missing key counts as a list of length 0: an array that holds 5 values is then
        // replaced by a new empty one, while 5 stored values would be filled in place.
        if (!array || (!array->is_empty() && array->n_elem != arma::uword(values.size())))
            array = QSharedPointer<OstrelArray>::create(arma::uword(values.size()));
        readLaserArray(array, values);
    }
    // Must follow the loop, as it needs the final length of the time array. Zeros of that length
    // keep the rates parallel to the times when none were stored.
    if (m_arrays[laserreprate]->is_empty())
        m_arrays[laserreprate] = QSharedPointer<OstrelArray>::create(arma::zeros<OstrelArray>(m_arrays[lasertime]->n_elem));
}

// Writes only the scalar properties and the sample names; the arrays are not part of this JSON.
// read() does not rebuild the samples from "Samples List".
void ImportedLaserLogFile::write(QJsonObject& json) const
{
    json[QStringLiteral("File Name")] = fileName();
    json[QStringLiteral("File Type")] = QStringLiteral("Laser");
    json[QStringLiteral("File Path")] = filePath().absolutePath();
    json[QStringLiteral("Start Time")] = startTimestamp();
    json[QStringLiteral("End Time")] = endTimestamp();
    json[QStringLiteral("Samples List")] = sampleNames().join(QLatin1Char(';'));
    json[QStringLiteral("Time Offset")] = timeOffset();
    // A double holds present-day millisecond counts exactly, so the import time survives the round
    // trip.
    json[QStringLiteral("Import Time")] = double(timeLoaded().toMSecsSinceEpoch());
    json[QStringLiteral("ImagesPath")] = m_imagesPath;
}
