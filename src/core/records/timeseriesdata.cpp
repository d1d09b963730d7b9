/*
 * Holds one channel as two vectors, times and values, with cached bounds and named properties, and
 * loads, saves and cuts it by selection. One non-recursive mutex guards all of this state, so code
 * that holds it must not call a method that takes it, and signals are emitted only after it is
 * released. A change puts in a new vector and raises a generation counter, which extraction
 * compares to notice a swap between its steps. dataChanged and timeChanged drive the recalculation
 * of the bounds; paths that emit neither update the bounds by direct calls or leave that to their
 * caller.
 */
#include "records/timeseriesdata.h"

#include "ostrellogging.h"
#include "records/selection.h"
#include "sessionmanager.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHashFunctions>
#include <QJsonArray>
#include <QSettings>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// As a bound, NaN means that there is none yet: comparisons with it are false, so range checks
// against an empty channel do not reject anything by themselves.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Replaces null by an empty vector, because the methods dereference m_time and m_data without a
// null test.
QSharedPointer<OstrelArray> orEmpty(QSharedPointer<OstrelArray> v)
{
    return v ? v : QSharedPointer<OstrelArray>::create();
}

// The least and the greatest element of v, NaN skipped (and the infinities too with finiteOnly); both
// NaN when nothing is left. A channel's bounds are found every time its vectors change: the elements
// are compared two by two in vector registers, several running extremes side by side.
void extentOf(const OstrelArray& v, bool finiteOnly, double& lo, double& hi)
{
    // The arithmetic below relies on IEEE rules for NaN and infinity; a build with fast-math
    // options could fold (x - x) to 0 and let infinities through.
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double* x = v.memptr();
    const size_t n = v.n_elem;
    // A comparison with NaN is false, so NaN never becomes an extreme; with finiteOnly an infinity is
    // made NaN first (x - x is 0 for finite x only, NaN otherwise; x * 1 keeps the sign of a zero).
    const auto counted = [finiteOnly](double y) { return finiteOnly ? y * ((y - y) + 1.0) : y; };
    // Starting from the opposite ends lets the first counted number replace both extremes, and
    // leaves l above h when nothing was counted.
    double l = inf;
    double h = -inf;
    size_t i = 0;
#ifdef __SSE2__
    __m128d l0 = _mm_set1_pd(inf), l1 = l0;
    __m128d h0 = _mm_set1_pd(-inf), h1 = h0;
    const __m128d one = _mm_set1_pd(1.0);
    // Four elements a pass, two in each register; the scalar loop below takes the rest. With 10
    // elements this loop handles 8 and leaves 2.
    for (; i + 4 <= n; i += 4) {
        __m128d a = _mm_loadu_pd(x + i);
        __m128d b = _mm_loadu_pd(x + i + 2);
        if (finiteOnly) {
            a = _mm_mul_pd(a, _mm_add_pd(_mm_sub_pd(a, a), one));
            b = _mm_mul_pd(b, _mm_add_pd(_mm_sub_pd(b, b), one));
        }
        // min(a, l) is a < l ? a : l, and l when a is NaN.
        l0 = _mm_min_pd(a, l0);
        // The running extreme must stay the second operand here and in the three neighbouring
        // lines: with the operands swapped, a NaN element would replace it.
        l1 = _mm_min_pd(b, l1);
        h0 = _mm_max_pd(a, h0);
        h1 = _mm_max_pd(b, h1);
    }
    // Lanes 0 to 3 hold the running minima and 4 to 7 the maxima. With fewer than four elements
    // they still hold the starting infinities, which change nothing in the scalar loop.
    double lanes[8];
    _mm_storeu_pd(lanes, l0);
    _mm_storeu_pd(lanes + 2, l1);
    _mm_storeu_pd(lanes + 4, h0);
    _mm_storeu_pd(lanes + 6, h1);
    l = std::min({lanes[0], lanes[1], lanes[2], lanes[3]});
    h = std::max({lanes[4], lanes[5], lanes[6], lanes[7]});
#endif
    for (; i < n; ++i) {
        const double y = counted(x[i]);
        l = y < l ? y : l;
        h = y > h ? y : h;
    }
    lo = l;
    hi = h;
    // True only when no element counted: for an empty or all-NaN vector lo is still +inf and hi
    // -inf.
    if (lo > hi)
        lo = hi = kNaN;
}

// The bounds of a vector that may be null (no vector: no bounds).
TimeSeriesData::Extent boundsOf(const QSharedPointer<OstrelArray>& v, bool finiteOnly)
{
    return v ? TimeSeriesData::extentOf(*v, finiteOnly) : TimeSeriesData::Extent{kNaN, kNaN};
}

// The bytes are little-endian on every machine, so a file written on one can be read on another;
// fromBase64 reverses this.
QString toBase64(const OstrelArray& v)
{
    QByteArray bytes(int(v.n_elem * sizeof(double)), Qt::Uninitialized);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // An empty vector may have no memory behind it, and memcpy must not get a null pointer
        // even for zero bytes.
        if (v.n_elem)
            std::memcpy(bytes.data(), v.memptr(), v.n_elem * sizeof(double));
    } else {
        for (arma::uword i = 0; i < v.n_elem; ++i)
            qToLittleEndian(v[i], bytes.data() + i * sizeof(double));
    }
    return QString::fromLatin1(bytes.toBase64());
}

// Decodes base64 text of little-endian doubles into the first elements of v.
// The raw doubles of a binary vector, checked.
QByteArray decodeBase64(const QJsonValue& value, const char* key)
{
    // A missing or null entry passes and decodes to no bytes, which lets read keep the values that
    // the channel already has; any other kind that is not text is refused.
    if (!value.isString() && !value.isUndefined() && !value.isNull())
        throw std::runtime_error(
            QStringLiteral("[TimeSeriesData::read] \"%1\" is not a text").arg(QLatin1String(key)).toStdString());
    // Without the abort option Qt skips characters that are not base64, and a damaged text would
    // decode to shifted doubles instead of failing.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::runtime_error(
            QStringLiteral("[TimeSeriesData::read] \"%1\" is not valid base64").arg(QLatin1String(key)).toStdString());
    const QByteArray& bytes = *decoded;
    // 24 bytes are 3 doubles; 20 bytes would be two and a half, the sign of a truncated vector.
    if (bytes.size() % int(sizeof(double)) != 0)
        throw std::runtime_error(QStringLiteral("[TimeSeriesData::read] \"%1\" holds %2 bytes, not a whole number of "
                                                "doubles")
                                     .arg(QLatin1String(key))
                                     .arg(bytes.size())
                                     .toStdString());
    return bytes;
}

// Overwrites the front of v only. Surplus values are dropped, and when there are too few the tail
// of v keeps what it held.
void fromBase64(const QByteArray& bytes, OstrelArray& v)
{
    const size_t count = std::min<size_t>(size_t(bytes.size()) / sizeof(double), v.n_elem);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        if (count)
            std::memcpy(v.memptr(), bytes.constData(), count * sizeof(double));
    } else {
        for (size_t i = 0; i < count; ++i)
            v[i] = qFromLittleEndian<double>(bytes.constData() + i * sizeof(double));
    }
}

// Text form of one value: JSON has no NaN or infinities, so those travel as texts.
QJsonValue toJsonNumber(double x)
{
    // Finite values stay plain JSON numbers; fromJsonNumber accepts each text produced below, so a
    // value survives the round trip.
    if (std::isfinite(x))
        return x;
    if (std::isnan(x))
        return QStringLiteral("NaN");
    return x > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
}

// Reads one element in any accepted spelling, ignoring case and surrounding blanks. Other texts
// and kinds throw, naming the key and the zero-based index, so a bad element never becomes a
// silent zero.
double fromJsonNumber(const QJsonValue& v, const char* key, int index)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isNull())
        return kNaN; // what a NaN written as a plain JSON number becomes
    if (v.isString()) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("nan") || t == QLatin1String("null"))
            return kNaN;
        if (t == QLatin1String("inf") || t == QLatin1String("+inf") || t == QLatin1String("infinity"))
            return std::numeric_limits<double>::infinity();
        if (t == QLatin1String("-inf") || t == QLatin1String("-infinity"))
            return -std::numeric_limits<double>::infinity();
    }
    throw std::runtime_error(QStringLiteral("[TimeSeriesData::read] element %1 of \"%2\" is not a number")
                                 .arg(index)
                                 .arg(QLatin1String(key))
                                 .toStdString());
}

// Writes the array over the front of v and leaves the rest as it was. A bad element throws after
// earlier ones were written, so v should be a working copy, as it is in read.
void fromJsonArray(const QJsonValue& value, const char* key, OstrelArray& v)
{
    if (!value.isArray() && !value.isUndefined() && !value.isNull())
        throw std::runtime_error(
            QStringLiteral("[TimeSeriesData::read] \"%1\" is not an array").arg(QLatin1String(key)).toStdString());
    const QJsonArray array = value.toArray();
    // Text vectors longer than v are refused, whereas fromBase64 drops the surplus. Checking first
    // also keeps the unchecked writes below within v.
    if (size_t(array.size()) > v.n_elem)
        throw std::runtime_error(QStringLiteral("[TimeSeriesData::read] \"%1\" holds %2 values but \"NumPoints\" is %3")
                                     .arg(QLatin1String(key))
                                     .arg(array.size())
                                     .arg(v.n_elem)
                                     .toStdString());
    for (int i = 0; i < array.size(); ++i)
        v[arma::uword(i)] = fromJsonNumber(array.at(i), key, i);
}

QJsonArray toJsonArray(const OstrelArray& v)
{
    QJsonArray array;
    for (double x : v)
        array.append(toJsonNumber(x));
    return array;
}

QString outOfBoundsText(const QSharedPointer<Selection>& s, const QString& channel)
{
    return QObject::tr("Selection (%1) is out of bounds for channel (%2)").arg(s->name(), channel);
}

// A copy of v with values inserted before row, in a new vector (holders of the old one are not disturbed).
QSharedPointer<OstrelArray> inserted(const OstrelArray& v, size_t row, const OstrelArray& values, const char* what)
{
    // A row equal to the length is allowed and appends; 0 puts the values in front.
    if (row > v.n_elem)
        throw std::out_of_range(std::string(what) + ": index out of bounds");
    // Every element is written below: no zero fill first.
    auto result = QSharedPointer<OstrelArray>::create(v.n_elem + values.n_elem, arma::fill::none);
    // Head, new values, tail: inserting 9 at row 1 of 1, 2, 3 gives 1, 9, 2, 3.
    std::copy(v.begin(), v.begin() + row, result->begin());
    std::copy(values.begin(), values.end(), result->begin() + row);
    std::copy(v.begin() + row, v.end(), result->begin() + row + values.n_elem);
    return result;
}

} // namespace

const TimeSeriesData::TimeSeriesTypes TimeSeriesData::AllTimeSeriesTypes =
    TimeSeriesData::TimeSeriesTypes(tsInput | tsIntermediate | tsOutput | tsSpline | tsTemp);

// Finds the bounds by scanning both vectors and delegates. The pointers are copied into the call,
// not moved, because boundsOf reads them in the same argument list and the evaluation order is not
// fixed.
TimeSeriesData::TimeSeriesData(const QString& name, TimeSeriesType type, QSharedPointer<OstrelArray> time,
                               QSharedPointer<OstrelArray> data)
    : TimeSeriesData(name, type, time, data, boundsOf(time, false), boundsOf(data, true))
{
}

// Takes the bounds as given and does not scan the vectors, so the extents must match them: times
// with infinities counted, data without.
TimeSeriesData::TimeSeriesData(const QString& name, TimeSeriesType type, QSharedPointer<OstrelArray> time,
                               QSharedPointer<OstrelArray> data, Extent timeExtent, Extent dataExtent)
    : m_time(orEmpty(std::move(time))), m_data(orEmpty(std::move(data))), m_dataMax(kNaN), m_dataMin(kNaN),
      m_timeMax(kNaN), m_timeMin(kNaN), m_dataManager(Session().data())
{
    // Called without the lock, since setName takes it.
    setName(name);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_type = type;
    }
    emit typeChanged();
    // Nothing is connected yet: the bounds given are kept as the change signals would find them.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        keepDataBounds(dataExtent);
        keepTimeBounds(timeExtent);
    }
    // Comes last, as the bounds are already in place and need no second scan.
    connectBounds();
}

TimeSeriesData::Extent TimeSeriesData::extentOf(const OstrelArray& v, bool finiteOnly)
{
    Extent e{kNaN, kNaN};
    ::extentOf(v, finiteOnly, e.min, e.max);
    return e;
}

// Starts from empty vectors, so elements that the JSON does not supply become zeros. read does not
// emit the two change signals itself; they are emitted here, after connecting, so that the bounds
// come from the vectors and replace any bounds stored among the properties.
TimeSeriesData::TimeSeriesData(const QJsonObject& json)
    : m_time(QSharedPointer<OstrelArray>::create()), m_data(QSharedPointer<OstrelArray>::create()), m_dataMax(kNaN),
      m_dataMin(kNaN), m_timeMax(kNaN), m_timeMin(kNaN), m_dataManager(Session().data())
{
    read(json);
    connectBounds();
    emit dataChanged();
    emit timeChanged();
}

TimeSeriesData::~TimeSeriesData() = default;

// Connected during construction, so these slots run before receivers connected later, which then
// find fresh bounds. The slots run inside the emit when it happens in the object's own thread;
// from another thread they are queued and the bounds follow a little later.
void TimeSeriesData::connectBounds()
{
    connect(this, &TimeSeriesData::dataChanged, this, &TimeSeriesData::calculateDataBounds);
    connect(this, &TimeSeriesData::timeChanged, this, &TimeSeriesData::calculateTimeBounds);
}

QString TimeSeriesData::name() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
}

TimeSeriesData::TimeSeriesType TimeSeriesData::type() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_type;
}

// Shares the vector instead of copying it. The setters, inserts and read swap in another vector,
// so a caller keeps a consistent one, possibly outdated, for as long as it holds the pointer.
QSharedPointer<OstrelArray> TimeSeriesData::time() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_time;
}

QSharedPointer<OstrelArray> TimeSeriesData::data() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
}

// The index is not checked here: it must be below the number of times.
double TimeSeriesData::time(size_t i) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return (*m_time)[i];
}

// The index must be below the number of values, which length() does not tell, as it counts the
// times.
double TimeSeriesData::data(size_t i) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return (*m_data)[i];
}

double TimeSeriesData::timeMin() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timeMin;
}

double TimeSeriesData::timeMax() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timeMax;
}

double TimeSeriesData::dataMin() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataMin;
}

double TimeSeriesData::dataMax() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataMax;
}

// Times from 0 to 5 with data from 2 to 10 give x 0, y 10, width 5 and height 8: y is the data
// maximum. A channel without bounds gives NaN coordinates.
QRectF TimeSeriesData::bounds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QRectF(m_timeMin, m_dataMax, m_timeMax - m_timeMin, m_dataMax - m_dataMin);
}

// "Units" is a dynamic property, distinct from the declared "units" because names are
// case-sensitive. Reading a declared property here would call its getter, which would wait for the
// lock already held.
QString TimeSeriesData::units() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QObject::property("Units").toString();
}

QString TimeSeriesData::machineName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QObject::property("Machine Name").toString();
}

// 0 when the property was never set or cannot be converted to a number.
double TimeSeriesData::dwellTimeInMSecs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QObject::property("Dwell Time (ms)").toDouble();
}

// Lists the dynamic properties only, including the bounds that keepTimeBounds and keepDataBounds
// store; declared ones do not appear.
QMap<QString, QVariant> TimeSeriesData::properties() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QMap<QString, QVariant> map;
    for (const QByteArray& key : dynamicPropertyNames())
        map.insert(QString::fromUtf8(key), QObject::property(key.constData()));
    return map;
}

// Tells whether a dynamic property is set. A declared name is looked up in the list of dynamic
// names, because QObject::property would run its getter while the lock is held, and a getter that
// takes the lock would hang.
bool TimeSeriesData::hasProperty(const QString& name) const
{
    const QByteArray key = name.toLatin1();
    std::lock_guard<std::mutex> lock(m_mutex);
    // A dynamic property never holds an invalid value (setting one removes it): asking for the value
    // spares the copy of the list of names, which the ingestion of each file asked for every channel.
    if (metaObject()->indexOfProperty(key.constData()) >= 0)
        return dynamicPropertyNames().contains(key);
    return QObject::property(key.constData()).isValid();
}

bool TimeSeriesData::hasArrayProperty(const QString& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrays.contains(name);
}

// Not const because operator[] adds an empty array under a name that is absent; hasArrayProperty
// asks without adding one.
OstrelArray TimeSeriesData::arrayProperty(const QString& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrays[name];
}

QStringList TimeSeriesData::arrayPropertyNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrays.keys();
}

void TimeSeriesData::setArrayProperty(const QString& name, const OstrelArray& values)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrays.insert(name, values);
}

int TimeSeriesData::length() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_time->n_elem);
}

// Uses the four cached bounds, so it costs no pass over the vectors. Replacing 5 by 6 in data that
// run from 1 to 10 leaves the hash as it was; generation() does register such a change.
uint TimeSeriesData::hash(uint seed) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return qHash(m_timeMin, seed) + qHash(m_timeMax, seed) + qHash(m_dataMin, seed) + qHash(m_dataMax, seed);
}

// The name is kept twice, as the dynamic property that write saves and as m_name that name()
// returns; both change under one lock so they agree.
void TimeSeriesData::setName(const QString& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QObject::setProperty("Name", name);
        m_name = name;
    }
    emit nameChanged();
}

void TimeSeriesData::setUnits(const QString& units)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QObject::setProperty("Units", units);
    }
    emit unitsChanged();
}

void TimeSeriesData::setMachineName(const QString& machineName)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QObject::setProperty("Machine Name", machineName);
    }
    emit machineNameChanged();
}

void TimeSeriesData::setDwellTimeInMSecs(double dwellTime)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QObject::setProperty("Dwell Time (ms)", dwellTime);
    }
    emit dwellTimeChanged();
}

void TimeSeriesData::setType(TimeSeriesType type)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_type = type;
    }
    emit typeChanged();
}

void TimeSeriesData::setData(const OstrelArray& data)
{
    setData(QSharedPointer<OstrelArray>::create(data));
}

void TimeSeriesData::setData(QSharedPointer<OstrelArray> data)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_data = orEmpty(std::move(data));
        // Raised under the same lock as the swap, so nobody can see the new vector with the old
        // number.
        ++m_generation;
    }
    // Emitted after the lock is released: calculateDataBounds takes it and would otherwise wait
    // for its own thread.
    emit dataChanged();
}

void TimeSeriesData::setTime(const OstrelArray& time)
{
    setTime(QSharedPointer<OstrelArray>::create(time));
}

void TimeSeriesData::setTime(QSharedPointer<OstrelArray> time)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_time = orEmpty(std::move(time));
        ++m_generation;
    }
    emit timeChanged();
}

// Inserts into the values alone, leaving the times to insertTime. Without the signal the data
// bounds stay as they were, so a caller making several inserts can signal once at the end. A row
// past the end throws and changes nothing.
void TimeSeriesData::insertData(size_t row, const OstrelArray& values, bool emitSignal)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_data = inserted(*m_data, row, values, "TimeSeriesData::insertData");
        ++m_generation;
    }
    if (emitSignal)
        emit dataChanged();
}

void TimeSeriesData::insertTime(size_t row, const OstrelArray& values, bool emitSignal)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_time = inserted(*m_time, row, values, "TimeSeriesData::insertTime");
        ++m_generation;
    }
    if (emitSignal)
        emit timeChanged();
}

// Index of the first time at or after the selection's start. The times must ascend, as the search
// is binary.
size_t TimeSeriesData::startIndex(QSharedPointer<Selection> s) const
{
    if (!s)
        throw std::runtime_error(tr("Invalid selection for channel index determination.").toStdString());
    // Fetched before the lock below, because timeMin takes the lock itself.
    const double tMin = timeMin();
    if (tMin > s->endTimestamp())
        throw std::runtime_error(outOfBoundsText(s, name()).toStdString());
    std::lock_guard<std::mutex> lock(m_mutex);
    const double start = s->startTimestamp();
    // For times 0, 1, 2 a start of 0.5 gives 1. A start after the last time gives 3, the length,
    // which is not a valid index.
    return size_t(std::lower_bound(m_time->begin(), m_time->end(), start) - m_time->begin());
}

// Index of the last time at or before the selection's end, an inclusive bound, again on ascending
// times.
size_t TimeSeriesData::endIndex(QSharedPointer<Selection> s) const
{
    if (!s)
        throw std::runtime_error(tr("Invalid selection for channel index determination.").toStdString());
    const double tMax = timeMax();
    if (tMax < s->startTimestamp())
        throw std::runtime_error(outOfBoundsText(s, name()).toStdString());
    std::lock_guard<std::mutex> lock(m_mutex);
    const double end = s->endTimestamp();
    // For times 0, 1, 2 an end of 1.5 finds 2 as the first later time and returns 1.
    const auto upper = std::upper_bound(m_time->begin(), m_time->end(), end) - m_time->begin();
    return size_t(upper) - 1; // the largest size_t when every timestamp is later
}

// Index of the first time at or after the middle, not the nearest one: for times 0, 1, 2 a middle
// of 1.2 gives 2.
size_t TimeSeriesData::midIndex(QSharedPointer<Selection> s) const
{
    if (!s)
        throw std::runtime_error(tr("Invalid selection for channel index determination.").toStdString());
    const double mid = s->midTimestamp();
    // Read before locking, since name() takes the same lock and the error text below needs it.
    const QString channel = name();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (mid < m_timeMin || mid > m_timeMax)
        throw std::runtime_error(outOfBoundsText(s, channel).toStdString());
    return size_t(std::lower_bound(m_time->begin(), m_time->end(), mid) - m_time->begin());
}

QSharedPointer<OstrelArray> TimeSeriesData::extractData(QSharedPointer<Selection> s) const
{
    return extract(std::move(s), false);
}

QSharedPointer<OstrelArray> TimeSeriesData::extractTime(QSharedPointer<Selection> s) const
{
    return extract(std::move(s), true);
}

quint64 TimeSeriesData::generation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

// Returns a result whose generation was the same before and after, or the last one made once the
// attempts run out, so constant changes cannot keep it looping.
QSharedPointer<OstrelArray> TimeSeriesData::extract(QSharedPointer<Selection> s, bool times) const
{
    // The index lookups and the copy take the lock one after the other: when the vectors were replaced
    // meanwhile (an unload, an ingestion on another thread), the extraction is made again on the new ones.
    for (int attempt = 0;; ++attempt) {
        const quint64 before = generation();
        QSharedPointer<OstrelArray> values = extractOnce(s, times);
        if (generation() == before || attempt >= kConsistentAttempts)
            return values;
    }
}

// One pass over the selection or its linked ones, joined in list order. It does not throw for a
// bad range: the error is logged and the values gathered before it are returned, so the result may
// be short or empty but is never null.
QSharedPointer<OstrelArray> TimeSeriesData::extractOnce(const QSharedPointer<Selection>& s, bool times) const
{
    std::vector<double> gathered;
    try {
        if (!s)
            throw std::runtime_error(tr("Invalid selection for channel index determination.").toStdString());
        const QList<QSharedPointer<Selection>> ranges =
            s->hasLinks() ? s->linkedSelections() : QList<QSharedPointer<Selection>>{s};
        for (const auto& range : ranges) {
            const size_t start = startIndex(range);
            const size_t end = endIndex(range);
            // Taken only now, as startIndex and endIndex lock for themselves; the vectors may have
            // been swapped in between, which the check below and the retry in extract cover.
            std::lock_guard<std::mutex> lock(m_mutex);
            const OstrelArray& v = times ? *m_time : *m_data;
            // Also catches a selection that falls between two samples: for times 0, 1, 2 the range
            // 1.2 to 1.8 gives start 2 and end 1. The wrapped index from endIndex, and data
            // shorter than the times, fail the second test.
            if (end < start || end >= v.n_elem)
                throw std::out_of_range("Col::subvec(): indices out of bounds or incorrectly used");
            // Both indexes are included, hence the + 1: start 3 and end 5 copy three elements.
            gathered.insert(gathered.end(), v.begin() + start, v.begin() + end + 1);
        }
    } catch (const std::exception& e) {
        qCDebug(lcRecords) << QDateTime::currentDateTime().toString(Qt::ISODateWithMs) << Q_FUNC_INFO << e.what();
    }
    return QSharedPointer<OstrelArray>::create(gathered);
}

// Infinite times count towards the bounds, while calculateDataBounds leaves infinite values out.
void TimeSeriesData::calculateTimeBounds()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Extent e{kNaN, kNaN};
    ::extentOf(*m_time, false, e.min, e.max);
    keepTimeBounds(e);
}

void TimeSeriesData::calculateDataBounds()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Extent e{kNaN, kNaN};
    ::extentOf(*m_data, true, e.min, e.max);
    keepDataBounds(e);
}

// The caller must hold m_mutex. The bounds are also stored as dynamic properties, so that they
// appear in properties() and in what write saves.
void TimeSeriesData::keepTimeBounds(Extent e)
{
    m_timeMin = e.min;
    m_timeMax = e.max;
    QObject::setProperty("Time Minimum", m_timeMin);
    QObject::setProperty("Time Maximum", m_timeMax);
}

void TimeSeriesData::keepDataBounds(Extent e)
{
    m_dataMin = e.min;
    m_dataMax = e.max;
    QObject::setProperty("Data Minimum", m_dataMin);
    QObject::setProperty("Data Maximum", m_dataMax);
}

// Widens the bounds by the new elements only, sparing a scan of the whole vectors: times 0 to 10
// extended by 11 and 12 become 0 to 12. It never narrows them, so it suits additions, not
// replacements.
void TimeSeriesData::extendBounds(const OstrelArray& times, const OstrelArray& values)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (double t : times) {
        if (std::isnan(t))
            continue;
        // A NaN bound means none so far, so the first counted element becomes both minimum and
        // maximum.
        if (std::isnan(m_timeMin) || t < m_timeMin)
            m_timeMin = t;
        if (std::isnan(m_timeMax) || t > m_timeMax)
            m_timeMax = t;
    }
    for (double x : values) {
        if (!std::isfinite(x))
            continue;
        if (std::isnan(m_dataMin) || x < m_dataMin)
            m_dataMin = x;
        if (std::isnan(m_dataMax) || x > m_dataMax)
            m_dataMax = x;
    }
    QObject::setProperty("Time Minimum", m_timeMin);
    QObject::setProperty("Time Maximum", m_timeMax);
    QObject::setProperty("Data Minimum", m_dataMin);
    QObject::setProperty("Data Maximum", m_dataMax);
}

// Swaps both vectors under one lock, so no reader meets new times with old data. Both pointers
// must be non-null, as they are not passed through orEmpty. No signal is emitted.
void TimeSeriesData::replaceTimeAndData(QSharedPointer<OstrelArray> time, QSharedPointer<OstrelArray> data)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_time = std::move(time);
        m_data = std::move(data);
        ++m_generation;
    }
    // Called directly because no signal triggers them, and outside the block because each takes
    // the lock.
    calculateTimeBounds();
    calculateDataBounds();
}

// Inserts into both vectors as one change, without signals and without touching the bounds;
// extendBounds can then take in the new elements.
void TimeSeriesData::insertTimeAndData(size_t row, const OstrelArray& times, const OstrelArray& values)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both copies are made before either member changes, so a row out of range in one of them
    // leaves the two vectors as they were.
    QSharedPointer<OstrelArray> data = inserted(*m_data, row, values, "TimeSeriesData::insertData");
    QSharedPointer<OstrelArray> time = inserted(*m_time, row, times, "TimeSeriesData::insertTime");
    m_data = std::move(data);
    m_time = std::move(time);
    ++m_generation;
}

// Holds the lock from the type to the last vector, so the saved parts belong to the same moment.
void TimeSeriesData::write(QJsonObject& json) const
{
    QElapsedTimer timer;
    timer.start();
    const bool binary = QSettings().value(QStringLiteral("BinaryTSD"), true).toBool();
    std::lock_guard<std::mutex> lock(m_mutex);
    json[QStringLiteral("Type")] = typeAsString(m_type);
    // Counts the values, not the times; read sizes both vectors by this number.
    json[QStringLiteral("NumPoints")] = qint64(m_data->n_elem);
    QVariantMap properties;
    // Gathered here rather than through properties(), which would take the lock a second time.
    for (const QByteArray& key : dynamicPropertyNames())
        properties.insert(QString::fromUtf8(key), QObject::property(key.constData()));
    json[QStringLiteral("Properties")] = QJsonObject::fromVariantMap(properties);
    if (binary) {
        json[QStringLiteral("DataFormat")] = QStringLiteral("Binary");
        const QString dataText = toBase64(*m_data);
        json[QStringLiteral("DataBinary")] = dataText;
        json[QStringLiteral("TimeBinary")] = toBase64(*m_time);
        qCDebug(lcRecords) << "Length of data string was" << dataText.size() << "write size = "
                           << m_time->n_elem * sizeof(double);
    } else {
        json[QStringLiteral("DataFormat")] = QStringLiteral("Text");
        json[QStringLiteral("Data")] = toJsonArray(*m_data);
        json[QStringLiteral("Time")] = toJsonArray(*m_time);
    }
    qCDebug(lcRecords) << "TSD write took" << timer.elapsed() << "ms";
}

// Checks and decodes everything first, then changes the channel in one locked step. Afterwards the
// caller has to see to the bounds, as the JSON constructor does by emitting both change signals.
void TimeSeriesData::read(const QJsonObject& json)
{
    QElapsedTimer timer;
    timer.start();
    qCDebug(lcRecords) << "Start read.";

    // The key may be missing, but a present one must be an object; even null is refused.
    const QJsonValue propertiesValue = json.value(QStringLiteral("Properties"));
    if (!propertiesValue.isUndefined() && !propertiesValue.isObject())
        throw std::runtime_error("[TimeSeriesData::read] \"Properties\" is not an object");
    const QJsonValue pointsValue = json.value(QStringLiteral("NumPoints"));
    if (!pointsValue.isUndefined() && !pointsValue.isDouble())
        throw std::runtime_error("[TimeSeriesData::read] \"NumPoints\" is not a number");
    // Stays a double until it has been compared with the payload: converting a huge number such as
    // 1e300 to an integer first would be undefined.
    const double count = pointsValue.toDouble(0.0);
    if (count < 0)
        throw std::runtime_error("[TimeSeriesData::read] \"NumPoints\" is negative");
    const bool binary = json.value(QStringLiteral("DataFormat")).toString() == QLatin1String("Binary");

    // The payload is checked before anything is allocated: a count larger than every vector it comes
    // with (and than the channel's own, which a read keeps) describes data that are not there.
    QByteArray dataBytes, timeBytes;
    double payload = 0;
    if (binary) {
        dataBytes = decodeBase64(json.value(QStringLiteral("DataBinary")), "DataBinary");
        timeBytes = decodeBase64(json.value(QStringLiteral("TimeBinary")), "TimeBinary");
        payload = double(std::max(dataBytes.size(), timeBytes.size()) / int(sizeof(double)));
    } else {
        payload = double(std::max(json.value(QStringLiteral("Data")).toArray().size(),
                                  json.value(QStringLiteral("Time")).toArray().size()));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The channel's own lengths count too, so JSON that brings only properties and an
        // unchanged NumPoints is accepted.
        payload = std::max({payload, double(m_data->n_elem), double(m_time->n_elem)});
    }
    if (count > payload)
        throw std::runtime_error(QStringLiteral("[TimeSeriesData::read] \"NumPoints\" is %1 but the channel's data "
                                                "hold at most %2 values")
                                     .arg(count, 0, 'g', 17)
                                     .arg(payload, 0, 'g', 17)
                                     .toStdString());
    const qint64 n = qint64(count);
    qCDebug(lcRecords) << "reading a channel with" << n << "points in" << (binary ? "binary mode" : "text mode");

    // The vectors are decoded before anything changes, so a failed read leaves the channel as it was.
    OstrelArray data(arma::uword(n), arma::fill::zeros);
    OstrelArray time(arma::uword(n), arma::fill::zeros);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The current values are laid down first and the decoded ones written over them: a channel
        // holding 1, 2, 3 that reads NumPoints 3 with Data 9, 8 ends as 9, 8, 3.
        const arma::uword keep = std::min<arma::uword>(arma::uword(n), m_data->n_elem);
        std::copy(m_data->begin(), m_data->begin() + std::min<arma::uword>(keep, m_data->n_elem), data.begin());
        const arma::uword keepTime = std::min<arma::uword>(arma::uword(n), m_time->n_elem);
        std::copy(m_time->begin(), m_time->begin() + keepTime, time.begin());
    }
    if (binary) {
        qCDebug(lcRecords) << "Reading raw data, size = " << n * qint64(sizeof(double));
        fromBase64(dataBytes, data);
        fromBase64(timeBytes, time);
    } else {
        fromJsonArray(json.value(QStringLiteral("Data")), "Data", data);
        fromJsonArray(json.value(QStringLiteral("Time")), "Time", time);
    }

    // Declared properties ("name", "units", …) go through their setters after the lock is released:
    // the setters take it themselves.
    QList<QPair<QByteArray, QVariant>> declared;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const QJsonObject properties = propertiesValue.toObject();
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            const QByteArray key = it.key().toUtf8();
            // Dynamic properties are set at once under the lock; declared ones wait in the list.
            if (metaObject()->indexOfProperty(key.constData()) >= 0) {
                declared.append({key, it.value().toVariant()});
                continue;
            }
            QObject::setProperty(key.constData(), it.value().toVariant());
            // Keeps m_name in step with the "Name" property, as setName does, but without
            // nameChanged.
            if (it.key() == QLatin1String("Name"))
                m_name = it.value().toString();
        }
        // A missing or unknown type becomes tsTemp, and typeChanged is not emitted.
        m_type = stringAsType(json.value(QStringLiteral("Type")).toString());
        // New vectors again, so pointers handed out earlier by data() and time() keep their old
        // contents.
        m_data = QSharedPointer<OstrelArray>::create(std::move(data));
        m_time = QSharedPointer<OstrelArray>::create(std::move(time));
        ++m_generation;
    }
    for (const auto& [key, value] : declared)
        QObject::setProperty(key.constData(), value);
    qCDebug(lcRecords) << "TSD read took" << timer.elapsed() << "ms";
}

// These texts are stored in saved channels and matched exactly by stringAsType, so changing one
// makes existing files read back as tsTemp.
QString TimeSeriesData::typeAsString(TimeSeriesType type)
{
    switch (type) {
    case tsInput: return QStringLiteral("Input");
    case tsIntermediate: return QStringLiteral("Intermediate");
    case tsOutput: return QStringLiteral("Output");
    case tsSpline: return QStringLiteral("Spline");
    case tsTemp: return QStringLiteral("Temp");
    }
    // Reached by a value that is not a single listed type, such as a combination of flags.
    return QStringLiteral("Unknown");
}

// The comparison is case-sensitive. "Temp" has no test of its own: it shares the fallback with
// "Unknown" and any other text.
TimeSeriesData::TimeSeriesType TimeSeriesData::stringAsType(const QString& text)
{
    if (text == QLatin1String("Input"))
        return tsInput;
    if (text == QLatin1String("Intermediate"))
        return tsIntermediate;
    if (text == QLatin1String("Output"))
        return tsOutput;
    if (text == QLatin1String("Spline"))
        return tsSpline;
    return tsTemp;
}
