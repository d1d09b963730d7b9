// The rare-earth diagram on a synthetic rare-earth session (reefixture.h): the stored element lists
// and normalisation sets, the drawing of the group and the active selection, the window's settings,
// context menu and comment, a session reset, the setup dialogs and the exports read back by pandas
// and openpyxl.

#include "reefixture.h"
#include "reelenssets.h"
#include "reelenssetupdialog.h"
#include "reelenswidget.h"

#include "log/log.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "filedialogs.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace uitooltest;
using namespace reelens;

namespace {

class ReelensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        freshSession();
    }
    void TearDown() override
    {
        m_window.reset();
        freshSession();
    }

    ReelensWidget* open()
    {
        m_window = std::make_unique<ReelensWidget>();
        m_window->resize(700, 450);
        return m_window.get();
    }

    // y of the graph at the key, NaN when the graph has no such point.
    static double valueAt(QCPGraph* graph, double key)
    {
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            if (it->key == key) return it->value;
        return std::nan("");
    }

    std::unique_ptr<ReelensWidget> m_window;
};

QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

int logEntriesContaining(const QString& text)
{
    int n = 0;
    for (const auto& e : OvLog().entries())
        if (e->message().contains(text)) ++n;
    return n;
}

} // namespace

TEST_F(ReelensTest, EmptySettingsOfferTheDefaultListsAndSets)
{
    ReelensWidget* w = open();
    EXPECT_EQ(itemsOf(w->elementListChooser()), (QStringList{"REE by atomic number", "REE by ionic radius"}));
    EXPECT_EQ(w->elementListChooser()->currentText(), "REE by atomic number");
    EXPECT_EQ(itemsOf(w->normSetChooser()), (QStringList{"CI", "MORB", "MUQ"}));
    EXPECT_EQ(w->normSetChooser()->currentText(), "CI");
    // The defaults are computed, never written, until a setup dialog stores a collection.
    EXPECT_FALSE(QSettings().contains(kElementsKey));
    EXPECT_FALSE(QSettings().contains(kNormsKey));

    const QMap<QString, QVariantMap> elements = w->currentElements();
    ASSERT_EQ(elements.size(), kReeCount);
    EXPECT_EQ(elements.value("Nd").value("X").toDouble(), 60.0);
    EXPECT_EQ(elements.value("Nd").value("PrefMass").toInt(), 146);
    const QMap<QString, double> ci = w->currentNormSet();
    for (const ReeElement& e : kRee) EXPECT_NEAR(ci.value(e.symbol), e.ci, e.ci * 1e-12) << e.symbol;
    // Beyond the rare earth elements: Y; and nothing for Pm.
    EXPECT_NEAR(ci.value("Y"), 1.57, 1e-12);
    EXPECT_FALSE(ci.contains("Pm"));
    EXPECT_FALSE(defaultNormSets().value("MUQ").toMap().contains("Pm"));
    EXPECT_NEAR(defaultNormSets().value("MUQ").toMap().value("Er").toDouble(), 2.533, 1e-12);
    EXPECT_NEAR(defaultNormSets().value("MUQ").toMap().value("Yb").toDouble(), 2.533, 1e-12);
}

TEST_F(ReelensTest, StoredListsAndSetsRoundTripThroughTheSettings)
{
    // Two Ce entries (the later wins), an entry without "Element", an unknown symbol.
    const QVariantList list{QVariantMap{{"Label", "Ce1"}, {"X", 1}, {"Element", "Ce"}, {"PrefMass", 140}},
                            QVariantMap{{"Label", "Ce2"}, {"X", 2.5}, {"Element", "Ce"}, {"PrefMass", 142}},
                            QVariantMap{{"Label", "none"}, {"X", "abc"}},
                            QVariantMap{{"Label", "Xx"}, {"X", 4}, {"Element", "Xx"}, {"PrefMass", 1}}};
    QSettings().setValue(kElementsKey, QVariantMap{{"Mine", list}});
    QSettings().setValue(kNormsKey, QVariantMap{{"Zero", QVariantMap{{"Ce", 0.0}, {"La", "text"}}}});
    QSettings().sync();
    ReelensWidget* w = open();
    EXPECT_EQ(itemsOf(w->elementListChooser()), QStringList{"Mine"});
    const auto elements = w->currentElements();
    EXPECT_EQ(elements.keys(), (QStringList{"", "Ce", "Xx"}));
    EXPECT_EQ(elements.value("Ce").value("Label").toString(), "Ce2");
    EXPECT_EQ(elements.value("").value("Label").toString(), "none");
    const auto set = w->currentNormSet();
    EXPECT_EQ(set.value("Ce"), 0.0);
    EXPECT_EQ(set.value("La"), 0.0) << "a value that is no number reads 0";

    // A list name the store no longer holds: the first name becomes current.
    QSettings().setValue(kElementsKey, QVariantMap{{"Other", list}, {"Zed", list}});
    w->refreshElementListChooser();
    EXPECT_EQ(w->elementListChooser()->currentText(), "Other");
}

TEST_F(ReelensTest, GroupIsDrawnInViridisWithTheActiveSelectionThickAndBlackOnTop)
{
    auto group = reeSession(5);
    Session().data()->setActiveSelection(group->selection(2));
    ReelensWidget* w = open();
    ASSERT_EQ(w->plot()->graphCount(), 5);
    QCPColorGradient viridis = gradientpresets::gradient(gradientpresets::gpViridis);
    // The others take the colours 0, 1, 2, 3 of the range 0 … 5 in list order; the active one is last.
    const int others[] = {0, 1, 3, 4};
    for (int k = 0; k < 4; ++k) {
        QCPGraph* g = w->graphFor(group->selection(others[k]));
        ASSERT_TRUE(g);
        EXPECT_EQ(g->pen().color(), QColor(viridis.color(k, QCPRange(0, 5)))) << k;
        EXPECT_EQ(g->pen().widthF(), 1.0);
    }
    QCPGraph* active = w->graphFor(group->selection(2));
    EXPECT_EQ(active, w->plot()->graph(4)) << "drawn last";
    EXPECT_EQ(active->pen().color(), QColor(Qt::black));
    EXPECT_EQ(active->pen().widthF(), 3.0);
    // Its points: the results divided by the CI values (by construction (j + 1)(i + 1)), at Z.
    for (int i = 0; i < kReeCount; ++i) {
        const double z = w->currentElements().value(kRee[i].symbol).value("X").toDouble();
        EXPECT_NEAR(valueAt(active, z), normalisedCI(i, 2), normalisedCI(i, 2) * 1e-9) << kRee[i].symbol;
    }
    EXPECT_EQ(w->plot()->yAxis->label(), "Element / CI");
    EXPECT_EQ(w->plot()->yAxis->scaleType(), QCPAxis::stLogarithmic);
    saveScreenshot(w, "reelens_ci");

    // Making the fifth active without a rebuild: the third turns thin in the colour of position 2.
    Session().data()->setActiveSelection(group->selection(4));
    EXPECT_EQ(w->graphFor(group->selection(2))->pen().color(), QColor(viridis.color(2, QCPRange(0, 5))));
    EXPECT_EQ(w->graphFor(group->selection(2))->pen().widthF(), 1.0);
    EXPECT_EQ(w->graphFor(group->selection(4))->pen().color(), QColor(Qt::black));
}

TEST_F(ReelensTest, ChoosersChangeAxesAndRescaleCanBeSwitchedOff)
{
    reeSession(3);
    ReelensWidget* w = open();
    w->elementListChooser()->setCurrentText("REE by ionic radius");
    w->normSetChooser()->setCurrentText("MORB");
    w->updatePlot(true);
    EXPECT_EQ(w->plot()->yAxis->label(), "Element / MORB");
    // Lu 0.861 … La 1.032 widened by 5 % about the centre.
    const double centre = (0.861 + 1.032) / 2, half = (1.032 - 0.861) / 2 * 1.05;
    EXPECT_NEAR(w->plot()->xAxis->range().lower, centre - half, 1e-9);
    EXPECT_NEAR(w->plot()->xAxis->range().upper, centre + half, 1e-9);
    auto ticker = w->plot()->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->ticks().value(1.032), "La");
    EXPECT_EQ(ticker->ticks().value(0.861), "Lu");

    w->autoRescaleButton()->setChecked(false);
    w->plot()->yAxis->setRange(0.5, 7.0);
    w->updatePlot(true);
    EXPECT_EQ(w->plot()->yAxis->range(), QCPRange(0.5, 7.0));
}

TEST_F(ReelensTest, WhatCannotBeDrawnIsLeftOutWithOneMessage)
{
    auto group = reeSession(4);
    // Unknown symbols, duplicates and a 200-entry list; a set with zero and negative values.
    QVariantList list;
    for (int k = 0; k < 200; ++k)
        list.append(QVariantMap{{"Label", QString("E%1").arg(k)}, {"X", k}, {"Element", k % 2 ? "La" : QString("Q%1").arg(k)},
                                {"PrefMass", 139}});
    QSettings().setValue(kElementsKey, QVariantMap{{"Long", list}});
    QSettings().setValue(kNormsKey, QVariantMap{{"Bad", QVariantMap{{"La", -1.0}}}, {"Nil", QVariantMap{{"La", 0.0}}}});
    const int before = logEntriesContaining("Couldn't find a channel matching element");
    ReelensWidget* w = open();
    w->normSetChooser()->setCurrentText("Bad");
    w->updatePlot(true);
    EXPECT_EQ(w->plot()->graphCount(), 4);
    EXPECT_EQ(logEntriesContaining("Couldn't find a channel matching element") - before, 2)
        << "one entry per drawing (the window's first and this one), not one per point";
    // Negative and infinite (zero divisor) values are gaps on the log axis.
    for (int j = 0; j < 4; ++j) {
        QCPGraph* g = w->graphFor(group->selection(j));
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) EXPECT_TRUE(std::isnan(it->value));
    }
    w->normSetChooser()->setCurrentText("Nil");
    w->updatePlot(true);
    EXPECT_EQ(w->plot()->graphCount(), 4);
}

// A diagram that cannot show everything says in the window what is missing.
TEST_F(ReelensTest, WhatIsMissingForTheDiagramIsShownInTheWindow)
{
    QSettings().setValue(kNormsKey, QVariantMap{{"Part", QVariantMap{{"La", 0.237}, {"Ce", 0.0}}},
                                                {"CI", defaultNormSets().value("CI")}});
    struct Case
    {
        const char* what;
        std::function<void()> session;
        const char* norm;
        QStringList texts; // empty: no notice
    };
    const Case cases[] = {
        {"no group", [] {}, "CI", {"No selection group is active"}},
        {"an empty group",
         [] {
             auto g = Session().data()->createSelectionGroup("Empty", SelectionGroup::sgSample);
             Session().data()->setActiveSelectionGroup(g);
         },
         "CI", {"The group \"Empty\" has no selections"}},
        {"no rare-earth channels",
         [] {
             auto g = Session().data()->createSelectionGroup("Spots", SelectionGroup::sgSample);
             addChannel("Ca43", TimeSeriesData::tsInput, OstrelArray(30, arma::fill::ones));
             addSelection(g, 5, 14, "Spot 1");
             Session().data()->setActiveSelectionGroup(g);
         },
         "CI", {"No output channel carries an element of the list", "Ce, Dy", "run a scheme"}},
        {"elements missing from the set", [] { reeSession(2); }, "Part", {"\"Part\" has no positive value for Ce, Dy"}},
        {"everything there", [] { reeSession(2); }, "CI", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSession();
        c.session();
        QSettings().setValue(kLastNormKey, QString::fromLatin1(c.norm));
        ReelensWidget* w = open();
        w->show();
        const QString notice = w->noticeLabel()->text();
        EXPECT_EQ(w->noticeLabel()->isVisible(), !c.texts.isEmpty()) << notice.toStdString();
        for (const QString& text : c.texts) EXPECT_TRUE(notice.contains(text)) << notice.toStdString();
        if (QString(c.what) == "no rare-earth channels") saveScreenshot(w, "reelens_no_channels");
        m_window.reset();
    }
}

TEST_F(ReelensTest, SettingsAreRestoredAndStoredAtClose)
{
    QSettings().setValue(kLastElementsKey, "REE by ionic radius");
    QSettings().setValue(kLastNormKey, "gone");
    auto* first = new ReelensWidget();
    auto* second = new ReelensWidget();
    EXPECT_EQ(first->elementListChooser()->currentText(), "REE by ionic radius");
    EXPECT_EQ(first->normSetChooser()->currentText(), "CI") << "a stale name leaves the first name";
    first->normSetChooser()->setCurrentText("MORB");
    second->normSetChooser()->setCurrentText("MUQ");
    second->resize(640, 420);
    first->close();
    ostreltest::processEvents();
    EXPECT_EQ(QSettings().value(kLastNormKey).toString(), "MORB");
    const QByteArray geometry = second->saveGeometry();
    second->close();
    ostreltest::processEvents();
    EXPECT_EQ(QSettings().value(kLastNormKey).toString(), "MUQ") << "the last window closed decides";
    EXPECT_EQ(QSettings().value(kGeometryKey).toByteArray(), geometry);
}

TEST_F(ReelensTest, PickedSelectionIsOfferedAndSelectedWithTenSecondMargins)
{
    auto group = reeSession(3);
    ReelensWidget* w = open();
    std::unique_ptr<QMenu> menu(w->buildPlotMenu());
    ASSERT_EQ(menu->actions().size(), 1) << "no graph picked yet: only \"Show group\"";
    EXPECT_EQ(menu->actions().at(0)->text(), "Show group");

    QCPGraph* g = w->graphFor(group->selection(1));
    int index = -1;
    for (int i = 0; i < w->plot()->plottableCount(); ++i)
        if (w->plot()->plottable(i) == g) index = i;
    emit w->plot()->closestPlottable(index);
    emit w->plot()->closestPlottable(-1);
    EXPECT_EQ(w->pickedSelection(), group->selection(1)) << "-1 keeps the last pick";
    menu.reset(w->buildPlotMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), "Select Spot 2");

    QSignalSpy range(Session().data(), &DataManager::requestTimeRange);
    menu->actions().at(0)->trigger();
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range.at(0).at(0).toDateTime(), group->selection(1)->startDateTime().addSecs(-10));
    EXPECT_EQ(range.at(0).at(1).toDateTime(), group->selection(1)->endDateTime().addSecs(10));
    EXPECT_EQ(Session().data()->activeSelection(), group->selection(1));
    EXPECT_EQ(w->graphFor(group->selection(1))->pen().color(), QColor(Qt::black));

    // "Show group" off leaves the active selection alone.
    menu.reset(w->buildPlotMenu());
    menu->actions().at(1)->trigger();
    EXPECT_EQ(w->plot()->graphCount(), 1);
    w->setShowGroup(true);
    EXPECT_EQ(w->plot()->graphCount(), 3);
}

TEST_F(ReelensTest, CommentFieldEditsTheActiveSelectionOnly)
{
    auto group = reeSession(2);
    ReelensWidget* w = open();
    auto* edit = w->findChild<QLineEdit*>("commentEdit");
    ASSERT_TRUE(edit);
    QTest::keyClicks(edit, "abc");
    EXPECT_TRUE(group->selection(0)->comment().isEmpty());
    group->selection(1)->setComment("old");
    Session().data()->setActiveSelection(group->selection(1));
    EXPECT_EQ(edit->text(), "old");
    edit->clear();
    QTest::keyClicks(edit, "new");
    EXPECT_EQ(group->selection(1)->comment(), "new");
}

TEST_F(ReelensTest, SessionResetDropsTheOldSessionAndFollowsTheNewOne)
{
    auto group = reeSession(3);
    ReelensWidget* w = open();
    Session().data()->setActiveSelection(group->selection(0));
    emit w->plot()->closestPlottable(0);
    ASSERT_TRUE(w->pickedSelection());
    const QWeakPointer<Selection> old = group->selection(0).toWeakRef();
    group.clear();

    freshSession();
    EXPECT_EQ(w->plot()->graphCount(), 0) << "no graph of the old session stays";
    EXPECT_FALSE(w->pickedSelection());
    EXPECT_FALSE(w->currentGroup());
    EXPECT_TRUE(old.isNull()) << "the window keeps nothing of the old session alive";
    QTemporaryDir dir;
    ASSERT_TRUE(w->exportData(dir.filePath("after.csv")));
    QFile f(dir.filePath("after.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readLine()).trimmed(), "Element,X") << "no column of an old selection";

    // The new session's data manager drives the window.
    reeSession(2);
    EXPECT_EQ(w->plot()->graphCount(), 2);
}

TEST_F(ReelensTest, ExportsReadBackEqualTheNormalisedTable)
{
    auto group = reeSession(3);
    group->selection(2)->setName(QString());
    group->selection(0)->setName("Spot, \"one\"");
    ReelensWidget* w = open();
    Session().data()->setActiveSelection(group->selection(1));
    // The expected table: rows by symbol; columns in the group's order.
    QJsonArray rows;
    for (const auto& [symbol, entry] : w->currentElements().toStdMap()) {
        int i = 0;
        while (QString::fromLatin1(kRee[i].symbol) != symbol) ++i;
        QJsonArray row{symbol, entry.value("X").toDouble()};
        for (int j = 0; j < 3; ++j) row.append(normalisedCI(i, j));
        rows.append(row);
    }
    const QJsonArray header{"Element", "X", "Spot, \"one\"", "Spot 2", "Spots 4"};
    QTemporaryDir dir;
    // One reader run for the three files: pandas for the delimited text, openpyxl for the workbook.
    const char* check = R"(
import json, sys, math
import pandas as pd
import openpyxl
expected = json.loads(sys.argv[1])
for path, kind in zip(sys.argv[2::2], sys.argv[3::2]):
    if kind == "xlsx":
        ws = openpyxl.load_workbook(path).worksheets[0]
        assert ws.title == "Data", ws.title
        table = [[c.value for c in r] for r in ws.iter_rows()]
    else:
        df = pd.read_csv(path, sep="," if kind == "csv" else "\t", header=None, dtype=str, keep_default_na=False)
        table = [list(r) for r in df.itertuples(index=False)]
    head, body = table[0], table[1:]
    assert head == expected["header"], (kind, head, expected["header"])
    assert len(body) == len(expected["rows"]), (kind, len(body))
    for got, want in zip(body, expected["rows"]):
        assert got[0] == want[0], (kind, got, want)
        for g, w in zip(got[1:], want[1:]):
            assert math.isclose(float(g), w, rel_tol=1e-12), (kind, g, w)
print("ok")
)";
    const QString expected = QString::fromUtf8(QJsonDocument(QJsonObject{{"header", header}, {"rows", rows}}).toJson(QJsonDocument::Compact));
    QStringList arguments{expected};
    for (const char* kind : {"csv", "tsv", "xlsx"}) {
        const QString path = dir.filePath(QStringLiteral("table.") + kind);
        QString error;
        ASSERT_TRUE(w->exportData(path, &error)) << error.toStdString();
        EXPECT_EQ(QSettings().value(kLastSavePathKey).toString(), path);
        arguments << path << QString::fromLatin1(kind);
    }
    EXPECT_EQ(runPython(check, arguments).trimmed(), "ok");
    // Without a known ending: a workbook with ".xlsx" appended, the name stored as chosen.
    const QString bare = dir.filePath("diagram");
    ASSERT_TRUE(w->exportData(bare));
    EXPECT_TRUE(QFileInfo::exists(bare + ".xlsx"));
    EXPECT_EQ(QSettings().value(kLastSavePathKey).toString(), bare);
}

TEST_F(ReelensTest, NonFiniteValuesAreTextOrEmptyAndFailedWritesAreReported)
{
    reeSession(2);
    QSettings().setValue(kNormsKey, QVariantMap{{"Part", QVariantMap{{"La", 0.0}, {"Ce", 0.613}}}});
    ReelensWidget* w = open();
    w->normSetChooser()->setCurrentText("Part");
    QTemporaryDir dir;
    ASSERT_TRUE(w->exportData(dir.filePath("t.csv")));
    ASSERT_TRUE(w->exportData(dir.filePath("t.xlsx")));
    const char* check = R"(
import sys, openpyxl, pandas as pd
df = pd.read_csv(sys.argv[1], dtype=str, keep_default_na=False).set_index("Element")
ws = openpyxl.load_workbook(sys.argv[2]).worksheets[0]
cells = {r[0].value: [c.value for c in r[2:]] for r in ws.iter_rows(min_row=2)}
print(repr(df.loc["La", "Spot 1"]), repr(df.loc["Pr", "Spot 1"]), cells["La"], cells["Pr"], cells["Ce"])
)";
    // La / 0 is infinite, Pr has no value in the set (counts as 0): no number, so empty cells in the
    // text as in the workbook, never "inf". Ce is 2 x 0.613 / 0.613 = 2 for the first spot.
    EXPECT_EQ(runPython(check, {dir.filePath("t.csv"), dir.filePath("t.xlsx")}).trimmed(),
              "'' '' [None, None] [None, None] [2, 4]");
    QFile text(dir.filePath("t.csv"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray bytes = text.readAll();
    EXPECT_FALSE(bytes.contains("inf") || bytes.contains("nan")) << bytes.toStdString();

    // A folder that cannot be written: refused with the reason, the last path kept.
    QSettings().setValue(kLastSavePathKey, "/kept");
    QString error;
    EXPECT_FALSE(w->exportData("/proc/no-such-folder/t.csv", &error));
    EXPECT_TRUE(error.contains("/proc/no-such-folder/t.csv")) << error.toStdString();
    EXPECT_FALSE(w->exportData("/proc/no-such-folder/t.xlsx", &error));
    EXPECT_FALSE(w->exportFigure("/proc/no-such-folder/t.pdf", &error));
    EXPECT_EQ(QSettings().value(kLastSavePathKey).toString(), "/kept");
    ASSERT_TRUE(w->exportFigure(dir.filePath("figure.pdf")));
    QFile pdf(dir.filePath("figure.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

TEST_F(ReelensTest, SaveDataReportsAFailedWriteToTheUser)
{
    reeSession(1);
    ReelensWidget* w = open();
    QSettings().setValue(kLastSavePathKey, "/kept");
    onNextModal<QFileDialog>([](QFileDialog* d) {
        ostreltest::typeIntoFileDialog(d, "/proc/no-such-folder/t.csv");
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    QString message;
    QTimer::singleShot(0, [&message]() { readNextMessage(&message); });
    w->saveData();
    EXPECT_TRUE(message.contains("/proc/no-such-folder/t.csv")) << message.toStdString();
    EXPECT_EQ(QSettings().value(kLastSavePathKey).toString(), "/kept");
}

TEST_F(ReelensTest, ElementSetupShowsTheChosenListAndSavesTheTable)
{
    ReelensWidget* w = open();
    w->elementListChooser()->setCurrentText("REE by ionic radius");
    ReelensSetupDialog d(ReelensSetupDialog::ElementLists, "REE by ionic radius", w);
    d.show();
    EXPECT_EQ(d.setChooser()->currentText(), "REE by ionic radius");
    ASSERT_EQ(d.rowsTable()->rowCount(), 14);
    EXPECT_EQ(d.rowsTable()->item(0, 1)->text(), "1.032");
    EXPECT_EQ(d.rowsTable()->item(13, 3)->text(), "175");
    EXPECT_EQ(d.findChildren<QToolButton*>().size(), 4);
    saveScreenshot(&d, "reelens_elements_setup");

    // An empty row added below the first selected one, saved as empty texts and zeros.
    d.rowsTable()->selectRow(0);
    d.addRow();
    ASSERT_EQ(d.rowsTable()->rowCount(), 15);
    d.rowsTable()->setItem(2, 1, new QTableWidgetItem("x"));
    d.save();
    const QVariantList saved = QSettings().value(kElementsKey).toMap().value("REE by ionic radius").toList();
    ASSERT_EQ(saved.size(), 15);
    EXPECT_EQ(saved.at(1).toMap(), (QVariantMap{{"Label", ""}, {"X", 0.0}, {"Element", ""}, {"PrefMass", 0}}));
    EXPECT_EQ(saved.at(2).toMap().value("X").toDouble(), 0.0) << "a text that is no number reads 0";
    EXPECT_EQ(QSettings().value(kElementsKey).toMap().size(), 2);
}

TEST_F(ReelensTest, SetButtonsWorkOnTheWorkingCopyAndDeleteStoresAtOnce)
{
    ReelensWidget* w = open();
    ReelensSetupDialog d(ReelensSetupDialog::NormSets, "CI", w);
    d.show();
    EXPECT_EQ(d.rowsTable()->rowCount(), 15) << "14 rare earth elements and Y";
    answerNextPrompt("Mine");
    d.copySet();
    EXPECT_EQ(d.setChooser()->currentText(), "Mine");
    EXPECT_EQ(d.rowsTable()->rowCount(), 15);
    EXPECT_FALSE(QSettings().contains(kNormsKey)) << "nothing stored before Save";
    // More than six digits are shown rounded and stored as shown.
    d.rowsTable()->item(0, 1)->setText(QString::number(1.23456789, 'g', 12));
    d.save();
    EXPECT_EQ(QSettings().value(kNormsKey).toMap().value("Mine").toMap().value(d.rowsTable()->item(0, 0)->text()).toDouble(),
              1.23456789);
    d.setChooser()->setCurrentText("Mine");
    answerNextPrompt("Empty");
    d.newSet();
    EXPECT_EQ(d.rowsTable()->rowCount(), 0);
    d.removeRow();
    EXPECT_EQ(d.rowsTable()->rowCount(), 0) << "nothing to remove";

    d.setChooser()->setCurrentText("MORB");
    d.deleteSet();
    EXPECT_FALSE(QSettings().value(kNormsKey).toMap().contains("MORB"));
    d.reject();
    w->refreshNormSetChooser();
    EXPECT_FALSE(itemsOf(w->normSetChooser()).contains("MORB")) << "delete is not undone by Cancel";

    d.restoreDefaults();
    EXPECT_EQ(itemsOf(d.setChooser()), (QStringList{"CI", "MORB", "MUQ"}));
    EXPECT_EQ(d.setChooser()->currentText(), "CI");
    EXPECT_EQ(QSettings().value(kNormsKey).toMap().keys(), (QStringList{"CI", "MORB", "MUQ"}));
    saveScreenshot(&d, "reelens_norm_setup");
}

TEST_F(ReelensTest, PluginFromThePluginManagerAddsOneFreshActionPerInstallation)
{
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    ASSERT_TRUE(Plugins().uiMetaData().contains("Reelens"));
    const OstrelPlugin::PluginMetaData md = Plugins().uiMetaData().value("Reelens");
    EXPECT_EQ(md.description, "Reelens for ostrel 4.");
    EXPECT_EQ(md.version, "1.0");
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Reelens");
    ASSERT_TRUE(plugin);
    const UIElements first = plugin->createUIElements();
    const UIElements second = plugin->createUIElements();
    EXPECT_EQ(first.menuPath, QStringList{"Visualization"});
    ASSERT_TRUE(first.action && second.action);
    EXPECT_NE(first.action, second.action) << "one action per main window";
    EXPECT_EQ(first.action->text(), "Reelens");
    QPointer<QAction> a = first.action, b = second.action;
    plugin->uninstallUIHooks();
    EXPECT_TRUE(a.isNull() && b.isNull());
    const UIElements third = plugin->createUIElements();
    third.action->trigger();
    // The plug-in's own copy of the window class: found by its object name.
    QWidget* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "ReelensWidget" && top->isVisible()) window = top;
    ASSERT_TRUE(window) << "the action opens a diagram window";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    window->close();
    plugin->uninstallUIHooks();
}
