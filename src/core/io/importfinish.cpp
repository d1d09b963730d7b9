#include "io/importfinish.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "records/timeseriesdata.h"

#include <QCoreApplication>
#include <QtConcurrent>

namespace importfinish {

void finish(DataManager& data)
{
    QList<QSharedPointer<TimeSeriesData>> channels = data.timeSeriesList(TimeSeriesData::tsInput);
    // One task per channel on the global pool; each channel guards its own state.
    QtConcurrent::blockingMap(channels, [](QSharedPointer<TimeSeriesData>& channel) {
        try {
            channel->calculateDataBounds();
            channel->calculateTimeBounds();
        } catch (const std::exception& e) {
            qCDebug(lcData) << "Bounds of" << channel->name() << "failed:" << e.what();
        }
    });
    try {
        data.calculateTotalBeam();
    } catch (const std::exception& e) {
        // Named as the import, not as this helper: the user reads where the problem arose.
        OvLog().warningWithOrigin(QCoreApplication::translate("Import", "The total beam could not be rebuilt after the "
                                                                        "import: %1")
                                      .arg(QString::fromUtf8(e.what())),
                                  QStringLiteral("Import"), QDateTime::currentDateTime());
    }
}

} // namespace importfinish
