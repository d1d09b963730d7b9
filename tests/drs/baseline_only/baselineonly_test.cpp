// The baseline-only scheme on the hand-made session of the trace-element tests (tracefixture.h):
// its description and defaults, the channels and mask a run leaves, and the way a run fails.

#include "tracefixture.h"

using namespace tracetest;

namespace {

const QString kName = QStringLiteral("Baseline Subtract");

} // namespace

// Adds nothing to SchemeTest; the class only gives these tests a suite name of their own.
class BaselineOnlyTest : public SchemeTest
{
};

TEST_F(BaselineOnlyTest, DescriptionAndDefaults)
{
    const auto meta = Plugins().drsMetaData();
    ASSERT_TRUE(meta.contains(kName));
    EXPECT_EQ(meta.value(kName).description, QStringLiteral("Basic baseline subtraction"));
    // No published method: the scheme page shows no References line.
    EXPECT_TRUE(meta.value(kName).references.isEmpty());

    DataReductionScheme* s = scheme(kName);
    // Stops the test here if there is no scheme, since the lines below dereference the pointer.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->drsName(), kName);
    EXPECT_EQ(s->property("task_title").toString(), kName);
    EXPECT_TRUE(s->settingsValid());
    const QVariantMap expected{{"IndexChannel", "TotalBeam"}, {"MaskResults", true}, {"MaskMethod", "Cutoff"},
                               {"MaskChannel", "TotalBeam"},  {"MaskCutoff", 1000.0}, {"MaskTrim", 0}};
    EXPECT_EQ(s->settings(), expected);
    // QVariant compares an int and a double by value, so the map comparison above would accept a
    // MaskTrim of 0.0. The stored types therefore need checks of their own.
    EXPECT_EQ(s->settings().value("MaskCutoff").userType(), int(QMetaType::Double));
    EXPECT_EQ(s->settings().value("MaskTrim").userType(), int(QMetaType::Int));
    // The class declares one method of its own: the run.
    const QMetaObject* mo = s->metaObject();
    // methodOffset counts the inherited methods, so the difference is what the class itself adds,
    // signals and slots included.
    EXPECT_EQ(mo->methodCount() - mo->methodOffset(), 1);
    EXPECT_GE(mo->indexOfMethod("runDRS()"), 0);
}

TEST_F(BaselineOnlyTest, RunLeavesCountRatesAndTheMask)
{
    for (const bool masked : {true, false}) {
        SCOPED_TRACE(masked ? "with the default mask" : "no mask");
        // GoogleTest has already called SetUp() once before the test body; it is repeated so that
        // each pass sets up again before building its session. The scheme is fetched only after
        // that.
        SetUp();
        buildHandSession();
        DataReductionScheme* s = scheme(kName);
        // Only this switch differs between the passes; mask channel and cutoff keep their
        // defaults, TotalBeam and 1000.
        s->setSetting("MaskResults", masked);
        const RunRecord run = runScheme(s);
        ASSERT_EQ(run.finished, 1);
        EXPECT_TRUE(run.success);
        EXPECT_TRUE(run.errors().isEmpty()) << run.errors().join('\n').toStdString();
        EXPECT_TRUE(run.logOf(LogEntry::Info).contains("Baseline Subtract DRS finished."));
        EXPECT_EQ(run.messages.first(), QStringLiteral("Starting..."));
        EXPECT_EQ(run.messages.last(), QStringLiteral("Finished."));
        EXPECT_EQ(run.progress.first(), 0.0);
        EXPECT_EQ(run.progress.last(), 100.0);

        for (const char* name : {"Ca43_CPS", "Sr88_CPS", "TotalBeam_CPS"}) {
            SCOPED_TRACE(name);
            const auto c = channel(name);
            EXPECT_EQ(c->type(), TimeSeriesData::tsIntermediate);
            EXPECT_EQ(c->property("DRSType").toString(), QStringLiteral("BaselineSubtracted"));
            EXPECT_EQ(c->property("DRS").toString(), kName);
        }
        EXPECT_EQ(channel("Sr88_CPS")->property("External standard").toString(), QStringLiteral("RM_A"));
        // The scheme leaves its channels as intermediate ones and makes no output channel.
        EXPECT_TRUE(Session().data()->timeSeriesList(TimeSeriesData::tsOutput).isEmpty());
        // Hand: Sr88 in the sample 2 010 less its baseline of 10.
        const OstrelArray& sr = *channel("Sr88_CPS")->data();
        EXPECT_DOUBLE_EQ(sr[kSample.first], 2000.0);
        EXPECT_DOUBLE_EQ(sr[kRM[0].first], 5000.0);
        EXPECT_EQ(hasChannel("Mask"), masked);
        // The mask shows in two places: masked points of the result channels become NaN, which
        // only isnan can detect because NaN equals nothing, and the Mask channel holds 1 where
        // data are kept, as in the sample.
        if (masked) {
            // The total beam is about 110 in the baselines, under the cutoff of 1000: masked.
            EXPECT_TRUE(std::isnan(sr[kBaselines[1].first]));
            EXPECT_EQ((*channel("Mask")->data())[kSample.first], 1.0);
            EXPECT_EQ(channel("Mask")->property("DRS").toString(), kName);
        } else {
            // Without the mask the baseline stretch keeps its small remainder after subtraction.
            EXPECT_NEAR(sr[kBaselines[1].first], -1.0, 1e-12);
        }
    }
}

TEST_F(BaselineOnlyTest, FailuresEndTheRunOnceAndClearTheSuccess)
{
    struct Case {
        const char* what;
        // Takes both the session and the scheme, so a case can spoil either the data or a setting.
        std::function<void(HandSession&, DataReductionScheme*)> change;
        QString error;
        // Settings the scheme cannot use are refused before the run starts, in one error of their own.
        bool runStarts = true;
    };
    const Case cases[] = {
        {"no index channel", [](HandSession&, DataReductionScheme* s) { s->setSetting("IndexChannel", ""); },
         "The scheme \"Baseline Subtract\" cannot run with its settings: the setting \"IndexChannel\" is \"\", which "
         "names no channel.",
         false},
        {"unknown index channel", [](HandSession&, DataReductionScheme* s) { s->setSetting("IndexChannel", "Nope"); },
         "Could not get time series data for the specified index channel: Nope"},
        {"no mask channel", [](HandSession&, DataReductionScheme* s) { s->setSetting("MaskChannel", ""); },
         "Mask channel is empty?"},
        {"no baseline group",
         [](HandSession& h, DataReductionScheme*) { Session().data()->removeSelectionGroup(h.baselines); },
         "Could not find a baseline selection group to use for baseline subtraction."},
        {"empty baseline group",
         [](HandSession& h, DataReductionScheme*) {
             for (const auto& sel : h.baselines->selections()) h.baselines->removeSelection(sel);
         },
         "The baseline selection group Baseline contains no selections."},
    };
    // Every case runs with the thread pool setting off and on, and the outcome must be the same.
    for (const bool threaded : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (threaded ? ", thread pool" : ""));
            SetUp();
            QSettings().setValue("Multithreading/DRS", threaded);
            // Built anew for each case, because some of them remove selections or a whole group
            // from the session.
            HandSession h = buildHandSession();
            DataReductionScheme* s = scheme(kName);
            // A successful run first: its flag must not outlive the failure.
            ASSERT_TRUE(runScheme(s).success);
            // The change comes after the good run and on the same scheme object, so a success flag
            // left standing would be seen below.
            c.change(h, s);
            const RunRecord run = runScheme(s);
            // Both counts must be exactly 1 even for a run refused before its start: whoever waits
            // for the end is told once, never twice.
            EXPECT_EQ(run.finished, 1);
            EXPECT_EQ(run.drsFinished, 1);
            EXPECT_FALSE(run.success);
            if (!c.runStarts) {
                // A refusal is reported in its own words, without the "ended with the following
                // error message" wrapping that a started run adds. The message and progress checks
                // below do not apply to it.
                EXPECT_EQ(run.errors(), QStringList{c.error});
                continue;
            }
            // Comparing the whole list also rules out a second error. Passing both texts to one
            // arg call fills %1 and %2 together, so a percent sign in the error text is not taken
            // for a placeholder.
            EXPECT_EQ(run.errors(),
                      QStringList{QStringLiteral("The %1 DRS ended with the following error message: %2").arg(kName, c.error)});
            // indexOf gives -1 when the message is absent; its place in the list is left open.
            const int error = run.messages.indexOf(QStringLiteral("Error: ") + c.error);
            EXPECT_GE(error, 0) << run.messages.join('\n').toStdString();
            // A failed run closes like a good one, with the same last message, full progress and
            // the same log line, so only the success flag and the errors tell them apart.
            EXPECT_EQ(run.messages.last(), QStringLiteral("Finished."));
            EXPECT_EQ(run.progress.last(), 100.0);
            EXPECT_TRUE(run.logOf(LogEntry::Info).contains("Baseline Subtract DRS finished."));
        }
}
