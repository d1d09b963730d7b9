#include "importerfixture.h"

#include <QRegularExpression>

#include <cmath>
#include <functional>

namespace {

const QString plugin = QStringLiteral("PerkinElmerImporter");
const char* labelled = "perkinelmer/report/labelled.REP";
const char* unlabelled = "perkinelmer/report/unlabelled.REP";

// The first occurrence of before at or after anchor replaced: an edit of one block.
QByteArray inBlock(QByteArray bytes, const QByteArray& anchor, const QByteArray& before, const QByteArray& after)
{
    const int from = bytes.indexOf(anchor);
    const int at = from < 0 ? -1 : bytes.indexOf(before, from);
    EXPECT_GE(at, 0) << anchor.toStdString() << " / " << before.toStdString();
    return at < 0 ? bytes : bytes.replace(at, before.size(), after);
}

QByteArray edited(const char* fixturePath, const std::function<QByteArray(QByteArray)>& edit)
{
    return edit(fileBytes(fixture(QLatin1String(fixturePath))));
}

} // namespace

class PerkinElmerReportTest : public ImporterFixture
{
protected:
    static QString copy(const QTemporaryDir& dir, const QByteArray& bytes, const char* name = "run.REP")
    {
        const QString file = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(writeBytes(file, bytes));
        return file;
    }
};

TEST_F(PerkinElmerReportTest, EachBlockOfAReportIsASampleAndTheFileOneRecord)
{
    struct Layout {
        const char* fixturePath;
        const char* task;
        int filePoints; // labelled: n per block; unlabelled: the time stamps per block
        int secondStartMs;
    };
    const Layout layouts[] = {{labelled, "PE .rep Importer", 12, 500}, {unlabelled, "PE .rep Importer (no label version)", 9, 0}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.fixturePath);
        SetUp();
        const QString file = fixture(QLatin1String(layout.fixturePath));
        EXPECT_TRUE(importer(plugin, file)->correctFormat());
        const ImportRun run = import(plugin, file);
        EXPECT_EQ(run.finished, 1);
        EXPECT_FALSE(run.failed);
        EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.tasks.contains(QLatin1String(layout.task)));
        EXPECT_EQ(run.messages.last(), QStringLiteral("Finished loading PE .rep sample data"));
        EXPECT_TRUE(run.information().contains(
            QStringLiteral("Loaded %1 data points from %2.").arg(layout.filePoints).arg(file)));

        // The blocks start at 14:02:33, 14:05:10(.5) and 14:08:00 local time; their time stamps are
        // 0.1, 0.35 and 0.6 s, each block ends with a trailing point 1 ms after its last.
        const double starts[] = {localSeconds(2021, 3, 5, 14, 2, 33),
                                 localSeconds(2021, 3, 5, 14, 5, 10, layout.secondStartMs),
                                 localSeconds(2021, 3, 5, 14, 8, 0)};
        const auto samples = data()->samplesMetaDataList();
        ASSERT_EQ(samples.size(), 3);
        const QStringList names{"Zircon A", "NIST 612", "Zircon B"};
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(samples.at(b)->sampleName(), names.at(b));
            EXPECT_EQ(samples.at(b)->startDateTime().toMSecsSinceEpoch(), qint64(std::llround(starts[b] * 1000)));
            EXPECT_NEAR(samples.at(b)->endDateTime().toMSecsSinceEpoch() / 1000.0, starts[b] + 0.601, 0.0015);
        }
        EXPECT_EQ(inputNames(), (QStringList{"Pb208", "U238"}));
        const std::vector<double> t = times("U238");
        const std::vector<double> u = values("U238");
        ASSERT_EQ(t.size(), 12u);
        EXPECT_NEAR(t[0], starts[0] + 0.1, 1e-6);
        EXPECT_NEAR(t[5], starts[1] + 0.35, 1e-6);
        EXPECT_NEAR(t[11], starts[2] + 0.601, 1e-6);
        EXPECT_EQ(u[0], 2000.0);
        EXPECT_EQ(u[6], 4200.0);
        EXPECT_EQ(u[10], 6200.0);
        EXPECT_TRUE(std::isnan(u[3]) && std::isnan(u[7]) && std::isnan(u[11]));
        EXPECT_EQ(values("Pb208")[9], 5100.0);

        const auto record = onlyFile();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->numberOfDataPoints(), layout.filePoints);
        EXPECT_EQ(record->listOfSamples(), names);
        EXPECT_EQ(record->listOfIsotopes(), (QStringList{"Pb208", "U238"}));
        EXPECT_EQ(record->machineName(), QStringLiteral("Perkin Elmer"));
        EXPECT_EQ(record->startDateTime(), samples.first()->startDateTime());
        EXPECT_EQ(record->endDateTime(), samples.last()->endDateTime());

        // The same report again overlaps itself and adds nothing.
        const ImportRun again = import(plugin, file);
        EXPECT_TRUE(again.failed);
        EXPECT_EQ(data()->importedMassSpecFiles().size(), 1);
        EXPECT_EQ(data()->samplesMetaDataList().size(), 3);
    }
}

TEST_F(PerkinElmerReportTest, SampleNamesChannelsAndMassesOfEditedReports)
{
    struct Case {
        const char* what;
        const char* fixturePath;
        std::function<QByteArray(QByteArray)> edit;
        QStringList samples;
        QStringList channels;
        int warnings;
    };
    const std::vector<Case> cases = {
        // Two samples under one name: the user is told which block took the name of the block before it.
        {"labelled: a block without sample ID keeps the name before it", labelled,
         [](QByteArray b) { return b.replace("Sample ID:,NIST 612\r\n", ""); },
         {"Zircon A", "Zircon A", "Zircon B"}, {"Pb208", "U238"}, 1},
        {"labelled: the first block without sample ID", labelled,
         [](QByteArray b) { return b.replace("Sample ID:,Zircon A\r\n", ""); },
         {"[no sample label]", "NIST 612", "Zircon B"}, {"Pb208", "U238"}, 1},
        {"labelled: one analyte names its channel by the scan mass", labelled,
         [](QByteArray b) {
             b.replace("U,238,100\r\n", "");
             for (const char* counts : {"238,2000", "238,2100", "238,2200", "238,4000", "238,4100", "238,4200",
                                        "238,6000", "238,6100", "238,6200"})
                 b.replace(QByteArray(counts) + "\r\n", "");
             return b;
         },
         {"Zircon A", "NIST 612", "Zircon B"}, {"mass208"}, 0},
        // An id is kept as written: punctuation, a comma inside its quotes or without them; the empty
        // fields after it are no part of it.
        {"labelled: ids with punctuation", labelled,
         [](QByteArray b) {
             b.replace("Sample ID:,Zircon A", "Sample ID:,Zrn (rim)");
             b.replace("Sample ID:,NIST 612", "Sample ID:,\"NIST612 #2/3, spot 4\"");
             return b.replace("Sample ID:,Zircon B", "Sample ID:,Zrn, core,,");
         },
         {"Zrn (rim)", "NIST612 #2/3, spot 4", "Zrn, core"}, {"Pb208", "U238"}, 0},
        {"unlabelled: an empty name line in a CR-LF file", unlabelled,
         [](QByteArray b) { return b.replace("\r\nNIST 612\r\n", "\r\n\r\n"); },
         {"Zircon A", "[no sample label]", "Zircon B"}, {"Pb208", "U238"}, 1},
        {"unlabelled: a measured mass missing from the table", unlabelled,
         [](QByteArray b) { return b.replace("U,238.051,100\r\n", ""); },
         {"Zircon A", "NIST 612", "Zircon B"}, {"Pb208", "mass238"}, 0},
        {"unlabelled: a later table row of the same mass wins", unlabelled,
         [](QByteArray b) { return b.replace("Pb,207.977,50\r\n", "Pb,207.977,50\r\nTl,208.2,50\r\n"); },
         {"Zircon A", "NIST 612", "Zircon B"}, {"Tl208", "U238"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        QTemporaryDir dir;
        const QString file = copy(dir, edited(c.fixturePath, c.edit));
        const ImportRun run = import(plugin, file);
        EXPECT_FALSE(run.failed);
        EXPECT_EQ(run.problems().size(), c.warnings) << run.problems().join('\n').toStdString();
        QStringList names;
        for (const auto& sample : data()->samplesMetaDataList())
            names << sample->sampleName();
        EXPECT_EQ(names, c.samples);
        EXPECT_EQ(inputNames(), c.channels);
        // Whatever the channels are called, the counts stay in order.
        EXPECT_EQ(values(c.channels.first())[1], 1100.0);
        EXPECT_EQ(values(c.channels.first()).size(), 12u);
    }
}

TEST_F(PerkinElmerReportTest, BadReportsEndWithOneMessageAndNoBlockRegistered)
{
    struct BadInput {
        const char* fault;
        const char* fixturePath;
        std::function<QByteArray(QByteArray)> edit;
        const char* expected;
    };
    const char* noStamps = "Could not load the file \"%1\" as it appears there are no valid time stamps";
    const std::vector<BadInput> cases = {
        {"empty", labelled, [](QByteArray) { return QByteArray(); }, noStamps},
        {"another format renamed", labelled, [](QByteArray) { return fileBytes(fixture("perkinelmer/count/run7.csv")); },
         noStamps},
        {"one bad count among good blocks", labelled,
         [](QByteArray b) { return inBlock(b, "NIST 612", "208,3100", "208,31x0"); },
         "Could not load the file \"%1\" because block 2 (sample \"NIST 612\") has no count in line"},
        {"one bad time stamp among good blocks", labelled,
         [](QByteArray b) { return inBlock(b, "Zircon B", "0.350", "0.3x0"); },
         "Could not load the file \"%1\" because block 3 (sample \"Zircon B\") has the time stamp \"0.3x0\""},
        {"a block without time stamps", labelled,
         [](QByteArray b) { return inBlock(b, "NIST 612", "0.100\r\n\r\n0.350\r\n\r\n0.600\r\n", ""); },
         "Could not load the file \"%1\" because block 2 (sample \"NIST 612\") has no scan time stamp"},
        {"more scan groups than time stamps", labelled,
         [](QByteArray b) { return inBlock(b, "NIST 612", "238,4200\r\n\r\n", "238,4200\r\n\r\nMass,Dual Counts\r\n208,1\r\n238,2\r\n\r\n"); },
         "Could not load the file \"%1\" because block 2 (sample \"NIST 612\") has more scan groups than its 3 time stamps."},
        {"fewer scan groups than time stamps", labelled,
         [](QByteArray b) { return inBlock(b, "Zircon B", "Mass,Dual Counts\r\n208,5200\r\n238,6200\r\n\r\n", ""); },
         "Could not load the file \"%1\" because block 3 (sample \"Zircon B\") has 2 scan groups for 3 time stamps."},
        {"counts under another mass", labelled,
         [](QByteArray b) { return inBlock(b, "Zircon A", "208,1000\r\n238,2000", "238,2000\r\n208,1000"); },
         "Could not load the file \"%1\" because block 1 (sample \"Zircon A\") has the mass 238 in line"},
        {"duplicate names", labelled, [](QByteArray b) { return inBlock(b, "NIST 612", "U,238,100", "Pb,208,100"); },
         "Could not load the file \"%1\" because block 2 (sample \"NIST 612\") names the channel Pb208 twice."},
        {"no analyte table", labelled, [](QByteArray b) { return inBlock(b, "Zircon B", "Analyte,Mass,Dwell Time", "Name,Mass"); },
         "Could not load the file \"%1\" due to no channel header info"},
        // A quote that encloses no field in a line read by its fields: the id would lose its end, the
        // analyte's name would keep the quote.
        {"a sample id whose quote closes nowhere", labelled,
         [](QByteArray b) { return b.replace("Sample ID:,Zircon A", "Sample ID:,\"Zircon A"); },
         "Could not load the file \"%1\" because line 5 holds a quote that does not enclose a field"},
        {"a quote inside an analyte", labelled, [](QByteArray b) { return inBlock(b, "NIST 612", "U,238,100", "U\"x,238,100"); },
         "Could not load the file \"%1\" because line 36 holds a quote that does not enclose a field"},
        {"unlabelled: a quote inside an element", unlabelled,
         [](QByteArray b) { return inBlock(b, "Zircon A", "Pb,207.977,50", "P\"b,207.977,50"); },
         "Could not load the file \"%1\" because line 10 holds a quote that does not enclose a field"},
        {"a 1970 stamp", labelled, [](QByteArray b) { return inBlock(b, "Sample Information", "2021", "1970"); },
         "Could not load the file \"%1\" due to an impossible or invalid time stamp \"March 05 1970 14 02 33.000\""},
        {"one-digit days start no block", labelled, [](QByteArray b) { return b.replace("March 05,", "March 5,"); },
         noStamps},
        {"line feeds only (labelled)", labelled, [](QByteArray b) { return b.replace("\r\n", "\n"); },
         "Could not load the file \"%1\" due to a problem finding the count data."},
        {"line feeds only (unlabelled)", unlabelled, [](QByteArray b) { return b.replace("\r\n", "\n"); },
         "Could not load the file \"%1\" due to a problem with the scan time stamps"},
        {"unlabelled: one bad count among good blocks", unlabelled,
         [](QByteArray b) { return inBlock(b, "Zircon B", "238.051,6100", "238.051,"); },
         "Could not load the file \"%1\" because block 3 (sample \"Zircon B\") has no count in line"},
        {"unlabelled: a missing date", unlabelled, [](QByteArray b) { return inBlock(b, "Zircon A", "Friday, March 05, 2021 14:05:10", "Friday"); },
         "Could not load the file \"%1\" due to a missing or invalid time stamp \"Friday\""},
        {"unlabelled: no element", unlabelled,
         [](QByteArray b) {
             b.replace("Pb,207.977,50\r\n", "").replace("U,238.051,100\r\n", "");
             return b.replace("207.977,", "x,").replace("238.051,", "y,");
         },
         "Could not load the file \"%1\" due to no channel header info"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.fault);
        SetUp();
        QTemporaryDir dir;
        const QString file = copy(dir, edited(c.fixturePath, c.edit));
        const ImportRun run = import(plugin, file);
        expectOneProblem(run, QString::fromUtf8(c.expected).arg(file));
        expectNothingRegistered();
    }
}

TEST_F(PerkinElmerReportTest, UnlabelledReaderCanBeCalledByItself)
{
    std::unique_ptr<AbstractImporter> imp = importer(plugin, fixture(unlabelled));
    int finished = 0;
    QObject::connect(imp.get(), &AbstractImporter::finished, [&finished] { ++finished; });
    ASSERT_TRUE(QMetaObject::invokeMethod(imp.get(), "loadNoLabelRepFile", Qt::DirectConnection));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(imp->failed());
    EXPECT_EQ(data()->samplesMetaDataList().size(), 3);
}
