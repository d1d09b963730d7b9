// The Vitesse raw-run files (strict JSON records, result blocks) and the raw-run importer through the
// plug-in manager: a single run, a laser run of three lines one after another, a run loaded twice, and
// runs that cannot be read.

#include "importerfixture.h"

#include "vitesserunfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>

namespace {

const QString kPlugin = QStringLiteral("VitesseRaw");
// Flight-time positions (0.5 ns) that calibrate, with coefficients 0 and 0.01, to masses 5.0, 205.8
// and 208.2: position = 2 × sqrt(mass) / 0.01.
const double kPositions[] = {2 * std::sqrt(5.0) / 0.01, 2 * std::sqrt(205.8) / 0.01,
                             2 * std::sqrt(208.2) / 0.01};
// 1e6 ns × 1e-9 × 2 × 5 accumulations.
constexpr double kCycle = 0.01;

// Cycles of three records (one per mass, ascending), values 100 × cycle + mass index.
QJsonArray cycles(int first, int count)
{
    QJsonArray records;
    for (int c = first; c < first + count; ++c)
        for (int m = 0; m < 3; ++m)
            records << QJsonArray{kPositions[m], 100.0 * c + m};
    return QJsonArray{QJsonArray{1, records}};
}

double start()
{
    return QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)).toMSecsSinceEpoch() / 1000.0;
}

} // namespace

class VitesseRawImporterTest : public ImporterFixture
{
protected:
    void SetUp() override
    {
        ImporterFixture::SetUp();
        QSettings().remove(QStringLiteral("Vitesse"));
    }

    // A run described by the JSON object (see write_vitesse_run.py) in a folder of the test's own.
    QString make(const QString& name, QJsonObject description)
    {
        const QString folder = m_dir.filePath(name);
        description.insert(QStringLiteral("folder"), folder);
        const QString described = m_dir.filePath(name + QStringLiteral(".json"));
        EXPECT_TRUE(writeBytes(described, QJsonDocument(description).toJson()));
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {ostreltest::sourceDir() +
                     QStringLiteral("/tests/importers/importer_run_vitesse/write_vitesse_run.py"),
                 described});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return folder;
    }

    // Twelve records in three files read in the order 1, 2, 10.
    QString singleRun(const QString& name, QJsonObject more = {})
    {
        more.insert(
            QStringLiteral("files"),
            QJsonObject{{"10.integ", cycles(3, 1)}, {"2.integ", cycles(1, 2)}, {"1.integ", cycles(0, 1)}});
        return make(name, more) + QStringLiteral("/run.info");
    }

    QTemporaryDir m_dir;
};

TEST_F(VitesseRawImporterTest, JsonRecordsAreStrict)
{
    const QByteArray good = vitesseraw::readFile(singleRun(QStringLiteral("json")));
    const VitesseRunInfo info = vitesseraw::parseRunInfo(good, QStringLiteral("run.info"), true);
    EXPECT_EQ(info.sampleName, QStringLiteral("Zircon"));
    EXPECT_EQ(info.segments.first().label, QStringLiteral("null"));
    EXPECT_EQ(info.integrationRegions, 1);
    // Integers take numbers (cut toward zero) and true or false; a BOM is allowed.
    QByteArray text = good;
    text.replace("\"NumAccumulations1\": 2", "\"NumAccumulations1\": 3.9")
        .replace("\"NumAccumulations2\": 5", "\"NumAccumulations2\": true");
    const VitesseRunInfo cut =
        vitesseraw::parseRunInfo("\xEF\xBB\xBF" + text, QStringLiteral("run.info"), false);
    EXPECT_EQ(cut.numAccumulations1, 3);
    EXPECT_EQ(cut.numAccumulations2, 1);

    const struct
    {
        QByteArray text;
        bool nullReplaced;
        const char* reason;
    } cases[] = {
        {QByteArray(good).replace("\"SampleName\"", "\"Sample\""), true,
         "\"SampleName\" of the run description is missing"},
        {QByteArray(good).replace("\"CyclesWritten\": 4", "\"CyclesWritten\": \"4\""), true,
         "holds a text, not an integer"},
        {QByteArray(good).replace("\"AverageSingleIonArea\": 1.0", "\"AverageSingleIonArea\": true"), true,
         "not a number"},
        {QByteArray(good).replace("\"LaserImageName\": \"img\"", "\"LaserImageName\":null"), false,
         "holds null, not a text"},
        {QByteArray(good).replace("\"LaserImageName\": \"img\"", "\"LaserImageName\": null"), true,
         "holds null, not a text"},
        {QByteArray(good).replace("\"AcquisitionPeriodNs\": 1000000.0", "\"AcquisitionPeriodNs\": [1]"), true,
         "of a segment holds an array"},
        {good + "x", true, "not valid JSON"},
        {"[1, 2]", true, "one JSON object"},
    };
    for (const auto& c : cases) {
        try {
            vitesseraw::parseRunInfo(c.text, QStringLiteral("run.info"), c.nullReplaced);
            ADD_FAILURE() << "no error: " << c.reason;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // The exact form with null reads as an empty name in a picked run.info.
    EXPECT_TRUE(vitesseraw::parseRunInfo(
                    QByteArray(good).replace("\"LaserImageName\": \"img\"", "\"LaserImageName\":null"),
                    QStringLiteral("run.info"), true)
                    .laserImageName.isEmpty());
}

TEST_F(VitesseRawImporterTest, ResultBlocksEndAtTheFirstPartNotThereWhole)
{
    // Two records of 13 bytes after the 16-byte header, each starting with its two floats.
    char bytes[16 + 2 * 13] = {};
    const qint32 header[] = {1, 1, 0, 2};
    memcpy(bytes, header, 16);
    const float record[] = {10.0f, 7.5f};
    memcpy(bytes + 16, record, 8);
    memcpy(bytes + 29, record, 8);
    const QByteArray block(bytes, int(sizeof bytes));
    EXPECT_EQ(vitesseraw::parseInteg(block).size(), 2u);
    QByteArray three = block;
    three[12] = 3;
    EXPECT_EQ(vitesseraw::parseInteg(three).size(), 2u);
    EXPECT_EQ(vitesseraw::parseInteg(block.left(16 + 13 + 5)).size(), 1u);
    EXPECT_EQ(vitesseraw::parseInteg(block).back().value, 7.5f);
    QStringList files{"10.integ", "2.integ", "1.integ"};
    std::stable_sort(files.begin(), files.end(), vitesseraw::integFileLessThan);
    EXPECT_EQ(files, (QStringList{"1.integ", "2.integ", "10.integ"}));
}

// One point per cycle from the run's start; channels named after the element of each nominal mass.
TEST_F(VitesseRawImporterTest, ASingleRunGivesMassChannelsOnePointPerCycle)
{
    const QString info = singleRun(QStringLiteral("single"));
    const ImportRun run = import(kPlugin, info);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    QStringList names = inputNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Mass5", "Pb206", "Pb208"}));
    const std::vector<double> t = times(QStringLiteral("Pb206"));
    ASSERT_EQ(t.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(t[k], start() + double(k) * kCycle) << k;
    EXPECT_EQ(values(QStringLiteral("Pb206")), (std::vector<double>{1, 101, 201, 301}));
    EXPECT_EQ(values(QStringLiteral("Mass5")), (std::vector<double>{0, 100, 200, 300}));
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->listOfIsotopes(), (QStringList{"Mass5", "Pb206", "Pb208"}));
    EXPECT_EQ(file->machineName(), QStringLiteral("Vitesse"));
    EXPECT_EQ(file->listOfSamples(), QStringList{QStringLiteral("Zircon")});
    EXPECT_EQ(channel(QStringLiteral("Pb206"))->property("Machine Name").toString(),
              QStringLiteral("Vitesse"));

    // Loaded again: the session refuses the same span and machine, nothing is doubled.
    const ImportRun again = import(kPlugin, info);
    EXPECT_EQ(again.finished, 1);
    EXPECT_TRUE(again.failed);
    EXPECT_EQ(data()->importedMassSpecFiles().size(), 1);
    EXPECT_EQ(times(QStringLiteral("Pb206")).size(), 4u);
}

// The lines of a laser run follow one another: each starts one cycle after the previous line's end.
TEST_F(VitesseRawImporterTest, LaserLinesFollowOneAnother)
{
    QJsonArray lines;
    for (int i = 0; i < 3; ++i)
        lines << QJsonObject{{"1.integ", cycles(10 * i, 2)}};
    const QString folder = make(QStringLiteral("laser"), {{"lines", lines}});
    const ImportRun run = import(kPlugin, folder + QStringLiteral("/laser.info"));
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    const std::vector<double> t = times(QStringLiteral("Pb208"));
    ASSERT_EQ(t.size(), 6u);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(t[k], start() + double(k) * kCycle, 1e-6) << k;
    EXPECT_EQ(values(QStringLiteral("Pb208")), (std::vector<double>{2, 102, 1002, 1102, 2002, 2102}));
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->listOfIsotopes(), (QStringList{"Mass5", "Pb206", "Pb208"}));
    EXPECT_EQ(file->numberOfDataPoints(), 6);
    ASSERT_EQ(data()->samplesMetaDataList().size(), 1);
    EXPECT_NEAR(data()->samplesMetaDataList().first()->endTimestamp(), start() + 5 * kCycle, 1e-3);
}

TEST_F(VitesseRawImporterTest, BadRunsGiveOneErrorAndLeaveTheSessionAsItWas)
{
    // The one segment of a run, as write_vitesse_run.py writes it, with another acquisition period.
    const auto segmentOf = [](double periodNs) {
        return QJsonArray{QJsonObject{{"Label", QJsonValue()},
                                      {"AcquisitionPeriodNs", periodNs},
                                      {"AcquisitionCount", 1},
                                      {"AcquisitionTriggerDelayNs", 0.0},
                                      {"Attenuation", 0},
                                      {"Blanker1EdgeTimesNs", QJsonArray()},
                                      {"Blanker1DelayNs", 0.0},
                                      {"Blanker2EdgeTimesNs", QJsonArray()},
                                      {"Blanker2DelayNs", 0.0}}};
    };
    const QString capital = singleRun(QStringLiteral("capital"));
    const QString renamed = QFileInfo(capital).absolutePath() + QStringLiteral("/Run.info");
    ASSERT_TRUE(QFile::rename(capital, renamed));
    const struct
    {
        QString path;
        const char* reason;
    } cases[] = {
        {renamed, "Unknown file type"},
        {singleRun(QStringLiteral("missing"), {{"runRemoved", QJsonArray{"SegmentInfo"}}}),
         "\"SegmentInfo\""},
        {singleRun(QStringLiteral("typed"), {{"runChanges", QJsonObject{{"SampleName", 3}}}}),
         "\"SampleName\""},
        {singleRun(QStringLiteral("segment"), {{"runChanges", QJsonObject{{"SegmentInfo", QJsonArray()}}}}),
         "no segment"},
        {m_dir.filePath(QStringLiteral("absent/run.info")), "could not be opened"},
        // Cycles of 1e300 ns × 1e-9 × 10 = 1e292 s: the fourth cycle lies 3e292 s after the start.
        {singleRun(QStringLiteral("huge"), {{"runChanges", QJsonObject{{"SegmentInfo", segmentOf(1e300)}}}}),
         "has times beyond the year 9999"},
        // 1.7e308 ns × 1e-9 × 1e18 × 1e18 overflows to an infinite cycle.
        {singleRun(QStringLiteral("infinite"),
                   {{"runChanges", QJsonObject{{"NumAccumulations1", 1e18},
                                               {"NumAccumulations2", 1e18},
                                               {"SegmentInfo", segmentOf(1.7e308)}}}}),
         "has a cycle duration of inf s"},
        {make(QStringLiteral("nolaser"), {{"lines", QJsonArray{QJsonObject{}}}}) +
             QStringLiteral("/laser.info"),
         "hold no results"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ImportRun run = import(kPlugin, c.path, false);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.problems().first().contains(QLatin1String(c.reason)))
            << run.problems().first().toStdString();
        expectNothingRegistered();
    }
}

// An importer made before the session was replaced imports into the session of the moment.
TEST_F(VitesseRawImporterTest, TheImporterUsesTheSessionOfTheMomentAndMarksBackground)
{
    const QString info = singleRun(QStringLiteral("later"));
    std::unique_ptr<AbstractImporter> imp = importer(kPlugin, info);
    ASSERT_TRUE(Session().newSession());
    set("Vitesse/BackgroundSubtracted", true);
    int finished = 0;
    QObject::connect(imp.get(), &AbstractImporter::finished, [&finished] { ++finished; });
    imp->importDataAsync();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(imp->failed());
    EXPECT_EQ(inputNames().size(), 3);
    EXPECT_TRUE(channel(QStringLiteral("Pb208"))->property("BackgroundSubtracted").toBool());
}
