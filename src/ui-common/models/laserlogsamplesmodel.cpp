#include "models/laserlogsamplesmodel.h"

#include "datamanager/datamanager.h"
#include "records/samplemetadata.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

LaserLogSamplesModel::LaserLogSamplesModel(DataManager* dataManager, QObject* parent)
    : AbstractMetadataModel(dataManager, parent)
{
}

int LaserLogSamplesModel::rowCount(const QModelIndex& parent) const
{
    if (!m_dataManager || parent.isValid()) return 0;
    m_dataManager->lockImportedLaserLogsList();
    const int n = m_dataManager->laserLogSamples().size();
    m_dataManager->unlockImportedLaserLogsList();
    return n;
}

int LaserLogSamplesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 10;
}

QSharedPointer<SampleMetaData> LaserLogSamplesModel::sampleAt(int row) const
{
    if (!m_dataManager || row < 0) return {};
    m_dataManager->lockImportedLaserLogsList();
    const auto list = m_dataManager->laserLogSamples();
    m_dataManager->unlockImportedLaserLogsList();
    return row < list.size() ? list.at(row) : QSharedPointer<LaserLogSample>();
}

QVariant LaserLogSamplesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    static const QStringList titles{QStringLiteral("Sample Name"),        QStringLiteral("Start Time"),
                                    QStringLiteral("End Time"),           QStringLiteral("Duration (sec)"),
                                    QStringLiteral("Spot Type"),          QStringLiteral("Spot Width (\u00B5m)"),
                                    QStringLiteral("Spot Height (\u00B5m)"), QStringLiteral("Rep. Rate (Hz)"),
                                    QStringLiteral("Speed (\u00B5m/s)"),  QStringLiteral("Source File")};
    return section >= 0 && section < titles.size() ? QVariant(titles.at(section)) : QVariant();
}

QString LaserLogSamplesModel::thumbnailTag(const QString& imageFileName)
{
    QByteArray png;
    QImageReader reader(imageFileName);
    const QSize size = reader.size();
    constexpr qint64 maxPixels = 100'000'000;
    if (size.isValid() && size.height() > 0 && qint64(size.width()) * size.height() <= maxPixels) {
        reader.setScaledSize(QSize(qMax(1, int(qint64(size.width()) * 200 / size.height())), 200));
        const QImage image = reader.read();
        if (!image.isNull()) {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG", 100);
        }
    }
    return QStringLiteral("<img src='data:image/png;base64, %0'>").arg(QString::fromLatin1(png.toBase64()));
}

QVariant LaserLogSamplesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this) return {};
    const QSharedPointer<SampleMetaData> base = sampleAt(index.row());
    const auto sample = base.objectCast<LaserLogSample>();
    if (!sample) return {};
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: return sample->sampleName();
        case 1: return sample->startDateTime().toString(format);
        case 2: return sample->endDateTime().toString(format);
        case 3: return sample->duration();
        case 4: return sample->spotShape();
        case 5: return sample->spotWidth();
        case 6: return sample->spotHeight();
        case 7: return sample->repRate();
        case 8: return sample->scanSpeed();
        case 9: return m_fullPath ? sample->sourceFileDir().path() : QFileInfo(sample->sourceFileName()).fileName();
        default: return {};
        }
    case Qt::ToolTipRole:
        if (sample->imageFileName().isEmpty()) return {};
        return thumbnailTag(sample->imageFileName());
    case Qt::CheckStateRole: return checkState(index);
    case Qt::UserRole: return QVariant::fromValue(base);
    default: return {};
    }
}

void LaserLogSamplesModel::showFullPath(bool b)
{
    m_fullPath = b;
    resetModel();
}
