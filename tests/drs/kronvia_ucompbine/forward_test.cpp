// The common-Pb U-Pb scheme on sessions built forward from known ages: 91500 as the primary with
// 2 to 30 % common 206Pb, and five common-Pb-free secondaries of 100 to 3000 Ma with Th/U 0.2 to
// 1.0, dated by each method (204, 207, 208), per point and from selection averages, with the true
// common composition in the file or the Stacey-Kramers one from the model.
//
// The forward model: atoms of 238U and 232Th from the contents (238U 99.2742 % of U atoms, atomic
// weights U 238.02891, Th 232.0377), radiogenic 206Pb, 207Pb, 208Pb from the ages through λ238
// 1.55125e-10, λ235 9.8485e-10, λ232 4.9475e-11 per year and 238U/235U 137.818. Count rates carry an
// elemental sensitivity each (Pb/U 0.7 and Th/U 1.15 of the true atom ratios, so count-rate ratios
// are not atomic ones), a 207Pb mass bias (the measured 207Pb is the true one ÷ 1.004), the Pb/U
// drift over the session and the down-hole trend 1 + 0.08·e^(−t/8) on lead.

#include "kronviasession.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using namespace kronviatest;

namespace {

constexpr double l238 = 1.55125e-10, l235 = 9.8485e-10, l232 = 4.9475e-11, U85 = 137.818;
constexpr double kU238Fraction = 0.992742, kUWeight = 238.02891, kThWeight = 232.0377;
constexpr double kPbPerU = 0.7, kThPerU = 1.15, kMassBias = 1.004;
constexpr double kCountsPerPpm = 2000.0;

struct Zircon
{
    const char* name;
    double age; // Ma
    double u, th; // ppm
};
const Zircon kPrimary{"Z_91500", 1062.4, 81.2, 28.6};
const Zircon kSecondaries[] = {{"S100", 100.0, 400.0, 80.0},
                               {"Plešovice", 337.13, 755.0, 226.5},
                               {"S1000", 1000.0, 300.0, 150.0},
                               {"S2000", 2000.0, 200.0, 160.0},
                               {"S3000", 3000.0, 150.0, 150.0}};

struct Lead
{
    double c64, c74, c84;
};
// A common lead that is not the model's, as a file would give it.
constexpr Lead kFileLead{18.05, 15.61, 38.12};
// The two-stage model of Stacey & Kramers (1975) at an age in Ma, as published: each stage grown from
// its own lead at its start T, initial + μ (e^(λT) − e^(λt)); the second stage from 3700 Ma (11.152,
// 12.998, 31.23; μ 9.74, W 36.84), the first from 4570 Ma (9.307, 10.294, 29.487; μ 7.19, W 33.21),
// 235U/204Pb μ ÷ 137.818. (It replaces the form anchored at the rounded present-day 18.700, 15.628,
// 38.630 that the program's model had, which the scheme's removal matched only because both were
// wrong alike.)
Lead staceyKramers(double ageMa)
{
    const double t = ageMa * 1e6;
    const bool second = ageMa <= 3700.0;
    const double T = second ? 3.7e9 : 4.57e9, mu = second ? 9.74 : 7.19, w = second ? 36.84 : 33.21;
    const auto grown = [t, T](double initial, double parent, double lambda) {
        return initial + parent * (std::exp(lambda * T) - std::exp(lambda * t));
    };
    return second ? Lead{grown(11.152, mu, l238), grown(12.998, mu / U85, l235), grown(31.23, w, l232)}
                  : Lead{grown(9.307, mu, l238), grown(10.294, mu / U85, l235), grown(29.487, w, l232)};
}

struct Forward
{
    double primaryAge = kPrimary.age; // Ma
    double commonShare = 0.1; // of the primary's 206Pb
    Lead lead = kFileLead;
    double massBias = kMassBias;
    bool noise = false;
    unsigned seed = 5;
};

double r68(double ageMa) { return std::expm1(l238 * ageMa * 1e6); }
double r75(double ageMa) { return std::expm1(l235 * ageMa * 1e6); }
double r82(double ageMa) { return std::expm1(l232 * ageMa * 1e6); }
double r76(double ageMa) { return r75(ageMa) / (U85 * r68(ageMa)); }
// Atoms of 238U and 232Th in units of the 238U atoms of 1 ppm of U.
double atoms238(double u) { return u; }
double atoms232(double th) { return (th / kThWeight) / (kU238Fraction / kUWeight); }

constexpr int kSpots = 48;
constexpr double kSpotLength = kAblation + kBlank;
constexpr double kSessionEnd = kFirstBlank + kSpots * kSpotLength;

// Every other spot is the primary; of the others every other one is S1000, the Pb-Pb reference of
// the 207 method (12 spots, enough for its excess uncertainty), and the rest the other secondaries
// in turn (3 spots each).
const Zircon& zirconOf(int spot)
{
    if (spot % 2 == 0) return kPrimary;
    if (spot % 4 == 1) return kSecondaries[2];
    static const int others[] = {0, 1, 3, 4};
    return kSecondaries[others[(spot / 4) % 4]];
}

void buildForwardSession(const Forward& f)
{
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    OvLog().clear();
    DataManager* data = Session().data();

    const arma::uword n = arma::uword(std::llround(kSessionEnd / kStep));
    const OstrelArray rel = arma::regspace<OstrelArray>(0, double(n) - 1) * kStep;
    // Blanks, which the baseline subtraction takes away.
    OstrelArray pb204(n, arma::fill::value(5.0)), pb206(n, arma::fill::value(20.0)),
        pb207(n, arma::fill::value(15.0)), pb208(n, arma::fill::value(30.0)), th232(n, arma::fill::value(5.0)),
        u235(n, arma::fill::value(1.0)), u238(n, arma::fill::value(3.0));
    const double c76 = f.lead.c74 / f.lead.c64, c86 = f.lead.c84 / f.lead.c64;
    for (int spot = 0; spot < kSpots; ++spot) {
        const Zircon& z = zirconOf(spot);
        const double age = &z == &kPrimary ? f.primaryAge : z.age;
        const double a = kFirstBlank + spot * kSpotLength;
        const double N238 = atoms238(z.u) * kCountsPerPpm, N232 = atoms232(z.th) * kCountsPerPpm;
        const double rad206 = N238 * r68(age) * kPbPerU;
        const double rad207 = N238 / U85 * r75(age) * kPbPerU;
        const double rad208 = N232 * r82(age) * kPbPerU;
        const double common206 = spot % 2 == 0 ? rad206 * f.commonShare / (1.0 - f.commonShare) : 0.0;
        for (arma::uword i = 0; i < n; ++i) {
            const double t = rel[i];
            if (t < a - 1e-9 || t >= a + kAblation - 1e-9) continue;
            const double lead = (1.0 + 0.03 * ((t - kSessionEnd / 2) / kSessionEnd)) * downhole(t - a);
            u238[i] += N238;
            u235[i] += N238 / U85;
            th232[i] += N232 * kThPerU;
            pb206[i] += (rad206 + common206) * lead;
            pb207[i] += (rad207 + common206 * c76) * lead / f.massBias;
            pb208[i] += (rad208 + common206 * c86) * lead;
            pb204[i] += common206 / f.lead.c64 * lead;
        }
    }
    if (f.noise) {
        std::mt19937 rng(f.seed);
        const double dwell = 0.05;
        for (OstrelArray* v : {&pb204, &pb206, &pb207, &pb208, &th232, &u235, &u238})
            for (double& x : *v)
                x = double(std::poisson_distribution<long>(x * dwell)(rng)) / dwell;
    }
    const OstrelArray time = kT0 + rel;
    addInput(QStringLiteral("Pb204"), 203.973, time, pb204);
    addInput(QStringLiteral("Pb206"), 205.974, time, pb206);
    addInput(QStringLiteral("Pb207"), 206.976, time, pb207);
    addInput(QStringLiteral("Pb208"), 207.977, time, pb208);
    addInput(QStringLiteral("Th232"), 232.038, time, th232);
    addInput(QStringLiteral("U235"), 235.044, time, u235);
    addInput(QStringLiteral("U238"), 238.051, time, u238);
    data->calculateTotalBeam();

    const QSharedPointer<SelectionGroup> baselines =
        data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    QMap<QString, QSharedPointer<SelectionGroup>> groups;
    for (const Zircon* z : {&kPrimary, &kSecondaries[0], &kSecondaries[1], &kSecondaries[2], &kSecondaries[3],
                            &kSecondaries[4]}) {
        const QString name = QString::fromUtf8(z->name);
        groups[name] = data->createSelectionGroup(name, SelectionGroup::sgReferenceMaterial);
        groups[name]->setSplineType(Interpolator::Spline_AutoSmooth);
        const double age = z == &kPrimary ? f.primaryAge : z->age;
        QList<std::tuple<QString, double, Result::Units>> values{
            {"206Pb/238U", r68(age), Result::ratio}, {"207Pb/235U", r75(age), Result::ratio},
            {"207Pb/206Pb", r76(age), Result::ratio}, {"208Pb/232Th", r82(age), Result::ratio},
            {"Age", age, Result::Ma},                 {"U", z->u, Result::ppm},
            {"Th", z->th, Result::ppm},                  {"Pb", 20.0, Result::ppm}};
        if (z == &kPrimary)
            values << std::make_tuple(QStringLiteral("C206Pb/204Pb"), f.lead.c64, Result::ratio)
                   << std::make_tuple(QStringLiteral("C207Pb/204Pb"), f.lead.c74, Result::ratio)
                   << std::make_tuple(QStringLiteral("C208Pb/204Pb"), f.lead.c84, Result::ratio)
                   << std::make_tuple(QStringLiteral("c207Pb/206Pb"), c76, Result::ratio);
        addMaterial(name, values);
    }
    QMap<QString, int> counts;
    for (int spot = 0; spot < kSpots; ++spot) {
        const double a = kFirstBlank + spot * kSpotLength;
        const QString name = QString::fromUtf8(zirconOf(spot).name);
        addSelection(baselines, QStringLiteral("B%1").arg(spot + 1), a - 17.0, a - 3.0);
        addSelection(groups[name], QStringLiteral("%1 %2").arg(name).arg(++counts[name]), a + 2.0, a + 28.0);
    }
    addSelection(baselines, QStringLiteral("B%1").arg(kSpots + 1), kSessionEnd - 17.0, kSessionEnd - 3.0);
    ostreltest::processEvents();
}

struct Method
{
    const char* text;
    // The 207 method measures common lead by 207Pb/206Pb: its mass bias comes from a Pb-Pb reference
    // without common lead; the others find it on the primary itself.
    const char* pbPbReference;
};
const Method kMethods[] = {{"²⁰⁴Pb", "Same"}, {"²⁰⁷Pb", "S1000"}, {"²⁰⁸Pb", "Same"}};

struct Case
{
    const Method* method;
    double commonShare;
    bool model;
    bool average;
};

std::unique_ptr<KronviaUComPbine> runScheme(const Case& c, const char* pbPbReference = nullptr)
{
    auto scheme = std::make_unique<KronviaUComPbine>();
    configure(*scheme);
    scheme->setSetting("CommonPbMethod", QString::fromUtf8(c.method->text));
    scheme->setSetting("PbPbReferenceMaterial",
                       QString::fromUtf8(pbPbReference ? pbPbReference : c.method->pbPbReference));
    scheme->setSetting("UseStaceyKramers", c.model);
    scheme->setSetting("UseAverage", c.average);
    scheme->setPTAction(true);
    scheme->runDRS();
    return scheme;
}

const char* const kAges[] = {"Final Pb206/U238 age", "Final Pb207/U235 age", "Final Pb208/Th232 age",
                             "Final Pb207/Pb206 age"};

std::string describe(const Case& c)
{
    return std::string(c.method->text) + " " + std::to_string(int(std::lround(c.commonShare * 100))) + " %" +
           (c.model ? " model" : " file") + (c.average ? " averaged" : " per point");
}

class KronviaForwardTest : public ::testing::Test
{
protected:
    void SetUp() override { QSettings().clear(); }
};

TEST_F(KronviaForwardTest, NoiseFreeAgesAreTheTrueAges)
{
    for (const Method& method : kMethods)
        for (double share : {0.02, 0.10, 0.30})
            for (bool model : {false, true})
                for (bool average : {false, true}) {
                    const Case c{&method, share, model, average};
                    SCOPED_TRACE(describe(c));
                    Forward f;
                    f.commonShare = share;
                    f.lead = model ? staceyKramers(kPrimary.age) : kFileLead;
                    buildForwardSession(f);
                    const auto scheme = runScheme(c);
                    ASSERT_TRUE(scheme->finishedSuccessfully())
                        << logMessages(LogEntry::Error).join("\n").toStdString();
                    for (const Zircon& z : kSecondaries)
                        for (const QSharedPointer<Selection>& s : group(z.name)->selections())
                            for (const char* age : kAges)
                                EXPECT_NEAR(result(s, age).value(), z.age, 0.01)
                                    << age << " " << s->name().toStdString();
                }
}

// The Stacey-Kramers lead of the primary's age, of either stage of the model, removed from a primary
// whose 206Pb is 10 to 95 % common, by every method, from the selections' averages and point by point:
// the secondaries' ages are their true ages. The primary's lead is built with the published model
// written out above; a removal with another composition leaves the excess or the want of common lead
// in every calibrated ratio, the more the larger its share (at 95 % a 206Pb/204Pb off by 0.003 moves
// 206Pb/238U by some 0.4 %).
TEST_F(KronviaForwardTest, StaceyKramersLeadOfEitherStageComesOffThePrimaryAtEveryShare)
{
    for (double primaryAge : {1062.4, 2500.0, 3900.0})
        for (const Method& method : kMethods)
            for (double share : {0.10, 0.50, 0.95})
                for (bool average : {false, true}) {
                    const Case c{&method, share, true, average};
                    SCOPED_TRACE(describe(c) + " primary of " + std::to_string(primaryAge) + " Ma");
                    Forward f;
                    f.primaryAge = primaryAge;
                    f.commonShare = share;
                    f.lead = staceyKramers(primaryAge);
                    buildForwardSession(f);
                    const auto scheme = runScheme(c);
                    ASSERT_TRUE(scheme->finishedSuccessfully())
                        << logMessages(LogEntry::Error).join("\n").toStdString();
                    for (const Zircon& z : kSecondaries)
                        for (const QSharedPointer<Selection>& s : group(z.name)->selections())
                            for (const char* age : kAges)
                                EXPECT_NEAR(result(s, age).value(), z.age, 0.01)
                                    << age << " " << s->name().toStdString();
                }
}

// The 207Pb/206Pb mass-bias factor on a primary that carries common lead: the 204 and 208 methods
// find the true factor on it; the 207 method cannot tell the two apart there, so the factor is 1
// (with a warning) and all of the excess 207Pb is removed as common, which dates the secondaries
// right when there is no mass bias. Taken from the raw ratio, the factor would absorb the common
// lead and leave the secondaries' 206Pb/238U ages some per cent young.
TEST_F(KronviaForwardTest, MassBiasFactorOnAPrimaryWithCommonLead)
{
    struct FactorCase
    {
        const Method* method;
        double massBias;
        double factor; // the F76 expected everywhere
    };
    const FactorCase cases[] = {{&kMethods[0], kMassBias, kMassBias},
                                {&kMethods[2], kMassBias, kMassBias},
                                {&kMethods[1], 1.0, 1.0}};
    for (const FactorCase& fc : cases) {
        const Case c{fc.method, 0.10, false, false};
        SCOPED_TRACE(describe(c));
        Forward f;
        f.commonShare = c.commonShare;
        f.massBias = fc.massBias;
        buildForwardSession(f);
        const auto scheme = runScheme(c, "Same");
        ASSERT_TRUE(scheme->finishedSuccessfully()) << logMessages(LogEntry::Error).join("\n").toStdString();
        const OstrelArray F = channelData("F76");
        EXPECT_LT(arma::max(arma::abs(F - fc.factor)), 1e-7);
        EXPECT_EQ(logMessages(LogEntry::Warning).join("\n").contains("mass bias cannot be told apart from common lead"),
                  fc.method == &kMethods[1]);
        for (const Zircon& z : kSecondaries)
            for (const QSharedPointer<Selection>& s : group(z.name)->selections())
                for (const char* age : kAges)
                    EXPECT_NEAR(result(s, age).value(), z.age, 0.01) << age << " " << s->name().toStdString();
    }
}

// With counting noise, every method over the range of common lead, removed from the selections'
// averages. (Removed point by point, the scatter that 204Pb's, or 208Pb's, counting gives the
// primary's selections is their own uncertainty; the spline through them carries part of it to
// every other selection, which the excess uncertainty from the primary's scatter does not hold.)
TEST_F(KronviaForwardTest, CountingNoiseAgesLieWithinTheirReportedUncertainty)
{
    int within = 0, all = 0;
    for (const Method& method : kMethods)
        for (const auto& [share, model] : {std::pair<double, bool>{0.02, false}, {0.10, true}, {0.30, false}}) {
            const Case c{&method, share, model, true};
            SCOPED_TRACE(describe(c));
            Forward f;
            f.commonShare = c.commonShare;
            f.lead = c.model ? staceyKramers(kPrimary.age) : kFileLead;
            f.noise = true;
            buildForwardSession(f);
            const auto scheme = runScheme(c);
            ASSERT_TRUE(scheme->finishedSuccessfully()) << logMessages(LogEntry::Error).join("\n").toStdString();
            int caseWithin = 0, caseAll = 0;
            for (const Zircon& z : kSecondaries)
                for (const QSharedPointer<Selection>& s : group(z.name)->selections())
                    for (const char* age : kAges) {
                        const Result r = result(s, age);
                        ++caseAll;
                        // A NaN age (a 207Pb/206Pb below the present-day value) counts as outside.
                        caseWithin += std::abs(r.value() - z.age) <= r.propagatedUncertainty() ? 1 : 0;
                    }
            // Selections near in time share the error of the primary's spline between them: one
            // case alone may fall some way below 95 %.
            EXPECT_GE(double(caseWithin), 0.8 * caseAll) << caseWithin << " of " << caseAll;
            within += caseWithin;
            all += caseAll;
        }
    // 2SE holds about 95 % of the selections; at least 90 % of all must lie within it.
    EXPECT_GE(double(within), 0.9 * all) << within << " of " << all;
}

} // namespace
