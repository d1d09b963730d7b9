/*
 * Runs Python scripts, held as raw strings, against the "ui" package inside the embedded
 * interpreter. The checks on widgets, models, delegates and error texts are Python assertions, and
 * the C++ side mainly looks at the text that run() hands back, empty when the script passed. The
 * timing test is the exception: it raises a RuntimeError on purpose to carry its figures out.
 * Modules made by run() stay referenced until the program ends, so widgets from one script can
 * still be alive while later tests run.
 */
#include "commonui/commonui.h"
#include "python/ostrelpython.h"
#include "python/uipythonpackage.h"

#include "../uitesthelpers.h"
#include "testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Runs a script in a fresh module, kept for the test's life (the widgets it makes belong to it);
// an empty text means it ran without an uncaught error.
QString run(const QString& code)
{
    CUI(); // the facade registers the "ui" package
    // Being static, the list drops its references only at program exit. Module globals such as
    // `dialog` therefore outlive the call, which is what lets the first test find its window by
    // name after run() has returned.
    static QList<OstrelPyObject> modules;
    // Written on each call, so the setting is on before this function asks OvPy() for a module,
    // whatever an earlier test left in the settings.
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    OstrelPyObject m = OvPy().createUniqueModule();
    modules.append(m);
    OvPy().evalString(code, m, 257);
    // The error is returned and not asserted here, because a caller may want one, as the timing
    // test does.
    return OvPy().hasError() ? OvPy().getError() : QString();
}

// Matches on the object name and returns the first hit, or null if there is none. Windows of
// earlier scripts may still exist, so a script that wants to be found needs a name no other script
// uses.
QWidget* topLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

} // namespace

// Garbage is collected right after `inner` is deleted, and again after a button that no Python
// name holds is given to the banner, so a missing transfer of ownership would show here. For
// QCPRange(2, 6) the centre is (2 + 6) / 2 = 4 and the size 6 - 2 = 4; both ends count as inside
// and 6.5 does not. The replaced splitter widget is compared by C++ pointer, since two Python
// wrappers may stand for one object.
TEST(UiPythonPackageTest, ScriptBuildsADialogWithUiWidgets)
{
    uitest::applyTheme(QStringLiteral("dark"));
    const QString error = run(QStringLiteral(R"PY(
from PySide2 import QtWidgets
from ostrel import ui

dialog = QtWidgets.QDialog()
dialog.setObjectName("scriptDialog")
dialog.resize(420, 420)
layout = QtWidgets.QVBoxLayout(dialog)
layout.addWidget(QtWidgets.QLabel("A window built by a script"))
section = ui.SectionWidget()
section.setTitle("Options")
inner = QtWidgets.QVBoxLayout()
inner.addWidget(QtWidgets.QLabel("Inside the section"))
section.setContentLayout(inner)
del inner  # the section owns it now
import gc; gc.collect()
layout.addWidget(section)
channels = ui.ChannelsComboBox(dialog)
assert isinstance(channels, QtWidgets.QComboBox)
channels.setExclusive(False)
layout.addWidget(channels)
table = QtWidgets.QTableWidget(2, 2)
table.setObjectName("scriptTable")
table.setHorizontalHeaderLabels(["Channel", "Use"])
for row, name in enumerate(["Mg24", "Sr88"]):
    table.setItem(row, 0, QtWidgets.QTableWidgetItem(name))
    table.setItem(row, 1, QtWidgets.QTableWidgetItem("Yes"))
choices = ui.ComboBoxDelegate(["Yes", "No"], table)
table.setItemDelegateForColumn(1, choices)
layout.addWidget(table)
layout.addStretch()
button = ui.OverlayButton(dialog, "TopRight", 5, 5)
button.setText("X")
button.setFixedSize(20, 20)
button.setPadding(10, 10)
assert isinstance(button, QtWidgets.QToolButton)
banner = ui.OverlayMessage(dialog, "Warning", "Made from Python", 0, 0.8, 40, 10)
banner.addButton(QtWidgets.QPushButton("OK"))
gc.collect()
banner.show()
dialog.show()

r = ui.QCPRange(2, 6)
assert r.center() == 4 and r.contains(2) and r.contains(6) and not r.contains(6.5) and r.size() == 4, r
assert ui.QCPRange().size() == 0
g = ui.QCPColorGradient("gpGrayscale")
c = g.color(1.0, 0.0, 1.0)
assert (c.red(), c.green(), c.blue()) == (255, 255, 255), c

cui = ui.CommonUIPyInterface()
splitter = QtWidgets.QSplitter()
first, second, third = QtWidgets.QLabel("a"), QtWidgets.QLabel("b"), QtWidgets.QLabel("c")
splitter.addWidget(first)
splitter.addWidget(second)
old = cui.splitterReplace(splitter, 1, third)
import shiboken2
assert old is not None and shiboken2.getCppPointer(old)[0] == shiboken2.getCppPointer(second)[0], old
assert splitter.widget(1).text() == "c"
assert cui.splitterReplace(splitter, 9, QtWidgets.QLabel("d")) is None
assert not cui.icon("rocket").isNull()
assert cui.icon("rocket", {"color": "red"}).availableSizes() is not None
assert cui.icon("nosuchicon").isNull()
assert cui.tabBackgroundColor().red() == 75

errors = []
def expect_error(call, text):
    try:
        call()
    except RuntimeError as e:
        errors.append(str(e))
        assert text in str(e), (text, str(e))
    else:
        raise AssertionError("no error for " + text)

expect_error(lambda: ui.OverlayButton(dialog, "Middle", 5, 5), "Don't know what to do with the specified anchor")
expect_error(lambda: ui.OverlayMessage(dialog, "Panic", "x", 0, 0.5, 40, 10), "Don't know what to do with the specified messageType")
expect_error(lambda: ui.QCPColorGradient("gpNothing"), "Invalid gradient preset gpNothing")
expect_error(lambda: cui.splitterReplace(None, 0, third), "Splitter or widget is null.")
expect_error(lambda: ui.OverlayButton(None, "TopLeft", 0, 0), "parent must not be None")
expect_error(lambda: ui.OverlayButton("not a widget", "TopLeft", 0, 0), "parent must be a QWidget")
expect_error(lambda: button.setPadding("a", "b"), "")
gone = ui.OverlayButton(QtWidgets.QWidget(), "TopLeft", 0, 0)
)PY"));
    // Fatal, because after a script error the dialog may not exist or may be half built, and the
    // lookup and screenshot below would only add misleading failures.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Lets the pending show and layout events through, so the screenshot is taken of a laid-out
    // window.
    ostreltest::processEvents();
    QWidget* dialog = topLevel(QStringLiteral("scriptDialog"));
    ASSERT_NE(dialog, nullptr);
    uitest::saveScreenshot(dialog, QStringLiteral("script_window_dark"));

    // A ui object whose C++ side has gone: a RuntimeError, not a crash.
    const QString stale = run(QStringLiteral(R"PY(
import sys
from PySide2 import QtWidgets
from ostrel import ui
holder = QtWidgets.QWidget()
b = ui.OverlayButton(holder, "TopLeft", 0, 0)
pad = b.setPadding
holder.deleteLater()
QtWidgets.QApplication.processEvents()
from PySide2 import QtCore
QtCore.QCoreApplication.sendPostedEvents(None, QtCore.QEvent.DeferredDelete)
try:
    pad(1, 2)
except RuntimeError as e:
    assert "no longer exists" in str(e), str(e)
else:
    raise AssertionError("no error for a gone object")
)PY"));
    // The script takes the bound method `pad` while the button lives and calls it after the parent
    // is gone. It sends the DeferredDelete events explicitly, since processEvents() outside a
    // running event loop does not carry out deleteLater(). The expected RuntimeError is caught in
    // the script, so an empty text here means it came with the right message.
    EXPECT_TRUE(stale.isEmpty()) << stale.toStdString();
}

// The delegates, the criteria table, the highlighter and the data tree made from a script work on
// PySide2 views and documents; editing goes through the C++ delegate and model.
TEST(UiPythonPackageTest, ScriptsUseDelegatesModelsHighlighterAndDataTree)
{
    // Index 2 in the comparator editor is "in range", stored as InRange; the text "10 to 20" set
    // afterwards is then read as the two values 10.0 and 20.0. For the combo box delegate, an
    // editor created after updateListItems() lists x, y and z, and its index 2 writes "z" to the
    // model. The data provider loses its script reference while the plot still uses it, and is
    // detached afterwards.
    const QString error = run(QStringLiteral(R"PY(
from PySide2 import QtCore, QtGui, QtWidgets
from ostrel import ui

view = QtWidgets.QTableView()
view.setObjectName("criteriaView")
criteria = ui.ASCriteriaModel(view)
assert isinstance(criteria, QtCore.QAbstractTableModel)
assert criteria.insertRows(0, 1)
assert criteria.setData(criteria.index(0, 0), "Sr88")
view.setModel(criteria)
comparators = ui.ComparatorDelegate(view)
view.setItemDelegateForColumn(1, comparators)
comparators.setModelData  # a QItemDelegate on the Python side
editor = comparators.createEditor(view.viewport(), QtWidgets.QStyleOptionViewItem(), criteria.index(0, 1))
assert isinstance(editor, QtWidgets.QComboBox), type(editor)
texts = [editor.itemText(i) for i in range(editor.count())]
assert texts == ["greater than", "less than", "in range", "not in range", "equal to", "not equal to"], texts
editor.setCurrentIndex(2)
comparators.setModelData(editor, criteria, criteria.index(0, 1))
assert criteria.setData(criteria.index(0, 2), "10 to 20")
rows = criteria.criteriaAsVariantList()
assert rows == [{"channel": "Sr88", "comparator": "InRange", "firstvalue": 10.0, "secondvalue": 20.0,
                 "enabled": True}], rows

choices = ui.ComboBoxDelegate(["a", "b"])
model = QtGui.QStandardItemModel(1, 1)
model.setItem(0, 0, QtGui.QStandardItem("b"))
box = choices.createEditor(None, QtWidgets.QStyleOptionViewItem(), model.index(0, 0))
choices.setEditorData(box, model.index(0, 0))
assert box.currentText() == "b"
choices.updateListItems(["x", "y", "z"])
fresh = choices.createEditor(None, QtWidgets.QStyleOptionViewItem(), model.index(0, 0))
assert [fresh.itemText(i) for i in range(fresh.count())] == ["x", "y", "z"]
fresh.setCurrentIndex(2)
choices.setModelData(fresh, model, model.index(0, 0))
assert model.item(0, 0).text() == "z"

doc = QtGui.QTextDocument("def f(x):\n    return x  # done\n")
highlighter = ui.PythonSyntaxHighlighter(doc)
assert isinstance(highlighter, QtGui.QSyntaxHighlighter)
assert highlighter.document() is not None
highlighter.rehighlight()
block = doc.firstBlock()
formats = block.layout().formats()
assert len(formats) > 0, "no colouring on the first line"

tree = ui.ChannelDataProvider()
paths = tree.paths()
assert isinstance(paths, list)
plot = ui.OstrelPlotPyInterface()
plot.setDataProvider(tree)
del tree
import gc; gc.collect()
plot.setDataProvider(None)

def expect_error(call, text):
    try:
        call()
    except RuntimeError as e:
        assert text in str(e), (text, str(e))
    else:
        raise AssertionError("no error for " + text)

expect_error(lambda: ui.PythonSyntaxHighlighter(None), "doc must not be None")
expect_error(lambda: ui.ComboBoxDelegate(["a"], "not an object"), "parent must be a QObject")
expect_error(lambda: plot.setDataProvider("tree"), "Expected a ChannelDataProvider")
)PY"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

// No speed limit is asserted, so a slow machine cannot fail this test. timed() gives the
// milliseconds for 100,000 calls: 50 ms would be 0.5 microseconds a call. Loop and lambda overhead
// is in all three figures, which makes the plain Python one the baseline.
TEST(UiPythonPackageTest, CallCostAgainstAPlainMethod)
{
    const QString error = run(QStringLiteral(R"PY(
import time
from PySide2 import QtWidgets
from ostrel import ui
r = ui.QCPRange(2, 6)
holder = QtWidgets.QWidget()
b = ui.OverlayButton(holder, "TopLeft", 0, 0)
class Plain:
    def contains(self, v):
        return 2 <= v <= 6
p = Plain()
def timed(f):
    t = time.perf_counter()
    for i in range(100000):
        f()
    return (time.perf_counter() - t) * 1000
plain = timed(lambda: p.contains(3))
rng = timed(lambda: r.contains(3))
pad = timed(lambda: b.setPadding(1, 2))
import ostrel
ostrel.ui._last_timing = ("100,000 calls: plain Python %.0f ms, QCPRange.contains %.0f ms, OverlayButton.setPadding %.0f ms" % (plain, rng, pad))
raise RuntimeError(ostrel.ui._last_timing)
)PY"));
    // The script reports its figures through the error text.
    EXPECT_TRUE(error.contains(QStringLiteral("100,000 calls"))) << error.toStdString();
    // Taking the section after the last "RuntimeError: " drops any traceback in front of the
    // figures, and trimming removes the line end.
    std::printf("%s\n", error.section(QStringLiteral("RuntimeError: "), -1).trimmed().toUtf8().constData());
}

// Classes are searched through their own dictionary, so inherited methods are not checked, and
// names with a leading underscore are passed over. Undocumented calls are gathered in a list
// first, so one failure names them all.
TEST(UiPythonPackageTest, EveryPublicCallOfThePackageDescribesItself)
{
    // help(ui.OverlayButton) and the like: the factories, and the methods of the package's classes.
    const QString error = run(QStringLiteral(R"PY(
import inspect
from ostrel import ui
bare = []
for name, member in sorted(vars(ui).items()):
    if name.startswith("_"):
        continue
    calls = vars(member).items() if inspect.isclass(member) else [(name, member)]
    for call_name, call in calls:
        if not call_name.startswith("_") and callable(call) and not (call.__doc__ or "").strip():
            bare.append(name + "." + call_name if inspect.isclass(member) else name)
assert not bare, bare
assert "a titled section" in ui.SectionWidget.__doc__
)PY"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

// The package's classes are registered once however often it is asked for (a test or benchmark that
// asks besides the facade ended the program: pybind11 refuses a class registered twice).
TEST(UiPythonPackageTest, AskingForThePackageAgainRegistersNothingTwice)
{
    // Even with an empty script, run() calls CUI(), so the package has been registered before the
    // two explicit requests below.
    EXPECT_EQ(run(QString()), QString());
    registerUserInterfaceWithPython();
    registerUserInterfaceWithPython();
    // Importing and constructing a class shows that the package still works after the repeated
    // requests.
    EXPECT_EQ(run(QStringLiteral("from ostrel.ui import ChannelDataProvider\nassert ChannelDataProvider().paths() is not None")),
              QString());
}
