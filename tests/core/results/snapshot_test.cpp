/*
 * Checks the JSON that the results manager writes under "Results": group name, then selection
 * UUID, then channel name, then "Average" and "Uncertainty". Most tests build channels and
 * selections with the fixture, write, and walk down that nesting to a value. The last one goes the
 * other way and observes reading through the captured log.
 */
#include "resultstestfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using Snapshot = ResultsFixture;

// Returns an empty object both when "Results" is empty and when it is absent, so a test that must
// tell these apart has to call write itself.
QJsonObject snapshot(const ResultsManager& rm)
{
    QJsonObject json;
    rm.write(json);
    return json.value("Results").toObject();
}

} // namespace

TEST_F(Snapshot, MeansAndUncertaintiesByGroupUuidAndChannel)
{
    addChannel("A", {1, 3, 1, 3, 5, 5, 5, 5});
    addChannel("B", {2, 2, 2, 2, 2, 2, 2, 2}, {}, TimeSeriesData::tsInput);
    const auto samples = addGroup(SelectionGroup::sgSample, "Samples");
    const auto s1 = over(samples, 0, 3);
    const auto s2 = over(samples, 4, 7);

    // Starts with a foreign key to show that writing adds to the caller's object and leaves its
    // other entries alone.
    QJsonObject json{{"Other", 1}};
    rm->write(json);
    EXPECT_EQ(json.value("Other").toInt(), 1);
    const QJsonObject results = json.value("Results").toObject();
    ASSERT_EQ(results.keys(), QStringList{"Samples"});
    const QJsonObject group = results.value("Samples").toObject();
    const QString key1 = s1->property("UUID").toUuid().toString();
    // Braced, hyphenated, lower-case.
    EXPECT_TRUE(QRegularExpression("^\\{[0-9a-f]{8}-([0-9a-f]{4}-){3}[0-9a-f]{12}\\}$").match(key1).hasMatch());
    ASSERT_TRUE(group.contains(key1));
    const QJsonObject a1 = group.value(key1).toObject().value("A").toObject();
    // A over 0..3: 1, 3, 1, 3 -> mean 2, 2 SD = 2 * sqrt(4/3).
    EXPECT_DOUBLE_EQ(a1.value("Average").toDouble(), 2.0);
    // The four squared deviations from 2 are 1 each; their sum 4 is divided by n - 1 = 3, so this
    // also pins the sample form of the standard deviation.
    EXPECT_DOUBLE_EQ(a1.value("Uncertainty").toDouble(), 2.0 * std::sqrt(4.0 / 3.0));
    const QJsonObject s2Channels = group.value(s2->property("UUID").toUuid().toString()).toObject();
    // QJsonObject returns its keys sorted, so the expected order does not depend on the order of
    // registration. Input and output channels both appear.
    EXPECT_EQ(s2Channels.keys(), (QStringList{"A", "B"}));
    EXPECT_EQ(s2Channels.value("A").toObject().value("Average").toDouble(), 5.0);
    EXPECT_EQ(s2Channels.value("B").toObject().value("Uncertainty").toDouble(), 0.0);
}

// A selection beyond a channel's span costs only its own pairs: they read "err", the rest is written.
TEST_F(Snapshot, ASelectionOutsideAChannelReadsErr)
{
    addChannel("A", {1, 1, 1, 1});
    const auto g = addGroup(SelectionGroup::sgSample, "G");
    const auto inside = over(g, 0, 3);
    // The channel's times end at 3, so this range holds none of its points.
    const auto outside = over(g, 100, 110);
    const QJsonObject group = snapshot(*rm).value("G").toObject();
    const QJsonObject bad = group.value(outside->property("UUID").toUuid().toString()).toObject().value("A").toObject();
    EXPECT_EQ(bad.value("Average").toString(), "err");
    EXPECT_EQ(bad.value("Uncertainty").toString(), "err");
    const QJsonObject good = group.value(inside->property("UUID").toUuid().toString()).toObject().value("A").toObject();
    EXPECT_EQ(good.value("Average").toDouble(), 1.0);
}

TEST_F(Snapshot, NaNStatisticsBecomeNullInTheText)
{
    addChannel("A", {NaN, NaN, NaN, NaN});
    over(addGroup(SelectionGroup::sgSample, "G"), 0, 3);
    const QByteArray text = QJsonDocument(snapshot(*rm)).toJson(QJsonDocument::Compact);
    // JSON has no NaN, and Qt writes null for it only when producing text, hence the check on the
    // bytes. The compact form has no whitespace and the keys are sorted, which makes the literal
    // match possible.
    EXPECT_TRUE(text.contains("{\"A\":{\"Average\":null,\"Uncertainty\":null}}")) << text.constData();
}

TEST_F(Snapshot, SelectionsWithoutUuidShareTheNullKeyTheLaterWinning)
{
    addChannel("A", {1, 1, 7, 7});
    const auto g = addGroup(SelectionGroup::sgSample, "G");
    // The UUID is cleared after the selection has joined its group. An invalid variant converts to
    // the null UUID, so both selections write to one key and the mean 1 of the first gives way to
    // the 7 of the second.
    over(g, 0, 1)->setProperty("UUID", QVariant());
    over(g, 2, 3)->setProperty("UUID", QVariant());
    const QJsonObject group = snapshot(*rm).value("G").toObject();
    EXPECT_EQ(group.keys(), QStringList{QUuid().toString()});
    EXPECT_EQ(group.value(QUuid().toString()).toObject().value("A").toObject().value("Average").toDouble(), 7.0);
}

TEST_F(Snapshot, NoGroupsGiveAnEmptyObject)
{
    addChannel("A", {1, 1});
    QJsonObject json;
    rm->write(json);
    // Needed besides the emptiness check, because toObject also yields an empty object for a
    // missing key.
    ASSERT_TRUE(json.value("Results").isObject());
    EXPECT_TRUE(json.value("Results").toObject().isEmpty());
}

TEST_F(Snapshot, ReadOnlyShowsTheResults)
{
    DebugCapture debug;
    rm->read(QJsonObject{{"Other", 1}});
    rm->read(QJsonObject{{"Results", QJsonObject{{"G", 2}}}});
    const QStringList lines = debug.all();
    // One line for each read; the capture takes all Qt messages, so any additional one would fail
    // here too.
    ASSERT_EQ(lines.size(), 2);
    // Without a "Results" key the logged map is empty, and "Other" does not show up.
    EXPECT_EQ(lines[0], "QMap()");
    EXPECT_TRUE(lines[1].contains("\"G\"")) << lines[1].toStdString();
}
