// Eight threads read results and statistics while a ninth imports data files, unloads one and resets
// the data manager, round after round. The test itself finds crashes, hangs (a guard) and results that
// do not belong to the data; run under ThreadSanitizer (a build with -fsanitize=thread) it finds the
// races as well.

#include "resultstestfixture.h"

#include "datamanager/importedmsfile.h"
#include "hangguard.h"
#include "records/samplemetadata.h"
#include "testenv.h"

#include <QDir>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kReaders = 8;
constexpr auto kDuration = std::chrono::milliseconds(1500);

// One data file as an importer hands it over, one point per second from `start`: U238 holds the
// seconds since t0 and Pb206 twice that; then its record and sample, then the total beam.
void importFile(DataManager* dm, const QString& path, double t0, double start, int n)
{
    const OstrelArray time = start + arma::regspace<OstrelArray>(0, double(n) - 1);
    OstrelArray u = time - t0;
    OstrelArray pb = 2.0 * u;
    const QHash<QString, OstrelArray*> data{{"U238", &u}, {"Pb206", &pb}};
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(qint64(start * 1000.0));
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000.0));
    if (!dm->addRawDataToInputData(path, {"U238", "Pb206"}, data, &time, from, to, n, "M"))
        return;
    auto record = QSharedPointer<ImportedMassSpecFile>::create(from, to, QDir(path), QDateTime::currentDateTime(), n,
                                                               QStringList{"U238", "Pb206"});
    record->setMachineName("M");
    dm->appendFileToFileList(record);
    dm->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(path, from, to, QDir(path)));
    dm->calculateTotalBeam();
}

} // namespace

TEST(ConcurrentSession, ReadersMeetImportsUnloadsAndResets)
{
    DataManager* dm = Session().data();
    ResultsManager* rm = Session().results();
    dm->reset();
    rm->clear();
    const double t0 = 1.7e9;

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::atomic<long> reads{0};
    std::atomic<int> wrong{0};
    {
        ostreltest::HangGuard guard(60000, "readers beside imports, unloads and resets");
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r) {
            readers.emplace_back([&] {
                while (!stop) {
                    // The lists are copies that share their storage with the data manager's and the
                    // groups' own: they are read through const access, which never detaches (Qt's
                    // implicit sharing checks the count without ordering).
                    const QList<QSharedPointer<SelectionGroup>> groups = dm->selectionGroups();
                    for (const QSharedPointer<SelectionGroup>& g : groups) {
                        const QList<QSharedPointer<TimeSeriesData>> channels =
                            dm->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes);
                        for (const QSharedPointer<TimeSeriesData>& c : channels) {
                            const QList<QSharedPointer<Selection>> selections = g->selections();
                            for (const QSharedPointer<Selection>& s : selections) {
                                // Over whole seconds a to b the mean is (a + b) / 2 for U238 and twice
                                // that for Pb206, or no number at all (a selection of the unloaded
                                // file); values read at indices of replaced vectors would be others.
                                const double mid = (s->startTimestamp() + s->endTimestamp()) / 2.0 - t0;
                                const double v = rm->result(s, c).value();
                                double m = std::nan("");
                                try {
                                    m = c->stats(s, TimeSeriesData::Default).mean;
                                } catch (const std::exception&) {
                                    // a selection outside the channel (the unloaded file's)
                                }
                                for (double x : {v, m})
                                    if (std::isfinite(x) && c->name() != "TotalBeam" &&
                                        x != (c->name() == "U238" ? mid : 2.0 * mid))
                                        ++wrong;
                                ++reads;
                            }
                            rm->groupStats(g, c, ResultsManager::None, ResultsManager::Mean,
                                           ResultsManager::TwoSDabsolute, false);
                        }
                    }
                    dm->indexTime();
                    dm->totalBeam();
                }
            });
        }
        // The ninth thread is this one: every record is made on the thread that owns the session.
        const auto end = std::chrono::steady_clock::now() + kDuration;
        while (std::chrono::steady_clock::now() < end) {
            importFile(dm, "/stress/a", t0, t0, 60);
            importFile(dm, "/stress/b", t0, t0 + 100, 60);
            const QSharedPointer<SelectionGroup> g =
                dm->createSelectionGroup(QStringLiteral("Stress"), SelectionGroup::sgSample);
            for (int k = 0; k < 4; ++k) {
                auto s = QSharedPointer<Selection>::create(g, t0 + 5 + 12 * k, t0 + 15 + 12 * k);
                g->addSelection(s);
                g->addSelection(QSharedPointer<Selection>::create(g, t0 + 110 + 10 * k, t0 + 115 + 10 * k));
            }
            dm->unloadFileData("/stress/a");
            dm->reset();
            rm->clear();
            ++rounds;
        }
        stop = true;
        for (auto& t : readers)
            t.join();
    }
    EXPECT_GT(rounds.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    dm->reset();
    rm->clear();
    ostreltest::processEvents();
}
