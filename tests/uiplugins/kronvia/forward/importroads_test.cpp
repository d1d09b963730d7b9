// The 207Pb correction on a day imported by a script's data.importData and by a template's import step:
// an Agilent export of zircon aliquots built forward (entered common lead, known ages and common
// shares), the final ratios made from its count rates, one selection per aliquot, and the plug-in's
// correction with no other call in between. Both roads give the same corrected ages, and those are
// the aliquots' own.
//
// Forward model (independent of the script): per point 238U counts, radiogenic 206Pb = 238U R68(t) and
// 207Pb = 238U R75(t) / 137.818, and common lead of the entered composition making up the share f of
// the 206Pb (206Pbc = f / (1 - f) 206Pb*, 204Pb = 206Pbc / 18.45, 207Pbc = 206Pbc 15.63 / 18.45). The
// final ratios are the count ratios, so the 207Pb-corrected 206Pb/238U age of an aliquot is t.

#include "uitooltest.h"

#include "processingtemplate.h"
#include "ptaction.h"

#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "python/ostrelpython.h"
#include "records/selectiongroup.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>

using namespace uitooltest;

namespace {

constexpr double kL238 = 1.55125e-10;
constexpr double kL235 = 9.8485e-10;
constexpr double kU = 137.818;
constexpr double kC64 = 18.45;
constexpr double kC74 = 15.63;

struct Aliquot
{
    double ageMa;
    double f;
};

const Aliquot kAliquots[] = {{300.0, 0.05}, {1000.0, 0.1}, {2000.0, 0.2}};
constexpr int kPoints = 40;
constexpr int kGap = 10;
constexpr double kStep = 0.5; // seconds between rows

// The export: a MassHunter header (acquired 29 Oct 2015, 15:06:01 local time), then the count rates
// of baseline gaps and of each aliquot in turn.
QByteArray agilentExport()
{
    QByteArray text = "C:\\ICPMH\\1\\DATA\\15J29m00.B\\ZRN-1.D\n"
                      "Intensity Vs Time,CPS\n"
                      "Acquired      : Oct 29 2015  03:06:01 pm using AcqMethod OB102915.m\n"
                      "Time [Sec],Pb204,Pb206,Pb207,U238\n";
    int row = 0;
    const auto line = [&](double c204, double c206, double c207, double c238) {
        text += QByteArray::number(row++ * kStep, 'f', 3) + ',' + QByteArray::number(c204, 'f', 4) + ',' +
                QByteArray::number(c206, 'f', 4) + ',' + QByteArray::number(c207, 'f', 4) + ',' +
                QByteArray::number(c238, 'f', 4) + '\n';
    };
    for (const Aliquot& a : kAliquots) {
        for (int i = 0; i < kGap; ++i)
            line(0.0, 0.0, 0.0, 0.0);
        const double u238 = 1e6;
        const double rad206 = u238 * std::expm1(kL238 * a.ageMa * 1e6);
        const double rad207 = u238 * std::expm1(kL235 * a.ageMa * 1e6) / kU;
        const double common206 = a.f / (1 - a.f) * rad206;
        for (int i = 0; i < kPoints; ++i)
            line(common206 / kC64, rad206 + common206, rad207 + common206 * kC74 / kC64, u238);
    }
    for (int i = 0; i < kGap; ++i)
        line(0.0, 0.0, 0.0, 0.0);
    return text;
}

// The final ratios and ages from the count rates, a selection over each aliquot (its rows' times),
// then the correction: what every road runs after its import.
const char* const kAfterImport = R"PY(
import datetime
import numpy as np
counts = {n: np.array(data.timeSeries(n).data()) for n in ("Pb206", "Pb207", "U238")}
with np.errstate(invalid="ignore", divide="ignore"):
    f68 = counts["Pb206"] / counts["U238"]
    f75 = counts["Pb207"] / counts["U238"] * 137.818
    f76 = counts["Pb207"] / counts["Pb206"]
for name, values in (("Final Pb206/U238", f68), ("Final Pb207/U235", f75), ("Final Pb207/Pb206", f76),
                     ("Final U238/Pb206", 1 / f68), ("Final Pb206/U238 age", np.log1p(f68) / 1.55125e-10 / 1e6),
                     ("Final Pb207/U235 age", np.log1p(f75) / 9.8485e-10 / 1e6),
                     ("Final Pb207/Pb206 age", np.zeros(len(f68)))):
    data.createTimeSeries(name, data.Output, None, values)
start = datetime.datetime(2015, 10, 29, 15, 6, 1)
group = data.createSelectionGroup("Zircons", data.Sample)
for a in range(ALIQUOTS):
    first = (GAP + a * (POINTS + GAP) + 2) * STEP
    last = (GAP + a * (POINTS + GAP) + POINTS - 3) * STEP
    data.createSelection(group, start + datetime.timedelta(seconds=first), start + datetime.timedelta(seconds=last),
                         "A%d" % (a + 1))
)PY";

class KronviaImportRoads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        QSettings().setValue(QStringLiteral("PythonEnabled"), true);
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        QSettings().setValue(QStringLiteral("firstAgilentLoad"), true);
        OvPy().setThreaded(false);
        Plugins().enablePluginTypes({"UI", "Importer"});
        Plugins().findPlugins();
        plugin = Plugins().uiPluginInstances().value("Kronvia");
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(Plugins().importerMetaData().contains(QStringLiteral("AgilentImporter")))
            << Plugins().importerMetaData().keys().join(", ").toStdString();
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("ZRN-1.csv"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(agilentExport());
    }

    // The corrected 206Pb/238U age of each aliquot's selection, after the import by the road given.
    QList<double> correctedAges(bool byScript)
    {
        freshSession();
        Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        OvPy().clearError();
        if (byScript) {
            EXPECT_TRUE(OvPy().evalStringInline(QStringLiteral("assert data.importData(r'%1')").arg(file),
                                                OvPy().mainModule()));
        } else {
            auto step = ProcessingTemplate::createAction(PTAction::ImportMS, QStringLiteral("Import"));
            step->setSettings({{"Import Type", "File"}, {"Path", file}, {"AlreadyLoaded", "Warn"}});
            ProcessingTemplate t(Session().data());
            t.appendAction(step);
            t.run();
            EXPECT_EQ(step->status(), PTAction::Done) << step->statusMessage().toStdString();
        }
        const QString script = QString::fromLatin1(kAfterImport)
                                   .replace(QStringLiteral("ALIQUOTS"), QString::number(std::size(kAliquots)))
                                   .replace(QStringLiteral("POINTS"), QString::number(kPoints))
                                   .replace(QStringLiteral("GAP"), QString::number(kGap))
                                   .replace(QStringLiteral("STEP"), QString::number(kStep));
        EXPECT_TRUE(OvPy().evalStringInline(script, OvPy().mainModule())) << OvPy().getError().toStdString();
        QVariantMap options = QSettings().value(QStringLiteral("Kronvia/CalculationOptions")).toMap();
        options.insert(QStringLiteral("207Pb"), QVariantMap{{"Common 206/204", kC64},
                                                            {"Common 207/204", kC74},
                                                            {"Common 208/204", 38.35},
                                                            {"Use Stacey-Kramers", false},
                                                            {"UseAverage", true},
                                                            {"Age", "Final Pb206/U238 age"}});
        QSettings().setValue(QStringLiteral("Kronvia/CalculationOptions"), options);
        bool ok = false;
        EXPECT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok),
                                              Q_ARG(QString, QStringLiteral("calculate_207Pb"))));
        QString last;
        QMetaObject::invokeMethod(plugin, "lastMessage", Q_RETURN_ARG(QString, last));
        EXPECT_TRUE(ok) << last.toStdString() << " " << OvPy().getError().toStdString();
        QList<double> ages;
        if (!ok)
            return ages;
        const auto channel = Session().data()->timeSeries(QStringLiteral("Final Pb206/U238 age (207Pb-corr)"));
        for (const auto& s : Session().data()->selectionGroup(QStringLiteral("Zircons"))->selections())
            ages << Session().results()->result(s, channel).value();
        return ages;
    }

    UIPlugin* plugin = nullptr;
    QTemporaryDir dir;
    QString file;
};

} // namespace

TEST_F(KronviaImportRoads, The207PbCorrectionAfterAScriptsImportIsTheTemplates)
{
    const QList<double> byTemplate = correctedAges(false);
    const QList<double> byScript = correctedAges(true);
    ASSERT_EQ(byTemplate.size(), int(std::size(kAliquots)));
    EXPECT_EQ(byScript, byTemplate);
    for (int a = 0; a < byTemplate.size(); ++a)
        EXPECT_NEAR(byTemplate[a], kAliquots[a].ageMa, 0.01) << "aliquot " << a + 1;
}
