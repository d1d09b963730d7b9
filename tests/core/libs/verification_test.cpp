#include "libstestutil.h"

namespace {

using namespace LIBS;
using namespace libstest;

// A part of a pattern of the eight-device file, its locators given per device as shot times.
struct PartUnderTest
{
    QSharedPointer<LIBSFile> file;
    QSharedPointer<Pattern> pattern;
    QSharedPointer<PatternPart> part;

    PartUnderTest(int warmup, int ablation, const QString& patternName = QStringLiteral("Line"))
    {
        file = LIBSFile::fromPath(fixture("v3_devices8.h5"));
        pattern = QSharedPointer<Pattern>::create();
        pattern->name = patternName;
        part = QSharedPointer<PatternPart>::create();
        part->warmupShots = warmup;
        part->ablationShots = ablation;
        part->startX = 0;
        part->endX = 30;
        part->startY = 3;
        part->endY = 3;
        pattern->parts.push_back(part);
    }
    const QSharedPointer<Device>& device(int i) const { return file->devices().at(i); }
    void give(int device, const std::vector<double>& times)
    {
        QVector<SpectrumLocator>& list = part->locators[this->device(device)];
        for (size_t i = 0; i < times.size(); ++i) {
            SpectrumLocator l;
            l.path = QStringLiteral("spectra%1").arg(device);
            l.index = qint64(i);
            l.timestamp = times[i];
            l.pointCount = 4;
            l.byteCount = 8;
            list.append(l);
        }
    }
    void verify(double period = 0.1) { part->verifySpectra(file.data(), pattern, period); }
};

// A locator list as its times, placeholders marked by a negative sign on their index ("P").
std::vector<std::string> shape(const QVector<SpectrumLocator>& list)
{
    std::vector<std::string> out;
    for (const auto& l : list) {
        std::ostringstream s;
        s.precision(10);
        s << (l.index == SpectrumLocator::Missing ? "P" : "") << l.timestamp;
        out.push_back(s.str());
    }
    return out;
}

TEST(PartVerification, ShortageIsFilledWhereTheShotsWereMissed)
{
    // Period 0.1 s throughout; a gap is a step of more than 0.15 s.
    const struct
    {
        const char* what;
        int warmup, ablation;
        std::vector<double> times;
        std::vector<std::string> expected;
        quint64 missing;
    } cases[] = {
        {"complete", 0, 3, {0, 0.1, 0.2}, {"0", "0.1", "0.2"}, 0},
        {"one pause after warm-up shots", 2, 3, {0, 0.1, 1.0, 1.1}, {"0", "0.1", "1", "1.1"}, 1},
        // Two shots fit into the 0.3 s gap, but only one is missing.
        {"gap capped by the shortage", 0, 5, {0, 0.1, 0.4, 0.5}, {"0", "0.1", "P0.2", "0.4", "0.5"}, 1},
        {"two gaps, warm-up or not", 1, 6, {0, 0.3, 0.6}, {"0", "P0.1", "P0.2", "0.3", "P0.4", "P0.5", "0.6"}, 4},
        {"tail", 0, 4, {0, 0.1}, {"0", "0.1", "P0.1000001", "P0.1000002"}, 2},
        {"a step of 1.5 periods is no gap", 0, 3, {0, 0.15}, {"0", "0.15", "P0.1500001"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PartUnderTest s(c.warmup, c.ablation);
        for (int d = 0; d < 8; ++d)
            s.give(d, c.times);
        s.verify();
        for (int d = 0; d < 8; ++d)
            EXPECT_EQ(shape(s.part->locators.value(s.device(d))), c.expected) << d;
        EXPECT_EQ(s.part->missingSpectra, c.missing);
        EXPECT_TRUE(s.part->devicesWithoutSpectra.isEmpty());
        EXPECT_EQ(s.part->ablationShots, c.ablation);
    }
}

TEST(PartVerification, DevicesWithoutSpectraGetPlaceholdersOfTheirWholeSpectrum)
{
    PartUnderTest s(1, 2);
    s.give(0, {0, 0.1, 0.2});
    s.verify();
    ASSERT_EQ(s.part->devicesWithoutSpectra.size(), 7);
    EXPECT_EQ(s.part->devicesWithoutSpectra.first(), s.device(1));
    const QVector<SpectrumLocator> placeholders = s.part->locators.value(s.device(1));
    ASSERT_EQ(placeholders.size(), 3);
    for (const auto& l : placeholders) {
        EXPECT_TRUE(l.path.isEmpty());
        EXPECT_EQ(l.index, SpectrumLocator::Missing);
        EXPECT_EQ(l.timestamp, -1.0);
        EXPECT_EQ(l.byteCount, 0);
        EXPECT_EQ(l.pointCount, 4); // the device's wavelengths
    }
    EXPECT_EQ(s.part->missingSpectra, 0u);
}

TEST(PartVerification, MoreSpectraThanExpectedRaiseTheAblationShotsExceptInImagingPatterns)
{
    for (const auto& [name, ablation] : {std::pair<const char*, int>{"Line", 4}, {"Imaging scan", 2}}) {
        SCOPED_TRACE(name);
        PartUnderTest s(1, 2, name);
        for (int d = 0; d < 8; ++d)
            s.give(d, {0, 0.1, 0.2, 0.3, 0.4});
        s.verify();
        EXPECT_EQ(s.part->ablationShots, ablation);
        EXPECT_EQ(s.part->locators.value(s.device(0)).size(), 5); // the extra ones stay
        EXPECT_EQ(s.part->glimraSpectra.size(), 1 + ablation);
    }
}

TEST(PartVerification, SpectraArePlacedAlongThePartsLine)
{
    PartUnderTest s(1, 3);
    for (int d = 0; d < 8; ++d)
        s.give(d, {10, 10.1, 10.2, 10.3});
    for (int d = 0; d < 8; ++d)
        s.device(d)->firstSpectrumTime = 10.0;
    s.verify();
    ASSERT_EQ(s.part->glimraSpectra.size(), 4);
    ASSERT_EQ(s.part->iccdSpectra.size(), 4);
    EXPECT_TRUE(s.part->hasGlimraSpectra);
    EXPECT_TRUE(s.part->hasIccdSpectra);
    // One warm-up shot at the start; the three ablation shots at 1/3, 2/3 and the end of 0..30.
    const double xs[] = {0, 10, 20, 30};
    for (int i = 0; i < 4; ++i) {
        const Spectrum& g = *s.part->glimraSpectra[i];
        EXPECT_NEAR(g.position.x(), xs[i], 1e-9);
        EXPECT_EQ(g.position.y(), 3.0);
        EXPECT_EQ(g.shotIndex, quint64(i));
        EXPECT_EQ(g.deviceType, Glimra);
        EXPECT_TRUE(g.enabled);
        EXPECT_EQ(g.part.toStrongRef(), s.part);
        EXPECT_EQ(g.pattern.toStrongRef(), s.pattern);
        // One locator per device of the type, times from the device's first spectrum.
        ASSERT_EQ(g.locators.size(), 4u);
        EXPECT_NEAR(g.locators[0].timestamp, 0.1 * i, 1e-9);
        EXPECT_EQ(g.pointCount, 16u);
        EXPECT_EQ(g.byteCount, 32u);
        EXPECT_EQ(s.part->iccdSpectra[i]->deviceType, Iccd);
    }
    EXPECT_EQ(s.part->defaultSpectrum(), s.part->glimraSpectra.first());

    // A part of one shot without warm-up lies at its start.
    PartUnderTest one(0, 1);
    one.give(0, {5});
    one.verify();
    EXPECT_EQ(one.part->glimraSpectra.first()->position, QPointF(0, 3));

    // A second verification appends a second set.
    one.verify();
    EXPECT_EQ(one.part->glimraSpectra.size(), 2);

    PatternPart empty;
    EXPECT_TRUE(empty.defaultSpectrum().isNull());
}

TEST(PartVerification, EightDevicesCheckedInParallelGiveOnePartEveryTime)
{
    // Four shots expected (no warm-up). Devices 0, 1 and 6 have too few (3, 2, 1), 2 and 5 too many
    // (5, 6), 3 none: the missing count comes from device 6, the last short one in device order,
    // and the ablation shots rise once, to the largest count found.
    const int counts[] = {3, 2, 5, 0, 4, 6, 1, 4};
    for (int run = 0; run < 100; ++run) {
        SCOPED_TRACE(run);
        PartUnderTest s(0, 4);
        for (int d = 0; d < 8; ++d) {
            std::vector<double> times;
            for (int i = 0; i < counts[d]; ++i)
                times.push_back(0.1 * i);
            s.give(d, times);
        }
        s.verify();
        ASSERT_EQ(s.part->missingSpectra, 3u);
        ASSERT_EQ(s.part->ablationShots, 6);
        ASSERT_EQ(s.part->devicesWithoutSpectra, QList<QSharedPointer<Device>>{s.device(3)});
        const int lengths[] = {4, 4, 5, 4, 4, 6, 4, 4};
        for (int d = 0; d < 8; ++d)
            ASSERT_EQ(s.part->locators.value(s.device(d)).size(), lengths[d]) << d;
        ASSERT_EQ(s.part->glimraSpectra.size(), 6);
    }
}

TEST(PartDump, PatternsListTheirPartsAndEachDevicesSpectra)
{
    PartUnderTest s(1, 2);
    s.pattern->ablationPassCount = 2;
    s.pattern->orderInExperiment = 3;
    s.pattern->repRate = 12.5;
    s.pattern->spotShape = "circle";
    s.pattern->spotSize = {30, 30};
    s.part->index = 7;
    s.part->startZ = 1.5f;
    s.give(0, {0, 0.1, 0.2});
    s.verify();
    const QList<QSharedPointer<Device>> two = {s.device(0), s.device(1)};
    auto extra = QSharedPointer<Device>::create();
    extra->name = "Spare";
    const std::string text = standardOutput([&] { s.pattern->dump(1, two + QList<QSharedPointer<Device>>{extra}); });
    // Written out by hand: the name after `indent` blanks, attributes after 2 x indent blanks, the
    // device lines after ten blanks whatever the indent.
    const std::string expected = " Line:\n"
                                 "    Ablation pass count: 2\n"
                                 "    Order in experiment: 3\n"
                                 "    Repetition rate: 12.5\n"
                                 "    Spot shape: circle\n"
                                 "    Spot size: 30 x 30\n"
                                 "    Shot info: 1 parts\n"
                                 "      Part 7:\n"
                                 "        Expected 1 warmup shots, 2 ablation shots\n"
                                 "        0 -> 30 X\n"
                                 "        3 -> 3 Y\n"
                                 "        1.5 -> 0 Z\n"
                                 "          3 spectra for Avantes_0 (0 were missing)\n"
                                 "          3 spectra for Camera_1 (3 were missing)\n"
                                 "          0 spectra for Spare (0 were missing)\n";
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(s.part->locators.contains(extra)); // the dump adds an empty entry
}

} // namespace
