#include "importerfixture.h"
#include "ostrel3experiment.h"
#include "pxpwriter.h"
#include "testexperiment.h"

#include "datamanager/importedlaserlogfile.h"
#include "records/selection.h"
#include "records/selectiongroup.h"

#include <QTemporaryDir>

#include <cmath>
#include <ctime>
#include <fstream>

namespace {

// Runs the code with the process in a time zone (POSIX rule text), restoring the zone afterwards.
struct ZoneScope
{
    explicit ZoneScope(const char* tz) : before(qgetenv("TZ")), had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~ZoneScope()
    {
        if (had)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        tzset();
    }
    QByteArray before;
    bool had;
};

class Ostrel3ImporterTest : public ImporterFixture
{
protected:
    void SetUp() override
    {
        ImporterFixture::SetUp();
        QSettings().remove("ostrel3importer");
    }

    QString write(const pxp::Folder& root, const QString& name = "run.pxp")
    {
        return writeRaw(pxp::contents(root), name);
    }
    QString writeRaw(const std::string& bytes, const QString& name = "run.pxp")
    {
        const QString path = dir.filePath(name);
        std::ofstream out(path.toStdString(), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    static ImportRun importPxp(const QString& path) { return import("Ostrel 3 Importer", path); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(Ostrel3ImporterTest, FormatTestReadsTheEndOfTheNameOnly)
{
    const struct
    {
        const char* name;
        bool accepted;
    } cases[] = {
        {"run.pxp", true}, {"runpxp", true}, {"run.PXP", false}, {"", false}, {"run.pxp.txt", false}};
    for (const auto& c : cases)
        EXPECT_EQ(importer("Ostrel 3 Importer", c.name)->correctFormat(), c.accepted) << c.name;
    EXPECT_EQ(importer("Ostrel 3 Importer")->acceptedFileExtensions(), ".pxp");
    EXPECT_EQ(importer("Ostrel 3 Importer")->property("task_title").toString(), "Ostrel 3 Importer");
}

TEST_F(Ostrel3ImporterTest, MissingTimesTakeTheirNeighbourAndInfinitiesStay)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const struct
    {
        std::vector<double> in, out;
    } cases[] = {
        {{1, nan, 3}, {1, 3 - 1e-6, 3}},
        {{1, 2, nan}, {1, 2, 2 + 1e-6}},
        {{nan, nan, 5}, {5 - 1e-6, 5 - 1e-6, 5}}, // each searches upwards to the 5
        {{1, inf, 3}, {1, inf, 3}},
    };
    for (const auto& c : cases) {
        arma::vec v(c.in);
        ostrel3experiment::repairMissingTimes(v);
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_EQ(v[i], c.out[i]) << i;
    }
    arma::vec two{std::nan(""), std::nan("")};
    ostrel3experiment::repairMissingTimes(two); // nothing to take: stays missing, no read outside
    EXPECT_TRUE(std::isnan(two[0]) && std::isnan(two[1]));
}

TEST_F(Ostrel3ImporterTest, WholeExperimentUnderTwoTimeZones)
{
    // The experiment's clock is local: UTC+0 and UTC+5 ("XXX-5" in POSIX notation, no daylight
    // saving) give instants 5 h apart; the 1904 offset itself is the constant E in both.
    const struct
    {
        const char* tz;
        double offset;
    } zones[] = {{"UTC0", 0.0}, {"XXX-5", 5 * 3600.0}};
    for (const auto& zone : zones) {
        ZoneScope scope(zone.tz);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        const double t0 = 1700000000.0 - zone.offset;
        EXPECT_EQ(ostrel3experiment::timeShift(T), E + zone.offset) << zone.tz;

        const ImportRun run = importPxp(write(experiment(), QString("run%1.pxp").arg(int(zone.offset))));
        EXPECT_EQ(run.finished, 1);
        EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
        EXPECT_EQ(run.tasks, QStringList{"ostrel 3 Importer"});
        EXPECT_EQ(run.messages.last(), "Finished");

        // Channels: U238 and Pb206, with element, mass and dwell time (TotalBeam first, so the dwell
        // list starts with the first channel after it: U238 10, Pb206 at list position 3 → 30).
        EXPECT_TRUE(data()->timeSeriesExists("U238") && data()->timeSeriesExists("Pb206"));
        EXPECT_EQ(channel("U238")->property("Element").toString(), "U");
        EXPECT_EQ(channel("U238")->property("Mass").toString(), "238");
        EXPECT_EQ(channel("Pb206")->property("Element").toString(), "Pb");
        EXPECT_EQ(channel("U238")->property("Dwell Time (ms)").toDouble(), 10);
        EXPECT_EQ(channel("Pb206")->property("Dwell Time (ms)").toDouble(), 30);
        EXPECT_EQ(times("U238"), (std::vector<double>{t0, t0 + 2 - 1e-6, t0 + 2}));
        EXPECT_EQ(times("Pb206"), (std::vector<double>{t0, t0 + 1, t0 + 1 + 1e-6}));
        EXPECT_EQ(values("U238"), (std::vector<double>{10, 11, 12}));

        // Groups: a baseline and a sample group, selections from mid ± half width.
        auto baseline = data()->selectionGroup("Baseline_1");
        ASSERT_TRUE(baseline);
        EXPECT_EQ(baseline->type(), SelectionGroup::sgBaseline);
        ASSERT_EQ(baseline->selections().size(), 1);
        EXPECT_EQ(baseline->selections().first()->startTimestamp(), t0 + 190);
        EXPECT_EQ(baseline->selections().first()->endTimestamp(), t0 + 210);
        EXPECT_EQ(baseline->selections().first()->name(), "bl one");
        EXPECT_EQ(baseline->selections().first()->comment(), "bl one");
        auto zircons = data()->selectionGroup("Zircons");
        ASSERT_TRUE(zircons);
        EXPECT_EQ(zircons->type(), SelectionGroup::sgSample);
        ASSERT_EQ(zircons->selections().size(), 2);
        EXPECT_EQ(zircons->selections().at(1)->startTimestamp(), t0 + 78);

        // Laser log: the window maxima of the spot size (NaN passed over), a circular spot.
        const auto samples = data()->laserLogSamples();
        ASSERT_EQ(samples.size(), 2);
        EXPECT_EQ(samples.at(0)->sampleName(), "spot a");
        EXPECT_EQ(samples.at(0)->startTimestamp(), t0 + 10);
        EXPECT_EQ(samples.at(0)->spotWidth(), 30);
        EXPECT_EQ(samples.at(1)->spotHeight(), 40);
        EXPECT_EQ(samples.at(0)->spotShape(), "Circle");
        const auto logs = data()->importedLaserLogFiles();
        ASSERT_EQ(logs.size(), 1);
        EXPECT_EQ(logs.first()->startTimestamp(), t0 + 10);
        EXPECT_EQ(logs.first()->endTimestamp(), t0 + 50);

        // One sample record from the metadata wave, and the experiment's own file record.
        const auto records = data()->samplesMetaDataList();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records.first()->sampleName(), "sample one");
        EXPECT_EQ(records.first()->startTimestamp(), t0 + 5);
        EXPECT_EQ(records.first()->endTimestamp(), t0 + 25);
        EXPECT_EQ(data()->importedMassSpecFiles().size(), 1);
        // The scheme was not asked for.
        EXPECT_FALSE(data()->timeSeriesExists("A"));
    }
}

TEST_F(Ostrel3ImporterTest, SecondExperimentOverTheFirstIsRefusedNamingTheChannels)
{
    ASSERT_FALSE(importPxp(write(experiment())).failed);
    const auto before = values("U238");
    pxp::Folder other = experiment();
    other.folder("Packages").folder("ostrel").folder("input").waves[2] = pxp::numeric("U238", {99, 98, 97});
    const ImportRun second = importPxp(write(other, "other.pxp"));
    expectOneProblem(second, "The import of");
    EXPECT_TRUE(second.problems().first().contains("the session already has the channels U238, Pb206"))
        << second.problems().first().toStdString();
    EXPECT_EQ(values("U238"), before) << "the first experiment's channel is not replaced";
    EXPECT_EQ(data()->laserLogSamples().size(), 2);
    EXPECT_EQ(data()->importedMassSpecFiles().size(), 1);
    EXPECT_EQ(data()->selectionGroup("Zircons")->selections().size(), 2);
}

TEST_F(Ostrel3ImporterTest, SchemeChannelsAndSettingsOnRequest)
{
    set("ostrel3importer/noninputs", true);
    set("ostrel3importer/drs", true);
    ZoneScope utc("UTC0");
    const ImportRun run = importPxp(write(experiment()));
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    ASSERT_TRUE(data()->timeSeriesExists("A") && data()->timeSeriesExists("B"));
    EXPECT_EQ(channel("A")->type(), TimeSeriesData::tsIntermediate);
    EXPECT_EQ(channel("B")->type(), TimeSeriesData::tsOutput);
    EXPECT_EQ(channel("A")->time(), channel("B")->time()) << "one shared time vector";
    EXPECT_EQ(times("B"), (std::vector<double>{1700000000.0, 1700000001.0}));
    EXPECT_TRUE(run.information().contains("ostrel 3 DRS settings for UPb: A: 1, B: x, "))
        << run.information().join('\n').toStdString();
}

TEST_F(Ostrel3ImporterTest, DwellTimesFollowTheTotalBeamWhereverItStandsAndStayInsideTheList)
{
    // "Dwellspans" lists the channels' dwell times without the total beam's, which here stands second.
    const struct
    {
        std::vector<double> dwell;
        double u238;
        QVariant pb206; // invalid: none set
    } cases[] = {{{10, 20}, 10, 20.0}, {{10}, 10, QVariant()}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        pxp::Folder e = experiment();
        pxp::Folder& input = e.folder("Packages").folder("ostrel").folder("input");
        input.strings = {{"GlobalListOfInputChannels", "U238;TotalBeam;Pb206"}};
        input.waves[6] = pxp::numeric("Dwellspans", c.dwell);
        ASSERT_FALSE(importPxp(write(e)).failed);
        EXPECT_EQ(channel("U238")->property("Dwell Time (ms)").toDouble(), c.u238);
        EXPECT_EQ(channel("Pb206")->property("Dwell Time (ms)"), c.pb206)
            << "never read past the end of Dwellspans";
    }
}

TEST_F(Ostrel3ImporterTest, BrokenExperimentsImportNothingAndEndAsOneError)
{
    auto with = [](std::function<void(pxp::Folder&)> change) {
        pxp::Folder e = experiment();
        change(e.folder("Packages").folder("ostrel"));
        return pxp::contents(e);
    };
    const std::string whole = pxp::contents(experiment());
    const struct
    {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"truncated record", whole.substr(0, whole.size() / 2), "bad pxp file"},
        {"unknown record type", pxp::record(77, std::string(8, 'x')) + whole.substr(0, 20), "bad pxp file"},
        {"text wave where numbers are expected", with([](pxp::Folder& o) {
             o.folder("input").waves[2] = pxp::texts("U238", {"a", "b", "c"});
         }),
         "Unable to convert"},
        {"values and times of unequal length", with([](pxp::Folder& o) {
             o.folder("input").waves[2] = pxp::numeric("U238", {1, 2});
         }),
         "has 2 values for 3 times"},
        // A selection whose middle is 3e202 s would be cast to a date.
        {"selection time beyond the year 9999", with([](pxp::Folder& o) {
             o.folder("integration").waves[2] = pxp::numeric("m_Zircons", {0, 3e202, T + 80, 0, 5, 2}, {3, 1, 2, 0});
         }),
         "the selection in row 1 of the group Zircons starts or ends at no time of the years 1 to 9999"},
        {"infinite selection width", with([](pxp::Folder& o) {
             o.folder("integration").waves[2] =
                 pxp::numeric("m_Zircons", {0, T + 50, T + 80, 0, 5, INFINITY}, {3, 1, 2, 0});
         }),
         "the selection in row 2 of the group Zircons starts or ends at no time"},
        {"selection names missing", with([](pxp::Folder& o) {
             o.folder("integration").waves[1] = pxp::texts("t_Baseline_1", {"", ""}, {2, 1, 1, 0});
         }),
         "has no name for selection 1"},
        {"wave whose size disagrees with its header", with([](pxp::Folder& o) {
             pxp::Wave w = pxp::numeric("U238", {1, 2, 3});
             w.declaredPoints = 1000;
             o.folder("input").waves[2] = w;
         }),
         "Malformed record at offset"},
        {"no input folder", with([](pxp::Folder& o) { o.folders.erase(o.folders.begin()); }),
         "IgorFolder named \"input\""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        const ImportRun run = importPxp(writeRaw(c.bytes, "broken.pxp"));
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        const QStringList errors = run.logOf(LogEntry::Error);
        ASSERT_EQ(errors.size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(errors.first().contains(c.reason)) << errors.first().toStdString();
        EXPECT_TRUE(inputNames().isEmpty()) << inputNames().join(' ').toStdString();
        EXPECT_TRUE(data()->selectionGroupNames().filter("Zircons").isEmpty());
        EXPECT_TRUE(data()->laserLogSamples().isEmpty());
    }
}

TEST_F(Ostrel3ImporterTest, OptionalPartsThatFailAreWarningsAndTheRestIsImported)
{
    const struct
    {
        const char* what;
        std::function<void(pxp::Folder&)> change;
        const char* warning;
        int laserSamples;
        int sampleRecords;
    } cases[] = {
        {"no laser-log folder", [](pxp::Folder& o) { o.folders.erase(o.folders.begin() + 2); },
         "Unable to parse laser logs from ostrel 3 pxp. Problem: IgorFolder named \"LaserLogs\"", 0, 1},
        {"a laser window without points",
         [](pxp::Folder& o) {
             // The first sample's window, 11 … 14 s, holds none of the points at 10, 15, 20, 40 and 50 s.
             o.folder("LaserLogs").waves[1] = pxp::numeric("LaserOn_Times", {T + 11, T + 40});
             o.folder("LaserLogs").waves[2] = pxp::numeric("LaserOff_Times", {T + 14, T + 50});
         },
         "Unable to parse laser logs from ostrel 3 pxp. Problem: no laser-log point lies between", 0, 1},
        {"fewer on times than samples",
         [](pxp::Folder& o) { o.folder("LaserLogs").waves[1] = pxp::numeric("LaserOn_Times", {T + 10}); },
         "Unable to parse laser logs from ostrel 3 pxp. Problem: the laser log names 2 samples", 0, 1},
        {"no metadata folder", [](pxp::Folder& o) { o.folders.erase(o.folders.begin() + 3); },
         "Unable to import sample metadata from ostrel 3 pxp. Problem: IgorFolder named \"metadata\"", 2, 0},
        {"a laser-log time beyond the year 9999",
         [](pxp::Folder& o) { o.folder("LaserLogs").waves[1] = pxp::numeric("LaserOn_Times", {T + 10, 1e300}); },
         "Unable to parse laser logs from ostrel 3 pxp. Problem: the laser-log sample spot b starts or ends at no "
         "time of the years 1 to 9999",
         0, 1},
        {"a sample start beyond the year 9999",
         [](pxp::Folder& o) {
             std::vector<std::string> z(28);
             z[15] = "1e300";
             z[21] = "5";
             o.folder("metadata").waves[0] = pxp::texts("MetadataWave_3D", z, {2, 7, 2, 0});
         },
         "1 samples of run.pxp have a start or end that is no number or lies outside the years 1 to 9999", 2, 0},
        {"a start that is no number",
         [](pxp::Folder& o) {
             std::vector<std::string> z(28);
             z[15] = "N/A";
             z[21] = "5";
             o.folder("metadata").waves[0] = pxp::texts("MetadataWave_3D", z, {2, 7, 2, 0});
         },
         "1 samples of run.pxp have a start or end that is no number", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        pxp::Folder e = experiment();
        c.change(e.folder("Packages").folder("ostrel"));
        const ImportRun run = importPxp(write(e));
        EXPECT_FALSE(run.failed);
        ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.problems().first().startsWith(c.warning)) << run.problems().first().toStdString();
        EXPECT_TRUE(data()->timeSeriesExists("U238"));
        EXPECT_EQ(data()->laserLogSamples().size(), c.laserSamples);
        EXPECT_EQ(data()->samplesMetaDataList().size(), c.sampleRecords);
        EXPECT_EQ(data()->importedLaserLogFiles().size(), c.laserSamples > 0 ? 1 : 0);
    }
}

// What cannot be placed in time, a channel whose times are all NaN and a selection wave without its
// layer of half widths, is left out with one warning each; the rest of the experiment comes in.
TEST_F(Ostrel3ImporterTest, UnplaceableChannelsAndSelectionWavesAreLeftOutWithAWarning)
{
    const double nan = std::nan("");
    const struct
    {
        const char* what;
        std::function<void(pxp::Folder&)> change;
        const char* warning;
        QStringList inputs;
        QStringList groups;
    } cases[] = {
        {"a time wave of NaN only",
         [nan](pxp::Folder& o) { o.folder("input").waves[3] = pxp::numeric("U238_time", {nan, nan, nan}); },
         "The channel U238 of run.pxp was left out: its times are all NaN.", {"Pb206"}, {"Baseline_1", "Zircons"}},
        {"a selection wave of one layer",
         [](pxp::Folder& o) {
             o.folder("integration").waves[0] = pxp::numeric("m_Baseline_1", {0, T}, {2, 1, 1, 0});
         },
         "The selection wave m_Baseline_1 of run.pxp was left out: it has no half widths (no second layer).",
         {"Pb206", "U238"}, {"Zircons"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        const QStringList groupsBefore = data()->selectionGroupNames();
        pxp::Folder e = experiment();
        c.change(e.folder("Packages").folder("ostrel"));
        const ImportRun run = importPxp(write(e));
        EXPECT_FALSE(run.failed);
        EXPECT_EQ(run.problems(), QStringList{QLatin1String(c.warning)});
        QStringList inputs = inputNames();
        inputs.removeAll(QStringLiteral("TotalBeam"));
        inputs.sort();
        EXPECT_EQ(inputs, c.inputs);
        QStringList groups;
        for (const QString& g : data()->selectionGroupNames())
            if (!groupsBefore.contains(g)) groups << g;
        groups.sort();
        EXPECT_EQ(groups, c.groups);
        // The laser log and the sample record come in beside them.
        EXPECT_EQ(data()->laserLogSamples().size(), 2);
        EXPECT_EQ(data()->samplesMetaDataList().size(), 1);
    }
}

TEST_F(Ostrel3ImporterTest, OnThePoolAndAsASessionFile)
{
    // Imports on the global thread pool end the same way.
    set("Multithreading/Importers", true);
    const ImportRun pooled = importPxp(write(experiment()));
    EXPECT_FALSE(pooled.failed) << pooled.problems().join('\n').toStdString();
    EXPECT_TRUE(data()->timeSeriesExists("U238"));
    set("Multithreading/Importers", false);

    // Opening a ".pxp" as a session runs the importer by its name.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    bool done = false;
    QObject context;
    QObject::connect(&Session(), &SessionManager::finishedSessionImport, &context, [&done] { done = true; });
    Session().loadSession(write(experiment(), "opened.pxp"));
    EXPECT_TRUE(ostreltest::waitFor([&done] { return done; }, 10000));
    EXPECT_TRUE(Session().data()->timeSeriesExists("Pb206"));
    EXPECT_TRUE(Session().data()->selectionGroup("Baseline_1"));
}

TEST_F(Ostrel3ImporterTest, SchemeChannelsTheSessionHasAreAWarningAndTheInputsStillCome)
{
    set("ostrel3importer/noninputs", true);
    auto existing = QSharedPointer<TimeSeriesData>::create(
        "B", TimeSeriesData::tsOutput, QSharedPointer<OstrelArray>::create(OstrelArray{1.0}),
        QSharedPointer<OstrelArray>::create(OstrelArray{7.0}));
    data()->registerTimeSeries(TimeSeriesData::tsOutput, existing, false);
    const ImportRun run = importPxp(write(experiment()));
    EXPECT_FALSE(run.failed);
    ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
    EXPECT_TRUE(
        run.problems().first().startsWith("Unable to import intermediate and output channels from ostrel 3 "
                                          "pxp. Problem: the session already has the channels B"))
        << run.problems().first().toStdString();
    EXPECT_EQ(values("B"), std::vector<double>{7.0}) << "the session's channel is not replaced";
    EXPECT_FALSE(data()->timeSeriesExists("A"));
    EXPECT_TRUE(data()->timeSeriesExists("U238"));
}

TEST_F(Ostrel3ImporterTest, NamesGroupTypesAndASlitSpot)
{
    pxp::Folder e = experiment();
    pxp::Folder& o = e.folder("Packages").folder("ostrel");
    pxp::Folder& input = o.folder("input");
    input.strings = {{"GlobalListOfInputChannels", "TotalBeam;TotalCounts;ABCD12;Sr88_CPS;NoTime"}};
    input.waves = {pxp::numeric("TotalCounts", {1}), pxp::numeric("TotalCounts_time", {T}),
                   pxp::numeric("ABCD12", {2}),      pxp::numeric("ABCD12_time", {T}),
                   pxp::numeric("Sr88_CPS", {3}),    pxp::numeric("Sr88_CPS_time", {T}),
                   pxp::numeric("NoTime", {4})};
    // A matrix of one row (row 0, never imported) gives a group without selections; the group type is
    // decided by "Baseline" with that case only.
    o.folder("integration").waves = {pxp::numeric("m_baseline_1", {0, 0}, {1, 1, 2, 0}),
                                     pxp::texts("t_baseline_1", {"", ""}, {1, 1, 2, 0})};
    pxp::Folder& ll = o.folder("LaserLogs");
    ll.numbers = {{"SpotIsSlit", 1}, {"SlitWidth", 50}, {"SlitHeight", 10}};
    ZoneScope utc("UTC0");
    const ImportRun run = importPxp(write(e));
    EXPECT_FALSE(run.failed);
    EXPECT_TRUE(run.problems().isEmpty())
        << "a channel without its time wave is skipped silently: " << run.problems().join('\n').toStdString();
    EXPECT_FALSE(data()->timeSeriesExists("NoTime"));
    const struct
    {
        const char* name;
        QVariant element, mass;
    } cases[] = {{"TotalCounts", QVariant(), QVariant()}, {"ABCD12", "BCD", "12"}, {"Sr88_CPS", "Sr", "88"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(data()->timeSeriesExists(c.name)) << c.name;
        EXPECT_EQ(channel(c.name)->property("Element"), c.element) << c.name;
        EXPECT_EQ(channel(c.name)->property("Mass"), c.mass) << c.name;
    }
    auto group = data()->selectionGroup("baseline_1");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->type(), SelectionGroup::sgSample);
    EXPECT_TRUE(group->selections().isEmpty());

    const auto samples = data()->laserLogSamples();
    ASSERT_EQ(samples.size(), 2);
    for (const auto& s : samples) {
        EXPECT_EQ(s->spotShape(), "Slit");
        EXPECT_EQ(s->spotWidth(), 50);
        EXPECT_EQ(s->spotHeight(), 10);
    }
    const auto logs = data()->importedLaserLogFiles();
    ASSERT_EQ(logs.size(), 1);
    const auto shape = logs.first()->laserData(ImportedLaserLogFile::laserspotshape);
    ASSERT_TRUE(shape);
    EXPECT_EQ(std::vector<double>(shape->begin(), shape->end()), std::vector<double>(5, 1.0))
        << "1 for a slit, every point";
    const auto z = logs.first()->laserData(ImportedLaserLogFile::laserz);
    ASSERT_TRUE(z);
    EXPECT_EQ(std::vector<double>(z->begin(), z->end()), std::vector<double>(5, 0.0));
    const auto x = logs.first()->laserData(ImportedLaserLogFile::laserx);
    ASSERT_TRUE(x);
    EXPECT_EQ(std::vector<double>(x->begin(), x->end()), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(logs.first()->laserLogTime()->at(0), 1700000010.0);
}
