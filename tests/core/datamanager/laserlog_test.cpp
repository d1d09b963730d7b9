#include "dmtesthelpers.h"
#include "laserlogtesthelpers.h"

#include "sessionmanager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace dmtest;

constexpr int kInformation = 1;
constexpr int kDebug = 2;
constexpr int kWarning = 4;
constexpr int kError = 8;

QString entry(int type, const QString& message)
{
    return QStringLiteral("%1:%2").arg(type).arg(message);
}

// What a sample of the 40-row fixture logs should be. The logs were designed by hand: eight spots,
// 20 s apart from 2020-05-01 10:00:00, each with an off row, an on row 1 s later, a second on row at
// 11 s (the end of a 50 um line), an off row at 12 s and an idle row at 15 s.
struct ExpectedSample
{
    QString name;
    QString shape;
    double width, height, repRate, angle;
    QString image; // file in the images folder, empty for none
};

const ExpectedSample kFortyRowSamples[] = {
    {"A1", "circle", 35, 35, 10, 0, "ScanImage_A1_0003.png"},
    {"A2", "circle", 35, 35, 10, 0, "A2_Ablation_done.png"},
    {"A3", "rect", 50, 25, 10, 15, "12_3_x_A3.png"},
    {"Z(1)", "circle", 35, 35, 10, 0, "ScanImage_Z(1)_0001.png"},
    {"A4", "circle", 35, 35, 10, 0, ""},
    {"A1", "circle", 35, 35, 20, 0,
     "ScanImage_A1_0004.png"}, // the second A1 cannot take the first one's image
    {"A6", "circle", 35, 35, 10, 0, ""},
    {"A7", "circle", 35, 35, 10, 0, ""},
};

class LaserLogImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm()->reset();
        // Mass-spectrometer data must be there first; only its index time is looked at.
        dm()->setIndexTime(vec({1.0, 2.0}));
        ASSERT_TRUE(tmp.isValid());
    }
    void TearDown() override { dm()->reset(); }

    static DataManager* dm() { return Session().data(); }
    static double t0() { return localSeconds(2020, 5, 1, 10, 0, 0); }

    QString writeLog(const QString& name, const QStringList& rows, const char* ending = "\n")
    {
        const QByteArray sep(ending);
        return writeFile(tmp.filePath(name), (logHeader() + QString::fromLatin1(sep) +
                                              rows.join(QString::fromLatin1(sep)) + QString::fromLatin1(sep))
                                                 .toUtf8());
    }

    // Checks the eight samples of a 40-row fixture against the design.
    static void expectFortyRowSamples(const QList<QSharedPointer<LaserLogSample>>& samples,
                                      const QString& fileName, double offset, bool withImages,
                                      const QString& imagesPath = QString())
    {
        ASSERT_EQ(samples.size(), 8);
        for (int i = 0; i < 8; ++i) {
            const ExpectedSample& e = kFortyRowSamples[i];
            const LaserLogSample& s = *samples.at(i);
            SCOPED_TRACE(QStringLiteral("sample %1").arg(i).toStdString());
            EXPECT_EQ(s.sampleName(), e.name);
            // On from 5e-7 s after the on row to 5e-7 s before the off row (doubles near 1.6e9 s
            // resolve about 2.4e-7 s).
            EXPECT_NEAR(s.startTimestamp(), t0() + 20 * i + 1 + 5e-7 + offset, 3e-7);
            EXPECT_NEAR(s.endTimestamp(), t0() + 20 * i + 12 - 5e-7 + offset, 3e-7);
            EXPECT_EQ(s.offset(), offset == 0 ? 0.0 : offset);
            EXPECT_EQ(s.spotShape(), e.shape);
            EXPECT_EQ(s.spotWidth(), e.width);
            EXPECT_EQ(s.spotHeight(), e.height);
            EXPECT_EQ(s.repRate(), e.repRate);
            EXPECT_EQ(s.angle(), e.angle);
            EXPECT_EQ(s.scanSpeed(), 10); // the second on row's empty speed repeats the row before
            EXPECT_EQ(s.startX(), 1000 + 100 * i);
            EXPECT_EQ(s.endX(), 1050 + 100 * i);
            EXPECT_EQ(s.startY(), 2000 + 10 * i);
            EXPECT_EQ(s.startZ(), 5 + i);
            EXPECT_EQ(s.sequenceNumber(), i + 1);
            EXPECT_EQ(s.sourceFileName(), fileName);
            EXPECT_TRUE(s.sourceFileDir() == QDir(fileName));
            if (withImages && !e.image.isEmpty()) {
                EXPECT_EQ(s.imageFileName(), imagesPath + "/" + e.image);
            } else {
                EXPECT_TRUE(s.imageFileName().isEmpty()) << s.imageFileName().toStdString();
            }
        }
    }

    QTemporaryDir tmp;
};

TEST_F(LaserLogImport, TheFortyRowLogYieldsItsSamplesEdgeRowsAndImages)
{
    const QString file = laserLogFixture("images/run1_log.csv");
    const unsigned long before = OvLog().messageCount();
    const auto record = dm()->importLaserLog(file);
    ASSERT_TRUE(record);
    const QString images = QFileInfo(laserLogFixture("images/run1_SnapTrail")).absoluteFilePath();
    EXPECT_EQ(record->imagesPath(), images);
    expectFortyRowSamples(record->samples(), file, 0, true, images);
    expectFortyRowSamples(dm()->laserLogSamples(), file, 0, true, images);
    EXPECT_TRUE(logSince(before).contains(
        entry(kInformation, QStringLiteral("Loaded 8 laser log samples from the file \"%1\"").arg(file))));

    // The record: 40 rows and one edge row per change of state (16), in time order.
    EXPECT_EQ(record->fileType(), OstrelImportedFile::LaserLog);
    EXPECT_EQ(record->timeOffset(), 0);
    EXPECT_EQ(record->startTimestamp(), t0());
    EXPECT_EQ(record->endTimestamp(), t0() + 155);
    const OstrelArray time = *record->laserLogTime();
    const OstrelArray state = *record->laserState();
    ASSERT_EQ(time.n_elem, 56u);
    EXPECT_TRUE(arma::all(arma::diff(time) > 0));
    // The first spot: off, off at the on row's time, on 5e-7 s later, on, on 5e-7 s before the off row,
    // off, idle.
    const double expectedTimes[] = {0, 1, 1 + 5e-7, 11, 12 - 5e-7, 12, 15};
    const double expectedStates[] = {0, 0, 1, 1, 1, 0, 0};
    for (int r = 0; r < 7; ++r) {
        EXPECT_NEAR(time[r], t0() + expectedTimes[r], 3e-7) << r;
        EXPECT_EQ(state[r], expectedStates[r]) << r;
    }
    // Edge rows take the position of the row they precede.
    EXPECT_EQ((*record->laserData(ImportedLaserLogFile::laserx))[4], 1050);
    EXPECT_EQ((*record->laserData(ImportedLaserLogFile::laserz))[4], 5);
    // Spot shape 1 for the rectangular spot of A3 (rows 14 to 20).
    EXPECT_EQ((*record->laserData(ImportedLaserLogFile::laserspotshape))[16], 1);
    EXPECT_EQ((*record->laserData(ImportedLaserLogFile::laserspotwidth))[16], 50);
    EXPECT_EQ((*record->laserData(ImportedLaserLogFile::laserspotheight))[16], 25);

    // Registered as a laser-log file, announced once.
    ASSERT_EQ(dm()->importedLaserLogFiles().size(), 1);
    EXPECT_EQ(dm()->importedLaserLogFiles().first(), record);
    EXPECT_EQ(dm()->importedFilesList().size(), 1);
    EXPECT_TRUE(dm()->importedMassSpecFiles().isEmpty());
}

TEST_F(LaserLogImport, SlashDatesCrLfAndCarriageReturnsReadLikeTheDashForm)
{
    struct Case
    {
        const char* file;
        const char* extraMessage;
    };
    const Case cases[] = {
        // Slash dates were once taken for a log of the early kind, which lost its laser-on rows.
        {"noimages/run2_log.csv", nullptr},
        {"cr_only_log.csv", "The laser log file has \\r line endings, going to try something..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dm()->reset();
        dm()->setIndexTime(vec({1.0, 2.0}));
        const QString file = laserLogFixture(QLatin1String(c.file));
        const unsigned long before = OvLog().messageCount();
        const auto record = dm()->importLaserLog(file);
        ASSERT_TRUE(record);
        const QStringList messages = logSince(before);
        for (const QString& m : messages)
            EXPECT_FALSE(m.contains("old log file bug")) << m.toStdString();
        if (c.extraMessage) {
            EXPECT_TRUE(messages.contains(entry(kInformation, QLatin1String(c.extraMessage))));
        }
        // The slash log's folder holds only an image folder of another log: no images at all.
        EXPECT_TRUE(record->imagesPath().isEmpty());
        expectFortyRowSamples(record->samples(), file, 0, false);
        EXPECT_EQ(record->laserLogTime()->n_elem, 56u);
    }
}

TEST_F(LaserLogImport, SlashDatedLogsAreCheckedForOverlap)
{
    ASSERT_TRUE(dm()->importLaserLog(laserLogFixture("images/run1_log.csv")));
    const unsigned long before = OvLog().messageCount();
    // The same span in slash form: its end lies inside the log already loaded.
    EXPECT_FALSE(dm()->importLaserLog(laserLogFixture("noimages/run2_log.csv")));
    EXPECT_EQ(logSince(before).last(),
              entry(kError, "Log file end time overlaps with this log file: " +
                                QDir(laserLogFixture("images/run1_log.csv")).filePath(QString()) +
                                ". No data loaded"));
    EXPECT_EQ(dm()->importedLaserLogFiles().size(), 1);
    EXPECT_EQ(dm()->laserLogSamples().size(), 8);
}

TEST_F(LaserLogImport, ALogStartingInsideALoadedOneIsRefused)
{
    const QString first = laserLogFixture("images/run1_log.csv");
    ASSERT_TRUE(dm()->importLaserLog(first));
    const QString second =
        writeLog("later.csv", {logRow(t0(), 30, "B", "Off"), logRow(t0(), 300, "B", "Off")});
    const unsigned long before = OvLog().messageCount();
    EXPECT_FALSE(dm()->importLaserLog(second));
    EXPECT_EQ(logSince(before).last(),
              entry(kError, "Log file start time overlaps with this log file: " +
                                QDir(first).filePath(QString()) + ". No data loaded"));
}

TEST_F(LaserLogImport, AnOffsetShiftsEverySampleButNotTheRecord)
{
    const QString file = laserLogFixture("images/run1_log.csv");
    const auto record = dm()->importLaserLog(file, 5.0);
    ASSERT_TRUE(record);
    const QString images = QFileInfo(laserLogFixture("images/run1_SnapTrail")).absoluteFilePath();
    expectFortyRowSamples(record->samples(), file, 5.0, true, images);
    EXPECT_EQ(record->timeOffset(), 0);
}

TEST_F(LaserLogImport, ApplyingAnOffsetTwiceKeepsTimesAndRecordedOffsetTogether)
{
    const QString file = laserLogFixture("images/run1_log.csv");
    const auto record = dm()->importLaserLog(file);
    ASSERT_TRUE(record);
    const QString images = QFileInfo(laserLogFixture("images/run1_SnapTrail")).absoluteFilePath();
    const unsigned long before = OvLog().messageCount();
    dm()->applyOffsetToLaserLogSamples(file, 5.0);
    dm()->applyOffsetToLaserLogSamples(file, 5.0);
    EXPECT_EQ(logSince(before),
              QStringList({entry(kInformation, "Adjusted the time of 8 laser samples by 5 s"),
                           entry(kInformation, "Adjusted the time of 8 laser samples by 5 s")}));
    // Moved by 5 s, not 10, and the sample and the record both say 5.
    expectFortyRowSamples(dm()->laserLogSamples(), file, 5.0, true, images);
    EXPECT_EQ(record->timeOffset(), 5.0);

    // Without adjustTime the record keeps its offset; a smaller offset moves the samples back.
    dm()->applyOffsetToLaserLogSamples(file, -2.5, false);
    expectFortyRowSamples(dm()->laserLogSamples(), file, -2.5, true, images);
    EXPECT_EQ(record->timeOffset(), 5.0);

    // A path that matches nothing changes nothing and says so.
    dm()->applyOffsetToLaserLogSamples(tmp.filePath("other.csv"), 1.0);
    EXPECT_EQ(logSince(OvLog().messageCount() - 1).last(),
              entry(kInformation, "Adjusted the time of 0 laser samples by 1 s"));
}

TEST_F(LaserLogImport, NoOffsetLeavesTheSamplesAndZeroIsApplied)
{
    const QString file = writeLog(
        "one.csv", {logRow(t0(), 0, "S", "Off"), logRow(t0(), 1, "S", "On"), logRow(t0(), 3, "S", "Off")});
    auto record = dm()->importLaserLog(file, OstrelNoOffset);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->samples().size(), 1);
    EXPECT_EQ(record->samples().first()->offset(), 0);
    EXPECT_NEAR(record->samples().first()->startTimestamp(), t0() + 1 + 5e-7, 3e-7);
}

TEST_F(LaserLogImport, SettingsDropShortPeriodsAndKeepTheFirstOrLastOfARun)
{
    // Three periods under X (1-2 s, 3-4 s, 5-6 s; the last one only 0.3 s long in the second log), one
    // under Y (8-9 s).
    const auto rows = [](double lastLength) {
        return QStringList{logRow(t0(), 0, "X", "Off"),
                           logRow(t0(), 1, "X", "On"),
                           logRow(t0(), 2, "X", "Off"),
                           logRow(t0(), 3, "X", "On"),
                           logRow(t0(), 4, "X", "Off"),
                           logRow(t0(), 5, "X", "On"),
                           logRow(t0(), 5 + lastLength, "X", "Off"),
                           logRow(t0(), 8, "Y", "On"),
                           logRow(t0(), 9, "Y", "Off"),
                           logRow(t0(), 10, "Y", "Off")};
    };
    struct Case
    {
        double minimum;
        int keep;
        double lastLength;
        QStringList expected; // "name@start second"
        QString skipped;      // the skip message, empty for none
    };
    const Case cases[] = {
        {0, 0, 1, {"X@1", "X@3", "X@5", "Y@8"}, ""},
        {0, 1, 1, {"X@1", "Y@8"}, ""},
        {0, 2, 1, {"X@5", "Y@8"}, ""},
        {0, 7, 1, {"X@1", "X@3", "X@5", "Y@8"}, ""},
        {0.5,
         0,
         0.3,
         {"X@1", "X@3", "Y@8"},
         "Skipped 1 \"on\" events during laser log import because they were shorter than the minimum event "
         "time (500 msec)"},
        // The last period is kept alone and then dropped for being short: X yields nothing.
        {0.5,
         2,
         0.3,
         {"Y@8"},
         "Skipped 1 \"on\" events during laser log import because they were shorter than the minimum event "
         "time (500 msec)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        dm()->reset();
        dm()->setIndexTime(vec({1.0, 2.0}));
        const LaserLogSettings settings(c.minimum, c.keep);
        const QString file = writeLog(QStringLiteral("events%1.csv").arg(n++), rows(c.lastLength));
        const unsigned long before = OvLog().messageCount();
        const auto record = dm()->importLaserLog(file);
        ASSERT_TRUE(record);
        QStringList found;
        for (const auto& s : record->samples())
            found << QStringLiteral("%1@%2").arg(s->sampleName()).arg(std::floor(s->startTimestamp() - t0()));
        EXPECT_EQ(found, c.expected);
        const QStringList messages = logSince(before);
        const bool skippedLogged = std::any_of(messages.begin(), messages.end(),
                                               [](const QString& m) { return m.contains("Skipped"); });
        EXPECT_EQ(skippedLogged, !c.skipped.isEmpty());
        if (!c.skipped.isEmpty()) {
            EXPECT_TRUE(messages.contains(entry(kInformation, c.skipped)));
        }
    }
}

TEST_F(LaserLogImport, EqualTimesBecomeDistinctInFileOrder)
{
    const QString file =
        writeLog("equal.csv", {logRow(t0(), 0, "S", "Off"), logRow(t0(), 0, "S", "Off", "40"),
                               logRow(t0(), 0, "S", "Off", "45"), logRow(t0(), 1, "S", "On"),
                               logRow(t0(), 2, "S", "Off")});
    const auto record = dm()->importLaserLog(file);
    ASSERT_TRUE(record);
    const OstrelArray& time = *record->laserLogTime();
    const OstrelArray& width = *record->laserData(ImportedLaserLogFile::laserspotwidth);
    EXPECT_EQ(time[0], t0());
    EXPECT_NEAR(time[1] - t0(), 1e-6, 3e-7);
    EXPECT_NEAR(time[2] - t0(), 2e-6, 3e-7);
    // File order kept: the spots of the three rows were 35, 40 and 45 um.
    EXPECT_EQ(width[0], 35);
    EXPECT_EQ(width[1], 40);
    EXPECT_EQ(width[2], 45);
}

TEST_F(LaserLogImport, LogsOfTheEarlyKindCarryTheSpeedOfTheirRepeatedOnRows)
{
    const unsigned long before = OvLog().messageCount();
    const auto record = dm()->importLaserLog(laserLogFixture("early_log.csv"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(logSince(before).contains(
        entry(kInformation, "While loading log file, 1 lines will be skipped due to old log file bug")));
    ASSERT_EQ(record->samples().size(), 1);
    const LaserLogSample& s = *record->samples().first();
    EXPECT_EQ(s.sampleName(), "Old1");
    EXPECT_EQ(s.scanSpeed(), 20);
    EXPECT_NEAR(s.startTimestamp(), localSeconds(2011, 3, 1, 9, 0, 1) + 5e-7, 3e-7);
    EXPECT_NEAR(s.endTimestamp(), localSeconds(2011, 3, 1, 9, 0, 10) - 5e-7, 3e-7);
    // A header without "Spot Angle (deg)" and "Z(um)": angle and Z stay 0.
    EXPECT_EQ(s.angle(), 0);
    EXPECT_TRUE(arma::all(*record->laserData(ImportedLaserLogFile::laserz) == 0));
}

// Comments written as quoted fields (RFC 4180) hold commas, doubled quotes and line breaks; each is one
// field, so the sample takes the whole comment as its name and the columns after it keep their places
// (X 1200 and 1300, Y 2000 + 10 * spot, Z 5 and 6, angle 15 as the rows say). A line break of a comment
// reads as one line feed, as in a log written with line feeds only.
TEST_F(LaserLogImport, QuotedCommentsHoldingCommasQuotesAndLineBreaksAreOneField)
{
    const auto row = [](double seconds, const QString& comment, const QString& state, int spot) {
        QString r = logRow(t0(), seconds, QStringLiteral("NAME"), state);
        r.replace(QStringLiteral(",NAME,100,200,"), QStringLiteral(",%1,%2,%3,").arg(comment).arg(1200 + 100 * spot).arg(2000 + 10 * spot));
        r.replace(QStringLiteral(",Spot,35,0,0.8,0.1,101.3,7"), QStringLiteral(",Spot,35,15,0.8,0.1,101.3,%1").arg(5 + spot));
        return r;
    };
    const QString file = writeLog("quoted.csv",
                                  {row(0, "\"Zircon, grain 3\"", "Off", 0), row(1, "", "On", 0), row(10, "", "On", 0),
                                   row(11, "", "Off", 0), row(20, "\"say \"\"rim\"\",\r\nthen core\"", "Off", 1),
                                   row(21, "", "On", 1), row(30, "", "On", 1), row(31, "", "Off", 1)},
                                  "\r\n");
    const auto record = dm()->importLaserLog(file);
    ASSERT_TRUE(record);
    const auto samples = record->samples();
    ASSERT_EQ(samples.size(), 2);
    const QString names[] = {QStringLiteral("Zircon, grain 3"), QStringLiteral("say \"rim\",\nthen core")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const LaserLogSample& s = *samples.at(i);
        EXPECT_EQ(s.sampleName(), names[i]);
        EXPECT_EQ(s.startX(), 1200 + 100 * i);
        EXPECT_EQ(s.startY(), 2000 + 10 * i);
        EXPECT_EQ(s.startZ(), 5 + i);
        EXPECT_EQ(s.angle(), 15);
        EXPECT_EQ(s.spotWidth(), 35);
        EXPECT_EQ(s.repRate(), 10);
    }
}

// Every second row opens a quote in its comment that the row after it closes: each pair of rows is one
// record, five in all. The log says so once, naming where the first quotes open and how many there are;
// one warning per record would flood the log of a file of a million such rows.
TEST_F(LaserLogImport, QuotesThatRunOnOverManyRowsAreOneWarning)
{
    const auto cases = {std::make_pair(10, QStringLiteral("5 quoted fields")),
                        std::make_pair(4, QStringLiteral("2 quoted fields"))};
    for (const auto& [rows, count] : cases) {
        SCOPED_TRACE(rows);
        dm()->reset();
        dm()->setIndexTime(vec({1.0, 2.0}));
        QStringList lines;
        for (int i = 0; i < rows; ++i)
            lines << logRow(t0(), i, QStringLiteral("\"spot %1").arg(i), i % 2 ? "On" : "Off");
        const QString file = writeLog(QStringLiteral("runaway%1.csv").arg(rows), lines);
        const unsigned long before = OvLog().messageCount();
        ASSERT_TRUE(dm()->importLaserLog(file));
        QStringList warnings;
        for (const QString& e : logSince(before))
            if (e.startsWith(QStringLiteral("%1:").arg(kWarning))) warnings << e;
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        // The header is line 1: the quotes open on lines 2, 4, 6, …
        const QString opening = rows > 6 ? QStringLiteral("The first 3 open on lines 2, 4, 6.")
                                         : QStringLiteral("They open on lines 2, 4.");
        for (const QString& part : {file, count, opening})
            EXPECT_TRUE(warnings.first().contains(part)) << warnings.first().toStdString() << "\n  lacks: "
                                                         << part.toStdString();
    }
}

TEST_F(LaserLogImport, ShortRowsClearTheZColumnForGood)
{
    QString shortRow = logRow(t0(), 1, "S", "On");
    shortRow = shortRow.section(',', 0, 15); // 16 fields: no MFC2, pressure and Z
    const QString file = writeLog("short.csv", {logRow(t0(), 0, "S", "Off"), shortRow,
                                                logRow(t0(), 2, "S", "Off"), logRow(t0(), 3, "S", "Off")});
    const auto record = dm()->importLaserLog(file);
    ASSERT_TRUE(record);
    const OstrelArray& z = *record->laserData(ImportedLaserLogFile::laserz);
    EXPECT_EQ(z[0], 7);
    EXPECT_EQ(z.back(), 0); // the full rows after the short one give Z 0 as well
}

TEST_F(LaserLogImport, FaultyFilesAreRefusedWithAClearMessageAndNothingRegistered)
{
    const QString header = logHeader();
    const QString good0 = logRow(t0(), 0, "S", "Off");
    const QString good1 = logRow(t0(), 1, "S", "On");
    const QString good2 = logRow(t0(), 2, "S", "Off");
    struct Case
    {
        const char* name;
        QByteArray content;
        int type;
        QString message; // %1: the file name
    };
    const Case cases[] = {
        {"onerow.csv", (header + "\n" + good0 + "\n").toUtf8(), kWarning,
         "The laser log file \"%1\" contains less than 2 lines of data. No data loaded."},
        {"headers.csv", QByteArray("Time,Seq\n1,2\n3,4\n"), kInformation,
         "Could not load file \"%1\" (incorrect headers). Are you sure this is a laser log file?"},
        {"binary.csv", QByteArray("\x89PNG\x00\x01\x02\xff\xfe", 9), kInformation,
         "Could not load file \"%1\" (incorrect headers). Are you sure this is a laser log file?"},
        {"truncatedtime.csv", (header + "\n" + good0 + "\n" + good1 + "\n2020-05-01 10:00:0").toUtf8(),
         kError, "Could not read the date format in the the laser log file \"%1\". No data loaded."},
        {"baddate.csv", (header + "\n" + good0 + "\n" + good1 + "\n01.05.2020 10:00:05.000,1,0,1,S").toUtf8(),
         kError, "Could not read the date format in the the laser log file \"%1\". No data loaded."},
        {"truncatedrow.csv",
         (header + "\n" + good0 + "\n" + good1 + "\n" + good2.section(',', 0, 4)).toUtf8(), kError,
         "The laser log file \"%1\" is truncated or damaged at line 4: it has 5 fields where at least 14 are "
         "needed. "
         "No data loaded."},
        // Found by the laser-log fuzz target: a sequence number that no 32-bit integer holds.
        {"hugesequence.csv",
         (header + "\n" + good0 + "\n" + QString(good1).replace(QStringLiteral(",1,0,1,S,"), QStringLiteral(",6.7e45,0,1,S,"))
          + "\n" + good2).toUtf8(),
         kError, "The laser log file \"%1\" is damaged at line 3: its sequence number \"6.7e45\" is out of range. "
                 "No data loaded."},
        {"nansequence.csv",
         (header + "\n" + QString(good0).replace(QStringLiteral(",1,0,1,S,"), QStringLiteral(", nan ,0,1,S,")) + "\n"
          + good1 + "\n" + good2).toUtf8(),
         kError, "The laser log file \"%1\" is damaged at line 2: its sequence number \"nan\" is out of range. "
                 "No data loaded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(tmp.filePath(QLatin1String(c.name)), c.content);
        const unsigned long before = OvLog().messageCount();
        EXPECT_FALSE(dm()->importLaserLog(file));
        EXPECT_TRUE(logSince(before).contains(entry(c.type, c.message.arg(file))))
            << logSince(before).join("\n").toStdString();
        EXPECT_TRUE(dm()->importedFilesList().isEmpty());
        EXPECT_TRUE(dm()->laserLogSamples().isEmpty());
    }

    const QString missing = tmp.filePath("missing.csv");
    const unsigned long before = OvLog().messageCount();
    EXPECT_FALSE(dm()->importLaserLog(missing));
    const QStringList messages = logSince(before);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(entry(
        kWarning,
        QStringLiteral("Could not load the file \"%1\" as read-only. Reported Error is: ").arg(missing))));
}

TEST_F(LaserLogImport, BlankLinesAreReportedAndSkipped)
{
    const QString file = writeLog("blank.csv", {logRow(t0(), 0, "S", "Off"), "", logRow(t0(), 1, "S", "On"),
                                                logRow(t0(), 2, "S", "Off")});
    const unsigned long before = OvLog().messageCount();
    const auto record = dm()->importLaserLog(file);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->samples().size(), 1);
    EXPECT_TRUE(logSince(before).contains(
        entry(kDebug, "The laser log file loader encountered a blank line at 2: ")));
}

TEST_F(LaserLogImport, WithoutMassSpectrometerDataTheImportThrowsAndLogsNothing)
{
    dm()->reset();
    const unsigned long before = OvLog().messageCount();
    try {
        dm()->importLaserLog(laserLogFixture("images/run1_log.csv"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "You must import your mass spectrometer data before importing the laser log file.");
    }
    EXPECT_EQ(OvLog().messageCount(), before);
}

TEST_F(LaserLogImport, UnloadingALogRemovesItsSamplesAndRecordOnly)
{
    const QString file = laserLogFixture("images/run1_log.csv");
    const auto record = dm()->importLaserLog(file);
    ASSERT_TRUE(record);
    const QString other =
        writeLog("other.csv", {logRow(t0(), 1000, "B", "Off"), logRow(t0(), 1001, "B", "On"),
                               logRow(t0(), 1002, "B", "Off")});
    ASSERT_TRUE(dm()->importLaserLog(other));
    int logsChanged = 0;
    QObject context;
    QObject::connect(dm(), &DataManager::logsChanged, &context, [&logsChanged] { ++logsChanged; });

    const unsigned long before = OvLog().messageCount();
    dm()->unloadLaserLogFile(file);
    EXPECT_TRUE(logSince(before).contains(
        entry(kInformation, QStringLiteral("Unloaded 8 samples from the file \"%1\"").arg(file))));
    EXPECT_EQ(logsChanged, 1);
    ASSERT_EQ(dm()->laserLogSamples().size(), 1);
    EXPECT_EQ(dm()->laserLogSamples().first()->sampleName(), "B");
    ASSERT_EQ(dm()->importedLaserLogFiles().size(), 1);
    EXPECT_EQ(dm()->importedFilesList().size(), 1);
    EXPECT_EQ(record->samples().size(), 8); // the record's own list is left alone

    dm()->unloadLaserLogFile(file);
    EXPECT_EQ(logSince(OvLog().messageCount() - 1).last(),
              entry(kInformation, QStringLiteral("Unloaded 0 samples from the file \"%1\"").arg(file)));
    EXPECT_EQ(logsChanged, 2);
}

TEST_F(LaserLogImport, SamplesFromElsewhereAreAppendedAndTheDateFormatPromptAnswersAlone)
{
    dm()->appendLogSampleToLogSampleList(
        QSharedPointer<LaserLogSample>::create("S", 1.0, 2.0, QDir("x.csv")));
    EXPECT_EQ(dm()->laserLogSamples().size(), 1);
    EXPECT_EQ(dm()->dateFormatPrompt(), "yyyy/mm/dd hh:xx:ss");
}

} // namespace
