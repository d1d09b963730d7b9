// The selection steps on sessions built point by point: samples cut by crops and durations, runs of
// channel criteria, selections trimmed to criteria, and the steps that run plug-ins which are not
// installed here (schemes, exporters).
#include "actions/ptactions.h"
#include "processingtemplate.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "records/autoselectcriterion.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"
#include "hangguard.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One data file whose channels hold the given values at the given times, with its sample.
void importValues(const QString& path, const std::vector<double>& times, const QMap<QString, std::vector<double>>& channels)
{
    DataManager* dm = Session().data();
    const OstrelArray time(times);
    std::vector<OstrelArray> store;
    store.reserve(channels.size());
    QHash<QString, OstrelArray*> data;
    QStringList names;
    for (auto it = channels.constBegin(); it != channels.constEnd(); ++it) {
        store.emplace_back(it.value());
        data.insert(it.key(), &store.back());
        names << it.key();
    }
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(qint64(time.front() * 1000.0));
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000.0));
    ASSERT_TRUE(dm->addRawDataToInputData(path, names, data, &time, from, to, int(time.n_elem), "M"));
    auto record = QSharedPointer<ImportedMassSpecFile>::create(from, to, QDir(path), QDateTime::currentDateTime(),
                                                               int(time.n_elem), names);
    dm->appendFileToFileList(record);
    dm->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(QFileInfo(path).baseName(), from, to, QDir(path)));
    dm->calculateTotalBeam();
}

std::vector<double> seconds(int n, double from = 0)
{
    std::vector<double> t;
    for (int i = 0; i < n; ++i) t.push_back(from + i);
    return t;
}

QJsonObject criterion(const QString& channel, const QString& comparator, double a, double b = 0, bool enabled = true)
{
    return {{"channel", channel}, {"comparator", comparator}, {"first value", a}, {"second value", b}, {"enabled", enabled}};
}

QSharedPointer<PTAction> step(const QString& type, const QJsonObject& settings)
{
    auto a = ProcessingTemplate::createAction(PTAction::stringAsType(type), type);
    a->read(QJsonObject{{"Name", type}, {"Type", type}, {"Settings", settings}});
    return a;
}

PTAction::Status runOne(const QSharedPointer<PTAction>& a)
{
    ProcessingTemplate t(Session().data());
    t.appendAction(a);
    t.run();
    return a->status();
}

QList<QPair<double, double>> spans(const QString& groupName)
{
    QList<QPair<double, double>> out;
    if (!Session().data()->isSelectionGroup(groupName)) return out;
    for (const auto& s : Session().data()->selectionGroup(groupName)->selections())
        out << qMakePair(s->startTimestamp(), s->endTimestamp());
    return out;
}

QString text(const QList<QPair<double, double>>& list)
{
    QStringList parts;
    for (const auto& p : list) parts << QStringLiteral("%1..%2").arg(p.first).arg(p.second);
    return parts.join(", ");
}

} // namespace

class SelectionSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
    }
    QTemporaryDir dir;
};

TEST_F(SelectionSteps, SamplesAreCutByCropsAndDurations)
{
    // Expected spans worked out by hand from the crop rules: a fixed duration starts after the start
    // crop and must end by the sample's end; without one both crops cut the sample.
    struct Case
    {
        const char* what;
        double from, to;
        double startCrop, duration, endCrop, minDuration;
        QString expected;
    };
    const QList<Case> cases{
        {"duration ending on the end", 100, 125, 5, 20, 0, 1, "105..125"},
        {"duration past the end", 100, 124, 5, 20, 0, 1, ""},
        {"both crops, at the minimum", 100, 110, 2, 0, 3, 5, "102..107"},
        {"both crops, below the minimum", 100, 110, 2, 0, 3, 5.001, ""},
        {"crops larger than the sample", 100, 104, 3, 0, 3, 0.001, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        importValues(dir.filePath("Sample1.csv"), seconds(int(c.to - c.from) + 1, c.from), {{"Ca43", std::vector<double>(int(c.to - c.from) + 1, 1.0)}});
        auto a = step("CreateSelections", {{"Method", "From Mass Spectrometer Sample"}, {"Group", "G"}, {"Start crop", c.startCrop},
                                           {"Duration", c.duration}, {"End crop", c.endCrop}, {"Min duration", c.minDuration},
                                           {"Max duration", 1000}, {"Match", "*"}, {"NoMatches", "Warning"}, {"Criteria", QJsonObject()}});
        const PTAction::Status status = runOne(a);
        EXPECT_EQ(text(spans("G")), c.expected);
        EXPECT_EQ(status, c.expected.isEmpty() ? PTAction::DoneWithWarnings : PTAction::Done);
        // No candidates: no group either.
        EXPECT_EQ(Session().data()->isSelectionGroup("G"), !c.expected.isEmpty());
    }
}

TEST_F(SelectionSteps, SampleNamesPickTheSamplesInTheirOrder)
{
    // Five samples one after another; "Short" lasts 4 s, below the minimum of 5 s, so no match keeps it.
    struct Sample
    {
        const char* name;
        double from;
        int points;
    };
    const QList<Sample> samples{{"STD-1", 0, 21}, {"Unknown-1", 100, 21}, {"Short", 200, 5}, {"STD-2", 300, 21}, {"Blank", 400, 21}};
    struct Case
    {
        const char* what;
        QString match;
        bool regex;
        QStringList expected;
    };
    const QList<Case> cases{
        {"text in the name", "STD", false, {"STD-1", "STD-2"}},
        {"text matches nothing", "NIST", false, {}},
        {"regular expression", "^(S|B)", true, {"STD-1", "STD-2", "Blank"}},
        {"negated regular expression", "!STD", true, {"Unknown-1", "Blank"}},
        {"every sample", "*", false, {"STD-1", "Unknown-1", "STD-2", "Blank"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        for (const Sample& m : samples)
            importValues(dir.filePath(QStringLiteral("%1.csv").arg(m.name)), seconds(m.points, m.from),
                         {{"Ca43", std::vector<double>(m.points, 1.0)}});
        auto a = step("CreateSelections", {{"Method", "From Mass Spectrometer Sample"}, {"Group", "G"}, {"Min duration", 5},
                                           {"Max duration", 1000}, {"Match", c.match}, {"Use Regex", c.regex},
                                           {"NoMatches", "Warning"}, {"Criteria", QJsonObject()}});
        runOne(a);
        QStringList names;
        if (Session().data()->isSelectionGroup("G"))
            for (const auto& s : Session().data()->selectionGroup("G")->selections()) names << s->name();
        EXPECT_EQ(names, c.expected);
    }
}

TEST_F(SelectionSteps, ChannelCriteriaFindTheRunsOfTheMask)
{
    // Mg24 holds the mask; "GreaterThan 0.5" keeps its ones. Spans from the run rule by hand: a run
    // starts at its first point (the first run at t[0] when the mask starts set) and ends at its last.
    struct Case
    {
        const char* what;
        std::vector<double> mask;
        QString expected;
    };
    const QList<Case> cases{
        {"two runs", {0, 1, 1, 0, 1, 1, 1, 0}, "1..2, 4..6"},
        {"first run at the start", {1, 1, 0, 0, 0}, "0..1"},
        {"single first point, then a run", {1, 0, 0, 1, 1, 0}, "3..4"},
        {"run up to the last point", {0, 0, 0, 1, 1, 1}, "3..5"},
        {"only the last point", {0, 0, 0, 0, 1}, ""},
        {"two points", {1, 1}, ""},
        {"NaN clears a point", {0, 1, kNaN, 1, 1, 0}, "3..4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        importValues(dir.filePath("run.csv"), seconds(int(c.mask.size())), {{"Mg24", c.mask}});
        // A single first point once made the walk start again at the same place for ever.
        ostreltest::HangGuard guard(10000, c.what);
        auto a = step("CreateSelections", {{"Method", "From Channel Data"}, {"Group", "G"}, {"Min duration", 0.5},
                                           {"Max duration", 100}, {"NoMatches", "Warning"},
                                           {"Criteria", QJsonObject{{"Criteria 1", criterion("Mg24", "GreaterThan", 0.5)}}}});
        runOne(a);
        EXPECT_EQ(text(spans("G")), c.expected);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(Session().data()->selectionGroup("G")->selections().first()->name(), "G_1");
        }
    }
}

TEST_F(SelectionSteps, CriteriaOnMissingOrShortChannelsFailAndMakeNothing)
{
    importValues(dir.filePath("run.csv"), seconds(8), {{"Mg24", {0, 1, 1, 0, 1, 1, 1, 0}}});
    // A channel of its own time, shorter than the index time.
    Session().data()->registerTimeSeriesFromOstrelArrays("output", "Short", {}, OstrelArray{1, 1, 1}, OstrelArray{0, 1, 2});
    struct Case
    {
        const char* what;
        QJsonObject criteria;
    };
    const QList<Case> cases{
        {"missing channel second", {{"Criteria 1", criterion("Mg24", "GreaterThan", 0.5)}, {"Criteria 2", criterion("Nope", "LessThan", 5)}}},
        {"channel off the index time", {{"Criteria 1", criterion("Short", "GreaterThan", 0.5)}}},
        {"no criteria", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = step("CreateSelections", {{"Method", "From Channel Data"}, {"Group", "G"}, {"Min duration", 0.5},
                                           {"Max duration", 100}, {"Criteria", c.criteria}});
        EXPECT_EQ(runOne(a), PTAction::Failed);
        EXPECT_FALSE(Session().data()->isSelectionGroup("G"));
    }
}

TEST_F(SelectionSteps, CriteriaOfTheWrongKindFailTheStepNamingCriterionKeyValueAndKind)
{
    // What a template file gives for criteria, read as the step reads it: a value of another type, an
    // unknown key or comparator opens (so the file can be mended) and fails the step when it runs,
    // naming what was given and what is wanted, instead of running on a 0, a false or an empty channel.
    const auto with = [](const char* key, const QJsonValue& value) {
        QJsonObject c = criterion("Mg24", "GreaterThan", 0.5);
        c.remove(QLatin1String(key));
        c.insert(QLatin1String(key), value);
        return QJsonObject{{"Criteria 1", c}};
    };
    QJsonObject misspelt = criterion("Mg24", "GreaterThan", 0.5);
    misspelt.remove("first value");
    misspelt.insert("First Value", 0.5);
    struct Case
    {
        const char* what;
        const char* type;
        QJsonValue criteria;
        QStringList said;
    };
    const QList<Case> cases{
        {"a number as text", "CreateSelections", with("first value", "1e5"),
         {"\"Criteria 1\"", "\"first value\": \"1e5\"", "a text", "a number is wanted"}},
        {"no number at all", "CreateSelections", with("second value", "abc"), {"\"second value\": \"abc\"", "a number is wanted"}},
        // Null is how the file holds no number: a value the comparator uses must be one.
        {"no value", "CreateSelections", with("first value", QJsonValue::Null),
         {"\"Criteria 1\" (Mg24 GreaterThan) has no first value", "a number is wanted"}},
        {"a misspelt key", "CreateSelections", QJsonObject{{"Criteria 1", misspelt}},
         {"\"Criteria 1\"", "unknown key \"First Value\"", "\"first value\""}},
        {"a word for a flag", "CreateSelections", with("enabled", "yes"), {"\"enabled\": \"yes\"", "true or false"}},
        {"a number for a channel", "CreateSelections", with("channel", 5), {"\"channel\": 5", "the channel's name"}},
        {"an unknown comparator", "CreateSelections", with("comparator", "Bigger"),
         {"\"comparator\": \"Bigger\"", "\"GreaterThan\"", "\"NotEqualTo\""}},
        // The name followed by a NUL and more text is no comparator's name.
        {"a comparator with text after a NUL", "CreateSelections",
         with("comparator", QString::fromUtf16(u"GreaterThan\u0000junk", 16)),
         {"\"comparator\":", "which is none of the comparators", "\"NotEqualTo\""}},
        {"a criterion that is a number", "CreateSelections", QJsonObject{{"Criteria 1", 5}},
         {"\"Criteria 1\" is 5", "a criterion"}},
        {"criteria that are a text", "CreateSelections", QJsonValue("Mg24 > 0.5"), {"\"Mg24 > 0.5\"", "numbered criteria"}},
        {"the adjust step alike", "AdjustSelections", with("first value", "1e5"), {"\"first value\": \"1e5\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        importValues(dir.filePath("run.csv"), seconds(8), {{"Mg24", {0, 1, 1, 0, 1, 1, 1, 0}}});
        Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
        const int logged = int(OvLog().messageCount());
        auto a = step(c.type, {{"Method", "From Channel Data"}, {"Group", "G"}, {"Min duration", 0.5},
                               {"Max duration", 100}, {"NoMatches", "Warning"}, {"Criteria", c.criteria}});
        EXPECT_EQ(runOne(a), PTAction::Failed);
        for (const QString& part : c.said)
            EXPECT_TRUE(a->statusMessage().contains(part)) << a->statusMessage().toStdString() << " lacks " << part.toStdString();
        EXPECT_TRUE(Session().data()->selectionGroup("G")->selections().isEmpty());
        QStringList errors;
        const auto entries = OvLog().entries();
        for (int i = logged; i < entries.size(); ++i)
            if (entries.at(i)->type() == LogEntry::Error) errors << entries.at(i)->message();
        ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors.first().startsWith(QStringLiteral("The step \"%1\" was not run: its criteria are refused: ").arg(c.type)))
            << errors.first().toStdString();
    }

    // Criteria given since (the editor, a script) replace what the file gave: the step runs on them.
    auto a = step("CreateSelections", {{"Method", "From Channel Data"}, {"Group", "G"}, {"Min duration", 0.5},
                                       {"Max duration", 100}, {"Criteria", with("first value", "1e5")}});
    auto* given = new AutoselectCriterion("Mg24", AutoselectCriterion::GreaterThan, 0.5, 0, true);
    given->setParent(a.data());
    a->setSetting("Criteria", QVariant::fromValue(AutoselectCriteria{given}));
    EXPECT_EQ(runOne(a), PTAction::Done) << a->statusMessage().toStdString();
    // The two runs of ones of the mask, by hand as above.
    EXPECT_EQ(text(spans("G")), "1..2, 4..6");
}

TEST_F(SelectionSteps, ValuesTheComparatorDoesNotUseMayBeNullAndCriteriaTakePartUnlessTheySayNot)
{
    // The criteria as the Templates page writes them: a new criterion's second value is no number, which
    // the file holds as null. Over the mask 0 1 1 0 1 1 1 0 (times 0..7 s) a criterion that takes part
    // keeps the two runs 1..2 and 4..6; one that does not leaves the whole index time, 0..7.
    const auto with = [](QJsonObject c, const char* key, const QJsonValue& value) {
        if (value.isUndefined())
            c.remove(QLatin1String(key));
        else
            c.insert(QLatin1String(key), value);
        return c;
    };
    const QJsonObject greater = criterion("Mg24", "GreaterThan", 0.5);
    struct Case
    {
        const char* what;
        QJsonObject criterion;
        QString spans;
    };
    const QList<Case> cases{
        {"greater than, second value null", with(greater, "second value", QJsonValue::Null), "1..2, 4..6"},
        {"greater than, no second value", with(greater, "second value", QJsonValue::Undefined), "1..2, 4..6"},
        {"equal to, second value null", with(criterion("Mg24", "EqualTo", 1), "second value", QJsonValue::Null), "1..2, 4..6"},
        {"not equal to, second value null", with(criterion("Mg24", "NotEqualTo", 0), "second value", QJsonValue::Null),
         "1..2, 4..6"},
        {"no \"enabled\"", with(greater, "enabled", QJsonValue::Undefined), "1..2, 4..6"},
        {"\"enabled\": false", with(greater, "enabled", false), "0..7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        importValues(dir.filePath("run.csv"), seconds(8), {{"Mg24", {0, 1, 1, 0, 1, 1, 1, 0}}});
        auto a = step("CreateSelections", {{"Method", "From Channel Data"}, {"Group", "G"}, {"Min duration", 0.5},
                                           {"Max duration", 100}, {"Criteria", QJsonObject{{"Criteria 1", c.criterion}}}});
        EXPECT_EQ(runOne(a), PTAction::Done) << a->statusMessage().toStdString();
        EXPECT_EQ(text(spans("G")), c.spans);
    }
}

TEST_F(SelectionSteps, ARangeWithoutItsBoundFailsOnEveryRoad)
{
    // A range needs both bounds: a bound that is no number (null in a file, NaN from the editor or a
    // script) makes the step refuse its criteria when it runs, in the same words on every road; the
    // create and the adjust step alike, and neither makes or removes a selection.
    QJsonObject range = criterion("Mg24", "InRange", 0.5);
    range.insert("second value", QJsonValue::Null);
    for (const char* type : {"CreateSelections", "AdjustSelections"}) {
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(std::string(type) + (fromFile ? " from a file" : " given"));
            ASSERT_TRUE(Session().newSession());
            importValues(dir.filePath("run.csv"), seconds(8), {{"Mg24", {0, 1, 1, 0, 1, 1, 1, 0}}});
            const auto g = Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
            g->addSelection(QSharedPointer<Selection>::create(g, 0.0, 7.0, false), false);
            auto a = step(type, {{"Method", "From Channel Data"}, {"Group", "G"}, {"Min duration", 0.5},
                                 {"Max duration", 100}, {"Criteria", QJsonObject{{"Criteria 1", range}}}});
            if (!fromFile) {
                auto* given = new AutoselectCriterion("Mg24", AutoselectCriterion::InRange, 0.5, kNaN, true);
                given->setParent(a.data());
                a->setSetting("Criteria", QVariant::fromValue(AutoselectCriteria{given}));
            }
            EXPECT_EQ(runOne(a), PTAction::Failed);
            EXPECT_EQ(a->statusMessage(), QStringLiteral("Its criteria are refused: \"Criteria 1\" (Mg24 InRange) has no second "
                                                         "value, which its comparator uses: a number is wanted."));
            EXPECT_EQ(text(spans("G")), "0..7");
        }
    }
}

TEST_F(SelectionSteps, AStepThatMakesNoSelectionsSaysWhy)
{
    // Mg24 0 1 1 0 1 1 1 0 over 0..7 s holds two runs, of 1 and 2 s; the samples "run" (0..7 s).
    struct Case
    {
        const char* what;
        QJsonObject settings;
        QString why;
    };
    const QJsonObject greater{{"Criteria 1", criterion("Mg24", "GreaterThan", 0.5)}};
    const QList<Case> cases{
        {"criteria that hold nowhere",
         {{"Method", "From Channel Data"}, {"Criteria", QJsonObject{{"Criteria 1", criterion("Mg24", "GreaterThan", 5)}}}},
         "no stretch of the index time meets its criteria Mg24 GreaterThan 5"},
        {"stretches too short", {{"Method", "From Channel Data"}, {"Min duration", 10}, {"Criteria", greater}},
         "its criteria Mg24 GreaterThan 0.5 hold on 2 stretches of the index time, which last 1 to 2 s after the crops, "
         "none 10 to 100 s (\"Min duration\" to \"Max duration\")"},
        {"no criterion enabled", {{"Method", "From Channel Data"}, {"Max duration", 5},
                                  {"Criteria", QJsonObject{{"Criteria 1", criterion("Mg24", "GreaterThan", 0.5, 0, false)}}}},
         "no criterion is enabled, so the criteria hold on one stretch of the index time, which lasts 7 s after the "
         "crops, not 1 to 5 s"},
        {"no sample name matches", {{"Method", "From Mass Spectrometer Sample"}, {"Match", "Zircon"}},
         "none of the 1 sample names contains \"Zircon\""},
        {"samples too short", {{"Method", "From Mass Spectrometer Sample"}, {"Min duration", 10}},
         "none of the 1 samples it matched lasts 10 to 100 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        importValues(dir.filePath("run.csv"), seconds(8), {{"Mg24", {0, 1, 1, 0, 1, 1, 1, 0}}});
        QJsonObject settings{{"Group", "G"}, {"Min duration", 1}, {"Max duration", 100}, {"NoMatches", "Error"}};
        for (auto it = c.settings.constBegin(); it != c.settings.constEnd(); ++it) settings.insert(it.key(), it.value());
        auto a = step("CreateSelections", settings);
        EXPECT_EQ(runOne(a), PTAction::Failed);
        EXPECT_TRUE(a->statusMessage().startsWith(QStringLiteral("It made no selections: ") + c.why))
            << a->statusMessage().toStdString();
        EXPECT_FALSE(Session().data()->isSelectionGroup("G"));
    }
}

TEST_F(SelectionSteps, AdjustTrimsToTheLongestRunAndRemovesWhatFails)
{
    // The start moves to the point before the chosen run (unless it begins the selection), the end to
    // its last point; a trimmed span not longer than "MinDuration" goes. Worked out by hand.
    struct Case
    {
        const char* what;
        std::vector<double> mask;
        double minDuration;
        QString expected;
    };
    const QList<Case> cases{
        {"run in the middle", {0, 0, 1, 1, 1, 0, 0}, 1, "1..4"},
        {"run at the start", {1, 1, 1, 0, 0}, 1, "0..2"},
        {"run at the end", {0, 0, 1, 1, 1}, 1, "1..4"},
        {"equal reaches: the earlier", {0, 1, 1, 0, 0, 1, 1, 0}, 1, "0..2"},
        {"exactly the minimum goes", {0, 0, 1, 1, 1, 0, 0}, 3, ""},
        {"every point fails", {0, 0, 0, 0}, 0.5, ""},
        {"every point holds: untouched", {1, 1, 1, 1}, 0.5, "0..3"},
        {"NaN passes LessThan", {kNaN, kNaN, kNaN}, 0.5, "0..2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        const int n = int(c.mask.size());
        // The first input channel gives the reference points; Mg24 the mask (1 passes "LessThan 0.5"
        // after inversion: 1 - mask, NaN stays NaN).
        std::vector<double> inverted;
        for (double m : c.mask) inverted.push_back(std::isnan(m) ? m : 1 - m);
        importValues(dir.filePath("run.csv"), seconds(n), {{"Ca43", std::vector<double>(n, 1.0)}, {"Mg24", inverted}});
        auto g = Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
        g->addSelections({QSharedPointer<Selection>::create(g, 0.0, double(n - 1))}, false);
        auto a = step("AdjustSelections", {{"Group", "G"}, {"MinDuration", c.minDuration},
                                           {"Criteria", QJsonObject{{"Criteria 1", criterion("Mg24", "LessThan", 0.5)}}}});
        EXPECT_EQ(runOne(a), PTAction::Done);
        EXPECT_EQ(text(spans("G")), c.expected);
    }
}

TEST_F(SelectionSteps, StepsWhosePlugInsAreMissingFailAndChecksCreateNoFile)
{
    importValues(dir.filePath("run.csv"), seconds(10), {{"Ca43", std::vector<double>(10, 1.0)}});
    // No scheme and no exporter are installed beside this program.
    EXPECT_EQ(runOne(step("RunDRS", {{"DRSString", "Trace Elements Next"}})), PTAction::Failed);
    EXPECT_EQ(runOne(step("RunDRS", {})), PTAction::Failed);
    const QString target = dir.filePath("results.xlsx");
    auto exportStep = step("Export", {{"method", "File"}, {"exportpath", target}, {"excel", true}});
    EXPECT_TRUE(static_cast<PTExportAction*>(exportStep.data())->validFilePath());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(runOne(exportStep), PTAction::Failed);
    // An existing file keeps its content when the settings are only checked.
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    EXPECT_TRUE(static_cast<PTExportAction*>(exportStep.data())->validFilePath());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");
    // A path in a folder that does not exist fails the check, which makes nothing; the run makes the
    // folder, and then fails, as no format is chosen: it would export nothing.
    auto nowhere = step("Export", {{"method", "Export to FILE"}, {"exportpath", dir.filePath("no/such/out.xlsx")}});
    EXPECT_FALSE(static_cast<PTExportAction*>(nowhere.data())->validFilePath());
    EXPECT_FALSE(QDir(dir.filePath("no")).exists());
    EXPECT_EQ(runOne(nowhere), PTAction::Failed);
    EXPECT_TRUE(nowhere->statusMessage().startsWith(QStringLiteral("Nothing exported: "))) << nowhere->statusMessage().toStdString();
    EXPECT_TRUE(nowhere->statusMessage().contains(QStringLiteral("neither \"csv\" nor \"excel\""))) << nowhere->statusMessage().toStdString();
    EXPECT_TRUE(QDir(dir.filePath("no/such")).exists());
    // A file where its folder should be is refused before anything runs, naming the path and why.
    {
        QFile blocker(dir.filePath("blocker"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QString blocked = dir.filePath("blocker/out.xlsx");
    auto refused = step("Export", {{"method", "File"}, {"exportpath", blocked}, {"excel", true}});
    EXPECT_EQ(runOne(refused), PTAction::Failed);
    EXPECT_EQ(refused->statusMessage(), QStringLiteral("Invalid file path \"%1\" (%2 is a file, not a folder). Please check "
                                                       "your settings.")
                                            .arg(blocked, dir.filePath("blocker")));
    // The calculator with nothing to calculate says so.
    EXPECT_EQ(runOne(step("Calculator", {})), PTAction::DoneWithWarnings);
}

TEST_F(SelectionSteps, TheSchemeStepTakesTheOutcomeOfThisRunAndClearsAndChecksAsTheSettingsSay)
{
    Plugins().findPlugins();
    ASSERT_TRUE(Plugins().drsMetaData().contains("Steps Scheme"));
    importValues(dir.filePath("run.csv"), seconds(10), {{"Ca43", std::vector<double>(10, 3.0)}});
    auto scheme = [](bool fail) { return step("RunDRS", {{"DRSString", "Steps Scheme"}, {"DRS settings", QJsonObject{{"Fail", fail}}}}); };
    // A failed run, then one that succeeds: the second is not marked by the first.
    auto a = scheme(true);
    EXPECT_EQ(runOne(a), PTAction::Failed);
    a->setSettings({{"DRSString", "Steps Scheme"}, {"DRS settings", QVariantMap{{"Fail", false}}}});
    EXPECT_EQ(runOne(a), PTAction::Done);
    EXPECT_TRUE(Session().data()->timeSeriesExists("Doubled", TimeSeriesData::tsOutput));

    // Channels other schemes made go before the run unless "DRS/ClearBeforeCrunch" is false.
    struct Case
    {
        bool clear;
        bool kept;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.clear);
        QSettings().setValue("DRS/ClearBeforeCrunch", c.clear);
        Session().data()->registerTimeSeriesFromOstrelArrays("intermediate", "Other", {}, OstrelArray(10, arma::fill::ones),
                                                             arma::regspace<OstrelArray>(0, 9));
        EXPECT_EQ(runOne(scheme(false)), PTAction::Done);
        EXPECT_EQ(Session().data()->timeSeriesExists("Other", TimeSeriesData::tsIntermediate), c.kept);
    }
    QSettings().remove("DRS/ClearBeforeCrunch");

    // Two selections on the same span are an error of the selections, unless they are not checked.
    auto g = Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
    g->addSelections({QSharedPointer<Selection>::create(g, 1.0, 8.0), QSharedPointer<Selection>::create(g, 1.0, 8.0)}, false);
    EXPECT_EQ(runOne(scheme(false)), PTAction::Failed);
    QSettings().setValue("DRS/CheckSelectionsBeforeCrunch", false);
    EXPECT_EQ(runOne(scheme(false)), PTAction::Done);
    QSettings().remove("DRS/CheckSelectionsBeforeCrunch");
    // Nothing chosen, or a scheme that is not installed.
    EXPECT_EQ(runOne(step("RunDRS", {})), PTAction::Failed);
    EXPECT_EQ(runOne(step("RunDRS", {{"DRSString", "No Such Scheme"}})), PTAction::Failed);

    // A step made before a new session runs a scheme of the new session, with the settings it had.
    auto kept = step("RunDRS", {{"DRSString", "Steps Scheme"}, {"DRS settings", QJsonObject{{"Fail", false}, {"Factor", 3}}}});
    ASSERT_TRUE(Session().newSession());
    importValues(dir.filePath("run.csv"), seconds(10), {{"Ca43", std::vector<double>(10, 3.0)}});
    EXPECT_EQ(runOne(kept), PTAction::Done);
    DataReductionScheme* ran = dynamic_cast<PTDRSAction*>(kept.data())->drs();
    ASSERT_NE(ran, nullptr);
    EXPECT_EQ(ran->dataManager(), Session().data());
    EXPECT_EQ(ran->settings().value("Factor").toInt(), 3);
}
