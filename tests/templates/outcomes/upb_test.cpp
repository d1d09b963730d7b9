// The U-Pb scheme on the synthetic zircon session of its tests (upbsession.h) given data that cannot
// yield its ages: no accepted ratios for the primary, a primary of the spline type "No Data", a sample
// over values that are NaN. It never reports success, on any road; the page's run stops for the
// review after its first stage and is left to the scheme's own tests.

#include "roads.h"

#include "upbsession.h"

#include "interpolators/interpolator.h"

#include <QSettings>
#include <QTemporaryDir>

using roads::Outcome;

namespace {

// The settings of the fixture's configure(): beam seconds and mask by a cutoff on U238, Plešovice as
// the primary.
QVariantMap upbSettings()
{
    return {{"ReferenceMaterial", QString::fromUtf8(upbtest::kPlesovice.group)},
            {"BeamSecondsMethod", "Cutoff threshold"},
            {"BeamSecondsSensitivity", 10000},
            {"MaskMethod", "Cutoff"},
            {"MaskCutoff", 10000}};
}

// A sample group "Dark" with one selection, D1, inside the first blank, where every input channel is
// NaN.
void addDark(double from, double to)
{
    using namespace upbtest;
    DataManager* data = Session().data();
    for (const auto& c : data->timeSeriesList(TimeSeriesData::tsInput)) {
        if (c->name() == QLatin1String("TotalBeam")) continue;
        OstrelArray values = *c->data();
        const OstrelArray& t = *c->time();
        for (arma::uword i = 0; i < t.n_elem; ++i)
            if (t[i] >= kT0 + from - 1 && t[i] <= kT0 + to + 1) values[i] = arma::datum::nan;
        c->setData(values);
    }
    data->calculateTotalBeam();
    const auto dark = data->createSelectionGroup(QStringLiteral("Dark"), SelectionGroup::sgSample);
    addSelection(dark, QStringLiteral("D1"), from, to);
}

struct Case
{
    const char* what;
    std::function<void()> change;
    roads::Expected expected;
};

} // namespace

class UPbOutcomes : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QSettings().setValue("PythonEnabled", true);
        Plugins().findPlugins();
    }
    void SetUp() override { OvPy().setThreaded(false); }

    QTemporaryDir m_dir;
};

TEST_F(UPbOutcomes, TheUPbSchemeNeverPassesWithoutItsAges)
{
    using namespace upbtest;
    const QString primary = QString::fromUtf8(kPlesovice.group);
    const Case cases[] = {
        {"no accepted ratios", [] { addMaterial(QStringLiteral("plesovice.json"), {"206Pb/238U", "207Pb/235U", "207Pb/206Pb"}); },
         {Outcome::Failed, Outcome::Failed, {primary}}},
        {"\"No Data\"", [primary] { Session().data()->selectionGroup(primary)->setSplineType(Interpolator::NoData); },
         {Outcome::Failed, Outcome::Failed, {primary}}},
        {"no values", [] { addDark(5.0, 15.0); },
         {Outcome::Warned, Outcome::Warned, {"1 selection of Dark has no result in any channel the scheme made: D1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto build = [&c] {
            buildSession();
            c.change();
            ostreltest::processEvents();
        };
        roads::expectRoads(roads::runScheme(build, QStringLiteral("U-Pb Geochronology"), upbSettings(), m_dir.path(), false),
                           c.expected);
    }
}
