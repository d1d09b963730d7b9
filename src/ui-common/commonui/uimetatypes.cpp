#include "commonui/uimetatypes.h"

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

template <typename T> void saveVector(QDataStream& stream, const void* value)
{
    stream << *static_cast<const QVector<T>*>(value);
}

// Qt's own reader reserves the claimed count before reading; this one reads in blocks and refuses
// a count that the rest of the stream cannot hold (each element takes at least minimumBytes, half
// of that when the stream writes single-precision numbers), so a cut or hostile stream allocates
// nothing big.
template <typename T, int minimumBytes> void loadVector(QDataStream& stream, void* value)
{
    auto& out = *static_cast<QVector<T>*>(value);
    out.clear();
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok) return;
    QIODevice* device = stream.device();
    const int bytes = stream.floatingPointPrecision() == QDataStream::SinglePrecision ? minimumBytes / 2 : minimumBytes;
    if (count > quint32(std::numeric_limits<int>::max())
        || (device && !device->isSequential() && qint64(count) * bytes > device->bytesAvailable())) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    constexpr quint32 block = 1 << 16;
    for (quint32 done = 0; done < count;) {
        const quint32 n = std::min(block, count - done);
        out.reserve(int(done + n));
        for (quint32 i = 0; i < n; ++i) {
            T x{};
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
    QMetaType::registerStreamOperators(doubles, &saveVector<double>, &loadVector<double, 8>);

    const int alignment = qRegisterMetaType<Qt::Alignment>("Qt::Alignment");
    QMetaType::registerStreamOperators(alignment, &saveAlignment, &loadAlignment);

    qRegisterMetaType<QMargins>("QMargins");
    qRegisterMetaTypeStreamOperators<QMargins>("QMargins");

    registerAsInt32<QCPItemPosition::PositionType>("QCPItemPosition::PositionType");
    qRegisterMetaType<QCPRange>("QCPRange");

    qRegisterMetaType<QMap<double, QColor>>("QMap<double,QColor>");
    qRegisterMetaTypeStreamOperators<QMap<double, QColor>>("QMap<double,QColor>");

    const int points = qRegisterMetaType<QVector<QPointF>>("QVector<QPointF>");
    QMetaType::registerStreamOperators(points, &saveVector<QPointF>, &loadVector<QPointF, 16>);

    registerAsInt32<Qt::PenStyle>("Qt::PenStyle");
}
