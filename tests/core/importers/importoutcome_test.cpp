// An import is judged by what the importer says and what it added to the session, whatever record
// (if any) names the imported path: each kind of record counts, a session emptied and filled anew by
// a restore counts, nothing added or a failure does not.

#include "importertestutil.h"
#include "io/importoutcome.h"

#include "datamanager/importedlaserlogfile.h"

#include <functional>

namespace {

// An importer whose outcome the test sets.
class StubImporter : public AbstractImporter
{
public:
    bool correctFormat() override { return true; }
    void importData() override {}
    void fail() { setFailed(); }
};

QSharedPointer<TimeSeriesData> someChannel(const QString& name)
{
    auto t = QSharedPointer<OstrelArray>::create(arma::linspace<arma::vec>(1.0e9, 1.0e9 + 9, 10));
    auto v = QSharedPointer<OstrelArray>::create(10, arma::fill::ones);
    return QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, t, v);
}

void addChannel(const QString& name)
{
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, someChannel(name), false);
}

void addSample(const QString& name)
{
    auto s = QSharedPointer<OstrelSampleMetaData>::create();
    s->setSampleName(name);
    Session().data()->appendSampleToSampleList(s);
}

void addFileRecord(const QString& path)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1000000000);
    Session().data()->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(
        start, start.addSecs(10), QDir(path), QDateTime::currentDateTime(), 10, QList<QString>{"Ca43"}));
}

void addLogSample()
{
    Session().data()->appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample>::create());
}

} // namespace

class ImportOutcomeTest : public ImporterTest
{
};

TEST_F(ImportOutcomeTest, EachKindOfRecordCountsAndNothingAddedDoesNot)
{
    struct Case
    {
        const char* what;
        std::function<void()> import;
        bool imported;
    };
    const Case cases[] = {
        {"nothing added", [] {}, false},
        {"channels only (an XRF map's, a script's)", [] { addChannel("Fe Ka"); }, true},
        {"samples only", [] { addSample("Line 0"); }, true},
        {"a record of an entry of an archive", [] { addFileRecord("/data/run.zip/A.csv"); }, true},
        {"laser-log samples only", [] { addLogSample(); }, true},
        {"the session emptied", [] { Session().data()->reset(); }, false},
        // A restore of a session holding fewer records than the one it replaced.
        {"the session emptied and filled anew",
         [] {
             Session().data()->reset();
             addChannel("Ca43");
             addSample("S");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        // What the session held before: two of everything.
        for (const QString& n : {QStringLiteral("Ca43"), QStringLiteral("Mg24")}) {
            addChannel(n);
            addSample(n);
            addFileRecord("/data/" + n + ".csv");
            addLogSample();
        }
        StubImporter importer;
        const ImportOutcome outcome(Session().data());
        c.import();
        EXPECT_EQ(outcome.addedSomething(), c.imported);
        EXPECT_EQ(outcome.imported(&importer), c.imported);
        importer.fail();
        EXPECT_FALSE(outcome.imported(&importer)) << "a failed import never counts";
    }
}

TEST_F(ImportOutcomeTest, AnEmptySessionThatGainsItsFirstRecordCounts)
{
    StubImporter importer;
    const ImportOutcome outcome(Session().data());
    EXPECT_FALSE(outcome.imported(&importer));
    addFileRecord("/data/a.csv");
    EXPECT_TRUE(outcome.imported(&importer));
    EXPECT_FALSE(outcome.imported(nullptr));
}
