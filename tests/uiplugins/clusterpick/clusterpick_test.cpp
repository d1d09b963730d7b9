// The k-means window on a hand-made session: twelve ten-point selections (five in group "A", none in
// "B", seven in "C") of two output channels X and Y that are constant over each selection, so that the
// results are the values written here: selection j lies near (10, 10), (100, 10) or (10, 100) for
// j mod 3 = 0, 1, 2, shifted by 0.1 j.

#include "kmeansclustering.h"
#include "selectionkmwidget.h"
#include "uitooltest.h"

#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "resultsmanager/resultsmanager.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <memory>

using namespace uitooltest;

namespace {

constexpr int kSelections = 12;

double xOf(int j)
{
    return (j % 3 == 1 ? 100.0 : 10.0) + 0.1 * j;
}
double yOf(int j)
{
    return (j % 3 == 2 ? 100.0 : 10.0) + 0.1 * j;
}

class ClusterpickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freshSession();
        Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    }
    void TearDown() override
    {
        m_window.reset();
        freshSession();
    }

    void session(int nanSelection = -1)
    {
        const int points = 5 + 15 * kSelections + 5;
        OstrelArray x(points, arma::fill::zeros), y(points, arma::fill::zeros);
        for (int j = 0; j < kSelections; ++j) {
            x.subvec(5 + 15 * j, 14 + 15 * j).fill(j == nanSelection ? std::nan("") : xOf(j));
            y.subvec(5 + 15 * j, 14 + 15 * j).fill(yOf(j));
        }
        addChannel("X", TimeSeriesData::tsOutput, x);
        addChannel("Y", TimeSeriesData::tsOutput, y);
        auto a = Session().data()->createSelectionGroup("A", SelectionGroup::sgSample);
        Session().data()->createSelectionGroup("B", SelectionGroup::sgSample);
        auto c = Session().data()->createSelectionGroup("C", SelectionGroup::sgSample);
        for (int j = 0; j < kSelections; ++j) {
            auto s = addSelection(j < 5 ? a : c, 5 + 15 * j, 14 + 15 * j, QString("S%1").arg(j));
            s->setProperty("Comment", QString("note %1").arg(j));
        }
    }

    SelectionKMWidget* open()
    {
        m_window = std::make_unique<SelectionKMWidget>();
        m_window->show();
        return m_window.get();
    }

    void choose(const char* list, const QStringList& names)
    {
        auto* view = m_window->findChild<QListView*>(list);
        ASSERT_TRUE(view);
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const QModelIndex index = view->model()->index(r, 0);
            if (names.contains(index.data().toString()))
                view->selectionModel()->select(index, QItemSelectionModel::Select);
        }
    }

    QString press(QDialogButtonBox::StandardButton which)
    {
        QString text;
        readNextMessage(&text);
        QTest::mouseClick(m_window->findChild<QDialogButtonBox*>("buttonBox")->button(which), Qt::LeftButton);
        ostreltest::processEvents();
        return text;
    }

    static QStringList kmeansGroups()
    {
        QStringList names;
        for (const auto& g : Session().data()->selectionGroups())
            if (g->property("Source").toString() == "KMeans") names << g->name();
        return names;
    }

    std::unique_ptr<SelectionKMWidget> m_window;
};

} // namespace

TEST_F(ClusterpickTest, SplitsTheChosenGroupsIntoMarkedClusterGroupsAndClearsThem)
{
    session();
    SelectionKMWidget* w = open();
    saveScreenshot(w, "clusterpick_opened");
    EXPECT_EQ(w->windowTitle(), "K-Means Clustering");
    EXPECT_EQ(w->findChild<QComboBox*>("seedModeComboBox")->currentText(), "Random spread");
    EXPECT_EQ(w->findChild<QSpinBox*>("clustersSpinBox")->maximum(), 99);
    choose("channelsListView", {"X", "Y"});
    choose("groupsListView", {"A", "B", "C"});
    w->findChild<QSpinBox*>("clustersSpinBox")->setValue(3);
    w->findChild<QComboBox*>("seedModeComboBox")->setCurrentIndex(2); // static spread: repeatable
    w->findChild<QLineEdit*>("outputRootNameLineEdit")->setText("root");
    saveScreenshot(w, "clusterpick_window");
    EXPECT_EQ(press(QDialogButtonBox::Apply), "Clustering finished.");

    EXPECT_EQ(kmeansGroups(), (QStringList{"root_1", "root_2", "root_3"}));
    int copies = 0;
    QSet<int> sizes;
    for (const QString& name : kmeansGroups()) {
        auto g = Session().data()->selectionGroup(name);
        EXPECT_EQ(g->type(), SelectionGroup::sgSample);
        copies += g->count();
        sizes << g->count();
        // Every cluster holds one residue class of j mod 3.
        QSet<int> residues;
        for (const auto& s : g->selections())
            residues << s->name().mid(1).toInt() % 3;
        EXPECT_EQ(residues.size(), 1) << name.toStdString();
    }
    EXPECT_EQ(copies, 12);
    EXPECT_EQ(sizes, (QSet<int>{4}));
    EXPECT_EQ(Session().data()->selectionGroup("A")->count(), 5);
    EXPECT_EQ(Session().data()->selectionGroup("C")->count(), 7);
    // A copy keeps the name, the comment and the times, and has an identifier of its own.
    auto original = Session().data()->selectionGroup("A")->selections().first();
    QSharedPointer<Selection> copy;
    for (const QString& name : kmeansGroups())
        for (const auto& s : Session().data()->selectionGroup(name)->selections())
            if (s->name() == original->name()) copy = s;
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->property("Comment").toString(), original->property("Comment").toString());
    EXPECT_EQ(copy->startTimestamp(), original->startTimestamp());
    EXPECT_EQ(copy->endTimestamp(), original->endTimestamp());
    EXPECT_NE(copy->property("UUID").toString(), original->property("UUID").toString());

    // A second run with the same root is refused before any group is made.
    EXPECT_TRUE(press(QDialogButtonBox::Apply).startsWith("A group named \"root_1\" exists already."));
    EXPECT_EQ(kmeansGroups().size(), 3);

    // No question is asked.
    QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Discard),
                      Qt::LeftButton);
    EXPECT_TRUE(kmeansGroups().isEmpty());
    EXPECT_EQ(w->findChild<QListView*>("groupsListView")->model()->rowCount(), 3);
}

TEST_F(ClusterpickTest, TheMeansAgreeWithScipyFromTheSameStart)
{
    session();
    QList<QSharedPointer<Selection>> observations = Session().data()->selectionGroup("A")->selections();
    observations << Session().data()->selectionGroup("C")->selections();
    const QList<QSharedPointer<TimeSeriesData>> channels{Session().data()->timeSeries("X"),
                                                         Session().data()->timeSeries("Y")};
    const arma::mat x = kmeansclustering::features(*Session().results(), observations, channels);
    ASSERT_EQ(x.n_rows, 2u);
    ASSERT_EQ(x.n_cols, 12u);
    EXPECT_NEAR(x(0, 4), xOf(4), 1e-9);
    const auto result = kmeansclustering::cluster(x, 3, 2, 10, false);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    // scipy's k-means from the first three observations (one of each cluster) as the start.
    QStringList values;
    for (arma::uword s = 0; s < x.n_cols; ++s)
        values << QString::number(x(0, s), 'g', 17) << QString::number(x(1, s), 'g', 17);
    const QString out = runPython("import sys, numpy as np\n"
                                  "from scipy.cluster.vq import kmeans2\n"
                                  "d = np.array([float(v) for v in sys.argv[1:]]).reshape(-1, 2)\n"
                                  "c, l = kmeans2(d, d[:3].copy(), minit='matrix', iter=50)\n"
                                  "c = c[np.lexsort((c[:, 1], c[:, 0]))]\n"
                                  "print(' '.join(repr(float(v)) for v in c.ravel()))\n",
                                  values);
    const QStringList expected = out.trimmed().split(' ');
    ASSERT_EQ(expected.size(), 6);
    arma::mat means = result.means;
    const arma::uvec order = arma::sort_index(means.row(0).t() * 1e6 + means.row(1).t());
    for (arma::uword j = 0; j < 3; ++j) {
        EXPECT_NEAR(means(0, order[j]), expected.at(int(2 * j)).toDouble(), 1e-9);
        EXPECT_NEAR(means(1, order[j]), expected.at(int(2 * j + 1)).toDouble(), 1e-9);
    }
}

TEST_F(ClusterpickTest, BadInputGivesAWarningAndCreatesNothing)
{
    session(3);
    SelectionKMWidget* w = open();
    EXPECT_EQ(press(QDialogButtonBox::Apply), "You must select at least one channel.");
    choose("channelsListView", {"X"});
    EXPECT_EQ(press(QDialogButtonBox::Apply), "You must select at least one group.");
    choose("groupsListView", {"A"});
    // Selection 3 has a NaN result for X.
    EXPECT_TRUE(press(QDialogButtonBox::Apply).startsWith("Clustering was not successful."));
    choose("channelsListView", {"Y"});
    w->findChild<QListView*>("channelsListView")->selectionModel()->clearSelection();
    choose("channelsListView", {"Y"});
    w->findChild<QSpinBox*>("clustersSpinBox")->setValue(6); // five selections in A
    EXPECT_TRUE(press(QDialogButtonBox::Apply).contains("fewer than the 6 clusters"));
    choose("groupsListView", {"B"});
    w->findChild<QListView*>("groupsListView")->selectionModel()->clearSelection();
    choose("groupsListView", {"B"});
    EXPECT_TRUE(press(QDialogButtonBox::Apply).contains("hold no selections"));
    EXPECT_TRUE(kmeansGroups().isEmpty());

    // The assignment takes the nearest mean even where a centre coordinate is 0.
    const arma::mat x{{0, 0.1, 5, 5.1}};
    const auto r = kmeansclustering::cluster(x, 2, 2, 10, false);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.assignment[0], r.assignment[1]);
    EXPECT_NE(r.assignment[0], r.assignment[2]);
    EXPECT_EQ(r.assignment[2], r.assignment[3]);
}

TEST_F(ClusterpickTest, ThePluginOpensWindowsInTheSelectionsMenuThatCloseAtASessionReset)
{
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Clusterpick");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    EXPECT_EQ(elements.menuPath, QStringList{"Selections"});
    EXPECT_EQ(elements.action->text(), "K-Means Clustering");
    elements.action->trigger();
    QPointer<QWidget> window;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "SelectionKMWidget" && top->isVisible()) window = top;
    ASSERT_TRUE(window);
    freshSession();
    ostreltest::processEvents();
    EXPECT_TRUE(window.isNull());
    plugin->uninstallUIHooks();
}
