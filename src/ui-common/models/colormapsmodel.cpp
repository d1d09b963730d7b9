/*
 * Serves an in-memory list of colour maps to Qt views, with one role per property of a map. The
 * constructor fills the list from the settings, and later edits change only the copy in memory.
 * Each edit sends the matching model signal. Values handed to setData may be loosely typed: two
 * helpers convert them or fall back to a default.
 */
#include "models/colormapsmodel.h"

#include <QSettings>

namespace {

template <typename T> T convertOrDefault(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<T>()) return value.value<T>();
    // QVariant::convert changes the variant in place, so it works on a copy. A value that cannot
    // be converted gives a default T, which for stops or control points means an empty container.
    QVariant copy = value;
    if (copy.isValid() && copy.convert(qMetaTypeId<T>())) return copy.value<T>();
    return T();
}

template <typename T> T enumOrZero(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<T>()) return value.value<T>();
    bool ok = false;
    const int number = value.toInt(&ok);
    // The integer 1 becomes the enumerator with value 1, while text such as "abc" fails toInt and
    // gives 0.
    return T(ok ? number : 0);
}

} // namespace

ColorMapsModel::ColorMapsModel(QObject* parent) : QAbstractListModel(parent)
{
    const QVariant stored = QSettings().value("Imaging/CustomColorMapsList");
    // A missing entry or one of another type leaves the list empty. QSettings can restore the list
    // only if its stream operators are already registered, so registerColorMapMetaTypes must run
    // before the first model is made.
    if (stored.userType() == qMetaTypeId<ColorMapsList>()) m_maps = stored.value<ColorMapsList>();
}

int ColorMapsModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children; the maps are the rows of the root.
    return parent.isValid() ? 0 : m_maps.size();
}

QVariant ColorMapsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !validRow(index.row())) return {};
    const ColorMap& map = m_maps.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return map.name;
    case GradientRole:
        return QVariant::fromValue(map.gradient());
    case StopsRole:
        return QVariant::fromValue(map.stops);
    case ColorListRole:
        // QMap returns its values in key order, so the colours run from the lowest stop position
        // to the highest.
        return QVariant::fromValue(QList<QColor>(map.stops.values()));
    case ControlPointsRole:
        return QVariant::fromValue(map.controlPoints);
    case PointInterpolationRole:
        return QVariant::fromValue(map.pi);
    case ColorInterpolationRole:
        return QVariant::fromValue(map.ci);
    case ColorMapRole:
        return QVariant::fromValue(map);
    default:
        return {};
    }
}

bool ColorMapsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.model() != this || !validRow(index.row())) return false;
    ColorMap& map = m_maps[index.row()];
    switch (role) {
    case GradientRole: {
        const QCPColorGradient g = convertOrDefault<QCPColorGradient>(value);
        // Only the stops and the colour blending are taken from a gradient; the map's name,
        // control points and point interpolation stay as they were.
        map.stops = g.colorStops();
        map.ci = g.colorInterpolation();
        break;
    }
    case StopsRole:
        map.stops = convertOrDefault<QMap<double, QColor>>(value);
        break;
    case ControlPointsRole:
        map.controlPoints = convertOrDefault<QVector<QPointF>>(value);
        break;
    case PointInterpolationRole:
        map.pi = enumOrZero<PointInterpolationMode>(value);
        break;
    case ColorInterpolationRole:
        map.ci = enumOrZero<QCPColorGradient::ColorInterpolation>(value);
        break;
    default:
        return false;
    }
    // An empty role list tells views that any role may have changed. That is needed because roles
    // overlap: new stops also alter the gradient, the colour list and the whole-map role.
    emit dataChanged(index, index, {});
    return true;
}

void ColorMapsModel::newColorMap(const QString& name)
{
    const int n = m_maps.size();
    // Qt requires this announcement before the list grows; the new row number is the old size.
    beginInsertRows(QModelIndex(), n, n);
    ColorMap map;
    map.name = name;
    map.stops = {{0.0, QColor(0, 0, 0, 255)}, {0.5, QColor(127, 127, 127, 255)}, {1.0, QColor(255, 255, 255, 255)}};
    m_maps.append(map);
    endInsertRows();
}

void ColorMapsModel::removeColorMap(int row)
{
    // A row out of range is ignored without any signal, since announcing the removal of a row that
    // does not exist would corrupt the views' state.
    if (!validRow(row)) return;
    beginRemoveRows(QModelIndex(), row, row);
    m_maps.removeAt(row);
    endRemoveRows();
}

void ColorMapsModel::renameColorMap(int row, const QString& name)
{
    if (!validRow(row)) return;
    m_maps[row].name = name;
    emit dataChanged(index(row), index(row), {});
}
