/*
 * Exercises what scripts find in the program: the data object with its signals and tables, Result
 * values, progress tasks, Qt classes and the packages they are imported from. Code mostly runs in
 * the main module through the fixture's run and eval; a test takes a module of its own where it
 * needs separate variables or its own data object. The session and the interpreter are shared
 * between tests, so some tests compare counts with a starting value, use a unique name or
 * disconnect a handler at the end.
 */
#include "pythontestutil.h"

#include "datamanager/datamanager.h"
#include "elements/periodictabledb.h"
#include "python/ostrelpythoninterface.h"
#include "python/optionalbindings.h"
#include "python/pyinterfaces/progressindicator.h"
#include "python/pythonbindings.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "system/hardwaresummary.h"

#include <QCoreApplication>
#include <QUuid>

namespace {

// One point is enough, as the tests that use it compare only the channel names which the signal
// delivers.
QSharedPointer<TimeSeriesData> newChannel(const QString& name)
{
    return QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput,
                                                  QSharedPointer<OstrelArray>::create(OstrelArray{1.0}),
                                                  QSharedPointer<OstrelArray>::create(OstrelArray{2.0}));
}

} // namespace

TEST_F(PythonTest, EnumerationsArePlainInts)
{
    EXPECT_EQ(eval(QStringLiteral("data.Output")).toInt(), 4);
    EXPECT_EQ(eval(QStringLiteral("data.Sample")).toInt(), 4);
    EXPECT_EQ(eval(QStringLiteral("data.allTimeSeriesTypes")).toInt(), 7);
    EXPECT_EQ(eval(QStringLiteral("data.allSelectionGroupTypes")).toInt(), 7);
    // Plain integers combine with Python's own operator: Output is 4 and the result 5, so Input
    // adds the lowest bit.
    EXPECT_EQ(eval(QStringLiteral("data.Output | data.Input")).toInt(), 5);
    // Neither 3 nor 0 is the 4 that scripts know as Sample, yet both end as sgSample: the
    // conversion falls back instead of failing.
    EXPECT_EQ(OstrelPythonInterface::actualSelectionGroupType(OstrelPythonInterface::SelectionGroupType(3)),
              SelectionGroup::sgSample);
    EXPECT_EQ(OstrelPythonInterface::actualSelectionGroupType(OstrelPythonInterface::SelectionGroupType(0)),
              SelectionGroup::sgSample);
    // 31 has five bits set and only the lowest three belong to known types, so 7 remains and the
    // others are dropped.
    EXPECT_EQ(int(OstrelPythonInterface::actualTimeSeriesTypes(OstrelPythonInterface::TimeSeriesDataTypes(31))), 7);
    // A single type has no fallback, unlike the group type above: 8 lies outside the known bits
    // and throws.
    EXPECT_THROW(OstrelPythonInterface::actualTimeSeriesType(OstrelPythonInterface::TimeSeriesDataType(8)),
                 std::runtime_error);
}

TEST_F(PythonTest, ChannelCreatedReachesAHandlerOncePerChannelAlsoAfterAReset)
{
    run(QStringLiteral("created = []\nkeeper = data\nkeeper.channelCreated.connect(lambda name: created.append(name))"));
    // A second instance beside the one in the main module. The test owns it and deletes it at the
    // end, after the session reset it has to survive.
    OstrelPythonInterface* own = new OstrelPythonInterface();
    OstrelPyObject module = OvPy().createUniqueModule();
    module.addObject(QStringLiteral("data"), own);
    // A bound method serves as the handler here, while the main module uses a lambda; both receive
    // the channel's name.
    OvPy().evalString(QStringLiteral("mine = []\ndata.channelCreated.connect(mine.append)"), module, 257);

    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, newChannel(QStringLiteral("A")), false);
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, newChannel(QStringLiteral("B")), false);
    // Comparing the whole list also catches a double relay, which would give A, A, B, B.
    EXPECT_EQ(eval(QStringLiteral("created")).toStringList(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // Two instances relay the same emission, each once.
    EXPECT_EQ(module.evalScript(QStringLiteral("mine"), 258).toStringList(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // The instance of the module outlives the reset and follows the new data manager.
    ASSERT_TRUE(Session().newSession());
    // Lets events that the reset left in the queue run before the next channel is registered.
    ostreltest::processEvents();
    // C comes from the new data manager. It reaches mine only if the instance has connected itself
    // again, since the script does not repeat its connect call.
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, newChannel(QStringLiteral("C")), false);
    EXPECT_EQ(module.evalScript(QStringLiteral("mine"), 258).toStringList(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // The main module's variables went with the reset; the new data relays too.
    EXPECT_FALSE(OvPy().mainModule().getVariable(QStringLiteral("created")).isValid());
    run(QStringLiteral("after = []\ndata.channelCreated.connect(after.append)"));
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, newChannel(QStringLiteral("D")), false);
    // Only D is listed: channels registered before the handler was connected are not announced
    // later.
    EXPECT_EQ(eval(QStringLiteral("after")).toStringList(), QStringList{QStringLiteral("D")});
    delete own;
}

TEST_F(PythonTest, HandlerErrorsAreCapturedLikeScriptErrors)
{
    // The function raises when the signal calls it, not while this script runs, so run itself
    // still passes.
    run(QStringLiteral("def broken(name):\n    raise ValueError('handler failed for ' + name)\n"
                       "data.channelCreated.connect(broken)"));
    // Made after run and before the registration, because the error arises in C++ code that emits
    // a signal, outside of an evaluation.
    PythonSignals s;
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, newChannel(QStringLiteral("E")), false);
    ASSERT_EQ(s.errorValues.size(), 1);
    // The value holds the exception's text alone; its type travels in a list of its own.
    EXPECT_EQ(s.errorValues.first(), QStringLiteral("handler failed for E"));
    // Without this the handler would raise again for channels that later tests register. The
    // assert also checks that disconnect reports the handler as found.
    run(QStringLiteral("assert data.channelCreated.disconnect(broken)"));
}

TEST_F(PythonTest, PythonTypeStringNamesTheType)
{
    // An evaluated expression cannot contain an import statement, hence the call to __import__.
    // The name includes the package for numpy, but a built-in type such as list stands alone.
    EXPECT_EQ(eval(QStringLiteral("data.pythonTypeString(__import__('numpy').zeros(2))")).toString(),
              QStringLiteral("numpy.ndarray"));
    EXPECT_EQ(eval(QStringLiteral("data.pythonTypeString([])")).toString(), QStringLiteral("list"));
}

TEST_F(PythonTest, ResultsFromScripts)
{
    run(QStringLiteral("from ostrel.types import Result"));
    EXPECT_EQ(eval(QStringLiteral("str(Result(1.5, .2))")).toString(), QStringLiteral("Result(1.5, 0.2)"));
    EXPECT_EQ(eval(QStringLiteral("Result(1.5, .2).units()")).toString(), QStringLiteral("ppm"));
    EXPECT_EQ(eval(QStringLiteral("Result(1.5, .2).name()")).toString(), QString());
    EXPECT_EQ(eval(QStringLiteral("Result(2, 1, 'wtpc', 'Si').name()")).toString(), QStringLiteral("Si"));
    // 1 wt% is 10,000 ppm.
    EXPECT_DOUBLE_EQ(eval(QStringLiteral("Result(2, 1, 'wtpc').valueInPPM()")).toDouble(), 20000.0);
    EXPECT_EQ(eval(QStringLiteral("str(Result())")).toString(), QStringLiteral("Result(0, 0)"));
    // A copy takes value and uncertainty only.
    run(QStringLiteral("r = Result(3.0, 0.1, 'ppb', 'x')\nc = Result(r)"));
    // The copy reports unknown, neither the ppb of its source nor the ppm that a Result made from
    // two numbers starts with.
    EXPECT_EQ(eval(QStringLiteral("c.units()")).toString(), QStringLiteral("unknown"));
    EXPECT_EQ(eval(QStringLiteral("c.name()")).toString(), QString());
    // The uncertainty by combination and type equals the compiled side's.
    Result r(3.0, 0.1);
    // Compared with the compiled call instead of a fixed number, so the test checks that the two
    // texts pick the right enumeration values.
    EXPECT_DOUBLE_EQ(eval(QStringLiteral("Result(3.0, 0.1).uncertainty('Basic', 'RelTwoStdDev')")).toDouble(),
                     r.uncertainty(Result::Basic, Result::RelTwoStdDev));
}

TEST_F(PythonTest, UnknownUnitOrUncertaintyTextIsAValueError)
{
    run(QStringLiteral("from ostrel.types import Result"));
    // The code has to fail, and names is a part of the message that lists the accepted texts. PPM
    // fails although ppm is known, so case matters. The fourth case is answered with the
    // combinations; the fifth has a known combination, Basic, and gets the types instead.
    struct Case
    {
        const char* code;
        const char* names;
    } cases[] = {
        {"Result(1, 1, 'percent')", "ppt, ppb, ppm, wtpc, wtpc_oxide, fg, ratio, Ma, ka, unknown"},
        {"Result(1, 1).setUnits('PPM')", "ppt, ppb"},
        {"Result(1, 1).valueInUnits('mg')", "ppm"},
        {"Result(1, 1).uncertainty('AbsTwoSE', 'Propagated')", "Basic, Propagated, RMinclusive"},
        {"Result(1, 1).uncertainty('Basic', 'TwoSE')", "AbsOneStdDev, AbsTwoStdDev"},
    };
    for (const Case& c : cases) {
        // New for each case, so that exactly one error is expected and those of earlier cases do
        // not count.
        PythonSignals s;
        OvPy().evalString(QString::fromLatin1(c.code), OstrelPyObject(), 257);
        ASSERT_EQ(s.errorTypes.size(), 1) << c.code;
        // The type arrives as Python prints the class, not as its bare name.
        EXPECT_EQ(s.errorTypes.first(), QStringLiteral("<class 'ValueError'>")) << c.code;
        EXPECT_TRUE(s.errorValues.first().contains(QLatin1String(c.names))) << s.errorValues.first().toStdString();
    }
}

TEST_F(PythonTest, SystemHardwareIsTheHardwareSummary)
{
    const QString text = eval(QStringLiteral("__import__('ostrel').System.hardware()")).toString();
    EXPECT_FALSE(text.isEmpty());
    // Only the first lines are compared, so the remaining text may differ between the two calls.
    EXPECT_EQ(text.section(QLatin1Char('\n'), 0, 0), hardwareSummary().section(QLatin1Char('\n'), 0, 0));
    // By its documented name alone, in the workspace and in a module of a plug-in's or a step's own.
    EXPECT_EQ(eval(QStringLiteral("System.hardware().splitlines()[0]")).toString(), text.section(QLatin1Char('\n'), 0, 0));
    OstrelPyObject module = OvPy().createUniqueModule();
    // The operator checks identity: the module sees the very class of the package, not a second
    // one of the same name.
    EXPECT_EQ(module.evalScript(QStringLiteral("System is __import__('ostrel').System"), 258).toBool(), true);
}

TEST_F(PythonTest, ElementsAreMapsWithIntegerMassNumbers)
{
    run(QStringLiteral("al = data.elements['Al']"));
    EXPECT_EQ(eval(QStringLiteral("al['symbol']")).toString(), QStringLiteral("Al"));
    // Asked within Python because toInt() would turn 27.0 into 27 as well and hide a floating
    // point number.
    EXPECT_EQ(eval(QStringLiteral("type(al['isotopes'][0]['massNumber']).__name__")).toString(), QStringLiteral("int"));
    // 27Al is aluminium's one stable isotope.
    EXPECT_EQ(eval(QStringLiteral("al['isotopes'][0]['massNumber']")).toInt(), 27);
    EXPECT_EQ(eval(QStringLiteral("sorted(al['isotopes'][0].keys())")).toStringList(),
              (QStringList{QStringLiteral("abundance"), QStringLiteral("mass"), QStringLiteral("massNumber")}));
    EXPECT_EQ(eval(QStringLiteral("type(al['ionizationEnergies']).__name__")).toString(), QStringLiteral("list"));
    // Fixes the number of keys in an element's map, so this count has to follow when a property is
    // added or removed.
    EXPECT_EQ(eval(QStringLiteral("len(al)")).toInt(), 22);
    // Keys come in code-unit order.
    EXPECT_TRUE(eval(QStringLiteral("list(data.elements) == sorted(data.elements)")).toBool());
    EXPECT_EQ(eval(QStringLiteral("data.oxideToElementFactor('Al2O3')")).toDouble(), PeriodicTable().oxideFactor(QStringLiteral("Al2O3")));
}

TEST_F(PythonTest, ReferenceMaterialDataIsACopyWithTheLaterValueOfAName)
{
    auto* material = new ReferenceMaterial();
    // The manager is shared, so a random part in the name keeps this material apart from others,
    // and removal at the end touches only this one.
    const QString name = QStringLiteral("ScriptRM-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    material->setProperty(QStringLiteral("Name"), name);
    // Two accepted values of one name, as a file may hold them.
    for (double v : {1.0, 2.0}) {
        // Appended straight to the list with the values 1 and 2; the script's dictionary has room
        // for one Pb, and the check below expects the later value, 2.
        auto* r = new Result(v, v / 10);
        r->setName(QStringLiteral("Pb"));
        material->results()->append(r);
    }
    material->addResult(QStringLiteral("U"), 5.0, 0.5);
    Session().RMs()->setWatching(false);
    Session().RMs()->addReferenceMaterial(material);
    OstrelPyObject m = OvPy().createUniqueModule();
    m.addVariable(QStringLiteral("name"), name);
    // The module gets the interpreter's existing scripting object under the usual name, so scripts
    // here read as they would in the main module.
    m.addObject(QStringLiteral("data"), OvPy().scriptingObject());
    EXPECT_TRUE(m.evalScript(QStringLiteral("name in data.referenceMaterialNames()"), 258).toBool());
    EXPECT_EQ(m.evalScript(QStringLiteral("sorted(data.referenceMaterialData(name))"), 258).toStringList(),
              (QStringList{QStringLiteral("Pb"), QStringLiteral("U")}));
    EXPECT_EQ(m.evalScript(QStringLiteral("data.referenceMaterialData(name)['Pb'].value()"), 258).toDouble(), 2.0);
    OvPy().evalString(QStringLiteral("v = data.referenceMaterialData(name)['U']\nv.setValue(99.0)"), m, 257);
    EXPECT_FALSE(OvPy().hasError());
    // The script set its value to 99, while the material still has the 5 it was given.
    EXPECT_EQ(material->resultCopy(QStringLiteral("U")).value(), 5.0);
    // The copy the script holds survives the material.
    Session().RMs()->removeReferenceMaterial(name);
    EXPECT_EQ(m.evalScript(QStringLiteral("v.value()"), 258).toDouble(), 99.0);
    // The material is gone by now, so the same call has to fail, and the manager's own message has
    // to arrive as the text of the Python error.
    PythonSignals s;
    OvPy().evalString(QStringLiteral("data.referenceMaterialData(name)"), m, 257);
    ASSERT_EQ(s.errorValues.size(), 1);
    EXPECT_EQ(s.errorValues.first(),
              QStringLiteral("[ReferenceMaterialManager::referenceMaterial] %1 does not exist as a reference material").arg(name));
}

TEST_F(PythonTest, ProgressIndicatorIsATaskWhileItLives)
{
    // Installed before the script below, whose import from ostrel.ui needs the class to be there.
    addPythonBindings(QStringLiteral("ui"), progressIndicatorBinder());
    // Other tasks may already be listed, so the test checks for one more and later for a return to
    // this number.
    const int before = Session().tasksList().size();
    run(QStringLiteral("from ostrel.ui import ProgressIndicator\np = ProgressIndicator('Counting')\n"
                       "p.progress = 40\np.setMessage('half way')"));
    // Gives queued updates the chance to reach the task list before it is read.
    ostreltest::processEvents();
    const auto tasks = Session().tasksList();
    ASSERT_EQ(tasks.size(), before + 1);
    bool found = false;
    // Looks the task up by title, since its place in the list is not relied on.
    for (const Task& t : tasks) {
        if (t.title == QStringLiteral("Counting")) {
            found = true;
            EXPECT_EQ(t.progress, 40.0);
            EXPECT_EQ(t.message, QStringLiteral("half way"));
        }
    }
    EXPECT_TRUE(found);
    // Drops the only reference to the indicator. Python then destroys the object at once, and its
    // task has to leave the list.
    run(QStringLiteral("del p"));
    ostreltest::processEvents();
    EXPECT_EQ(Session().tasksList().size(), before);
}

TEST_F(PythonTest, ScriptRunLikeTheCommandLineMode)
{
    // The command-line Python mode evaluates its code as a file in the main module and reports
    // failure through hasError().
    PythonSignals s;
    OvPy().evalString(QStringLiteral("from ostrel.types import Result\n"
                                     "print(formatResult(1234.5678, 12.345))\n"
                                     "print(Result(1.5, .2))\n"
                                     "print(data.elements['Al']['name'])\n"),
                      OvPy().mainModule(), 257);
    EXPECT_FALSE(OvPy().hasError()) << s.err.toStdString();
    // The uncertainty 12.345 is shown as 12 and the value is rounded to the same place, 1234.5678
    // to 1235. Each print call adds its own line break, the last one too.
    EXPECT_EQ(s.out, QStringLiteral("1235 ± 12\nResult(1.5, 0.2)\nAluminium\n"));
    // The previous evaluation ended without an error, so the flag checked next comes from this
    // division.
    OvPy().evalString(QStringLiteral("1 / 0"), OvPy().mainModule(), 257);
    EXPECT_TRUE(OvPy().hasError());
    EXPECT_TRUE(s.err.contains(QStringLiteral("ZeroDivisionError")));
}

TEST_F(PythonTest, QtGuiMergesPySide2sQtModules)
{
    // PySide2 keeps these classes in three modules: QPixmap and QColor in QtGui, QWidget in
    // QtWidgets, QObject and QRectF in QtCore. The last assert checks that the import and the
    // package's attribute give one and the same module.
    run(QStringLiteral("import ostrel\nimport ostrel.QtGui as qg\n"
                       "assert qg.QPixmap and qg.QWidget and qg.QObject and qg.QRectF\n"
                       "from ostrel.QtGui import QColor\nassert ostrel.QtGui is qg"));
}

// shiboken 5.15.8 leaves the "wraps the application" flag of a new wrapper as the allocator left
// it; the test sets it (in that version's layout) as a reused heap block may, so the fault shows on
// every run instead of one in twenty.
TEST_F(PythonTest, DeletingAWidgetFromAScriptDeletesOnlyTheWidget)
{
    // Remembered for comparison: instance() returns null once the application object is destroyed,
    // so equal pointers show that it survived.
    QCoreApplication* app = QCoreApplication::instance();
    // In CPython id() is the object's address. The script follows the pointer stored at 0x20 and
    // sets a single bit behind it. Those offsets hold for the named version only, so the version
    // check has to stay, or the write would hit unrelated memory. Both ways to reach delete are
    // tried, through the module and as an imported name.
    run(QStringLiteral("import ctypes, shiboken2\nfrom PySide2 import QtWidgets\n"
                       "w = QtWidgets.QLabel('x')\n"
                       "if shiboken2.__version_info__[:3] == (5, 15, 8):\n"
                       "    private = ctypes.c_void_p.from_address(id(w) + 0x20).value\n"
                       "    ctypes.c_ubyte.from_address(private + 8).value |= 0x10\n"
                       "shiboken2.delete(w)\n"
                       "assert not shiboken2.isValid(w)\n"
                       "from shiboken2 import delete\n"
                       "delete(QtWidgets.QLabel('y'))\n"));
    EXPECT_EQ(QCoreApplication::instance(), app);

    PythonSignals s;
    // Here the application itself is the target. The call has to be refused with an error before
    // anything is destroyed, as the rest of the test program still needs the object.
    OvPy().evalString(QStringLiteral("import shiboken2\nfrom PySide2 import QtCore\n"
                                     "shiboken2.delete(QtCore.QCoreApplication.instance())"),
                      OstrelPyObject(), 257);
    EXPECT_TRUE(OvPy().hasError());
    EXPECT_TRUE(s.err.contains("The program's application object cannot be deleted from a script.")) << s.err.toStdString();
    EXPECT_EQ(QCoreApplication::instance(), app);
}

TEST_F(PythonTest, ClassesByPackageAsScriptsFindThem)
{
    // Scripts import a wrapper class from a package of the same name. All lines run as one piece
    // of code, so the first failing import or assert fails the test. OvLog is used without an
    // import, as it is already present in the main module.
    run(QStringLiteral("import ostrel\n"
                       "from ostrel.TimeSeriesDataPyInterface import TimeSeriesDataPyInterface\n"
                       "from ostrel.SelectionGroupPyInterface import SelectionGroupPyInterface\n"
                       "from ostrel.SelectionPyInterface import SelectionPyInterface\n"
                       "from ostrel.QAQCPyInterface import QAQCPyInterface\n"
                       "from ostrel.FileMetadataPyInterface import FileMetadataPyInterface\n"
                       "from ostrel.SampleMetadataPyInterface import SampleMetadataPyInterface\n"
                       "from ostrel.QObject import QObject\n"
                       "from ostrel.types import Result\n"
                       "assert issubclass(SelectionPyInterface, QObject)\n"
                       "assert ostrel.System.hardware()\n"
                       "assert OvLog.messageCount() >= 0"));
    // The optional classes are there only once someone installs them.
    EXPECT_FALSE(eval(QStringLiteral("hasattr(__import__('ostrel').types, 'Isotope')")).toBool());
    // Both calls name the same package, and the import below asks for both classes, so the second
    // call has to add to the first and not replace it.
    addPythonBindings(QStringLiteral("elements"), isotopeBinder());
    addPythonBindings(QStringLiteral("elements"), referenceMaterialBinder());
    run(QStringLiteral("from ostrel.elements import Isotope, ReferenceMaterial\nrm = ReferenceMaterial()\n"
                       "assert rm.name() == ''"));
}
