#include "commonui/uimetatypes.h"

#include "models/colormap.h"

#include <QColor>
#include <QDataStream>
#include <QMap>
#include <QMargins>
#include <QPointF>
#include <QVector>
#include <QIODevice>

#include <algorithm>
#include <limits>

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

void saveDoubles(QDataStream& stream, const void* value)
{
    stream << *static_cast<const QVector<double>*>(value);
}

// Qt's own reader reserves the claimed count before reading; this one reads in blocks and refuses
// a count that the rest of the stream cannot hold, so a cut or hostile stream allocates nothing big.
void loadDoubles(QDataStream& stream, void* value)
{
    auto& out = *static_cast<QVector<double>*>(value);
    out.clear();
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok) return;
    QIODevice* device = stream.device();
    if (count > quint32(std::numeric_limits<int>::max())
        || (device && !device->isSequential() && qint64(count) * 8 > device->bytesAvailable())) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    constexpr quint32 block = 1 << 16;
    for (quint32 done = 0; done < count;) {
        const quint32 n = std::min(block, count - done);
        out.reserve(int(done + n));
        for (quint32 i = 0; i < n; ++i) {
            double x = 0;
            stream >> x;
            out.append(x);
        }
        if (stream.status() != QDataStream::Ok) {
            out.clear();
            return;
        }
        done += n;
    }
}

} // namespace

void registerUserInterfaceMetaTypes()
{
    const int doubles = qRegisterMetaType<QVector<double>>("QVector<double>");
    QMetaType::registerStreamOperators(doubles, &saveDoubles, &loadDoubles);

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
