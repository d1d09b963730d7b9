// Common-lead removal from the reference material on a three-selection fixture: every method, per
// selection average and per point, with the file's composition and with the model's, against the
// formulas evaluated here point by point.

#include "kronviasession.h"

#include <QMetaObject>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace kronviatest;

namespace {

constexpr arma::uword kPoints = 31;
const char* const kKeys[] = {"Pb204", "Pb206", "Pb207", "Pb208", "Th232", "U238"};
constexpr double l238 = 1.55125e-10, l235 = 9.8485e-10, l232 = 4.9475e-11, U85 = 137.818;

// The count rates of the fixture: smooth, positive, different in every selection.
OstrelArray counts(const char* key)
{
    const OstrelArray i = arma::regspace<OstrelArray>(0, double(kPoints) - 1);
    const QString k = QString::fromLatin1(key);
    if (k == "Pb204") return 2.0 + 0.05 * i + 0.3 * arma::sin(i);
    if (k == "Pb206") return 1000.0 + 10.0 * i + 20.0 * arma::cos(i);
    if (k == "Pb207") return 90.0 + 1.0 * i + 3.0 * arma::sin(2.0 * i);
    if (k == "Pb208") return 300.0 + 3.0 * i + 5.0 * arma::cos(3.0 * i);
    if (k == "Th232") return 5000.0 - 20.0 * i;
    return 8000.0 + 5.0 * i + 50.0 * arma::sin(i);
}

struct Selections
{
    QList<std::pair<arma::uword, arma::uword>> ranges{{2, 8}, {12, 18}, {22, 28}};
};

class KronviaCommonPbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        // A scheme keeps the managers of the session it was made in.
        owner = std::make_unique<KronviaUComPbine>();
        DataManager* data = Session().data();
        time = QSharedPointer<OstrelArray>::create(kT0 + arma::regspace<OstrelArray>(0, double(kPoints) - 1));
        data->setIndexTime(time);
        for (const char* key : kKeys) {
            auto c = QSharedPointer<TimeSeriesData>::create(QString::fromLatin1(key) + "_CPS",
                                                            TimeSeriesData::tsIntermediate, time,
                                                            QSharedPointer<OstrelArray>::create(counts(key)));
            data->registerTimeSeries(TimeSeriesData::tsIntermediate, c, true);
            owner->isotopeChannels.insert(QString::fromLatin1(key), QString::fromLatin1(key));
        }
        auto g = data->createSelectionGroup("RM", SelectionGroup::sgReferenceMaterial);
        for (const auto& [a, b] : Selections().ranges)
            addSelection(g, QStringLiteral("s%1").arg(a), double(a), double(b));
        addMaterial("RM", {{"Age", 1062.4, Result::Ma},
                           {"207Pb/206Pb", 0.0748, Result::ratio},
                           {"c207Pb/206Pb", 0.91, Result::ratio},
                           {"C207Pb/206Pb", 0.5, Result::ratio},
                           {"C206Pb/204Pb", 16.9, Result::ratio},
                           {"C207Pb/204Pb", 15.5, Result::ratio},
                           {"C208Pb/204Pb", 36.6, Result::ratio}});
        owner->setSetting("ReferenceMaterial", "RM");
    }

    void run(const char* slot, bool average, bool model, std::optional<bool> noTh = std::nullopt)
    {
        owner->setSetting("UseAverage", average);
        owner->setSetting("UseStaceyKramers", model);
        const bool ok =
            noTh ? QMetaObject::invokeMethod(owner.get(), slot, Qt::DirectConnection, Q_ARG(bool, *noTh))
                 : QMetaObject::invokeMethod(owner.get(), slot, Qt::DirectConnection);
        ASSERT_TRUE(ok) << slot;
    }

    QSharedPointer<OstrelArray> time;
    std::unique_ptr<KronviaUComPbine> owner;
};

// The composition the test expects: the file's values, or the two-stage model at 1062.4 Ma
// evaluated here as published: the second stage from its lead of 3.7 Ga, 11.152 + 9.74 (e^(λ·3.7e9) −
// e^(λt)) and likewise (the model anchored at the rounded present-day 18.7, 15.628, 38.63 was off by
// −0.0033, −0.0020, −0.0005).
struct Expected
{
    double c64, c74, c84;
};
Expected composition(bool model)
{
    if (!model) return {16.9, 15.5, 36.6};
    const double t = 1062.4e6, B = 3.7e9;
    return {11.152 + 9.74 * (std::exp(l238 * B) - std::exp(l238 * t)),
            12.998 + 9.74 / U85 * (std::exp(l235 * B) - std::exp(l235 * t)),
            31.23 + 36.84 * (std::exp(l232 * B) - std::exp(l232 * t))};
}

double meanOf(const OstrelArray& v, arma::uword a, arma::uword b)
{
    return arma::mean(v.subvec(a, b));
}

struct Case
{
    const char* name;
    const char* slot;
    std::optional<bool> noTh;
    bool average;
    bool model;
};

TEST_F(KronviaCommonPbTest, EveryMethodFollowsItsFormulas)
{
    const Case cases[] = {
        {"204 per point", "removeCommonPbFromStandard204", {}, false, false},
        {"204 average", "removeCommonPbFromStandard204", {}, true, false},
        {"204 model", "removeCommonPbFromStandard204", {}, false, true},
        {"207 per point", "removeCommonPbFromStandard207", {}, false, false},
        {"207 average", "removeCommonPbFromStandard207", {}, true, false},
        {"207 model average", "removeCommonPbFromStandard207", {}, true, true},
        {"208 per point", "removeCommonPbFromStandard208", false, false, false},
        {"208 average", "removeCommonPbFromStandard208", false, true, false},
        {"208 no Th per point", "removeCommonPbFromStandard208", true, false, false},
        {"208 no Th model average", "removeCommonPbFromStandard208", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh count rates for each case.
        for (const char* key : kKeys)
            *series(QString::fromLatin1(key) + "_CPS")->data() = counts(key);
        Session().results()->clear();
        run(c.slot, c.average, c.model, c.noTh);

        std::map<QString, OstrelArray> expect;
        for (const char* key : kKeys)
            expect[QString::fromLatin1(key)] = counts(key);
        const Expected comp = composition(c.model);
        const QString method = QString::fromLatin1(c.slot).right(3);
        for (const auto& [a, b] : Selections().ranges) {
            std::map<QString, OstrelArray> x;
            std::map<QString, double> m;
            for (const char* key : kKeys) {
                x[key] = counts(key).subvec(a, b);
                m[key] = meanOf(counts(key), a, b);
            }
            // Averaged variants use one value per selection: broadcast it.
            auto pick = [&](const char* key) {
                return c.average ? OstrelArray(b - a + 1, arma::fill::value(m[key])) : x[key];
            };
            if (method == "204") {
                const std::pair<const char*, double> rows[] = {
                    {"Pb206", comp.c64}, {"Pb207", comp.c74}, {"Pb208", comp.c84}};
                for (const auto& [key, common] : rows) {
                    const OstrelArray q = pick(key) / pick("Pb204");
                    expect[key].subvec(a, b) = x[key] % ((q - common) / q);
                }
            } else if (method == "207") {
                const double c76 = c.model ? comp.c74 / comp.c64 : 0.91; // the first of the three names
                const OstrelArray f = (pick("Pb207") / pick("Pb206") - 0.0748) / (c76 - 0.0748);
                expect["Pb206"].subvec(a, b) = x["Pb206"] % (1.0 - f);
                expect["Pb207"].subvec(a, b) = x["Pb207"] - x["Pb206"] % f * c76;
                // The common 208Pb goes with the common 206Pb: the file's 208/204 over 206/204, or
                // the model's.
                expect["Pb208"].subvec(a, b) = x["Pb208"] - x["Pb206"] % f * (comp.c84 / comp.c64);
            } else {
                const double t = 1062.4e6;
                const double E2 = std::expm1(l232 * t), E8 = std::expm1(l238 * t), E5 = std::expm1(l235 * t);
                const double c86 = comp.c84 / comp.c64, c87 = comp.c84 / comp.c74;
                const OstrelArray h = pick("Pb208") / pick("Pb206");
                const OstrelArray g = pick("Pb208") / pick("Pb207");
                OstrelArray f6, f7;
                if (*c.noTh) {
                    f6 = h / c86;
                    f7 = g / c87;
                } else {
                    const OstrelArray r86 = pick("Th232") / pick("U238") * E2 / E8;
                    const OstrelArray r87 = pick("Th232") / (pick("U238") / U85) * E2 / E5;
                    f6 = (h - r86) / (c86 - r86);
                    f7 = (g - r87) / (c87 - r87);
                }
                expect["Pb206"].subvec(a, b) = x["Pb206"] % (1.0 - f6);
                expect["Pb207"].subvec(a, b) = x["Pb207"] % (1.0 - f7);
                // With thorium the common 208Pb is taken away; without, all 208Pb is common and it
                // stays as measured.
                if (!*c.noTh) expect["Pb208"].subvec(a, b) = x["Pb208"] - x["Pb206"] % f6 * c86;
            }
        }
        for (const char* key : kKeys) {
            const OstrelArray got = channelData(QString::fromLatin1(key) + "_CPS");
            // The model's compositions come from the model at the age itself (no longer interpolated
            // on the curves' grid, 1e-9 off), the file's as they are.
            EXPECT_LT(arma::max(arma::abs(got - expect[key]) / arma::abs(expect[key])), 1e-12) << key;
        }
        // The cached averages follow the rewritten count rates.
        const QSharedPointer<Selection> s = group("RM")->selections().first();
        EXPECT_NEAR(result(s, "Pb206_CPS").value(), meanOf(expect["Pb206"], 2, 8),
                    1e-9 * meanOf(expect["Pb206"], 2, 8));
    }
}

TEST_F(KronviaCommonPbTest, MissingCompositionAndAgeAreReported)
{
    // No file composition: the three methods name it; the model needs "Age".
    addMaterial("RM2", {{"207Pb/206Pb", 0.0748, Result::ratio}});
    owner->setSetting("ReferenceMaterial", "RM2");
    Session().data()->createSelectionGroup("RM2", SelectionGroup::sgReferenceMaterial);
    for (const char* slot : {"removeCommonPbFromStandard204", "removeCommonPbFromStandard207"}) {
        owner->setSetting("UseStaceyKramers", false);
        EXPECT_ANY_THROW(QMetaObject::invokeMethod(owner.get(), slot, Qt::DirectConnection)) << slot;
    }
    try {
        QMetaObject::invokeMethod(owner.get(), "removeCommonPbFromStandard207", Qt::DirectConnection);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Couldn't get common Pb ratios from reference material file.");
    }
}

} // namespace
