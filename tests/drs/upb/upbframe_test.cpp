// The scheme's frame: defaults, fit records, meta-object, the padding of down-hole means and the
// 207Pb/206Pb age lookup.

#include "upbgeochronology.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Stands for "no channel" in the padding table and for a ratio without an age in the lookup tests.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each test starts with cleared settings, an empty session and a scheme that has not run.
class UPbFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the scheme is constructed, so that nothing an earlier test stored can
        // show up among its defaults.
        QSettings().clear();
        // A fatal failure in SetUp makes the framework skip the test body, which would otherwise
        // use a scheme that was never made.
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        scheme = std::make_unique<UPbGeochronology>();
    }
    std::unique_ptr<UPbGeochronology> scheme;
};

} // namespace

TEST_F(UPbFrameTest, NewSchemeHasTheDefaultSettingsAndRecords)
{
    // The settings as declared: those of the table, the shared beam-seconds trim and the three fit
    // records as a new record has them. (Each setting's kind is its declaration's: numbers are
    // numbers, whatever their form; the declaration tables try them.)
    const QVariantMap s = scheme->settings();
    QVariantMap expected{{"IndexChannel", "U238"},
                         {"ReferenceMaterial", "91500"},
                         {"DefaultFitType", "Exponential"},
                         {"BeamSecondsMethod", "Laser log"},
                         {"BeamSecondsSensitivity", 1000},
                         {"BeamSecondsMaximum", 60},
                         {"MaskResults", true},
                         {"MaskMethod", "Laser log"},
                         {"MaskChannel", "U238"},
                         {"MaskCutoff", 1000},
                         {"MaskTrim", 0},
                         {"238U/235U", 137.818},
                         {"l238", 1.55125e-10},
                         {"l235", 9.8485e-10},
                         {"l232", 4.9475e-11},
                         {"UIsotopeMode", "238 only"},
                         {"UIsotopeCutoff", 2000000.0},
                         {"FitStartCrop", 1},
                         {"FitEndCrop", 1},
                         {"BeamSecondsTrim", 0}};
    for (const char* ratio : {"Pb206_U238", "Pb207_U235", "Pb208_Th232"})
        expected.insert(ratio, FitRecord().toMap());
    // The keys are compared as a whole first: the loop below goes through the expected ones and
    // would not notice an additional setting.
    EXPECT_EQ(s.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(s.value(it.key()), it.value());
    }
    // The defaults must pass the scheme's own checks, since a refused setting ends a run before it
    // begins.
    EXPECT_TRUE(scheme->settingRefusals().isEmpty());

    ASSERT_EQ(scheme->fitRecords.size(), 3);
    for (auto r : {UPbGeochronology::Pb206_U238, UPbGeochronology::Pb207_U235, UPbGeochronology::Pb208_Th232}) {
        EXPECT_EQ(scheme->fitRecords[r].fitFunction, UPbGeochronology::Exponential);
        EXPECT_EQ(scheme->fitRecords[r].toMap(), FitRecord().toMap());
    }
    // The third ratio is on until a run finds that one of its channels is missing.
    EXPECT_TRUE(scheme->calculatePb208Th232);
    EXPECT_TRUE(scheme->channelNames.value("Pb206").isEmpty());
    EXPECT_EQ(scheme->fitGraph, nullptr);
    EXPECT_EQ(scheme->property("task_title").toString(), "U-Pb Geochronology");
    EXPECT_EQ(scheme->drsName(), "U-Pb Geochronology");
}

TEST_F(UPbFrameTest, PluginDescriptionAndMetaObject)
{
    const OstrelPlugin::PluginMetaData& m = scheme->metaData();
    EXPECT_EQ(m.type, OstrelPlugin::DRS);
    EXPECT_EQ(m.name, "U-Pb Geochronology");
    EXPECT_EQ(m.description, "U-(Th)-Pb geochronology with downhole fractionation corrections");
    EXPECT_EQ(m.version, "1.0");
    EXPECT_TRUE(m.valid);
    EXPECT_FALSE(m.disabled);
    EXPECT_TRUE(m.spareFlag);

    const QMetaObject* mo = scheme->metaObject();
    EXPECT_STREQ(mo->className(), "UPbGeochronology");
    // The interface is a sub-object of its own, not the object's start.
    void* iface = scheme->qt_metacast(OstrelPluginInterface_iid);
    // The interface is a second base class, so its address inside the object differs from that of
    // the QObject. Code holding a plain pointer has to go through qt_metacast, which applies the
    // offset; reinterpreting the object's own address would give the wrong base.
    EXPECT_EQ(iface, static_cast<OstrelPlugin::PluginInterface*>(scheme.get()));
    EXPECT_NE(iface, static_cast<void*>(scheme.get()));
    EXPECT_EQ(scheme->qt_metacast("OstrelPlugin::PluginInterface"), iface);
    EXPECT_EQ(scheme->qt_metacast("UPbGeochronology"), static_cast<void*>(scheme.get()));

    for (const char* signature :
         {"downholeSignal(QSharedPointer<Selection>,OstrelArray,OstrelArray,UPbGeochronology::FitRatio)",
          "downholeMean(OstrelArray,OstrelArray,UPbGeochronology::FitRatio)",
          "downholeFit(OstrelArray,OstrelArray,UPbGeochronology::FitRatio)", "stage1Complete()", "stage2Complete()",
          "runDRS()", "continueAfterDownholeFit()", "autoDownholeFit(UPbGeochronology::FitRatio)",
          "makeRawRatioAndAge(QString,QString,double)",
          "doDownhole(QSharedPointer<TimeSeriesData>,QSharedPointer<SelectionGroup>,UPbGeochronology::FitRatio)",
          "settingsWidget()", "PTsettingsWidget()", "registerAssociatedResults()", "ageFrom76Ratio(double)",
          "ageFrom76Ratio(OstrelArray)"})
        EXPECT_GE(mo->indexOfMethod(QMetaObject::normalizedSignature(signature)), 0) << signature;
    // Creation through the meta-object works just for constructors marked invokable. newInstance()
    // returns an object the caller owns, hence the unique_ptr.
    EXPECT_EQ(mo->constructorCount(), 1);
    std::unique_ptr<QObject> made(mo->newInstance());
    EXPECT_NE(qobject_cast<UPbGeochronology*>(made.get()), nullptr);

    const QMetaEnum ratios = QMetaEnum::fromType<UPbGeochronology::FitRatio>();
    // Numbers and names must stay paired: fit types are saved as numbers and warnings give a ratio
    // by its number, so reordering the enumerators would change the meaning of stored fits.
    EXPECT_STREQ(ratios.valueToKey(2), "Pb208_Th232");
    const QMetaEnum functions = QMetaEnum::fromType<UPbGeochronology::FitFunction>();
    // Seven functions, 0 to 6, the same range that the refusal of a stored fitFunction states.
    EXPECT_EQ(functions.keyCount(), 7);
    EXPECT_STREQ(functions.valueToKey(6), "None");
    // Both spellings must lead to one type id, so that an argument registered under the short name
    // matches a signature with the qualified one.
    EXPECT_EQ(QMetaType::type("FitRatio"), QMetaType::type("UPbGeochronology::FitRatio"));
    EXPECT_NE(QMetaType::type("OstrelArray"), int(QMetaType::UnknownType));

    double age = 0.0;
    // A return value can be handed back because the connection is direct. The call is by name, and
    // the double argument selects between the two overloads.
    ASSERT_TRUE(QMetaObject::invokeMethod(scheme.get(), "ageFrom76Ratio", Qt::DirectConnection, Q_RETURN_ARG(double, age),
                                          Q_ARG(double, 0.05513630927818898)));
    // Ages come back in years, so the factor 1e-6 turns them into Ma.
    EXPECT_NEAR(age * 1e-6, 416.75, 0.05);
}

TEST_F(UPbFrameTest, DownholeMeansArePaddedToTheBeamSecondsRange)
{
    // The handler adds times with NaN values in front of and behind a mean until it spans the beam
    // seconds from 0 to the maximum. prefix and suffix are the numbers of added points, first and
    // last the ends of the padded times.
    struct PaddingCase
    {
        const char* label;
        OstrelArray times;
        double beamSecondsMax; // NaN: no "BeamSeconds" channel, the setting (60) counts
        arma::uword prefix;
        arma::uword suffix;
        double first;
        double last;
    };
    const PaddingCase cases[] = {
        // 0.5 is not below a first time of 0.5: no prefix; 40 values 40.5 … 60 after.
        {"no prefix", arma::regspace<OstrelArray>(1, 80) * 0.5, kNaN, 0, 40, 0.5, 60.0},
        // First finite time 3 s at steps of 1 s: 0, 1, 2 in front; 50 values 11 … 60 after.
        {"prefix", arma::regspace<OstrelArray>(3, 10), kNaN, 3, 50, 0.0, 60.0},
        // The largest beam second of the session replaces the setting.
        {"from the channel", arma::regspace<OstrelArray>(3, 10), 12.0, 3, 2, 0.0, 12.0},
        // A gap of exactly one step is not padded.
        {"one step", arma::regspace<OstrelArray>(1, 10), 11.0, 0, 0, 1.0, 10.0},
    };
    for (const PaddingCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new session drops the BeamSeconds channel of the row before, so the setting or this
        // row's own channel decides the range.
        ASSERT_TRUE(Session().newSession());
        if (!std::isnan(c.beamSecondsMax)) {
            // The largest value sits in the middle of the channel, so a handler that took the last
            // value, here 1, would fail.
            auto bs = QSharedPointer<TimeSeriesData>::create(
                "BeamSeconds", TimeSeriesData::tsIntermediate, QSharedPointer<OstrelArray>::create(OstrelArray{0, 1, 2}),
                QSharedPointer<OstrelArray>::create(OstrelArray{0, c.beamSecondsMax, 1}));
            Session().data()->registerTimeSeries(TimeSeriesData::tsIntermediate, bs, true);
        }
        UPbGeochronology s;
        // Values are twice their times, which makes a shift between the two arrays visible: in the
        // row "prefix" the first real value, 6, must follow three padded ones at index 3.
        const OstrelArray values = c.times * 2.0;
        // The scheme listens to its own signal, so the record is filled by the time the emit
        // returns.
        emit s.downholeMean(c.times, values, UPbGeochronology::Pb207_U235);
        const FitRecord& r = s.fitRecords[UPbGeochronology::Pb207_U235];
        ASSERT_EQ(r.meanTimes.n_elem, c.times.n_elem + c.prefix + c.suffix);
        ASSERT_EQ(r.meanValues.n_elem, r.meanTimes.n_elem);
        EXPECT_DOUBLE_EQ(r.meanTimes[0], c.first);
        EXPECT_DOUBLE_EQ(r.meanTimes[r.meanTimes.n_elem - 1], c.last);
        // The added points carry times but no measured value. Counting the non-finite values shows
        // that the padding is NaN and that no real point was lost.
        EXPECT_EQ(arma::uword(arma::find_nonfinite(r.meanValues).eval().n_elem), c.prefix + c.suffix);
        EXPECT_DOUBLE_EQ(r.meanValues[c.prefix], values[0]);
        // The times stay evenly spaced across the padding.
        if (c.prefix + c.suffix > 0) {
            // For times 3 to 10 the padded series runs 0, 1, 2, 3 … 60, so the largest and the
            // smallest step agree; a doubled or skipped time at a seam would separate them.
            const OstrelArray d = arma::diff(r.meanTimes);
            EXPECT_NEAR(d.max(), d.min(), 1e-9);
        }
    }
}

TEST_F(UPbFrameTest, DownholeMeansThatCannotBePaddedFailInTheHandler)
{
    // Fewer than two times, and a padding far beyond any beam-seconds run (no channel, a setting of
    // 1e9 s), leave the handler as errors, with the mean already stored.
    EXPECT_ANY_THROW(emit scheme->downholeMean(OstrelArray{1.0}, OstrelArray{2.0}, UPbGeochronology::Pb206_U238));
    // The mean is stored before the padding is worked out from it, so after the error the record
    // holds the single unpadded time.
    EXPECT_EQ(scheme->fitRecords[UPbGeochronology::Pb206_U238].meanTimes.n_elem, 1u);
    // At steps of 1 s this would ask for about 1e9 extra points, some 8 GB for each array of
    // doubles; the handler has to throw rather than try to allocate them.
    scheme->setSetting("BeamSecondsMaximum", 1e9);
    EXPECT_THROW(emit scheme->downholeMean(OstrelArray{1, 2, 3}, OstrelArray{1, 1, 1}, UPbGeochronology::Pb206_U238),
                 std::runtime_error);
    // Equal times give a step of 0, from which no number of padding points can be derived.
    EXPECT_THROW(emit scheme->downholeMean(OstrelArray{1, 1, 1}, OstrelArray{1, 1, 1}, UPbGeochronology::Pb206_U238),
                 std::runtime_error);
}

TEST_F(UPbFrameTest, OtherSendersStoreFittedCurvesAndSelectionData)
{
    emit scheme->downholeFit(OstrelArray{0, 1}, OstrelArray{5, 6}, UPbGeochronology::Pb208_Th232);
    EXPECT_EQ(scheme->fitRecords[UPbGeochronology::Pb208_Th232].fitValues[1], 6.0);
    EXPECT_EQ(scheme->fitRecords[UPbGeochronology::Pb208_Th232].fitTimes[1], 1.0);
    // The selection belongs to no group, because here it serves merely as the identity under which
    // the data are stored.
    const auto sel = QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), 0.0, 1.0);
    emit scheme->downholeSignal(sel, OstrelArray{0, 1}, OstrelArray{3, 4}, UPbGeochronology::Pb206_U238);
    emit scheme->downholeSignal(sel, OstrelArray{0, 1}, OstrelArray{7, 8}, UPbGeochronology::Pb206_U238);
    // The second signal for the same selection replaces the first, so one entry remains and its
    // value is 8, not 4. Otherwise compiling again would pile up old curves.
    ASSERT_EQ(scheme->fitRecords[UPbGeochronology::Pb206_U238].selectionData.size(), 1);
    EXPECT_EQ(scheme->fitRecords[UPbGeochronology::Pb206_U238].selectionData[0].data[1], 8.0);
}

TEST_F(UPbFrameTest, AgeLookupGrid)
{
    // The even number of points lies symmetrically about 0, so no point falls on age 0, where the
    // ratio would be 0/0. The step is 1e10 / 16879, about 592,452 years, and the two middle points
    // are at half of that on either side.
    ASSERT_EQ(scheme->ageGrid.n_elem, 16880u);
    EXPECT_EQ(scheme->ageGrid[0], -5e9);
    EXPECT_EQ(scheme->ageGrid[16879], 5e9);
    EXPECT_NEAR(scheme->ageGrid[1] - scheme->ageGrid[0], 1e10 / 16879, 1e-3);
    ASSERT_EQ(scheme->ratio76Grid.n_elem, 16880u);
    // Ages are found by going from ratio to age, which has one answer for each ratio only while
    // the ratios rise strictly.
    EXPECT_TRUE(arma::all(arma::diff(scheme->ratio76Grid) > 0.0));
    EXPECT_TRUE(scheme->ratio76Grid.is_finite());
}

namespace {

// The age is in Ma, while the scheme answers in years.
struct AgeCase
{
    double ratio;
    double ageMa;
};

// scipy.optimize.brentq on r76(t) = expm1(λ235 t) / (U · expm1(λ238 t)) − ratio over 1e3 … 5e9 years.
const AgeCase kDefaultConstants[] = {
    {0.0462, 6.986574},   {0.047, 48.152857},   {0.05, 193.947601},  {0.055, 411.217418},
    {0.06, 602.601309},   {0.08, 1196.100703},  {0.1, 1623.246495},  {0.15, 2345.157026},
    {0.2, 2825.462288},   {0.3, 3469.526727},   {0.45, 4084.538486}, {0.59, 4482.908593},
};
// The same with λ235 9.8571e-10 and U 137.88.
const AgeCase kChangedConstants[] = {
    {0.0462, 5.961840},   {0.047, 47.093443},   {0.05, 192.765086},  {0.055, 409.850604},
    {0.06, 601.071273},   {0.08, 1194.058985},  {0.1, 1620.831236},  {0.15, 2342.100597},
    {0.2, 2821.972796},   {0.3, 3465.449153},   {0.45, 4079.892325}, {0.59, 4477.890882},
};

} // namespace

TEST_F(UPbFrameTest, AgesFrom76RatiosFollowTheCurrentConstants)
{
    // The tolerance of 0.05 Ma is far below the grid step of about 0.59 Ma, so taking the nearest
    // grid point would not do; the lookup has to interpolate.
    for (const AgeCase& c : kDefaultConstants)
        EXPECT_NEAR(scheme->ageFrom76Ratio(c.ratio) * 1e-6, c.ageMa, 0.05) << c.ratio;

    // Constants edited (or restored from a session) after the scheme was made are the ones used.
    scheme->setSetting("l235", 9.8571e-10);
    // With both constants changed the first ratio, 0.0462, moves from 6.99 to 5.96 Ma. That is
    // about twenty times the tolerance, so a grid left from the old constants would be noticed.
    scheme->setSetting("238U/235U", 137.88);
    OstrelArray ratios(std::size(kChangedConstants));
    for (std::size_t i = 0; i < ratios.n_elem; ++i) ratios[i] = kChangedConstants[i].ratio;
    // Goes through the array overload, whereas the loop above used the one for a single ratio.
    const OstrelArray ages = scheme->ageFrom76Ratio(ratios);
    for (std::size_t i = 0; i < ratios.n_elem; ++i)
        EXPECT_NEAR(ages[i] * 1e-6, kChangedConstants[i].ageMa, 0.05) << ratios[i];
}

TEST_F(UPbFrameTest, AgesFrom76RatiosOutsideTheLookupAreNaN)
{
    // For ages near 0, expm1(x) approaches x, so the ratio tends to l235 / (l238 · U) = 9.8485 /
    // (1.55125 · 137.818), about 0.04607.
    const double l238 = 1.55125e-10, l235 = 9.8485e-10, U = 137.818;
    EXPECT_TRUE(std::isnan(scheme->ageFrom76Ratio(kNaN)));
    EXPECT_TRUE(std::isnan(scheme->ageFrom76Ratio(0.0)));
    // Just outside either end the answer is NaN, neither an extrapolated age nor the age at the
    // end of the grid.
    EXPECT_TRUE(std::isnan(scheme->ageFrom76Ratio(scheme->ratio76Grid.min() * 0.999)));
    EXPECT_TRUE(std::isnan(scheme->ageFrom76Ratio(scheme->ratio76Grid.max() * 1.001)));
    // The limit of the ratio at age 0 lies between the two ages nearest 0, ±0.3 Ma.
    EXPECT_LT(std::abs(scheme->ageFrom76Ratio(l235 / (l238 * U))), 0.3e6);
    // The NaN stands between two good ratios to show that it keeps its place and leaves its
    // neighbours alone.
    const OstrelArray ages = scheme->ageFrom76Ratio(OstrelArray{0.1, kNaN, 0.05});
    ASSERT_EQ(ages.n_elem, 3u);
    EXPECT_NEAR(ages[0] * 1e-6, 1623.246495, 0.05);
    EXPECT_TRUE(std::isnan(ages[1]));
    EXPECT_NEAR(ages[2] * 1e-6, 193.947601, 0.05);
    // Decay constants that make no lookup give NaN, not a failure.
    scheme->setSetting("l238", "abc");
    // The same ratio gave 1623 Ma a moment ago, so NaN also shows that the earlier lookup is not
    // used once a constant is unusable.
    EXPECT_TRUE(std::isnan(scheme->ageFrom76Ratio(0.1)));
}
