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
