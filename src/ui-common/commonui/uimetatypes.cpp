#include "commonui/uimetatypes.h"

#include "models/colormap.h"

#include <QColor>
#include <QDataStream>
#include <QMap>
#include <QMargins>
#include <QPointF>
#include <QVector>

namespace {

// Flags and enumerations travel as one 32-bit integer.
template <typename T> void saveAsInt32(QDataStream& stream, const void* value)
{
    stream << qint32(*static_cast<const T*>(value));
}

template <typename T> void loadFromInt32(QDataStream& stream, void* value)
{
    qint32 number = 0;
    stream >> number;
    *static_cast<T*>(value) = T(number);
}

template <typename T> void registerAsInt32(const char* name)
{
    const int id = qRegisterMetaType<T>(name);
    QMetaType::registerStreamOperators(id, &saveAsInt32<T>, &loadFromInt32<T>);
}

void saveAlignment(QDataStream& stream, const void* value)
{
    stream << qint32(int(*static_cast<const Qt::Alignment*>(value)));
}

void loadAlignment(QDataStream& stream, void* value)
{
    qint32 number = 0;
    stream >> number;
    *static_cast<Qt::Alignment*>(value) = Qt::Alignment(QFlag(number));
}

} // namespace

void registerUserInterfaceMetaTypes()
{
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaTypeStreamOperators<QVector<double>>("QVector<double>");

    const int alignment = qRegisterMetaType<Qt::Alignment>("Qt::Alignment");
    QMetaType::registerStreamOperators(alignment, &saveAlignment, &loadAlignment);

    qRegisterMetaType<QMargins>("QMargins");
    qRegisterMetaTypeStreamOperators<QMargins>("QMargins");

    registerAsInt32<QCPItemPosition::PositionType>("QCPItemPosition::PositionType");
    qRegisterMetaType<QCPRange>("QCPRange");

    qRegisterMetaType<QMap<double, QColor>>("QMap<double,QColor>");
    qRegisterMetaTypeStreamOperators<QMap<double, QColor>>("QMap<double,QColor>");

    qRegisterMetaType<QVector<QPointF>>("QVector<QPointF>");
    qRegisterMetaTypeStreamOperators<QVector<QPointF>>("QVector<QPointF>");

    registerAsInt32<Qt::PenStyle>("Qt::PenStyle");

    // After the point list above: its reader is replaced by one that refuses impossible counts.
    registerColorMapMetaTypes();
}
