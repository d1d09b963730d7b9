#include "importerfixture.h"

#include <QProcess>

#include <cmath>

namespace {

const QString plugin = QStringLiteral("Perkin Elmer Importer");

// A run of three scans of four masses: 87.9 and 88.2 (both nominal 88), 203.97 (204, which several
// elements have) and 5 (no element); 13 intensities, so the last one fills no scan.
struct CdfRun {
    QString dimensions = QStringLiteral("points = 13 ; scans = 3 ; groups = 4 ;");
    QString intensityDeclaration = QStringLiteral("double intensity_values(points) ;");
    QString title = QStringLiteral(":experiment_title = \"Zircon 91500\" ;");
    QString fileStamp = QStringLiteral("20190415103000+1000");
    QString experimentStamp = QStringLiteral("20190415090000-0500");
    QString scanTimes = QStringLiteral("0, 0.5, 1.0");
    QString samplingTimes = QStringLiteral("0.01, 0.02, 0.03, 0.04");
    QString masses = QStringLiteral("87.9056, 88.2, 203.97, 5");
    QString massesVariable = QStringLiteral("double group_masses(groups) ;");
    QString intensities = QStringLiteral("1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13");

    QString cdl() const
    {
        QString data = QStringLiteral("intensity_values = %1 ;\nmass_values = %1 ;\nscan_acquisition_time = %2 ;\n")
                           .arg(intensities, scanTimes);
        if (!samplingTimes.isEmpty())
            data += QStringLiteral("group_sampling_times = %1 ;\n").arg(samplingTimes);
        if (!masses.isEmpty() && !massesVariable.isEmpty())
            data += QStringLiteral("group_masses = %1 ;\n").arg(masses);
        return QStringLiteral("netcdf run {\ndimensions:\n%1\nvariables:\n%2\ndouble mass_values(points) ;\n"
                              "double scan_acquisition_time(scans) ;\ndouble group_sampling_times(groups) ;\n%3\n"
                              "%4\n:netcdf_file_date_time_stamp = \"%5\" ;\n:experiment_date_time_stamp = \"%6\" ;\n"
                              ":actual_run_time_length = 120.5 ;\n:test_scan_time = 0.25 ;\ndata:\n%7}\n")
            .arg(dimensions, intensityDeclaration, massesVariable, title, fileStamp, experimentStamp, data);
    }
};

} // namespace

class PENetCDFTest : public ImporterFixture
{
protected:
    void SetUp() override
    {
        ImporterFixture::SetUp();
        QSettings settings;
        settings.remove(QStringLiteral("PETimeStampOption"));
        settings.remove(QStringLiteral("PEUseTestScanTime"));
    }

    // The run written by ncgen as a classic ("nc3") or netCDF-4 ("nc4") file.
    QString write(const CdfRun& run, const QString& kind = QStringLiteral("nc3"), const QString& name = QStringLiteral("run.nc"))
    {
        const QString cdl = m_dir.filePath(QStringLiteral("run.cdl"));
        writeBytes(cdl, run.cdl().toUtf8());
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        QProcess ncgen;
        ncgen.start(QStringLiteral("ncgen"), {QStringLiteral("-k"), kind, QStringLiteral("-o"), path, cdl});
        EXPECT_TRUE(ncgen.waitForFinished(30000));
        EXPECT_EQ(ncgen.exitCode(), 0) << ncgen.readAllStandardError().toStdString() << run.cdl().toStdString();
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(PENetCDFTest, ImportsOneSampleWithAChannelPerMass)
{
    for (const QString& kind : {QStringLiteral("nc3"), QStringLiteral("nc4")}) {
        SCOPED_TRACE(kind.toStdString());
        SetUp();
        const QString file = write(CdfRun(), kind);
        EXPECT_TRUE(importer(plugin, file)->correctFormat());
        const ImportRun run = import(plugin, file);
        EXPECT_EQ(run.finished, 1);
        EXPECT_FALSE(run.failed);
        EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.tasks.isEmpty());
        EXPECT_EQ(run.messages, QStringList{QStringLiteral("Finished loading data")});
        EXPECT_EQ(run.progress, QList<double>{100.0});

        // 10:30:00 less the run length of 120.5 s, local time (the offset +1000 is not applied).
        const double start = localSeconds(2019, 4, 15, 10, 27, 59, 500);
        const std::vector<double> t = times("Sr88");
        ASSERT_EQ(t.size(), 4u);
        EXPECT_DOUBLE_EQ(t[0], start);
        EXPECT_DOUBLE_EQ(t[1], start + 0.5);
        EXPECT_DOUBLE_EQ(t[2], start + 1.0);
        EXPECT_NEAR(t[3], start + 1.001, 1e-9);

        // Scan s, mass m is intensity s × 4 + m; the 13th fills no scan.
        const std::pair<const char*, std::vector<double>> channels[] = {
            {"Sr88", {1, 5, 9}}, {"Sr88a", {2, 6, 10}}, {"Pb204", {3, 7, 11}}, {"Mass5", {4, 8, 12}}};
        double dwell = 10.0;
        for (const auto& [name, expected] : channels) {
            SCOPED_TRACE(name);
            const std::vector<double> v = values(QLatin1String(name));
            ASSERT_EQ(v.size(), 4u);
            EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 3), expected);
            EXPECT_TRUE(std::isnan(v[3]));
            EXPECT_NEAR(channel(QLatin1String(name))->property("Dwell Time (ms)").toDouble(), dwell, 1e-4);
            dwell += 10.0;
        }

        const auto record = onlyFile();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->listOfIsotopes(), (QStringList{"Sr88", "Sr88a", "Pb204", "Mass5"}));
        EXPECT_EQ(record->listOfSamples(), QStringList{QStringLiteral("Zircon 91500")});
        EXPECT_EQ(record->numberOfDataPoints(), 4);
        EXPECT_EQ(record->machineName(), QStringLiteral("Perkin Elmer (NetCDF)"));
        EXPECT_EQ(record->endDateTime().toMSecsSinceEpoch(), qint64((start + 1.001) * 1000.0));
        const auto samples = data()->samplesMetaDataList();
        ASSERT_EQ(samples.size(), 1);
        EXPECT_EQ(samples[0]->startDateTime(), QDateTime(QDate(2019, 4, 15), QTime(10, 27, 59, 500)));
    }
}

TEST_F(PENetCDFTest, SettingsChooseTheTimeStampAndTheTimeAxis)
{
    // The experiment's stamp 09:00:00-0500 less 120.5 s; scans 0.25 s apart from the start.
    SetUp();
    set("PETimeStampOption", QStringLiteral("Experiment Start timestamp"));
    ASSERT_FALSE(import(plugin, write(CdfRun())).failed);
    EXPECT_DOUBLE_EQ(times("Mass5")[0], localSeconds(2019, 4, 15, 8, 57, 59, 500));

    SetUp();
    set("PEUseTestScanTime", true);
    CdfRun five;
    five.dimensions = QStringLiteral("points = 20 ; scans = 5 ; groups = 4 ;");
    five.intensities = QStringLiteral("1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20");
    five.scanTimes = QStringLiteral("0, 9, 19, 29, 39");
    ASSERT_FALSE(import(plugin, write(five)).failed);
    const double start = localSeconds(2019, 4, 15, 10, 27, 59, 500);
    const std::vector<double> t = times("Sr88");
    ASSERT_EQ(t.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(t[size_t(i)], start + 0.25 * i);
    EXPECT_NEAR(t[5], start + 1.001, 1e-9);

    SetUp();
    set("importMachineName", QStringLiteral("Lab ICP"));
    ASSERT_FALSE(import(plugin, write(CdfRun())).failed);
    EXPECT_EQ(onlyFile()->machineName(), QStringLiteral("Lab ICP"));
}

TEST_F(PENetCDFTest, NominalMassesNameTheChannels)
{
    // 206.5 rounds away from zero to 207, 206.4999 to 206; three masses at 88 give Sr88, Sr88a, Sr88b;
    // 238 is U238.
    CdfRun run;
    run.dimensions = QStringLiteral("points = 6 ; scans = 1 ; groups = 6 ;");
    run.intensities = QStringLiteral("1, 2, 3, 4, 5, 6");
    run.scanTimes = QStringLiteral("0");
    run.samplingTimes = QStringLiteral("0.01, 0.01, 0.01, 0.01, 0.01, 0.01");
    run.masses = QStringLiteral("206.5, 206.4999, 88, 88.1, 87.6, 238.05");
    ASSERT_FALSE(import(plugin, write(run)).failed);
    EXPECT_EQ(onlyFile()->listOfIsotopes(), (QStringList{"Pb207", "Pb206", "Sr88", "Sr88a", "Sr88b", "U238"}));
}

TEST_F(PENetCDFTest, BadFilesAreRefusedWithOneErrorAndNothingKept)
{
    const auto changed = [](const std::function<void(CdfRun&)>& change) {
        CdfRun r;
        change(r);
        return r;
    };
    struct Case {
        const char* name;
        CdfRun run;
        const char* error; // the start of the error entry
    };
    const Case cases[] = {
        {"no title", changed([](CdfRun& r) { r.title.clear(); }), "The NetCDF importer could not import the file"},
        {"no masses variable", changed([](CdfRun& r) { r.massesVariable.clear(); }), "The NetCDF importer could not import the file"},
        {"stamp without offset", changed([](CdfRun& r) { r.fileStamp = QStringLiteral("20190415103000"); }),
         "The NetCDF importer could not import the file"},
        {"stamp no date", changed([](CdfRun& r) { r.fileStamp = QStringLiteral("2019-04-15"); }),
         "The NetCDF importer could not import the file"},
        {"no masses", changed([](CdfRun& r) {
             r.dimensions = QStringLiteral("points = 13 ; scans = 3 ; groups = UNLIMITED ;");
             r.masses.clear();
             r.samplingTimes.clear();
         }),
         "The NetCDF importer could not import the file"},
        {"scan times short", changed([](CdfRun& r) {
             r.dimensions = QStringLiteral("points = 13 ; scans = 2 ; groups = 4 ;");
             r.scanTimes = QStringLiteral("0, 0.5");
         }),
         "The NetCDF importer could not import the file"},
        {"three dimensions", changed([](CdfRun& r) {
             r.dimensions = QStringLiteral("points = 13 ; scans = 3 ; groups = 4 ; a = 1 ; b = 1 ;");
             r.intensityDeclaration = QStringLiteral("double intensity_values(points, a, b) ;");
         }),
         "The NetCDF importer could not import the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const ImportRun run = import(plugin, write(c.run));
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.problems().first().startsWith(QLatin1String(c.error))) << run.problems().first().toStdString();
        expectNothingRegistered();
    }

    // An option of no known name: its own error, then the empty stamp's.
    SetUp();
    set("PETimeStampOption", QStringLiteral("netcdf file timestamp"));
    const ImportRun option = import(plugin, write(CdfRun()));
    EXPECT_EQ(option.finished, 1);
    EXPECT_TRUE(option.failed);
    ASSERT_EQ(option.problems().size(), 2);
    EXPECT_EQ(option.problems().first(),
              QStringLiteral("The NetCDF importer could not interpret the timestamp option \"netcdf file timestamp\""));
    expectNothingRegistered();

    // Not a NetCDF file, or none at all: the library's error alone.
    for (const QByteArray& bytes : {fileBytes(fixture(QStringLiteral("attom/run1.csv"))), QByteArray()}) {
        SetUp();
        const QString path = m_dir.filePath(QStringLiteral("other.nc"));
        writeBytes(path, bytes);
        const ImportRun run = import(plugin, path);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        EXPECT_EQ(run.problems().size(), 1);
        expectNothingRegistered();
    }

    // Fewer dwell times than masses: imported without them, with a warning.
    SetUp();
    CdfRun fewer;
    fewer.dimensions = QStringLiteral("points = 13 ; scans = 3 ; groups = 4 ; sampling = 2 ;");
    fewer.samplingTimes = QStringLiteral("0.01, 0.02");
    QString cdl = fewer.cdl();
    cdl.replace(QStringLiteral("group_sampling_times(groups)"), QStringLiteral("group_sampling_times(sampling)"));
    const QString cdlPath = m_dir.filePath(QStringLiteral("fewer.cdl"));
    writeBytes(cdlPath, cdl.toUtf8());
    const QString fewerPath = m_dir.filePath(QStringLiteral("fewer.nc"));
    QProcess ncgen;
    ncgen.start(QStringLiteral("ncgen"), {QStringLiteral("-o"), fewerPath, cdlPath});
    ASSERT_TRUE(ncgen.waitForFinished(30000));
    const ImportRun run = import(plugin, fewerPath);
    EXPECT_FALSE(run.failed);
    ASSERT_EQ(run.problems().size(), 1);
    EXPECT_TRUE(run.problems().first().contains(QLatin1String("2 dwell times for 4 masses")));
    EXPECT_FALSE(channel(QStringLiteral("Sr88"))->property("Dwell Time (ms)").isValid());
}

TEST_F(PENetCDFTest, FormatTestWantsTheExtensionAndTheTitle)
{
    const QString file = write(CdfRun());
    const std::pair<const char*, bool> names[] = {{"RUN1.NC", true}, {"run1.Cdf", true}, {"run1.nc4", false}, {"run1.csv", false}};
    for (const auto& [name, accepted] : names) {
        const QString copy = m_dir.filePath(QLatin1String(name));
        ASSERT_TRUE(QFile::copy(file, copy));
        EXPECT_EQ(importer(plugin, copy)->correctFormat(), accepted) << name;
    }
    CdfRun untitled;
    untitled.title.clear();
    EXPECT_FALSE(importer(plugin, write(untitled, QStringLiteral("nc4"), QStringLiteral("untitled.nc")))->correctFormat());
    const QString text = m_dir.filePath(QStringLiteral("text.nc"));
    writeBytes(text, "CDF is not enough\n");
    EXPECT_FALSE(importer(plugin, text)->correctFormat());
    EXPECT_FALSE(importer(plugin, m_dir.filePath(QStringLiteral("missing.nc")))->correctFormat());
    EXPECT_FALSE(importer(plugin, QString())->correctFormat());
}

TEST_F(PENetCDFTest, HeadersClaimingMoreThanTheFileHoldsAreRefusedBeforeTheLibraryOpensThem)
{
    // Classic headers of 86 bytes whose counts once made the library try to allocate gigabytes.
    const auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xff);
        return b;
    };
    const QByteArray absent = be32(0) + be32(0);
    const struct
    {
        const char* name;
        QByteArray header;
        const char* claim;
    } cases[] = {
        {"dimensions", be32(0x0A) + be32(0x7ffffff0), "claims 2147483632 dimensions"},
        {"attribute values", absent + be32(0x0C) + be32(1) + be32(1) + QByteArray("a\0\0\0", 4) + be32(6) + be32(0x10000000),
         "claims 268435456 attribute values"},
        {"variables", absent + absent + be32(0x0B) + be32(0x40000000), "claims 1073741824 variables"},
        {"name", be32(0x0A) + be32(1) + be32(0xfffffff0), "claims 4294967280 name characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        QByteArray bytes = QByteArray("CDF\x01", 4) + be32(0) + c.header;
        bytes += QByteArray(86 - bytes.size(), '\0');
        const QString path = m_dir.filePath(QStringLiteral("hostile.nc"));
        writeBytes(path, bytes);
        EXPECT_FALSE(importer(plugin, path)->correctFormat());
        const ImportRun run = import(plugin, path);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        ASSERT_EQ(run.problems().size(), 1);
        EXPECT_TRUE(run.problems().first().startsWith(
            QStringLiteral("The NetCDF importer could not import the file \"%1\" because its header ").arg(path)))
            << run.problems().first().toStdString();
        EXPECT_TRUE(run.problems().first().contains(QLatin1String(c.claim))) << run.problems().first().toStdString();
        expectNothingRegistered();
    }
    // A sound file cut inside its header.
    SetUp();
    const QString whole = write(CdfRun());
    const QString cut = m_dir.filePath(QStringLiteral("cut.nc"));
    writeBytes(cut, fileBytes(whole).left(60));
    EXPECT_FALSE(importer(plugin, cut)->correctFormat());
    const ImportRun run = import(plugin, cut);
    EXPECT_TRUE(run.failed);
    ASSERT_EQ(run.problems().size(), 1);
    EXPECT_TRUE(run.problems().first().contains(cut)) << run.problems().first().toStdString();
    expectNothingRegistered();
}

TEST_F(PENetCDFTest, ARunLengthThatIsNoNumberIsRefused)
{
    // Read as 0 it would move the start time by the run length without a word.
    for (const char* kind : {"nc3", "nc4"}) {
        SCOPED_TRACE(kind);
        SetUp();
        CdfRun r;
        QString cdl = r.cdl();
        const QString cdlPath = m_dir.filePath(QStringLiteral("text.cdl"));
        cdl.replace(QStringLiteral(":actual_run_time_length = 120.5 ;"), QStringLiteral(":actual_run_time_length = \"120.5\" ;"));
        writeBytes(cdlPath, cdl.toUtf8());
        const QString path = m_dir.filePath(QStringLiteral("text.nc"));
        QFile::remove(path);
        QProcess ncgen;
        ncgen.start(QStringLiteral("ncgen"), {QStringLiteral("-k"), QLatin1String(kind), QStringLiteral("-o"), path, cdlPath});
        ASSERT_TRUE(ncgen.waitForFinished(30000));
        ASSERT_EQ(ncgen.exitCode(), 0);
        const ImportRun run = import(plugin, path);
        EXPECT_TRUE(run.failed);
        EXPECT_EQ(run.problems(),
                  QStringList{QStringLiteral("The NetCDF importer could not import the file \"%1\": The attribute "
                                             "actual_run_time_length does not hold one number.")
                                  .arg(path)});
        expectNothingRegistered();
    }
}
