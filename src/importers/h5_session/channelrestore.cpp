#include "channelrestore.h"

#include "hdf5/sessionfilelayout.h"

#include "datamanager/datamanager.h"
#include "hdf5/h5group.h"
#include "log/log.h"

#include <QDebug>
#include <QJsonObject>

#include <stdexcept>

using namespace SessionFileLayout;

namespace {

// The most a deflated dataset can grow when it is read (zlib's limit is about 1032 to 1).
constexpr quint64 kMaxInflation = 1100;

const QString kOrigin = QStringLiteral(
    "void ChannelRestore::restoreGroup(const H5Group&, TimeSeriesData::TimeSeriesType, const QString&, "
    "const QSharedPointer<OstrelArray>&, bool)");

[[noreturn]] void refuse(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

quint64 elementSize(H5StoredType type)
{
    switch (type) {
    case H5StoredType::Int8:
    case H5StoredType::UInt8:
        return 1;
    case H5StoredType::Int16:
    case H5StoredType::UInt16:
        return 2;
    case H5StoredType::Int32:
    case H5StoredType::UInt32:
    case H5StoredType::Float32:
        return 4;
    case H5StoredType::Int64:
    case H5StoredType::UInt64:
    case H5StoredType::Float64:
        return 8;
    default:
        return 0;
    }
}

} // namespace

quint64 ChannelRestore::checkedLength(const H5DataSet& dataset, const QString& what)
{
    const int rank = dataset.rank();
    if (rank != 1) refuse(QObject::tr("%1 has %2 dimensions instead of one").arg(what).arg(rank));
    if (elementSize(dataset.storedType()) == 0) refuse(QObject::tr("%1 does not hold numbers").arg(what));
    return dataset.dimensions().value(0);
}

QSharedPointer<OstrelArray> ChannelRestore::readVector(const H5DataSet& dataset, qint64 expected, quint64 fileSize,
                                                       const QString& what)
{
    const quint64 n = checkedLength(dataset, what);
    if (expected >= 0 && n != quint64(expected))
        refuse(QObject::tr("%1 has %2 values instead of %3").arg(what).arg(n).arg(expected));
    // The values must be in the file: what is stored plain takes its full size there, and nothing
    // inflates beyond what zlib can.
    const quint64 bytes = n * elementSize(dataset.storedType());
    const quint64 stored = dataset.storageSize();
    const bool packed = !dataset.chunkDimensions().isEmpty();
    const bool fits = stored <= fileSize && (packed ? bytes <= stored * kMaxInflation : bytes <= stored);
    if (n > 0 && !fits)
        refuse(QObject::tr("%1 claims %2 values that the file does not hold").arg(what).arg(n));
    auto values = QSharedPointer<OstrelArray>::create(static_cast<arma::uword>(n));
    dataset.read(values->memptr(), n);
    return values;
}

void ChannelRestore::restoreGroup(const H5Group& group, TimeSeriesData::TimeSeriesType type, const QString& names,
                                  const QSharedPointer<OstrelArray>& indexTime, bool optional)
{
    if (names.isEmpty()) return;
    QStringList missing;
    for (const QString& stored : names.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        if (stored == kTotalBeam) continue;
        if (optional && !group.hasDataSet(stored)) {
            missing.append(stored);
            continue;
        }
        const QString name = restoredName(stored);
        const H5DataSet dataset = group.dataSet(stored);
        const QString what = QObject::tr("The channel %1").arg(name);
        const quint64 n = checkedLength(dataset, what);
        if (n == 0) {
            qDebug() << "Channel with 0 points was detected... " << stored;
            OvLog().warningWithOrigin(QObject::tr("A channel with 0 data points was found (%1). It was not loaded. "
                                                  "This may be indicative of a corrupt file.")
                                          .arg(stored),
                                      kOrigin, QDateTime::currentDateTime());
            continue;
        }
        const QSharedPointer<OstrelArray> data = readVector(dataset, qint64(n), m_fileSize, what);

        bool usesIndexTime = false;
        try {
            usesIndexTime = dataset.numberAttribute(kUsesIndexTime) != 0.0;
        } catch (const std::exception& e) {
            qDebug() << e.what();
            qDebug() << "Warning: Couldn't read whether channel uses index time.";
        }
        QSharedPointer<OstrelArray> time;
        if (usesIndexTime) {
            if (!indexTime)
                refuse(QObject::tr("Tried to assign null index time when loading hdf session. (channel %1)").arg(name));
            if (indexTime->n_elem != n)
                refuse(QObject::tr("The channel %1 has %2 values but the index time it uses %3")
                           .arg(name)
                           .arg(n)
                           .arg(indexTime->n_elem));
            time = indexTime;
        } else {
            time = readVector(group.dataSet(stored + kTimeSuffix), qint64(n), m_fileSize,
                              QObject::tr("The time of channel %1").arg(name));
        }
        const QString properties = dataset.textAttribute(kProperties, 128ull << 20);

        auto channel = QSharedPointer<TimeSeriesData>::create(name, type, time, data);
        // Records belong to the thread of the data manager, whichever thread restores them.
        if (channel->thread() != m_data->thread()) channel->moveToThread(m_data->thread());
        // Properties go on before the channel is registered and seen by others.
        applyProperties(*channel, properties);
        m_data->registerTimeSeries(type, channel, true);
    }
    if (!missing.isEmpty())
        OvLog().warningWithOrigin(QObject::tr("%n listed channel(s) without data were not loaded: %1",
                                              nullptr, int(missing.size()))
                                      .arg(missing.join(QStringLiteral(", "))),
                                  kOrigin, QDateTime::currentDateTime());
}

void ChannelRestore::applyProperties(TimeSeriesData& channel, const QString& text)
{
    const QJsonObject json = parseObject(text, QObject::tr("The properties of channel %1").arg(channel.name()));
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = it.key();
        if (key.endsWith(kPackedSuffix)) {
            const QString name = key.left(key.size() - kPackedSuffix.size());
            try {
                channel.setArrayProperty(name, unpackVector(it.value().toString()));
            } catch (const FormatError& e) {
                OvLog().warning(QObject::tr("The array %1 of channel %2 could not be read and was dropped: %3")
                                    .arg(name, channel.name(), QString::fromUtf8(e.what())));
            }
            continue;
        }
        channel.setProperty(key.toUtf8().constData(), it.value().toVariant());
    }
}
