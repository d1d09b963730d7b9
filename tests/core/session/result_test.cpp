/*
 * Checks one Result at a time: how it is built and assigned, how its uncertainty and units are
 * converted, how it is printed, and how it passes through JSON. Three links recur: the
 * finite-point count turns a standard deviation into a standard error, the name yields the
 * element, and the element yields the oxide factor for conversions. NaN stands for a figure that
 * is not available, and it prints as a dash and is stored as the text NULL. The tests share only
 * the constants below and the application log, which is cleared before its entries are counted.
 */
#include "log/log.h"
#include "results/result.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
// NaN never compares equal to anything, itself included, so expectations on it go through
// std::isnan.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
// The plus-minus sign with a space on both sides, exactly as tidyResultString joins value and
// uncertainty; the spaces are part of the compared text.
const QString PM = QStringLiteral(" \u00B1 ");
} // namespace

TEST(ResultRecord, Constructors)
{
    // A default result has value 0 with no points, yet its sum is already NaN, so a sum that was
    // never supplied cannot be mistaken for a real total of 0.
    const Result empty;
    EXPECT_EQ(empty.value(), 0.0);
    EXPECT_EQ(empty.noOfPoints(), 0);
    EXPECT_TRUE(std::isnan(empty.sum()));
    EXPECT_EQ(empty.units(), Result::unknown);

    // Value and uncertainty alone count as one finite point. With n = 1 the square root is 1, so
    // the relative 2SE is simply 0.4 / 5.0 = 0.08.
    const Result two(5.0, 0.4);
    EXPECT_EQ(two.noOfPoints(), 1);
    EXPECT_EQ(two.noOfOutliers(), 0);
    EXPECT_EQ(two.numFinitePoints(), 1);
    EXPECT_FALSE(two.hasPropagatedUncertainty());
    EXPECT_FALSE(two.hasTotalUncertainty());
    EXPECT_TRUE(std::isnan(two.sum()));
    EXPECT_TRUE(std::isnan(two.LOD_Pettke()));
    EXPECT_EQ(two.units(), Result::unknown);
    EXPECT_NEAR(two.uncertainty(Result::Basic, Result::RelTwoSE), 0.08, 1e-15);

    // A NaN value still counts as a point, but not as a finite one; the two counts differ, and the
    // printed form is a single dash without a plus-minus part.
    const Result missing(NaN, 0.0);
    EXPECT_EQ(missing.noOfPoints(), 1);
    EXPECT_EQ(missing.numFinitePoints(), 0);
    EXPECT_EQ(missing.tidyResultString(), QStringLiteral("-"));

    // Argument order is value, uncertainty, points, outliers, finite points, sum. Here 10 points
    // less 2 outliers leave 8 finite ones, and 8 * 2.0 gives the sum of 16.
    const Result six(2.0, 0.1, 10, 2, 8, 16.0);
    EXPECT_EQ(six.noOfPoints(), 10);
    EXPECT_EQ(six.noOfOutliers(), 2);
    EXPECT_EQ(six.numFinitePoints(), 8);
    EXPECT_EQ(six.sum(), 16.0);
}

TEST(ResultRecord, AssignmentKeepsTheTargetsNameAndElement)
{
    Result mg(24.0, 1.0);
    mg.setName(QStringLiteral("Mg24"));
    mg.setUnits(Result::ppm);
    Result ca(43.0, 2.0);
    ca.setName(QStringLiteral("Ca43"));
    // Assignment takes over the figures and the units but leaves the target's identity alone:
    // value 24.0 and ppm arrive while Ca43 and Ca stay.
    ca = mg;
    EXPECT_EQ(ca.name(), QStringLiteral("Ca43"));
    EXPECT_EQ(ca.element(), QStringLiteral("Ca"));
    EXPECT_EQ(ca.value(), 24.0);
    EXPECT_EQ(ca.units(), Result::ppm);

    // The copy constructor differs from assignment: there is no earlier identity to keep, so name
    // and element come along. Swapping one form for the other therefore changes which name
    // survives.
    const Result copy(mg);
    EXPECT_EQ(copy.name(), QStringLiteral("Mg24"));
    EXPECT_EQ(copy.element(), QStringLiteral("Mg"));
}

TEST(ResultRecord, ElementFromName)
{
    // The element is the first run of letters in the name. Leading digits are skipped (238U gives
    // U), and whatever follows the run is ignored, so the ratio Pb206/U238 belongs to Pb.
    const std::pair<const char*, const char*> cases[] = {
        {"Ca43", "Ca"}, {"U238", "U"}, {"Pb206/U238", "Pb"}, {"Si29", "Si"}, {"238U", "U"}, {"Sr87_86", "Sr"}};
    for (const auto& [name, element] : cases) {
        Result r;
        r.setName(QString::fromLatin1(name));
        EXPECT_EQ(r.element(), QString::fromLatin1(element)) << name;
    }
    Result r;
    r.setName(QStringLiteral("Ca43"));
    r.setName(QStringLiteral("1234")); // no letters: the element stays
    EXPECT_EQ(r.element(), QStringLiteral("Ca"));
    // Called directly, elementFromName throws for a name without letters, whereas setName above
    // accepted the same name and kept the old element. The message carries the current name, 1234,
    // not the earlier Ca43.
    try {
        r.elementFromName();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not get element associated with result 1234");
    }
}

// The stored figures do not share one meaning: basic and RM-inclusive uncertainties are held as
// two standard deviations, the propagated one as two standard errors. Mixing them up would be
// wrong by a factor of sqrt(n).
TEST(ResultRecord, UncertaintyInEverySourceAndForm)
{
    // n = 4 finite points: sqrt(n) = 2. Basic b = 0.4; Propagated b = 2 * 0.1; RM-inclusive b = 0.6.
    Result r(5.0, 0.4);
    r.setMeasurementCounts(4, 0, 4);
    // Stored as 2SE, so it comes back unchanged as AbsTwoSE (0.1) and is multiplied by sqrt(4) to
    // give AbsTwoStdDev (0.2).
    r.setPropagatedUncertainty(0.1);
    r.setTotalUncertainty(0.6);
    struct Case
    {
        Result::UncertaintyCombination source;
        Result::UncertaintyType type;
        double expected;
    };
    // One-sigma forms halve b, SE forms divide by sqrt(n), relative forms divide by the value.
    // Basic RelOneSE takes all three steps: 0.4 / 2 / 2 / 5 = 0.02.
    const Case cases[] = {
        {Result::Basic, Result::AbsOneStdDev, 0.2},  {Result::Basic, Result::AbsTwoStdDev, 0.4},
        {Result::Basic, Result::RelOneStdDev, 0.04}, {Result::Basic, Result::RelTwoStdDev, 0.08},
        {Result::Basic, Result::AbsOneSE, 0.1},      {Result::Basic, Result::AbsTwoSE, 0.2},
        {Result::Basic, Result::RelOneSE, 0.02},     {Result::Basic, Result::RelTwoSE, 0.04},
        {Result::Propagated, Result::AbsTwoStdDev, 0.2}, {Result::Propagated, Result::AbsTwoSE, 0.1},
        {Result::Propagated, Result::RelTwoSE, 0.02},    {Result::RMinclusive, Result::AbsTwoSE, 0.3},
        {Result::RMinclusive, Result::RelOneStdDev, 0.06},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(r.uncertainty(c.source, c.type), c.expected, 1e-15) << c.source << " " << c.type;
    // Without a source argument the basic uncertainty is used, as 2SE: 0.4 / sqrt(4) = 0.2.
    EXPECT_NEAR(r.uncertaintyAs2SE(), 0.2, 1e-15);
    EXPECT_EQ(r.uncertaintyAsString(), QStringLiteral("0.2"));
    EXPECT_EQ(r.uncertaintyAsString(Result::Propagated), QStringLiteral("0.1"));
    EXPECT_EQ(r.uncertaintyAsString(Result::RMinclusive, 2), QStringLiteral("0.3"));
    // One point and no propagated figure: the propagated request prints a dash instead of falling
    // back to the basic one, and the basic 2SE is the stored 0.4 undivided.
    Result noProp(5.0, 0.4);
    EXPECT_EQ(noProp.uncertaintyAsString_2SE(Result::Propagated), QStringLiteral("-"));
    EXPECT_EQ(noProp.uncertaintyAsString_2SE(Result::Basic), QStringLiteral("0.4"));
}

TEST(ResultRecord, UnitConversionBetweenEveryPairOfMassUnits)
{
    // Worked out by hand from the conversion rules with v = 3.5 and the oxide factor of Si
    // (28.085 + 2 * 15.999) / 28.085 = 2.1393270429054656 (numbers printed once with python3).
    struct Case
    {
        Result::Units from;
        Result::Units to;
        double expected;
    };
    // All 36 ordered pairs of the six units, so both directions are pinned. Going to the oxide
    // multiplies by the factor (3.5 wtpc becomes 7.4876), and coming from it divides (3.5 becomes
    // 1.6360).
    const Case cases[] = {
        {Result::ppt, Result::ppt, 3.5},
        {Result::ppt, Result::ppb, 0.0035},
        {Result::ppt, Result::ppm, 3.5e-06},
        {Result::ppt, Result::wtpc, 3.5e-10},
        {Result::ppt, Result::wtpc_oxide, 7.48764465016913e-10},
        {Result::ppt, Result::ratio, 3.5e-12},
        {Result::ppb, Result::ppt, 3500.0},
        {Result::ppb, Result::ppb, 3.5},
        {Result::ppb, Result::ppm, 0.0035},
        {Result::ppb, Result::wtpc, 3.5e-07},
        {Result::ppb, Result::wtpc_oxide, 7.48764465016913e-07},
        {Result::ppb, Result::ratio, 3.5e-09},
        {Result::ppm, Result::ppt, 3500000.0},
        {Result::ppm, Result::ppb, 3500.0},
        {Result::ppm, Result::ppm, 3.5},
        {Result::ppm, Result::wtpc, 0.00035},
        {Result::ppm, Result::wtpc_oxide, 0.000748764465016913},
        {Result::ppm, Result::ratio, 3.5e-06},
        {Result::wtpc, Result::ppt, 35000000000.0},
        {Result::wtpc, Result::ppb, 35000000.0},
        {Result::wtpc, Result::ppm, 35000.0},
        {Result::wtpc, Result::wtpc, 3.5},
        {Result::wtpc, Result::wtpc_oxide, 7.48764465016913},
        {Result::wtpc, Result::ratio, 0.035},
        {Result::wtpc_oxide, Result::ppt, 16360284939.167484},
        {Result::wtpc_oxide, Result::ppb, 16360284.939167485},
        {Result::wtpc_oxide, Result::ppm, 16360.284939167484},
        {Result::wtpc_oxide, Result::wtpc, 1.6360284939167484},
        {Result::wtpc_oxide, Result::wtpc_oxide, 3.5},
        {Result::wtpc_oxide, Result::ratio, 0.016360284939167483},
        {Result::ratio, Result::ppt, 3500000000000.0},
        {Result::ratio, Result::ppb, 3500000000.0},
        {Result::ratio, Result::ppm, 3500000.0},
        {Result::ratio, Result::wtpc, 350.0},
        {Result::ratio, Result::wtpc_oxide, 748.7644650169129},
        {Result::ratio, Result::ratio, 3.5},
    };
    for (const Case& c : cases) {
        Result r(3.5, 0.1);
        // The name must be set before converting, because the oxide factor is looked up through
        // the element, here Si from Si29.
        r.setName(QStringLiteral("Si29"));
        r.setUnits(c.from);
        EXPECT_DOUBLE_EQ(r.valueInUnits(c.to), c.expected) << c.from << " -> " << c.to;
    }
}

TEST(ResultRecord, AgesAbsoluteAmountsAndUnknownUnits)
{
    struct Case
    {
        Result::Units from;
        Result::Units to;
        double expected; // NaN: no conversion
    };
    // Conversion works only inside a family. Ages convert by 1000 between Ma and ka, fg converts
    // only to itself here, and crossing families gives NaN, even from a ratio to an age.
    const Case cases[] = {
        {Result::Ma, Result::Ma, 2.0},  {Result::Ma, Result::ka, 2000.0}, {Result::ka, Result::Ma, 0.002},
        {Result::ka, Result::ka, 2.0},  {Result::fg, Result::fg, 2.0},    {Result::fg, Result::ppm, NaN},
        {Result::ppm, Result::fg, NaN}, {Result::Ma, Result::ppm, NaN},   {Result::ppm, Result::ka, NaN},
        {Result::ratio, Result::Ma, NaN}, {Result::ppm, Result::unknown, NaN},
    };
    for (const Case& c : cases) {
        Result r(2.0, 0.1);
        r.setName(QStringLiteral("U238"));
        r.setUnits(c.from);
        const double v = r.valueInUnits(c.to);
        // NaN needs its own branch, since an equality check against an expected NaN would fail
        // even when the result is right.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(v)) << c.from << " -> " << c.to;
        else
            EXPECT_DOUBLE_EQ(v, c.expected) << c.from << " -> " << c.to;
    }

    Result unknown(2.0, 0.1);
    unknown.setName(QStringLiteral("Zr90"));
    // Cleared so that the count of one and entry 0 below belong to this conversion alone.
    OvLog().clear();
    EXPECT_TRUE(std::isnan(unknown.valueInUnits(Result::ppm)));
    ASSERT_EQ(OvLog().messageCount(), 1u);
    EXPECT_EQ(OvLog().entryAt(0)->type(), LogEntry::Debug);
    EXPECT_EQ(OvLog().entryAt(0)->message(),
              QStringLiteral("Tried to return the result for Zr90, but the results units are set as \"unknown\", so "
                             "couldn't return a valid value."));

    // Between two units that are not oxides the element plays no part, so a name that is no
    // element still gives the plain factor 1e-4.
    EXPECT_DOUBLE_EQ(Result::unitConversionFactor(Result::ppm, Result::wtpc, QStringLiteral("anything")), 1e-4);
    // 10^4 * (0.01 / 2.1393270429054656), by hand.
    EXPECT_DOUBLE_EQ(Result::unitConversionFactor(Result::wtpc_oxide, Result::ppm, QStringLiteral("Si29")) * 0.01,
                     46.74367125476424);
}

TEST(ResultRecord, FormatNumberToSignificantFigures)
{
    struct Case
    {
        double x;
        int sigFigs;
        const char* text;
    };
    // Digits beyond the asked figures are rounded away even left of the decimal point (98765 to
    // three figures is 98800), and halves go away from zero on both sides, 2.5 to 3 and -2.5 to
    // -3.
    const Case cases[] = {
        {0.0, 2, "0"},        {1.0, 2, "1.00"},       {100.0, 2, "100"},    {0.5, 2, "0.50"},
        {123.0, 2, "120"},    {-0.5, 2, "-0.50"},     {0.012345, 3, "0.0123"}, {2.5, 1, "3"},
        {98765.0, 3, "98800"}, {-2.5, 1, "-3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNumberToSigFigs(c.x, c.sigFigs), QString::fromLatin1(c.text)) << c.x << " " << c.sigFigs;

    // Detection limits print to two significant figures. An infinite limit and one never set look
    // alike in print, both a dash.
    Result r;
    r.setLOD_Longerich(0.01234);
    r.setLOD_Howell(Inf);
    EXPECT_EQ(r.LOD_LongerichAsString(), QStringLiteral("0.012"));
    EXPECT_EQ(r.LOD_HowellAsString(), QStringLiteral("-"));
    EXPECT_EQ(r.LOD_PettkeAsString(), QStringLiteral("-"));
    // valueAsString counts significant digits, not decimals: six when none are asked for, and with
    // two the number switches to exponent form.
    EXPECT_EQ(Result(1234.5678, 0).valueAsString(), QStringLiteral("1234.57"));
    EXPECT_EQ(Result(1234.5678, 0).valueAsString(2), QStringLiteral("1.2e+03"));
}

TEST(ResultRecord, TidyResultString)
{
    struct Case
    {
        Result result;
        Result::UncertaintyCombination source;
        QString text;
    };
    // Makes n points without outliers, all finite, so the printed 2SE is u / sqrt(n).
    auto counted = [](double v, double u, int n) {
        Result r(v, u);
        r.setMeasurementCounts(n, 0, n);
        return r;
    };
    Result prop = counted(10.0, 2.0, 4);
    prop.setPropagatedUncertainty(0.05);
    prop.setTotalUncertainty(4.0);
    // The uncertainty is rounded to two significant figures and the value to the same decimal
    // place: 0.26 gives 1.50, while 345 becomes 350 and pulls 523 to 520. Tiny magnitudes such as
    // 1e-10 print as a bare 0. The no-points row has one finite point, which shows that the point
    // count alone is enough to give the dash.
    const Case cases[] = {
        {Result(NaN, 0.0), Result::Basic, "-"},
        {Result(1.0, 1.0, 0, 0, 1, NaN), Result::Basic, "-"},             // no points
        {Result(1.5, 0.26), Result::Basic, "1.50" + PM + "0.26"},
        {Result(523.0, 34.0), Result::Basic, "523" + PM + "34"},
        {Result(523.0, 345.0), Result::Basic, "520" + PM + "350"},
        {Result(1235.0, 105.0), Result::Basic, "1240" + PM + "110"},     // halves away from zero
        {Result(-5.55, 0.123), Result::Basic, "-5.55" + PM + "0.12"},
        {Result(1e-10, 0.5), Result::Basic, "0" + PM + "5.0E-01"},
        {Result(0.0, 0.0), Result::Basic, "0" + PM + "0"},              // a channel of zeros, not 0.0E+00
        {Result(-1e-12, 3e-11), Result::Basic, "0" + PM + "0"},
        {Result(12.345, 0.0), Result::Basic, "1.23E+01" + PM + "0"},
        {Result(2e-5, 150.0), Result::Basic, "2.000000E-05" + PM + "1.5E+02"},
        {Result(3.14159, 0.1), Result::Propagated, "3.14" + PM + "-"},   // no propagated uncertainty
        {counted(10.0, 2.0, 4), Result::Basic, "10.0" + PM + "1.0"},    // 2 / sqrt(4)
        {prop, Result::Propagated, "10.000" + PM + "0.050"},             // as stored
        {prop, Result::RMinclusive, "10.0" + PM + "2.0"},                // 4 / sqrt(4)
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result.tidyResultString(c.source), c.text) << c.text.toStdString();
}

// JSON has no number for NaN or infinity, so write stores them as the texts NULL and Infinity, and
// read must turn these back into the same doubles.
TEST(ResultRecord, JsonRoundTripKeepsNaNAndInfinity)
{
    Result r(12.5, NaN, 3, 1, 2, 9.0);
    r.setName(QStringLiteral("La139"));
    r.setUnits(Result::ppm);
    r.setTotalUncertainty(0.7);
    r.setLOD_Longerich(0.01);
    r.setLOD_Howell(Inf);
    QJsonObject json;
    // write adds its members to the object it is given; the foreign member must still be there
    // afterwards.
    json.insert(QStringLiteral("Other"), 1);
    r.write(json);
    EXPECT_EQ(json.value("Other").toInt(), 1);
    EXPECT_EQ(json.value("Uncertainty").toString(), QStringLiteral("NULL"));
    EXPECT_EQ(json.value("Prop Uncertainty").toString(), QStringLiteral("NULL"));
    EXPECT_EQ(json.value("LOD (Howell)").toString(), QStringLiteral("Infinity"));
    EXPECT_EQ(json.value("LOD (Pettke)").toString(), QStringLiteral("NULL"));
    EXPECT_EQ(json.value("Units").toString(), QStringLiteral("ppm"));

    // Through JSON text, as in a reference-material file.
    const QJsonObject back = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    Result read;
    read.read(back);
    EXPECT_EQ(read.name(), QStringLiteral("La139"));
    EXPECT_EQ(read.element(), QStringLiteral("La"));
    EXPECT_EQ(read.value(), 12.5);
    EXPECT_TRUE(std::isnan(read.uncertainty()));
    EXPECT_FALSE(read.hasPropagatedUncertainty());
    EXPECT_EQ(read.totalUncertainty(), 0.7);
    EXPECT_EQ(read.units(), Result::ppm);
    EXPECT_EQ(read.noOfPoints(), 3);
    EXPECT_EQ(read.noOfOutliers(), 1);
    EXPECT_EQ(read.numFinitePoints(), 2);
    EXPECT_EQ(read.LOD_Longerich(), 0.01);
    EXPECT_TRUE(std::isinf(read.LOD_Howell()) && read.LOD_Howell() > 0);
    EXPECT_TRUE(std::isnan(read.LOD_Pettke()));
    EXPECT_TRUE(std::isnan(read.sum())); // not part of the JSON form
}

TEST(ResultRecord, ReadingMissingOrOddMembers)
{
    // Missing figures are not available, not 0.
    Result r;
    // Set before reading so that it can be seen whether the missing member overwrites it.
    r.setLOD_Pettke(0.3);
    r.read(QJsonObject{{"Name", "Ba137"}, {"Value", 4.0}, {"Units", "PPM"}});
    EXPECT_EQ(r.value(), 4.0);
    EXPECT_TRUE(std::isnan(r.uncertainty()));
    EXPECT_FALSE(r.hasPropagatedUncertainty());
    EXPECT_FALSE(r.hasTotalUncertainty());
    EXPECT_EQ(r.units(), Result::unknown); // unit names are case-sensitive
    EXPECT_EQ(r.LOD_Pettke(), 0.3);        // a missing limit keeps its value
    EXPECT_EQ(r.noOfPoints(), 0);

    // A null written by an older writer stands for a figure that was not available.
    r.read(QJsonObject{{"Name", "Ba137"}, {"Value", QJsonValue()}, {"LOD (Pettke)", QJsonValue()}});
    EXPECT_TRUE(std::isnan(r.value()));
    EXPECT_TRUE(std::isnan(r.LOD_Pettke()));

    // Reuses the same object on purpose of the element check: Ba can only come from the earlier
    // reads, as the name 1 has no letters.
    r.read(QJsonObject{{"Name", "1"}, {"Value", "-Infinity"}, {"Units", "wtpc_oxide"}});
    EXPECT_EQ(r.element(), QStringLiteral("Ba")); // a name without letters leaves the element
    EXPECT_TRUE(std::isinf(r.value()) && r.value() < 0);
    EXPECT_EQ(r.units(), Result::wtpc_oxide);

    // 42 matches no unit, so the unit text is empty and the conversion gives NaN rather than a
    // number in a wrong unit.
    Result outOfRange;
    outOfRange.setUnits(static_cast<Result::Units>(42));
    EXPECT_EQ(outOfRange.unitsAsString(), QString());
    EXPECT_TRUE(std::isnan(outOfRange.valueInUnits(Result::ppm)));
}

TEST(ResultRecord, AConcentrationIsAboveZeroAndNoMoreThanAWholeSample)
{
    // A whole sample is 100 wt %, so 10^4 ppm per wt %: 10^6 ppm, 10^9 ppb, 10^12 ppt.
    struct Case {
        double value;
        Result::Units units;
        const char* problem;
    };
    // The upper bound is inclusive: 100 wt % passes, 100.5 does not. The oxide limit is 100 in its
    // own unit, not scaled by element. 1e-300 is accepted but 1e-310, below the smallest normal
    // double, is refused like 0, NaN and infinity. A negative value gets its own message.
    const Case cases[] = {
        {40.04, Result::wtpc, ""},
        {100.0, Result::wtpc, ""},
        {100.0, Result::wtpc_oxide, ""},
        {1e6, Result::ppm, ""},
        {1e9, Result::ppb, ""},
        {1e12, Result::ppt, ""},
        {1e-300, Result::ppm, ""},
        {150.0, Result::wtpc, "is more than a whole sample (100 wt %)"},
        {400.4, Result::wtpc, "is more than a whole sample (100 wt %)"},
        {100.5, Result::wtpc_oxide, "is more than a whole sample (100 wt % of the oxide)"},
        {1.5e6, Result::ppm, "is more than a whole sample (1000000 ppm)"},
        {1e10, Result::ppb, "is more than a whole sample (1000000000 ppb)"},
        {2e12, Result::ppt, "is more than a whole sample (1000000000000 ppt)"},
        {1e300, Result::wtpc, "is more than a whole sample (100 wt %)"},
        {0.0, Result::wtpc, "cannot be used"},
        {NaN, Result::ppm, "cannot be used"},
        {Inf, Result::ppm, "cannot be used"},
        {1e-310, Result::ppm, "cannot be used"},
        {-5.0, Result::wtpc, "is below zero"},
        // Units that are no concentration bound a value only below.
        {1e300, Result::unknown, ""},
        {-1.0, Result::unknown, "is below zero"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Result::concentrationProblem(c.value, c.units).toStdString(), c.problem)
            << c.value << " " << int(c.units);
    // An age is no concentration, so its whole-sample limit is infinite and no finite value can
    // exceed it.
    EXPECT_EQ(Result::wholeSample(Result::Ma), Inf);
}
