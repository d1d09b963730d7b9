// Schemes written as Python scripts: a small baseline-subtract-and-ratio scheme the tests write into
// the schemes folder, run headless, from a template and from the scheme page, its panels, and the
// way bad scripts, bad masks and an interrupt end a run, also one of a script that never returns.

#include "testenv.h"
#include "../trace_next/tracefixture.h"

#include "actions/ptactions.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "python/ostrelpython.h"
#include "widgets/drswidget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>

using namespace tracetest;

namespace {

const char* const kHeader = "# A scheme of the tests\n#/ Type: DRS\n#/ Name: %1\n#/ Description: a test scheme\n"
                            "#/ Version: 1.0\n";

// Baseline subtraction with a cutoff mask and one ratio, the smallest whole scheme.
const char* const kRatioScheme = R"PY(
import numpy as np
evaluations = globals().get('evaluations', 0) + 1

def runDRS():
    drs.message("Starting...")
    drs.progress(0)
    drs.setDefaultSetting("Cutoff", 1000.0)
    index = data.timeSeries("TotalBeam")
    drs.setIndexChannel(index)
    mask = drs.createMaskFromCutoff(index, float(drs.setting("Cutoff")), 0.0)
    inputs = [data.timeSeries(n) for n in data.timeSeriesNames(data.Input)]
    drs.baselineSubtract(data.selectionGroup("Baseline"), inputs, mask, 0, 80)
    sr = data.timeSeries("Sr88_CPS").data()
    ca = data.timeSeries("Ca43_CPS").data()
    data.createTimeSeries("Sr88/Ca43", data.Output, None, sr / ca)
    drs.progress(100)
    drs.finished()

def settingsWidget():
    from PySide2 import QtWidgets
    w = QtWidgets.QWidget()
    w.setObjectName("ratioPanel")
    layout = QtWidgets.QFormLayout(w)
    edit = QtWidgets.QLineEdit(str(drs.setting("Cutoff")))
    edit.setObjectName("cutoffEdit")
    edit.textChanged.connect(lambda t: drs.setSetting("Cutoff", float(t) if t else 0.0))
    layout.addRow("Cutoff", edit)
    drs.setSettingsWidget(w)
)PY";

class PythonDRSTest : public SchemeTest
{
protected:
    void SetUp() override
    {
        SchemeTest::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        QSettings().setValue(QStringLiteral("PythonEnabled"), true);
        QSettings().setValue(QStringLiteral("Paths/DataReductionSchemesPath"), m_folder.path());
        OvPy().setThreaded(false);
        OvPy().clearError();
    }

    void TearDown() override
    {
        ostreltest::waitFor([] { return !OvPy().isEvaluating(); }, 5000);
        SchemeTest::TearDown();
    }

    QString write(const QString& file, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(file);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    // Writes a scheme script named name into the schemes folder, rescans and makes it.
    DataReductionScheme* make(const QString& name, const QString& body)
    {
        write(name + QStringLiteral(".py"), QString::fromLatin1(kHeader).arg(name).toUtf8() + body.toUtf8());
        Plugins().findPlugins();
        EXPECT_TRUE(Plugins().drsMetaData().contains(name)) << name.toStdString();
        return scheme(name);
    }

    QTemporaryDir m_folder;
};

QString labelText(QWidget* w)
{
    auto* label = qobject_cast<QLabel*>(w);
    return label ? label->text() : QStringLiteral("<not a label>");
}

bool anyStartsWith(const QStringList& list, const QString& text)
{
    for (const QString& s : list)
        if (s.startsWith(text)) return true;
    return false;
}

} // namespace

TEST_F(PythonDRSTest, AScriptSchemeRunsWithTheNumbersOfTheBuiltInSteps)
{
    buildHandSession();
    DataReductionScheme* s = make("Ratio Scheme", kRatioScheme);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->drsName(), "Ratio Scheme");
    EXPECT_EQ(s->property("task_title").toString(), "Ratio Scheme");
    const RunRecord r = runScheme(s);
    EXPECT_EQ(r.finished, 1);
    EXPECT_EQ(r.drsFinished, 1);
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.errors().isEmpty()) << r.errors().join('\n').toStdString();
    EXPECT_EQ(r.messages.first(), "Starting...");
    // The scheme's name and its settings (with the script's default) are the session's.
    EXPECT_EQ(s->settings().value("Cutoff").toDouble(), 1000.0);
    EXPECT_EQ(s->drsName(), "Ratio Scheme");

    // By hand (tracefixture.h): Sr88 5 000 over Ca43 10 000 in the material, 2 000 over 20 000 in the
    // sample; the baselines (total beam about 110) are under the cutoff, so masked.
    const OstrelArray ratio = *channel("Sr88/Ca43")->data();
    EXPECT_DOUBLE_EQ(ratio[kRM[0].first], 0.5);
    EXPECT_DOUBLE_EQ(ratio[kSample.first], 0.1);
    EXPECT_TRUE(std::isnan(ratio[kBaselines[1].first]));
    // The same count rates as the built-in baseline-only scheme, point by point.
    const OstrelArray sr = *channel("Sr88_CPS")->data();
    DataReductionScheme* builtIn = scheme("Baseline Subtract");
    ASSERT_TRUE(runScheme(builtIn).success);
    const OstrelArray reference = *channel("Sr88_CPS")->data();
    ASSERT_EQ(sr.n_elem, reference.n_elem);
    for (arma::uword i = 0; i < sr.n_elem; ++i)
        if (std::isfinite(reference[i])) { EXPECT_EQ(sr[i], reference[i]) << i; }
}

TEST_F(PythonDRSTest, ATemplateStepAndTheSchemePageRunTheScript)
{
    buildHandSession();
    make("Ratio Scheme", kRatioScheme);
    QSharedPointer<PTAction> step = ProcessingTemplate::createAction(PTAction::RunDRS, "python scheme");
    step->setSetting("DRSString", "Ratio Scheme");
    step->setSetting("DRS settings", QVariantMap{{"Cutoff", 1000.0}});
    step->execute();
    EXPECT_EQ(step->status(), PTAction::Done);
    EXPECT_DOUBLE_EQ((*channel("Sr88/Ca43")->data())[kSample.first], 0.1);

    // A raising script is a failed step.
    make("Raising Scheme", "def runDRS():\n    raise ValueError('bad data')\n");
    step->setSetting("DRSString", "Raising Scheme");
    step->execute();
    EXPECT_EQ(step->status(), PTAction::Failed);

    // So is one that logs an error and returns, from a template and from a script, named by its error.
    make("Complaining Scheme", "def runDRS():\n    OvLog.error('no standard found')\n");
    step->setSetting("DRSString", "Complaining Scheme");
    step->execute();
    EXPECT_EQ(step->status(), PTAction::Failed);
    OvPy().clearError();
    ASSERT_TRUE(OvPy().evalStringInline("try:\n"
                                        "    data.dataReductionScheme('Complaining Scheme').run()\n"
                                        "    said = 'nothing'\n"
                                        "except RuntimeError as e:\n"
                                        "    said = str(e)\n",
                                        OvPy().mainModule(), 257))
        << OvPy().getError(OvPy().mainModule()).toStdString();
    EXPECT_EQ(OvPy().mainModule().evalScript("said", 258).toString().toStdString(),
              "The scheme \"Complaining Scheme\" failed: no standard found");

    // The scheme page lists the script and shows its panel.
    DRSWidget page;
    page.selectDRSByName("Ratio Scheme");
    ASSERT_TRUE(page.currentSettingsWidget());
    page.resize(1000, 600);
    const QString shots = ostreltest::screenshotDir();
    QDir().mkpath(shots);
    page.grab().save(shots + QStringLiteral("/python_scheme_page.png"));
    EXPECT_TRUE(page.currentSettingsWidget()->findChild<QWidget*>("ratioPanel") ||
                page.currentSettingsWidget()->objectName() == "ratioPanel");
}

TEST_F(PythonDRSTest, BadScriptsEndTheRunOnceAsFailed)
{
    buildHandSession();
    struct Case
    {
        const char* what;
        QByteArray file;   // empty: a listed script with this body
        const char* body;
        QString error;     // the start of the error entry
    };
    const QString mask = "def runDRS():\n    import numpy as np\n"
                         "    inputs = [data.timeSeries('Sr88')]\n"
                         "    drs.baselineSubtract(None, inputs, %1)\n";
    const Case cases[] = {
        {"empty file", QByteArray(" \n"), "", "cannot be run: it is empty."},
        {"no header", QByteArray("def runDRS():\n    pass\n"), "", "cannot be run: it has no \"#/ Type: DRS\" header line."},
        {"not UTF-8", QByteArray("#/ Type: DRS\n#/ Name: X\n# caf\xe9\xff\ndef runDRS():\n    pass\n"), "",
         "cannot be run: it is not UTF-8 text."},
        {"syntax error", {}, "def runDRS(:\n    pass\n", "There was an error in your python script:\nSyntaxError"},
        {"raises", {}, "def runDRS():\n    raise ValueError('bad data')\n",
         "There was an error in your python runDRS function:\nValueError: bad data"},
        {"no runDRS", {}, "x = 1\n",
         "There was an error in your python runDRS function:\nNameError: name 'runDRS' is not defined"},
        // What it logged says why; nothing is added to it.
        {"logs an error and returns", {}, "def runDRS():\n    OvLog.error('no standard found')\n", "no standard found"},
        {"mask of the wrong length", {}, "",
         "There was an error in your python runDRS function:\nRuntimeError: The provided mask has 3 points, the index "
         "time 100."},
        {"mask of integers", {}, "",
         "There was an error in your python runDRS function:\nRuntimeError: The provided mask is not a numpy array of "
         "doubles."},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Bad%1").arg(i++);
        QString body = QString::fromLatin1(c.body);
        if (QString(c.what) == "mask of the wrong length") body = mask.arg("np.ones(3)");
        if (QString(c.what) == "mask of integers") body = mask.arg("np.ones(100, dtype=int)");
        DataReductionScheme* s = make(name, body);
        ASSERT_TRUE(s);
        QString path;
        if (!c.file.isNull()) {
            path = write(name + "_bad.txt", c.file);
            s->setProperty("pythonPath", path);
        }
        // A good run first: its flag must not outlive the failure.
        s->setFinishedSuccessfully(true);
        const RunRecord r = runScheme(s);
        EXPECT_EQ(r.finished, 1);
        EXPECT_EQ(r.drsFinished, 1);
        EXPECT_FALSE(r.success);
        const QString expected = path.isEmpty() ? c.error : QStringLiteral("The python DRS %1 ").arg(path) + c.error;
        EXPECT_TRUE(anyStartsWith(r.errors(), expected)) << r.errors().join("\n|").toStdString();
        EXPECT_TRUE(r.messages.contains("Something went wrong..."));
        EXPECT_EQ(r.progress.last(), 100.0);
    }
}

TEST_F(PythonDRSTest, OneFinishedWhateverTheScriptEmits)
{
    buildHandSession();
    for (const char* body : {"def runDRS():\n    drs.progress(50)\n",
                             "def runDRS():\n    drs.finished()\n    drs.finished()\n"}) {
        SCOPED_TRACE(body);
        DataReductionScheme* s = make(QStringLiteral("Finishing%1").arg(qHash(QString(body))), body);
        const RunRecord r = runScheme(s);
        EXPECT_EQ(r.finished, 1);
        EXPECT_TRUE(r.success);
        EXPECT_TRUE(r.errors().isEmpty());
    }
}

// The shipped scheme template and scripts written on Windows end their lines with CRLF (old Mac
// editors with a lone CR): the header the scan listed the script by is the header the run accepts.
TEST_F(PythonDRSTest, AScriptRunsWhateverItsLineEnds)
{
    buildHandSession();
    for (const char* end : {"\r\n", "\r"}) {
        SCOPED_TRACE(QByteArray(end).toPercentEncoding().toStdString());
        const QString name = QStringLiteral("Ends%1").arg(qstrlen(end));
        QByteArray text = QString::fromLatin1(kHeader).arg(name).toUtf8() + "def runDRS():\n    drs.message('ran')\n";
        text.replace("\n", end);
        write(name + QStringLiteral(".py"), text);
        Plugins().findPlugins();
        ASSERT_TRUE(Plugins().drsMetaData().contains(name));
        const RunRecord r = runScheme(scheme(name));
        EXPECT_TRUE(r.success);
        EXPECT_TRUE(r.errors().isEmpty()) << r.errors().join('\n').toStdString();
        EXPECT_TRUE(r.messages.contains("ran"));
    }
}

TEST_F(PythonDRSTest, AReversedMaskViewIsReadInItsOwnOrder)
{
    buildHandSession();
    DataReductionScheme* s = make("Reversed", "def runDRS():\n    import numpy as np\n"
                                              "    drs.setIndexChannel(data.timeSeries('TotalBeam'))\n"
                                              "    m = np.arange(100, dtype=np.float64)[::-1]\n"
                                              "    drs.baselineSubtract(None, [data.timeSeries('Sr88')], m)\n");
    const RunRecord r = runScheme(s);
    EXPECT_TRUE(r.success) << r.errors().join('\n').toStdString();
    // Sr88 less its baseline is 2 000 in the sample; the mask there is 99 - index.
    const OstrelArray& sr = *channel("Sr88_CPS")->data();
    EXPECT_DOUBLE_EQ(sr[kSample.first], 2000.0 * (99 - kSample.first));
}

TEST_F(PythonDRSTest, TheScriptsWidgetOutlivesPythonsReferences)
{
    DataReductionScheme* s = make("Ratio Scheme", kRatioScheme);
    QPointer<QWidget> panel = s->settingsWidget();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->objectName(), "ratioPanel");
    EXPECT_EQ(panel->parent(), nullptr);
    // No task is left behind by asking for a panel.
    EXPECT_TRUE(Session().tasksList().isEmpty());
    OvPy().evalString(QStringLiteral("import gc; gc.collect()"), OstrelPyObject(), 257);
    ASSERT_TRUE(panel);
    // A second evaluation makes a new panel; the first lives on for whoever placed it.
    std::unique_ptr<QWidget> second(s->settingsWidget());
    OvPy().evalString(QStringLiteral("import gc; gc.collect()"), OstrelPyObject(), 257);
    ASSERT_TRUE(panel);
    EXPECT_NE(second.get(), panel.data());
    const QString shots = ostreltest::screenshotDir();
    QDir().mkpath(shots);
    panel->resize(400, 120);
    panel->grab().save(shots + QStringLiteral("/python_scheme_panel.png"));
    auto* edit = panel->findChild<QLineEdit*>("cutoffEdit");
    ASSERT_TRUE(edit);
    edit->setText("250");
    EXPECT_EQ(s->settings().value("Cutoff").toDouble(), 250.0);
    delete panel.data();

    // The template editor falls back to the script's settingsWidget.
    std::unique_ptr<QWidget> pt(s->PTsettingsWidget());
    EXPECT_EQ(pt->objectName(), "ratioPanel");

    // A script with a template panel of its own.
    DataReductionScheme* own = make("OwnTemplatePanel", "from PySide2 import QtWidgets\n"
                                                       "def settingsWidget():\n    drs.setSettingsWidget(QtWidgets.QLabel('page'))\n"
                                                       "def ptSettingsWidget():\n    drs.setPTSettingsWidget(QtWidgets.QLabel('template'))\n");
    std::unique_ptr<QWidget> ownPt(own->PTsettingsWidget());
    EXPECT_EQ(labelText(ownPt.get()), "template");
    std::unique_ptr<QWidget> ownPage(own->settingsWidget());
    EXPECT_EQ(labelText(ownPage.get()), "page");

    // A script that deletes the widget it handed over, and one that hands over none.
    DataReductionScheme* deleting = make("Deleting", "import shiboken2\nfrom PySide2 import QtWidgets\n"
                                                     "def settingsWidget():\n    w = QtWidgets.QLabel('x')\n"
                                                     "    drs.setSettingsWidget(w)\n    shiboken2.delete(w)\n");
    std::unique_ptr<QWidget> reminder(deleting->settingsWidget());
    EXPECT_TRUE(labelText(reminder.get()).contains("don't forget to call setSettingsWidget from Python."));
    DataReductionScheme* wrong = make("Wrong", "def settingsWidget():\n    drs.setSettingsWidget(5)\n");
    std::unique_ptr<QWidget> problem(wrong->settingsWidget());
    EXPECT_EQ(labelText(problem.get()), "There was a problem getting the settings widget. Check your messages.");
}

TEST_F(PythonDRSTest, AnInterruptEndsALongScript)
{
    buildHandSession();
    QSettings().setValue("Multithreading/DRS", true);
    DataReductionScheme* s = make("Endless", "import time\ndef runDRS():\n    drs.progress(1)\n"
                                             "    while True:\n        time.sleep(0.01)\n");
    std::atomic<int> finished{0};
    std::atomic<bool> looping{false};
    QObject::connect(s, &DataReductionScheme::finished, [&finished] { ++finished; });
    QObject::connect(s, &DataReductionScheme::progress, [&looping](double p) { if (p == 1.0) looping = true; });
    s->runDRSAsync();
    ASSERT_TRUE(ostreltest::waitFor([&looping] { return looping.load(); }, 5000));
    s->interrupt();
    EXPECT_TRUE(ostreltest::waitFor([&finished] { return finished.load() > 0; }, 10000)) << "the script was not interrupted";
    ostreltest::waitFor([s] { return !s->isRunning(); }, 10000);
    ostreltest::processEvents();
    EXPECT_EQ(finished.load(), 1);
    EXPECT_FALSE(s->finishedSuccessfully());
    // An interruption asked for before the script's runDRS runs ends the run there.
    finished = 0;
    s->runDRSAsync();
    s->interrupt();
    EXPECT_TRUE(ostreltest::waitFor([&finished] { return finished.load() > 0; }, 10000)) << "the run was not interrupted";
    ostreltest::waitFor([s] { return !s->isRunning(); }, 10000);
    EXPECT_FALSE(s->finishedSuccessfully());
}

TEST_F(PythonDRSTest, AScriptThatNeverReturnsIsAbortedAndTheNextRunWorks)
{
    buildHandSession();
    make("Ratio Scheme", kRatioScheme);
    // Each script marks its start, then never returns by itself.
    struct Case
    {
        const char* what;
        const char* body;
        bool fromTemplate; // aborted through its template step, else through the scheme
        const char* logged; // the text of the entry that ends the run
    };
    const Case cases[] = {
        {"a loop in Python, aborted on the scheme", "    while True:\n        pass\n", false, "was stopped before its end"},
        {"a wait in C, aborted on the scheme", "    time.sleep(120)\n", false, "did not stop when it was interrupted"},
        {"a loop in Python, aborted with its template", "    while True:\n        pass\n", true, "was stopped before its end"},
        {"a wait in C, aborted with its template", "    time.sleep(120)\n", true, "did not stop when it was interrupted"},
        // The usual handler that notes an error and goes on does not take the stop.
        {"a loop catching Exception, aborted on the scheme",
         "    while True:\n        try:\n            sum(range(100))\n        except Exception:\n            pass\n", false,
         "was stopped before its end"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Endless%1").arg(i++);
        make(name, QStringLiteral("import time\ndef runDRS():\n    drs.progress(1)\n%1").arg(QLatin1String(c.body)));
        // The run goes on the application's thread, which keeps answering events: the abort comes
        // from a timer of its, as a click on the page's button or the template's would.
        QSharedPointer<PTAction> step = ProcessingTemplate::createAction(PTAction::RunDRS, "endless scheme");
        step->setSetting("DRSString", name);
        auto* drsStep = qobject_cast<PTDRSAction*>(step.data());
        ASSERT_TRUE(drsStep);
        drsStep->setDRS(name);
        DataReductionScheme* s = drsStep->drs();
        ASSERT_TRUE(s);
        std::atomic<bool> started{false};
        QObject::connect(s, &DataReductionScheme::progress, [&started](double p) { if (p == 1.0) started = true; });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!started) return;
            poll.stop();
            if (c.fromTemplate) step->requestInterruption();
            else s->interrupt();
        });
        poll.start(20);
        const unsigned long before = OvLog().messageCount();
        QElapsedTimer clock;
        clock.start();
        step->execute();
        // The abort and the grace of three seconds, with room for a slow machine.
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_TRUE(started.load());
        EXPECT_EQ(step->status(), PTAction::Failed);
        EXPECT_FALSE(s->finishedSuccessfully());
        QStringList logged;
        for (unsigned long k = before; k < OvLog().messageCount(); ++k) logged << OvLog().entryAt(k)->message();
        EXPECT_FALSE(logged.filter(QLatin1String(c.logged)).isEmpty()) << logged.join('\n').toStdString();

        // The next run of another scheme works.
        const RunRecord next = runScheme(scheme("Ratio Scheme"));
        EXPECT_TRUE(next.success) << next.errors().join('\n').toStdString();
        EXPECT_DOUBLE_EQ((*channel("Sr88/Ca43")->data())[kSample.first], 0.1);
    }
}
