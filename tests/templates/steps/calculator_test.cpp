// The calculator step on a session built point by point: rows evaluated in order by the channel
// calculator's fixed evaluation, the channels they make, and the rows it refuses.
#include "actions/ptactions.h"
#include "processingtemplate.h"

#include "datamanager/datamanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QSettings>
#include <QVariantList>

#include <gtest/gtest.h>

namespace {

// Fills the current session with two channels of four points. Neither name is a Python identifier,
// one starting with a digit and the other holding a space, so formulas must use _238U and
// Ca43_CPS. The function returns void because ASSERT_TRUE needs that.
void fourPoints()
{
    DataManager* dm = Session().data();
    const OstrelArray time{0, 1, 2, 3};
    OstrelArray u{1, 2, 3, 4};
    OstrelArray ca{10, 20, 30, 40};
    const QHash<QString, OstrelArray*> data{{"238U", &u}, {"Ca43 CPS", &ca}};
    ASSERT_TRUE(dm->addRawDataToInputData("calc.csv", {"238U", "Ca43 CPS"}, data, &time, QDateTime::fromMSecsSinceEpoch(0),
                                          QDateTime::fromMSecsSinceEpoch(3000), 4, "M"));
    dm->calculateTotalBeam();
}

// The type is a QVariant because a row may give it as a number or as a word: 2 makes an
// intermediate channel, 4 or "Output" an output channel.
QVariantMap row(const QString& name, const QString& expression, const QVariant& type)
{
    return {{"name", name}, {"expression", expression}, {"type", type}};
}

// The rows go in under "calculations" inside the "Config" setting, and their order in the list is
// the order of evaluation.
QSharedPointer<PTAction> calculator(const QVariantList& rows)
{
    auto a = ProcessingTemplate::createAction(PTAction::Calculator, "calc");
    a->setSettings({{"Config", QVariantMap{{"calculations", rows}}}});
    return a;
}

// The template lives only for this call, but the step is shared with the caller, who can still
// read its status message afterwards.
PTAction::Status run(const QSharedPointer<PTAction>& a)
{
    ProcessingTemplate t(Session().data());
    t.appendAction(a);
    t.run();
    return a->status();
}

// Needs a channel of this name and type, since its data is dereferenced. The copy into a
// std::vector lets gtest compare whole channels and print both on a mismatch.
std::vector<double> values(const QString& name, TimeSeriesData::TimeSeriesType type)
{
    const auto c = Session().data()->timeSeries(name, type);
    return arma::conv_to<std::vector<double>>::from(*c->data());
}

} // namespace

class CalculatorStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set for each test, because one of them switches it off.
        QSettings().setValue("PythonEnabled", true);
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs on an old
        // session.
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        fourPoints();
    }
};

TEST_F(CalculatorStep, RowsRunInOrderOnChannelsBoundByTheirVariableNames)
{
    // Values by hand: _238U * 2 = 2, 4, 6, 8; Ca43_CPS / 10 = 1 .. 4; the second row uses the first.
    auto a = calculator({row("U2", "_238U * 2", 2), row("Ratio", "U2 / (Ca43_CPS / 10)", 4), row("Other", "U2 + 1", "Output")});
    EXPECT_EQ(run(a), PTAction::Done) << a->statusMessage().toStdString();
    EXPECT_EQ(values("U2", TimeSeriesData::tsIntermediate), (std::vector<double>{2, 4, 6, 8}));
    // 2/1, 4/2, 6/3 and 8/4 are all 2. These quotients are exact in doubles, so no tolerance is
    // needed.
    EXPECT_EQ(values("Ratio", TimeSeriesData::tsOutput), (std::vector<double>{2, 2, 2, 2}));
    // A type given by its word makes a channel of that type, as its value does.
    EXPECT_EQ(values("Other", TimeSeriesData::tsOutput), (std::vector<double>{3, 5, 7, 9}));
}

TEST_F(CalculatorStep, FailedRowsMakeNoChannelAndTheStepSaysSo)
{
    // made lists the rows whose channels must exist afterwards; the other rows must leave none.
    struct Case
    {
        const char* what;
        QVariantList rows;
        PTAction::Status status;
        QStringList made;
        QString messagePart;
    };
    // The bad row stands before the good one, which shows that the step goes on after an error.
    // The short array has two values where the session has four points.
    const QList<Case> cases{
        {"nothing to calculate", {}, PTAction::DoneWithWarnings, {}, "list of calculations is empty"},
        {"an error, then a good row", {row("Bad", "1/0 + nosuch", 2), row("Good", "_238U + 1", 2)}, PTAction::DoneWithWarnings,
         {"Good"}, "Bad: "},
        {"code instead of a formula", {row("Bad", "__import__('os').getcwd()", 2)}, PTAction::DoneWithWarnings, {}, "Bad: "},
        {"wrong length", {row("Short", "array([1.0, 2.0])", 2)}, PTAction::DoneWithWarnings, {}, "Short: "},
    };
    // The session is shared by the cases, as SetUp() runs once for the whole test. "Bad" occurs in
    // two of them and must be absent after both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = calculator(c.rows);
        EXPECT_EQ(run(a), c.status);
        for (const QVariant& r : c.rows) {
            const QString name = r.toMap().value("name").toString();
            // All types are searched, so a failed row's channel would be found even if it had been
            // made with another type than the row gives.
            EXPECT_EQ(Session().data()->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes), c.made.contains(name))
                << name.toStdString();
        }
        if (!c.messagePart.isEmpty()) {
            EXPECT_TRUE(a->statusMessage().contains(c.messagePart)) << a->statusMessage().toStdString();
        }
    }
}

TEST_F(CalculatorStep, ARowUsingANameTwoChannelsShareIsRefused)
{
    // "Ca43_CPS" beside "Ca43 CPS": one variable for two channels.
    Session().data()->registerTimeSeriesFromOstrelArrays("output", "Ca43_CPS", {}, OstrelArray{5, 5, 5, 5},
                                                         OstrelArray{0, 1, 2, 3});
    // Only the first row uses the shared name. The second must still run, so the clash refuses the
    // row that meets it and not the whole step.
    auto a = calculator({row("Uses", "Ca43_CPS * 2", 2), row("Fine", "_238U * 3", 2)});
    EXPECT_EQ(run(a), PTAction::DoneWithWarnings);
    EXPECT_TRUE(a->statusMessage().contains("Uses: the name Ca43_CPS belongs to more than one channel."))
        << a->statusMessage().toStdString();
    EXPECT_FALSE(Session().data()->timeSeriesExists("Uses", TimeSeriesData::AllTimeSeriesTypes));
    EXPECT_EQ(values("Fine", TimeSeriesData::tsIntermediate), (std::vector<double>{3, 6, 9, 12}));
}

TEST_F(CalculatorStep, WithPythonOffNothingIsMadeAndTheStepSaysWhy)
{
    // Switched off only after SetUp() has built the session, so the step alone meets the setting.
    QSettings().setValue("PythonEnabled", false);
    auto a = calculator({row("U2", "_238U * 2", 2)});
    EXPECT_EQ(run(a), PTAction::DoneWithWarnings);
    EXPECT_TRUE(a->statusMessage().contains("Python is switched off")) << a->statusMessage().toStdString();
    EXPECT_FALSE(Session().data()->timeSeriesExists("U2", TimeSeriesData::AllTimeSeriesTypes));
    // The setting is stored outside the test and would outlast it. The checks above are EXPECTs,
    // which go on after a failure, so this line is reached even then.
    QSettings().setValue("PythonEnabled", true);
}
