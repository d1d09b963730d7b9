// Whole runs of the U-Pb scheme on the synthetic zircon session of upbsession.h: ages against the
// published ones, template and two-stage runs, threading, reruns and what a run reports.

#include "upbsession.h"

#include "python/ages.h"
#include "resultsmanager/resultsmanager.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace upbtest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class UPbRunTest : public ::testing::Test
{
protected:
    void SetUp() override { QSettings().clear(); }

    std::unique_ptr<UPbGeochronology> makeScheme()
    {
        auto s = std::make_unique<UPbGeochronology>();
        configure(*s);
        return s;
    }

    static QSharedPointer<SelectionGroup> group(const char* name)
    {
        return Session().data()->selectionGroup(QString::fromUtf8(name));
    }

    static QSharedPointer<TimeSeriesData> series(const QString& name)
    {
        return Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    }

    // Mean of a channel over a selection from the results cache.
    static double mean(const QSharedPointer<Selection>& s, const QString& channel)
    {
        return Session().results()->result(s, series(channel)).value();
    }

    // Every channel the scheme made lies on the index time.
    static void expectChannelsOnIndexTime()
    {
        const QSharedPointer<OstrelArray> index = Session().data()->indexTime();
        ASSERT_TRUE(index);
        for (const QSharedPointer<TimeSeriesData>& c :
             Session().data()->timeSeriesList(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput,
                                              {{"DRS", "U-Pb Geochronology"}}))
            EXPECT_EQ(c->data()->n_elem, index->n_elem) << c->name().toStdString();
    }
};

// The ages of a group's selections for each final age channel, against the published age.
void expectAges(const QSharedPointer<SelectionGroup>& g, double age, double relative, bool with208 = true)
{
    QStringList channels{"Final Pb206/U238 age", "Final Pb207/U235 age", "Final Pb207/Pb206 age"};
    if (with208) channels << "Final Pb208/Th232 age";
    for (const QString& c : channels)
        for (const QSharedPointer<Selection>& s : g->selections()) {
            const double a = Session().results()->result(s, Session().data()->timeSeries(c)).value();
            EXPECT_NEAR(a, age, relative * age) << c.toStdString() << " " << s->name().toStdString();
        }
}

// Within each selection every finite point of the final ratio channels holds the true ratio: the
// down-hole trend and the drift are both gone, not only on average.
void expectFlatFinalRatios(const QSharedPointer<SelectionGroup>& g, const Zircon& z, double relative)
{
    const std::pair<const char*, double> ratios[] = {{"Final Pb206/U238", z.r68},
                                                     {"Final Pb207/U235", z.r75},
                                                     {"Final Pb207/Pb206", z.r76},
                                                     {"Final Pb208/Th232", z.r82}};
    for (const auto& [name, truth] : ratios) {
        const QSharedPointer<TimeSeriesData> c = Session().data()->timeSeries(name);
        for (const QSharedPointer<Selection>& s : g->selections()) {
            const OstrelArray v = *c->extractData(s);
            const OstrelArray finite = v.elem(arma::find_finite(v));
            ASSERT_GT(finite.n_elem, 100u) << name;
            EXPECT_LT(arma::max(arma::abs(finite / truth - 1.0)), relative) << name << " " << s->name().toStdString();
        }
    }
}

} // namespace

TEST_F(UPbRunTest, NoiseFreeTemplateRunGivesThePublishedAges)
{
    buildSession();
    auto scheme = makeScheme();
    RunRecorder rec(*scheme);
    scheme->setPTAction(true);
    scheme->runDRS();

    EXPECT_TRUE(scheme->finishedSuccessfully()) << rec.messages.join(" | ").toStdString();
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(rec.stage1, 0);
    EXPECT_EQ(rec.stage2, 1);
    EXPECT_EQ(rec.messages.last(), "Finished!");
    EXPECT_TRUE(logMessages(LogEntry::Error).isEmpty()) << logMessages(LogEntry::Error).join("\n").toStdString();

    expectAges(group(kPlesovice.group), kAgeP, 1e-4);
    expectAges(group(kTemora.group), kAgeT, 1e-4);
    expectFlatFinalRatios(group(kPlesovice.group), kPlesovice, 1e-4);
    expectFlatFinalRatios(group(kTemora.group), kTemora, 1e-4);

    // Concentrations scale with the primary's: Temora holds 300 ppm U and 120 ppm Th; U/Th 300/120.
    for (const QSharedPointer<Selection>& s : group(kTemora.group)->selections()) {
        EXPECT_NEAR(mean(s, "Approx_U_PPM"), 300.0, 300.0 * 1e-6);
        EXPECT_NEAR(mean(s, "Approx_Th_PPM"), 120.0, 120.0 * 1e-6);
        EXPECT_NEAR(mean(s, "Final U/Th"), 2.5, 2.5 * 1e-6);
        // Th/U of Temora over that of the primary (0.4 / 0.1) times the primary's accepted 0.1026.
        EXPECT_NEAR(mean(s, "Final Th232/U238"), 0.4104, 0.4104 * 1e-6);
        // 238/206 is the inverse of the accepted 206/238.
        EXPECT_NEAR(mean(s, "Final U238/Pb206"), 1.0 / kTemora.r68, 1e-4 / kTemora.r68);
    }
    expectChannelsOnIndexTime();

    // The fit records went into the settings; the citation into the session.
    const QVariantMap settings = scheme->settings();
    for (const char* key : {"Pb206_U238", "Pb207_U235", "Pb208_Th232"})
        EXPECT_EQ(settings.value(key).toMap().size(), 10) << key;
    EXPECT_EQ(Session().drsSettings("U-Pb Geochronology").value("Pb206_U238"), settings.value("Pb206_U238"));
    EXPECT_TRUE(Session().thingsToCite().contains(SessionManager::references.value(SessionManager::UPbDownHole)));
    // The template's crops became the trims; the down-hole trend was fitted (1 + 0.08 e^(−t/8)).
    const FitRecord& r68 = scheme->fitRecords[UPbGeochronology::Pb206_U238];
    EXPECT_EQ(r68.startTrim, 1.0);
    EXPECT_EQ(r68.endTrim, 1.0);
    EXPECT_NEAR(r68.param3, 1.0 / 8.0, 1e-3);
    EXPECT_EQ(Session().results()->associatedResultNames(),
              (QStringList{"rho 206Pb/238U v 207Pb/235U", "rho 207Pb/206Pb v 238U/206Pb"}));
}
