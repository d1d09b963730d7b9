#pragma once

// A small session for the reduction steps: one channel whose time (kT0 + step × i) is the index time.

#include "schemefixture.h"
#include "records/samplemetadata.h"

#include <QDir>

#include <limits>
#include <memory>
#include <vector>

namespace steptest {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A scheme that exposes its settings map to the test.
class StepScheme : public schemetest::BareScheme
{
public:
    // It declares the shared steps' settings as a scheme that runs them does; the defaults are what a
    // settings map without them always gave (no mask, the cutoff mask, beam seconds from the laser log,
    // no channel named).
    StepScheme() : BareScheme(QStringLiteral("Steps"))
    {
        declareSettings({indexChannelDeclaration(QString()).orEmpty(), masterExternalDeclaration()});
        declareSettings(maskDeclarations(false, QStringLiteral("Cutoff"), QString(), 0, 0));
        declareSettings(beamSecondsDeclarations(QStringLiteral("Laser log"), 0, 0));
    }
    void set(const QVariantMap& settings) { m_settings = settings; }
    const QVariantMap& map() const { return m_settings; }
};

class StepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        OvLog().clear();
        // A scheme keeps the data manager of the session it was made in.
        m_scheme = std::make_unique<StepScheme>();
    }

    // Registers an input channel on kT0 + step × i and makes its time the index time.
    static QSharedPointer<TimeSeriesData> indexChannel(const QString& name, const std::vector<double>& values,
                                                       double step = 1.0)
    {
        const OstrelArray time = schemetest::kT0 + step * arma::regspace<OstrelArray>(0, double(values.size()) - 1);
        const auto channel = schemetest::addInput(name, time, OstrelArray(values));
        Session().data()->setIndexTime(channel->time());
        return channel;
    }

    // A laser-log sample from kT0 + start to kT0 + end.
    static void laserSample(double start, double end)
    {
        Session().data()->appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample>::create(
            QStringLiteral("spot"), schemetest::kT0 + start, schemetest::kT0 + end, QDir()));
    }

    static void expectVector(const OstrelArray& actual, const std::vector<double>& expected)
    {
        ASSERT_EQ(actual.n_elem, expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            if (std::isnan(expected[i]))
                EXPECT_TRUE(std::isnan(actual[i])) << "element " << i << " is " << actual[i];
            else
                EXPECT_NEAR(actual[i], expected[i], 1e-9) << "element " << i;
        }
    }

    std::unique_ptr<StepScheme> m_scheme;
};

} // namespace steptest
