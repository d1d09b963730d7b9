// The laser-log reader: a log imported into a session that holds mass-spectrometer data (only its
// index time is looked at), with the import settings and the offset chosen by the first byte.
//
// Input: one byte of options, then the log's text.
//   byte 0: bits 0-1 the laser-on events to keep of a run ("LogEventsToKeep", 3 reads as 0);
//           bits 2-3 the shortest laser-on period kept ("MinimumLaserLogOnDuration": 0, 1 ms, 1 s, 5 s);
//           bit 4 an offset of 2.5 s for every sample
#include "fuzzsupport.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QSettings>

#include <exception>

namespace {

// The settings written last: QSettings is written only when they change.
int lastOptions = -1;

void applySettings(int options)
{
    if (options == lastOptions) return;
    lastOptions = options;
    static const int keep[] = {0, 1, 2, 0};
    static const double shortest[] = {0.0, 0.001, 1.0, 5.0};
    QSettings settings;
    settings.setValue(QStringLiteral("LogEventsToKeep"), keep[options & 3]);
    settings.setValue(QStringLiteral("MinimumLaserLogOnDuration"), shortest[(options >> 2) & 3]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ostrelfuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    applySettings(data[0] & 15);
    const double offset = (data[0] & 16) ? 2.5 : OstrelNoOffset;
    const QString path = ostrelfuzz::writeInput(data + 1, size - 1, QStringLiteral(".csv"));
    DataManager* dm = Session().data();
    try {
        dm->reset();
        auto time = QSharedPointer<OstrelArray>::create(OstrelArray{1.0, 2.0});
        dm->setIndexTime(time);
        dm->importLaserLog(path, offset);
        QCoreApplication::processEvents();
        dm->reset();
    } catch (const std::exception&) {
    }
    ostrelfuzz::endInput();
    return 0;
}
