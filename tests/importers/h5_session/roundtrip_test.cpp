/*
 * Saves a session, loads the file into a new session and demands the same state back, with channel
 * values and times compared bit for bit. Each test runs twice, with the multithreading of
 * importers and exporters on and off. What is to be compared has to be copied before newSession,
 * because there is a single process-wide session and the load fills that same one. The comparison
 * joins two sources: comparableState gives the session as JSON, and channelsOf gives copies of
 * channels with their properties and named arrays.
 */
#include "sessionfiletestutil.h"

#include <QThread>

#include <cstring>

using namespace sessiontest;

namespace {

// A channel as the comparison needs it: values and times bit for bit, properties, named arrays.
struct ChannelCopy {
    TimeSeriesData::TimeSeriesType type;
    QString name;
    QByteArray time;
    QByteArray data;
    QVariantMap properties;
    QMap<QString, QByteArray> arrays;
};

// Comparing bytes tells -0.0 from 0.0 and lets a NaN equal itself, neither of which == on doubles
// does. The bytes are copied, so the result outlives the array. The size is an int, which limits
// an array to fewer than 268,435,456 values.
QByteArray bits(const OstrelArray& values)
{
    return QByteArray(reinterpret_cast<const char*>(values.memptr()), int(values.n_elem * sizeof(double)));
}

// Keeps the order of timeSeriesList, since the test compares entry by entry. Each channel needs
// both a time and data, as both pointers are followed without a check.
QList<ChannelCopy> channelsOf(TimeSeriesData::TimeSeriesTypes types)
{
    QList<ChannelCopy> copies;
    for (const auto& c : Session().data()->timeSeriesList(types)) {
        // The values follow the order of the members of ChannelCopy, so a member added or moved
        // there has to be matched here. The arrays start empty and are filled by name below.
        ChannelCopy copy{c->type(), c->name(), bits(*c->time()), bits(*c->data()), c->properties(), {}};
        for (const QString& name : c->arrayPropertyNames())
            copy.arrays.insert(name, bits(c->arrayProperty(name)));
        copies << copy;
    }
    return copies;
}

class SessionRoundTrip : public ::testing::TestWithParam<bool>
{
protected:
    static void SetUpTestSuite()
    {
        Plugins().findPlugins();
        Plugins().initializeUIPlugins();
        // Every UI plug-in made, as the desktop makes them at its start: a session saves the states of
        // those made.
        Plugins().uiPluginInstances();
    }

    void SetUp() override
    {
        // Stored application-wide rather than in the fixture, so TearDown has to remove both
        // settings or they would carry over to tests that run later.
        QSettings().setValue(QStringLiteral("Multithreading/Importers"), GetParam());
        QSettings().setValue(QStringLiteral("Multithreading/Exporters"), GetParam());
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        // The same path serves both runs of each test, so TearDown removes the file between them.
        // The space in the name is carried through save and load.
        path = ostreltest::homeDir() + QStringLiteral("/round trip.ov4");
    }

    void TearDown() override
    {
        QSettings().remove(QStringLiteral("Multithreading/Importers"));
        QSettings().remove(QStringLiteral("Multithreading/Exporters"));
        QFile::remove(path);
    }

    QString path;
};

// GoogleTest allows just letters, digits and underscores in these names, so they are written
// without spaces.
std::string threadingName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "OnThePool" : "OnTheCallingThread";
}

} // namespace

TEST_P(SessionRoundTrip, TheSyntheticSessionComesBackWhole)
{
    SyntheticSession::build();
    ostreltest::processEvents();
    const QJsonObject before = comparableState();
    const QList<ChannelCopy> others = channelsOf(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput |
                                                 TimeSeriesData::tsSpline | TimeSeriesData::tsTemp);
    const QUuid uuid = Session().uuid();
    const QString notes = Session().notes();
    QStringList files;
    for (const auto& f : Session().data()->importedFilesList())
        files << f->fileName();
    ASSERT_EQ(files.size(), 13); // twelve data files and the laser log

    saveSession(path);
    // A save must also clear the mark of unsaved changes.
    EXPECT_FALSE(Session().sessionModified());
    ASSERT_TRUE(QFileInfo::exists(path));

    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    // Placed after newSession and before the load, so the signal counted below can come from the
    // load alone.
    QSignalSpy differentMaterials(&Session(), &SessionManager::differentRMDataImported);
    const unsigned long logStart = OvLog().messageCount();
    loadSession(path);
    const auto log = logSince(logStart);
    DataManager* data = Session().data();

    // An empty text means no difference. Otherwise the failure shows the text that firstDifference
    // returned instead of two whole JSON trees.
    EXPECT_EQ(firstDifference(comparableState(), before), QString());

    const QList<ChannelCopy> restored = channelsOf(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput |
                                                   TimeSeriesData::tsSpline | TimeSeriesData::tsTemp);
    // Stops before the loop, which reads both lists at the same index.
    ASSERT_EQ(restored.size(), others.size());
    for (int i = 0; i < others.size(); ++i) {
        SCOPED_TRACE(others.at(i).name.toStdString());
        EXPECT_EQ(restored.at(i).type, others.at(i).type);
        EXPECT_EQ(restored.at(i).name, others.at(i).name);
        EXPECT_EQ(restored.at(i).time, others.at(i).time);
        EXPECT_EQ(restored.at(i).data, others.at(i).data);
        QVariantMap expectedProperties = others.at(i).properties;
        QMap<QString, QByteArray> expectedArrays = others.at(i).arrays;
        // A vector property comes back as the named array of that name.
        if (expectedProperties.contains(QStringLiteral("Factors"))) {
            // These numbers must stay equal to those SyntheticSession gives the property. The
            // expectation moves from the properties to the arrays because the file keeps no trace
            // of which of the two it was. The value 1e-300 would become zero if it passed through
            // a float.
            expectedArrays.insert(QStringLiteral("Factors"),
                                  bits(OstrelArray{1.5, -2.25, 1e-300}));
            expectedProperties.remove(QStringLiteral("Factors"));
        }
        EXPECT_EQ(restored.at(i).arrays, expectedArrays);
        QStringList keys = expectedProperties.keys();
        for (const QString& key : keys)
            EXPECT_EQ(restored.at(i).properties.value(key), expectedProperties.value(key))
                << key.toStdString() << " " << restored.at(i).properties.value(key).typeName() << " "
                << expectedProperties.value(key).typeName();
        // The loop above looks just at expected keys, so this comparison is what finds an extra
        // one. The keys of a map are sorted, so the order of insertion plays no part.
        EXPECT_EQ(restored.at(i).properties.keys(), keys);
    }

    // Channels stored as using the index time share the data manager's very vector.
    for (const QString& name : {QStringLiteral("Ca43"), QStringLiteral("Sr88"), QStringLiteral("Ca43_CPS"),
                                QStringLiteral("Sr88_Spline")})
        EXPECT_EQ(data->timeSeries(name)->time(), data->indexTime()) << name.toStdString();
    EXPECT_NE(data->timeSeries(QStringLiteral("Sr/Ca"))->time(), data->indexTime());

    // Restored records live on the data manager's thread, wherever the restore ran.
    for (const auto& c : data->timeSeriesList())
        EXPECT_EQ(c->thread(), data->thread()) << c->name().toStdString();
    for (const auto& g : data->selectionGroups())
        EXPECT_EQ(g->thread(), data->thread());

    QStringList restoredFiles;
    for (const auto& f : data->importedFilesList())
        restoredFiles << f->fileName();
    EXPECT_EQ(restoredFiles, files);
    QStringList samples;
    for (const auto& s : data->samplesMetaDataList())
        samples << s->sampleName();
    EXPECT_EQ(samples.first(), QStringLiteral("sample 1"));
    // For twelve records sorted as text, the order 1, 10, 11, 12, 2 and so on would put sample 9
    // here. value() gives an empty text when the list is too short, where at() would stop the
    // program.
    EXPECT_EQ(samples.value(11), QStringLiteral("sample 12"));
    ASSERT_EQ(data->importedLaserLogFiles().size(), 1);
    EXPECT_EQ(data->importedLaserLogFiles().first()->samples().size(), data->laserLogSamples().size());
    // Keeps the equality above from passing on two empty lists.
    EXPECT_GT(data->laserLogSamples().size(), 0);

    EXPECT_EQ(Session().uuid(), uuid);
    EXPECT_EQ(Session().notes(), notes);
    EXPECT_EQ(data->normalStatsMethod(), TimeSeriesData::smMedianMAD2SDOutlierRejection);
    EXPECT_EQ(data->baselineStatsMethod(), TimeSeriesData::smMean2SDOutlierRejection);
    // Settings are kept under the scheme's name even where its results cannot be re-established,
    // which the warning checked below reports for the same scheme.
    EXPECT_EQ(Session().drsSettings(QStringLiteral("No Such Scheme")).value(QStringLiteral("Cutoff")).toDouble(), 2.5);
    EXPECT_EQ(Session().timeSeriesState().value(QStringLiteral("visible")).toStringList(),
              QStringList{QStringLiteral("Ca43")});
    EXPECT_EQ(Session().qaqcState().size(), 1);
    ASSERT_EQ(differentMaterials.count(), 1);
    EXPECT_TRUE(differentMaterials.first().at(1).toStringList().contains(QStringLiteral("Synthetic glass")));

    QStringList warnings;
    for (const auto& e : log)
        if (e->type() == LogEntry::Warning) warnings << e->message();
    EXPECT_TRUE(warnings.contains(QStringLiteral("Could not re-establish associated results for No Such Scheme")))
        << warnings.join(QLatin1Char('\n')).toStdString();

    UIPlugin* tool = uiPlugin(QStringLiteral("SessionStateTool"));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->property("restoredValues").toList(), (QVariantList{3.0, 1.0, 4.0, 1.0, 5.0}));
    // Plug-ins keep their state in widgets: both calls run on the GUI thread.
    const QString gui = QString::number(quintptr(qApp->thread()));
    // The tool notes the address of the thread it was called on as text, so it is compared with
    // the application's thread in the same form.
    EXPECT_EQ(tool->property("storeThread").toString(), gui);
    EXPECT_EQ(tool->property("restoreThread").toString(), gui);
}

// Bool() gives false and true. This applies to each TEST_P of the fixture, also to those that
// follow below.
INSTANTIATE_TEST_SUITE_P(Threading, SessionRoundTrip, ::testing::Bool(), threadingName);


TEST_P(SessionRoundTrip, FiveInstrumentFilesWithSelectionsComeBack)
{
    const QString folder = outsideData() + QStringLiteral("/agilent/csv-2015");
    if (!QDir(folder).exists()) GTEST_SKIP() << "no outside test data at " << folder.toStdString();
    // "Acquired : Oct 29 2015 03:06:01 pm": the month's name first.
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    for (const char* name : {"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv", "STD-2.csv"}) {
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
        ASSERT_TRUE(importer);
        int finished = 0;
        QObject::connect(importer.get(), &AbstractImporter::finished, [&finished] { ++finished; });
        importer->setFileName(folder + QLatin1Char('/') + QLatin1String(name));
        importer->importDataAsync();
        // Waits for the signal and for the run itself to be over, because the importer is
        // destroyed at the end of this pass of the loop.
        ASSERT_TRUE(ostreltest::waitFor([&] { return finished > 0 && !importer->isRunning(); }, 30000)) << name;
        ASSERT_FALSE(importer->failed()) << name;
    }
    QSettings().remove(QStringLiteral("agilentDateFormat"));
    DataManager* data = Session().data();
    data->calculateTotalBeam();
    const QStringList inputs = data->channelList(TimeSeriesData::tsInput);
    ASSERT_EQ(inputs.size(), 10) << inputs.join(QLatin1Char(',')).toStdString(); // nine and the total beam
    const double start = data->globalStartTimeInSec();
    auto standards = data->createSelectionGroup(QStringLiteral("NIST 610"), SelectionGroup::sgReferenceMaterial);
    // The slash in the group's name is a path separator in HDF5, so the name comes back whole only
    // if it is stored in another form.
    auto samples = data->createSelectionGroup(QStringLiteral("Carbonate/A"), SelectionGroup::sgSample);
    for (double from : {30.0, 40.0})
        standards->addSelection(QSharedPointer<Selection>::create(standards, start + from, start + from + 8.0));
    for (double from : {400.0, 500.0, 700.0})
        samples->addSelection(QSharedPointer<Selection>::create(samples, start + from, start + from + 20.0));
    ostreltest::processEvents();
    const QJsonObject before = comparableState();
    QStringList files;
    for (const auto& f : data->importedFilesList())
        files << f->fileName();
    ASSERT_EQ(files.size(), 5);
    QStringList onIndexTime;
    for (const QString& name : inputs)
        if (data->timeSeries(name)->time() == data->indexTime()) onIndexTime << name;
    // Keeps the comparison at the end from passing on two empty lists.
    EXPECT_FALSE(onIndexTime.isEmpty());

    saveSession(path);
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    loadSession(path);
    // Fetched again after the load instead of relying on the pointer from before newSession.
    data = Session().data();

    EXPECT_EQ(firstDifference(comparableState(), before), QString());
    QStringList restoredFiles;
    for (const auto& f : data->importedFilesList())
        restoredFiles << f->fileName();
    EXPECT_EQ(restoredFiles, files);
    QStringList restoredOnIndexTime;
    for (const QString& name : inputs)
        if (data->timeSeries(name)->time() == data->indexTime()) restoredOnIndexTime << name;
    EXPECT_EQ(restoredOnIndexTime, onIndexTime);
}

TEST_P(SessionRoundTrip, ANewSessionCanStartTheMomentTheSaveIsReported)
{
    // What follows a save (a template's next step, a script) may start a new session as soon as the
    // save is reported, while the exporter's run is still returning on its thread.
    SyntheticSession::build();
    ostreltest::processEvents();
    bool reported = false;
    bool started = false;
    // Connected without a receiver object, so the lambda runs directly where the signal is
    // emitted, and newSession is called while the exporter is still inside its report.
    const auto connection = QObject::connect(&Session(), &SessionManager::finishedSessionExport, [&] {
        reported = true;
        started = Session().newSession();
    });
    Session().saveSession(path);
    // An EXPECT, so that a timeout still reaches the disconnect. The lambda refers to local
    // variables, while the session lives on after this test and would call it again at the next
    // save.
    EXPECT_TRUE(ostreltest::waitFor([&reported] { return reported; }, 60000));
    QObject::disconnect(connection);
    EXPECT_TRUE(started);
    EXPECT_TRUE(QFileInfo::exists(path));
    ostreltest::processEvents();
}
