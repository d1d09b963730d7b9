// The icpTOF importer through the plug-in manager, on files that h5py writes in both data layouts:
// channel names, counts per second bit for bit, segment times, scans with their gaps and laser log,
// and files that cannot be imported.

#include "importerfixture.h"

#include "datamanager/importedlaserlogfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <cstring>

namespace {

const QString kPlugin = QStringLiteral("ICPTOFImporter");

std::vector<double> readDoubles(const QString& path)
{
    const QByteArray bytes = fileBytes(path);
    std::vector<double> v(size_t(bytes.size()) / sizeof(double));
    if (!v.empty()) std::memcpy(v.data(), bytes.constData(), v.size() * sizeof(double));
    return v;
}

// Equal bit for bit (NaN equals NaN).
::testing::AssertionResult sameValues(const std::vector<double>& got, const std::vector<double>& want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
    for (size_t i = 0; i < got.size(); ++i) {
        const bool bothNan = std::isnan(got[i]) && std::isnan(want[i]);
        if (!bothNan && std::memcmp(&got[i], &want[i], sizeof(double)) != 0)
            return ::testing::AssertionFailure() << "element " << i << ": " << got[i] << " and " << want[i];
    }
    return ::testing::AssertionSuccess();
}

} // namespace

class ICPTOFImporterTest : public ImporterFixture
{
protected:
    void SetUp() override
    {
        ImporterFixture::SetUp();
        QSettings().remove(QStringLiteral("icpTOF"));
        qunsetenv("OSTREL_ICPTOF_MEMORY_LIMIT");
    }

    // A file described by the JSON object (see write_icptof.py), named name in the test's folder.
    QString make(const QString& name, QJsonObject description)
    {
        const QString path = m_dir.filePath(name);
        description.insert(QStringLiteral("path"), path);
        const QString described = path + QStringLiteral(".json");
        EXPECT_TRUE(writeBytes(described, QJsonDocument(description).toJson(QJsonDocument::Compact)));
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {ostreltest::sourceDir() + QStringLiteral("/tests/importers/importer_h5_tof/write_icptof.py"),
                 described});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    }

    // A copy of the file whose peak data claim `first` writes: the first dimension in the dataspace
    // message (type 1) of their version-1 header, 8 bytes after the message's own 8, is overwritten.
    QString withFirstDimension(const QString& source, const QString& name, quint64 first)
    {
        const QString path = m_dir.filePath(name);
        QFile::copy(source, path);
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import h5py, struct, sys\n"
                                "with h5py.File(sys.argv[1],'r') as f: o=h5py.h5o.get_info(f['PeakData/PeakData'].id).addr+16\n"
                                "b=bytearray(open(sys.argv[1],'rb').read())\n"
                                "while struct.unpack('<H',b[o:o+2])[0]!=1: o+=8+struct.unpack('<H',b[o+2:o+4])[0]\n"
                                "b[o+16:o+24]=struct.pack('<Q',int(sys.argv[2]))\n"
                                "open(sys.argv[1],'wb').write(b)\n"),
                 path, QString::number(first)});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    }

    static QStringList labelsOf(const QString& path)
    {
        auto imp = importer(kPlugin, path);
        QStringList labels;
        QMetaObject::invokeMethod(imp.get(), "readLabels", Qt::DirectConnection);
        QMetaObject::invokeMethod(imp.get(), "allLabels", Qt::DirectConnection,
                                  Q_RETURN_ARG(QStringList, labels));
        return labels;
    }

    static QJsonArray array(std::initializer_list<QJsonValue> values) { return QJsonArray(values); }

    QTemporaryDir m_dir;
};

// The six rules of channel names, first match wins; labels no rule takes are kept with a notice.
TEST_F(ICPTOFImporterTest, LabelsBecomeChannelNamesByTheSixRules)
{
    const QString long64 = QStringLiteral("[1X]") + QString(70, QLatin1Char('a'));
    const struct
    {
        const char* label;
        QString name;
        bool notice;
    } cases[] = {
        {"[24Mg]+", QStringLiteral("Mg24"), false},      {"[24Mg]++", QStringLiteral("Mg24++"), false},
        {"[138Ba]++", QStringLiteral("Ba138++"), false}, {"ArH+", QStringLiteral("ArH"), false},
        {"Ar2+", QStringLiteral("Ar2+"), false},         {"BKG", QStringLiteral("BKG"), false},
        {"xxBKGyy", QStringLiteral("BKG_a"), false},     {"bkg", QStringLiteral("bkg"), true},
        {"[40Ar2]+", QStringLiteral("[40Ar2]+"), true},  {"[35Cl16O]+", QStringLiteral("[35Cl16O]+"), true},
        {"[56Fe]+", QStringLiteral("Fe56"), false},      {"[208Pb]+", QStringLiteral("Pb208"), false},
    };
    QJsonArray labels;
    QStringList expected;
    int notices = 0;
    for (const auto& c : cases) {
        labels << QLatin1String(c.label);
        expected << c.name;
        notices += c.notice ? 1 : 0;
    }
    // A label longer than the table's 63 characters is cut; it matches no rule.
    labels << long64;
    expected << long64.left(63);
    ++notices;
    const QString path = make(QStringLiteral("labels.h5"), {{"labels", labels}});
    const unsigned long before = OvLog().messageCount();
    EXPECT_EQ(labelsOf(path), expected);
    int infos = 0;
    for (unsigned long i = before; i < OvLog().messageCount(); ++i)
        if (OvLog().entryAt(i)->message().startsWith(QLatin1String("Could not clean up the channel")))
            ++infos;
    EXPECT_EQ(infos, notices);
}

// Three background peaks all clean up to "BKG": each stays a channel of its own, with the values of its
// own peak (the file writer's numbers per peak index), named BKG, BKG_a and BKG_b, and the import says
// which were renamed.
TEST_F(ICPTOFImporterTest, BackgroundPeaksWithOneNameAreEachAChannel)
{
    const QString path = make(QStringLiteral("bkg.h5"),
                              {{"optimized", 1},
                               {"labels", array({QStringLiteral("BKG"), QStringLiteral("[56Fe]+"),
                                                 QStringLiteral("BKG"), QStringLiteral("xBKGx")})}});
    EXPECT_EQ(labelsOf(path), (QStringList{QStringLiteral("BKG"), QStringLiteral("Fe56"), QStringLiteral("BKG_a"),
                                           QStringLiteral("BKG_b")}));
    const ImportRun run = import(kPlugin, path);
    ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    QStringList names = inputNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("BKG"), QStringLiteral("BKG_a"), QStringLiteral("BKG_b"),
                                  QStringLiteral("Fe56")}));
    const struct
    {
        const char* channel;
        int peak;
    } peaks[] = {{"BKG", 0}, {"Fe56", 1}, {"BKG_a", 2}, {"BKG_b", 3}};
    for (const auto& p : peaks) {
        std::vector<double> want = readDoubles(path + QStringLiteral(".c%1.f64").arg(p.peak));
        want.push_back(std::nan(""));
        EXPECT_TRUE(sameValues(values(QString::fromLatin1(p.channel)), want)) << p.channel;
    }
    const QString said = run.problems().join('\n');
    EXPECT_TRUE(said.contains(QStringLiteral("Renaming the second found to \"BKG_a\""))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Renaming the second found to \"BKG_b\""))) << said.toStdString();
}

TEST_F(ICPTOFImporterTest, RecognisesOnlyIcpTofFilesEndingInLowerCaseH5)
{
    const QString good = make(QStringLiteral("run.h5"), {});
    const QString upper = m_dir.filePath(QStringLiteral("run.H5"));
    ASSERT_TRUE(QFile::copy(good, upper));
    const QString noTable =
        make(QStringLiteral("notable.h5"), {{"omit", array({QStringLiteral("PeakTable")})}});
    const QString text = m_dir.filePath(QStringLiteral("text.h5"));
    ASSERT_TRUE(writeBytes(text, "not an HDF5 file\n"));
    const struct
    {
        QString path;
        bool accepted;
    } cases[] = {{good, true}, {upper, false}, {noTable, false}, {text, false}};
    const unsigned long before = OvLog().messageCount();
    for (const auto& c : cases)
        EXPECT_EQ(importer(kPlugin, c.path)->correctFormat(), c.accepted) << c.path.toStdString();
    EXPECT_EQ(OvLog().messageCount(), before);
}

// Optimized layout: counts per second as float32 arithmetic gives them (numpy), one sample named
// after the file's sample name, the buffer times from the log's whole second, one trailing gap.
TEST_F(ICPTOFImporterTest, OptimizedLayoutGivesCountsPerSecondBitForBit)
{
    const QString path =
        make(QStringLiteral("opt.h5"),
             {{"optimized", 1}, {"chunked", true}, {"Sample name", QStringLiteral("Zircon\u00e9")}});
    const ImportRun run = import(kPlugin, path);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    EXPECT_EQ(run.tasks, QStringList{QStringLiteral("icpTOF Importer")});
    EXPECT_EQ(inputNames().size(), 3);
    const QStringList names{QStringLiteral("Fe56"), QStringLiteral("Cu63"), QStringLiteral("Pb208")};
    // 132 000 000 005 000 000 ticks: 1 555 526 400 s (the half second dropped), buffers 0.5 s apart.
    std::vector<double> t = readDoubles(path + ".t.f64");
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t.front(), 1555526400.0);
    t.push_back(t.back() + 1e-6);
    for (int i = 0; i < names.size(); ++i) {
        std::vector<double> want = readDoubles(path + QStringLiteral(".c%1.f64").arg(i));
        want.push_back(std::nan(""));
        EXPECT_TRUE(sameValues(values(names.at(i)), want)) << names.at(i).toStdString();
        EXPECT_TRUE(sameValues(times(names.at(i)), t));
    }
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->listOfIsotopes(), names);
    EXPECT_EQ(file->machineName(), QStringLiteral("icpTOF"));
    const auto samples = data()->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 1);
    EXPECT_EQ(samples.first()->sampleName(), QStringLiteral("Zircon\u00e9"));
    EXPECT_TRUE(run.information().contains(QStringLiteral("Loaded 1 sample from file \"%1\"").arg(path)));
}

// The stored choice, and raw areas when counts per second are switched off.
TEST_F(ICPTOFImporterTest, ChosenChannelsAndRawAreas)
{
    const QString path = make(QStringLiteral("raw.h5"), {{"cps", false}});
    set("icpTOF/Channels", QStringList{QStringLiteral("Pb208"), QStringLiteral("Fe56")});
    set("icpTOF/ConvertToCPS", false);
    const ImportRun run = import(kPlugin, path);
    EXPECT_FALSE(run.failed);
    QStringList names = inputNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Fe56"), QStringLiteral("Pb208")}));
    std::vector<double> want = readDoubles(path + ".c2.f64");
    want.push_back(std::nan(""));
    EXPECT_TRUE(sameValues(values(QStringLiteral("Pb208")), want));
    // The sample takes the file's base name when the file names no sample.
    ASSERT_EQ(data()->samplesMetaDataList().size(), 1);
    EXPECT_EQ(data()->samplesMetaDataList().first()->sampleName(), QStringLiteral("raw"));

    // "Import more channels": the same file again adds the channel to its record, nothing else.
    set("icpTOF/Channels", QStringList{QStringLiteral("Cu63")});
    const ImportRun more = import(kPlugin, path);
    EXPECT_FALSE(more.failed) << more.problems().join('\n').toStdString();
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->listOfIsotopes(),
              (QStringList{QStringLiteral("Pb208"), QStringLiteral("Fe56"), QStringLiteral("Cu63")}));
    EXPECT_EQ(data()->samplesMetaDataList().size(), 1);
    EXPECT_EQ(inputNames().size(), 3);
}

// Unoptimized layout with three segments a buffer: each buffer's time spread by the segment tick
// (TofPeriod × 1e-9 × NbrWaveforms); the never-written last buffer (time equal to the first) goes.
TEST_F(ICPTOFImporterTest, SegmentsAreSpreadAndUnwrittenBuffersRemoved)
{
    const QString path = make(QStringLiteral("seg.h5"), {{"shape", array({1, 3, 3, 2})},
                                                         {"labels", array({"[7Li]+", "[11B]+"})},
                                                         {"bufTimes", array({0.0, 1.0, 0.0})},
                                                         {"chunked", true}});
    const ImportRun run = import(kPlugin, path);
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    std::vector<double> t = readDoubles(path + ".t.f64");
    ASSERT_EQ(t.size(), 9u);
    // t0, t0 + τ, t0 + 2τ, t0 + 1, … then t0 three times: the three last points are left out.
    const double tau = 46000 * 1e-9 * 4;
    EXPECT_EQ(t[1], t[0] + tau);
    EXPECT_EQ(t[5], t[0] + 1 + 2 * tau);
    t.resize(6);
    t.push_back(t.back() + 1e-6);
    EXPECT_TRUE(sameValues(times(QStringLiteral("Li7")), t));
    std::vector<double> want = readDoubles(path + ".c1.f64");
    want.resize(6);
    want.push_back(std::nan(""));
    EXPECT_TRUE(sameValues(values(QStringLiteral("B11")), want));
}

// Scans: records flagged reference, none, background, none; a gap point after each scan; the points
// recorded with the laser off left out; laser-log samples named from the image attributes.
TEST_F(ICPTOFImporterTest, ScansGiveSamplesGapsAndALaserLog)
{
    // Eight points: scans of two points at 0, 2, 4 and 6; the laser is off at point 5.
    QJsonArray spots;
    for (int j = 0; j < 8; ++j)
        spots << array({j == 5 ? 0 : 1, 10.0 * j, 20.0 * j, 0, 0, 0});
    const QJsonObject image{{"SampleName", "Unknown"}, {"ReferenceSampleName0", "NIST610"},
                            {"SpotSizeX", 25.0},       {"SpotSizeY", 5.0},
                            {"SpotShape", "CIRCLE"},   {"Frequency", 20.0},
                            {"Scanspeed", 10.0},       {"SpotRotation (Degrees)", 30.0}};
    const QString path = make(QStringLiteral("scan.h5"),
                              {{"shape", array({1, 8, 1, 1})},
                               {"labels", array({"[27Al]+"})},
                               {"optimized", 1},
                               {"scans", array({array({0, 1, 0, 0, 2, 0}), array({1, 0, 0, 2, 2, 0}),
                                                array({2, 0, 1, 4, 2, 0}), array({3, 0, 0, 6, 2, 0})})},
                               {"spots", spots},
                               {"imageAttrs", image}});
    const ImportRun run = import(kPlugin, path);
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    const std::vector<double> t = readDoubles(path + ".t.f64");
    const std::vector<double> v = readDoubles(path + ".c0.f64");
    ASSERT_EQ(t.size(), 8u);
    const double nan = std::nan("");
    // a0 a1 gap a2 a3 gap a4 (a5 off) gap a6 a7 gap
    const std::vector<double> wantT{t[0], t[1],        t[1] + 1e-6, t[2], t[3],       t[3] + 1e-6,
                                    t[4], t[5] + 1e-6, t[6],        t[7], t[7] + 1e-6};
    const std::vector<double> wantV{v[0], v[1], nan, v[2], v[3], nan, v[4], nan, v[6], v[7], nan};
    EXPECT_TRUE(sameValues(times(QStringLiteral("Al27")), wantT));
    EXPECT_TRUE(sameValues(values(QStringLiteral("Al27")), wantV));

    QStringList sampleNames;
    for (const auto& s : data()->samplesMetaDataList())
        sampleNames << s->sampleName();
    EXPECT_EQ(sampleNames, (QStringList{QStringLiteral("Reference 0"), QStringLiteral("Sample 1"),
                                        QStringLiteral("Background 2"), QStringLiteral("Sample 3")}));
    const auto lasers = data()->laserLogSamples();
    ASSERT_EQ(lasers.size(), 4);
    QStringList laserNames;
    for (const auto& l : lasers)
        laserNames << l->sampleName();
    EXPECT_EQ(laserNames, (QStringList{QStringLiteral("NIST610"), QStringLiteral("Unknown"),
                                       QStringLiteral("Background"), QStringLiteral("Unknown")}));
    EXPECT_EQ(lasers[1]->startX(), 20.0);
    EXPECT_EQ(lasers[1]->endY(), 60.0);
    EXPECT_EQ(lasers[1]->angle(), 30.0);
    EXPECT_EQ(lasers[1]->startTimestamp(), t[2]);
    EXPECT_EQ(lasers[1]->endTimestamp(), t[3]);
    const auto logs = data()->importedLaserLogFiles();
    ASSERT_EQ(logs.size(), 1);
    // Seven laser-on records of eight; the spot height is twice "SpotSizeX".
    EXPECT_EQ(logs.first()->laserLogTime()->n_elem, 7u);
    EXPECT_EQ((*logs.first()->laserData(ImportedLaserLogFile::laserspotheight))[0], 50.0);
    EXPECT_EQ((*logs.first()->laserData(ImportedLaserLogFile::laserspotshape))[0], 0.0);
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->listOfSamples(), laserNames);
    EXPECT_TRUE(run.information().contains(QStringLiteral("Loaded 4 scans from file \"%1\"").arg(path)));
}

// Fewer buffer times than points: the points without a time are left out with a warning, never
// placed at 1970. NaN and negative areas are kept as they are.
TEST_F(ICPTOFImporterTest, ShortBufferTimesDropPointsAndOddAreasStay)
{
    const QString path = make(QStringLiteral("short.h5"), {{"optimized", 1},
                                                           {"bufTimes", array({0.0, 0.5, 1.0, 1.5})},
                                                           {"bufShape", array({1, 4})},
                                                           {"nan", array({array({0, 1, 0, 0})})}});
    const ImportRun run = import(kPlugin, path);
    EXPECT_FALSE(run.failed);
    ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
    EXPECT_TRUE(run.problems().first().contains(QLatin1String("times for only 4 of them")))
        << run.problems().first().toStdString();
    std::vector<double> want = readDoubles(path + ".c0.f64");
    ASSERT_EQ(want.size(), 6u);
    EXPECT_TRUE(std::isnan(want[1]));
    EXPECT_LT(want[0], 0.0);
    want.resize(4);
    want.push_back(std::nan(""));
    EXPECT_TRUE(sameValues(values(QStringLiteral("Fe56")), want));
    for (double x : times(QStringLiteral("Fe56")))
        EXPECT_GT(x, 1.5e9);
}

// Files that cannot be imported: one error naming the file and the reason, the session unchanged, one
// finished().
TEST_F(ICPTOFImporterTest, BadFilesGiveOneErrorAndLeaveTheSessionAsItWas)
{
    const QString good = make(QStringLiteral("good.h5"), {{"optimized", 1}, {"chunked", true}});
    const QString truncated = m_dir.filePath(QStringLiteral("truncated.h5"));
    ASSERT_TRUE(writeBytes(truncated, fileBytes(good).left(int(fileBytes(good).size() / 2))));
    const QString text = m_dir.filePath(QStringLiteral("text.h5"));
    ASSERT_TRUE(writeBytes(text, QByteArray(4096, 'x')));
    const struct
    {
        QString path;
        const char* reason;
    } cases[] = {
        {text, "not an HDF5 file"},
        {truncated, ""},
        {make(QStringLiteral("nodata.h5"), {{"omit", array({QStringLiteral("PeakData")})}}), "peak"},
        {make(QStringLiteral("notable.h5"), {{"omit", array({QStringLiteral("PeakTable")})}}), "peak table"},
        {make(QStringLiteral("notiming.h5"), {{"omit", array({QStringLiteral("TimingData")})}}),
         "buffer times"},
        {make(QStringLiteral("nobuf.h5"), {{"omit", array({QStringLiteral("BufTimes")})}}), "buffer times"},
        {make(QStringLiteral("disagree.h5"), {{"shape", array({2, 3, 1, 4})}}), "peak table 3"},
        {make(QStringLiteral("badtable.h5"), {{"badTable", true}}), "\"label\""},
        {make(QStringLiteral("segopt.h5"), {{"optimized", 1}, {"shape", array({1, 2, 2, 3})}}), "segments"},
        // (2^62 + 1) × 3 × 1 × 3 wraps around 2^64 to a few values: the loops once wrote past them.
        {withFirstDimension(good, QStringLiteral("wrapped.h5"), (quint64(1) << 62) + 1),
         "its peak data claim 4611686018427387905 × 3 × 1 × 3 values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ImportRun run = import(kPlugin, c.path, false);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        // A file refused gives its error alone: a file without timing data does not also warn that
        // counts per second lack their attributes.
        const QStringList errors = run.logOf(LogEntry::Error);
        ASSERT_EQ(errors.size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(errors.first().startsWith(QStringLiteral("There was a problem reading %1.").arg(c.path)));
        EXPECT_TRUE(errors.first().contains(QString::fromUtf8(c.reason))) << errors.first().toStdString();
        EXPECT_EQ(run.progress.last(), 100.0);
        EXPECT_EQ(run.messages.last(), QStringLiteral("Error loading data"));
        expectNothingRegistered();
    }
}

// A channel choice larger than memory allows is refused before anything is allocated, saying how many
// channels fit.
TEST_F(ICPTOFImporterTest, TooManyChannelsForMemoryAreRefusedWithHowManyFit)
{
    const QString path = make(QStringLiteral("big.h5"), {{"optimized", 1}});
    // Six points cost 96 bytes a channel: 200 bytes hold two of the three.
    qputenv("OSTREL_ICPTOF_MEMORY_LIMIT", "200");
    const ImportRun run = import(kPlugin, path);
    qunsetenv("OSTREL_ICPTOF_MEMORY_LIMIT");
    expectOneProblem(run, QStringLiteral("There was a problem reading %1.").arg(path));
    EXPECT_TRUE(run.problems().first().contains(QLatin1String("at most 2 channels fit")))
        << run.problems().first().toStdString();
    expectNothingRegistered();
}

// 200,000 peaks: the names are read at once, a choice of two imports only those.
TEST_F(ICPTOFImporterTest, TwoHundredThousandPeaks)
{
    QJsonArray labels;
    for (int i = 0; i < 200000; ++i)
        labels << QStringLiteral("[%1X]+").arg(i);
    const QString path = make(QStringLiteral("wide.h5"), {{"labels", labels},
                                                          {"shape", array({1, 2, 1, 200000})},
                                                          {"optimized", 1},
                                                          {"chunked", true},
                                                          {"expect", array({199999})}});
    EXPECT_EQ(labelsOf(path).size(), 200000);
    set("icpTOF/Channels", QStringList{QStringLiteral("X7"), QStringLiteral("X199999")});
    const ImportRun run = import(kPlugin, path);
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    EXPECT_EQ(inputNames().size(), 2);
    std::vector<double> want = readDoubles(path + ".c199999.f64");
    want.push_back(std::nan(""));
    EXPECT_TRUE(sameValues(values(QStringLiteral("X199999")), want));
}

// Without "NbrMemories" the attributes read after it, the period "TofPeriod" included, keep 1: one
// warning, and counts per second divide by 1 ns and the blocks only (numpy, with period and memories 1).
TEST_F(ICPTOFImporterTest, AMissingAcquisitionAttributeWarnsAndKeepsOne)
{
    const QString path = make(QStringLiteral("nomem.h5"),
                              {{"optimized", 1}, {"attrs", QJsonObject{{"NbrBlocks", 2}}}, {"cpsPeriod", 1}});
    const ImportRun run = import(kPlugin, path);
    EXPECT_FALSE(run.failed);
    ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
    EXPECT_TRUE(run.problems().first().startsWith(
        QLatin1String("Could not read timing data attributes required for converting to cps")));
    std::vector<double> want = readDoubles(path + ".c1.f64");
    want.push_back(std::nan(""));
    EXPECT_TRUE(sameValues(values(QStringLiteral("Cu63")), want));
}

// On the thread pool the import gives the same channels and one finished().
TEST_F(ICPTOFImporterTest, ImportsOnThePoolToo)
{
    const QString path = make(QStringLiteral("pool.h5"), {{"optimized", 1}});
    set("Multithreading/Importers", true);
    const ImportRun run = import(kPlugin, path);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    std::vector<double> want = readDoubles(path + ".c2.f64");
    want.push_back(std::nan(""));
    EXPECT_TRUE(sameValues(values(QStringLiteral("Pb208")), want));
}

// Scans with a stretch between them and out of table order: every point stays once, in its place, with
// one gap after each scan; the points between the scans stay while the laser is on.
TEST_F(ICPTOFImporterTest, ScansWithHolesKeepEveryPointOnce)
{
    QJsonArray spots;
    for (int j = 0; j < 6; ++j)
        spots << array({1, 10.0 * j, 0, 0, 0, 0});
    const QString path = make(QStringLiteral("holes.h5"),
                              {{"shape", array({1, 6, 1, 1})},
                               {"labels", array({"[27Al]+"})},
                               {"optimized", 1},
                               {"scans", array({array({1, 0, 0, 4, 2, 0}), array({0, 0, 0, 0, 2, 0})})},
                               {"spots", spots},
                               {"imageAttrs", QJsonObject{{"SampleName", "Unknown"}}}});
    const ImportRun run = import(kPlugin, path);
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    const std::vector<double> t = readDoubles(path + ".t.f64");
    const std::vector<double> v = readDoubles(path + ".c0.f64");
    const double nan = std::nan("");
    EXPECT_TRUE(sameValues(times(QStringLiteral("Al27")),
                           {t[0], t[1], t[1] + 1e-6, t[2], t[3], t[4], t[5], t[5] + 1e-6}));
    EXPECT_TRUE(sameValues(values(QStringLiteral("Al27")), {v[0], v[1], nan, v[2], v[3], v[4], v[5], nan}));
    QStringList names;
    for (const auto& s : data()->samplesMetaDataList())
        names << s->sampleName();
    EXPECT_EQ(names, (QStringList{"Sample 0", "Sample 1"}));
}

// The closing line says what the session gained: a file without scans is one sample; with scans, the
// scans that became samples (one beyond the data is passed over), "1 scan" in the singular.
TEST_F(ICPTOFImporterTest, TheClosingLineCountsWhatTheFileGave)
{
    struct Case
    {
        const char* name;
        QJsonArray scans; // scan number, reference, background, first point, points, reserved
        QString line;
    };
    const QVector<Case> cases{
        {"no scans", {}, QStringLiteral("Loaded 1 sample from file \"%1\"")},
        {"one scan", array({array({0, 0, 0, 0, 6, 0})}), QStringLiteral("Loaded 1 scan from file \"%1\"")},
        {"two scans", array({array({0, 0, 0, 0, 3, 0}), array({1, 0, 0, 3, 3, 0})}),
         QStringLiteral("Loaded 2 scans from file \"%1\"")},
        {"one of two beyond the data", array({array({0, 0, 0, 0, 3, 0}), array({1, 0, 0, 10, 2, 0})}),
         QStringLiteral("Loaded 1 scan from file \"%1\"")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        QJsonObject description{{"shape", array({1, 6, 1, 1})}, {"labels", array({"[27Al]+"})}, {"optimized", 1}};
        if (!c.scans.isEmpty()) {
            QJsonArray spots;
            for (int j = 0; j < 6; ++j)
                spots << array({1, 10.0 * j, 0, 0, 0, 0});
            description.insert("scans", c.scans);
            description.insert("spots", spots);
            description.insert("imageAttrs", QJsonObject{{"SampleName", "Unknown"}});
        }
        const QString path = make(QStringLiteral("count%1.h5").arg(++n), description);
        const ImportRun run = import(kPlugin, path);
        EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.information().contains(c.line.arg(path))) << run.information().join('\n').toStdString();
    }
}
