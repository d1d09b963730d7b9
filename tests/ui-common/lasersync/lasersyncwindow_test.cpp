// The laser-log synchronisation window: whole-log alignment on synthetic pulses and on a real Agilent
// run, per-sample offsets, dilation, Done, Cancel and re-synchronisation, and how it refuses logs it
// cannot align.

#include "../uitesthelpers.h"
#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "filedialogs.h"
#include "log/log.h"
#include "python/ostrelpython.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "timeseries/lasersyncitem.h"
#include "timeseries/lasersyncwindow.h"
#include "widgets/popupwidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QScreen>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kStart = 1.6e9; // mass-spectrometer run start of the synthetic fixtures
constexpr double kStep = 0.1;    // its sampling interval, s

struct Pulse
{
    QString name;
    double on; // s after kStart, on the mass-spectrometer clock
    double off;
    double lag; // how much later the signal of this sample arrives than the log says, s
};

// One Input channel "Mg24" on a regular time axis: a baseline of 100 with each pulse at 1e5.
void loadSignal(const QList<Pulse>& pulses, double duration, double lagOfAll = 0.0)
{
    DataManager* dm = Session().data();
    const arma::uword n = arma::uword(std::llround(duration / kStep)) + 1;
    const OstrelArray time = kStart + arma::regspace<OstrelArray>(0, double(n) - 1) * kStep;
    OstrelArray mg(n);
    mg.fill(100.0);
    for (const Pulse& p : pulses)
        mg.elem(arma::find(time >= kStart + p.on + p.lag + lagOfAll &&
                           time <= kStart + p.off + p.lag + lagOfAll))
            .fill(1.0e5);
    const QHash<QString, OstrelArray*> data{{QStringLiteral("Mg24"), &mg}};
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(qint64(kStart * 1000.0));
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000.0));
    ASSERT_TRUE(dm->addRawDataToInputData(QStringLiteral("run.csv"), {QStringLiteral("Mg24")}, data, &time,
                                          from, to, int(n), QStringLiteral("M")));
    dm->calculateTotalBeam();
}

QString localStamp(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0))
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// A laser log in the stage software's column layout: per sample an "Off" row naming it a second before
// it, "On" rows at its start and end and an "Off" row a millisecond after, on a clock that reads
// `clockAhead` seconds later than the mass spectrometer's.
QString writeLog(const QString& name, double runStart, const QList<Pulse>& pulses, double clockAhead,
                 const QString& spot = QStringLiteral("35"))
{
    const QString path = QDir(ostreltest::homeDir()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&file);
    out << "Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), Intended "
           "X(um), "
           "Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate (Hz), Spot Type, Spot Size "
           "(um), "
           "Spot Angle (deg), MFC1 (mL/min), MFC2 (mL/min), Cell Pressure (kPa), Z(um)\n";
    int sequence = 1;
    for (const Pulse& p : pulses) {
        const double on = runStart + p.on + clockAhead;
        const double off = runStart + p.off + clockAhead;
        const QString x1 = QString::number(1000 + 100 * sequence);
        const QString x2 = QString::number(1050 + 100 * sequence);
        const QString tail = QStringLiteral(",10,Spot,%1,0,0.8,0.1,101.3,5\n").arg(spot);
        out << localStamp(on - 1.0) << ',' << sequence << ",0,1," << p.name << ',' << x1 << ",2000,0,0,10,Off"
            << tail;
        out << localStamp(on) << ',' << sequence << ",0,1,," << x1 << ",2000,0,0,10,On" << tail;
        out << localStamp(off) << ',' << sequence << ",0,2,," << x2 << ",2000,0,0,10,On" << tail;
        out << localStamp(off + 0.001) << ',' << sequence << ",0,2,," << x2 << ",2000,0,0,10,Off" << tail;
        ++sequence;
    }
    return path;
}

QList<Pulse> fourPulses()
{
    return {{QStringLiteral("NIST610-1"), 20.0, 50.0, 0.0},
            {QStringLiteral("NIST610-2"), 90.0, 110.0, 0.0},
            {QStringLiteral("Zircon-1"), 150.0, 190.0, 0.0},
            {QStringLiteral("Zircon-2"), 240.0, 270.0, 0.0}};
}

int countLogEntries(LogEntry::LogEntryType type, const QString& text)
{
    int n = 0;
    for (const auto& entry : OvLog().entries())
        if (entry && entry->type() == type && entry->message().contains(text)) ++n;
    return n;
}

struct SampleState
{
    double start;
    double end;
    double offset;
};

QList<SampleState> statesOf(const QSharedPointer<ImportedLaserLogFile>& log)
{
    QList<SampleState> out;
    for (const auto& s : log->samples())
        out.append({s->startTimestamp(), s->endTimestamp(), s->offset()});
    return out;
}

class LaserSyncWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        QSettings settings;
        for (const char* key : {"AutoSyncLaser", "DashedLaserLog", "SampleSyncResFactor",
                                "SampleSyncFavorStart", "SampleSyncCutoff"})
            settings.remove(QLatin1String(key));
    }
    void TearDown() override
    {
        if (window) {
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->close();
        }
        ostreltest::processEvents();
    }

    // Loads the synthetic run and a log of it whose clock is `clockAhead` seconds ahead.
    QSharedPointer<ImportedLaserLogFile> loadRun(const QList<Pulse>& pulses, double clockAhead,
                                                 const QString& spot = QStringLiteral("35"))
    {
        loadSignal(pulses, 300.0);
        const auto log = Session().data()->importLaserLog(
            writeLog(QStringLiteral("run_log.csv"), kStart, pulses, clockAhead, spot));
        EXPECT_TRUE(log);
        return log;
    }

    LaserSyncWindow* open(const QSharedPointer<ImportedLaserLogFile>& log, bool resync)
    {
        window = qobject_cast<LaserSyncWindow*>(CommonUI::openLaserSyncWindow(log, resync));
        EXPECT_TRUE(window);
        return window;
    }

    template <class T> T* child(const char* name) { return window->findChild<T*>(QLatin1String(name)); }

    QPointer<LaserSyncWindow> window;
};

TEST_F(LaserSyncWindowTest, FacadeOpensTheWindowWithItsTitleControlsAndTracesForAnImportedLog)
{
    const auto log = loadRun(fourPulses(), 37.25);
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Laser-Mass Spec Sync"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    // 900 × 600, or as wide as the row of controls needs in the test platform's larger font, as far as
    // the free area of the screen allows: the window opens where a tool window opens, inside it.
    const QRect room = window->screen()->availableGeometry();
    // (The offscreen screen is 800 pixels wide, narrower than the row of controls: the window begins
    // inside it.)
    EXPECT_TRUE(room.contains(window->geometry().topLeft())) << window->geometry().x() << "," << window->geometry().y();
    EXPECT_LE(window->height(), 600);
    EXPECT_GE(window->height(), std::min(600, room.height() - 64));
    EXPECT_GE(window->width(), std::min(std::max(900, window->minimumSizeHint().width()), room.width() - 16));
    ASSERT_EQ(window->plot()->graphCount(), 2);
    EXPECT_EQ(window->plot()->graph(1)->pen().color(), QColor(QStringLiteral("green")));
    EXPECT_EQ(window->plot()->graph(1)->valueAxis(), window->plot()->yAxis2);
    // The offset box starts at 0 and reaches far beyond ±100000 s.
    auto* box = child<QDoubleSpinBox>("LaserOffsetBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->value(), 0.0);
    EXPECT_GE(box->maximum(), 1.0e8);
    EXPECT_LE(box->minimum(), -1.0e8);
    for (const char* name : {"SampleSyncRangeBox", "DilationBox"})
        EXPECT_FALSE(child<QDoubleSpinBox>(name)->isVisible()) << name;
    EXPECT_EQ(window->plot()->layer(QStringLiteral("samples"))->index(),
              window->plot()->layer(QStringLiteral("sample_arrows"))->index() + 1);
    EXPECT_EQ(window->plot()->layer(QStringLiteral("sample_arrows"))->index(),
              window->plot()->layer(QStringLiteral("main"))->index() + 1);
}

// The log's clock is 37.25 s ahead: the shift that lines it up is −37.25 s, found to one time step,
// and the box shows it rounded while the exact offset stays in the laser times.
TEST_F(LaserSyncWindowTest, AutoSyncFindsTheShiftOfSyntheticPulsesWithinOneStepAndKeepsItExact)
{
    const auto log = loadRun(fourPulses(), 37.25);
    ASSERT_TRUE(log);
    const OstrelArray before = *log->laserLogTime();
    ASSERT_TRUE(open(log, false));
    child<QToolButton>("AutoSyncButton")->click();
    EXPECT_TRUE(QSettings().value(QStringLiteral("AutoSyncLaser")).toBool());
    const double g = window->globalOffset();
    EXPECT_NEAR(g, -37.25, kStep);
    const OstrelArray& now = *log->laserLogTime();
    ASSERT_EQ(now.n_elem, before.n_elem);
    for (arma::uword i = 0; i < now.n_elem; ++i)
        ASSERT_DOUBLE_EQ(now[i], before[i] + g) << i;
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("LaserOffsetBox")->value(), std::round(g * 100.0) / 100.0);

    // A second sync starts from the aligned log: the offset stays the total since opening.
    window->doSync();
    EXPECT_NEAR(window->globalOffset(), -37.25, kStep);
}

TEST_F(LaserSyncWindowTest, OpeningWithAutoSyncOnAlignsAtOnceAndRescalesTheTimeAxis)
{
    const auto log = loadRun(fourPulses(), -12.5);
    ASSERT_TRUE(log);
    QSettings().setValue(QStringLiteral("AutoSyncLaser"), true);
    ASSERT_TRUE(open(log, false));
    EXPECT_NEAR(window->globalOffset(), 12.5, kStep);
    EXPECT_TRUE(child<QToolButton>("AutoSyncButton")->isChecked());
    // The axis spans all graphs: the signal runs from 0 to 300 s.
    EXPECT_NEAR(window->plot()->xAxis->range().lower, kStart, 1.0);
    EXPECT_NEAR(window->plot()->xAxis->range().upper, kStart + 300.0, 2.0);
}

// STD-1.csv of the shared Agilent run, with a log of its three NIST 610 ablations written by hand from
// the signal (rises at about 26, 103.5 and 181 s, falls at 65, 130 and 210 s: found once with pandas as
// the half-way crossings between the 10th and 90th percentiles of the summed counts), 37.25 s ahead.
TEST_F(LaserSyncWindowTest, AgilentRunWithAHandWrittenLogIsAlignedWithinOneTimeStep)
{
    const QString path =
        ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside/agilent/csv-2015/STD-1.csv");
    QFile csv(path);
    if (!csv.open(QIODevice::ReadOnly)) GTEST_SKIP() << "the shared instrument files are not reachable";
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 100);
    QStringList names = lines.at(3).trimmed().split(QLatin1Char(','));
    names.removeFirst();
    // "Acquired : Oct 29 2015 03:06:01 pm", taken as UTC here.
    const double runStart =
        double(QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1), Qt::UTC).toSecsSinceEpoch());
    std::vector<double> t;
    std::vector<std::vector<double>> columns(size_t(names.size()));
    for (int i = 4; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).trimmed().split(QLatin1Char(','));
        if (fields.size() != names.size() + 1) continue;
        bool ok = false;
        const double time = fields.first().toDouble(&ok);
        if (!ok) continue;
        t.push_back(runStart + time);
        for (int c = 0; c < names.size(); ++c)
            columns[size_t(c)].push_back(fields.at(c + 1).toDouble());
    }
    ASSERT_GT(t.size(), 600u);
    const OstrelArray time(t);
    QHash<QString, OstrelArray*> data;
    std::vector<OstrelArray> arrays;
    arrays.reserve(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        arrays.emplace_back(columns[c]);
        data.insert(names.at(int(c)), &arrays.back());
    }
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(qint64(time.front() * 1000.0), Qt::UTC);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000.0), Qt::UTC);
    ASSERT_TRUE(Session().data()->addRawDataToInputData(QStringLiteral("STD-1"), names, data, &time, from, to,
                                                        int(time.n_elem), QStringLiteral("Agilent")));
    Session().data()->calculateTotalBeam();

    const QList<Pulse> ablations{{QStringLiteral("NIST610-1"), 26.0, 65.0, 0.0},
                                 {QStringLiteral("NIST610-2"), 103.5, 130.0, 0.0},
                                 {QStringLiteral("NIST610-3"), 181.0, 210.0, 0.0}};
    const auto log = Session().data()->importLaserLog(
        writeLog(QStringLiteral("std1_log.csv"), runStart, ablations, 37.25));
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    window->doSync(true);
    const double step = arma::median(arma::diff(time)); // 0.357 s
    EXPECT_NEAR(window->globalOffset(), -37.25, step);
    window->doneButtonPress();
    ostreltest::processEvents();
    EXPECT_NEAR(log->timeOffset(), -37.25, step);
    EXPECT_NEAR(log->samples().first()->startTimestamp(), runStart + 26.0, step);
}

// Done puts the samples where the screen shows them, records the offset on the samples and the log;
// a re-synchronisation starts from the log's own times again, and committing it twice changes nothing.
TEST_F(LaserSyncWindowTest, DoneThenResyncTwiceLeavesExactTimes)
{
    const auto log = loadRun(fourPulses(), 37.25);
    ASSERT_TRUE(log);
    const QList<SampleState> imported = statesOf(log);
    const OstrelArray importedTimes = *log->laserLogTime();
    ASSERT_TRUE(open(log, false));
    window->setTimeOffset(-37.25);
    window->doneButtonPress();
    ostreltest::processEvents();
    EXPECT_FALSE(window);
    EXPECT_EQ(log->timeOffset(), -37.25);
    const QList<SampleState> committed = statesOf(log);
    for (int i = 0; i < committed.size(); ++i) {
        EXPECT_DOUBLE_EQ(committed[i].start, imported[i].start - 37.25);
        EXPECT_DOUBLE_EQ(committed[i].end, imported[i].end - 37.25);
        EXPECT_EQ(committed[i].offset, -37.25);
        EXPECT_EQ(log->samples()[i]->property("SampleSyncOffset").toDouble(), 0.0);
    }

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(open(log, true));
        // Opened without the stored offset: the box at 0, the laser times back at the log's own.
        EXPECT_EQ(child<QDoubleSpinBox>("LaserOffsetBox")->value(), 0.0);
        for (arma::uword i = 0; i < importedTimes.n_elem; ++i)
            ASSERT_NEAR((*log->laserLogTime())[i], importedTimes[i], 1e-6);
        EXPECT_NEAR(log->samples().first()->startTimestamp(), imported.first().start, 1e-6);
        window->setTimeOffset(-37.25);
        window->doneButtonPress();
        ostreltest::processEvents();
        const QList<SampleState> again = statesOf(log);
        for (int i = 0; i < again.size(); ++i) {
            EXPECT_NEAR(again[i].start, committed[i].start, 1e-6) << "round " << round;
            EXPECT_NEAR(again[i].end, committed[i].end, 1e-6);
            EXPECT_EQ(again[i].offset, -37.25);
        }
        EXPECT_EQ(log->timeOffset(), -37.25);
    }
}

TEST_F(LaserSyncWindowTest, CancelOfAResyncPutsLaserAndSampleTimesBackIncludingADilation)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    window->setTimeOffset(90.0);
    window->doneButtonPress();
    ostreltest::processEvents();
    log->samples()[1]->setProperty("SampleSyncOffset", 0.4);
    log->samples()[1]->setStartTimestamp(log->samples()[1]->startTimestamp() + 0.4);
    log->samples()[1]->setEndTimestamp(log->samples()[1]->endTimestamp() + 0.4);
    const QList<SampleState> before = statesOf(log);
    const OstrelArray timesBefore = *log->laserLogTime();

    ASSERT_TRUE(open(log, true));
    // The stored 90 s and the sample's own 0.4 s are off its times while the window is open.
    EXPECT_NEAR(log->samples()[1]->startTimestamp(), before[1].start - 90.4, 1e-6);
    EXPECT_NEAR((*log->laserLogTime())[0], timesBefore[0] - 90.0, 1e-6);
    window->setTimeOffset(3.0);
    child<QToolButton>("DilationButton")->click();
    child<QDoubleSpinBox>("DilationBox")->setValue(5.0);
    child<QPushButton>("CancelButton")->click();
    ostreltest::processEvents();
    EXPECT_FALSE(window);
    EXPECT_EQ(Session().data()->importedLaserLogFiles().size(), 1);
    const QList<SampleState> after = statesOf(log);
    for (int i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].start, before[i].start);
        EXPECT_EQ(after[i].end, before[i].end);
        EXPECT_EQ(after[i].offset, before[i].offset);
    }
    const OstrelArray& timesAfter = *log->laserLogTime();
    for (arma::uword i = 0; i < timesAfter.n_elem; ++i)
        ASSERT_EQ(timesAfter[i], timesBefore[i]) << i;
    EXPECT_EQ(log->timeOffset(), 90.0);
}

// Cancel and the title-bar close of a first synchronisation both unload the log.
TEST_F(LaserSyncWindowTest, CancellingOrClosingAFirstSyncUnloadsTheLog)
{
    for (const bool byButton : {true, false}) {
        ASSERT_TRUE(Session().newSession());
        const auto log = loadRun(fourPulses(), 5.0);
        ASSERT_TRUE(log);
        ASSERT_TRUE(open(log, false));
        if (byButton)
            child<QPushButton>("CancelButton")->click();
        else
            window->close();
        ostreltest::processEvents();
        EXPECT_FALSE(window) << byButton;
        EXPECT_TRUE(Session().data()->importedLaserLogFiles().isEmpty()) << byButton;
        EXPECT_TRUE(Session().data()->laserLogSamples().isEmpty()) << byButton;
    }
}

// Dilation stretches by time: t + D·(t − t0)/(t1 − t0), the first entry fixed, the last moved by D;
// 5 s and back leaves the times as they were.
TEST_F(LaserSyncWindowTest, DilationStretchesByTimeAndUndoesExactly)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    const OstrelArray before = *log->laserLogTime();
    ASSERT_TRUE(open(log, false));
    child<QToolButton>("DilationButton")->click();
    EXPECT_TRUE(child<QDoubleSpinBox>("DilationBox")->isVisible());
    child<QDoubleSpinBox>("DilationBox")->setValue(5.0);
    const OstrelArray& t = *log->laserLogTime();
    const double t0 = before.front();
    const double t1 = before.back();
    EXPECT_EQ(t.front(), t0);
    EXPECT_NEAR(t.back(), t1 + 5.0, 1e-6);
    for (arma::uword i = 0; i < t.n_elem; ++i)
        ASSERT_NEAR(t[i], before[i] + 5.0 * (before[i] - t0) / (t1 - t0), 1e-6) << i;
    // Still ascending, states unchanged in place.
    EXPECT_TRUE(t.is_sorted());
    // A sample half-way through the log moves by half the dilation.
    const auto sample = log->samples()[1];
    const double s = sample->startTimestamp();
    EXPECT_NEAR(window->dilatedSampleStartTimestamp(sample), s + 5.0 * (s - t0) / (t1 - t0), 1e-9);

    child<QToolButton>("DilationButton")->click();
    EXPECT_EQ(window->dilation(), 0.0);
    for (arma::uword i = 0; i < t.n_elem; ++i)
        ASSERT_EQ(t[i], before[i]) << i;
}

// One hour of log moved by two hours with a dilation of 5 s: each sample is committed where it is
// shown, t + g + D·(t − t0)/(t1 − t0), not 2.5 s beside it.
TEST_F(LaserSyncWindowTest, DoneCommitsTheShiftedAndDilatedTimesThatAreShown)
{
    const QList<Pulse> pulses{{QStringLiteral("A"), 10.0, 20.0, 0.0},
                              {QStringLiteral("B"), 1800.0, 1810.0, 0.0},
                              {QStringLiteral("C"), 3590.0, 3599.0, 0.0}};
    loadSignal(pulses, 3600.0);
    const auto log =
        Session().data()->importLaserLog(writeLog(QStringLiteral("hour_log.csv"), kStart, pulses, 0.0));
    ASSERT_TRUE(log);
    const QList<SampleState> imported = statesOf(log);
    const double t0 = log->laserLogTime()->front();
    const double t1 = log->laserLogTime()->back();
    ASSERT_TRUE(open(log, false));
    window->setTimeOffset(7200.0);
    child<QToolButton>("DilationButton")->click();
    child<QDoubleSpinBox>("DilationBox")->setValue(5.0);
    const auto middle = log->samples()[1];
    const double shownStart = window->dilatedSampleStartTimestamp(middle) + window->globalOffset();
    window->doneButtonPress();
    for (int i = 0; i < imported.size(); ++i) {
        const double s = imported[i].start;
        const double e = imported[i].end;
        EXPECT_NEAR(log->samples()[i]->startTimestamp(), s + 7200.0 + 5.0 * (s - t0) / (t1 - t0), 1e-6);
        EXPECT_NEAR(log->samples()[i]->endTimestamp(), e + 7200.0 + 5.0 * (e - t0) / (t1 - t0), 1e-6);
        EXPECT_NEAR(log->samples()[i]->property("SampleTimeDilation").toDouble(), 5.0 * (s - t0) / (t1 - t0),
                    1e-6);
    }
    EXPECT_NEAR(middle->startTimestamp(), shownStart, 1e-6);
    // The log's laser times carry the same line.
    EXPECT_NEAR(log->laserLogTime()->back(), t1 + 7200.0 + 5.0, 1e-6);
}

// The second sample's signal arrives 0.3 s late: the per-sample run finds it, Done writes it into
// the sample and "SampleSyncOffset", and rebuilds the laser arrays as one pulse of four rows a sample.
TEST_F(LaserSyncWindowTest, SampleSyncRecoversAPerSampleOffsetAndDoneRebuildsTheArrays)
{
    QList<Pulse> pulses = fourPulses();
    pulses[1].lag = 0.3;
    loadSignal(pulses, 300.0);
    pulses[1].lag = 0.0;
    const auto log = Session().data()->importLaserLog(
        writeLog(QStringLiteral("lag_log.csv"), kStart, pulses, 0.0, QStringLiteral("50 x 25")));
    ASSERT_TRUE(log);
    log->samples()[2]->setSpotShape(QStringLiteral("CiRcLe"));
    const QList<SampleState> imported = statesOf(log);
    ASSERT_EQ(imported.size(), 4);
    ASSERT_TRUE(open(log, false));
    child<QToolButton>("SampleSyncButton")->click();
    EXPECT_TRUE(child<QDoubleSpinBox>("SampleSyncRangeBox")->isVisible());
    const double expected[4] = {0.0, 0.3, 0.0, 0.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(window->sampleOffset(log->samples()[i]), expected[i], kStep) << i;
        EXPECT_TRUE(window->arrow(log->samples()[i])->visible());
    }
    const QList<double> found{window->sampleOffset(log->samples()[0]),
                              window->sampleOffset(log->samples()[1])};

    // Off and on again gives the same offsets.
    child<QToolButton>("SampleSyncButton")->click();
    EXPECT_FALSE(window->arrow(log->samples()[0])->visible());
    child<QToolButton>("SampleSyncButton")->click();
    EXPECT_EQ(window->sampleOffset(log->samples()[1]), found[1]);

    window->doneButtonPress();
    for (int i = 0; i < 4; ++i) {
        const double v = log->samples()[i]->property("SampleSyncOffset").toDouble();
        EXPECT_NEAR(v, expected[i], kStep);
        EXPECT_DOUBLE_EQ(log->samples()[i]->startTimestamp(), imported[i].start + v);
    }
    const OstrelArray state = *log->laserState();
    ASSERT_EQ(state.n_elem, 16u);
    for (arma::uword i = 0; i < 16; ++i)
        EXPECT_EQ(state[i], (i % 4 == 1 || i % 4 == 2) ? 1.0 : 0.0) << i;
    const OstrelArray time = *log->laserLogTime();
    EXPECT_DOUBLE_EQ(time[4], log->samples()[1]->startTimestamp() - 1e-6);
    EXPECT_DOUBLE_EQ(time[6], log->samples()[1]->endTimestamp());
    for (int name = 0; name < 11; ++name)
        EXPECT_EQ(log->laserData(ImportedLaserLogFile::LaserArrayName(name))->n_elem, 16u) << name;
    const OstrelArray shape = *log->laserData(ImportedLaserLogFile::laserspotshape);
    EXPECT_EQ(shape[0], 1.0); // "rect" from the "50 x 25" spot
    EXPECT_EQ(shape[8], 0.0); // "CiRcLe"
    const OstrelArray x = *log->laserData(ImportedLaserLogFile::laserx);
    EXPECT_EQ(x[4], log->samples()[1]->startX());
    EXPECT_EQ(x[7], log->samples()[1]->endX());
    EXPECT_EQ(log->laserData(ImportedLaserLogFile::laservertexnumber)->at(5), 1.0);
}

// Red arrows: never for the first three samples; then for an offset further than a tenth of the range
// from the mean of the three before it. A sample with no signal around it keeps 0, red, with a warning.
TEST_F(LaserSyncWindowTest, RedArrowRuleAndSamplesWithoutSignal)
{
    // Lags chosen by hand: the first sample is 2 s off but has no history; the fifth is 2 s off the
    // mean (0, 0, 0) of the three before it, more than 15 s / 10; the sixth is 2/3 s off the mean
    // (2, 0, 0) and stays black.
    const QList<Pulse> pulses{
        {QStringLiteral("S1"), 10.0, 20.0, 2.0},   {QStringLiteral("S2"), 50.0, 60.0, 0.0},
        {QStringLiteral("S3"), 90.0, 100.0, 0.0},  {QStringLiteral("S4"), 130.0, 140.0, 0.0},
        {QStringLiteral("S5"), 170.0, 180.0, 2.0}, {QStringLiteral("S6"), 210.0, 220.0, 0.0}};
    loadSignal(pulses, 300.0);
    QList<Pulse> logged = pulses;
    for (Pulse& p : logged)
        p.lag = 0.0;
    logged.append({QStringLiteral("Outside"), 1000.0, 1010.0, 0.0});
    const auto log =
        Session().data()->importLaserLog(writeLog(QStringLiteral("red_log.csv"), kStart, logged, 0.0));
    ASSERT_TRUE(log);
    ASSERT_EQ(log->samples().size(), 7);
    ASSERT_TRUE(open(log, false));
    child<QToolButton>("SampleSyncButton")->click();
    const bool red[7] = {false, false, false, false, true, false, true};
    for (int i = 0; i < 7; ++i) {
        const auto sample = log->samples()[i];
        EXPECT_EQ(window->arrow(sample)->pen().color() == QColor(Qt::red), red[i]) << i;
    }
    EXPECT_NEAR(window->sampleOffset(log->samples()[0]), 2.0, kStep);
    EXPECT_NEAR(window->sampleOffset(log->samples()[4]), 2.0, kStep);
    EXPECT_EQ(window->sampleOffset(log->samples()[6]), 0.0);
    EXPECT_EQ(countLogEntries(LogEntry::Warning, QStringLiteral("Outside")), 1);

    window->plot()->xAxis->setRange(kStart, kStart + 240.0);
    window->updateLabelVisibility();
    window->plot()->replot();
    uitest::saveScreenshot(window, QStringLiteral("laser_sync_window_sample_sync"));

    window->doneButtonPress();
    EXPECT_EQ(log->samples()[6]->property("SampleSyncOffset").toDouble(), 0.0);
    EXPECT_TRUE(std::isfinite(log->samples()[6]->startTimestamp()));
}

// Labels show only where their sample spans more pixels than the name is wide.
TEST_F(LaserSyncWindowTest, LabelsAppearWhenTheirSampleIsWiderThanTheName)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    QCPLayer* layer = window->plot()->layer(QStringLiteral("samples"));
    ASSERT_EQ(layer->children().size(), 4);
    auto* first = qobject_cast<QCPItemText*>(layer->children().first());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), QStringLiteral("NIST610-1"));
    window->plot()->xAxis->setRange(kStart, kStart + 1.0e6); // 30 s over a few pixels
    EXPECT_FALSE(first->visible());
    window->plot()->xAxis->setRange(kStart, kStart + 60.0);
    EXPECT_TRUE(first->visible());
    window->plot()->replot();
    uitest::saveScreenshot(window, QStringLiteral("laser_sync_window_labels"));
}

// The whole log is dragged with Shift alone; Shift and Ctrl pan only.
TEST_F(LaserSyncWindowTest, ShiftDragMovesTheLogAndOtherModifiersDoNot)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    QCustomPlot* plot = window->plot();
    plot->xAxis->setRange(kStart, kStart + 300.0);
    const int y = plot->axisRect()->center().y();
    const int x0 = int(plot->xAxis->coordToPixel(kStart + 100.0));
    const int x1 = int(plot->xAxis->coordToPixel(kStart + 130.0));
    const double expected = plot->xAxis->pixelToCoord(x1) - plot->xAxis->pixelToCoord(x0);
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        bool moves;
    } cases[] = {{Qt::ShiftModifier | Qt::ControlModifier, false}, {Qt::ShiftModifier, true}};
    for (const auto& c : cases) {
        window->setTimeOffset(0.0);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x0, y), Qt::LeftButton, Qt::LeftButton,
                          c.modifiers);
        QApplication::sendEvent(plot, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(x1, y), Qt::NoButton, Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(plot, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x1, y), Qt::LeftButton, Qt::NoButton,
                            c.modifiers);
        QApplication::sendEvent(plot, &release);
        if (c.moves) {
            EXPECT_NEAR(window->globalOffset(), expected, 1e-6);
            EXPECT_NEAR(child<QDoubleSpinBox>("LaserOffsetBox")->value(), expected, 0.006);
        } else {
            EXPECT_EQ(window->globalOffset(), 0.0);
        }
    }
}

TEST_F(LaserSyncWindowTest, TypedOffsetsMoveTheLogFarBeyondAHundredThousandSeconds)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    const double first = log->laserLogTime()->front();
    ASSERT_TRUE(open(log, false));
    child<QDoubleSpinBox>("LaserOffsetBox")->setValue(-3600.0 * 48);
    EXPECT_EQ(window->globalOffset(), -172800.0);
    EXPECT_EQ(log->laserLogTime()->front(), first - 172800.0);
}

TEST_F(LaserSyncWindowTest, ChannelBoxFollowsDeletedChannelsAndTheSyncUsesThePickedChannel)
{
    const auto log = loadRun(fourPulses(), 37.25);
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    auto* box = window->findChild<QComboBox*>(QStringLiteral("SyncChannelBox"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->currentText(), QStringLiteral("TotalBeam"));
    ASSERT_GE(box->findText(QStringLiteral("Mg24")), 0);
    box->setCurrentText(QStringLiteral("Mg24"));
    window->doSync(false);
    EXPECT_NEAR(window->globalOffset(), -37.25, kStep);
    Session().data()->removeTimeSeries(Session().data()->timeSeries(QStringLiteral("Mg24")));
    ostreltest::processEvents();
    EXPECT_EQ(box->findText(QStringLiteral("Mg24")), -1);
}

// The time axis is edited with date-time fields, not as "1.7e+09"; the signal axis with numbers.
TEST_F(LaserSyncWindowTest, AxisRangePopupsEditTimesAsDatesAndSignalsAsNumbers)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    QCustomPlot* plot = window->plot();
    const auto popups = [] {
        QList<PopupWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<PopupWidget*>(w)) out.append(p);
        return out;
    };
    const int before = popups().size();
    emit plot->axisDoubleClick(plot->xAxis, QCPAxis::spTickLabels, nullptr);
    QList<PopupWidget*> now = popups();
    ASSERT_EQ(now.size(), before + 1);
    const QList<QDateTimeEdit*> edits = now.last()->findChildren<QDateTimeEdit*>();
    ASSERT_EQ(edits.size(), 2);
    edits[0]->setDateTime(QDateTime::fromMSecsSinceEpoch(qint64((kStart + 10.0) * 1000.0)));
    EXPECT_NEAR(plot->xAxis->range().lower, kStart + 10.0, 1e-3);
    now.last()->reject();
    ostreltest::processEvents();

    emit plot->axisDoubleClick(plot->yAxis, QCPAxis::spTickLabels, nullptr);
    now = popups();
    ASSERT_FALSE(now.isEmpty());
    const QList<QLineEdit*> fields = now.last()->findChildren<QLineEdit*>();
    ASSERT_GE(fields.size(), 2);
    fields[1]->setText(QStringLiteral("5000"));
    EXPECT_EQ(plot->yAxis->range().upper, 5000.0);
    now.last()->reject();
    // Parts of an axis other than its tick labels open nothing.
    const int open = popups().size();
    emit plot->axisDoubleClick(plot->xAxis, QCPAxis::spAxis, nullptr);
    EXPECT_EQ(popups().size(), open);
}

// A typed sample offset moves the arrow's end; switching the per-sample run off and on replaces it.
TEST_F(LaserSyncWindowTest, TypedSampleOffsetMovesItsArrowUntilTheNextRun)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    child<QToolButton>("SampleSyncButton")->click();
    const auto sample = log->samples()[2];
    SampleSyncItem* arrow = window->arrow(sample);
    ASSERT_TRUE(arrow);
    QString title;
    QTimer::singleShot(0, [&title] {
        if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->setDoubleValue(1.25);
            dialog->accept();
        }
    });
    emit window->plot()->itemDoubleClick(arrow, nullptr);
    EXPECT_EQ(title, QStringLiteral("Change sample offset"));
    EXPECT_EQ(window->sampleOffset(sample), 1.25);
    EXPECT_DOUBLE_EQ(arrow->end->coords().x() - arrow->start->coords().x(), 1.25);
    child<QToolButton>("SampleSyncButton")->click();
    child<QToolButton>("SampleSyncButton")->click();
    EXPECT_NEAR(window->sampleOffset(sample), 0.0, kStep);
}

// Laser times with a not-a-number entry: the alignment uses the others, nothing else turns NaN.
TEST_F(LaserSyncWindowTest, NotANumberLaserTimesNeitherCrashNorSpread)
{
    loadSignal(fourPulses(), 300.0);
    OstrelArray time{kStart + 30.0,         kStart + 30.0 + 1e-6, std::nan(""),
                     kStart + 60.0,         kStart + 60.0 + 1e-6, kStart + 100.0,
                     kStart + 100.0 + 1e-6, kStart + 120.0,       kStart + 120.0 + 1e-6};
    OstrelArray state{0, 1, 1, 1, 0, 0, 1, 1, 0};
    const QString path = QStringLiteral("/logs/nan_log.csv");
    QList<QSharedPointer<LaserLogSample>> samples;
    samples.append(QSharedPointer<LaserLogSample>::create(QStringLiteral("A"), kStart + 30.0, kStart + 60.0,
                                                          QDir(path)));
    samples.append(QSharedPointer<LaserLogSample>::create(QStringLiteral("B"), kStart + 100.0, kStart + 120.0,
                                                          QDir(path)));
    const QHash<QString, OstrelArray> columns{{QStringLiteral("laserLogTime"), time},
                                              {QStringLiteral("LaserState"), state}};
    auto log = QSharedPointer<ImportedLaserLogFile>::create(
        time.front(), time.back(), QDir(path), QDateTime::currentDateTime(), samples, 0.0, columns);
    ASSERT_TRUE(open(log, true));
    window->doSync(true);
    EXPECT_NEAR(window->globalOffset(), -10.0, kStep);
    child<QToolButton>("DilationButton")->click();
    child<QDoubleSpinBox>("DilationBox")->setValue(2.0);
    child<QToolButton>("SampleSyncButton")->click();
    window->doneButtonPress();
    const OstrelArray& t = *log->laserLogTime();
    EXPECT_EQ(arma::uvec(arma::find_nonfinite(t)).n_elem, 0u); // rebuilt from the samples
    for (const auto& s : log->samples()) {
        EXPECT_TRUE(std::isfinite(s->startTimestamp()));
        EXPECT_TRUE(std::isfinite(s->endTimestamp()));
    }
}

// "Dashed log" and "10ⁿ" restyle the traces; the dash choice is remembered for the next window.
TEST_F(LaserSyncWindowTest, DashedLogAndLogScaleButtonsRestyleTheTraces)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, true));
    QCustomPlot* plot = window->plot();
    child<QToolButton>("DashedLogButton")->click();
    EXPECT_EQ(plot->graph(1)->pen().style(), Qt::DashLine);
    EXPECT_EQ(plot->graph(1)->pen().color(), QColor(QStringLiteral("green")));
    EXPECT_TRUE(QSettings().value(QStringLiteral("DashedLaserLog")).toBool());
    child<QToolButton>("LogScaleButton")->click();
    EXPECT_EQ(plot->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_TRUE(plot->yAxis->ticker().dynamicCast<QCPAxisTickerLog>());
    EXPECT_EQ(plot->yAxis->numberFormat(), QStringLiteral("ebc"));
    child<QToolButton>("LogScaleButton")->click();
    EXPECT_EQ(plot->yAxis->scaleType(), QCPAxis::stLinear);
    EXPECT_EQ(plot->yAxis->numberFormat(), QStringLiteral("gbc"));
    // The log scale's whole-number labels do not stay behind.
    EXPECT_EQ(plot->yAxis->numberPrecision(), 6);
    window->cancelButtonPress();
    ostreltest::processEvents();

    ASSERT_TRUE(open(log, true));
    EXPECT_EQ(window->plot()->graph(1)->pen().style(), Qt::DashLine);
    EXPECT_TRUE(child<QToolButton>("DashedLogButton")->isChecked());
}

// Dragging an arrow sets its sample's offset to where the pointer is, and leaves the log alone.
TEST_F(LaserSyncWindowTest, DraggingAnArrowSetsItsSampleOffset)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    child<QToolButton>("SampleSyncButton")->click();
    QCustomPlot* plot = window->plot();
    plot->xAxis->setRange(kStart, kStart + 300.0);
    plot->replot();
    const auto sample = log->samples()[2];
    SampleSyncItem* arrow = window->arrow(sample);
    // Mouse events carry whole pixels.
    const QPointF end = arrow->end->pixelPosition();
    const QPointF from(std::round(end.x()), std::round(end.y()));
    ASSERT_EQ(plot->itemAt(from, false), arrow);
    const QPointF to(from.x() + 40.0, from.y());
    QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &press);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &release);
    const double t = plot->xAxis->pixelToCoord(to.x());
    EXPECT_NEAR(window->sampleOffset(sample), t - window->dilatedSampleStartTimestamp(sample), 1e-6);
    EXPECT_DOUBLE_EQ(arrow->end->coords().x(), t);
    EXPECT_EQ(window->globalOffset(), 0.0);
    EXPECT_TRUE(plot->interactions().testFlag(QCP::iRangeDrag));
}

// Settings read at each per-sample run: a resolution factor of 2 halves the grid step.
TEST_F(LaserSyncWindowTest, ResolutionFactorHalvesTheGridStep)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    QSettings().setValue(QStringLiteral("SampleSyncResFactor"), 2.0);
    ASSERT_TRUE(open(log, false));
    uitest::MessageCapture capture;
    child<QToolButton>("SampleSyncButton")->click();
    bool found = false;
    for (const QString& m : capture.messages())
        if (m.startsWith(QStringLiteral("Doing sample sync with a resolution factor of 2 and tRes of  0.05")))
            found = true;
    EXPECT_TRUE(found) << capture.messages().join(QLatin1Char('\n')).toStdString();
    for (const auto& sample : log->samples())
        EXPECT_NEAR(window->sampleOffset(sample), 0.0, kStep / 2.0);
}

// A log of one entry: no shift can be found (refused with a warning), a dilation has no span to act
// on, and Done still commits finite times.
TEST_F(LaserSyncWindowTest, OneEntryLogIsRefusedByTheSyncAndCommitsFiniteTimes)
{
    loadSignal(fourPulses(), 300.0);
    const OstrelArray time{kStart + 30.0};
    const OstrelArray state{1.0};
    const QString path = QStringLiteral("/logs/one_log.csv");
    QList<QSharedPointer<LaserLogSample>> samples;
    samples.append(QSharedPointer<LaserLogSample>::create(QStringLiteral("A"), kStart + 30.0, kStart + 40.0,
                                                          QDir(path)));
    const QHash<QString, OstrelArray> columns{{QStringLiteral("laserLogTime"), time},
                                              {QStringLiteral("LaserState"), state}};
    auto log = QSharedPointer<ImportedLaserLogFile>::create(
        time.front(), time.back(), QDir(path), QDateTime::currentDateTime(), samples, 0.0, columns);
    ASSERT_TRUE(open(log, true));
    const int warnings =
        countLogEntries(LogEntry::Warning, QStringLiteral("There was a problem syncing your log file."));
    window->doSync(true);
    EXPECT_EQ(window->globalOffset(), 0.0);
    EXPECT_EQ(
        countLogEntries(LogEntry::Warning, QStringLiteral("There was a problem syncing your log file.")),
        warnings + 1);
    child<QToolButton>("DilationButton")->click();
    child<QDoubleSpinBox>("DilationBox")->setValue(5.0);
    EXPECT_EQ(log->laserLogTime()->front(), kStart + 30.0);
    child<QToolButton>("SampleSyncButton")->click();
    window->doneButtonPress();
    EXPECT_TRUE(std::isfinite(samples.first()->startTimestamp()));
    EXPECT_TRUE(std::isfinite(samples.first()->endTimestamp()));
    EXPECT_EQ(log->laserState()->n_elem, 4u);
}

// Favouring the start (signal cut at the cutoff to 0 and 1, weighted from 1.0 down to 0.2) still
// finds each sample's lag; so does the plain signal.
TEST_F(LaserSyncWindowTest, FavouringTheSampleStartFindsTheSameLags)
{
    QList<Pulse> pulses = fourPulses();
    pulses[2].lag = -0.5;
    loadSignal(pulses, 300.0);
    pulses[2].lag = 0.0;
    const auto log =
        Session().data()->importLaserLog(writeLog(QStringLiteral("favour_log.csv"), kStart, pulses, 0.0));
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    for (const bool favour : {false, true}) {
        QSettings().setValue(QStringLiteral("SampleSyncFavorStart"), favour);
        QSettings().setValue(QStringLiteral("SampleSyncCutoff"), 1000.0);
        window->sampleSync();
        EXPECT_NEAR(window->sampleOffset(log->samples()[2]), -0.5, kStep) << favour;
        EXPECT_NEAR(window->sampleOffset(log->samples()[0]), 0.0, kStep) << favour;
    }
}

// The facade's "sync log file" opens a re-synchronisation of the named log (Cancel keeps it loaded).
TEST_F(LaserSyncWindowTest, SyncLogFileOpensAResynchronisationOfTheNamedLog)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    CUI().syncLogFile(log->fileName());
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<LaserSyncWindow*>(top))
            if (w->isVisible()) window = w;
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    child<QPushButton>("CancelButton")->click();
    ostreltest::processEvents();
    EXPECT_FALSE(window);
    EXPECT_EQ(Session().data()->importedLaserLogFiles().size(), 1);
}

// Importing a log through the facade's file dialog opens its first synchronisation.
TEST_F(LaserSyncWindowTest, ImportingALogThroughTheFacadeOpensItsSynchronisation)
{
    loadSignal(fourPulses(), 300.0);
    const QString path = writeLog(QStringLiteral("facade_log.csv"), kStart, fourPulses(), 37.25);
    uitest::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        ostreltest::typeIntoFileDialog(dialog, path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    CommonUI::importLaserLog();
    ostreltest::processEvents();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<LaserSyncWindow*>(top))
            if (w->isVisible()) window = w;
    ASSERT_TRUE(window);
    ASSERT_EQ(Session().data()->importedLaserLogFiles().size(), 1);
    window->doSync();
    EXPECT_NEAR(window->globalOffset(), -37.25, kStep);
    child<QPushButton>("DoneButton")->click();
    ostreltest::processEvents();
    EXPECT_NEAR(Session().data()->importedLaserLogFiles().first()->timeOffset(), -37.25, kStep);
}

// The laser sync window the facade opened last (by the file dialog's import or a re-sync).
LaserSyncWindow* shownSyncWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<LaserSyncWindow*>(top))
            if (w->isVisible()) return w;
    return nullptr;
}

// One log of the synthetic run (clock 37.25 s ahead), imported once through the facade's file dialog
// and aligned in its window (Auto sync, Done), and once from Python (data.importLog, which aligns it
// itself), then each synchronised again in the window the Files page opens (Auto sync, Done). A log
// imported from Python carries its alignment as the application's imports do, so the window starts
// from the log's own times again and finds the same 37.25 s, not twice that: both end with the
// samples where the pulses are on the mass-spectrometer clock.
TEST_F(LaserSyncWindowTest, ALogImportedFromPythonResyncsToWhereAnImportedLogIs)
{
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    const auto syncAgain = [this](const QSharedPointer<ImportedLaserLogFile>& log, double* found) {
        QSettings().remove(QStringLiteral("AutoSyncLaser"));
        CUI().syncLogFile(log->fileName());
        window = shownSyncWindow();
        ASSERT_TRUE(window);
        child<QToolButton>("AutoSyncButton")->click();
        *found = window->globalOffset();
        child<QPushButton>("DoneButton")->click();
        ostreltest::processEvents();
    };
    struct Landing
    {
        QList<SampleState> samples;
        double resyncFound = 0;
        double offset = 0;
    };
    const auto run = [&](bool fromPython) {
        Landing out;
        EXPECT_TRUE(Session().newSession());
        ostreltest::processEvents();
        loadSignal(fourPulses(), 300.0);
        const QString path = writeLog(fromPython ? QStringLiteral("python_log.csv") : QStringLiteral("gui_log.csv"),
                                      kStart, fourPulses(), 37.25);
        if (fromPython) {
            OvPy().clearError();
            EXPECT_TRUE(OvPy().evalStringInline(QStringLiteral("assert data.importLog(r'%1') is True").arg(path),
                                                OvPy().mainModule(), 257))
                << OvPy().getError().toStdString();
        } else {
            QSettings().remove(QStringLiteral("AutoSyncLaser"));
            uitest::onNextModal([&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_TRUE(dialog);
                ostreltest::typeIntoFileDialog(dialog, path);
                QMetaObject::invokeMethod(dialog, "accept");
            });
            CommonUI::importLaserLog();
            ostreltest::processEvents();
            window = shownSyncWindow();
            EXPECT_TRUE(window);
            if (!window) return out;
            child<QToolButton>("AutoSyncButton")->click();
            child<QPushButton>("DoneButton")->click();
            ostreltest::processEvents();
        }
        const auto logs = Session().data()->importedLaserLogFiles();
        EXPECT_EQ(logs.size(), 1);
        if (logs.isEmpty()) return out;
        syncAgain(logs.first(), &out.resyncFound);
        out.samples = statesOf(logs.first());
        out.offset = logs.first()->timeOffset();
        return out;
    };
    const Landing gui = run(false);
    const Landing python = run(true);
    ASSERT_EQ(gui.samples.size(), 4);
    ASSERT_EQ(python.samples.size(), 4);
    for (const Landing* l : {&gui, &python}) {
        EXPECT_NEAR(l->resyncFound, -37.25, kStep);
        EXPECT_NEAR(l->offset, -37.25, kStep);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(l->samples[i].start, kStart + fourPulses()[i].on, kStep) << i;
            EXPECT_NEAR(l->samples[i].end, kStart + fourPulses()[i].off, kStep) << i;
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(python.samples[i].start, gui.samples[i].start, 1e-6) << i;
        EXPECT_NEAR(python.samples[i].end, gui.samples[i].end, 1e-6) << i;
    }
}

// A channel with a not-a-number time picked for the per-sample run: a warning, no crash, and the
// total beam still serves once picked again.
TEST_F(LaserSyncWindowTest, ChannelWithBrokenTimesEndsTheSampleSyncWithAWarning)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    auto time = QSharedPointer<OstrelArray>::create(kStart + arma::regspace<OstrelArray>(0, 299));
    (*time)[100] = std::nan("");
    auto channel =
        QSharedPointer<TimeSeriesData>::create(QStringLiteral("Broken"), TimeSeriesData::tsInput, time,
                                               QSharedPointer<OstrelArray>::create(300, arma::fill::ones));
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
    ASSERT_TRUE(open(log, false));
    auto* box = window->findChild<QComboBox*>(QStringLiteral("SyncChannelBox"));
    ASSERT_GE(box->findText(QStringLiteral("Broken")), 0);
    box->setCurrentText(QStringLiteral("Broken"));
    const int before =
        countLogEntries(LogEntry::Warning, QStringLiteral("There was a problem syncing your log file."));
    child<QToolButton>("SampleSyncButton")->click();
    EXPECT_GT(
        countLogEntries(LogEntry::Warning, QStringLiteral("There was a problem syncing your log file.")),
        before);
    box->setCurrentText(QStringLiteral("TotalBeam"));
    window->sampleSync();
    for (const auto& sample : log->samples())
        EXPECT_NEAR(window->sampleOffset(sample), 0.0, kStep);
}

// The control row: texts, tooltips, suffixes and ranges of the buttons and boxes.
TEST_F(LaserSyncWindowTest, ControlRowTextsAndRanges)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    const struct
    {
        const char* name;
        const char* text;
        const char* tooltipStart;
    } buttons[] = {
        {"LogScaleButton", "10ⁿ", ""},
        {"AutoSyncButton", "Auto sync", ""},
        {"DashedLogButton", "Dashed log", ""},
        {"SampleSyncButton", "Sample sync",
         "This will perform a local sync of each sample within the range specified.\nIt"},
        {"DilationButton", "Dilation",
         "The laser and mass-spectrometer clocks may run at a slightly different rate causing the\ntwo"},
    };
    for (const auto& b : buttons) {
        auto* button = child<QToolButton>(b.name);
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
        EXPECT_TRUE(button->isCheckable());
        if (*b.tooltipStart)
            EXPECT_TRUE(button->toolTip().startsWith(QString::fromUtf8(b.tooltipStart))) << b.name;
        else
            EXPECT_TRUE(button->toolTip().isEmpty()) << b.name;
    }
    const struct
    {
        const char* name;
        const char* suffix;
        double minimum, maximum, value;
    } boxes[] = {{"SampleSyncRangeBox", "sec.", 0.001, 100.0, 15.0},
                 {"DilationBox", "sec.", -1000.0, 1000.0, 0.0}};
    for (const auto& b : boxes) {
        auto* box = child<QDoubleSpinBox>(b.name);
        EXPECT_EQ(box->suffix(), QString::fromLatin1(b.suffix)) << b.name;
        EXPECT_DOUBLE_EQ(box->minimum(), b.minimum) << b.name;
        EXPECT_DOUBLE_EQ(box->maximum(), b.maximum) << b.name;
        EXPECT_DOUBLE_EQ(box->value(), b.value) << b.name;
    }
    EXPECT_EQ(child<QDoubleSpinBox>("LaserOffsetBox")->suffix(), QStringLiteral(" s"));
    EXPECT_EQ(child<QPushButton>("CancelButton")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(child<QPushButton>("DoneButton")->text(), QStringLiteral("Done"));
    EXPECT_EQ(window->plot()->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>()->dateTimeFormat(),
              QStringLiteral("HH:mm:ss.zzz\ndd/MM/yyyy"));
}

// Alt+= zooms the time axis in about its centre to two thirds, Alt+- out by half as much again.
TEST_F(LaserSyncWindowTest, AltPlusAndMinusZoomTheTimeAxis)
{
    const auto log = loadRun(fourPulses(), 0.0);
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QCPAxis* x = window->plot()->xAxis;
    x->setRange(kStart, kStart + 300.0);
    QTest::keyClick(window, Qt::Key_Equal, Qt::AltModifier);
    EXPECT_NEAR(x->range().size(), 200.0, 1e-6);
    EXPECT_NEAR(x->range().center(), kStart + 150.0, 1e-6);
    QTest::keyClick(window, Qt::Key_Minus, Qt::AltModifier);
    EXPECT_NEAR(x->range().size(), 300.0, 1e-6);
}

// A log without laser times gets no window and one error.
TEST_F(LaserSyncWindowTest, LogWithoutLaserTimesGetsNoWindowAndOneError)
{
    loadSignal(fourPulses(), 300.0);
    auto log = QSharedPointer<ImportedLaserLogFile>::create();
    log->setFilePath(QDir(QStringLiteral("/nowhere/empty_log.csv")));
    const int before = countLogEntries(LogEntry::Error, QStringLiteral("empty_log.csv"));
    EXPECT_EQ(CommonUI::openLaserSyncWindow(log, false), nullptr);
    EXPECT_EQ(countLogEntries(LogEntry::Error, QStringLiteral("empty_log.csv")), before + 1);
    // Built directly, the window refuses it too.
    EXPECT_THROW(LaserSyncWindow(nullptr, log, false), std::runtime_error);
}

TEST_F(LaserSyncWindowTest, ScreenshotShowsTheGreenLaserTraceLabelsAndARedArrow)
{
    QList<Pulse> pulses = fourPulses();
    pulses[3].lag = 4.0;
    loadSignal(pulses, 300.0);
    pulses[3].lag = 0.0;
    const auto log =
        Session().data()->importLaserLog(writeLog(QStringLiteral("shot_log.csv"), kStart, pulses, 0.0));
    ASSERT_TRUE(log);
    ASSERT_TRUE(open(log, false));
    child<QToolButton>("SampleSyncButton")->click();
    EXPECT_EQ(window->arrow(log->samples()[3])->pen().color(), QColor(Qt::red));
    window->plot()->xAxis->setRange(kStart, kStart + 300.0);
    window->updateLabelVisibility();
    window->plot()->replot();
    const QString path = uitest::saveScreenshot(window, QStringLiteral("laser_sync_window"));
    EXPECT_TRUE(QFile::exists(path));
}

} // namespace
