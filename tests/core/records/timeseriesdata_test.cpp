/*
 * Checks a channel, a time vector and a data vector with named properties, from its bounds through
 * setters, index lookup and extraction to JSON. The lookup tests fix the inclusive index range
 * that a selection gives, and the extraction tests expect copies of the values in that range. The
 * JSON tests write and reread channels as text or as binary, then feed the reader malformed
 * objects that it must refuse. Which encoding is written depends on the BinaryTSD entry in
 * QSettings, state shared between tests, so those that depend on it set or remove it themselves.
 */
#include "recordstestutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <cmath>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The group pointer is null, so this serves lookups by start and end only; the test of linked
// selections takes its selections from a real group.
QSharedPointer<Selection> sel(double start, double end)
{
    return QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), start, end);
}

// NaN is unequal even to itself, so EXPECT_EQ could not check an expected NaN. Infinities match
// through == and only with the same sign.
bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

TEST(TimeSeriesData, ConstructionFillsNameAndBoundProperties)
{
    auto c = channel("Ca43", {10, 15, 20}, {-2, 5, 1});
    EXPECT_EQ(c->name(), "Ca43");
    EXPECT_EQ(c->properties().value("Name").toString(), "Ca43");
    EXPECT_EQ(c->properties().value("Data Minimum").toDouble(), -2);
    EXPECT_EQ(c->properties().value("Data Maximum").toDouble(), 5);
    EXPECT_EQ(c->properties().value("Time Minimum").toDouble(), 10);
    EXPECT_EQ(c->properties().value("Time Maximum").toDouble(), 20);
    // The top of the rectangle is the data maximum, and the height is the positive span 5 - (-2) =
    // 7. Likewise the width is 20 - 10 = 10, from the first time to the last.
    const QRectF r = c->bounds();
    EXPECT_EQ(r.left(), 10);
    EXPECT_EQ(r.top(), 5);
    EXPECT_EQ(r.width(), 10);
    EXPECT_EQ(r.height(), 7);
}

// A NaN in min or max means that the data have no finite value to take a bound from.
struct BoundsCase {
    const char* what;
    std::vector<double> data;
    double min, max;
};

TEST(TimeSeriesData, DataBoundsSkipNonFiniteValues)
{
    const BoundsCase cases[] = {
        {"mixed", {1, NaN, 5, inf, -2}, -2, 5},
        {"all NaN", {NaN, NaN}, NaN, NaN},
        {"only infinities", {inf, -inf}, NaN, NaN},
        {"empty", {}, NaN, NaN},
        {"one value", {3}, 3, 3},
    };
    for (const auto& tc : cases) {
        auto d = QSharedPointer<OstrelArray>::create(tc.data);
        // Only the length of the time vector matters here, so it is made from a count that matches
        // the data.
        TimeSeriesData c("c", TimeSeriesData::tsInput, QSharedPointer<OstrelArray>::create(tc.data.size()), d);
        EXPECT_PRED2(sameDouble, c.dataMin(), tc.min) << tc.what;
        EXPECT_PRED2(sameDouble, c.dataMax(), tc.max) << tc.what;
    }
    TimeSeriesData empty("e", TimeSeriesData::tsInput, vec({}), vec({}));
    EXPECT_TRUE(std::isnan(empty.timeMin()));
    EXPECT_TRUE(std::isnan(empty.timeMax()));
}

TEST(TimeSeriesData, BoundsAreFoundWhereverTheExtremesStandInLongVectors)
{
    // Vectors of 1 to 13 points (the bounds are compared several points at a time, the rest one by
    // one): 5 everywhere, -3 and 9 at every pair of places, NaN and the infinities at another. Data
    // bounds skip every non-finite value, time bounds only NaN.
    for (size_t n = 1; n <= 13; ++n) {
        for (size_t lo = 0; lo < n; ++lo) {
            for (size_t hi = 0; hi < n; ++hi) {
                // The extremes need two places, or 9 would overwrite -3. A single point has only
                // one place, so it is kept, and -3 is then both minimum and maximum.
                if (hi == lo && n > 1)
                    continue;
                std::vector<double> v(n, 5.0);
                v[lo] = -3;
                v[hi] = n > 1 ? 9 : -3;
                // This place can fall on an extreme: with n = 5, lo = 1 and hi = 4 it is 6 % 5 =
                // 1, the place of -3. Writing there would destroy the expected bound, so hasOdd
                // leaves such pairs without a special value. With lo = 1 and hi = 2 it is 4, which
                // is free.
                const size_t odd = (lo + hi + 1) % n;
                const bool hasOdd = n > 2 && odd != lo && odd != hi;
                std::vector<double> withNaN = v;
                std::vector<double> withInf = v;
                if (hasOdd) {
                    withNaN[odd] = NaN;
                    // The sign changes with the length, so that an infinity competes with the
                    // maximum for odd n and with the minimum for even n.
                    withInf[odd] = (n % 2) ? inf : -inf;
                }
                SCOPED_TRACE(testing::Message() << n << " points, -3 at " << lo << ", 9 at " << hi);
                const auto nanVector = QSharedPointer<OstrelArray>::create(withNaN);
                const auto infVector = QSharedPointer<OstrelArray>::create(withInf);
                // NaN stands among the times and the infinity among the data, the values that each
                // side skips, so both pairs of bounds stay at -3 and 9.
                TimeSeriesData c("c", TimeSeriesData::tsInput, nanVector, infVector);
                EXPECT_EQ(c.dataMin(), -3.0);
                EXPECT_EQ(c.dataMax(), n > 1 ? 9.0 : -3.0);
                EXPECT_EQ(c.timeMin(), -3.0);
                EXPECT_EQ(c.timeMax(), n > 1 ? 9.0 : -3.0);
                // An infinite time is a time.
                TimeSeriesData t("t", TimeSeriesData::tsInput, infVector, nanVector);
                // With the vectors swapped the infinity counts. For n = 5 the times run from -3 to
                // +inf, for n = 4 from -inf to 9. Without a special value the vectors equal those
                // checked above.
                if (hasOdd) {
                    EXPECT_EQ(t.timeMin(), (n % 2) ? -3.0 : -inf);
                    EXPECT_EQ(t.timeMax(), (n % 2) ? inf : 9.0);
                }
            }
        }
    }
    // Long vectors with nothing finite have no data bounds; NaN times none at all.
    TimeSeriesData none("n", TimeSeriesData::tsInput, QSharedPointer<OstrelArray>::create(9, arma::fill::value(NaN)),
                        QSharedPointer<OstrelArray>::create(
                            std::vector<double>{inf, -inf, NaN, inf, inf, NaN, -inf, inf, NaN}));
    EXPECT_TRUE(std::isnan(none.dataMin()));
    EXPECT_TRUE(std::isnan(none.dataMax()));
    EXPECT_TRUE(std::isnan(none.timeMin()));
    EXPECT_TRUE(std::isnan(none.timeMax()));
}

TEST(TimeSeriesData, SettersEmitOnceAndRefreshBounds)
{
    auto c = channel("A", {0, 1}, {1, 2});
    QSignalSpy data(c.data(), &TimeSeriesData::dataChanged);
    QSignalSpy time(c.data(), &TimeSeriesData::timeChanged);
    QSignalSpy name(c.data(), &TimeSeriesData::nameChanged);
    QSignalSpy units(c.data(), &TimeSeriesData::unitsChanged);
    const uint before = c->hash();

    c->setData(OstrelArray{4, 9});
    c->setTime(vec({5, 6}));
    c->setName("B");
    c->setUnits("CPS");
    // The signals are counted after all four setters have run, so an extra one caused by another
    // setter would show up as a count of two.
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(time.count(), 1);
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(units.count(), 1);
    EXPECT_EQ(c->dataMax(), 9);
    EXPECT_EQ(c->timeMin(), 5);
    EXPECT_EQ(c->units(), "CPS");
    EXPECT_NE(c->hash(), before);

    // The insertion lengthens the data alone: 4, 7, 9 now stand against the two times 5 and 6, and
    // the caller has to insert the matching time.
    c->insertData(1, OstrelArray{7}, false);
    EXPECT_EQ(data.count(), 1) << "no signal when asked for none";
    EXPECT_EQ(c->data()->n_elem, 3u);
    // Position 5 lies beyond the end of the two times and is refused with an exception instead of
    // being moved to the end.
    EXPECT_THROW(c->insertTime(5, OstrelArray{1}), std::out_of_range);
}

TEST(TimeSeriesData, SharedPointerSettersAdoptTheVector)
{
    auto t = vec({0, 1, 2});
    auto c = channel("A", {0}, {0});
    c->setTime(t);
    // The channel holds the caller's vector itself, not a copy, so a later change made through t
    // also changes the channel's times without any setter being called.
    EXPECT_EQ(c->time().data(), t.data());
    c->setData(OstrelArray{1, 2, 3});
    EXPECT_NE(c->data().data(), t.data());
}

// An expected index is compared only if its throw flag is false; the 0 beside a true flag is a
// filler.
struct IndexCase {
    const char* what;
    double start, end;
    bool startThrows;
    size_t start_;
    bool endThrows;
    size_t end_;
};

TEST(TimeSeriesData, IndexLookupsAtTheEdges)
{
    // This is what 0 - 1 wraps to in size_t: the end index when no sample lies at or before the
    // selection's end. Callers must test for it before using the index.
    const size_t none = std::numeric_limits<size_t>::max();
    // The start index is the first sample at or after the start, the end index the last one at or
    // before the end. For 1.2 to 1.8 that gives 2 and 1, so a start above the end means that no
    // sample is inside. Past the data the start index is 4, the length, and only the end lookup
    // throws; before the data only the start lookup throws. A start of -10 is accepted when the
    // selection reaches into the data.
    const IndexCase cases[] = {
        {"inside", 0.5, 2.5, false, 1, false, 2},
        {"on samples, both ends inclusive", 1, 2, false, 1, false, 2},
        {"after the data", 5, 6, false, 4, true, 0},
        {"before the data", -5, -1, true, 0, false, none},
        {"between two samples", 1.2, 1.8, false, 2, false, 1},
        {"across all data", -10, 10, false, 0, false, 3},
    };
    auto c = channel("A", {0, 1, 2, 3}, {10, 11, 12, 13});
    for (const auto& tc : cases) {
        auto s = sel(tc.start, tc.end);
        if (tc.startThrows)
            EXPECT_THROW(c->startIndex(s), std::runtime_error) << tc.what;
        else
            EXPECT_EQ(c->startIndex(s), tc.start_) << tc.what;
        if (tc.endThrows)
            EXPECT_THROW(c->endIndex(s), std::runtime_error) << tc.what;
        else
            EXPECT_EQ(c->endIndex(s), tc.end_) << tc.what;
    }
    // The middle time 1.5 lies between samples 1 and 2, and the later one is expected. Below, the
    // middle time 5 is past the last sample and throws.
    EXPECT_EQ(c->midIndex(sel(0.5, 2.5)), 2u);
    EXPECT_THROW(c->midIndex(sel(4, 6)), std::runtime_error);
}

TEST(TimeSeriesData, IndexLookupErrorsNameSelectionAndChannel)
{
    auto c = channel("U238", {0, 1}, {0, 0});
    auto s = sel(5, 6);
    s->setName("Spot 1");
    try {
        c->endIndex(s);
        // Reached only if nothing was thrown; without it a lookup that returned normally would
        // pass the test.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Selection (Spot 1) is out of bounds for channel (U238)");
    }
    try {
        c->startIndex(QSharedPointer<Selection>());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid selection for channel index determination.");
    }
}

TEST(TimeSeriesData, IndexLookupsOnDegenerateChannels)
{
    auto empty = channel("E", {}, {});
    // With no samples neither lookup throws. The pair of 0 and the wrapped maximum must be taken
    // as an empty range, since using it as indexes would read outside the vector.
    EXPECT_EQ(empty->startIndex(sel(0, 1)), 0u);
    EXPECT_EQ(empty->endIndex(sel(0, 1)), std::numeric_limits<size_t>::max());
    EXPECT_TRUE(empty->extractData(sel(0, 1))->is_empty());

    auto one = channel("O", {5}, {42});
    // Both indexes are 0 and the range includes its ends, so it holds 0 - 0 + 1 = 1 sample.
    EXPECT_EQ(one->startIndex(sel(4, 6)), 0u);
    EXPECT_EQ(one->endIndex(sel(4, 6)), 0u);
    EXPECT_EQ((*one->extractData(sel(4, 6)))[0], 42);

    // Equal timestamps: the start takes the first, the end the last of the run.
    auto equal = channel("Q", {1, 2, 2, 2, 3}, {0, 1, 2, 3, 4});
    EXPECT_EQ(equal->startIndex(sel(2, 2)), 1u);
    EXPECT_EQ(equal->endIndex(sel(2, 2)), 3u);
    EXPECT_EQ(equal->extractData(sel(2, 2))->n_elem, 3u);
}

TEST(TimeSeriesData, ExtractionCopiesTheSelectedValues)
{
    auto c = channel("A", {0, 1, 2, 3}, {10, 11, 12, 13});
    auto values = c->extractData(sel(0.5, 2.5));
    ASSERT_EQ(values->n_elem, 2u);
    EXPECT_EQ((*values)[0], 11);
    EXPECT_EQ((*values)[1], 12);
    (*values)[0] = -1;
    EXPECT_EQ(c->data(1), 11) << "the extraction does not share storage";
    auto times = c->extractTime(sel(0.5, 2.5));
    EXPECT_EQ((*times)[1], 2);

    // The lookups give 2 and 1 here, and extraction turns that into an empty vector, not an error.
    EXPECT_TRUE(c->extractData(sel(1.2, 1.8))->is_empty()) << "no sample inside";
    // A null selection also extracts nothing, whereas startIndex() throws for it.
    EXPECT_TRUE(c->extractData(QSharedPointer<Selection>())->is_empty());
}

class LinkedExtraction : public GroupFixture
{
};

TEST_F(LinkedExtraction, ComponentsOfALinkedSelectionGiveAllTheirRanges)
{
    auto g = makeGroup();
    auto a = add(g, 0, 1);
    // Start and end coincide on the sample at time 3, which belongs to the selection because both
    // ends are inclusive.
    auto b = add(g, 3, 3);
    a->link(b);
    auto c = channel("A", {0, 1, 2, 3}, {10, 11, 12, 13});
    // Asking for one member of the link gives the samples of both: 10 and 11 from a, 13 from b.
    // The 12 at time 2 lies in neither and must stay out.
    auto values = c->extractData(a);
    ASSERT_EQ(values->n_elem, 3u);
    // The order is that of linkedSelections(): check as a set.
    EXPECT_EQ(arma::accu(*values), 10 + 11 + 13);
}

TEST(TimeSeriesData, TypeTexts)
{
    const std::pair<const char*, TimeSeriesData::TimeSeriesType> cases[] = {
        {"Input", TimeSeriesData::tsInput},   {"Intermediate", TimeSeriesData::tsIntermediate},
        {"Output", TimeSeriesData::tsOutput}, {"Spline", TimeSeriesData::tsSpline},
        {"Temp", TimeSeriesData::tsTemp},     {"Unknown", TimeSeriesData::tsTemp},
        {"input", TimeSeriesData::tsTemp},    {"", TimeSeriesData::tsTemp},
    };
    // The match is case-sensitive, and any text in the table that names no type falls back to
    // tsTemp. That includes "Unknown", so a value that typeAsString() cannot name does not survive
    // conversion to text and back.
    for (const auto& [text, type] : cases)
        EXPECT_EQ(TimeSeriesData::stringAsType(text), type) << text;
    EXPECT_EQ(TimeSeriesData::typeAsString(TimeSeriesData::TimeSeriesType(3)), "Unknown");
    EXPECT_EQ(int(TimeSeriesData::AllTimeSeriesTypes), 31);
}

TEST(TimeSeriesData, ArrayPropertyIsCreatedOnFirstRequest)
{
    auto c = channel("A", {0}, {0});
    EXPECT_FALSE(c->hasArrayProperty("X"));
    // Reading has a side effect: it adds an empty entry, so hasArrayProperty() has to be asked
    // first to learn whether one existed.
    EXPECT_TRUE(c->arrayProperty("X").is_empty());
    EXPECT_TRUE(c->hasArrayProperty("X"));
    c->setArrayProperty("X", OstrelArray{1, 2});
    OstrelArray copy = c->arrayProperty("X");
    copy[0] = 5;
    EXPECT_EQ(c->arrayProperty("X")[0], 1) << "the caller gets a copy, never a reference into the channel";
}

// Runs each test with BinaryTSD true and false. The entry must be set before write() is called,
// and it is removed afterwards so that later tests find it absent.
class ChannelJson : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { QSettings().setValue("BinaryTSD", GetParam()); }
    void TearDown() override { QSettings().remove("BinaryTSD"); }
};

TEST_P(ChannelJson, RoundTripKeepsValuesTypeAndProperties)
{
    // JSON has no number for NaN or the infinities, so the text encoding must carry these three in
    // some other way for the comparison below to hold.
    auto c = QSharedPointer<TimeSeriesData>::create("Sr88", TimeSeriesData::tsOutput, vec({0.5, 1.5, 2.5, 3.5}),
                                                    vec({1.25, NaN, inf, -inf}));
    c->setUnits("ppm");
    c->setProperty("Element", "Sr");
    QJsonObject json;
    c->write(json);
    EXPECT_EQ(json["DataFormat"].toString(), GetParam() ? "Binary" : "Text");
    EXPECT_EQ(json["NumPoints"].toInt(), 4);
    EXPECT_EQ(json["Type"].toString(), "Output");

    // Through JSON text, as a session file stores it.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    TimeSeriesData back(reread);
    EXPECT_EQ(back.name(), "Sr88") << "the name comes back with the channel";
    EXPECT_EQ(back.type(), TimeSeriesData::tsOutput);
    EXPECT_EQ(back.units(), "ppm");
    EXPECT_EQ(back.properties().value("Element").toString(), "Sr");
    ASSERT_EQ(back.data()->n_elem, 4u);
    for (arma::uword i = 0; i < 4; ++i) {
        EXPECT_PRED2(sameDouble, (*back.data())[i], (*c->data())[i]) << i;
        EXPECT_EQ((*back.time())[i], (*c->time())[i]) << i;
    }
    // Bounds are available straight after reading, and the infinity in the data does not count
    // towards them.
    EXPECT_EQ(back.dataMax(), 1.25);
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, ChannelJson, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

TEST(TimeSeriesDataJson, BinaryIsBase64OfLittleEndianDoubles)
{
    QSettings().remove("BinaryTSD"); // absent: binary
    auto c = channel("A", {2.0}, {1.0});
    QJsonObject json;
    c->write(json);
    EXPECT_EQ(json["DataFormat"].toString(), "Binary");
    // 1.0 is 00 00 00 00 00 00 F0 3F in little-endian order.
    EXPECT_EQ(json["DataBinary"].toString(), QByteArray::fromHex("000000000000f03f").toBase64());
}

TEST(TimeSeriesDataJson, ShortTextArrayLeavesZeros)
{
    // There is no DataFormat entry, so the arrays are read as text. Data is one short of
    // NumPoints, and the third value becomes 0.
    QJsonObject json{{"NumPoints", 3}, {"Data", QJsonArray{1, 2}}, {"Time", QJsonArray{0, 1, 2}}};
    TimeSeriesData c(json);
    EXPECT_EQ(c.data(2), 0);
    EXPECT_EQ(c.type(), TimeSeriesData::tsTemp) << "no type given";
}

struct BadJsonCase {
    const char* what;
    QJsonObject json;
};

TEST(TimeSeriesDataJson, MalformedInputIsRefusedWithAClearError)
{
    // Twelve bytes are one and a half doubles, so they cannot be divided into values of eight
    // bytes.
    const QString twelveBytes = QString::fromLatin1(QByteArray(12, '\1').toBase64());
    // Eight bytes are exactly one double, which fits NumPoints 1, so that only the other entry of
    // a case can cause its error.
    const QString eightBytes = QString::fromLatin1(QByteArray(8, '\0').toBase64());
    const BadJsonCase cases[] = {
        {"array longer than NumPoints", {{"NumPoints", 1}, {"Data", QJsonArray{1, 2}}}},
        {"NumPoints not a number", {{"NumPoints", "three"}}},
        {"NumPoints negative", {{"NumPoints", -1}}},
        {"Properties not an object", {{"Properties", QJsonArray{1}}}},
        {"Data not an array", {{"NumPoints", 1}, {"Data", "1"}}},
        {"element not a number", {{"NumPoints", 1}, {"Data", QJsonArray{QJsonObject()}}}},
        {"base64 not whole doubles",
         {{"NumPoints", 1}, {"DataFormat", "Binary"}, {"DataBinary", twelveBytes}, {"TimeBinary", eightBytes}}},
        {"not base64", {{"NumPoints", 1}, {"DataFormat", "Binary"}, {"DataBinary", "!!!"}, {"TimeBinary", eightBytes}}},
        {"binary not a text", {{"NumPoints", 1}, {"DataFormat", "Binary"}, {"DataBinary", 5}}},
        // Counts far beyond the payload are refused before anything is allocated (they ended in
        // std::bad_alloc).
        {"binary count beyond its data",
         {{"NumPoints", 1e18}, {"DataFormat", "Binary"}, {"DataBinary", eightBytes}, {"TimeBinary", eightBytes}}},
        {"text count beyond its data", {{"NumPoints", 1e18}, {"Data", QJsonArray{1}}, {"Time", QJsonArray{0}}}},
        {"count without data", {{"NumPoints", 4}}},
    };
    for (const auto& tc : cases) {
        try {
            // Only std::runtime_error is caught below, so a std::bad_alloc from an oversized count
            // would escape and fail the test.
            TimeSeriesData c(tc.json);
            ADD_FAILURE() << tc.what << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString(e.what()).startsWith("[TimeSeriesData::read]")) << tc.what << ": " << e.what();
        }
    }
}

TEST(TimeSeriesDataJson, FailedReadLeavesTheChannelUnchanged)
{
    auto c = channel("A", {0, 1}, {5, 6});
    EXPECT_THROW(c->read(QJsonObject{{"NumPoints", 1}, {"Data", QJsonArray{1, 2, 3}}}), std::runtime_error);
    EXPECT_EQ(c->data()->n_elem, 2u);
    EXPECT_EQ(c->data(0), 5);
    // The refused JSON gives no type, which a completed read turns into tsTemp. Finding tsInput
    // shows that the type was not replaced before the error.
    EXPECT_EQ(c->type(), TimeSeriesData::tsInput);
}
