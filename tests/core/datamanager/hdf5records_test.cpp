#include "dmtesthelpers.h"
#include "laserlogtesthelpers.h"

#include "hdf5/h5file.h"
#include "sessionmanager.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kDebug = 2;
constexpr int kError = 8;

const char* const kLaserKeys[] = {
    "Laser State",      "Laser Log Time",    "Laser X",          "Laser Y",          "Laser Z",
    "Laser Spot Shape", "Laser Spot Height", "Laser Spot Width", "Laser Slit Angle", "Laser Rep Rate"};

class HDF5Layer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fileName = dir.filePath("layer.h5");
    }
    QTemporaryDir dir;
    QString fileName;
};

TEST_F(HDF5Layer, DatasetsOfEachTypeReadBackAsWritten)
{
    {
        H5File file(fileName, H5File::Truncate);
        H5Group root = file.root();
        H5Group g = root.createGroup("a/b/c"); // intermediate groups are made on the way
        EXPECT_EQ(g.path(), "/a/b/c");
        EXPECT_EQ(g.name(), "c");
        g.writeDataSet("doubles", OstrelArray{1.5, -2.25, 1e300});
        g.writeDataSet("int64", std::vector<qint64>{-1, 1LL << 40});
        g.writeDataSet("int16", std::vector<qint16>{-32768, 7, 32767});
        g.writeDataSet("uint16", std::vector<quint16>{0, 65535});
        g.writeDataSet("texts", QStringList{"α-Fe", "", "long text"}, H5DataSetOptions::compressed(5));
        g.writeText("json", "{\"a\": 1}");
        g.setAttribute("unit", QString("ppm"));
        g.setAttribute("factor", 2.5);
        g.writeDataSet("empty", std::vector<double>(), H5DataSetOptions::compressed());
        EXPECT_THROW(g.writeDataSet("doubles", OstrelArray{1.0}), std::runtime_error);
    }
    EXPECT_TRUE(H5File::isHdf5(fileName));
    const H5File file(fileName, H5File::ReadOnly);
    const H5Group g = file.group("/a/b/c");
    EXPECT_EQ(g.memberNames(),
              QStringList({"doubles", "empty", "int16", "int64", "json", "texts", "uint16"}));
    EXPECT_EQ(file.root().groupNames(), QStringList({"a"}));
    OstrelArray doubles;
    g.dataSet("doubles").read(doubles);
    EXPECT_TRUE(arma::approx_equal(doubles, OstrelArray{1.5, -2.25, 1e300}, "absdiff", 0.0));
    std::vector<qint64> int64;
    g.dataSet("int64").read(int64);
    EXPECT_EQ(int64, (std::vector<qint64>{-1, 1LL << 40}));
    std::vector<qint16> int16;
    g.dataSet("int16").read(int16);
    EXPECT_EQ(int16, (std::vector<qint16>{-32768, 7, 32767}));
    // Numbers are converted to the type asked for.
    std::vector<double> widened;
    g.dataSet("uint16").read(widened);
    EXPECT_EQ(widened, (std::vector<double>{0, 65535}));
    EXPECT_EQ(g.dataSet("texts").readStrings(), QStringList({"α-Fe", "", "long text"}));
    EXPECT_EQ(g.dataSet("texts").deflateLevel(), 5);
    EXPECT_EQ(g.dataSet("json").readText(), "{\"a\": 1}");
    EXPECT_TRUE(g.dataSet("json").dimensions().isEmpty());
    EXPECT_EQ(g.dataSet("empty").elementCount(), 0u);
    EXPECT_TRUE(g.dataSet("empty").chunkDimensions().isEmpty());
    EXPECT_EQ(g.textAttribute("unit"), "ppm");
    EXPECT_EQ(g.numberAttribute("factor"), 2.5);
    EXPECT_EQ(g.attributeNames(), QStringList({"unit", "factor"}));
    EXPECT_THROW(g.dataSet("texts").read(doubles), std::runtime_error);
}

TEST_F(HDF5Layer, MissingMembersAndUnreadableFilesAreErrorsNotCrashes)
{
    {
        H5File file(fileName, H5File::Truncate);
        file.root().createGroup("g");
    }
    H5File file(fileName, H5File::ReadWrite);
    H5Group root = file.root();
    EXPECT_FALSE(root.hasGroup("missing/deeper"));
    EXPECT_FALSE(root.hasDataSet("g"));
    EXPECT_TRUE(root.hasMember("g"));
    EXPECT_THROW(root.group("missing"), std::runtime_error);
    EXPECT_THROW(root.dataSet("g"), std::runtime_error);
    EXPECT_THROW(root.createGroup("g"), std::runtime_error);
    EXPECT_THROW(root.textAttribute("none"), std::runtime_error);
    EXPECT_THROW(H5File(fileName, H5File::CreateNew), std::runtime_error);

    const QString text = dmtest::writeFile(dir.filePath("plain.txt"), "not hdf5");
    EXPECT_FALSE(H5File::isHdf5(text));
    EXPECT_FALSE(H5File::isHdf5(dir.filePath("absent.h5")));
    EXPECT_THROW(H5File(text, H5File::ReadOnly), std::runtime_error);
}

class RecordArrays : public HDF5Layer
{
protected:
    void SetUp() override
    {
        HDF5Layer::SetUp();
        Session().data()->reset();
        Session().data()->setIndexTime(dmtest::vec({1.0, 2.0}));
    }
    void TearDown() override { Session().data()->reset(); }

    // As the session writer stores a record: its JSON text in a dataset "File n" of the files group,
    // then the record's own arrays beside it.
    template <typename Record> static void store(H5Group& files, int n, Record& record)
    {
        QJsonObject json;
        record.write(json);
        H5DataSet dataset = files.writeText(QStringLiteral("File %1").arg(n),
                                            QString::fromUtf8(QJsonDocument(json).toJson()));
        record.hdfWrite(dataset, files);
    }

    template <typename Record> static QSharedPointer<Record> restore(H5Group& files, int n)
    {
        H5DataSet dataset = files.dataSet(QStringLiteral("File %1").arg(n));
        auto record = QSharedPointer<Record>::create();
        record->read(QJsonDocument::fromJson(dataset.readText().toUtf8()).object());
        record->hdfRead(dataset, files);
        return record;
    }
};

TEST_F(RecordArrays, LaserLogArraysAreStoredChunkedDeflatedAndReadBack)
{
    const auto log = Session().data()->importLaserLog(dmtest::laserLogFixture("images/run1_log.csv"));
    ASSERT_TRUE(log);
    {
        H5File file(fileName, H5File::Truncate);
        H5Group files = file.root().createGroup("Files");
        store(files, 1, *log);
    }
    H5File file(fileName, H5File::ReadOnly);
    H5Group files = file.group("Files");
    ASSERT_TRUE(files.hasGroup("File 1_arrays"));
    const H5Group arrays = files.group("File 1_arrays");
    QStringList keys;
    for (const char* k : kLaserKeys)
        keys << QLatin1String(k);
    QStringList stored = arrays.dataSetNames();
    stored.sort();
    keys.sort();
    EXPECT_EQ(stored, keys); // no vertex numbers
    for (const QString& key : keys) {
        const H5DataSet ds = arrays.dataSet(key);
        EXPECT_EQ(ds.dimensions(), QVector<quint64>{56}) << key.toStdString();
        EXPECT_EQ(ds.chunkDimensions(), QVector<quint64>{56}) << key.toStdString();
        EXPECT_EQ(ds.deflateLevel(), 1) << key.toStdString();
    }

    const auto back = restore<ImportedLaserLogFile>(files, 1);
    for (auto name :
         {ImportedLaserLogFile::laserstate, ImportedLaserLogFile::lasertime, ImportedLaserLogFile::laserx,
          ImportedLaserLogFile::lasery, ImportedLaserLogFile::laserz, ImportedLaserLogFile::laserspotshape,
          ImportedLaserLogFile::laserspotheight, ImportedLaserLogFile::laserspotwidth,
          ImportedLaserLogFile::laserslitangle, ImportedLaserLogFile::laserreprate})
        EXPECT_TRUE(arma::approx_equal(*back->laserData(name), *log->laserData(name), "absdiff", 0.0))
            << int(name);
    EXPECT_EQ(back->filePath(), log->filePath());
}

TEST_F(RecordArrays, TheFileOpensWithTheHDF5Tools)
{
    const QString h5dump = QStandardPaths::findExecutable("h5dump");
    if (h5dump.isEmpty()) GTEST_SKIP() << "h5dump is not installed";
    const auto log = Session().data()->importLaserLog(dmtest::laserLogFixture("images/run1_log.csv"));
    ASSERT_TRUE(log);
    {
        H5File file(fileName, H5File::Truncate);
        H5Group files = file.root().createGroup("Files");
        store(files, 1, *log);
    }
    QProcess dump;
    dump.start(h5dump, {"-p", "-d", "/Files/File 1_arrays/Laser Log Time", fileName});
    ASSERT_TRUE(dump.waitForFinished(10000));
    const QString out = QString::fromUtf8(dump.readAllStandardOutput());
    EXPECT_EQ(dump.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("H5T_IEEE_F64LE")) << out.toStdString();
    EXPECT_TRUE(out.contains("CHUNKED ( 56 )")) << out.toStdString();
    EXPECT_TRUE(out.contains("COMPRESSION DEFLATE { LEVEL 1 }")) << out.toStdString();
}

TEST_F(RecordArrays, AnEmptyArrayHasNoDatasetAndStaysEmpty)
{
    QHash<QString, OstrelArray> columns{
        {"laserLogTime", {1, 2, 3}}, {"LaserState", {0, 1, 0}}, {"X_um", {5, 6, 7}}, {"Z_um", OstrelArray()}};
    ImportedLaserLogFile log(1, 3, QDir("/logs/a.csv"), QDateTime::currentDateTime(), {}, 0, columns);
    H5File file(fileName, H5File::Truncate);
    H5Group files = file.root().createGroup("Files");
    store(files, 1, log);
    EXPECT_EQ(files.group("File 1_arrays").dataSetNames(),
              QStringList({"Laser Log Time", "Laser State", "Laser X"}));
    const auto back = restore<ImportedLaserLogFile>(files, 1);
    EXPECT_TRUE(arma::approx_equal(*back->laserData(ImportedLaserLogFile::laserx), OstrelArray{5, 6, 7},
                                   "absdiff", 0));
    EXPECT_TRUE(back->laserData(ImportedLaserLogFile::laserz)->is_empty());
    // No rep-rate array was stored: it stays as the JSON form left it, as long as the times were then.
    EXPECT_EQ(back->laserData(ImportedLaserLogFile::laserreprate)->n_elem, 0u);
}

TEST_F(RecordArrays, ALaserLogWithoutItsGroupKeepsEmptyArraysAndLogsOnce)
{
    H5File file(fileName, H5File::Truncate);
    H5Group files = file.root().createGroup("Files");
    H5DataSet dataset = files.writeText("File 3", "{}");
    ImportedLaserLogFile log;
    const unsigned long before = OvLog().messageCount();
    log.hdfRead(dataset, files);
    const QStringList messages = dmtest::logSince(before);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(
        QStringLiteral("%1:Could not read laser log arrays from HDF5: ").arg(kDebug)));
    EXPECT_TRUE(log.laserLogTime()->is_empty());
}

TEST_F(RecordArrays, LibsListsOfAMassSpectrometerRecordKeepTheirTypes)
{
    ImportedMassSpecFile record(1.0, 2.0, QDir("/data/libs"), QDateTime::currentDateTime(), 3, {"Ca"});
    record.setProperty("LIBSDataPaths", QVariant::fromValue(QVector<qint64>{10, 20, 1LL << 35}));
    record.setProperty("LIBSGlimraDataPaths",
                       QVariant::fromValue(QVector<QString>{"/Avantes/0", "/Avantes/1"}));
    record.setProperty("LIBSICCDDataPaths", QVariant::fromValue(QVector<QString>{}));
    record.setProperty("LIBSFileIndices", QVariant::fromValue(QVector<qint16>{1, 2, 3}));
    H5File file(fileName, H5File::Truncate);
    H5Group files = file.root().createGroup("Files");
    store(files, 1, record);
    EXPECT_EQ(
        files.group("File 1_arrays").dataSetNames(),
        QStringList({"LIBSDataPaths", "LIBSFileIndices", "LIBSGlimraDataPaths"})); // the empty list has none

    const unsigned long before = OvLog().messageCount();
    const auto back = restore<ImportedMassSpecFile>(files, 1);
    EXPECT_EQ(back->property("LIBSDataPaths").value<QVector<qint64>>(), (QVector<qint64>{10, 20, 1LL << 35}));
    EXPECT_EQ(back->property("LIBSGlimraDataPaths").value<QVector<QString>>(),
              (QVector<QString>{"/Avantes/0", "/Avantes/1"}));
    EXPECT_EQ(back->property("LIBSFileIndices").value<QVector<qint16>>(), (QVector<qint16>{1, 2, 3}));
    EXPECT_FALSE(back->hasProperty("LIBSICCDDataPaths"));
    EXPECT_EQ(OvLog().messageCount(), before);
}

// Every dataset of a record's arrays group is one chunk deflated at level 1, the LIBS lists of a
// mass-spectrometer record as well (they were written contiguous and unfiltered). Read by h5dump.
TEST_F(RecordArrays, LibsListsAreOneDeflatedChunkForTheHDF5Tools)
{
    const QString h5dump = QStandardPaths::findExecutable("h5dump");
    if (h5dump.isEmpty()) GTEST_SKIP() << "h5dump is not installed";
    ImportedMassSpecFile record(1.0, 2.0, QDir("/data/libs"), QDateTime::currentDateTime(), 3, {"Ca"});
    record.setProperty("LIBSDataPaths", QVariant::fromValue(QVector<qint64>{10, 20, 30, 40}));
    record.setProperty("LIBSGlimraDataPaths", QVariant::fromValue(QVector<QString>{"/Avantes/0", "/Avantes/1"}));
    record.setProperty("LIBSICCDDataPaths", QVariant::fromValue(QVector<QString>{"/ICCD/0"}));
    record.setProperty("LIBSFileIndices", QVariant::fromValue(QVector<qint16>{1, 2, 3}));
    {
        H5File file(fileName, H5File::Truncate);
        H5Group files = file.root().createGroup("Files");
        store(files, 1, record);
    }
    const std::pair<const char*, const char*> datasets[] = {{"LIBSDataPaths", "CHUNKED ( 4 )"},
                                                            {"LIBSGlimraDataPaths", "CHUNKED ( 2 )"},
                                                            {"LIBSICCDDataPaths", "CHUNKED ( 1 )"},
                                                            {"LIBSFileIndices", "CHUNKED ( 3 )"}};
    for (const auto& [name, chunk] : datasets) {
        SCOPED_TRACE(name);
        QProcess dump;
        dump.start(h5dump, {"-p", "-H", "-d", QStringLiteral("/Files/File 1_arrays/%1").arg(name), fileName});
        ASSERT_TRUE(dump.waitForFinished(10000));
        const QString out = QString::fromUtf8(dump.readAllStandardOutput());
        EXPECT_EQ(dump.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(chunk)) << out.toStdString();
        EXPECT_TRUE(out.contains("COMPRESSION DEFLATE { LEVEL 1 }")) << out.toStdString();
    }
}

TEST_F(RecordArrays, ValuesThatAreNoListOfTheTypeWriteNoDataset)
{
    ImportedMassSpecFile record;
    record.setProperty("LIBSFileIndices", QString("abc"));
    record.setProperty("LIBSDataPaths", QVariantList{1, "x"});
    record.setProperty("LIBSGlimraDataPaths", QVariantList{"a", "b"}); // a plain list of texts converts
    H5File file(fileName, H5File::Truncate);
    H5Group files = file.root().createGroup("Files");
    store(files, 1, record);
    EXPECT_EQ(files.group("File 1_arrays").dataSetNames(), QStringList({"LIBSGlimraDataPaths"}));
}

TEST_F(RecordArrays, AMassSpectrometerRecordWithoutListsGetsAnEmptyGroupAndReadsNothing)
{
    ImportedMassSpecFile record(1.0, 2.0, QDir("/data/plain"), QDateTime::currentDateTime(), 3, {"Ca"});
    record.setProperty("Operator", "me");
    H5File file(fileName, H5File::Truncate);
    H5Group files = file.root().createGroup("Files");
    store(files, 2, record);
    ASSERT_TRUE(files.hasGroup("File 2_arrays"));
    EXPECT_TRUE(files.group("File 2_arrays").memberNames().isEmpty());
    const unsigned long before = OvLog().messageCount();
    const auto back = restore<ImportedMassSpecFile>(files, 2);
    EXPECT_EQ(back->properties(), QVariantMap({{"Operator", "me"}}));
    EXPECT_EQ(OvLog().messageCount(), before);

    // Without the group at all nothing is read and nothing said.
    H5DataSet lone = files.writeText("File 9", "{}");
    ImportedMassSpecFile none;
    none.hdfRead(lone, files);
    EXPECT_TRUE(none.properties().isEmpty());
    EXPECT_EQ(OvLog().messageCount(), before);
}

TEST_F(RecordArrays, ASecondRecordOfTheSameNameFails)
{
    H5File file(fileName, H5File::Truncate);
    H5Group files = file.root().createGroup("Files");
    H5Group other = file.root().createGroup("Other");
    H5DataSet first = files.writeText("File 1", "{}");
    H5DataSet second = other.writeText("File 1", "{}");

    ImportedLaserLogFile log(0, 1, QDir("/logs/b.csv"), QDateTime(), {}, 0, {{"laserLogTime", {1, 2}}});
    log.hdfWrite(first, files);
    const unsigned long before = OvLog().messageCount();
    log.hdfWrite(second, files); // the arrays group of "File 1" exists already in `files`
    const QStringList messages = dmtest::logSince(before);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(
        QStringLiteral("%1:Error writing laser log arrays to HDF5: ").arg(kError)));

    ImportedMassSpecFile ms;
    EXPECT_THROW(ms.hdfWrite(second, files), std::runtime_error);
}

} // namespace
