#include "libstestutil.h"

#include <cmath>

namespace {

using namespace LIBS;
using namespace libstest;

// In the fixture, shot s of a part holds at point p: 100 x part + 10 s + p, plus 1000 in Grid B,
// plus 10000 for Avantes_UV and 20000 for Avantes_VIS. The dark spectra are 1, 2, 3, 4, 60000
// (Avantes_UV) and 10, 10, 10 (Avantes_VIS); the camera has none.
class SpectrumReading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = processed("v3.h5");
        ASSERT_TRUE(file);
        line = patternNamed(*file, "Line A");
        grid = patternNamed(*file, "Grid B");
    }
    const QSharedPointer<PatternPart>& part(const QSharedPointer<Pattern>& p, int i) { return p->parts[size_t(i)]; }

    QSharedPointer<LIBSFile> file;
    QSharedPointer<Pattern> line;
    QSharedPointer<Pattern> grid;
};

TEST_F(SpectrumReading, SingleSpectraAreReadDeviceByDeviceAndDarkCorrected)
{
    const QSharedPointer<Spectrum>& s = part(line, 0)->glimraSpectra[1];
    ASSERT_FALSE(s->intensityCache);
    const auto& v = s->intensity(false);
    ASSERT_TRUE(v);
    // Avantes_UV 10110..10114 less its dark (the last point clamped at 0), then Avantes_VIS
    // 20110..20112 less 10.
    EXPECT_EQ(values(*v), (std::vector<double>{10109, 10109, 10109, 10109, 0, 20100, 20101, 20102}));
    EXPECT_EQ(s->intensity(false).data(), v.data()); // cached
    EXPECT_FALSE(s->isMissing());
    EXPECT_NEAR(s->timestamp(), 0.1, 1e-9);
    EXPECT_EQ(s->wavelength().data(), file->wavelength(Glimra).data());

    // A device-wide placeholder stands for its points with zeros (Avantes_VIS has no Grid B).
    const QSharedPointer<Spectrum>& g = part(grid, 0)->glimraSpectra[0];
    EXPECT_TRUE(g->isMissing());
    EXPECT_EQ(values(*g->intensity(false)), (std::vector<double>{11099, 11099, 11099, 11099, 0, 0, 0, 0}));

    // A shot placeholder stands for nothing: the last shot of Line A part 10 has no Avantes_VIS data.
    const QSharedPointer<Spectrum>& last = part(line, 2)->glimraSpectra[3];
    EXPECT_TRUE(last->isMissing());
    EXPECT_EQ(values(*last->intensity(false)), (std::vector<double>{11029, 11029, 11029, 11029, 0}));
}

TEST_F(SpectrumReading, WithoutDarkCorrectionTheFilesValuesAreKept)
{
    QSettings().setValue("LIBS/UseDarkCorrection", false);
    const QSharedPointer<LIBSFile> raw = processed("v3.h5");
    QSettings().remove("LIBS/UseDarkCorrection");
    ASSERT_TRUE(raw);
    const auto& s = patternNamed(*raw, "Line A")->parts[0]->glimraSpectra[1];
    EXPECT_EQ(values(*s->intensity(false)), (std::vector<double>{10110, 10111, 10112, 10113, 10114, 20110, 20111, 20112}));

    // setIntensity stores what it is given, uncorrected.
    auto mine = QSharedPointer<Spectrum::Intensities>::create(Spectrum::Intensities{1, 2, 3});
    s->setIntensity(mine);
    EXPECT_EQ(s->intensity(false).data(), mine.data());
}

TEST_F(SpectrumReading, WholePartLoadsFillEverySpectrumOfThePart)
{
    // Line A part 2: the camera's rows are stored out of time order; shot 0 is row 1.
    const auto& p = part(line, 1);
    const QSharedPointer<Spectrum>& first = p->iccdSpectra[0];
    const arma::Mat<quint16> m = first->intensityMatrixForPart();
    ASSERT_EQ(m.n_rows, 4u);
    ASSERT_EQ(m.n_cols, 4u);
    EXPECT_EQ(m(0, 0), 220); // row 0 holds shot 2: 200 + 20
    const auto& v = first->intensity(true);
    EXPECT_EQ(values(*v), (std::vector<double>{200, 201, 202, 203}));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(p->iccdSpectra[i]->intensityCache) << i;
        EXPECT_EQ((*p->iccdSpectra[i]->intensityCache)(0), 200 + 10 * i) << i;
    }
    // The part-wide load of a part with a placeholder cannot open it, and fills nothing.
    try {
        part(grid, 0)->glimraSpectra[0]->intensity(true);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unable to open the dataset \"\":", 0), 0u) << e.what();
    }
    EXPECT_FALSE(part(grid, 0)->glimraSpectra[1]->intensityCache);
}

TEST_F(SpectrumReading, SinglePointsComeStraightFromTheFile)
{
    DebugCapture debug;
    const auto& s = part(line, 0)->glimraSpectra[1];
    EXPECT_EQ(s->intensityAtIndex(0), 10110); // uncorrected
    EXPECT_EQ(s->intensityAtIndex(4), 10114);
    EXPECT_EQ(s->intensityAtIndex(6), 20111); // point 1 of the second device
    EXPECT_TRUE(std::isnan(s->intensityAtIndex(8)));
    EXPECT_EQ(debug.count("Locator path was empty."), 1);
    // A point inside a device-wide placeholder.
    EXPECT_TRUE(std::isnan(part(grid, 0)->glimraSpectra[0]->intensityAtIndex(5)));
    EXPECT_EQ(debug.count("Locator path was empty."), 2);
    EXPECT_EQ(part(grid, 0)->glimraSpectra[0]->intensityAtIndex(2), 11102);
}

TEST_F(SpectrumReading, PartMatricesHoldEveryDeviceOfATypeRowByRow)
{
    DebugCapture debug;
    const auto& p = part(line, 2); // one Avantes_VIS spectrum missing: three columns
    p->readSpectra(file.data());
    ASSERT_EQ(p->intensityMatrices.size(), 2);
    const PatternPart::Matrix& glimra = *p->intensityMatrices.value(Glimra);
    ASSERT_EQ(glimra.n_rows, 8u);
    ASSERT_EQ(glimra.n_cols, 3u);
    // Column 1: Avantes_UV shot 1 (11010..11014 less dark), Avantes_VIS shot 1 (21010..21012 less 10).
    EXPECT_EQ(values(glimra.col(1)), (std::vector<double>{11009, 11009, 11009, 11009, 0, 21000, 21001, 21002}));
    // Every spectrum views its column.
    const auto& s1 = p->glimraSpectra[1];
    EXPECT_EQ(s1->intensityCache->memptr(), glimra.colptr(1));
    // The part's count of columns leaves the camera's fourth spectrum out: zeros and a message.
    EXPECT_EQ(values(*p->iccdSpectra[3]->intensityCache), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(debug.count("No data available for spectrum "), 2) << debug.all().join("\n").toStdString();

    // A second read of the same shape reuses the matrix; clearing leaves the views their matrix.
    const PatternPart::Matrix* before = p->intensityMatrices.value(Glimra).data();
    p->readSpectra(file.data());
    EXPECT_EQ(p->intensityMatrices.value(Glimra).data(), before);
    const QSharedPointer<Spectrum::Intensities> view = s1->intensityCache;
    p->clearSpectra();
    EXPECT_TRUE(p->intensityMatrices.isEmpty());
    EXPECT_EQ(values(*view), (std::vector<double>{11009, 11009, 11009, 11009, 0, 21000, 21001, 21002}));

    // A device without spectra in the part contributes zero rows.
    const auto& g = part(grid, 0);
    g->readSpectra(file.data());
    const PatternPart::Matrix& gm = *g->intensityMatrices.value(Glimra);
    ASSERT_EQ(gm.n_cols, 2u);
    EXPECT_EQ(values(gm.col(0)), (std::vector<double>{11099, 11099, 11099, 11099, 0, 0, 0, 0}));

    // A dataset with fewer spectra than the part expects leaves its rows zero, with a message.
    p->missingSpectra = 0; // four columns now; Avantes_VIS holds three spectra
    p->readSpectra(file.data());
    const PatternPart::Matrix& four = *p->intensityMatrices.value(Glimra);
    ASSERT_EQ(four.n_cols, 4u);
    EXPECT_EQ(values(four.col(3)), (std::vector<double>{11029, 11029, 11029, 11029, 0, 0, 0, 0}));
    EXPECT_EQ(debug.count("There was a problem filling in the intensity matrix for part "), 1);

    PatternPart none;
    none.readSpectra(file.data());
    EXPECT_TRUE(none.intensityMatrices.isEmpty());
}

TEST_F(SpectrumReading, AViewOutlivesItsPartAndAReshapedMatrix)
{
    QSharedPointer<Spectrum::Intensities> view;
    {
        const QSharedPointer<LIBSFile> other = processed("v3.h5");
        const auto& p = patternNamed(*other, "Line A")->parts[0];
        p->readSpectra(other.data());
        view = p->iccdSpectra[2]->intensityCache;
        // Another shape makes a new matrix: the old one stays with its views.
        p->missingSpectra = 1;
        p->readSpectra(other.data());
        EXPECT_EQ(p->intensityMatrices.value(Iccd)->n_cols, 3u);
    }
    // The file, its patterns and parts are gone; the view still reads its column.
    EXPECT_EQ(values(*view), (std::vector<double>{120, 121, 122, 123}));
}

TEST_F(SpectrumReading, BackgroundsRollACircleUnderTheIntensities)
{
    // Intensities set by hand over the Glimra axis 200..204, 400, 399, 398 (first step 1). The
    // expected figures were computed once with numpy from the rolling-circle definition.
    const auto& s = part(line, 0)->glimraSpectra[0];
    s->setIntensity(QSharedPointer<Spectrum::Intensities>::create(Spectrum::Intensities{5, 3, 8, 2, 9, 4, 7, 1}));
    const struct
    {
        int radius;
        std::vector<double> expected;
    } cases[] = {
        {0, {5, 3, 8, 2, 9, 4, 7, 1}},
        {1, {3, 3, 3, 2, 3, 4, 2, 1}},
        {2, {3, 2.73205081, 2.26794919, 2, 2.26794919, 3, 1.26794919, 0.73205081}},
        {3, {2.40764085, 2.59235915, 2, 2, 2.17157288, 1.76393202, 1, 0.82842712}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        const QSharedPointer<arma::vec> b = s->background(c.radius);
        ASSERT_EQ(b->n_elem, c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR((*b)(i), c.expected[i], 1e-7) << i;
        EXPECT_EQ(s->backgroundRadius, c.radius);
    }
    const QSharedPointer<arma::vec> cached = s->background(3);
    EXPECT_EQ(s->background(3).data(), cached.data());
    EXPECT_NE(s->background(2).data(), cached.data());
    s->clearData();
    EXPECT_FALSE(s->intensityCache);
    EXPECT_EQ(s->backgroundRadius, 2);
    // Recomputed after clearing, now from the file's intensities (radius 0 gives them back).
    EXPECT_EQ(values(*s->background(0)), values(*s->intensity(false)));
    EXPECT_THROW(s->background(-1), std::runtime_error);
}

TEST(SpectrumFaults, ShortAxesAndWrongLengthsGiveMessagesAndZeros)
{
    DebugCapture debug;
    const QSharedPointer<LIBSFile> file = processed("v2_wrong_length.h5");
    ASSERT_TRUE(file);
    const auto& p = file->patterns().first()->parts[0];
    ASSERT_EQ(p->glimraSpectra.size(), 4);
    // The fourth spectrum holds five values for three wavelengths: refused, nothing read.
    EXPECT_EQ(values(*p->glimraSpectra[3]->intensity(false)), std::vector<double>{});
    EXPECT_EQ(debug.count("There was a problem importing data for the file/spectrum: "), 1);
    // Spectra of whole datasets load alone, also when the whole part is asked for.
    EXPECT_EQ(values(*p->glimraSpectra[1]->intensity(true)), (std::vector<double>{10, 11, 12}));
    EXPECT_FALSE(p->glimraSpectra[2]->intensityCache);
    // Its background: the intensities are shorter than the axis; the message and zeros.
    EXPECT_EQ(values(*p->glimraSpectra[3]->background(1)), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(debug.count("Error calculating background for spectrum "), 1);

    // An axis of one point has no step for the circle.
    Spectrum lone;
    const QSharedPointer<LIBSFile> iccd = processed("v2_iccd.h5");
    lone.file = iccd.data();
    lone.deviceType = Glimra; // no Glimra device: an empty axis
    EXPECT_EQ(values(*lone.background(2)), std::vector<double>{});
    EXPECT_EQ(debug.count("Error calculating background for spectrum "), 2);
}

} // namespace
