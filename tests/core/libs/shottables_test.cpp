#include "libstestutil.h"

#include <QDateTime>

#include <chrono>
#include <future>

namespace {

using namespace LIBS;
using namespace libstest;

std::vector<quint64> partIndexes(const Pattern& p)
{
    std::vector<quint64> indexes;
    for (const auto& part : p.parts)
        indexes.push_back(part->index);
    return indexes;
}

std::vector<double> times(const QVector<SpectrumLocator>& locators)
{
    std::vector<double> t;
    for (const auto& l : locators)
        t.push_back(l.timestamp);
    return t;
}

TEST(LayoutThreeShots, PatternsAndPartsAreReadInTheirOrderWithTheirAttributes)
{
    DebugCapture debug;
    const QSharedPointer<LIBSFile> file = processed("v3.h5");
    ASSERT_TRUE(file);
    const auto& patterns = file->patterns();
    ASSERT_EQ(patterns.size(), 3);
    // Orders 3, 1, 2 in the file (Spot C, Line A, Grid B by name).
    EXPECT_EQ(patterns[0]->name, "Line A");
    EXPECT_EQ(patterns[1]->name, "Grid B");
    EXPECT_EQ(patterns[2]->name, "Spot C");

    const Pattern& line = *patterns[0];
    EXPECT_EQ(partIndexes(line), (std::vector<quint64>{1, 2, 10})); // stored as 10, 2, 1
    EXPECT_EQ(line.ablationPassCount, 1);
    EXPECT_EQ(line.orderInExperiment, 1);
    EXPECT_EQ(line.repRate, 10.0);
    EXPECT_EQ(line.spotShape, "circle");
    EXPECT_EQ(line.patternType, "Line");
    EXPECT_EQ(line.spotSize.X, 30);
    EXPECT_EQ(line.spotSize.Y, 30); // 30 x 0 in the file
    EXPECT_EQ(line.centerPoint.X, 5);
    EXPECT_EQ(line.centerPoint.Y, 6);
    EXPECT_EQ(line.angle, 45);
    EXPECT_TRUE(line.hasExtendedInfo);
    for (const auto& part : line.parts) {
        EXPECT_EQ(part->patternName, "Line A");
        EXPECT_EQ(part->warmupShots, 1);
        EXPECT_EQ(part->ablationShots, 3);
        EXPECT_EQ(part->endX, 30.0f);
        EXPECT_EQ(part->startZ, 1.0f);
        EXPECT_EQ(part->endZ, 2.0f);
    }
    // Only the camera's spectra of Line A are stored in chunks.
    EXPECT_TRUE(line.parts[0]->chunkedStorage);

    const Pattern& grid = *patterns[1];
    EXPECT_EQ(grid.centerPoint.X, -1);
    EXPECT_EQ(grid.centerPoint.Y, -1);
    EXPECT_EQ(grid.angle, -1);
    EXPECT_FALSE(grid.hasExtendedInfo);
    EXPECT_EQ(grid.spotSize.X, 20);
    EXPECT_EQ(grid.spotSize.Y, 10);
    EXPECT_FALSE(grid.parts[0]->chunkedStorage);

    // Avantes_VIS has no spectra of Grid B: one message for its one part, none for the others.
    EXPECT_EQ(debug.count("Problem reading data for part: "), 1);
    EXPECT_EQ(debug.count("\"Grid B\"  for device:  \"Avantes_VIS\""), 1) << debug.all().join("\n").toStdString();
}

TEST(LayoutThreeShots, LocatorsPointAtRowsInTimeOrderFromEachDevicesFirstSpectrum)
{
    const QSharedPointer<LIBSFile> file = processed("v3.h5");
    ASSERT_TRUE(file);
    const auto camera = deviceNamed(*file, "Camera");
    const auto uv = deviceNamed(*file, "Avantes_UV");
    // The camera's clock read 2020-01-01 00:00 UTC at the first shot (ticks of 100 ns from year 1).
    const double year2020 = double(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    EXPECT_DOUBLE_EQ(camera->firstSpectrumTime, year2020);
    EXPECT_DOUBLE_EQ(uv->firstSpectrumTime, 50.0); // 5,000,000 ticks of 10 us

    const auto& part2 = patternNamed(*file, "Line A")->parts[1];
    const QVector<SpectrumLocator>& shots = part2->locators.value(camera);
    ASSERT_EQ(shots.size(), 4);
    // Rows stored as shots 2, 0, 1, 3: in time order they are rows 1, 2, 0, 3.
    std::vector<qint64> rows;
    for (const auto& l : shots) {
        rows.push_back(l.index);
        EXPECT_EQ(l.path, "Camera/Ablations/Line A/Ablation_2/ShotSpectra");
        EXPECT_EQ(l.pointCount, 4);
        EXPECT_EQ(l.byteCount, 8);
    }
    EXPECT_EQ(rows, (std::vector<qint64>{1, 2, 0, 3}));
    // Shots 4 to 7 of the experiment, 0.1 s apart; tick counts near 6.4e17 are doubles 128 ticks
    // (12.8 us) apart.
    const std::vector<double> t = times(shots);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(t[size_t(i)], year2020 + 0.1 * (4 + i), 2e-5);
}

TEST(LayoutThreeShots, FaultyTablesAreRefusedOrLeaveTheDeviceOutOfThePart)
{
    const struct
    {
        const char* file;
        const char* error; // empty: read; else part of the error readShots throws
    } refused[] = {
        {"v3_member_missing.h5", "has no member EndX"},
        {"v3_member_type.h5", "holds its member StartX as another type"},
        {"v3_spot_not_compound.h5", "SpotSize"},
        {"v3_negative.h5", "declares -1 warm-up"},
        {"v3_overflow.h5", "declares 2147483647 warm-up and 2147483647 ablation"},
        {"v3_bound.h5", "1000001 ablation shots; a part holds 0 to 1000000"},
        {"v3_rep_rate.h5", "repetition rate 0 Hz"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file);
        const QSharedPointer<LIBSFile> file = LIBSFile::fromPath(fixture(c.file));
        ASSERT_TRUE(file && file->isValid());
        try {
            standardOutput([&] { file->processShots(); });
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }

    for (const char* name : {"v3_spectra_1d.h5", "v3_spectra_columns.h5", "v3_times_length.h5", "v3_times_nan.h5"}) {
        SCOPED_TRACE(name);
        DebugCapture debug;
        const QSharedPointer<LIBSFile> file = processed(name);
        ASSERT_TRUE(file);
        EXPECT_EQ(debug.count("Problem reading data for part: "), 1);
        const auto& part = file->patterns().at(0)->parts.at(0);
        // The device's entry holds only the placeholders verification gave it.
        ASSERT_EQ(part->devicesWithoutSpectra.size(), 1);
        for (const auto& l : part->locators.value(file->devices().first()))
            EXPECT_EQ(l.index, SpectrumLocator::Missing);
    }
}

TEST(LayoutTwoShots, RunsFollowTheShotCountsAcrossTheWarmUpPauseAndEndAtTheNextGap)
{
    DebugCapture debug;
    const QSharedPointer<LIBSFile> file = processed("v2.h5");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->patterns().size(), 1);
    const Pattern& line = *file->patterns().first();
    EXPECT_EQ(line.spotSize.X, 30);
    EXPECT_EQ(line.spotSize.Y, 30); // "CIRCLE" with 30 x 0
    EXPECT_EQ(line.repRate, 10.0);
    // Part 4 expects five more spectra, but none are left: it is removed.
    EXPECT_EQ(partIndexes(line), (std::vector<quint64>{1, 2, 3}));
    EXPECT_EQ(debug.count("No shots available for part "), 1);

    const auto avantes = file->devices().first();
    EXPECT_DOUBLE_EQ(avantes->firstSpectrumTime, 0.0);
    // Part 1 (5 + 30 expected): the five warm-up spectra, across the pause, the next 20, up to the
    // second pause. Part 2 (0 + 10): the four after it, up to the third pause. Part 3: the six in
    // the nested groups, whose names add 1.5 s to their own.
    const struct
    {
        int count;
        double first;
        double last;
    } runs[] = {{25, 0.0, 4.3}, {4, 6.3, 6.6}, {6, 8.6, 9.1}};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const QVector<SpectrumLocator> found = line.parts[size_t(p)]->locators.value(avantes);
        QVector<SpectrumLocator> real;
        for (const auto& l : found)
            if (!l.path.isEmpty())
                real.append(l);
        ASSERT_EQ(real.size(), runs[p].count);
        EXPECT_NEAR(real.first().timestamp, runs[p].first, 1e-9);
        EXPECT_NEAR(real.last().timestamp, runs[p].last, 1e-9);
        EXPECT_EQ(real.first().index, SpectrumLocator::WholeDataSet);
        EXPECT_EQ(real.first().pointCount, 3);
    }
    EXPECT_TRUE(line.parts[2]->locators.value(avantes).first().path.startsWith("/Avantes/1000/500/"));
    // Part 1 lacks ten spectra but has one pause after warm-up shots: nothing is inserted.
    EXPECT_EQ(line.parts[0]->missingSpectra, 10u);
    EXPECT_EQ(line.parts[0]->locators.value(avantes).size(), 25);
    // Part 2 lacks six: they are appended after its last spectrum.
    EXPECT_EQ(line.parts[1]->missingSpectra, 6u);
    EXPECT_EQ(line.parts[1]->locators.value(avantes).size(), 10);
    EXPECT_EQ(debug.count("Warmup gap found at shot "), 1);
    EXPECT_EQ(debug.count("No shots available for device "), 1);
}

TEST(LayoutTwoShots, WithoutShotInformationAllSpectraFormOneUnknownPattern)
{
    DebugCapture debug;
    std::string printed;
    const QSharedPointer<LIBSFile> file = LIBSFile::fromPath(fixture("v2_nopattern.h5"));
    ASSERT_TRUE(file);
    printed = standardOutput([&] { file->processShots(); });
    ASSERT_EQ(file->patterns().size(), 1);
    const Pattern& unknown = *file->patterns().first();
    EXPECT_EQ(unknown.name, "Unknown");
    EXPECT_NEAR(unknown.repRate, 10.0, 1e-9); // spectra 0.1 s apart
    EXPECT_EQ(unknown.spotShape, "circle");
    EXPECT_EQ(unknown.spotSize.X, 10);
    EXPECT_EQ(unknown.spotSize.Y, 10);
    ASSERT_EQ(unknown.parts.size(), 1u);
    EXPECT_EQ(unknown.parts[0]->index, 1u);
    EXPECT_EQ(unknown.parts[0]->warmupShots, 0);
    EXPECT_EQ(unknown.parts[0]->ablationShots, 7);
    EXPECT_EQ(unknown.parts[0]->endZ, 10.0f);
    EXPECT_EQ(unknown.parts[0]->locators.value(file->devices().first()).size(), 7);
    EXPECT_EQ(debug.count("Error reading pattern shot info: "), 1);
    EXPECT_EQ(printed.substr(0, 8), "Unknown:");
    // The pattern is printed when it is made, before spectra are assigned to its part.
    EXPECT_NE(printed.find("\n          0 spectra for Avantes (0 were missing)\n"), std::string::npos) << printed;

    // A repetition rate that gives no period takes the same way.
    const QSharedPointer<LIBSFile> zero = processed("v2_rep_rate.h5");
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->patterns().first()->name, "Unknown");
}

TEST(LayoutTwoShots, ADeviceOnlyOfTheOtherKindIsReadAlone)
{
    const QSharedPointer<LIBSFile> file = processed("v2_iccd.h5");
    ASSERT_TRUE(file);
    const Pattern& p = *file->patterns().first();
    EXPECT_EQ(p.spotSize.Y, 5); // "rect": the size stays as read
    ASSERT_EQ(p.parts.size(), 1u);
    const auto iccd = file->devices().first();
    const QVector<SpectrumLocator> found = p.parts[0]->locators.value(iccd);
    ASSERT_EQ(found.size(), 3);
    EXPECT_NEAR(found.at(2).timestamp, 1.0, 1e-12); // ticks of 1 us
    EXPECT_TRUE(p.parts[0]->hasIccdSpectra);
    EXPECT_FALSE(p.parts[0]->hasGlimraSpectra);
}

TEST(LayoutTwoShots, DanglingLinksFailAndGroupsThatHoldThemselvesEndTheScan)
{
    const QSharedPointer<LIBSFile> dangling = LIBSFile::fromPath(fixture("v2_dangling.h5"));
    ASSERT_TRUE(dangling);
    EXPECT_THROW(standardOutput([&] { dangling->processShots(); }), std::runtime_error);

    // A group linked into itself is scanned once; the guard keeps the test from hanging if not.
    const QSharedPointer<LIBSFile> cycle = LIBSFile::fromPath(fixture("v2_cycle.h5"));
    ASSERT_TRUE(cycle);
    auto done = std::async(std::launch::async, [&] { standardOutput([&] { cycle->processShots(); }); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    done.get();
    EXPECT_EQ(cycle->patterns().first()->parts[0]->locators.value(cycle->devices().first()).size(), 3);
}

} // namespace
