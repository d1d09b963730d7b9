#pragma once

// What the QA/QC module tests share: a fresh session per test, hand-made output channels whose value
// is one constant per selection (so group means, 2 SD, minima and maxima are known), temporary
// reference materials, and a reading of each report by Python's html.parser.

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "qaqc/qaqcmodule.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QVector>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <tuple>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qaqctest {

constexpr double kT0 = 1.7e9;
// Every selection holds 10 points; selection i starts at point 20 i.
constexpr int kSpan = 20;

// A group of n selections named "<prefix>1".."<prefix>n" (or the given names), at the positions
// `first`, first + 1, ... of the time base.
inline QSharedPointer<SelectionGroup> addGroup(const QString& name, const QStringList& selectionNames, int first = 0,
                                               SelectionGroup::SelectionGroupType type =
                                                   SelectionGroup::sgReferenceMaterial)
{
    QSharedPointer<SelectionGroup> g;
    try {
        g = Session().data()->selectionGroup(name);
    } catch (const std::runtime_error&) {
        g = Session().data()->createSelectionGroup(name, type);
    }
    for (int i = 0; i < selectionNames.size(); ++i) {
        const double start = kT0 + (first + i) * kSpan;
        auto s = QSharedPointer<Selection>::create(g, start - 0.25, start + 9.25);
        s->setName(selectionNames.at(i));
        g->addSelection(s);
    }
    return g;
}

// An output channel over `positions` selection slots: slot i holds values[i] on its ten points (NaN
// for slots not given), NaN between slots.
inline QSharedPointer<TimeSeriesData> addOutput(const QString& name, const QString& element,
                                                const QVector<double>& values, int positions)
{
    const int n = positions * kSpan;
    auto time = QSharedPointer<OstrelArray>::create(n);
    auto data = QSharedPointer<OstrelArray>::create(n);
    for (int i = 0; i < n; ++i) {
        (*time)[i] = kT0 + i;
        const int slot = i / kSpan;
        (*data)[i] = (i % kSpan) < 10 && slot < values.size() ? values[slot] : arma::datum::nan;
    }
    auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput, time, data);
    if (!element.isEmpty()) channel->setProperty("Element", element);
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, channel, true);
    return channel;
}

inline ReferenceMaterial* addMaterial(const QString& name,
                                      const QList<std::tuple<QString, double, double, Result::Units>>& values)
{
    auto* rm = new ReferenceMaterial();
    rm->setProperty(QStringLiteral("Name"), name);
    for (const auto& v : values) rm->addResult(std::get<0>(v), std::get<1>(v), std::get<2>(v), std::get<3>(v));
    Session().RMs()->addReferenceMaterial(rm);
    return rm;
}

// The report as Python's html.parser reads it (report_reader.py beside this file).
inline QJsonObject readReport(const QString& html)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {ostreltest::sourceDir() + QStringLiteral("/tests/qaqc/common/report_reader.py")});
    if (!python.waitForStarted(10000)) {
        ADD_FAILURE() << "python did not start";
        return QJsonObject();
    }
    python.write(html.toUtf8());
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// The texts of one parsed table row.
inline QStringList rowTexts(const QJsonArray& row)
{
    QStringList texts;
    for (const QJsonValue& c : row) texts << c.toObject().value("text").toString();
    return texts;
}

// Saves a figure for a look, under the test's build folder.
inline void saveFigure(const QPixmap& figure, const QString& name)
{
    const QString folder = ostreltest::screenshotDir();
    QDir().mkpath(folder);
    EXPECT_TRUE(figure.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Each test starts from a new session with the shipped plug-ins found once and default settings.
class ModuleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }

    void SetUp() override
    {
        QSettings().clear();
        // Only the materials a test makes: the shipped ones would match group names by accident.
        ASSERT_TRUE(m_materials.isValid());
        QSettings().setValue("Paths/ReferenceMaterialPath", m_materials.path());
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        OvLog().clear();
    }

    void TearDown() override
    {
        m_modules.clear();
        ostreltest::processEvents();
    }

    QAQCModule* module(const QString& name)
    {
        QAQCModule* m = Plugins().createQAQCModule(name);
        if (!m) {
            ADD_FAILURE() << "no QA/QC plug-in " << name.toStdString();
            return nullptr;
        }
        m_modules.emplace_back(m);
        return m;
    }

    std::vector<std::unique_ptr<QAQCModule>> m_modules;
    QTemporaryDir m_materials;
};

} // namespace qaqctest
