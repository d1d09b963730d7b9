/*
 * Shows the current state of one channel without caching any of it: each call reads the channel
 * again and rebuilds the key list. Rows come in two blocks, fixed ones and then the keys from
 * cleanedPropertyKeys, and headerData, data, flags and setData all subtract kFixedRows to get from
 * a row to its key. That key order must therefore be the same for all of them. Changes reported by
 * the data manager arrive at updateProperties, and attach moves these connections to the new
 * manager after a session reset.
 */
#include "models/channelpropertiestablemodel.h"

#include "datamanager/datamanager.h"
#include "records/epochtime.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QDateTime>
#include <QVector>

#include <cmath>

namespace {
// The exact property key that flags and setData compare with; if the channel named the property
// differently, the row would turn read-only.
const QString kDwellTime = QStringLiteral("Dwell Time (ms)");
// Must match the fixed cases in headerData and data. Row 3 is then key 0, row 4 key 1.
constexpr int kFixedRows = 3;

QString timeText(double seconds)
{
    return epochtime::toDateTime(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}
} // namespace

ChannelPropertiesTableModel::ChannelPropertiesTableModel(QObject* parent) : QAbstractTableModel(parent)
{
    attach();
    // A new session replaces the data manager: follow the new one.
    connect(&Session(), &SessionManager::endSessionReset, this, [this] {
        // Attach before the reset, so that views reading during updateProperties already find the
        // model tied to the new manager.
        attach();
        updateProperties();
    });
}

void ChannelPropertiesTableModel::attach()
{
    // Drops the old connections first, so a manager that stays the same is not connected twice. If
    // the old one was deleted, the QPointer is null and Qt has already removed the connections.
    if (m_dataManager) disconnect(m_dataManager, nullptr, this, nullptr);
    m_dataManager = Session().data();
    if (!m_dataManager) return;
    connect(m_dataManager, SIGNAL(dataChanged()), this, SLOT(updateProperties()));
    // The channel name in the signal is ignored, so a change to any channel resets this table, not
    // only one to the channel shown.
    connect(m_dataManager.data(), &DataManager::channelChanged, this, &ChannelPropertiesTableModel::updateProperties);
}

void ChannelPropertiesTableModel::setChannel(QSharedPointer<TimeSeriesData> channel)
{
    beginResetModel();
    // Shares ownership, so the table can go on showing a channel that has left the data manager.
    // Null empties the table.
    m_channel = channel;
    endResetModel();
}

void ChannelPropertiesTableModel::updateProperties()
{
    // A full reset rather than dataChanged, because the number of properties, and so of rows, may
    // have changed.
    beginResetModel();
    endResetModel();
}

QStringList ChannelPropertiesTableModel::cleanedPropertyKeys() const
{
    if (!m_channel) return {};
    QStringList keys = m_channel->properties().keys();
    // The time bounds already appear in the fixed rows; removing a key that is not there does
    // nothing.
    for (const QString& hidden : {QStringLiteral("Name"), QStringLiteral("Time Maximum"), QStringLiteral("Time Minimum")})
        keys.removeAll(hidden);
    return keys;
}

int ChannelPropertiesTableModel::rowCount(const QModelIndex& parent) const
{
    if (!m_channel || parent.isValid()) return 0;
    return kFixedRows + cleanedPropertyKeys().size();
}

int ChannelPropertiesTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant ChannelPropertiesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return section == 0 ? QVariant(tr("Properties")) : QVariant();
    switch (section) {
    case 0: return tr("Start time");
    case 1: return tr("End time");
    case 2: return tr("Number of points");
    default: break;
    }
    // Fixed sections returned above, so k is negative only for a negative section.
    const QStringList keys = cleanedPropertyKeys();
    const int k = section - kFixedRows;
    return k >= 0 && k < keys.size() ? QVariant(keys.at(k)) : QVariant();
}

QVariant ChannelPropertiesTableModel::data(const QModelIndex& index, int role) const
{
    if (!m_channel || role != Qt::DisplayRole || !index.isValid() || index.column() != 0) return {};
    switch (index.row()) {
    case 0: return timeText(m_channel->timeMin());
    case 1: return timeText(m_channel->timeMax());
    case 2: return m_channel->length();
    default: break;
    }
    const QStringList keys = cleanedPropertyKeys();
    const int k = index.row() - kFixedRows;
    if (k < 0 || k >= keys.size()) return {};
    const QString& key = keys.at(k);
    const QVariant value = m_channel->property(key.toLocal8Bit().constData());
    if (value.type() == QVariant::List && key == QLatin1String("ModelChannels")) {
        QString text;
        // Each entry is followed by a space, the last one too.
        for (const QVariant& v : value.toList()) text += v.toString() + QLatin1Char(' ');
        return text;
    }
    if (value.type() == QVariant::Map && key == QLatin1String("ModelSensitivities")) {
        QStringList parts;
        // QVariantMap iterates in key order, so the text is stable between calls. Four significant
        // digits turn 0.123456 into 0.1235.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts << it.key() + QStringLiteral(": ") + QString::number(it.value().toDouble(), 'g', 4);
        return parts.join(QStringLiteral(",  "));
    }
    // The exact type is checked as well as the conversion, so a value merely convertible to a
    // vector is returned as it is.
    if (value.canConvert<QVector<double>>() && value.userType() == qMetaTypeId<QVector<double>>()) {
        const QVector<double> numbers = value.value<QVector<double>>();
        QStringList parts;
        // Long vectors are cut for display: 12 numbers show as the first ten followed by "...",
        // while exactly ten show without dots.
        for (int i = 0; i < numbers.size() && i < 10; ++i) parts << QString::number(numbers.at(i), 'g', 6);
        QString text = parts.join(QStringLiteral(", "));
        if (numbers.size() > 10) text += QStringLiteral("...");
        return text;
    }
    return value;
}

Qt::ItemFlags ChannelPropertiesTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const int k = index.row() - kFixedRows;
    const QStringList keys = cleanedPropertyKeys();
    // These flags replace the default ones, so the dwell time cell can be edited but not selected.
    if (k >= 0 && k < keys.size() && index.column() == 0 && keys.at(k) == kDwellTime)
        return Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return QAbstractTableModel::flags(index);
}

bool ChannelPropertiesTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_channel || role != Qt::EditRole || !index.isValid() || index.model() != this || index.column() != 0)
        return false;
    const QStringList keys = cleanedPropertyKeys();
    const int k = index.row() - kFixedRows;
    if (k < 0 || k >= keys.size() || keys.at(k) != kDwellTime) return false;
    // A dwell time is a positive finite number; anything else is refused rather than stored as 0.
    bool ok = false;
    const double dwell = value.toDouble(&ok);
    // The finite check is needed besides ok, since texts such as "inf" and "nan" convert
    // successfully.
    if (!ok || !std::isfinite(dwell) || dwell <= 0) return false;
    m_channel->setDwellTimeInMSecs(dwell);
    // The parameter hides the method index, hence this->.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 0), {});
    return true;
}
