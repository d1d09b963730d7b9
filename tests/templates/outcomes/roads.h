#pragma once

// The roads by which a scheme or a QA/QC check is run, each ending in one outcome that can be set side
// by side with the others: a template file run as the batch mode runs it, the same file run from
// Python through ostrel.pt, the plug-in's own run() from Python, and (for schemes) the scheme page's
// run. A road ends done, with warnings, or failed, and says why in its own words.

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "log/loggedproblems.h"
#include "log/resultwarnings.h"
#include "plugins/pluginmanager.h"
#include "ptpython.h"
#include "ptrunner.h"
#include "python/ostrelpython.h"
#include "records/selectiongroup.h"
#include "resultsmanager/resultsmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>

namespace roads {

struct Outcome
{
    enum Kind { Done, Warned, Failed };
    Kind kind = Done;
    QString said;
};

inline const char* kindName(Outcome::Kind k)
{
    return k == Outcome::Done ? "done" : k == Outcome::Warned ? "with warnings" : "failed";
}

inline std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << kindName(o.kind) << ": " << o.said.toStdString();
}

// A template file of one step.
inline QString writeTemplate(const QString& path, const QJsonObject& step)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{step}}}).toJson());
    return path;
}

inline QJsonObject schemeStep(const QString& scheme, const QVariantMap& settings)
{
    return QJsonObject{{"Name", "Reduce"},
                       {"Type", "RunDRS"},
                       {"Settings", QJsonObject{{"DRSString", scheme}, {"DRS settings", QJsonObject::fromVariantMap(settings)}}}};
}

inline QJsonObject checkStep(const QString& module, const QVariantMap& settings, const QString& report)
{
    return QJsonObject{{"Name", "Check"},
                       {"Type", "QAQC"},
                       {"Settings", QJsonObject{{"ModuleString", module}, {"SaveToFile", true}, {"ExportPath", report}}},
                       {"Module settings", QJsonObject::fromVariantMap(settings)}};
}

// The batch road: the file run as --template runs it.
inline Outcome byTemplate(const QString& path)
{
    QString error;
    QStringList warnings;
    Outcome o;
    if (!ptrunner::runTemplateFile(path, {}, &error, &warnings)) {
        o.kind = Outcome::Failed;
        o.said = error;
    } else if (!warnings.isEmpty()) {
        o.kind = Outcome::Warned;
        o.said = warnings.join(QLatin1Char('\n'));
    }
    return o;
}

// Runs the statements in the main module; the Python error when they raised.
inline QString python(const QString& code)
{
    OvPy().clearError();
    if (OvPy().evalStringInline(code, OvPy().mainModule(), 257)) return QString();
    return OvPy().getError(OvPy().mainModule());
}

inline QString pythonText(const QString& expression)
{
    return OvPy().mainModule().evalScript(expression, 258).toString();
}

inline QString jsonText(const QVariantMap& map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// The same file from a script: PTPyInterface(path).run() returns the lines of the steps that ended
// with warnings, or raises StepFailed.
inline Outcome byPt(const QString& path)
{
    registerProcessingTemplatesWithPython();
    const QString error = python(QStringLiteral("import json\n"
                                                "from ostrel.pt import PTPyInterface, StepFailed\n"
                                                "try:\n"
                                                "    road_said = '\\n'.join(PTPyInterface(%1).run())\n"
                                                "    road_kind = 'warned' if road_said else 'done'\n"
                                                "except StepFailed as e:\n"
                                                "    road_kind, road_said = 'failed', str(e)\n")
                                     .arg(jsonText({{"p", path}}) + QStringLiteral("['p']")));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QString kind = pythonText("road_kind");
    return {kind == "failed" ? Outcome::Failed : kind == "warned" ? Outcome::Warned : Outcome::Done, pythonText("road_said")};
}

// The scheme's own run() from a script: it returns its warnings or raises.
inline Outcome schemeByRun(const QString& scheme, const QVariantMap& settings)
{
    const QString error = python(QStringLiteral("import json\n"
                                                "road_scheme = data.dataReductionScheme(%1)\n"
                                                "road_scheme.setSettings(json.loads(%2))\n"
                                                "try:\n"
                                                "    road_said = '; '.join(road_scheme.run())\n"
                                                "    road_kind = 'warned' if road_said else 'done'\n"
                                                "except RuntimeError as e:\n"
                                                "    road_kind, road_said = 'failed', str(e)\n"
                                                "del road_scheme\n")
                                     .arg(jsonText({{"s", scheme}}) + QStringLiteral("['s']"),
                                          jsonText({{"j", jsonText(settings)}}) + QStringLiteral("['j']")));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QString kind = pythonText("road_kind");
    return {kind == "failed" ? Outcome::Failed : kind == "warned" ? Outcome::Warned : Outcome::Done, pythonText("road_said")};
}

// A check's own run() from a script: it raises when it could not check; its status and findings tell
// the rest.
inline Outcome checkByRun(const QString& module, const QVariantMap& settings)
{
    const QString error = python(
        QStringLiteral("import json\n"
                       "road_check = data.qaqc(%1)\n"
                       "road_check.setSettings(json.loads(%2))\n"
                       "try:\n"
                       "    road_check.run()\n"
                       "    road_status = road_check.status()\n"
                       "    road_said = '; '.join(m['message'] for m in road_check.messages()\n"
                       "                          if m.get('level') in ('Warning', 'Alert', 'Error'))\n"
                       "except RuntimeError as e:\n"
                       "    road_status, road_said = 'Error', str(e)\n"
                       "del road_check\n")
            .arg(jsonText({{"s", module}}) + QStringLiteral("['s']"),
                 jsonText({{"j", jsonText(settings)}}) + QStringLiteral("['j']")));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QString status = pythonText("road_status");
    return {status == "Error" ? Outcome::Failed : status == "Success" ? Outcome::Done : Outcome::Warned,
            pythonText("road_said")};
}

// The scheme page's road: the scheme made by name runs as the page starts it (its checks first),
// its errors and the warnings that explain results it could not give are what the page shows.
inline Outcome schemeByPage(const QString& scheme, const QVariantMap& settings)
{
    std::unique_ptr<DataReductionScheme> s(Plugins().createDRS(scheme));
    EXPECT_TRUE(s) << scheme.toStdString();
    if (!s) return {Outcome::Failed, QStringLiteral("no scheme")};
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) s->setSetting(it.key(), it.value());
    const LoggedProblems logged;
    const ResultWarnings warned;
    s->runDRSAsync();
    ostreltest::waitFor([&s] { return !s->isRunning(); }, 120000);
    ostreltest::processEvents();
    if (!s->finishedSuccessfully())
        return {Outcome::Failed, (logged.errors().isEmpty() ? logged.messages() : logged.errors()).join(QLatin1Char('\n'))};
    if (!warned.messages().isEmpty()) return {Outcome::Warned, warned.messages().join(QLatin1Char('\n'))};
    return {};
}

// Every road of a scheme, each on a session made afresh by `build`. A scheme whose page run stops for
// a review after its first stage (the U-Pb schemes) is run on the other roads only.
struct SchemeRoads
{
    Outcome templateRun, ptRun, scriptRun, pageRun;
    bool pageRan = false;
};

inline SchemeRoads runScheme(const std::function<void()>& build, const QString& scheme, const QVariantMap& settings,
                             const QString& folder, bool withPage = true)
{
    SchemeRoads r;
    const QString path = writeTemplate(folder + QStringLiteral("/reduce.tpl"), schemeStep(scheme, settings));
    build();
    r.templateRun = byTemplate(path);
    build();
    r.ptRun = byPt(path);
    build();
    r.scriptRun = schemeByRun(scheme, settings);
    if (withPage) {
        build();
        r.pageRun = schemeByPage(scheme, settings);
        r.pageRan = true;
    }
    return r;
}

// The expected end of each road: the template, ostrel.pt and the scheme page check the selections
// first, a script's run() does not, so a selection without data points ends those three apart from it.
struct Expected
{
    Outcome::Kind checked;
    Outcome::Kind direct;
    // What every road names.
    QStringList named;
};

inline void expectRoads(const SchemeRoads& r, const Expected& e)
{
    const struct
    {
        const char* road;
        const Outcome& outcome;
        Outcome::Kind kind;
        bool ran;
    } seen[] = {{"template", r.templateRun, e.checked, true},
                {"ostrel.pt", r.ptRun, e.checked, true},
                {"scheme page", r.pageRun, e.checked, r.pageRan},
                {"run()", r.scriptRun, e.direct, true}};
    for (const auto& s : seen) {
        if (!s.ran) continue;
        SCOPED_TRACE(s.road);
        EXPECT_NE(s.outcome.kind, Outcome::Done) << s.outcome;
        EXPECT_EQ(s.outcome.kind, s.kind) << s.outcome;
        for (const QString& name : e.named) EXPECT_TRUE(s.outcome.said.contains(name)) << s.outcome;
    }
}

// Every road of a check, each on a session made afresh by `build`; the template's report file is
// `report`.
struct CheckRoads
{
    Outcome templateRun, ptRun, scriptRun;
};

inline CheckRoads runCheck(const std::function<void()>& build, const QString& module, const QVariantMap& settings,
                           const QString& folder, const QString& report)
{
    CheckRoads r;
    const QString path = writeTemplate(folder + QStringLiteral("/check.tpl"), checkStep(module, settings, report));
    build();
    r.templateRun = byTemplate(path);
    build();
    r.ptRun = byPt(path);
    build();
    r.scriptRun = checkByRun(module, settings);
    return r;
}

// The settings of a U-Pb scheme's fixture (configure()): beam seconds and mask by a cutoff on U238,
// the group `primary` as the primary.
inline QVariantMap uPbSettings(const QString& primary)
{
    return {{"ReferenceMaterial", primary},
            {"BeamSecondsMethod", "Cutoff threshold"},
            {"BeamSecondsSensitivity", 10000},
            {"MaskMethod", "Cutoff"},
            {"MaskCutoff", 10000}};
}

// A sample group "Dark" with one selection, D1, from `from` to `to` s after the session's start t0,
// inside a blank, where every input channel is made NaN; addSelection is the session fixture's own.
template <typename AddSelection>
void addDark(double t0, double from, double to, AddSelection addSelection)
{
    DataManager* data = Session().data();
    for (const auto& c : data->timeSeriesList(TimeSeriesData::tsInput)) {
        if (c->name() == QLatin1String("TotalBeam")) continue;
        OstrelArray values = *c->data();
        const OstrelArray& t = *c->time();
        for (arma::uword i = 0; i < t.n_elem; ++i)
            if (t[i] >= t0 + from - 1 && t[i] <= t0 + to + 1) values[i] = arma::datum::nan;
        c->setData(values);
    }
    data->calculateTotalBeam();
    const auto dark = data->createSelectionGroup(QStringLiteral("Dark"), SelectionGroup::sgSample);
    addSelection(dark, QStringLiteral("D1"), from, to);
}

// One way a scheme's session is spoilt, and what every road must then say.
struct SchemeCase
{
    const char* what;
    std::function<void()> change;
    Expected expected;
};

// Each case on the session `build` makes, through every road of the scheme.
inline void expectEveryCase(const std::function<void()>& build, const QString& scheme, const QVariantMap& settings,
                            const QString& folder, std::initializer_list<SchemeCase> cases)
{
    for (const SchemeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto spoilt = [&build, &c] {
            build();
            c.change();
            ostreltest::processEvents();
        };
        expectRoads(runScheme(spoilt, scheme, settings, folder, false), c.expected);
    }
}

// What a scheme's run left in the session: every intermediate and output channel's values, each
// sample and reference-material selection's result in each of them, and how the run ended.
struct RunState
{
    QMap<QString, QVector<double>> channels;
    QMap<QString, double> results;
    QString outcome;
};

inline RunState runState(const QString& outcome)
{
    RunState state;
    state.outcome = outcome;
    DataManager* data = Session().data();
    const auto made = data->timeSeriesList(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput);
    for (const auto& c : made) {
        const OstrelArray values = *c->data();
        state.channels.insert(c->name(), QVector<double>(values.begin(), values.end()));
    }
    for (const auto& g : data->selectionGroups(SelectionGroup::sgSample | SelectionGroup::sgReferenceMaterial))
        for (const auto& s : g->selections())
            for (const auto& c : made)
                state.results.insert(g->name() + QLatin1Char('/') + s->name() + QLatin1Char('/') + c->name(),
                                     Session().results()->result(s, c).value());
    return state;
}

// Equal, or both NaN; the same arithmetic on the same data gives the same numbers, up to the order of
// a parallel sum.
inline bool sameValue(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b || std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b));
}

inline void expectSameState(const RunState& again, const RunState& fresh)
{
    EXPECT_EQ(again.outcome, fresh.outcome);
    EXPECT_EQ(again.channels.keys(), fresh.channels.keys()) << "the channels a run again leaves";
    for (auto it = fresh.channels.constBegin(); it != fresh.channels.constEnd(); ++it) {
        const QVector<double> other = again.channels.value(it.key());
        ASSERT_EQ(other.size(), it.value().size()) << it.key().toStdString();
        int differing = 0;
        for (int i = 0; i < other.size(); ++i)
            if (!sameValue(other.at(i), it.value().at(i))) ++differing;
        EXPECT_EQ(differing, 0) << it.key().toStdString() << ": points that differ from a fresh run";
    }
    EXPECT_EQ(again.results.keys(), fresh.results.keys());
    for (auto it = fresh.results.constBegin(); it != fresh.results.constEnd(); ++it)
        EXPECT_TRUE(sameValue(again.results.value(it.key(), -1.0), it.value()))
            << it.key().toStdString() << ": " << again.results.value(it.key(), -1.0) << " after a run again, "
            << it.value() << " after a fresh run";
}

// One scheme object of a script, kept between the runs of runByScript.
inline void makeScriptScheme(const QString& scheme)
{
    const QString error = python(QStringLiteral("import json\n"
                                                "rerun_scheme = data.dataReductionScheme(%1)\n")
                                     .arg(jsonText({{"s", scheme}}) + QStringLiteral("['s']")));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

// Runs the script's scheme object with these settings; how it ended: done, warned or failed.
inline QString runByScript(const QVariantMap& settings)
{
    const QString error = python(QStringLiteral("rerun_scheme.setSettings(json.loads(%1))\n"
                                                "try:\n"
                                                "    rerun_kind = 'warned' if rerun_scheme.run() else 'done'\n"
                                                "except RuntimeError as e:\n"
                                                "    rerun_kind = 'failed'\n")
                                     .arg(jsonText({{"j", jsonText(settings)}}) + QStringLiteral("['j']")));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return pythonText("rerun_kind");
}

inline void dropScriptScheme()
{
    const QString error = python(QStringLiteral("del rerun_scheme\n"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

// A scheme run again from a script after a change (of its settings, `first` to `second`, and of the
// session, by `between`), against a fresh session with that change run once: the same channels, the
// same values, the same results.
struct RerunCase
{
    const char* what;
    QVariantMap first;
    std::function<void()> between;
    QVariantMap second;
};

inline void expectRerunsLikeFreshRuns(const std::function<void()>& build, const QString& scheme,
                                      std::initializer_list<RerunCase> cases)
{
    for (const RerunCase& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        makeScriptScheme(scheme);
        const QString firstKind = runByScript(c.first);
        EXPECT_NE(firstKind, QStringLiteral("failed")) << "the first run is one that works";
        if (c.between) c.between();
        ostreltest::processEvents();
        const RunState again = runState(runByScript(c.second));
        dropScriptScheme();

        build();
        if (c.between) c.between();
        ostreltest::processEvents();
        makeScriptScheme(scheme);
        const RunState fresh = runState(runByScript(c.second));
        dropScriptScheme();
        EXPECT_FALSE(fresh.channels.isEmpty()) << "the fresh run made channels";
        expectSameState(again, fresh);
    }
}

// A scheme run from a template that leaves out every key but `settings` leaves what it leaves when
// the file writes every other declared key out at its default, and a script giving every default
// leaves the same: a key left out takes its declared default, on every road. Each run on a session
// made afresh by `build`.
inline void expectKeysLeftOutRunAsTheirDefaults(const std::function<void()>& build, const QString& scheme,
                                                const QVariantMap& settings, const QString& folder)
{
    std::unique_ptr<DataReductionScheme> made(Plugins().createDRS(scheme));
    ASSERT_TRUE(made) << scheme.toStdString();
    QVariantMap every = made->settingDeclarations().defaults();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) every.insert(it.key(), it.value());
    build();
    const Outcome leftOut = byTemplate(writeTemplate(folder + QStringLiteral("/left-out.tpl"), schemeStep(scheme, settings)));
    const RunState fewest = runState(kindName(leftOut.kind));
    build();
    const Outcome writtenOut = byTemplate(writeTemplate(folder + QStringLiteral("/written-out.tpl"), schemeStep(scheme, every)));
    const RunState all = runState(kindName(writtenOut.kind));
    build();
    const Outcome scripted = schemeByRun(scheme, every);
    const RunState script = runState(kindName(scripted.kind));
    EXPECT_NE(leftOut.kind, Outcome::Failed) << leftOut;
    EXPECT_FALSE(fewest.channels.isEmpty()) << "the run made channels";
    {
        SCOPED_TRACE("every default written out");
        expectSameState(all, fewest);
    }
    {
        SCOPED_TRACE("every default given by a script");
        expectSameState(script, fewest);
    }
}

// The fixture of the U-Pb schemes' tables: Python allowed, the shipped plug-ins found, scripts run on
// the test's thread.
class SchemeOutcomesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QSettings().setValue("PythonEnabled", true);
        Plugins().findPlugins();
    }
    void SetUp() override { OvPy().setThreaded(false); }

    QTemporaryDir m_dir;
};

} // namespace roads
