#include "importertestutil.h"

#include <cmath>

namespace {

QString outside(const QString& relative)
{
    return outsideData() + QLatin1Char('/') + relative;
}

} // namespace

class RealFilesTest : public ImporterTest
{
protected:
    void SetUp() override
    {
        if (!QDir(outsideData()).exists())
            GTEST_SKIP() << "no outside test data at " << outsideData().toStdString();
        ImporterTest::SetUp();
    }
};

TEST_F(RealFilesTest, AgilentMassHunterExportsImportIntoOneSession)
{
    // "Acquired      : Oct 29 2015  03:06:01 pm": month name first.
    set("agilentDateFormat", "MMM dd yyyy hh mm ss");
    struct Case {
        const char* file;
        const char* sample;
        QTime acquired;
        double firstTime;
        double firstMg24;
    };
    const Case cases[] = {
        {"agilent/csv-2015/STD-1.csv", "STD-3.D", QTime(15, 6, 1), 0.367, 200.00},
        {"agilent/csv-2015/Sample-1.csv", "A1-1.D", QTime(15, 11, 5), 0.367, 666.68},
        {"agilent/csv-2015/Sample-2.csv", "A1-5.D", QTime(15, 15, 37), 0.367, 400.00},
        {"agilent/csv-2015/Sample-3.csv", "A1-10.D", QTime(15, 20, 14), 0.367, 100.00},
        {"agilent/csv-2015/STD-2.csv", "STD-3.D", QTime(15, 25, 12), 0.367, 200.00},
    };
    const QStringList channels{"Mg24", "Mg25", "Al27", "Ca43", "Ca44", "Mn55", "Sr88", "Ba137", "Ba138"};
    // Each file: 699 rows (lines 4 to 702) and the trailing point; the files follow each other in time.
    constexpr int points = 700;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        const ImportRun run = import("AgilentImporter", outside(c.file));
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
        EXPECT_EQ(inputNames(), channels);
        const auto sample = data()->samplesMetaDataList().last();
        EXPECT_EQ(sample->sampleName(), QLatin1String(c.sample));
        const double start = QDateTime(QDate(2015, 10, 29), c.acquired).toMSecsSinceEpoch() / 1000.0;
        EXPECT_DOUBLE_EQ(sample->startTimestamp(), start);
        EXPECT_EQ(data()->importedMassSpecFiles().last()->numberOfDataPoints(), points);

        const std::vector<double> t = times("Ba138");
        ASSERT_EQ(t.size(), size_t(points) * (i + 1));
        const size_t first = size_t(points) * i;
        EXPECT_DOUBLE_EQ(t[first], start + c.firstTime);
        EXPECT_EQ(values("Mg24")[first], c.firstMg24);
        EXPECT_TRUE(std::isnan(values("Mg24")[first + points - 1]));
    }
    // Sample-3's last row: 249.570 s, Ba138 0.00, Sr88 0.00, Mn55 8502.08.
    const std::vector<double> t = times("Mn55");
    EXPECT_DOUBLE_EQ(t[4 * points - 2], QDateTime(QDate(2015, 10, 29), QTime(15, 20, 14)).toMSecsSinceEpoch() / 1000.0
                                             + 249.570);
    EXPECT_EQ(values("Mn55")[4 * points - 2], 8502.08);
}

TEST_F(RealFilesTest, AgilentBatchExportsOfThe7700And8900)
{
    struct Case {
        const char* file;
        const char* format;
        const char* sample;
        QDateTime acquired;
        double firstTime;
        double firstP31;
        bool massShifted;
    };
    const Case cases[] = {
        {"agilent/batch-7700/test.b/1.d/1.csv", "yyyy MM dd hh mm ss", "1.d",
         QDateTime(QDate(2020, 11, 18), QTime(14, 24, 29)), 0.5100, 325.00, false},
        {"agilent/batch-7700/test.b/5.d/5.csv", "yyyy MM dd hh mm ss", "5.d",
         QDateTime(QDate(2020, 11, 18), QTime(14, 25, 26)), 0.5100, 275.00, false},
        // "16/11/2020 1:08:48 PM": a one-digit hour in the afternoon.
        {"agilent/batch-8900/test_ms.b/001.d/001.csv", "dd MM yyyy hh mm ss", "001.d",
         QDateTime(QDate(2020, 11, 16), QTime(13, 8, 48)), 0.5253, 38993.68, false},
        {"agilent/batch-8900/test_ms_missing.b/003.d/003.csv", "dd MM yyyy hh mm ss", "003.d",
         QDateTime(QDate(2020, 11, 16), QTime(13, 9, 20)), 0.5253, 37257.54, false},
        {"agilent/batch-8900/test_ms_ms.b/001.d/001.csv", "dd MM yyyy hh mm ss", "001.d",
         QDateTime(QDate(2020, 11, 16), QTime(13, 5, 17)), 0.5254, 0.00, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        set("agilentDateFormat", c.format);
        const ImportRun run = import("AgilentImporter", outside(c.file));
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
        EXPECT_EQ(inputNames(), (QStringList{"P31", "Eu153", "W182"}));
        EXPECT_EQ(data()->samplesMetaDataList().first()->sampleName(), QLatin1String(c.sample));
        EXPECT_EQ(data()->samplesMetaDataList().first()->startDateTime(), c.acquired);
        // Five rows each (about 0.5 s apart) and the trailing point.
        const std::vector<double> t = times("W182");
        ASSERT_EQ(t.size(), 6u);
        const double start = c.acquired.toMSecsSinceEpoch() / 1000.0;
        EXPECT_DOUBLE_EQ(t[0], start + c.firstTime);
        EXPECT_NEAR(t[4] - t[0], 2.0, 0.01);
        EXPECT_EQ(values("P31")[0], c.firstP31);
        if (c.massShifted) {
            EXPECT_EQ(channel("P31")->property("Pre-shift mass").toString(), QStringLiteral("31"));
            EXPECT_EQ(channel("P31")->property("Post-shift mass").toString(), QStringLiteral("47"));
            EXPECT_EQ(channel("W182")->property("Post-shift mass").toString(), QStringLiteral("182"));
        } else {
            EXPECT_FALSE(channel("P31")->hasProperty("Pre-shift mass"));
        }
    }
}

TEST_F(RealFilesTest, AgilentPlainAndMassShiftedBatchesOfThe8900ShareASession)
{
    // test_ms.b measured P31, Eu153 and W182 without mass shifting, test_ms_ms.b the same elements as
    // 31 -> 47, 153 -> 153 and 182 -> 182; five files of five rows each.
    auto batch = [](const char* name) {
        QStringList files;
        for (int i = 1; i <= 5; ++i)
            files << outside(QStringLiteral("agilent/batch-8900/%1/00%2.d/00%2.csv").arg(QLatin1String(name)).arg(i));
        return files;
    };
    const QStringList plain = batch("test_ms.b");
    const QStringList shifted = batch("test_ms_ms.b");
    for (const bool plainFirst : {true, false}) {
        SCOPED_TRACE(plainFirst ? "plain batch first" : "mass-shifted batch first");
        SetUp();
        set("agilentDateFormat", "dd MM yyyy hh mm ss");
        for (const QString& file : plainFirst ? plain + shifted : shifted + plain) {
            SCOPED_TRACE(file.toStdString());
            const ImportRun run = import("AgilentImporter", file);
            EXPECT_EQ(run.finished, 1);
            EXPECT_FALSE(run.failed);
            EXPECT_TRUE(run.logOf(LogEntry::Error).isEmpty()) << run.problems().join('\n').toStdString();
        }
        EXPECT_EQ(data()->importedMassSpecFiles().size(), 10);
        ASSERT_EQ(inputNames().size(), 6) << inputNames().join(", ").toStdString();
        for (const QString& name : inputNames())
            EXPECT_EQ(channel(name)->length(), 30) << name.toStdString();

        const QString plainP = plainFirst ? "P31" : "P31_plain";
        const QString shiftedP = plainFirst ? "P31_47" : "P31";
        ASSERT_TRUE(data()->timeSeriesExists(plainP));
        ASSERT_TRUE(data()->timeSeriesExists(shiftedP));
        EXPECT_FALSE(channel(plainP)->hasProperty("Pre-shift mass"));
        EXPECT_EQ(channel(shiftedP)->property("Pre-shift mass").toString(), QStringLiteral("31"));
        EXPECT_EQ(channel(shiftedP)->property("Post-shift mass").toString(), QStringLiteral("47"));
        // "16/11/2020 1:08:48 PM" + 0.5253 s and "16/11/2020 1:05:17 PM" + 0.5254 s.
        EXPECT_DOUBLE_EQ(times(plainP)[0], localSeconds(2020, 11, 16, 13, 8, 48) + 0.5253);
        EXPECT_EQ(values(plainP)[0], 38993.68);
        EXPECT_DOUBLE_EQ(times(shiftedP)[0], localSeconds(2020, 11, 16, 13, 5, 17) + 0.5254);
        EXPECT_EQ(values(shiftedP)[0], 0.0);

        // The same acquisition as test_ms.b/001.d: refused for its overlap, nothing added.
        const ImportRun again =
            import("AgilentImporter", outside("agilent/batch-8900/test_ms_missing.b/001.d/001.csv"));
        EXPECT_EQ(again.finished, 1);
        ASSERT_EQ(again.problems().size(), 1);
        EXPECT_TRUE(again.problems().first().contains(QStringLiteral("overlaps with")));
        EXPECT_EQ(data()->importedMassSpecFiles().size(), 10);
        EXPECT_EQ(channel(plainP)->length(), 30);
    }
}
