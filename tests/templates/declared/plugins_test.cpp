// Every setting every scheme and QA/QC module the plug-in manager lists declares, tried by tables made
// from the declarations (settingcases.h), never value by value: a setting or a plug-in is tried as soon
// as it is declared. Every value a declaration refuses is refused naming the step, the key and the
// value in a template file (the run stops before any step runs), from ostrel.pt (a script's step
// settings, then run()) and by the plug-in's own setSettings from Python; every value it takes is
// taken; every misspelt key is named with the key meant; every key left out runs as its default
// written out; and every choice and yes/no value runs at least once, so that every read of a setting
// is made under the shared test main's check for reads of undeclared settings. The plug-ins run on
// the hand-made sessions of their own tests (sessions_*.cpp); the tests add a Python scheme and a
// Python check that declare their settings with setDefaultSetting.

#include "declaredtables.h"
#include "helpers/settingreader.h"

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "log/loggedproblems.h"
#include "plugins/pluginmanager.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "ptpython.h"
#include "ptrunner.h"
#include "python/ostrelpython.h"
#include "qaqc/qaqcmodule.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "settingcases.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace declared;

namespace {

// One case of the tables: a declared setting of a plug-in and a value for it.
struct Given
{
    QString key;
    QString what;
    QVariant value;
};

QList<Given> refusedCases(const Plugin& p)
{
    QList<Given> cases;
    for (const SettingDeclaration& d : p.declared.all())
        for (const settingcases::Case& c : settingcases::refused(d)) cases << Given{d.key(), c.what, c.value};
    return cases;
}

// What a plug-in's run left: for a scheme every channel it made with its values and every selection's
// result in them; for a check its status, its findings and its report.
struct Left
{
    QString outcome;
    QMap<QString, QVector<double>> channels;
    QMap<QString, double> results;
    QString report;
};

bool sameValue(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b;
}

// The first line where two texts differ, for a message.
QString firstDifference(const QString& a, const QString& b)
{
    const QStringList x = a.split('\n'), y = b.split('\n');
    for (int i = 0; i < std::max(x.size(), y.size()); ++i)
        if (x.value(i) != y.value(i))
            return QStringLiteral("line %1:\n  %2\n  %3").arg(i + 1).arg(x.value(i).left(300), y.value(i).left(300));
    return QString();
}

void expectSame(const Left& a, const Left& b)
{
    EXPECT_EQ(a.outcome.toStdString(), b.outcome.toStdString());
    EXPECT_TRUE(a.report == b.report) << firstDifference(a.report, b.report).toStdString();
    EXPECT_EQ(a.channels.keys(), b.channels.keys());
    for (auto it = b.channels.constBegin(); it != b.channels.constEnd(); ++it) {
        const QVector<double> other = a.channels.value(it.key());
        ASSERT_EQ(other.size(), it.value().size()) << it.key().toStdString();
        int differing = 0;
        for (int i = 0; i < other.size(); ++i)
            if (!sameValue(other.at(i), it.value().at(i))) ++differing;
        EXPECT_EQ(differing, 0) << it.key().toStdString() << ": points that differ";
    }
    EXPECT_EQ(a.results.keys(), b.results.keys());
    for (auto it = b.results.constBegin(); it != b.results.constEnd(); ++it)
        EXPECT_TRUE(sameValue(a.results.value(it.key(), -1.0), it.value()))
            << it.key().toStdString() << ": " << a.results.value(it.key(), -1.0) << " and " << it.value();
}

class DeclaredPluginSettings : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        writePythonPlugins();
        freshSession();
        Plugins().findPlugins();
        registerProcessingTemplatesWithPython();
        registerSessions();
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        freshSession();
        ASSERT_TRUE(Plugins().drsMetaData().contains(QString::fromLatin1(kPythonScheme)));
        ASSERT_TRUE(Plugins().qaqcMetaData().contains(QString::fromLatin1(kPythonModule)));
    }

    QString path(const QString& file) const { return m_dir.filePath(file); }

    // The template of the plug-in's step alone with these settings, read as a run reads it.
    QSharedPointer<PTAction> readStep(const Plugin& p, const QVariant& settings)
    {
        m_template = std::make_unique<ProcessingTemplate>(Session().data());
        m_template->read(writeSteps(path("one.tpl"), {stepOf(p, settings, path("report.html"))}));
        return m_template->action(0);
    }

    // Runs the plug-in's step with these settings as a --template run does, on a session the runnable
    // builds, and returns what it left.
    Left runByTemplate(const Plugin& p, const Runnable& r, const QVariantMap& settings)
    {
        r.build();
        QFile::remove(path("report.html"));
        const QString file = writeSteps(path("run.tpl"), {stepOf(p, settings, path("report.html"))});
        QString error;
        QStringList warnings;
        const bool ok = ptrunner::runTemplateFile(file, {}, &error, &warnings);
        ostreltest::processEvents();
        return left(ok ? (warnings.isEmpty() ? QStringLiteral("done") : QStringLiteral("warned: ") + warnings.join('\n'))
                       : QStringLiteral("failed: ") + error,
                    p);
    }

    // Runs the plug-in from a script: made by name, given the settings by setSettings, then run().
    Left runByScript(const Plugin& p, const Runnable& r, const QVariantMap& settings)
    {
        r.build();
        const QString make = p.kind == Kind::Scheme ? QStringLiteral("data.dataReductionScheme") : QStringLiteral("data.qaqc");
        const QVariant said = pythonOver({p.name, settings},
                                         QStringLiteral("plugin = %1(cases[0])\n"
                                                        "plugin.setSettings(cases[1])\n"
                                                        "try:\n"
                                                        "    plugin.run()\n"
                                                        "    result = 'ran'\n"
                                                        "except RuntimeError as e:\n"
                                                        "    result = 'failed: ' + str(e)\n"
                                                        "if hasattr(plugin, 'status'):\n"
                                                        "    result += ' %s' % plugin.status()\n"
                                                        "del plugin\n")
                                             .arg(make),
                                         m_dir.path());
        ostreltest::processEvents();
        return left(said.toString(), p);
    }

    // What the run left in the session (a scheme) or in the report file the step saved (a check); the
    // outcome as the road said it.
    Left left(const QString& outcome, const Plugin& p)
    {
        Left l;
        l.outcome = outcome;
        if (p.kind == Kind::Module) {
            QFile report(path("report.html"));
            // The figures are pictures of the same plots; their pixels depend on how the plot was laid
            // out before, so the report is compared without them (their number stays).
            if (report.open(QIODevice::ReadOnly))
                l.report = QString::fromUtf8(report.readAll())
                               .replace(QRegularExpression(QStringLiteral("src=\"data:image/[^\"]*\"")), QStringLiteral("src=\"figure\""));
            return l;
        }
        DataManager* data = Session().data();
        const auto made = data->timeSeriesList(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput);
        for (const auto& c : made) {
            const OstrelArray values = *c->data();
            l.channels.insert(c->name(), QVector<double>(values.begin(), values.end()));
        }
        for (const auto& g : data->selectionGroups(SelectionGroup::sgSample | SelectionGroup::sgReferenceMaterial))
            for (const auto& s : g->selections())
                for (const auto& c : made)
                    l.results.insert(g->name() + QLatin1Char('/') + s->name() + QLatin1Char('/') + c->name(),
                                     Session().results()->result(s, c).value());
        return l;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ProcessingTemplate> m_template;
};

} // namespace

TEST_F(DeclaredPluginSettings, EveryValueADeclarationRefusesIsRefusedInATemplateFileBeforeAnyStepRuns)
{
    int tried = 0;
    for (const Plugin& p : plugins()) {
        SCOPED_TRACE(p.name.toStdString());
        const QString at = where(p.kind) + QLatin1Char('/');
        // Each value in the file alone: the step read as a run reads it refuses it.
        QMap<QString, QList<Given>> byKey;
        for (const Given& g : refusedCases(p)) {
            SCOPED_TRACE(QStringLiteral("\"%1\": %2 (%3)").arg(g.key, g.what, settingcases::shown(g.value)).toStdString());
            ++tried;
            byKey[g.key] << g;
            const QString said = readStep(p, QVariantMap{{g.key, g.value}})->unknownChoiceMessage();
            EXPECT_TRUE(names(said, at + g.key, g.value)) << said.toStdString();
        }
        // The runs: each gives every setting one of its refused values at once, after a step that
        // saves the log; the run fails at the plug-in's step before any step ran, naming each.
        for (int round = 0;; ++round) {
            QVariantMap given;
            for (auto it = byKey.constBegin(); it != byKey.constEnd(); ++it)
                if (round < it->size()) given.insert(it.key(), it->at(round).value);
            if (given.isEmpty()) break;
            SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
            const QString file =
                writeSteps(path("refused.tpl"), {markerStep(path("log")), stepOf(p, given, path("report.html"))});
            QString error;
            ptrunner::RunProgress progress;
            EXPECT_FALSE(ptrunner::runTemplateFile(file, {}, &error, nullptr, &progress));
            EXPECT_TRUE(error.contains(QStringLiteral("The step \"%1\" failed").arg(stepName(p.kind)))) << error.toStdString();
            for (auto it = given.constBegin(); it != given.constEnd(); ++it)
                EXPECT_TRUE(names(error, at + it.key(), it.value())) << it.key().toStdString() << " in " << error.toStdString();
            EXPECT_TRUE(progress.ended.isEmpty()) << progress.ended.join(", ").toStdString();
            EXPECT_FALSE(QFileInfo::exists(path("log.csv"))) << "the step before the refused one ran";
        }
    }
    EXPECT_GT(tried, 200);
}

TEST_F(DeclaredPluginSettings, EveryValueADeclarationRefusesIsRefusedFromOstrelPtAndFromThePluginsOwnSetSettings)
{
    for (const Plugin& p : plugins()) {
        SCOPED_TRACE(p.name.toStdString());
        const QList<Given> cases = refusedCases(p);
        if (cases.isEmpty()) continue;
        // ostrel.pt: a scheme step's "DRS settings" set by the script before run(); a check's "Module
        // settings" as the file it reads holds them. The log step before it must not run.
        QVariantList roads;
        for (int i = 0; i < cases.size(); ++i) {
            const Given& g = cases.at(i);
            const QVariant inFile = p.kind == Kind::Module ? QVariantMap{{g.key, g.value}} : QVariant(QVariantMap());
            const QString file = writeSteps(path(QStringLiteral("pt%1.tpl").arg(i)),
                                            {markerStep(path("log")), stepOf(p, inFile, path("report.html"))});
            roads << QVariant(QVariantList{file, g.key, g.value});
        }
        const QString make = p.kind == Kind::Scheme ? QStringLiteral("data.dataReductionScheme") : QStringLiteral("data.qaqc");
        const QVariant said = pythonOver(
            {roads, p.name, p.kind == Kind::Scheme},
            QStringLiteral("from ostrel.pt import PTPyInterface, StepFailed\n"
                           "files, name, scheme = cases\n"
                           "result = []\n"
                           "for file, key, value in files:\n"
                           "    t = PTPyInterface(file)\n"
                           "    if scheme:\n"
                           "        t.action(1).setSetting('DRS settings', {key: value})\n"
                           "    try:\n"
                           "        t.run()\n"
                           "        pt = 'taken'\n"
                           "    except StepFailed as e:\n"
                           "        pt = '%s: %s' % (e.step, e)\n"
                           "    plugin = %1(name)\n"
                           "    before = plugin.settings()\n"
                           "    try:\n"
                           "        plugin.setSettings({key: value})\n"
                           "        own = 'taken'\n"
                           "    except ValueError as e:\n"
                           "        own = str(e)\n"
                           "    result.append([pt, own, plugin.settings() == before])\n"
                           "    del plugin, t\n")
                .arg(make),
            m_dir.path());
        const QVariantList results = said.toList();
        ASSERT_EQ(results.size(), cases.size());
        for (int i = 0; i < cases.size(); ++i) {
            const Given& g = cases.at(i);
            SCOPED_TRACE(QStringLiteral("\"%1\": %2 (%3)").arg(g.key, g.what, settingcases::shown(g.value)).toStdString());
            const QVariantList r = results.at(i).toList();
            const QString pt = r.value(0).toString();
            EXPECT_TRUE(pt.startsWith(stepName(p.kind) + QStringLiteral(": The step \"%1\"").arg(stepName(p.kind)))) << pt.toStdString();
            EXPECT_TRUE(names(pt, where(p.kind) + QLatin1Char('/') + g.key, g.value)) << pt.toStdString();
            const QString own = r.value(1).toString();
            EXPECT_TRUE(own.contains(QStringLiteral("\"%1\"").arg(p.named))) << own.toStdString();
            EXPECT_TRUE(names(own, g.key, g.value)) << own.toStdString();
            EXPECT_TRUE(r.value(2).toBool()) << "a refused setSettings changed the settings";
        }
        EXPECT_FALSE(QFileInfo::exists(path("log.csv"))) << "a step before the refused one ran";
    }
}

TEST_F(DeclaredPluginSettings, EveryValueADeclarationTakesIsTakenInAFileAndFromAScript)
{
    for (const Plugin& p : plugins()) {
        SCOPED_TRACE(p.name.toStdString());
        QVariantList given;
        for (const SettingDeclaration& d : p.declared.all())
            for (const settingcases::Case& c : settingcases::taken(d)) {
                SCOPED_TRACE(QStringLiteral("\"%1\": %2").arg(d.key(), c.what).toStdString());
                const QSharedPointer<PTAction> step = readStep(p, QVariantMap{{d.key(), c.value}});
                EXPECT_EQ(step->unknownChoiceMessage(), QString());
                // A setting held and read by nothing is named when given another value than its default.
                if (!d.isHeldOnly()) {
                    EXPECT_EQ(step->unknownSettingsMessage(), QString());
                }
                given << QVariant(QVariantList{d.key(), c.value});
            }
        const QString make = p.kind == Kind::Scheme ? QStringLiteral("data.dataReductionScheme") : QStringLiteral("data.qaqc");
        const QVariant refused = pythonOver({given, p.name},
                                            QStringLiteral("plugin = %1(cases[1])\n"
                                                           "result = []\n"
                                                           "for key, value in cases[0]:\n"
                                                           "    try:\n"
                                                           "        plugin.setSettings({key: value})\n"
                                                           "    except ValueError as e:\n"
                                                           "        result.append(str(e))\n"
                                                           "del plugin\n")
                                                .arg(make),
                                            m_dir.path());
        EXPECT_EQ(refused.toStringList(), QStringList());
    }
}

TEST_F(DeclaredPluginSettings, EveryMisspeltKeyIsNamedWithTheKeyMeantOnEveryRoad)
{
    for (const Plugin& p : plugins()) {
        if (p.declared.isEmpty()) continue;
        SCOPED_TRACE(p.name.toStdString());
        const QString at = where(p.kind) + QLatin1Char('/');
        Runnable r;
        const bool runs = runnable(p.kind, p.name, &r);
        EXPECT_TRUE(runs) << "the tests know no session to run " << p.name.toStdString() << " on (sessions_*.cpp)";
        QVariantMap given = r.settings;
        QStringList expected, own;
        for (const SettingDeclaration& d : p.declared.all()) {
            const QString slip = settingcases::misspelt(d.key());
            if (p.declared.contains(slip)) continue;
            given.insert(slip, d.defaultValue());
            // A slip as near to another key ("Yb13" of "Yb31" is one letter from "Yb63") is named
            // without a key meant.
            const QString meant = SettingReader::keyMeant(slip, p.declared.keys());
            if (meant.isEmpty()) {
                expected << QStringLiteral("\"%1%2\"").arg(at, slip);
                own << QStringLiteral("\"%1\"").arg(slip);
                continue;
            }
            EXPECT_EQ(meant, d.key()) << "the slip " << slip.toStdString() << " is nearest another key";
            expected << QStringLiteral("\"%1%2\" (did you mean \"%1%3\"?)").arg(at, slip, d.key());
            own << QStringLiteral("\"%1\" (did you mean \"%2\"?)").arg(slip, d.key());
        }
        // The file.
        const QString unknown = readStep(p, given)->unknownSettingsMessage();
        for (const QString& e : expected) EXPECT_TRUE(unknown.contains(e)) << e.toStdString() << " in " << unknown.toStdString();
        // The run ends with warnings that name each (a --template run's exit status 2).
        if (runs) {
            const Left l = runByTemplate(p, r, given);
            EXPECT_TRUE(l.outcome.startsWith("warned")) << l.outcome.toStdString();
            for (const QString& e : expected) EXPECT_TRUE(l.outcome.contains(e)) << e.toStdString() << " in " << l.outcome.toStdString();
        }
        // The plug-in's own setSettings from a script: named in the log, with the key meant.
        const LoggedProblems logged;
        const QString make = p.kind == Kind::Scheme ? QStringLiteral("data.dataReductionScheme") : QStringLiteral("data.qaqc");
        pythonOver({p.name, given}, QStringLiteral("plugin = %1(cases[0])\nplugin.setSettings(cases[1])\ndel plugin\n").arg(make),
                   m_dir.path());
        const QString warned = logged.messages().join('\n');
        for (const QString& e : own) EXPECT_TRUE(warned.contains(e)) << e.toStdString() << " in " << warned.toStdString();
    }
}

TEST_F(DeclaredPluginSettings, EveryKeyLeftOutRunsAsItsDefaultWrittenOutOnEveryRoad)
{
    for (const Plugin& p : plugins()) {
        SCOPED_TRACE(p.name.toStdString());
        Runnable r;
        if (!runnableOrFail(p.kind, p.name, &r)) continue;
        // Every key the plug-in needs on its session given, every other left out; then each left-out
        // key written out at its default, and all of them given by a script.
        const Left leftOut = runByTemplate(p, r, r.settings);
        EXPECT_FALSE(leftOut.outcome.startsWith("failed")) << leftOut.outcome.toStdString();
        if (p.kind == Kind::Scheme) {
            EXPECT_FALSE(leftOut.channels.isEmpty()) << "the run made no channel";
        } else {
            EXPECT_FALSE(leftOut.report.isEmpty()) << "the check saved no report";
        }
        QVariantMap every = r.settings;
        for (const SettingDeclaration& d : p.declared.all()) {
            if (r.settings.contains(d.key())) continue;
            every.insert(d.key(), d.defaultValue());
            SCOPED_TRACE(QStringLiteral("\"%1\" written out").arg(d.key()).toStdString());
            QVariantMap one = r.settings;
            one.insert(d.key(), d.defaultValue());
            expectSame(runByTemplate(p, r, one), leftOut);
        }
        {
            SCOPED_TRACE("every default written out");
            expectSame(runByTemplate(p, r, every), leftOut);
        }
        {
            // A script's run is judged by what it made: its own outcome is said in its own words.
            SCOPED_TRACE("every key left out, and every default given, from a script");
            Left script = runByScript(p, r, every);
            Left scriptLeftOut = runByScript(p, r, r.settings);
            EXPECT_FALSE(script.outcome.startsWith("failed")) << script.outcome.toStdString();
            script.report = scriptLeftOut.report;
            expectSame(script, scriptLeftOut);
        }
        // A key the session needs, left out, gives what its default gives.
        for (auto it = r.settings.constBegin(); it != r.settings.constEnd(); ++it) {
            const SettingDeclaration* d = p.declared.find(it.key());
            if (!d) continue;
            SCOPED_TRACE(QStringLiteral("\"%1\" left out").arg(it.key()).toStdString());
            QVariantMap without = r.settings;
            without.remove(it.key());
            QVariantMap atDefault = without;
            atDefault.insert(it.key(), d->defaultValue());
            expectSame(runByTemplate(p, r, atDefault), runByTemplate(p, r, without));
        }
    }
}

// Each run gives every choice setting its next choice and every yes/no setting the other value, until
// each choice and each value ran once: each path of the plug-in's run reads its settings, and a read of
// one it does not declare fails the test (the shared test main, and here at the run that made it).
TEST_F(DeclaredPluginSettings, EveryChoiceAndEveryYesNoValueRunsOnceWithoutAnUndeclaredRead)
{
    for (const Plugin& p : plugins()) {
        SCOPED_TRACE(p.name.toStdString());
        Runnable r;
        if (!runnableOrFail(p.kind, p.name, &r)) continue;
        int rounds = 2;
        for (const SettingDeclaration& d : p.declared.all())
            if (d.kind() == SettingDeclaration::Choice) rounds = std::max(rounds, int(d.choices().size()));
        for (int round = 0; round < rounds; ++round) {
            QVariantMap settings = r.settings;
            for (const SettingDeclaration& d : p.declared.all()) {
                if (d.kind() == SettingDeclaration::Choice && !d.choices().isEmpty())
                    settings.insert(d.key(), d.choices().at(round % d.choices().size()));
                if (d.kind() == SettingDeclaration::YesNo)
                    settings.insert(d.key(), round % 2 == 0 ? d.defaultValue().toBool() : !d.defaultValue().toBool());
            }
            SCOPED_TRACE(settingcases::shown(settings).toStdString());
            const int before = SettingDeclared::undeclaredReads().size();
            const Left l = runByTemplate(p, r, settings);
            EXPECT_EQ(SettingDeclared::undeclaredReads().mid(before).join("; ").toStdString(), "") << l.outcome.toStdString();
            EXPECT_FALSE(l.outcome.contains("does not declare")) << l.outcome.toStdString();
            const int afterTemplate = SettingDeclared::undeclaredReads().size();
            const Left s = runByScript(p, r, settings);
            EXPECT_EQ(SettingDeclared::undeclaredReads().mid(afterTemplate).join("; ").toStdString(), "") << s.outcome.toStdString();
        }
    }
}
