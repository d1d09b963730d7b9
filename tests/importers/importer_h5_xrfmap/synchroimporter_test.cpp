// The XRF-map importer through the plug-in manager, on maps h5py writes: ROI channels unrolled line by
// line, "Line n" samples, a map the session refuses, and maps that cannot be read.

#include "importerfixture.h"

#include "io/importbatch.h"

#include <QProcess>

#include <cmath>

namespace {

const QString kPlugin = QStringLiteral("SynchroImporter");

} // namespace

class SynchroImporterTest : public ImporterFixture
{
protected:
    // A map of shape (lines, pixels, rois) whose element [l][k][z] is 100 l + 10 k + z, with the names
    // given (fixed-length texts padded with NUL), written by h5py.
    QString make(const QString& name, int lines, int pixels, int rois, const QStringList& names,
                 bool withCube = true)
    {
        const QString path = m_dir.filePath(name);
        QProcess p;
        p.start(
            QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"),
                        QStringLiteral(
                            "import sys, h5py, numpy as np\n"
                            "path, l, k, z, cube = sys.argv[1], *map(int, sys.argv[2:6])\n"
                            "names = sys.argv[6:]\n"
                            "with h5py.File(path, 'w') as f:\n"
                            "    g = f.create_group('xrmmap/roimap')\n"
                            "    g.create_dataset('sum_name', data=np.array([n.encode('latin-1') for n in "
                            "names], dtype='S16'))\n"
                            "    if cube:\n"
                            "        a = np.fromfunction(lambda i, j, m: 100 * i + 10 * j + m, (l, k, z))\n"
                            "        g.create_dataset('sum_cor', data=a.astype(np.float32))\n"),
                        path, QString::number(lines), QString::number(pixels), QString::number(rois),
                        withCube ? QStringLiteral("1") : QStringLiteral("0")} +
                names);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(SynchroImporterTest, RecognisesXrfMapsOnly)
{
    const QString map = make(QStringLiteral("map.h5"), 1, 2, 1, {QStringLiteral("Fe Ka")});
    const QString upper = m_dir.filePath(QStringLiteral("map.H5"));
    ASSERT_TRUE(QFile::copy(map, upper));
    EXPECT_TRUE(importer(kPlugin, map)->correctFormat());
    EXPECT_FALSE(importer(kPlugin, upper)->correctFormat());
    // The time-of-flight importer, which also reads ".h5", leaves the map alone.
    EXPECT_FALSE(importer(QStringLiteral("ICPTOFImporter"), map)->correctFormat());
}

// 2 lines × 3 pixels × 2 ROIs: two channels of six points, line 0 then line 1; six times evenly spaced
// over three hours in whole seconds; samples Line 0 (points 0 to 3) and Line 1 (3 to 5).
TEST_F(SynchroImporterTest, ROIsBecomeChannelsAndLinesSamples)
{
    const QString map =
        make(QStringLiteral("map.h5"), 2, 3, 2, {QStringLiteral("Fe Ka"), QStringLiteral("Zn Ka")});
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const ImportRun run = import(kPlugin, map);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    QStringList names = inputNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Fe Ka", "Zn Ka"}));
    EXPECT_EQ(values(QStringLiteral("Fe Ka")), (std::vector<double>{0, 10, 20, 100, 110, 120}));
    EXPECT_EQ(values(QStringLiteral("Zn Ka")), (std::vector<double>{1, 11, 21, 101, 111, 121}));
    const std::vector<double> t = times(QStringLiteral("Fe Ka"));
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0], std::floor(t[0]));
    EXPECT_GE(t[0], double(before));
    EXPECT_NEAR(t[5] - t[0], 10800.0, 1.0);
    for (size_t i = 1; i < 6; ++i)
        EXPECT_NEAR(t[i] - t[i - 1], (t[5] - t[0]) / 5, 1e-6);
    const auto samples = data()->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples[0]->sampleName(), QStringLiteral("Line 0"));
    EXPECT_EQ(samples[0]->startTimestamp(), t[0]);
    EXPECT_EQ(samples[0]->endTimestamp(), t[3]);
    EXPECT_EQ(samples[1]->sampleName(), QStringLiteral("Line 1"));
    EXPECT_EQ(samples[1]->startTimestamp(), t[3]);
    EXPECT_EQ(samples[1]->endTimestamp(), t[5]);
}

TEST_F(SynchroImporterTest, ASingleLineIsOneSampleOverTheWholeSeries)
{
    ASSERT_FALSE(import(kPlugin, make(QStringLiteral("one.h5"), 1, 5, 1, {QStringLiteral("Ca Ka")})).failed);
    const std::vector<double> t = times(QStringLiteral("Ca Ka"));
    ASSERT_EQ(t.size(), 5u);
    const auto samples = data()->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 1);
    EXPECT_EQ(samples[0]->sampleName(), QStringLiteral("Line 0"));
    EXPECT_EQ(samples[0]->startTimestamp(), t.front());
    EXPECT_EQ(samples[0]->endTimestamp(), t.back());
}

// A second map within three hours overlaps the first: the session refuses it and it adds no samples.
TEST_F(SynchroImporterTest, ARefusedMapAddsNoSamples)
{
    ASSERT_FALSE(import(kPlugin, make(QStringLiteral("a.h5"), 1, 4, 1, {QStringLiteral("Fe Ka")})).failed);
    ASSERT_EQ(data()->samplesMetaDataList().size(), 1);
    const ImportRun second =
        import(kPlugin, make(QStringLiteral("b.h5"), 2, 2, 1, {QStringLiteral("Fe Ka")}));
    EXPECT_EQ(second.finished, 1);
    EXPECT_TRUE(second.failed);
    EXPECT_EQ(data()->samplesMetaDataList().size(), 1);
    EXPECT_TRUE(second.problems().join('\n').contains(QLatin1String("Its line samples were not added")))
        << second.problems().join('\n').toStdString();
}

TEST_F(SynchroImporterTest, BadMapsGiveOneErrorAndLeaveTheSessionAsItWas)
{
    const struct
    {
        QString path;
        const char* reason;
    } cases[] = {
        {make(QStringLiteral("empty.h5"), 0, 3, 1, {QStringLiteral("Fe Ka")}), "is empty"},
        {make(QStringLiteral("names.h5"), 2, 2, 3, {QStringLiteral("Fe Ka"), QStringLiteral("Zn Ka")}),
         "names 2 regions for a map of 3"},
        {make(QStringLiteral("nocube.h5"), 1, 1, 1, {QStringLiteral("Fe Ka")}, false), "has no map"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ImportRun run = import(kPlugin, c.path, false);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.problems().first().contains(c.path));
        EXPECT_TRUE(run.problems().first().contains(QLatin1String(c.reason)))
            << run.problems().first().toStdString();
        expectNothingRegistered();
    }
}

// A list import judges the map by what the importer did: a map writes no file record, yet its
// channels and samples make it imported; a map the session refuses is not, and says why.
TEST_F(SynchroImporterTest, AListImportCountsAMapByItsChannelsAndSamples)
{
    const QString first = make(QStringLiteral("a.h5"), 2, 3, 1, {QStringLiteral("Fe Ka")});
    const QString second = make(QStringLiteral("b.h5"), 1, 2, 1, {QStringLiteral("Fe Ka")});
    ImportBatch batch;
    const QList<ImportBatch::FileResult> results = batch.run({first, second});
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(0).importer, kPlugin);
    EXPECT_TRUE(results.at(0).imported) << results.at(0).problems.join('\n').toStdString();
    EXPECT_TRUE(results.at(0).problems.isEmpty()) << results.at(0).problems.join('\n').toStdString();
    EXPECT_TRUE(data()->importedMassSpecFiles().isEmpty()) << "a map writes no file record";
    // The second map falls within the three hours of the first.
    EXPECT_FALSE(results.at(1).imported);
    EXPECT_FALSE(results.at(1).problems.isEmpty());
    EXPECT_EQ(data()->samplesMetaDataList().size(), 2);
}
