// A run made on the caller's thread and judged for a caller that reports it (a template's step, a
// script's run()): a run that logged an error has failed with every error it logged, one that gave up
// with warnings only gives them as its reason, and a run that went through names the selections and
// channels it gave no result for, once, and not those a warning of its own named already.

#include "datareductionscheme/datareductionscheme.h"
#include "log/resultwarnings.h"
#include "resultsmanager/resultsmanager.h"
#include "schemefixture.h"

#include <functional>

using namespace schemetest;

namespace {

// A scheme whose run is given by the test.
class ScriptedRun : public DataReductionScheme
{
public:
    explicit ScriptedRun(std::function<void(ScriptedRun&)> body)
        : DataReductionScheme(QStringLiteral("Scripted")), m_body(std::move(body))
    {
    }
    QWidget* settingsWidget() override { return nullptr; }
    QWidget* PTsettingsWidget() override { return nullptr; }
    void runDRS() override
    {
        m_body(*this);
        emit finished();
    }
    using DataReductionScheme::checkExceptions;

private:
    std::function<void(ScriptedRun&)> m_body;
};

// An output channel of the run: 1 on every point except those of the ablations numbered in `empty`
// (1 to 10), which are NaN.
void addOutput(const QString& name, const QList<int>& empty = {})
{
    OstrelArray v(kPoints, arma::fill::ones);
    const OstrelArray t = times();
    for (int i : empty) {
        const Interval a = ablation(i - 1);
        for (arma::uword k = 0; k < t.n_elem; ++k)
            if (t[k] >= kT0 + a.start && t[k] <= kT0 + a.end) v[k] = arma::datum::nan;
    }
    auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput,
                                                          QSharedPointer<OstrelArray>::create(t),
                                                          QSharedPointer<OstrelArray>::create(v));
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, channel, true);
}

} // namespace

TEST(DirectRun, ARunIsJudgedByWhatItLoggedAndWhatItGave)
{
    struct Case
    {
        const char* what;
        std::function<void(ScriptedRun&)> body;
        bool succeeded;
        bool errorLogged;
        const char* error;
        QStringList warnings;
    };
    const Case cases[] = {
        {"a clean run", [](ScriptedRun&) { addOutput("X_ppm"); }, true, false, "", {}},
        // The scheme's flag says nothing is wrong; the error it logged does.
        {"errors logged",
         [](ScriptedRun&) {
             OvLog().error(QStringLiteral("the group RM_A has no spline"));
             OvLog().error(QStringLiteral("channel Sr88 skipped"));
             OvLog().error(QStringLiteral("the group RM_A has no spline"));
         },
         false, true, "the group RM_A has no spline; channel Sr88 skipped", {}},
        {"an error that ended it, after one it logged",
         [](ScriptedRun& s) {
             OvLog().error(QStringLiteral("channel Sr88 skipped"));
             s.setFinishedSuccessfully(false);
             s.checkExceptions(std::make_exception_ptr(std::runtime_error("no index channel")));
         },
         false, true, "no index channel; channel Sr88 skipped", {}},
        // One error per channel: the first five are said, the rest counted.
        {"many errors logged",
         [](ScriptedRun&) {
             for (int i = 1; i <= 7; ++i) OvLog().error(QStringLiteral("channel %1 skipped").arg(i));
         },
         false, true,
         "channel 1 skipped; channel 2 skipped; channel 3 skipped; channel 4 skipped; channel 5 skipped (and 2 more in "
         "the log)",
         {}},
        {"given up with a warning only",
         [](ScriptedRun& s) {
             ResultWarnings::warn(QStringLiteral("Could not calculate 176Hf/177Hf."));
             s.setFinishedSuccessfully(false);
         },
         false, false, "Could not calculate 176Hf/177Hf.", {"Could not calculate 176Hf/177Hf."}},
        {"given up without a word", [](ScriptedRun& s) { s.setFinishedSuccessfully(false); }, false, false,
         "the scheme gave no reason", {}},
        // Ablations 2 and 5 have no value in either channel of the run; Y_ppm has none anywhere.
        {"results not given",
         [](ScriptedRun&) {
             addOutput("X_ppm", {2, 5});
             addOutput("Y_ppm", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
         },
         true, false, "",
         {"2 selections of Ablations have no result in any channel the scheme made: A2, A5",
          "No selection has a result of Y_ppm"}},
        // A selection the run's own warning named is not named again.
        {"results not given, one explained",
         [](ScriptedRun&) {
             addOutput("X_ppm", {2, 5});
             ResultWarnings::warnAboutSelections(QStringLiteral("Ablations"), {"A5"}, QStringLiteral("has no standard"),
                                                 QStringLiteral("have no standard"));
         },
         true, false, "",
         {"1 selection of Ablations has no standard: A5",
          "1 selection of Ablations has no result in any channel the scheme made: A2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        buildSession(constantBaseline);
        OvLog().clear();
        ScriptedRun scheme(c.body);
        const DataReductionScheme::DirectRun run = scheme.runDirect(true);
        EXPECT_EQ(run.succeeded, c.succeeded);
        EXPECT_EQ(scheme.finishedSuccessfully(), c.succeeded);
        EXPECT_EQ(run.errorLogged, c.errorLogged);
        EXPECT_EQ(run.error, QString::fromUtf8(c.error));
        EXPECT_EQ(run.warnings, c.warnings);
    }
}

// The scheme page's run is judged alike: the error logged clears the flag (the calibration stays
// modified), and the results not given are named in the log.
TEST(DirectRun, TheSchemePagesRunIsJudgedAlike)
{
    buildSession(constantBaseline);
    OvLog().clear();
    ScriptedRun failing([](ScriptedRun&) { OvLog().error(QStringLiteral("the group RM_A has no spline")); });
    Session().setCalibrationModified(true);
    failing.runDRSAsync();
    EXPECT_FALSE(failing.finishedSuccessfully());
    EXPECT_TRUE(Session().calibrationModified());

    OvLog().clear();
    ScriptedRun gaps([](ScriptedRun&) { addOutput("X_ppm", {3}); });
    gaps.runDRSAsync();
    EXPECT_TRUE(gaps.finishedSuccessfully());
    EXPECT_FALSE(Session().calibrationModified());
    EXPECT_EQ(logMessages(LogEntry::Warning),
              QStringList{"1 selection of Ablations has no result in any channel the scheme made: A3"});
}
