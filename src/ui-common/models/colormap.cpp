/*
 * Turns data values into colours and streams colour maps for storage. Colouring filters the
 * control points, adds the two end points, evaluates the resulting curve at the finite values and
 * looks the positions up in the gradient. A map is streamed as a variant map, whose control points
 * need the stream operators that registerColorMapMetaTypes installs, so that function has to run
 * before any map is saved or loaded. Failures while reading are reported through the stream's
 * status.
 */
#include "models/colormap.h"

#include "interpolators/steplinearinterpolator.h"
#include "models/monotonicspline.h"

#include <QIODevice>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

// The control points that can shape the transfer curve, in order of y: finite, inside 0 to 1, and
// with a y that neither end point nor an earlier point already takes.
QVector<QPointF> usablePoints(const QVector<QPointF>& points)
{
    QVector<QPointF> kept;
    for (const QPointF& p : points) {
        // This test must stay separate from the range test below: comparisons with a NaN are
        // false, so a NaN coordinate would pass that one.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
        // The bounds differ by axis: x may be exactly 0 or 1, but y may not, because (0, 0) and
        // (1, 1) are added later and the curve needs each y once.
        if (p.x() < 0.0 || p.x() > 1.0 || p.y() <= 0.0 || p.y() >= 1.0) continue;
        // Repeats are dropped before sorting, so the first point in the user's order wins: (0.6,
        // 0.5), (0.3, 0.5), (0.2, 0.1) becomes (0.2, 0.1), (0.6, 0.5).
        const bool repeated = std::any_of(kept.cbegin(), kept.cend(), [&](const QPointF& k) { return k.y() == p.y(); });
        if (!repeated) kept.append(p);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const QPointF& l, const QPointF& r) { return l.y() < r.y(); });
    return kept;
}

template <typename T> T enumFrom(const QVariant& value, T fallback)
{
    // Accepts a variant that holds the enum itself as well as one that converts to an integer,
    // which is the form the stream operator writes. A missing key arrives as an invalid variant,
    // fails toInt and gives the fallback.
    if (value.userType() == qMetaTypeId<T>()) return value.value<T>();
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? T(number) : fallback;
}

// Reads a point list and refuses a count that the remaining bytes cannot hold, so that a damaged
// stream cannot ask for gigabytes before its first point fails to read.
void loadPoints(QDataStream& stream, void* value)
{
    auto& points = *static_cast<QVector<QPointF>*>(value);
    points.clear();
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok) return;
    const QIODevice* device = stream.device();
    // At the stream's default double precision a point takes two eight-byte numbers, so a count of
    // 1000 needs 16000 remaining bytes.
    constexpr qint64 pointBytes = 16;
    // A sequential device cannot tell how much is still to come, so there the check is skipped and
    // the status test in the loop ends the read. Widening the count to 64 bits first keeps the
    // product from overflowing.
    if (device && !device->isSequential() && qint64(count) * pointBytes > device->bytesAvailable()) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    for (quint32 i = 0; i < count; ++i) {
        QPointF p;
        stream >> p;
        if (stream.status() != QDataStream::Ok) {
            // All or nothing: a list cut short is emptied, not handed on with the points read so
            // far.
            points.clear();
            return;
        }
        points.append(p);
    }
}

void savePoints(QDataStream& stream, const void* value)
{
    // Qt writes a vector as a 32-bit count followed by its elements, which is the layout
    // loadPoints takes apart by hand. The two must stay in step.
    stream << *static_cast<const QVector<QPointF>*>(value);
}

void saveInterpolation(QDataStream& stream, const void* value)
{
    // The enum is written with a fixed width of 32 bits, and loadInterpolation must read the same
    // width. The void pointer in the signature is what QMetaType expects of a stream function.
    stream << qint32(*static_cast<const QCPColorGradient::ColorInterpolation*>(value));
}

void loadInterpolation(QDataStream& stream, void* value)
{
    qint32 number = 0;
    stream >> number;
    *static_cast<QCPColorGradient::ColorInterpolation*>(value) = QCPColorGradient::ColorInterpolation(number);
}

void savePointMode(QDataStream& stream, const void* value)
{
    stream << qint32(*static_cast<const PointInterpolationMode*>(value));
}

void loadPointMode(QDataStream& stream, void* value)
{
    // A failed read still assigns the enum value 0, which is pimLinear; the failure itself shows
    // in the stream status.
    qint32 number = 0;
    stream >> number;
    *static_cast<PointInterpolationMode*>(value) = PointInterpolationMode(number);
}

} // namespace

QCPColorGradient ColorMap::gradient() const
{
    QCPColorGradient g;
    g.setColorStops(stops);
    g.setColorInterpolation(ci);
    return g;
}

QVector<QColor> ColorMap::colors(const arma::Col<double>& values) const
{
    QVector<QColor> out;
    if (values.is_empty()) return out;

    QVector<QPointF> points = usablePoints(controlPoints);
    // With both ends added there are at least two points, and y rises strictly from 0 to 1, even
    // when the map has no usable control point.
    points.prepend(QPointF(0.0, 0.0));
    points.append(QPointF(1.0, 1.0));
    arma::Col<double> a(arma::uword(points.size()));
    arma::Col<double> b(arma::uword(points.size()));
    for (int i = 0; i < points.size(); ++i) {
        // The axes are swapped on purpose: y is the curve's input and x its output. With the
        // single point (0.2, 0.5) and straight lines, a is 0, 0.5, 1 and b is 0, 0.2, 1, so the
        // value 0.5 lands at position 0.2 and 0.25 at 0.1.
        a[arma::uword(i)] = points[i].y();
        b[arma::uword(i)] = points[i].x();
    }

    // Values that are not numbers take no part in the curve; they are drawn transparent.
    const arma::uvec finite = arma::find_finite(values);
    arma::Col<double> positions(values.n_elem);
    // Entries that the curve does not fill stay NaN, and the loop below recognises them by that.
    positions.fill(std::numeric_limits<double>::quiet_NaN());
    if (!finite.is_empty()) {
        // A finite value can still be enormous: 1e300 is evaluated as 1e6. Clamping keeps number
        // and order, so the results go back to the same elements they came from.
        const arma::Col<double> inside = arma::clamp(arma::Col<double>(values.elem(finite)), -1e6, 1e6);
        if (pi != pimLinear)
            positions.elem(finite) = MonotonicSpline(a, b).eval(inside);
        else
            positions.elem(finite) = StepLinearInterpolator(a, b).eval(inside);
    }

    QCPColorGradient g = gradient();
    out.reserve(int(values.n_elem));
    for (arma::uword i = 0; i < positions.n_elem; ++i) {
        const double p = positions[i];
        // Also catches a curve result that is not finite. A transparent entry is appended instead
        // of skipping, so the output stays index for index with the input.
        if (!std::isfinite(p)) {
            out.append(QColor(0, 0, 0, 0));
            continue;
        }
        // The gradient bounds its index to the range anyway; clamping first keeps the conversion
        // to an index defined for positions far outside it.
        const QRgb rgb = g.color(std::clamp(p, 0.0, 1.0), QCPRange(0, 1), false);
        out.append(QColor(qRed(rgb), qGreen(rgb), qBlue(rgb), qAlpha(rgb)));
    }
    return out;
}

bool ColorMap::operator==(const ColorMap& other) const
{
    // Qt compares QPointF coordinates approximately, so control points that differ by rounding
    // noise count as equal, while stop positions have to match exactly. The order of the control
    // points matters too.
    return name == other.name && stops == other.stops && controlPoints == other.controlPoints && pi == other.pi
           && ci == other.ci;
}

QDataStream& operator<<(QDataStream& stream, const ColorMap& map)
{
    QVariantMap m;
    m.insert("name", map.name);
    m.insert("stops", QVariant::fromValue(map.stops));
    m.insert("controlPoints", QVariant::fromValue(map.controlPoints));
    // Both modes are stored as plain integers, so reading them back does not depend on the enum
    // types being registered.
    m.insert("pi", int(map.pi));
    m.insert("ci", int(map.ci));
    stream << m;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, ColorMap& map)
{
    QVariantMap m;
    stream >> m;
    // The reset comes before the status test, so a failed read leaves a default map and not the
    // caller's old contents.
    map = ColorMap();
    if (stream.status() != QDataStream::Ok) return stream;
    map.name = m.value("name").toString();
    map.stops = m.value("stops").value<QMap<double, QColor>>();
    map.controlPoints = m.value("controlPoints").value<QVector<QPointF>>();
    map.pi = enumFrom<PointInterpolationMode>(m.value("pi"), pimLinear);
    map.ci = enumFrom<QCPColorGradient::ColorInterpolation>(m.value("ci"), QCPColorGradient::ciRGB);
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const ColorMapsList& list)
{
    stream << qint32(list.size());
    for (const ColorMap& map : list) stream << map;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, ColorMapsList& list)
{
    list.clear();
    qint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok) return stream;
    // Every map holds at least its entry count.
    const QIODevice* device = stream.device();
    // The count is signed, so a negative one is refused as well. With 399 bytes left a count of
    // 100 is rejected, since it needs at least 400.
    const bool tooMany = count < 0 || (device && !device->isSequential() && qint64(count) * 4 > device->bytesAvailable());
    if (tooMany) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    for (qint32 i = 0; i < count; ++i) {
        ColorMap map;
        stream >> map;
        // The map that failed is not appended, but those read before it stay in the list, so
        // callers have to look at the stream status to notice a partial list.
        if (stream.status() != QDataStream::Ok) break;
        list.append(map);
    }
    return stream;
}

void registerColorMapMetaTypes()
{
    qRegisterMetaType<ColorMap>("ColorMap");
    qRegisterMetaTypeStreamOperators<ColorMap>("ColorMap");
    qRegisterMetaType<ColorMapsList>("ColorMapsList");
    qRegisterMetaTypeStreamOperators<ColorMapsList>("ColorMapsList");

    const int pointMode = qRegisterMetaType<PointInterpolationMode>("PointInterpolationMode");
    QMetaType::registerStreamOperators(pointMode, &savePointMode, &loadPointMode);
    const int interpolation = qRegisterMetaType<QCPColorGradient::ColorInterpolation>("QCPColorGradient::ColorInterpolation");
    QMetaType::registerStreamOperators(interpolation, &saveInterpolation, &loadInterpolation);

    qRegisterMetaType<QList<QColor>>();
    qRegisterMetaType<QCPColorGradient>("QCPColorGradient");

    const int points = qRegisterMetaType<QVector<QPointF>>("QVector<QPointF>");
    // From here on a point list inside a variant is read by loadPoints with its size check, which
    // is the path a map's control points take.
    QMetaType::registerStreamOperators(points, &savePoints, &loadPoints);
}
