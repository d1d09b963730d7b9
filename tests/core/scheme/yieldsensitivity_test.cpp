// Relative yield and external sensitivities on the synthetic session: channel k holds
// (k + 1) × (100 + 1000 during ablations), so after baseline subtraction Ca43, Mg24 and Sr88 count
// 1000, 2000 and 3000 per second inside every ablation.

#include "schemefixture.h"

#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"

#include <cmath>
#include <memory>

using namespace schemetest;

namespace {

const QString kStandard = QStringLiteral("G_STD");

// A scheme that runs the yield step declares the one setting it reads.
class TraceScheme : public BareScheme
{
public:
    TraceScheme() : BareScheme(QStringLiteral("Trace")) { declareSettings({masterExternalDeclaration()}); }
};

class YieldSensitivityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        buildSession(constantBaseline);
        // A scheme keeps the data manager of the session it was made in.
        m_scheme = std::make_unique<TraceScheme>();
        DataManager* data = Session().data();
        m_standard = data->createSelectionGroup(kStandard, SelectionGroup::sgReferenceMaterial);
        for (const int i : {0, 4, 9})
            addSelection(m_standard, QStringLiteral("STD%1").arg(i), ablation(i).start, ablation(i).end);
        data->timeSeries("Ca43")->setProperty("External standard", kStandard);
        data->timeSeries("Mg24")->setProperty("External standard", kStandard);
        data->timeSeries("Sr88")->setProperty("External standard", "OTHER");

        auto* material = new ReferenceMaterial();
        material->setProperty("Name", kStandard);
        material->addResult("Ca", 100.0, 1.0, Result::ppm);
        material->addResult("Mg", 0.005, 0.0001, Result::wtpc); // 50 ppm
        Session().RMs()->addReferenceMaterial(material);

        m_scheme->baselineSubtract(QSharedPointer<SelectionGroup>(), data->timeSeriesList(TimeSeriesData::tsInput, {}),
                                  QSharedPointer<OstrelArray>(), 0, 100);
        OvLog().clear();
    }

    static QSharedPointer<SelectionGroup> ablations() { return Session().data()->selectionGroup("Ablations"); }

    static void setInternal(const QSharedPointer<Selection>& s, const QVariant& element, const QVariant& value,
                            const QVariant& units)
    {
        s->setProperty("Internal element", element);
        s->setProperty("Internal value", value);
        s->setProperty("Internal units", units);
    }

    // The yield at the middle of a selection.
    static double yieldIn(const QSharedPointer<Selection>& s)
    {
        const auto yield = Session().data()->timeSeries("RelativeYield", TimeSeriesData::tsIntermediate);
        const arma::uword i = arma::uword(std::lround(s->midTimestamp() - kT0));
        return (*yield->data())[i];
    }

    static QStringList warnings() { return logMessages(LogEntry::Warning); }

    QSharedPointer<SelectionGroup> m_standard;
    std::unique_ptr<BareScheme> m_scheme;
};

} // namespace

TEST_F(YieldSensitivityTest, YieldWithoutSelectionsIsOne)
{
    Session().data()->removeSelectionGroup(m_standard);
    Session().data()->removeSelectionGroup(ablations());
    m_scheme->calculateYield();
    const auto yield = Session().data()->timeSeries("RelativeYield", TimeSeriesData::tsIntermediate);
    EXPECT_EQ(yield->time(), Session().data()->timeSeries("TotalBeam")->time());
    ASSERT_EQ(yield->data()->n_elem, arma::uword(kPoints));
    EXPECT_TRUE(arma::all(*yield->data() == 1.0));
}

// Yield = (W / N) × (S / H): W the selection's internal-standard count rate, N its internal value
// in ppm, S the master's certified value in ppm, H the master's count rate (1000 for Ca, 2000 for
// Mg, flat through the standard's selections).
TEST_F(YieldSensitivityTest, YieldPerSelection)
{
    for (const auto& s : m_standard->selections())
        setInternal(s, "Ca43", 100.0, "ppm");
    const auto samples = ablations()->selections();
    struct Case
    {
        int selection;
        QVariant element, value, units;
        double expected; // NaN: not a number
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1, "Ca43", 50.0, "ppm", 2.0},               // (1000 / 50) × (100 / 1000)
        {2, "Ca43", 0.02, "wtpc", 0.5},              // 200 ppm
        {3, "Ca43,Mg24", 300.0, "ppm", 0.5},         // (3000 / 300) × (150 / 3000)
        {5, "Mg24", 25.0, "ppm", 2.0},               // (2000 / 25) × (50 / 2000)
        {6, "Ca43", 50.0, "--", nan},                // unknown units
        {7, "Ca43", 50.0, QVariant(), nan},          // no units
        {8, "", 50.0, "ppm", 1.0},                   // no internal standard: left at 1
    };
    for (const Case& c : cases)
        setInternal(samples.at(c.selection), c.element, c.value, c.units);

    m_scheme->calculateYield();

    for (const auto& s : m_standard->selections())
        EXPECT_NEAR(yieldIn(s), 1.0, 1e-9) << s->name().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(yieldIn(samples.at(c.selection))));
        else
            EXPECT_NEAR(yieldIn(samples.at(c.selection)), c.expected, 1e-9);
    }
    // Outside every selection: 1.
    EXPECT_DOUBLE_EQ((*Session().data()->timeSeries("RelativeYield")->data())[70], 1.0);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join("\n").toStdString();
}

// The master is the most frequent "External standard" unless "MasterExternal" names one; a master
// without a group fails every selection, which is reported once per internal-element text.
TEST_F(YieldSensitivityTest, YieldMasterChoiceAndReportedFailures)
{
    for (const auto& s : m_standard->selections() + ablations()->selections())
        setInternal(s, "Ca43", 100.0, "ppm");
    m_scheme->calculateYield();
    EXPECT_NEAR(yieldIn(ablations()->selections().at(2)), 1.0, 1e-9);

    m_scheme->setSetting("MasterExternal", "NO_SUCH_GROUP");
    m_scheme->calculateYield();
    EXPECT_DOUBLE_EQ(yieldIn(ablations()->selections().at(2)), 1.0);
    const QStringList w = warnings();
    ASSERT_EQ(w.size(), 1) << w.join("\n").toStdString();
    EXPECT_TRUE(w.first().contains("13 selection(s)")) << w.first().toStdString();
    EXPECT_TRUE(w.first().contains("Ca43")) << w.first().toStdString();
}

// Sensitivity = the channel's spline through its standard (1000 for Ca, 2000 for Mg) over the
// certified value in ppm (100 and 50).
TEST_F(YieldSensitivityTest, ExternalSensitivitiesPerSelection)
{
    const auto slope = QSharedPointer<TimeSeriesData>::create(
        "Ba137_slope", TimeSeriesData::tsIntermediate, Session().data()->indexTime(),
        QSharedPointer<OstrelArray>::create(OstrelArray(kPoints, arma::fill::value(7.0))));
    addInput("Ba137", times(), OstrelArray(kPoints, arma::fill::ones), "Ba");
    Session().data()->timeSeries("Ba137")->setProperty("External standard", "G_STD,OTHER");
    Session().data()->registerTimeSeries(TimeSeriesData::tsIntermediate, slope, true);

    m_scheme->storeExternalSensitivities();

    for (const auto& s : m_standard->selections() + ablations()->selections()) {
        SCOPED_TRACE(s->name().toStdString());
        EXPECT_NEAR(s->property("External Sensitivity Ca43").toDouble(), 10.0, 1e-6);
        EXPECT_NEAR(s->property("External Sensitivity Mg24").toDouble(), 40.0, 1e-6);
        EXPECT_NEAR(s->property("External Sensitivity Ba137").toDouble(), 7.0, 1e-9);
        EXPECT_FALSE(s->property("External Sensitivity Sr88").isValid()); // no group "OTHER"
    }
    for (const auto& s : Session().data()->selectionGroup("Baseline")->selections())
        EXPECT_FALSE(s->property("External Sensitivity Ca43").isValid());
    // Sr88 fails (its standard has no group); TotalBeam names no standard and is no failure.
    const QStringList w = warnings();
    ASSERT_EQ(w.size(), 1) << w.join("\n").toStdString();
    EXPECT_TRUE(w.first().contains("Sr88"));
}

// A channel that fails on a later call must not keep the value of the earlier one.
TEST_F(YieldSensitivityTest, ChannelThatFailsLaterLosesItsEarlierValue)
{
    m_scheme->storeExternalSensitivities();
    const auto first = ablations()->selections().first();
    ASSERT_TRUE(first->property("External Sensitivity Mg24").isValid());
    OvLog().clear();

    // Mg no longer has a certified value in the standard.
    Session().RMs()->referenceMaterial(kStandard)->results()->clear();
    Session().RMs()->referenceMaterial(kStandard)->addResult("Ca", 100.0, 1.0, Result::ppm);
    m_scheme->storeExternalSensitivities();

    for (const auto& s : m_standard->selections() + ablations()->selections()) {
        EXPECT_FALSE(s->property("External Sensitivity Mg24").isValid()) << s->name().toStdString();
        EXPECT_TRUE(s->property("External Sensitivity Ca43").isValid()) << s->name().toStdString();
    }
    const QStringList w = warnings();
    ASSERT_EQ(w.size(), 2) << w.join("\n").toStdString(); // Mg24 and Sr88, once each
    EXPECT_TRUE(w.at(0).contains("Mg24"));
    EXPECT_TRUE(w.at(1).contains("Sr88"));
}

TEST_F(YieldSensitivityTest, ExternalsInUse)
{
    DataManager* data = Session().data();
    data->timeSeries("Ca43")->setProperty("External standard", "A");
    data->timeSeries("Mg24")->setProperty("External standard", "A");
    data->timeSeries("Sr88")->setProperty("External standard", "B, C,");
    QStringList names = m_scheme->externalsInUse();
    names.sort();
    EXPECT_EQ(names, (QStringList{" C", "A", "B"}));
}
