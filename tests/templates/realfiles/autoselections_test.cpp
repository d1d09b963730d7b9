// The Automatic selections step on the five real exports of the Agilent day, imported by folder: one
// selection per file's sample. Every export's sample starts 0.367 s before its first reading (its
// "Acquired" time, and "0.367" in the first row), so the day's first sample, STD-1.csv's, starts before the
// day's first data point; it keeps the part that has data. A sample with no part of 1 ms inside the
// data gets no selection, is named, and the step ends with warnings.
#include "ptrunner.h"

#include "datamanager/datamanager.h"
#include "plugins/pluginmanager.h"
#include "records/samplemetadata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <cmath>

namespace {

QString exports()
{
    return QDir::cleanPath(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside/agilent/csv-2015"));
}

QString writeTemplate(const QString& path, const QJsonObject& autoSettings)
{
    const QJsonObject import{{"Name", "Import"},
                             {"Type", "ImportMS"},
                             {"Settings", QJsonObject{{"Import Type", "Folder"}, {"Path", exports()}, {"AlreadyLoaded", "Warn"}}}};
    QJsonObject settings{{"Source", "Mass Spectrometer Samples"}, {"Replace", true}, {"RemoveDupNum", false},
                         {"MatchCutoff", 0.5}, {"StartTrim", 0}, {"EndTrim", 0}, {"AutoBaseline", false},
                         {"BaselineName", "Baseline"}, {"BaselineRevTrim", 10}, {"BaselineDuration", 8},
                         {"IgnoreEarlyLateSamples", false}};
    for (auto it = autoSettings.constBegin(); it != autoSettings.constEnd(); ++it) settings.insert(it.key(), it.value());
    const QJsonObject autoStep{{"Name", "Automatic"}, {"Type", "AutoSelections"}, {"Settings", settings}};
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{import, autoStep}}}).toJson());
    return path;
}

// The selection made for a sample: its name, and its end (both standards' exports name their sample
// STD-3.D, after the path line they share).
QSharedPointer<Selection> selectionOf(const SampleMetaData& sample)
{
    for (const auto& g : Session().data()->selectionGroups())
        for (const auto& s : g->selections())
            if (s->name() == sample.sampleName() && std::abs(s->endTimestamp() - sample.endTimestamp()) < 1e-6) return s;
    return nullptr;
}

class RealAutoSelections : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }
    void SetUp() override
    {
        if (!QDir(exports()).exists()) GTEST_SKIP() << "no outside test data at " << exports().toStdString();
        QSettings().setValue("agilentDateFormat", "MMM dd yyyy hh mm ss");
        QSettings().setValue("firstAgilentLoad", true);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(RealAutoSelections, TheDaysFirstSampleKeepsItsPartInsideTheData)
{
    QString error;
    QStringList warnings;
    ASSERT_TRUE(ptrunner::runTemplateFile(writeTemplate(m_dir.filePath("auto.tpl"), {}), {}, &error, &warnings))
        << error.toStdString();
    EXPECT_TRUE(warnings.filter(QStringLiteral("Automatic")).isEmpty()) << warnings.join('\n').toStdString();
    DataManager* data = Session().data();
    const auto samples = data->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 5);
    const double first = data->globalStartTimeInSec();
    const auto earliest = *std::min_element(samples.cbegin(), samples.cend(), [](const auto& a, const auto& b) {
        return a->startTimestamp() < b->startTimestamp();
    });
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample->sampleName().toStdString());
        const auto s = selectionOf(*sample);
        ASSERT_TRUE(s) << "every file's sample has its selection";
        // Hand: STD-1.csv, acquired at 15:06:01, is the day's first export, and its first row is at
        // 0.367 s; the others start between two exports, inside the day's data.
        if (sample == earliest) {
            EXPECT_NEAR(s->startTimestamp() - sample->startTimestamp(), 0.367, 1e-3);
            EXPECT_NEAR(s->startTimestamp(), first, 1e-3);
        } else {
            EXPECT_DOUBLE_EQ(s->startTimestamp(), sample->startTimestamp());
        }
    }
}

TEST_F(RealAutoSelections, SamplesWithNoPartInsideTheDataAreNamedAndTheStepWarns)
{
    // Every export lasts 249.571 s from its "Acquired" time: cropped by 125 s at each end, nothing is left.
    QString error;
    QStringList warnings;
    ASSERT_TRUE(ptrunner::runTemplateFile(writeTemplate(m_dir.filePath("auto.tpl"), {{"StartTrim", 125}, {"EndTrim", 125}}),
                                          {}, &error, &warnings))
        << error.toStdString();
    const QString said = warnings.filter(QStringLiteral("Automatic")).join('\n');
    EXPECT_TRUE(said.contains(QStringLiteral("5 of 5 samples got no selection"))) << said.toStdString();
    for (const auto& sample : Session().data()->samplesMetaDataList()) {
        EXPECT_TRUE(said.contains(sample->sampleName())) << sample->sampleName().toStdString();
        EXPECT_FALSE(selectionOf(*sample)) << sample->sampleName().toStdString();
    }
}

namespace {

// The times of an export's readings after its "Acquired" time, as its first column gives them.
std::vector<double> readingTimes(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<double> times;
    bool rows = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Time [Sec]")) {
            rows = true;
            continue;
        }
        bool ok = false;
        const double t = line.split(',').value(0).toDouble(&ok);
        if (rows && ok) times.push_back(t);
    }
    return times;
}

QList<QSharedPointer<Selection>> baselines()
{
    if (!Session().data()->isSelectionGroup(QStringLiteral("Baseline"))) return {};
    return Session().data()->selectionGroup(QStringLiteral("Baseline"))->selections();
}

} // namespace

// The five exports follow one another with gaps of 22 to 54 s between them (by hand, from their
// "Acquired" times and their last readings at 249.571 s), so a baseline 10 s to 2 s before each
// export's start holds no data: none is made, each is named, and the step ends with warnings; a scheme
// then says that the group has no baselines, where it said that selections overlap no data.
TEST_F(RealAutoSelections, BaselinesWithoutDataAreNotMadeAndAreNamed)
{
    QString error;
    QStringList warnings;
    const QJsonObject reduce{{"Name", "Reduce"},
                             {"Type", "RunDRS"},
                             {"Settings", QJsonObject{{"DRSString", "Baseline Subtract"},
                                                      {"DRS settings", QJsonObject{{"IndexChannel", "Ca43"}}}}}};
    QString path = writeTemplate(m_dir.filePath("auto.tpl"), {{"AutoBaseline", true}});
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        QJsonArray steps = root.value("Actions").toArray();
        steps.append(reduce);
        root["Actions"] = steps;
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(root).toJson());
    }
    EXPECT_FALSE(ptrunner::runTemplateFile(path, {}, &error, &warnings));
    EXPECT_TRUE(error.contains(QStringLiteral("The baseline selection group Baseline contains no selections"))) << error.toStdString();
    const QString said = warnings.filter(QStringLiteral("Automatic")).join('\n');
    EXPECT_TRUE(said.contains(QStringLiteral("5 of 5 baselines were not made"))) << said.toStdString();
    for (const auto& sample : Session().data()->samplesMetaDataList())
        EXPECT_TRUE(said.contains(QStringLiteral("the baseline before '%1' (no data from").arg(sample->sampleName())))
            << sample->sampleName().toStdString();
    EXPECT_TRUE(baselines().isEmpty());
}

// A baseline from 5 s before each export's start to 3 s after it holds the readings inside that span:
// it begins at the export's first reading (0.367 s) and ends at its last one before 3 s (2.866 or
// 2.867 s, each export's own first column).
TEST_F(RealAutoSelections, BaselinesHoldTheDataInsideTheirSpan)
{
    QString error;
    QStringList warnings;
    ASSERT_TRUE(ptrunner::runTemplateFile(
        writeTemplate(m_dir.filePath("auto.tpl"), {{"AutoBaseline", true}, {"BaselineRevTrim", 5}, {"BaselineDuration", 8}}), {},
        &error, &warnings))
        << error.toStdString();
    EXPECT_TRUE(warnings.filter(QStringLiteral("Automatic")).isEmpty()) << warnings.join('\n').toStdString();
    const auto samples = Session().data()->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 5);
    ASSERT_EQ(baselines().size(), 5);
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample->sampleName().toStdString());
        const double t0 = sample->startTimestamp();
        QSharedPointer<Selection> baseline;
        for (const auto& b : baselines())
            if (b->startTimestamp() >= t0 - 5 && b->startTimestamp() <= t0 + 3) baseline = b;
        ASSERT_TRUE(baseline);
        // The export's readings by its own first column: the first, and the last before 3 s.
        const std::vector<double> times = readingTimes(sample->sourceFileName());
        ASSERT_FALSE(times.empty());
        double last = times.front();
        for (double t : times)
            if (t <= 3.0) last = t;
        EXPECT_NEAR(baseline->startTimestamp() - t0, times.front(), 1e-6);
        EXPECT_NEAR(baseline->endTimestamp() - t0, last, 1e-6);
    }
}
