/*
 * Runs the plot settings dialog on real plots: storing and restoring state files, adding and
 * removing layers, graphs and items, and keeping the tree and selection in step with the plot.
 * PlotFixture supplies a filled plot and its provider. Prompts answers the message boxes, file
 * dialogs and pickers, so it has to be alive, with its answers set, before an action asks for one.
 * Maps taken before and after an action are compared with differenceOf, which gives an empty text
 * when they agree. bytesOf and writeFile make good and damaged files that go through the dialog's
 * own restore action.
 */
#include "plotsettings_fixture.h"
#include "plotsettings/plotsettingsfile.h"
#include "plotsettings/plotsettingstreewidget.h"

#include "../uitesthelpers.h"
#include "commonui/commonui.h"
#include "python/ostrelpython.h"
#include "testenv.h"

#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include "plotting/gradientgraph.h"
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRandomGenerator>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUuid>
#include <QtTest>

#include <gtest/gtest.h>

using namespace plotsettingstest;

namespace {

// A plot of two graphs with error bars and a text item, the picture every tab is shown on.
struct PlotFixture
{
    PlotFixture()
    {
        CUI();
        plot.resize(600, 400);
        // Graphs as the dialog makes them, which a restore makes again alike.
        QCPGraph* a = new GradientGraph(plot.xAxis, plot.yAxis);
        a->setName(QStringLiteral("Mg24"));
        a->setData({0, 1, 2, 3}, {1, 3, 2, 4});
        a->setPen(QPen(Qt::blue, 2));
        QCPGraph* b = new GradientGraph(plot.xAxis, plot.yAxis);
        b->setName(QStringLiteral("Ca43"));
        b->setData({0, 1, 2, 3}, {2, 1, 3, 2});
        b->setPen(QPen(Qt::red, 2));
        b->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 7));
        auto* bars = new QCPErrorBars(plot.xAxis, plot.yAxis);
        bars->setName(QStringLiteral("Mg24 Y error bars"));
        // Error bars have no positions of their own: they take them from this graph, entry by
        // entry, which is why the four errors below match its four points.
        bars->setDataPlottable(a);
        // Graph a and its error bars share one id and b gets another, so the bars can be matched
        // to their graph by property.
        const QUuid id = QUuid::createUuid();
        a->setProperty("GraphID", id);
        b->setProperty("GraphID", QUuid::createUuid());
        bars->setProperty("GraphID", id);
        bars->setProperty("Symmetric", true);
        bars->setData(QVector<double>{0.2, 0.3, 0.2, 0.4});
        text = new QCPItemText(&plot);
        text->setText(QStringLiteral("A note"));
        // Lies inside the axis ranges set below, so the note is visible in the screenshots.
        text->position->setCoords(1.5, 3.5);
        plot.xAxis->setRange(-0.5, 3.5);
        plot.yAxis->setRange(0, 5);
        plot.legend->setVisible(true);
    }
    // Maps can be compared only when made with the same feature mask, so tests that build a map of
    // another plot pass the same value.
    QVariantMap state() const { return plot.toVariantMap(OstrelCustomPlot::IOFeatures(255)); }
    // Declared before plot so that it is destroyed after it; one test hands its address to the
    // plot.
    FakeProvider provider;
    OstrelCustomPlot plot{nullptr, OstrelCustomPlot::Tools(63)};
    // Owned by the plot, so it must not be deleted here, and it dangles once the dialog has
    // removed the item.
    QCPItemText* text = nullptr;
};

// Gives null both when the dialog has no such button or menu and when no entry has this text.
// Tests that trigger the result directly rely on the entry being there.
QAction* ioAction(QDialog* dialog, const QString& text)
{
    auto* io = child<QToolButton>(dialog, "ioButton");
    if (!io || !io->menu()) return nullptr;
    for (QAction* a : io->menu()->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// With the default version the bytes are what the settings reader accepts; passing a later version
// makes a file it must refuse. Version and precision have to be set before the map is written, as
// they shape each value that follows.
QByteArray bytesOf(const QVariantMap& map, QDataStream::Version version = QDataStream::Qt_5_6)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(version);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << map;
    return bytes;
}

// The file is closed when it goes out of scope, so the bytes are on disk before a restore opens
// it. Opening for writing truncates, which lets one path serve several cases. ASSERT needs a
// function returning void.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Page 0 of the stacked widget is the hint shown while nothing is selected; the other pages are
// not reached until a selection is made.
TEST(PlotSettingsDialog, OpensOnGeneralWithTheStartPage)
{
    PlotFixture f;
    Dialog dialog(&f.plot, &f.provider);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Plot Settings"));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("OstrelPlotSettingsDialog"));
    EXPECT_EQ(dialog.size(), QSize(714, 568));
    EXPECT_EQ(child<QTabWidget>(&dialog, "tabWidget")->currentIndex(), 0);
    auto* pages = child<QStackedWidget>(&dialog, "stackedWidget");
    EXPECT_EQ(pages->count(), 8);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(pages->currentWidget()->findChild<QLabel*>()->text(), QStringLiteral("Select a layer, graph or item"));
    EXPECT_NE(ioAction(&dialog, QStringLiteral("Store settings")), nullptr);
    EXPECT_NE(ioAction(&dialog, QStringLiteral("Restore settings")), nullptr);
    EXPECT_EQ(dialog.parentWidget(), &f.plot);
}

// The dialog also takes a plain QCustomPlot. What depends on OstrelCustomPlot, storing and the
// tools, is left out, but selecting a graph still works.
TEST(PlotSettingsDialog, APlainPlotGetsNoIOButtonAndNoTools)
{
    CUI();
    FakeProvider provider;
    QCustomPlot plot;
    plot.addGraph()->setName(QStringLiteral("g"));
    Dialog dialog(&plot, &provider);
    EXPECT_EQ(child<QToolButton>(&dialog, "ioButton"), nullptr);
    // isHidden is true only for a widget hidden explicitly. The dialog is never shown here, so
    // isVisible would be false for its children in any case and prove nothing.
    EXPECT_TRUE(child<QWidget>(&dialog, "toolsGroupBox")->isHidden());
    dialog.selectPlottable(plot.graph(0));
    EXPECT_EQ(dialog.selectedGraph(), plot.graph(0));
}

TEST(PlotSettingsDialog, WithoutAProviderItMakesItsOwn)
{
    PlotFixture f;
    Dialog dialog(&f.plot);
    EXPECT_NE(dialog.dataProvider(), nullptr);
    // The plot was never given the fixture's provider, so the dialog cannot have picked it up from
    // there.
    EXPECT_NE(dialog.dataProvider(), &f.provider);
}

// Checks the file twice: first byte by byte against the documented layout, then by restoring it
// onto an empty plot of another size and comparing the two states.
TEST(PlotSettingsDialog, StoredSettingsRestoreOntoAFreshPlot)
{
    PlotFixture f;
    Prompts prompts;
    QTemporaryDir dir;
    prompts.saveName = dir.filePath(QStringLiteral("plot.settings"));
    Dialog dialog(&f.plot, &f.provider);
    ioAction(&dialog, QStringLiteral("Store settings"))->trigger();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QLatin1Char('\n')).toStdString();

    // The file's own layout, read without QDataStream's map reader: a 32-bit big-endian count of
    // the top-level keys, then the greatest key as a 32-bit byte length and UTF-16BE code units.
    QFile file(prompts.saveName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QVariantMap state = f.state();
    // The two numbers read below take the first eight bytes.
    ASSERT_GE(bytes.size(), 8);
    // The cast to uchar comes first because a plain char may be signed, and a byte of 0x80 or more
    // would then fill the upper bits. Bytes 0, 0, 1, 2 give 258.
    const auto u32 = [&bytes](int at) {
        return quint32(uchar(bytes[at])) << 24 | quint32(uchar(bytes[at + 1])) << 16 | quint32(uchar(bytes[at + 2])) << 8 |
               quint32(uchar(bytes[at + 3]));
    };
    EXPECT_EQ(u32(0), quint32(state.size()));
    const quint32 keyBytes = u32(4);
    QString key;
    // The key begins at offset 8, after the count and the length. Each step joins two bytes into
    // one code unit, so "top" has a length of 6 and takes three rounds.
    for (quint32 i = 0; i < keyBytes; i += 2) key.append(QChar(ushort(uchar(bytes[8 + i]) << 8 | uchar(bytes[9 + i]))));
    // QDataStream in Qt 5 writes a map from its last key to its first, so the greatest key leads
    // the file.
    EXPECT_EQ(key, state.lastKey());
    EXPECT_EQ(key, QStringLiteral("top"));

    CUI();
    OstrelCustomPlot fresh{nullptr, OstrelCustomPlot::Tools(63)};
    fresh.resize(300, 200);
    Dialog other(&fresh, &f.provider);
    // The stored file becomes the answer of the next open dialog.
    prompts.openName = prompts.saveName;
    ioAction(&other, QStringLiteral("Restore settings"))->trigger();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(differenceOf(fresh.toVariantMap(OstrelCustomPlot::IOFeatures(255)), state), "");
}

// With saveName and openName left empty, Prompts answers both file dialogs as if they were
// cancelled, which must neither change the plot nor count as an error.
TEST(PlotSettingsDialog, CancelledFileDialogsTouchNothing)
{
    PlotFixture f;
    Prompts prompts;
    QTemporaryDir dir;
    Dialog dialog(&f.plot, &f.provider);
    const QVariantMap before = f.state();
    ioAction(&dialog, QStringLiteral("Store settings"))->trigger();
    ioAction(&dialog, QStringLiteral("Restore settings"))->trigger();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(differenceOf(f.state(), before), "");
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST(PlotSettingsDialog, AFailedStoreIsReported)
{
    PlotFixture f;
    Prompts prompts;
    // A folder that cannot be made, even by a test running as root.
    prompts.saveName = ostreltest::unreachablePath(QStringLiteral("folder/plot.settings"));
    Dialog dialog(&f.plot, &f.provider);
    ioAction(&dialog, QStringLiteral("Store settings"))->trigger();
    ASSERT_EQ(prompts.errors.size(), 1);
    // The message has to name the path that could not be written.
    EXPECT_TRUE(prompts.errors.first().contains(prompts.saveName)) << prompts.errors.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(prompts.saveName));
}

// Each file goes through the restore action and must give exactly one error and leave the plot's
// state as it was. The cases range from broken streams to a readable map that lacks a needed key.
TEST(PlotSettingsDialog, BadSettingsFilesLeaveThePlotUnchanged)
{
    PlotFixture f;
    const QByteArray valid = bytesOf(f.state());

    // A nested list claiming 2^28 entries: Qt's reader reserves them before reading any.
    QByteArray hugeList;
    {
        // Written by hand as a map of one entry: the count 1, the key, then the value's type and
        // null flag, and last the list's own count with no entries behind it. The version must
        // match the reader's, or the file would be refused for the wrong reason.
        QDataStream out(&hugeList, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_6);
        out << quint32(1) << QStringLiteral("layers") << quint32(QMetaType::QVariantList) << quint8(0)
            << quint32(1u << 28);
    }
    QByteArray random(4096, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(17);
    for (char& c : random) c = char(generator.bounded(256));
    QVariantMap withoutLayers = f.state();
    withoutLayers.remove(QStringLiteral("layers"));

    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"cut in half", valid.left(valid.size() / 2)},
        {"one byte short", valid.left(valid.size() - 1)},
        {"trailing bytes", valid + QByteArray("xx")},
        {"random bytes", random},
        {"a list count of 2^28", hugeList},
        {"a map without layers", bytesOf(withoutLayers)},
        {"a later stream version", bytesOf(f.state(), QDataStream::Qt_5_15)},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // New for each case, so the error count starts from zero.
        Prompts prompts;
        prompts.openName = dir.filePath(QStringLiteral("bad.settings"));
        writeFile(prompts.openName, c.bytes);
        Dialog dialog(&f.plot, &f.provider);
        // Taken after the dialog is built, so that only the restore lies between the two states.
        const QVariantMap before = f.state();
        ioAction(&dialog, QStringLiteral("Restore settings"))->trigger();
        EXPECT_EQ(prompts.errors.size(), 1) << c.name;
        EXPECT_EQ(differenceOf(f.state(), before), "") << c.name;
    }
}

// Cuts the file at each length from 0 to one byte short of the whole. Every cut parses the file
// anew, so the time grows with the square of its size and the plot is kept empty.
TEST(PlotSettingsDialog, EveryTruncationOfASmallFileIsRefused)
{
    CUI();
    OstrelCustomPlot small;
    small.resize(200, 150);
    const QByteArray valid = bytesOf(small.toVariantMap(OstrelCustomPlot::IOFeatures(255)));
    {
        QBuffer whole;
        whole.setData(valid);
        whole.open(QIODevice::ReadOnly);
        QVariantMap state;
        // The uncut bytes must be readable, or the refusals below would prove nothing. The error
        // argument may be null.
        ASSERT_TRUE(plotsettingsfile::read(&whole, &state, nullptr));
    }
    for (int cut = 0; cut < valid.size(); ++cut) {
        QBuffer buffer;
        buffer.setData(valid.left(cut));
        buffer.open(QIODevice::ReadOnly);
        QVariantMap state;
        QString error;
        EXPECT_FALSE(plotsettingsfile::read(&buffer, &state, &error)) << "cut at " << cut;
        // Keys read before the cut must not leak out: on failure the caller's map stays empty.
        EXPECT_TRUE(state.isEmpty()) << "cut at " << cut;
    }
}

TEST(PlotSettingsDialog, AValidMapOfAnotherPlotIsApplied)
{
    PlotFixture f;
    CUI();
    OstrelCustomPlot other;
    other.addLayer(QStringLiteral("overlay"));
    // New graphs go to the current layer, so the graph added next belongs to overlay.
    other.setCurrentLayer(QStringLiteral("overlay"));
    other.addGraph()->setName(QStringLiteral("Unknown graph"));
    Prompts prompts;
    QTemporaryDir dir;
    prompts.openName = dir.filePath(QStringLiteral("other.settings"));
    writeFile(prompts.openName, bytesOf(other.toVariantMap(OstrelCustomPlot::IOFeatures(255))));
    Dialog dialog(&f.plot, &f.provider);
    ioAction(&dialog, QStringLiteral("Restore settings"))->trigger();
    EXPECT_TRUE(prompts.errors.isEmpty());
    EXPECT_NE(f.plot.layer(QStringLiteral("overlay")), nullptr);
    bool found = false;
    // Looked up by name, since the test does not depend on the index a restored graph gets.
    for (int i = 0; i < f.plot.graphCount(); ++i) found = found || f.plot.graph(i)->name() == QStringLiteral("Unknown graph");
    EXPECT_TRUE(found);
    // The tree shows the restored plot, not pointers into what was there before.
    auto* tree = child<PlotSettingsTreeWidget>(&dialog, "graphsTreeWidget");
    // The tree has one top-level node for each layer.
    EXPECT_EQ(tree->topLevelItemCount(), f.plot.layerCount());
}

// Counts are compared with those taken before each step, so the test does not depend on how many
// layers or items the plot starts with.
TEST(PlotSettingsDialog, AddLayerGraphAndItems)
{
    PlotFixture f;
    Prompts prompts;
    Dialog dialog(&f.plot, &f.provider);
    const int layers = f.plot.layerCount();
    prompts.text = QStringLiteral("notes");
    child<QToolButton>(&dialog, "addLayerButton")->click();
    EXPECT_EQ(f.plot.layerCount(), layers + 1);
    // A new layer is appended after the others, which puts it on top.
    EXPECT_EQ(f.plot.layer(f.plot.layerCount() - 1)->name(), QStringLiteral("notes"));
    child<QToolButton>(&dialog, "addLayerButton")->click(); // the same name again: refused
    prompts.text.clear();
    child<QToolButton>(&dialog, "addLayerButton")->click(); // cancelled
    EXPECT_EQ(f.plot.layerCount(), layers + 1);

    // A graph from calculated X and Y on the top and right axes.
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    // Called with the picker in place of a user; the returned value tells the dialog whether the
    // picker was accepted. Nothing is typed, so both axes keep their ten default points.
    prompts.pick = [](OstrelPlotDataPicker* picker) {
        picker->findChild<QCheckBox*>(QStringLiteral("xCalcCheckBox"))->click();
        picker->findChild<QCheckBox*>(QStringLiteral("yCalcCheckBox"))->click();
        picker->findChild<QRadioButton*>(QStringLiteral("xTopRadioButton"))->click();
        picker->findChild<QRadioButton*>(QStringLiteral("yRightRadioButton"))->click();
        picker->accept();
        return picker->result() == QDialog::Accepted;
    };
    const int graphs = f.plot.graphCount();
    child<QToolButton>(&dialog, "addGraphButton")->click();
    ASSERT_EQ(f.plot.graphCount(), graphs + 1);
    QCPGraph* added = f.plot.graph(graphs);
    EXPECT_NE(qobject_cast<GradientGraph*>(added), nullptr);
    // xAxis2 and yAxis2 are the top and right axes picked in the callback.
    EXPECT_EQ(added->keyAxis(), f.plot.xAxis2);
    EXPECT_EQ(added->valueAxis(), f.plot.yAxis2);
    EXPECT_EQ(added->data()->size(), 10);
    // A picker that is cancelled adds nothing.
    prompts.pick = [](OstrelPlotDataPicker*) { return false; };
    child<QToolButton>(&dialog, "addGraphButton")->click();
    EXPECT_EQ(f.plot.graphCount(), graphs + 1);

    const int items = f.plot.itemCount();
    auto* itemButton = child<QToolButton>(&dialog, "addItemButton");
    const QList<QAction*> actions = itemButton->menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Text"));
    // Triggered in menu order, so the new items follow the old ones as text, line and rectangle,
    // which the index checks below rely on.
    for (QAction* a : actions) a->trigger();
    ASSERT_EQ(f.plot.itemCount(), items + 3);
    EXPECT_EQ(qobject_cast<QCPItemText*>(f.plot.item(items))->text(), QStringLiteral("New text item"));
    EXPECT_NE(qobject_cast<QCPItemLine*>(f.plot.item(items + 1)), nullptr);
    EXPECT_NE(qobject_cast<QCPItemRect*>(f.plot.item(items + 2)), nullptr);
    auto* tree = child<PlotSettingsTreeWidget>(&dialog, "graphsTreeWidget");
    int textNodes = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            textNodes += tree->topLevelItem(i)->child(j)->text(0) == QStringLiteral("Text");
    // The fixture's own note and the one just added.
    EXPECT_EQ(textNodes, 2);
}

TEST(PlotSettingsDialog, RemoveTakesTheSelectedObjectOnly)
{
    PlotFixture f;
    Prompts prompts;
    Dialog dialog(&f.plot, &f.provider);
    child<QToolButton>(&dialog, "removeButton")->click(); // nothing selected
    EXPECT_EQ(f.plot.graphCount(), 2);
    // A QPointer turns null when its object is deleted, so the check below tells a deleted graph
    // from one merely taken off the plot.
    QPointer<QCPGraph> graph = f.plot.graph(0);
    dialog.selectPlottable(graph);
    child<QToolButton>(&dialog, "removeButton")->click();
    EXPECT_TRUE(graph.isNull());
    EXPECT_EQ(f.plot.graphCount(), 1);
    // Its error bars stay on the plot.
    int bars = 0;
    // The comparison adds 1 for each plottable that is an error bar and 0 for the others.
    for (int i = 0; i < f.plot.plottableCount(); ++i) bars += qobject_cast<QCPErrorBars*>(f.plot.plottable(i)) != nullptr;
    EXPECT_EQ(bars, 1);
    dialog.selectItem(f.text);
    child<QToolButton>(&dialog, "removeButton")->click();
    EXPECT_EQ(f.plot.itemCount(), 0);
}

TEST(PlotSettingsDialog, SelectingAnObjectNotInTheTreeKeepsTheSelection)
{
    PlotFixture f;
    Dialog dialog(&f.plot, &f.provider);
    dialog.selectItem(f.text);
    // Selecting the text item has opened the items tab, index 2. Going back to 0 shows that the
    // next call switches the tab again even though its item is not in the tree.
    child<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(0);
    CUI();
    QCustomPlot elsewhere;
    // Belongs to the other plot, so this dialog's tree has no node for it.
    auto* stranger = new QCPItemText(&elsewhere);
    dialog.selectItem(stranger);
    EXPECT_EQ(child<QTabWidget>(&dialog, "tabWidget")->currentIndex(), 2);
    EXPECT_EQ(dialog.selectedTextItem(), f.text);
    // A layer is removed with the layer list and the tree.
    dialog.updateItemTree();
    auto* tree = child<PlotSettingsTreeWidget>(&dialog, "graphsTreeWidget");
    const int layers = f.plot.layerCount();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == QStringLiteral("overlay"))
            tree->setCurrentItem(tree->topLevelItem(i), 0, QItemSelectionModel::ClearAndSelect);
    // Also guards the click below: with no layer selected the remove button would take nothing and
    // the counts would mislead.
    ASSERT_NE(dialog.selectedLayer(), nullptr);
    child<QToolButton>(&dialog, "removeButton")->click();
    EXPECT_EQ(f.plot.layerCount(), layers - 1);
    // Plot and tree must shrink together, or a node would be left for a layer that is gone.
    EXPECT_EQ(tree->topLevelItemCount(), layers - 1);
}

// Opens the dialog from the plot's context menu instead of building it, and checks that it
// receives the provider set on the plot.
TEST(PlotSettingsDialog, TheSettingsEntryOpensTheDialog)
{
    PlotFixture f;
    Prompts prompts;
    QString opened;
    DataProvider* provider = nullptr;
    // Runs while the dialog is open, the only time its title and provider can be read. Returning
    // false ends it as if cancelled. The captured locals must outlive the trigger call below.
    prompts.onDialog = [&opened, &provider](QDialog* dialog) {
        opened = dialog->windowTitle();
        if (auto* settings = qobject_cast<OstrelPlotSettingsDialog*>(dialog)) provider = settings->dataProvider();
        return false;
    };
    f.plot.setDataProvider(&f.provider);
    f.plot.setContextMenuSettingsVisible(true);
    QAction* settings = nullptr;
    for (QAction* a : f.plot.contextMenu()->actions())
        if (a->text() == QStringLiteral("Settings")) settings = a;
    // Stops here when the menu lacks the entry, since the next line would use a null pointer.
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    EXPECT_EQ(opened, QStringLiteral("Plot Settings"));
    EXPECT_EQ(provider, &f.provider);
    // The dialog went with the run.
    EXPECT_TRUE(f.plot.findChildren<OstrelPlotSettingsDialog*>().isEmpty());
}

TEST(PlotSettingsDialog, ScriptsMakeTheDialogOnAScriptPlot)
{
    CUI();
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    // A module of its own keeps the script's names, such as plot and dialog, apart from those of
    // other scripts.
    OstrelPyObject module = OvPy().createUniqueModule();
    // Drops errors left from earlier, so that what is reported below comes from this script.
    OvPy().clearError();
    const bool ok = OvPy().evalStringInline(QStringLiteral(R"(
from ostrel import ui
from PySide2 import QtWidgets
plot = ui.OstrelPlotPyInterface()
dialog = ui.OstrelPlotSettingsDialog(plot)
assert isinstance(dialog, QtWidgets.QDialog)
assert dialog.windowTitle() == "Plot Settings"
assert dialog.parent() is not None
withProvider = ui.OstrelPlotSettingsDialog(plot, ui.ChannelDataProvider())
assert withProvider.windowTitle() == "Plot Settings"
try:
    ui.OstrelPlotSettingsDialog(plot, "not a provider")
    raise AssertionError("a text was taken for a provider")
except (RuntimeError, TypeError):
    pass
try:
    ui.OstrelPlotSettingsDialog(None)
    raise AssertionError("a missing plot was accepted")
except (RuntimeError, TypeError):
    pass
plot.deleteLater()
)"),
                                            module, 257);
    // The script's own AssertionErrors are not among the exceptions it catches, so a wrongly
    // accepted argument ends it with an error and ok becomes false.
    EXPECT_TRUE(ok) << OvPy().getError(module).toStdString();
}

TEST(PlotSettingsDialog, ScreenshotsOfEachTab)
{
    PlotFixture f;
    Prompts prompts;
    f.plot.show();
    Dialog dialog(&f.plot, &f.provider);
    dialog.show();
    QTest::qWait(50);
    auto* tabs = child<QTabWidget>(&dialog, "tabWidget");
    // In the order of the tab indices, as the loop uses one counter for both.
    const char* names[] = {"general", "axes", "items"};
    for (int i = 0; i < 3; ++i) {
        tabs->setCurrentIndex(i);
        // Lets the event loop lay out and paint the new tab before it is captured.
        QTest::qWait(20);
        uitest::saveScreenshot(&dialog, QStringLiteral("plotsettings_tab_%1").arg(QLatin1String(names[i])));
    }
    uitest::saveScreenshot(&f.plot, QStringLiteral("plotsettings_plot"));
}

TEST(PlotSettingsDialog, ATreeCountingMoreThanItsDataAddsNoGraph)
{
    PlotFixture f;
    // X has three values, so with this claim the counts agree while picking. The mismatch of 3 and
    // 2 shows only when the data itself is fetched, and the dialog must then report it and add no
    // graph.
    f.provider.claimed[QStringLiteral("Short")] = 3; // two values behind a count of three
    Prompts prompts;
    prompts.pick = picking(QStringLiteral("X"), QStringLiteral("Short"));
    Dialog dialog(&f.plot, &f.provider);
    const int graphs = f.plot.graphCount();
    child<QToolButton>(&dialog, "addGraphButton")->click();
    // Shows that the picker was really run, so the missing graph is not due to a click that did
    // nothing.
    EXPECT_EQ(prompts.runs, 1);
    EXPECT_EQ(f.plot.graphCount(), graphs);
    EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("X and Y do not provide the same number of points")});
}

TEST(PlotSettingsDialog, WithoutAPlotItIsAnEmptyDisabledForm)
{
    CUI();
    uitest::MessageCapture quiet;
    Dialog dialog;
    EXPECT_FALSE(child<QTabWidget>(&dialog, "tabWidget")->isEnabled());
    // Null selections and a tree update must also be harmless when there is no plot behind the
    // dialog.
    dialog.selectAxis(nullptr);
    dialog.selectItem(nullptr);
    dialog.selectPlottable(nullptr);
    dialog.updateItemTree();
    EXPECT_EQ(child<QToolButton>(&dialog, "ioButton"), nullptr);
}
