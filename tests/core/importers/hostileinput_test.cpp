#include "importertestutil.h"
#include "io/delimitedtextreader.h"

#include <QElapsedTimer>

#include <functional>

namespace {

// A file of one of the three formats with its header and rows, or refused with one error.
struct Hostile {
    const char* importer;
    const char* what;
    const char* fileName;
    std::function<QByteArray()> bytes;
    const char* error;  // the refusal after "Could not load the file \"<file>\" because ", or null
    int channels;       // channels made when the file is taken
};

// The three importers' files with a header of `columns` names and two rows, values 1 and 2.
QByteArray withColumns(const char* importer, const std::function<QByteArray(int)>& name, int columns)
{
    QByteArray header;
    QByteArray row1;
    QByteArray row2;
    for (int k = 0; k < columns; ++k) {
        header += ',' + name(k);
        row1 += ",1";
        row2 += ",2";
    }
    const QByteArray which(importer);
    if (which == "NuPlasma2Importer")
        return nuFile("Cycle,Time Stamp" + header, "1,0.2" + row1 + "\r\n2,0.4" + row2 + "\r\n");
    if (which == "ThermoElementImporter")
        return thermoFile("Time" + header, "0.2" + row1 + "\r\n0.4" + row2 + "\r\n");
    return agilentFile("Time [Sec]" + header, "0.2" + row1 + "\r\n0.4" + row2 + "\r\n");
}

// Distinct names of each format: collectors with masses 1.001, 1.002, …; symbols of one or two
// letters with masses 1 to 999.
QByteArray distinctName(const char* importer, int k)
{
    if (QByteArray(importer) == "NuPlasma2Importer")
        return "L1 - " + QByteArray::number(1.0 + (k + 1) / 1000.0, 'f', 3);
    const int symbol = k / 999;
    QByteArray name(1, char('A' + symbol % 26));
    if (symbol >= 26)
        name += char('a' + symbol / 26 - 1);
    return name + QByteArray::number(k % 999 + 1);
}

QByteArray repeatedName(const char* importer)
{
    return QByteArray(importer) == "NuPlasma2Importer" ? "L1 - 24" : "Mg24";
}

// Three rows whose second time is `time`, in each format.
QByteArray withSecondTime(const char* importer, const QByteArray& time)
{
    const QByteArray which(importer);
    if (which == "NuPlasma2Importer")
        return nuFile("Cycle,Time Stamp,L1 - 238", "1,0.1,5\r\n2," + time + ",6\r\n3,0.3,7\r\n");
    if (which == "ThermoElementImporter")
        return thermoFile("Time,Pb206", "0.1,5\r\n" + time + ",6\r\n0.3,7\r\n");
    return agilentFile("Time [Sec],Pb206", "0.1,5\r\n" + time + ",6\r\n0.3,7\r\n");
}

QByteArray withNul(const char* importer)
{
    const QByteArray which(importer);
    const QByteArray nul(1, '\0');
    if (which == "NuPlasma2Importer")
        return nuFile("Cycle,Time Stamp,L1 - 23" + nul + "8,H1 - 232", "1,0.1,5,6\r\n");
    if (which == "ThermoElementImporter")
        return thermoFile("Time,Pb20" + nul + "8,Pb207", "0.1,5,6\r\n");
    return agilentFile("Time [Sec],Pb20" + nul + "8,Pb207", "0.1,5,6\r\n");
}

std::vector<Hostile> hostileInputs()
{
    std::vector<Hostile> cases;
    // The second row's time stands on line 9 of the Nu file and on line 6 of the others.
    const std::pair<const char*, const char*> importers[] = {
        {"NuPlasma2Importer", "n.csv"}, {"ThermoElementImporter", "t.FIN2"}, {"AgilentImporter", "a.csv"}};
    for (const auto& [importer, fileName] : importers) {
        const bool nu = QByteArray(importer) == "NuPlasma2Importer";
        auto timeCase = [&, importer = importer, fileName = fileName](const char* what, const char* time,
                                                                      const char* error) {
            cases.push_back({importer, what, fileName, [importer, time] { return withSecondTime(importer, time); },
                             error, 1});
        };
        timeCase("NaN time", "nan", nu ? "the time \"nan\" in line 9 is not a finite number."
                                       : "the time \"nan\" in line 6 is not a finite number.");
        timeCase("infinite time", "inf", nu ? "the time \"inf\" in line 9 is not a finite number."
                                            : "the time \"inf\" in line 6 is not a finite number.");
        timeCase("huge time", "1e300", nu ? "the time \"1e300\" in line 9 lies outside the years 1 to 9999."
                                          : "the time \"1e300\" in line 6 lies outside the years 1 to 9999.");
        timeCase("time beyond any date", "6.6e42",
                 nu ? "the time \"6.6e42\" in line 9 lies outside the years 1 to 9999."
                    : "the time \"6.6e42\" in line 6 lies outside the years 1 to 9999.");
        timeCase("time going back", "0.05",
                 nu ? "the time \"0.05\" in line 9 is earlier than the time of the row before it (line 8)."
                    : "the time \"0.05\" in line 6 is earlier than the time of the row before it (line 5).");
        timeCase("equal times", "0.1", nullptr);

        cases.push_back({importer, "NUL in the header", fileName, [importer = importer] { return withNul(importer); },
                         nu ? "line 7 holds characters that are not text." : "line 4 holds characters that are not text.",
                         0});
        cases.push_back({importer, "1,000 repeats of one name", fileName,
                         [importer = importer] {
                             return withColumns(importer, [importer](int) { return repeatedName(importer); }, 1000);
                         },
                         nullptr, 1000});
        cases.push_back({importer, "100,000 distinct names", fileName,
                         [importer = importer] {
                             return withColumns(importer, [importer](int k) { return distinctName(importer, k); },
                                                100000);
                         },
                         nullptr, 100000});
    }
    // A header of many distinct names over rows of two fields once cost gigabytes of channels before
    // the first row was read; the field counts refuse it first.
    cases.push_back({"AgilentImporter", "200,000 names over rows of two fields", "a.csv",
                     [] {
                         QByteArray header = "Time [Sec]";
                         for (int k = 0; k < 200000; ++k)
                             header += ',' + distinctName("AgilentImporter", k);
                         return agilentFile(header, "0.2,1\r\n0.4,2\r\n");
                     },
                     "line 5 has 2 fields where 200001 are needed.", 0});
    return cases;
}

} // namespace

TEST_F(ImporterTest, HostileTimesAndNamesEndInOneErrorOrACompleteImportWithoutDelay)
{
    for (const Hostile& c : hostileInputs()) {
        SCOPED_TRACE(std::string(c.importer) + ": " + c.what);
        SetUp();
        QTemporaryDir dir;
        const QString file = dir.filePath(QLatin1String(c.fileName));
        ASSERT_TRUE(writeBytes(file, c.bytes()));
        QElapsedTimer timer;
        timer.start();
        const ImportRun run = import(c.importer, file);
        // Repeated and many names once took minutes and gigabytes.
        EXPECT_LT(timer.elapsed(), 20000);
        EXPECT_EQ(run.finished, 1);
        if (c.error) {
            EXPECT_TRUE(run.failed);
            EXPECT_EQ(run.problems(),
                      QStringList{QStringLiteral("Could not load the file \"%1\" because ").arg(file) + c.error});
            EXPECT_TRUE(inputNames().isEmpty());
            EXPECT_TRUE(data()->importedMassSpecFiles().isEmpty());
            continue;
        }
        EXPECT_FALSE(run.failed);
        EXPECT_TRUE(run.logOf(LogEntry::Error).isEmpty()) << run.logOf(LogEntry::Error).join('\n').toStdString();
        const QStringList names = inputNames();
        EXPECT_EQ(names.size(), c.channels);
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), c.channels);
        // One warning at most per renamed column, and names no longer than a few characters more.
        EXPECT_LE(run.logOf(LogEntry::Warning).size(), c.channels);
        for (const QString& name : names)
            ASSERT_LE(name.size(), 12) << name.toStdString();
    }
}

TEST_F(ImporterTest, FilesLargerThanTheReaderHoldsAreRefusedBeforeAnyRead)
{
    // Sparse files: a valid header, then nothing written up to 2.5 GB and 4.5 GB.
    const qint64 sizes[] = {2500ll << 20, 4600ll << 20};
    const std::pair<const char*, QByteArray> files[] = {
        {"NuPlasma2Importer", nuFile("Cycle,Time Stamp,L1 - 238", "1,0.1,5\r\n")},
        {"ThermoElementImporter", thermoFile("Time,Pb206", "0.1,5\r\n")},
        {"AgilentImporter", agilentFile("Time [Sec],Pb206", "0.1,5\r\n")},
    };
    for (const auto& [importer, head] : files) {
        for (const qint64 size : sizes) {
            SCOPED_TRACE(std::string(importer) + " " + std::to_string(size));
            SetUp();
            QTemporaryDir dir;
            const QString file = dir.filePath(QLatin1String(importer) + ".dat");
            ASSERT_TRUE(writeBytes(file, head));
            {
                QFile f(file);
                ASSERT_TRUE(f.resize(size));
            }
            QElapsedTimer timer;
            timer.start();
            const ImportRun run = import(importer, file);
            EXPECT_LT(timer.elapsed(), 5000);
            EXPECT_EQ(run.finished, 1);
            EXPECT_TRUE(run.failed);
            EXPECT_EQ(run.problems(), QStringList{QStringLiteral("Could not load the file \"%1\" because it is %2 bytes "
                                                                 "long; files of more than %3 bytes cannot be read.")
                                                      .arg(file)
                                                      .arg(size)
                                                      .arg(DelimitedTextReader::maxFileSize())});
            EXPECT_TRUE(inputNames().isEmpty());
            EXPECT_TRUE(data()->importedMassSpecFiles().isEmpty());
        }
    }
}

TEST_F(ImporterTest, NuPlasmaCollectorColumnsMustStandWhereTheirValuesAre)
{
    // Channel k reads column k + 2: "Ax-206" between two collectors would give m207 its counts.
    struct Case {
        QByteArray header;
        const char* error; // null: imported
    };
    const Case cases[] = {
        {"Cycle,Time Stamp,L1 - 206,Ax-206,H1 - 207",
         "its column 4 (\"Ax-206\") is no collector column \"<collector> - <mass>\", so the collector columns after it "
         "cannot be matched to their values."},
        {"Cycle,Time Stamp,Total,L1 - 206,H1 - 207",
         "its column 3 (\"Total\") is no collector column \"<collector> - <mass>\", so the collector columns after it "
         "cannot be matched to their values."},
        // Columns of another kind after the last collector take nothing from anyone; the values they head
        // are not imported, which is said.
        {"Cycle,Time Stamp,L1 - 206,Ax-206,Total", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.constData());
        SetUp();
        QTemporaryDir dir;
        const QString file = dir.filePath("n.csv");
        ASSERT_TRUE(writeBytes(file, nuFile(c.header, "1,0.1,5,6,7\r\n2,0.2,5,6,7\r\n")));
        const ImportRun run = import("NuPlasma2Importer", file);
        EXPECT_EQ(run.finished, 1);
        if (c.error) {
            EXPECT_EQ(run.problems(),
                      QStringList{QStringLiteral("Could not load the file \"%1\" because ").arg(file) + c.error});
            EXPECT_TRUE(inputNames().isEmpty());
        } else {
            const QString left = QStringLiteral("Column %1 (\"%2\") of the header of \"%3\" is no collector column "
                                                "\"<collector> - <mass>\": its values are not imported.");
            EXPECT_EQ(run.problems(), (QStringList{left.arg(4).arg("Ax-206", file), left.arg(5).arg("Total", file)}));
            EXPECT_EQ(inputNames(), QStringList{"m206"});
            EXPECT_EQ(values("m206")[0], 5.0);
        }
    }
}
