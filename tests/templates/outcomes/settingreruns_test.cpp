// Every setting every scheme declares, changed alone between two runs: the run again leaves what a fresh
// run with the changed setting leaves, on every road by which a scheme is run again. The settings and
// the values they are changed to come from the schemes' own declarations (settingcases::changes), so a
// setting is tried as soon as it is declared. For each setting one scheme object runs with the first
// settings, then with each value and with the setting back as it was, by turns:
//   script      data.dataReductionScheme, setSettings and run();
//   ostrel.pt   a template of one scheme step run from a script again and again, its "DRS settings"
//               changed between the runs;
//   page        the scheme page's Crunch (and Continue through the review of a scheme that asks for
//               one), the setting changed on the page's scheme between the runs as a preset changes
//               it (the panel made again, and keeping what it was given), each fresh run beside the
//               script's fresh run with the same settings (through the review, wherever the review
//               and the script's run fit the down-hole means alike: fitsAlike);
// and a session a template reduced with the first settings and saved is opened by another template
// and reduced with the value ("reopened"). Each run is set beside a fresh run with its settings on a
// session made afresh, by the same road (a template of one step for ostrel.pt and the reopened
// session, whose warnings name its groups in another order). A run again equals it to the last digit
// in every channel and in every selection's result in every channel a run makes, or names the
// difference in a warning of its own; a run again that fails, fails as the fresh run fails, for the
// same reason.
//
// The sessions are the small ones of the schemes' own tests: the hand-made trace-element session
// (tracefixture.h) with a second material for both trace-element schemes, the baseline subtraction
// and a Python scheme written here; the real Agilent day as its template prepares it; the
// forward-built Lu-Hf session (hffixture.h); the forward-built zircon sessions of the U-Pb
// (upbsession.h) and common-Pb (kronviasession.h) schemes.

#include "roads.h"

#include "hffixture.h"
#include "kronviasession.h"
#include "pythonschemes.h"
#include "settingcases.h"
#include "upbsession.h"

#include "widgets/drswidget.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QPushButton>
#include <QRegularExpression>

#include <atomic>
#include <cmath>
#include <iostream>
#include <memory>

using namespace tracetest;

namespace {

// A scheme, the session it runs on to its end, and the settings of its first run.
struct Subject
{
    QString scheme;
    // The session's data, groups and reference materials, in a new session.
    std::function<void()> data;
    // Its reference materials alone (a session reopened takes the user's materials, not its own).
    std::function<void()> materials;
    // The settings of the first run (and of the fresh run, but for the one changed).
    QVariantMap base;
    // The page's run stops after its first stage for the review of the down-hole fits.
    bool reviewed = false;
};

// What a run left: how it ended and what it said, every channel's values, and every selection's result
// in every channel a run makes.
struct Left
{
    QString kind; // "done", "warned" or "failed"
    QString said; // its warnings, or why it failed
    QMap<QString, QVector<double>> channels;
    QMap<QString, double> results;
};

// A run again with the setting changed, and the run after it with the setting back as it was (or the
// fresh runs they are set beside).
struct Runs
{
    Left changed;
    Left back;
};

Left leftBy(const QString& kind, const QString& said)
{
    Left left{kind, said, {}, {}};
    DataManager* data = Session().data();
    for (const auto& c : data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes)) {
        const OstrelArray& values = *c->data();
        left.channels.insert(c->name(), QVector<double>(values.begin(), values.end()));
    }
    const auto made = data->timeSeriesList(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput);
    for (const auto& g : data->selectionGroups())
        for (const auto& s : g->selections())
            for (const auto& c : made)
                left.results.insert(g->name() + QLatin1Char('/') + s->name() + QLatin1Char('/') + c->name(),
                                    Session().results()->result(s, c).value());
    return left;
}

// Equal to the last digit, or both not a number.
bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// How a run again differs from the fresh run; empty when it does not.
QStringList differences(const Left& again, const Left& fresh)
{
    QStringList found;
    if (again.kind != fresh.kind) found << QStringLiteral("it ended %1, the fresh run %2").arg(again.kind, fresh.kind);
    if (again.said != fresh.said)
        found << QStringLiteral("it said \"%1\", the fresh run \"%2\"").arg(again.said, fresh.said);
    // A run that failed is judged by its reason: one refused before it starts leaves what was there.
    if (again.kind == QLatin1String("failed") || fresh.kind == QLatin1String("failed")) return found;
    for (auto it = fresh.channels.constBegin(); it != fresh.channels.constEnd(); ++it) {
        if (!again.channels.contains(it.key())) {
            found << QStringLiteral("no channel %1").arg(it.key());
            continue;
        }
        const QVector<double>& a = again.channels[it.key()];
        const QVector<double>& f = it.value();
        if (a.size() != f.size()) {
            found << QStringLiteral("%1 has %2 points, not %3").arg(it.key()).arg(a.size()).arg(f.size());
            continue;
        }
        int differing = 0;
        int first = -1;
        for (int i = 0; i < a.size(); ++i)
            if (!same(a[i], f[i]) && differing++ == 0) first = i;
        if (differing)
            found << QStringLiteral("%1 differs at %2 points (at %3: %4, fresh %5)")
                         .arg(it.key())
                         .arg(differing)
                         .arg(first)
                         .arg(a[first], 0, 'g', 17)
                         .arg(f[first], 0, 'g', 17);
    }
    for (auto it = again.channels.constBegin(); it != again.channels.constEnd(); ++it)
        if (!fresh.channels.contains(it.key())) found << QStringLiteral("a channel %1 of its own").arg(it.key());
    int results = 0;
    for (auto it = fresh.results.constBegin(); it != fresh.results.constEnd(); ++it) {
        const auto a = again.results.constFind(it.key());
        if (a != again.results.constEnd() && same(a.value(), it.value())) continue;
        if (++results <= 3)
            found << QStringLiteral("the result %1 is %2, fresh %3")
                         .arg(it.key())
                         .arg(a == again.results.constEnd() ? std::nan("") : a.value(), 0, 'g', 17)
                         .arg(it.value(), 0, 'g', 17);
    }
    if (results > 3) found << QStringLiteral("and %1 more results").arg(results - 3);
    return found;
}

QVariantMap with(QVariantMap settings, const QString& key, const QVariant& value)
{
    settings.insert(key, value);
    return settings;
}

QJsonObject schemeStep(const QString& name, const QString& scheme, const QVariantMap& settings)
{
    QJsonObject step = roads::schemeStep(scheme, settings);
    step.insert("Name", name);
    return step;
}

QString writeSteps(const QString& path, const QJsonArray& steps)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(QJsonDocument(QJsonObject{{"Actions", steps}}).toJson());
    return path;
}

// A template's words for a step, without the step's name: the same words for the same run.
QString withoutStepName(QString text, const QString& step)
{
    return text.replace(QStringLiteral("\"%1\"").arg(step), QStringLiteral("\"…\""));
}

// The run with what it said as the sentences it said, in sorted order (a session reopened names its
// groups in the order it holds them).
Left inAnyOrder(Left left)
{
    QStringList sentences = left.said.split(QRegularExpression(QStringLiteral("; |\n|: ")), Qt::SkipEmptyParts);
    sentences.sort();
    left.said = sentences.join(QLatin1Char('\n'));
    return left;
}

// How the step `step` of a template run ended: failed when the run failed in it, with warnings when
// it is named among the steps that ended with warnings.
Left byTemplateStep(const QString& path, const QString& step)
{
    QString error;
    QStringList warnings;
    const bool ran = ptrunner::runTemplateFile(path, {}, &error, &warnings);
    if (!ran) return leftBy(QStringLiteral("failed"), withoutStepName(error, step));
    QStringList own;
    const QString prefix = QStringLiteral("The step \"%1\"").arg(step);
    for (const QString& w : warnings)
        if (w.startsWith(prefix)) own << withoutStepName(w, step);
    return leftBy(own.isEmpty() ? QStringLiteral("done") : QStringLiteral("warned"), own.join(QLatin1Char('\n')));
}

const char* const kSwitchingScheme = R"PY(
# Each input over the one "Denominator" names (or each input scaled), baseline subtracted.
drs.setDefaultSetting("Denominator", "Ca43")
drs.setDefaultSetting("Ratio", True)
drs.setDefaultSetting("Scale", 2.0)
drs.setDefaultSetting("Smoothing", 0)

def runDRS():
    s = drs.settings()
    drs.setIndexChannel(data.timeSeries("Ca43"))
    names = [n for n in data.timeSeriesNames(data.Input) if n != "TotalBeam"]
    drs.baselineSubtract(data.selectionGroup("Baseline"), [data.timeSeries(n) for n in names], None, 0, 80)
    below = data.timeSeries(s["Denominator"] + "_CPS").data()
    for n in names:
        cps = data.timeSeries(n + "_CPS").data()
        k = int(s["Smoothing"])
        if k > 0:
            cps = np.convolve(cps, np.ones(k) / k, mode="same")
        if s["Ratio"]:
            data.createTimeSeries(n + "/" + s["Denominator"], data.Output, None, cps / below * s["Scale"])
        else:
            data.createTimeSeries(n + "_scaled", data.Output, None, cps * s["Scale"])
    drs.finished()
)PY";

class SettingReruns : public PythonSchemeTest
{
protected:
    void TearDown() override
    {
        m_page.reset();
        PythonSchemeTest::TearDown();
    }

    // A new session, the settings of the test kept.
    void newSession()
    {
        if (m_pool)
            QSettings().setValue("Multithreading/DRS", true);
        else
            QSettings().remove("Multithreading/DRS");
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        OvLog().clear();
    }

    void build(const Subject& s)
    {
        newSession();
        s.data();
        ostreltest::processEvents();
    }

    // The names of the session the subject runs on, for the values its name settings take.
    static settingcases::Names namesOf()
    {
        settingcases::Names names;
        DataManager* data = Session().data();
        names.channels = data->channelList(TimeSeriesData::tsInput, QString());
        for (const auto& g : data->selectionGroups(SelectionGroup::sgSample)) names.groups << g->name();
        for (const auto& g : data->selectionGroups(SelectionGroup::sgReferenceMaterial)) {
            names.groups << g->name();
            if (Session().RMs()->referenceMaterialNames().contains(g->name())) names.materials << g->name();
        }
        return names;
    }

    // --- The script -----------------------------------------------------------------------------

    static Left scriptRun(const QVariantMap& settings)
    {
        const QString error = roads::python(QStringLiteral("rr_given = json.loads(%1)\n"
                                                           "try:\n"
                                                           "    rr_scheme.setSettings(rr_given)\n"
                                                           "    rr_said = '\\n'.join(rr_scheme.run())\n"
                                                           "    rr_kind = 'warned' if rr_said else 'done'\n"
                                                           "except (RuntimeError, ValueError) as e:\n"
                                                           "    rr_kind, rr_said = 'failed', str(e)\n")
                                                .arg(jsonArgument(settings)));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return leftBy(roads::pythonText("rr_kind"), roads::pythonText("rr_said"));
    }

    static void makeScriptScheme(const QString& scheme)
    {
        const QString error = roads::python(QStringLiteral("import json\nrr_scheme = data.dataReductionScheme(%1)\n")
                                                .arg(roads::jsonText({{"s", scheme}}) + QStringLiteral("['s']")));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }

    static void dropScriptScheme() { EXPECT_TRUE(roads::python(QStringLiteral("del rr_scheme\n")).isEmpty()); }

    // The settings as a script's json.loads reads them.
    static QString jsonArgument(const QVariantMap& settings)
    {
        return roads::jsonText({{"j", roads::jsonText(settings)}}) + QStringLiteral("['j']");
    }

    // One scheme object, run with the first settings, then (after `between`) with each change and back.
    QList<Runs> byScript(const Subject& s, const QList<QVariantMap>& changes, const QVariantMap& back,
                         const std::function<void()>& between = {})
    {
        build(s);
        makeScriptScheme(s.scheme);
        expectFirstRunWorks(scriptRun(s.base));
        if (between) between();
        QList<Runs> runs;
        for (const QVariantMap& change : changes) {
            const Left changed = scriptRun(change);
            runs.append({changed, scriptRun(back)});
        }
        dropScriptScheme();
        return runs;
    }

    Left scriptFresh(const Subject& s, const QVariantMap& settings, const std::function<void()>& between = {})
    {
        build(s);
        if (between) between();
        makeScriptScheme(s.scheme);
        const Left fresh = scriptRun(settings);
        dropScriptScheme();
        return fresh;
    }

    // --- Templates ------------------------------------------------------------------------------

    // A template of one scheme step, run again and again from a script: with the first settings, then
    // with each change in its "DRS settings" and back.
    QList<Runs> byPt(const Subject& s, const QList<QVariantMap>& changes, const QVariantMap& back,
                     const std::function<void()>& between = {})
    {
        build(s);
        registerProcessingTemplatesWithPython();
        const QString path =
            writeSteps(m_dir.filePath("once.tpl"), {schemeStep(QStringLiteral("Reduce"), s.scheme, s.base)});
        const QString error = roads::python(QStringLiteral("import json\n"
                                                           "from ostrel.pt import PTPyInterface, StepFailed\n"
                                                           "rr_pt = PTPyInterface(%1)\n"
                                                           "def rr_run(change):\n"
                                                           "    step = rr_pt.action(0)\n"
                                                           "    given = step.setting('DRS settings')\n"
                                                           "    given.update(json.loads(change))\n"
                                                           "    step.setSetting('DRS settings', given)\n"
                                                           "    try:\n"
                                                           "        said = '\\n'.join(rr_pt.run())\n"
                                                           "        return ('warned' if said else 'done'), said\n"
                                                           "    except StepFailed as e:\n"
                                                           "        return 'failed', str(e)\n")
                                                .arg(roads::jsonText({{"p", path}}) + QStringLiteral("['p']")));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        const auto run = [](const QVariantMap& settings) {
            const QString error =
                roads::python(QStringLiteral("rr_kind, rr_said = rr_run(%1)\n").arg(jsonArgument(settings)));
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            return leftBy(roads::pythonText("rr_kind"), withoutStepName(roads::pythonText("rr_said"), "Reduce"));
        };
        expectFirstRunWorks(run({}));
        if (between) between();
        QList<Runs> runs;
        for (const QVariantMap& change : changes) {
            const Left changed = run(change);
            runs.append({changed, run(back)});
        }
        EXPECT_TRUE(roads::python(QStringLiteral("del rr_pt, rr_run\n")).isEmpty());
        return runs;
    }

    Left templateFresh(const Subject& s, const QVariantMap& settings, const std::function<void()>& between = {})
    {
        build(s);
        if (between) between();
        return byTemplateStep(
            writeSteps(m_dir.filePath("fresh.tpl"), {schemeStep(QStringLiteral("Reduce"), s.scheme, settings)}),
            QStringLiteral("Reduce"));
    }

    // The subject's session reduced by a template with the first settings and saved (once for each
    // subject).
    QString reducedSession(const Subject& s)
    {
        const QString path = m_dir.filePath(QStringLiteral("reduced-%1.ov4").arg(qHash(s.scheme)));
        if (QFile::exists(path)) return path;
        build(s);
        const QJsonArray steps{schemeStep(QStringLiteral("Reduce"), s.scheme, s.base),
                               QJsonObject{{"Name", "Save"},
                                           {"Type", "SaveSession"},
                                           {"Settings", QJsonObject{{"Mode", "Specific"}, {"Path", path}}}}};
        expectFirstRunWorks(byTemplateStep(writeSteps(m_dir.filePath("save.tpl"), steps), QStringLiteral("Reduce")));
        EXPECT_TRUE(QFile::exists(path));
        return path;
    }

    // The reduced session opened by a template and reduced again by its next step.
    Left reopened(const Subject& s, const QVariantMap& settings)
    {
        const QString saved = reducedSession(s);
        newSession();
        s.materials();
        const QJsonObject open{{"Name", "Open"},
                               {"Type", "ImportMS"},
                               {"Settings", QJsonObject{{"Import Type", "File"}, {"Path", saved}}}};
        return byTemplateStep(writeSteps(m_dir.filePath("reopen.tpl"),
                                         {open, schemeStep(QStringLiteral("Reduce"), s.scheme, settings)}),
                              QStringLiteral("Reduce"));
    }

    // --- The scheme page ------------------------------------------------------------------------

    DRSWidget* page()
    {
        if (!m_page) {
            m_page = std::make_unique<DRSWidget>();
            m_page->resize(1400, 820);
            m_page->show();
        }
        return m_page.get();
    }

    // The shown button of that name on the page (the panel of the scheme chosen).
    QPushButton* shownButton(const char* name)
    {
        for (QPushButton* b : page()->findChildren<QPushButton*>(QLatin1String(name)))
            if (b->isVisibleTo(page())) return b;
        return nullptr;
    }

    // Crunch, and (for a reviewed scheme) Continue through the review until its second stage runs.
    Left crunch(bool reviewed)
    {
        DataReductionScheme* scheme = Session().currentDRS();
        if (!scheme) return leftBy(QStringLiteral("failed"), QStringLiteral("no scheme on the page"));
        std::atomic<int> finished{0};
        const auto c = QObject::connect(scheme, &DataReductionScheme::finished, [&finished] { ++finished; });
        const LoggedProblems logged;
        const ResultWarnings warned;
        QPushButton* button = shownButton("crunchDataButton");
        EXPECT_TRUE(button && button->isEnabled());
        if (button) button->click();
        if (reviewed) {
            EXPECT_TRUE(
                ostreltest::waitFor([&] { return finished.load() > 0 || shownButton("continueButton"); }, 60000));
            for (int clicks = 0; clicks < 5 && finished.load() == 0; ++clicks) {
                QPushButton* next = shownButton("continueButton");
                if (!next) break;
                next->click();
                ostreltest::processEvents();
            }
        }
        EXPECT_TRUE(ostreltest::waitFor([&] { return finished.load() > 0; }, 60000)) << "the run did not end";
        ostreltest::waitFor([scheme] { return !scheme->isRunning(); }, 60000);
        ostreltest::processEvents();
        QObject::disconnect(c);
        if (!scheme->finishedSuccessfully())
            return leftBy(QStringLiteral("failed"),
                          (logged.errors().isEmpty() ? logged.messages() : logged.errors()).join(QLatin1Char('\n')));
        const QStringList w = warned.messages();
        return leftBy(w.isEmpty() ? QStringLiteral("done") : QStringLiteral("warned"), w.join(QLatin1Char('\n')));
    }

    // The settings given to the page's scheme as its panel and its presets give them: each value as
    // the panel stores it, a set of named entries as a preset gives it, whole; and the panel made
    // again from what the scheme holds, as after a preset (a panel that still showed the values of
    // before would store them back as soon as the session changes).
    void setOnThePage(const QVariantMap& settings)
    {
        DataReductionScheme* scheme = Session().currentDRS();
        ASSERT_TRUE(scheme);
        scheme->giveSettings(settings);
        page()->updateSettingsWidgetFromStoredValues();
        ostreltest::processEvents();
        // A name none of its lists offers (none, an empty text) the U-Pb pages show as the first they
        // offer, and keep, on purpose; the page and fresh runs then both run with it.
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
            if (it.value().userType() == QMetaType::QString && it.value().toString().isEmpty()) continue;
            EXPECT_EQ(scheme->settings().value(it.key()), scheme->settingDeclarations().normalised(settings).value(it.key()))
                << "the page's panel keeps \"" << it.key().toStdString() << "\" as given";
        }
    }

    void choose(const Subject& s, const QVariantMap& settings)
    {
        page()->selectDRSByName(s.scheme);
        ostreltest::processEvents();
        setOnThePage(settings);
    }

    QList<Runs> byPage(const Subject& s, const QList<QVariantMap>& changes, const QVariantMap& back,
                       const std::function<void()>& between = {})
    {
        build(s);
        choose(s, s.base);
        expectFirstRunWorks(crunch(s.reviewed));
        if (between) between();
        QList<Runs> runs;
        for (const QVariantMap& change : changes) {
            setOnThePage(change);
            const Left changed = crunch(s.reviewed);
            setOnThePage(back);
            runs.append({changed, crunch(s.reviewed)});
        }
        return runs;
    }

    // A session reduced on the page and saved, opened again and its scheme chosen on the page (which
    // takes up the settings the session stored), and after `between` reduced again.
    Left byReopenedPage(const Subject& s, const std::function<void()>& between)
    {
        build(s);
        choose(s, s.base);
        expectFirstRunWorks(crunch(s.reviewed));
        const QString saved = m_dir.filePath(QStringLiteral("page.ov4"));
        QFile::remove(saved);
        EXPECT_EQ(byTemplateStep(writeSteps(m_dir.filePath("save-page.tpl"),
                                            {QJsonObject{{"Name", "Save"},
                                                         {"Type", "SaveSession"},
                                                         {"Settings", QJsonObject{{"Mode", "Specific"}, {"Path", saved}}}}}),
                                 QStringLiteral("Save"))
                      .kind,
                  QStringLiteral("done"));
        newSession();
        s.materials();
        const Left opened = byTemplateStep(
            writeSteps(m_dir.filePath("open-page.tpl"),
                       {QJsonObject{{"Name", "Open"},
                                    {"Type", "ImportMS"},
                                    {"Settings", QJsonObject{{"Import Type", "File"}, {"Path", saved}}}}}),
            QStringLiteral("Open"));
        EXPECT_NE(opened.kind, QStringLiteral("failed")) << opened.said.toStdString();
        ostreltest::processEvents();
        // The scheme chosen on the page takes up the settings the session holds for it.
        page()->selectDRSByName(s.scheme);
        ostreltest::processEvents();
        EXPECT_TRUE(Session().currentDRS() && Session().currentDRS()->drsName() == s.scheme);
        EXPECT_FALSE(Session().drsSettings(s.scheme).isEmpty()) << "the session keeps the settings of its run";
        if (between) between();
        return crunch(s.reviewed);
    }

    Left pageFresh(const Subject& s, const QVariantMap& settings, const std::function<void()>& between = {})
    {
        build(s);
        if (between) between();
        choose(s, settings);
        return crunch(s.reviewed);
    }

    // --- The table ------------------------------------------------------------------------------

    // Whether the page, through the review of the fits, and a script's run fit the down-hole means
    // alike with these settings. A run without review fits every ratio automatically whatever its fit
    // record says, where the review draws the parameters of a record whose automatic fit is off; a
    // U-Pb run without review fits within "FitStartCrop" and "FitEndCrop", where the review fits
    // within each record's own trims (those of its stored record, 0 s in a new scheme); and the
    // review's trim boxes hold 0 to 99.99 s in hundredths, and keep a trim as they show it.
    static bool fitsAlike(const SettingDeclarations& declarations, const QVariantMap& settings)
    {
        const bool cropped = declarations.contains(QStringLiteral("FitStartCrop"));
        double crops[2] = {0.0, 0.0};
        const char* const cropKeys[2] = {"FitStartCrop", "FitEndCrop"};
        for (int i = 0; cropped && i < 2; ++i) {
            const QVariant given = settings.value(QLatin1String(cropKeys[i]));
            bool number = true;
            crops[i] = given.isValid() ? given.toDouble(&number)
                                       : declarations.find(QLatin1String(cropKeys[i]))->defaultValue().toDouble();
            // A crop the scheme refuses fails both runs before they fit.
            if (!number) return true;
        }
        for (const char* ratio : {"Pb206_U238", "Pb207_U235", "Pb208_Th232"}) {
            const QVariantMap record = settings.value(QLatin1String(ratio)).toMap();
            const double trims[2] = {record.value(QStringLiteral("startTrim")).toDouble(),
                                     record.value(QStringLiteral("endTrim")).toDouble()};
            if (!record.value(QStringLiteral("autoFit"), true).toBool()) return false;
            for (int i = 0; i < 2; ++i) {
                if (cropped && trims[i] != crops[i]) return false;
                if (!(trims[i] <= 99.99) || std::round(trims[i] * 100.0) != trims[i] * 100.0) return false;
            }
        }
        return true;
    }

    static void expectFirstRunWorks(const Left& first)
    {
        EXPECT_NE(first.kind, QStringLiteral("failed")) << "the first run: " << first.said.toStdString();
    }

    // Every declared setting of the subject's scheme changed to every value settingcases::changes gives,
    // and back, on every road; returns how many values were tried. With `slices` above one, only the
    // declarations whose place in the list leaves `slice` over when divided by `slices` (a long table
    // runs as several tests, side by side).
    int expectEveryChangeRunsAsAFreshRun(const Subject& s, int slice = 0, int slices = 1)
    {
        QElapsedTimer timer;
        timer.start();
        build(s);
        std::unique_ptr<DataReductionScheme> made(Plugins().createDRS(s.scheme));
        EXPECT_TRUE(made) << s.scheme.toStdString();
        if (!made) return 0;
        const SettingDeclarations declarations = made->settingDeclarations();
        const settingcases::Names names = namesOf();
        made.reset();
        EXPECT_FALSE(declarations.isEmpty()) << s.scheme.toStdString();
        // The fresh runs with the first settings, which every run back is set beside.
        struct
        {
            Left script, pt, page;
        } base{scriptFresh(s, s.base), templateFresh(s, s.base), pageFresh(s, s.base)};
        for (const Left* first : {&base.script, &base.pt, &base.page}) expectFirstRunWorks(*first);
        int tried = 0;
        int besideScript = 0;
        int place = -1;
        QStringList unchanged;
        for (const SettingDeclaration& d : declarations.all()) {
            if (++place % slices != slice) continue;
            // The value of the first run, as the run back gives it.
            const QVariant was = s.base.contains(d.key()) ? s.base.value(d.key()) : d.defaultValue();
            const QList<settingcases::Case> cases = settingcases::changes(d, was, names);
            if (cases.isEmpty()) {
                unchanged << d.key();
                continue;
            }
            QList<QVariantMap> changes;
            for (const settingcases::Case& c : cases) changes.append({{d.key(), c.value}});
            const QVariantMap back{{d.key(), was}};
            // Each road's runs again, one chain of runs for the setting.
            const QList<Runs> script = byScript(s, changes, back);
            const QList<Runs> pt = byPt(s, changes, back);
            const QList<Runs> onPage = byPage(s, changes, back);
            for (int i = 0; i < cases.size(); ++i) {
                const settingcases::Case& c = cases.at(i);
                SCOPED_TRACE(QStringLiteral("%1: \"%2\" to %3 (%4)")
                                 .arg(s.scheme, d.key(), settingcases::shown(c.value), c.what)
                                 .toStdString());
                ++tried;
                const QVariantMap changed = with(s.base, d.key(), c.value);
                const Left scriptChanged = scriptFresh(s, changed);
                expectSame("script", d.key(), script.value(i), {scriptChanged, base.script});
                const Left ptFresh = templateFresh(s, changed);
                expectSame("ostrel.pt", d.key(), pt.value(i), {ptFresh, base.pt});
                // A session reopened holds its groups in another order, and its warnings name them so.
                expectSame("reopened", d.key(), {inAnyOrder(reopened(s, changed)), {}},
                           {inAnyOrder(ptFresh), {}});
                const Left pageChanged = pageFresh(s, changed);
                expectSame("page", d.key(), onPage.value(i), {pageChanged, base.page});
                // The page's scheme runs with what it was given: its fresh run leaves what the script's
                // leaves with the same settings, through the review of the fits where the scheme asks
                // for one, wherever the two fit the down-hole means alike. (The U-Pb pages show a name
                // given empty as the first their list offers, and keep it: setOnThePage.)
                const bool emptyName =
                    s.reviewed && c.value.userType() == QMetaType::QString && c.value.toString().isEmpty();
                if (!emptyName && fitsAlike(declarations, changed)) {
                    ++besideScript;
                    expectSameValues("the page beside the script", pageChanged, scriptChanged);
                }
            }
        }
        std::cout << s.scheme.toStdString() << ": " << tried << " changes on every road in " << timer.elapsed()
                  << " ms (" << besideScript << " of them on the page beside the script)"
                  << "; no other value for: "
                  << unchanged.join(QStringLiteral(", ")).toStdString() << "\n";
        return tried;
    }

    // What f gives with the scheme page's runs on the thread pool ("Multithreading/DRS").
    template <typename F>
    auto onThePool(F f)
    {
        m_pool = true;
        const auto r = f();
        m_pool = false;
        return r;
    }

    // A run again after `between` changed the session, and once more, on the script, ostrel.pt and
    // page roads (and on the page after the session was saved and opened again), beside a fresh run
    // on the session so changed.
    void expectASessionChangeRunsAsAFreshRun(const Subject& s, const std::function<void()>& between)
    {
        const QList<QVariantMap> again{QVariantMap()};
        const struct
        {
            const char* road;
            QList<Runs> runs;
            Left fresh;
        } roadsRun[] = {
            {"script", byScript(s, again, {}, between), scriptFresh(s, s.base, between)},
            {"ostrel.pt", byPt(s, again, {}, between), templateFresh(s, s.base, between)},
            {"page", byPage(s, again, {}, between), pageFresh(s, s.base, between)},
            {"page, the session reopened", {{byReopenedPage(s, between), {}}}, pageFresh(s, s.base, between)},
            {"page, runs on the thread pool", onThePool([&] { return byPage(s, again, {}, between); }),
             onThePool([&] { return pageFresh(s, s.base, between); })},
        };
        for (const auto& r : roadsRun) {
            EXPECT_NE(r.fresh.kind, QStringLiteral("failed")) << r.road << ": " << r.fresh.said.toStdString();
            expectSame(r.road, QString(), r.runs.value(0), {r.fresh, r.fresh});
        }
    }

    // The runs again beside the fresh runs: the run with the change beside a fresh run with it, the
    // run back beside a fresh run with the first settings.
    static void expectSame(const char* road, const QString& key, const Runs& again, const Runs& fresh)
    {
        const struct
        {
            const char* what;
            const Left& again;
            const Left& fresh;
        } pairs[] = {{"changed", again.changed, fresh.changed}, {"back", again.back, fresh.back}};
        for (const auto& p : pairs) {
            // The reopened road runs no run back.
            if (p.again.kind.isEmpty()) continue;
            const QStringList found = differences(p.again, p.fresh);
            // A difference the run again names in a warning of its own is told, not hidden.
            const bool named = !key.isEmpty() && p.again.kind == QLatin1String("warned") && p.again.said.contains(key);
            EXPECT_TRUE(found.isEmpty() || named)
                << road << ", " << p.what << ": " << found.join(QStringLiteral("; ")).toStdString() << " (it ended "
                << p.again.kind.toStdString() << ": \"" << p.again.said.left(400).toStdString() << "\")";
        }
    }

    // Two roads' fresh runs with the same settings: whether they failed, and every value they left
    // (each road tells its warnings its own way).
    static void expectSameValues(const char* roads, Left a, const Left& b)
    {
        const QString failed = QStringLiteral("failed");
        if ((a.kind == failed) == (b.kind == failed)) a.kind = b.kind;
        const QString said = a.said;
        a.said = b.said;
        const QStringList found = differences(a, b);
        EXPECT_TRUE(found.isEmpty()) << roads << ": " << found.join(QStringLiteral("; ")).toStdString() << " (it said \""
                                     << said.left(300).toStdString() << "\", the other \"" << b.said.left(300).toStdString()
                                     << "\")";
    }

    std::unique_ptr<DRSWidget> m_page;
    bool m_pool = false;
};

// The hand-made session with a second material, RM_B (Ca 10 wt %, Sr 200 ppm), on the same blocks:
// Ca43 calibrated against RM_A as chosen for it, Sr88 against what the settings give it.
void traceData()
{
    buildHandSession();
    const auto rmB = Session().data()->createSelectionGroup(QStringLiteral("RM_B"), SelectionGroup::sgReferenceMaterial);
    for (const Block& b : kRM) setInternalStandard(addSelection(rmB, b), QStringLiteral("Ca43"), 10.0, QStringLiteral("wtpc"));
    channel(QStringLiteral("Sr88"))->setProperty("External standard", QVariant());
}

// The two materials (buildHandSession adds RM_A itself).
void traceMaterials()
{
    if (!Session().RMs()->referenceMaterialNames().contains(QStringLiteral("RM_A")))
        addMaterial(QStringLiteral("RM_A"), {{"Ca", 10.0, 0.1, Result::wtpc}, {"Sr", 100.0, 2.0, Result::ppm}});
    addMaterial(QStringLiteral("RM_B"), {{"Ca", 10.0, 0.1, Result::wtpc}, {"Sr", 200.0, 4.0, Result::ppm}});
}

Subject onTheHandSession(const char* scheme, const QVariantMap& base)
{
    return {QString::fromUtf8(scheme),
            [] {
                traceData();
                traceMaterials();
            },
            [] { traceMaterials(); }, base, false};
}

} // namespace

// The trace-element schemes calibrate Ca43 against its own standard and Sr88 against the default
// material; the baseline subtraction and the Python scheme run as made.
TEST_F(SettingReruns, EverySettingOfTheTraceSchemesChangedAloneRunsAgainAsAFreshRun)
{
    for (const char* scheme : {"Trace Elements", "Trace Elements Next"})
        EXPECT_GT(expectEveryChangeRunsAsAFreshRun(onTheHandSession(scheme, {{"DefaultRefMat", "RM_A"}})), 10);
}

TEST_F(SettingReruns, EverySettingOfTheBaselineSubtractionAndOfAPythonSchemeChangedAloneRunsAgainAsAFreshRun)
{
    addPythonScheme(QStringLiteral("Switching Scheme"),
                    QStringLiteral("import numpy as np\n") + QString::fromLatin1(kSwitchingScheme));
    EXPECT_GT(expectEveryChangeRunsAsAFreshRun(onTheHandSession("Baseline Subtract", {})), 5);
    EXPECT_GT(expectEveryChangeRunsAsAFreshRun(onTheHandSession("Switching Scheme", {})), 3);
}

// The index and mask channels, which nobody chose, are the session's first input channel: a run
// again after that channel was removed takes the next, as a fresh run does (not the one the first
// run took). The hand-made session with a lithium channel before the others.
TEST_F(SettingReruns, TheTraceSchemesRunAgainOnTheFirstChannelOfTheSessionAsItIsNow)
{
    const auto data = [] {
        addInput(QStringLiteral("Li7"), fixtureTime(), countsOf({50, 50, 5050, 1050}), "Li", "7");
        traceData();
        traceMaterials();
    };
    const auto removeLithium = [] { EXPECT_TRUE(roads::python(QStringLiteral("data.removeTimeSeries('Li7')\n")).isEmpty()); };
    for (const char* scheme : {"Trace Elements", "Trace Elements Next"}) {
        SCOPED_TRACE(scheme);
        const Subject s{QString::fromUtf8(scheme), data, [] { traceMaterials(); },
                        {{"DefaultRefMat", "RM_A"}, {"MaskResults", true}, {"MaskMethod", "Cutoff"}}, false};
        build(s);
        std::unique_ptr<DataReductionScheme> made(Plugins().createDRS(s.scheme));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->settings().value("IndexChannel"), QStringLiteral("Li7")) << "the first input channel";
        EXPECT_EQ(made->settings().value("MaskChannel"), QStringLiteral("Li7"));
        made.reset();
        expectASessionChangeRunsAsAFreshRun(s, removeLithium);
    }
}

// The real Agilent day (five MassHunter exports) as its template prepares it for the scheme: spots
// and baselines found, the glasses in their groups, calcium as the internal standard; saved once and
// opened for every run. The scheme settings are the template's.
TEST_F(SettingReruns, EverySettingOfTheTraceSchemesChangedAloneOnTheRealDayRunsAgainAsAFreshRun)
{
    const QString source = ostreltest::sourceDir();
    const QString exports = QDir::cleanPath(source + QStringLiteral("/../shared/testdata/outside/agilent/csv-2015"));
    if (!QDir(exports).exists()) GTEST_SKIP() << "no outside test data at " << exports.toStdString();
    QSettings().setValue("Paths/ReferenceMaterialPath", source + QStringLiteral("/src/resources/ReferenceMaterials"));
    QSettings().setValue("agilentDateFormat", "MMM dd yyyy hh mm ss");
    QSettings().setValue("firstAgilentLoad", true);
    // The day's template up to its scheme step, and the session saved.
    QFile file(source + QStringLiteral("/tests/templates/data/agilent-csv2015.tpl"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonArray steps;
    QVariantMap base;
    const QString day = m_dir.filePath("day.ov4");
    for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).object().value("Actions").toArray()) {
        QJsonObject step = v.toObject();
        QJsonObject settings = step.value("Settings").toObject();
        if (step.value("Type").toString() == QLatin1String("RunDRS")) {
            base = settings.value("DRS settings").toObject().toVariantMap();
            break;
        }
        if (step.value("Type").toString() == QLatin1String("ImportMS")) {
            settings.insert("Path", exports);
            step.insert("Settings", settings);
        }
        steps.append(step);
    }
    steps.append(QJsonObject{
        {"Name", "Save"}, {"Type", "SaveSession"}, {"Settings", QJsonObject{{"Mode", "Specific"}, {"Path", day}}}});
    newSession();
    ASSERT_EQ(byTemplateStep(writeSteps(m_dir.filePath("day.tpl"), steps), QStringLiteral("Save")).kind,
              QStringLiteral("done"));
    ASSERT_EQ(base.value("DefaultRefMat"), QStringLiteral("NIST610"));
    const QString open = writeSteps(m_dir.filePath("open-day.tpl"),
                                    {QJsonObject{{"Name", "Open"},
                                                 {"Type", "ImportMS"},
                                                 {"Settings", QJsonObject{{"Import Type", "File"}, {"Path", day}}}}});
    // The glasses are shipped materials, loaded with every new session.
    const auto data = [open] { ASSERT_TRUE(ptrunner::runTemplateFile(open)); };
    for (const char* scheme : {"Trace Elements", "Trace Elements Next"})
        EXPECT_GT(expectEveryChangeRunsAsAFreshRun({QString::fromUtf8(scheme), data, [] {}, base, false}), 10);
    EXPECT_GT(expectEveryChangeRunsAsAFreshRun({QStringLiteral("Baseline Subtract"), data, [] {}, {}, false}), 5);
}

TEST_F(SettingReruns, EverySettingOfTheHfSchemeChangedAloneRunsAgainAsAFreshRun)
{
    EXPECT_GT(expectEveryChangeRunsAsAFreshRun({QStringLiteral("Hf Isotopes"),
                                                [] {
                                                    hftest::Options o;
                                                    o.blocks = hftest::standardBlocks(1);
                                                    hftest::buildSession(o);
                                                    hftest::addMaterials();
                                                },
                                                [] { hftest::addMaterials(); }, {}, false}),
              15);
}

// The long tables run as several tests, each with every fourth declaration, side by side.
constexpr int kSlices = 4;

class SettingRerunsBySlice : public SettingReruns, public ::testing::WithParamInterface<int>
{
};

// Beam seconds and mask by a cutoff on U238, the primary as reference material (roads::uPbSettings);
// the page's run waits for the review of the fits after its first stage, and Continue goes on. The
// fit window of a run without review, "FitStartCrop" and "FitEndCrop", is that of a new scheme's
// fit records, within which the review fits: the page and the script then fit alike.
QVariantMap uPbTableSettings()
{
    QVariantMap settings = roads::uPbSettings(QString::fromUtf8(upbtest::kPlesovice.group));
    settings.insert(QStringLiteral("FitStartCrop"), 0);
    settings.insert(QStringLiteral("FitEndCrop"), 0);
    return settings;
}

TEST_P(SettingRerunsBySlice, EverySettingOfTheUPbSchemeChangedAloneRunsAgainAsAFreshRun)
{
    EXPECT_GT(expectEveryChangeRunsAsAFreshRun({QStringLiteral("U-Pb Geochronology"), [] { upbtest::buildSession(); },
                                                [] {
                                                    upbtest::addMaterial(QStringLiteral("plesovice.json"));
                                                    upbtest::addMaterial(QStringLiteral("temora.json"));
                                                },
                                                uPbTableSettings(), true},
                                               GetParam(), kSlices),
              5);
}

TEST_P(SettingRerunsBySlice, EverySettingOfTheCommonPbSchemeChangedAloneRunsAgainAsAFreshRun)
{
    EXPECT_GT(expectEveryChangeRunsAsAFreshRun(
                  {QStringLiteral("Kronvia UComPbine"), [] { kronviatest::buildSession(); },
                   [] {
                       kronviatest::add91500();
                       kronviatest::addMaterial(QString::fromUtf8(kronviatest::kPlesovice.group),
                                                kronviatest::zirconValues(kronviatest::kPlesovice));
                   },
                   roads::uPbSettings(QString::fromUtf8(kronviatest::k91500.group)), true},
                  GetParam(), kSlices),
              5);
}

INSTANTIATE_TEST_SUITE_P(EveryFourth, SettingRerunsBySlice, ::testing::Range(0, kSlices));

// A U-Pb run without review fits the down-hole means within "FitStartCrop" and "FitEndCrop" (1 s
// each unless given); the page's review fits within each ratio's own trims, those of its stored fit
// record (0 s in a new scheme), which the user sets on the review and which stay from run to run.
// With the stored records trimmed as the crops, the page through its review leaves what the script
// leaves, to the last digit, for every fit type the review fits automatically; with the records of
// a new scheme the page fits over more of each mean, and leaves other ratios for every type that
// corrects for the down-hole.
TEST_F(SettingReruns, TheUPbPageFitsWithinTheRecordsTrimsWhereAScriptFitsWithinTheCrops)
{
    const Subject s{QStringLiteral("U-Pb Geochronology"), [] { upbtest::buildSession(); },
                    [] {
                        upbtest::addMaterial(QStringLiteral("plesovice.json"));
                        upbtest::addMaterial(QStringLiteral("temora.json"));
                    },
                    roads::uPbSettings(QString::fromUtf8(upbtest::kPlesovice.group)), true};
    const QVariantMap trimmedAsTheCrops{{"fitFunction", 1},   {"defaultFitFunction", true}, {"autoFit", true},
                                        {"startTrim", 1.0},   {"endTrim", 1.0},             {"param1", 1.0},
                                        {"param2", 1.0},      {"param3", 1.0},              {"param4", 1.0},
                                        {"param5", 1.0}};
    for (const char* type : {"Linear", "Exponential", "Exponential with linear", "Double exponential",
                             "Smoothed cubic spline", "Running median", "None"}) {
        SCOPED_TRACE(type);
        QVariantMap settings = s.base;
        settings.insert(QStringLiteral("DefaultFitType"), QString::fromUtf8(type));
        const Left script = scriptFresh(s, settings);
        expectFirstRunWorks(script);
        QVariantMap trimmed = settings;
        for (const char* ratio : {"Pb206_U238", "Pb207_U235", "Pb208_Th232"})
            trimmed.insert(QLatin1String(ratio), trimmedAsTheCrops);
        expectSameValues("the page, its records trimmed as the crops, beside the script",
                         pageFresh(s, trimmed), script);
        // "None" corrects nothing for the down-hole, whatever part of the mean it is given.
        if (QLatin1String(type) != QLatin1String("None")) {
            EXPECT_FALSE(differences(pageFresh(s, settings), script).isEmpty())
                << "the page of a new scheme fits from 0 s to the end of each mean";
        }
    }
}
