// The automatic selection window on a hand-made session of 60 one-second points: "Ca43" is 10000 over
// the points 5 … 19 (14 s), 30 … 44 (14 s) and 50 … 52 (2 s) and 100 elsewhere; two imported files
// span the points 0 … 25 and 26 … 48. With "Ca43 > 5000" and a minimum of 10 s the first two stretches
// are the matches.

#include "autoselectfrombeamwidget.h"
#include "uitooltest.h"

#include "commonui/commonui.h"
#include "datamanager/importedmsfile.h"
#include "log/log.h"
#include "log/logentry.h"
#include "models/ascriteriamodel.h"
#include "plotting/ostrelcustomplot.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "records/samplemetadata.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <cmath>
#include <memory>

using namespace uitooltest;

namespace {

class AutoselectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freshSession();
        CUI().undoStack()->clear();
        OstrelArray ca(60);
        ca.fill(100);
        ca.subvec(5, 19).fill(10000);
        ca.subvec(30, 44).fill(10000);
        ca.subvec(50, 52).fill(10000);
        addChannel("Ca43", TimeSeriesData::tsInput, ca);
        Session().data()->calculateTotalBeam();
        const QDateTime loaded = QDateTime::currentDateTime();
        Session().data()->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(
            kT0, kT0 + 25, QDir("/data/run/STD-1.csv"), loaded, 26, QList<QString>{"Ca43"}));
        Session().data()->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(
            kT0 + 26, kT0 + 48, QDir("/data/run/Sample-1.csv"), loaded, 23, QList<QString>{"Ca43"}));
    }
    void TearDown() override
    {
        m_window.reset();
        CUI().undoStack()->clear();
        freshSession();
    }

    AutoselectFromBeamWidget* open()
    {
        m_window = std::make_unique<AutoselectFromBeamWidget>(Session().data(), Session().RMs());
        m_window->show();
        return m_window.get();
    }

    template <class T> T* child(const char* name)
    {
        T* w = m_window->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    // The criterion in row `row` becomes channel, comparator key and value text, through the table model
    // (which ignores a cell set to the value it holds).
    void setCriterion(int row, const QString& channel, const QString& comparator, const QString& value)
    {
        ASCriteriaModel* m = m_window->criteriaModel();
        m->setData(m->index(row, 0), channel);
        m->setData(m->index(row, 1), comparator);
        m->setData(m->index(row, 2), value);
        const AutoselectCriterion* c = m_window->criteria().at(row);
        ASSERT_EQ(c->channel(), channel);
        ASSERT_EQ(AutoselectCriterion::comparatorKey(c->comparator()), comparator);
    }

    void tick(int row)
    {
        ASMatchesModel* m = m_window->matchesModel();
        ASSERT_TRUE(m->setData(m->index(row, 0), Qt::Checked, Qt::CheckStateRole));
    }

    // Presses "Add selections" and returns what the window then says beside it; no box opens.
    QString pressAdd()
    {
        QString boxText;
        readNextMessage(&boxText);
        QTest::mouseClick(child<QPushButton>("addSelectionsButton"), Qt::LeftButton);
        ostreltest::processEvents();
        EXPECT_TRUE(boxText.isEmpty()) << "a message box opened: " << boxText.toStdString();
        QLabel* report = m_window->addReportLabel();
        EXPECT_TRUE(report && report->isVisible());
        return report ? report->text() : QString();
    }

    static int finiteCount(QCPGraph* g)
    {
        int n = 0;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            if (std::isfinite(it->value)) ++n;
        return n;
    }

    static bool logHas(const QString& text)
    {
        for (const auto& e : OvLog().entries())
            if (e->message().contains(text)) return true;
        return false;
    }

    std::unique_ptr<AutoselectFromBeamWidget> m_window;
};

} // namespace

TEST_F(AutoselectTest, OpensWithoutEvaluatingAndFindsTheAblations)
{
    AutoselectFromBeamWidget* w = open();
    EXPECT_EQ(w->windowTitle(), "Automatic Selections");
    EXPECT_EQ(child<QLabel>("selectedMatchesLabel")->text(), "0 of 0 matches selected");
    EXPECT_EQ(w->matchedGraph(), nullptr) << "nothing evaluated yet";
    EXPECT_EQ(child<QComboBox>("channelSelectBox")->currentText(), "Ca43");
    // One point per second: the shortest duration is one step, the value stays 10.
    EXPECT_EQ(child<QDoubleSpinBox>("minDurationSpinBox")->minimum(), 1.0);
    EXPECT_EQ(child<QDoubleSpinBox>("minDurationSpinBox")->value(), 10.0);

    QTest::mouseClick(child<QToolButton>("addCriteriaButton"), Qt::LeftButton);
    ASSERT_EQ(w->criteria().size(), 1);
    EXPECT_EQ(w->criteria().first()->channel(), "TotalBeam");
    EXPECT_EQ(w->criteria().first()->comparator(), AutoselectCriterion::GreaterThan);
    // TotalBeam > 0 holds everywhere: one run of 59 s, longer than the 1000 s maximum? No: kept.
    ASSERT_EQ(w->matches().size(), 1);
    EXPECT_EQ(w->matches().first()->startTimestamp(), kT0);
    EXPECT_EQ(w->matches().first()->endTimestamp(), kT0 + 59);

    setCriterion(0, "Ca43", "GreaterThan", "5000");
    ASSERT_EQ(w->matches().size(), 2);
    EXPECT_EQ(w->matches().at(0)->startTimestamp(), kT0 + 5);
    EXPECT_EQ(w->matches().at(0)->endTimestamp(), kT0 + 19);
    EXPECT_EQ(w->matches().at(1)->startTimestamp(), kT0 + 30);
    EXPECT_EQ(w->matches().at(1)->endTimestamp(), kT0 + 44);
    EXPECT_EQ(w->matches().at(0)->sourceFileName(), "/data/run/STD-1.csv");
    EXPECT_EQ(w->matches().at(1)->sourceFileName(), "/data/run/Sample-1.csv");
    // The short stretch (3 points) is rejected and leaves the blue overlay: 15 + 15 points remain.
    ASSERT_TRUE(w->matchedGraph());
    EXPECT_EQ(finiteCount(w->matchedGraph()), 30);
    EXPECT_EQ(child<QLabel>("selectedMatchesLabel")->text(), "0 of 2 matches selected");

    // A crop of 2 s at the start: 12 s left, both kept, starting 2 s later.
    child<QDoubleSpinBox>("cropStartSpinBox")->setValue(2);
    ASSERT_EQ(w->matches().size(), 2);
    EXPECT_EQ(w->matches().at(0)->startTimestamp(), kT0 + 7);
    // A minimum of 12.5 s rejects both.
    child<QDoubleSpinBox>("minDurationSpinBox")->setValue(12.5);
    EXPECT_TRUE(w->matches().isEmpty());
    EXPECT_EQ(finiteCount(w->matchedGraph()), 0);
}

// Ticks belong to the stretches found, not to one evaluation: a crop or a limit that keeps a match
// keeps its tick; a match that is gone takes its tick along.
TEST_F(AutoselectTest, TicksStayWithTheMatchesThatACropOrLimitKeeps)
{
    AutoselectFromBeamWidget* w = open();
    w->addCriterion();
    setCriterion(0, "Ca43", "GreaterThan", "5000");
    ASSERT_EQ(w->matches().size(), 2);
    tick(1);
    child<QDoubleSpinBox>("cropStartSpinBox")->setValue(2);
    child<QDoubleSpinBox>("cropEndSpinBox")->setValue(1.5);
    ASSERT_EQ(w->matches().size(), 2);
    ASSERT_EQ(w->matchesModel()->selectedMatches().size(), 1);
    EXPECT_EQ(w->matchesModel()->selectedMatches().first()->startTimestamp(), kT0 + 32) << "the second, cropped";
    EXPECT_EQ(w->matchesModel()->selectedMatches().first()->endTimestamp(), kT0 + 42.5);
    EXPECT_EQ(child<QLabel>("selectedMatchesLabel")->text(), "1 of 2 matches selected");
    // The light-green overlay is the cropped tick's: 32 … 43 (the first point at or after 42.5).
    EXPECT_EQ(finiteCount(w->tickedGraph()), 12);
    // Typing a maximum of 500 passes through 5, which no match meets: the ticks come back at 50.
    tick(0);
    child<QDoubleSpinBox>("maxDurationSpinBox")->setValue(5);
    EXPECT_TRUE(w->matches().isEmpty());
    child<QDoubleSpinBox>("maxDurationSpinBox")->setValue(50);
    ASSERT_EQ(w->matches().size(), 2);
    ASSERT_EQ(w->matchesModel()->selectedMatches().size(), 2);
    // In tick order: the second match first.
    EXPECT_EQ(w->matchesModel()->selectedMatches().at(0)->startTimestamp(), kT0 + 32);
    child<QComboBox>("groupComboBox")->setEditText("Kept");
    EXPECT_EQ(pressAdd(), "Added 2 selections to group 'Kept'");
    // Unticked (here: "Select none") stays unticked.
    QTest::mouseClick(child<QToolButton>("selectNoMatches"), Qt::LeftButton);
    child<QDoubleSpinBox>("cropStartSpinBox")->setValue(0);
    EXPECT_TRUE(w->matchesModel()->selectedMatches().isEmpty());
    EXPECT_EQ(pressAdd(), "Tick the matches to add first; nothing was changed.");
}

// The limits say what they are and show their values whole; comparators read as words.
TEST_F(AutoselectTest, LimitsAreLabelledAndShownWholeAndComparatorsReadAsWords)
{
    AutoselectFromBeamWidget* w = open();
    w->resize(1012, 622);
    ostreltest::processEvents();
    EXPECT_EQ(child<QLabel>("cropStartLabel")->buddy(), child<QDoubleSpinBox>("cropStartSpinBox"));
    EXPECT_EQ(child<QLabel>("cropEndLabel")->buddy(), child<QDoubleSpinBox>("cropEndSpinBox"));
    EXPECT_EQ(child<QLabel>("cropStartLabel")->text(), "start (s)");
    EXPECT_EQ(child<QLabel>("cropEndLabel")->text(), "end (s)");
    for (const char* name : {"cropStartSpinBox", "cropEndSpinBox", "minDurationSpinBox", "maxDurationSpinBox"}) {
        auto* box = child<QDoubleSpinBox>(name);
        // The box's text field holds its widest value ("-1000.0", "100000.000", "1000.00") whole.
        const QString widest = box->textFromValue(box->minimum() < 0 ? box->minimum() : box->maximum());
        QStyleOptionSpinBox option;
        option.initFrom(box);
        option.subControls = QStyle::SC_SpinBoxEditField;
        const QRect field = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, box);
        EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(widest)) << name;
    }
    w->addCriterion();
    setCriterion(0, "Ca43", "NotInRange", "1 to 2");
    const QModelIndex comparator = w->criteriaModel()->index(0, 1);
    EXPECT_EQ(comparator.data().toString(), "not in range");
    saveScreenshot(w, "autoselect_limits_1012");
}

TEST_F(AutoselectTest, ChannelsMissingOrOffTheIndexTimeStopTheEvaluationWithAMessage)
{
    addChannel("Short", TimeSeriesData::tsIntermediate, OstrelArray(30, arma::fill::ones));
    AutoselectFromBeamWidget* w = open();
    w->addCriterion();
    setCriterion(0, "Ca43", "GreaterThan", "5000");
    ASSERT_EQ(w->matches().size(), 2);
    QCPGraph* blue = w->matchedGraph();

    EXPECT_FALSE(w->noticeLabel()->isVisible());
    setCriterion(0, "Nope", "GreaterThan", "5000");
    EXPECT_TRUE(w->matches().isEmpty());
    EXPECT_TRUE(logHas("Could not find the channel \"Nope\""));
    EXPECT_EQ(w->matchedGraph(), blue) << "the overlay of the last complete evaluation stays";
    // The reason is shown in the window, not only in the log.
    EXPECT_TRUE(w->noticeLabel()->isVisible());
    EXPECT_EQ(w->noticeLabel()->text(), "Could not find the channel \"Nope\"");

    setCriterion(0, "Short", "GreaterThan", "0");
    EXPECT_TRUE(w->matches().isEmpty());
    EXPECT_TRUE(logHas("The channel \"Short\" has 30 points and the index time 60"));

    // Threshold text that is no number leaves the criterion without a value: a message, no matches.
    setCriterion(0, "Ca43", "GreaterThan", "abc");
    EXPECT_TRUE(w->matches().isEmpty());
    EXPECT_TRUE(logHas("The criterion on \"Ca43\" has no number to compare with"));
    setCriterion(0, "Ca43", "GreaterThan", "5000");
    EXPECT_EQ(w->matches().size(), 2);

    // A reversed range is pointed out rather than evaluated.
    setCriterion(0, "Ca43", "InRange", "20000 to 5000");
    EXPECT_TRUE(w->matches().isEmpty());
    EXPECT_TRUE(logHas("The range of the criterion on \"Ca43\" runs from 20000 down to 5000"));
    setCriterion(0, "Ca43", "InRange", "5000 to 20000");
    EXPECT_EQ(w->matches().size(), 2);
    EXPECT_FALSE(w->noticeLabel()->isVisible()) << "a complete evaluation clears the notice";
}

// Removing the channel that a criterion tests makes the matches void: the window evaluates again at
// once and names the channel that is gone; a channel no criterion tests changes nothing.
TEST_F(AutoselectTest, ACriterionOnAChannelRemovedLaterSaysSoInTheWindow)
{
    auto sr = addChannel("Sr88", TimeSeriesData::tsInput, OstrelArray(60, arma::fill::ones));
    auto mg = addChannel("Mg24", TimeSeriesData::tsInput, OstrelArray(60, arma::fill::ones));
    AutoselectFromBeamWidget* w = open();
    w->addCriterion();
    setCriterion(0, "Ca43", "GreaterThan", "5000");
    w->addCriterion();
    setCriterion(1, "Sr88", "GreaterThan", "0");
    ASSERT_EQ(w->matches().size(), 2);
    Session().data()->removeTimeSeries(mg);
    ostreltest::processEvents();
    EXPECT_EQ(w->matches().size(), 2);
    EXPECT_FALSE(w->noticeLabel()->isVisible());

    Session().data()->removeTimeSeries(sr);
    ostreltest::processEvents();
    EXPECT_TRUE(w->matches().isEmpty());
    EXPECT_EQ(child<QLabel>("selectedMatchesLabel")->text(), "0 of 0 matches selected");
    EXPECT_TRUE(w->noticeLabel()->isVisible());
    EXPECT_EQ(w->noticeLabel()->text(), "Could not find the channel \"Sr88\"");
    saveScreenshot(w, "autoselect_removed_channel");
}

TEST_F(AutoselectTest, TickedMatchesBecomeAGroupInOneUndoableStep)
{
    AutoselectFromBeamWidget* w = open();
    w->addCriterion();
    setCriterion(0, "Ca43", "GreaterThan", "5000");
    tick(1);
    tick(0);
    EXPECT_EQ(child<QLabel>("selectedMatchesLabel")->text(), "2 of 2 matches selected");
    // The light-green overlay holds both matches, a … b inclusive: 15 + 15 points.
    EXPECT_EQ(finiteCount(w->tickedGraph()), 30);
    saveScreenshot(w, "autoselect_matches");

    child<QComboBox>("groupComboBox")->setEditText("Spots");
    child<QLineEdit>("labelLineEdit")->setText("Spot");
    EXPECT_EQ(pressAdd(), "Added 2 selections to group 'Spots'");
    auto group = Session().data()->selectionGroup("Spots");
    ASSERT_EQ(group->count(), 2);
    EXPECT_EQ(group->type(), SelectionGroup::sgSample);
    // Named in tick order: the second match was ticked first.
    QStringList names;
    for (const auto& s : group->selections())
        names << s->name() + "@" + QString::number(s->startTimestamp() - kT0);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Spot1@30", "Spot2@5"}));
    EXPECT_TRUE(logHas(
        "Added 2 selections to selection group Spots using start and end crop values of 0 and 0 s, "
        "respectively, and a minimum duration of 10, with the following criteria: Ca43 GreaterThan 5000. "
        "This group now has 2 selections."));

    CUI().undoStack()->undo();
    EXPECT_FALSE(Session().data()->selectionGroupNames().contains("Spots")) << "undo removes the new group";
    CUI().undoStack()->redo();
    EXPECT_EQ(Session().data()->selectionGroup("Spots")->count(), 2);
}

TEST_F(AutoselectTest, ReplaceAndBaselineAreUndoneAndNothingTickedChangesNothing)
{
    auto group = Session().data()->createSelectionGroup("Gaps", SelectionGroup::sgSample);
    addSelection(group, 1, 3, "old");
    AutoselectFromBeamWidget* w = open();
    w->addCriterion();
    setCriterion(0, "Ca43", "LessThan", "5000");
    child<QComboBox>("groupComboBox")->setEditText("Gaps");
    child<QCheckBox>("replaceCheckBox")->setChecked(true);
    child<QCheckBox>("blCheckBox")->setChecked(true);

    // Nothing ticked: refused, the group keeps its selection and its type.
    EXPECT_EQ(pressAdd(), "Tick the matches to add first; nothing was changed.");
    EXPECT_EQ(group->count(), 1);
    EXPECT_EQ(group->type(), SelectionGroup::sgSample);
    EXPECT_EQ(CUI().undoStack()->count(), 0);

    // The low stretches are 0 … 4 (4 s), 20 … 29 (9 s), 45 … 49 (4 s) and 53 … 59 (6 s); from 5 s on,
    // the second and the fourth.
    child<QDoubleSpinBox>("minDurationSpinBox")->setValue(5);
    ASSERT_EQ(w->matches().size(), 2);
    child<QCheckBox>("fileLabelCheckBox")->setChecked(true);
    EXPECT_FALSE(child<QLineEdit>("labelLineEdit")->isEnabled());
    QTest::mouseClick(child<QToolButton>("selectAllMatches"), Qt::LeftButton);
    EXPECT_EQ(pressAdd(), "Added 2 selections to group 'Gaps'");
    ASSERT_EQ(group->count(), 2);
    EXPECT_EQ(group->type(), SelectionGroup::sgBaseline);
    EXPECT_EQ(group->splineType(), Interpolator::Spline_AutoSmooth);
    // 20 … 29 crosses from the first file into the second and 53 … 59 lies after both: neither is in
    // a file, so both are numbered rather than named ".".
    QStringList names;
    for (const auto& s : group->selections())
        names << s->name();
    EXPECT_EQ(names, (QStringList{"1", "2"}));

    CUI().undoStack()->undo();
    ASSERT_EQ(group->count(), 1);
    EXPECT_EQ(group->selections().first()->name(), "old");
    EXPECT_EQ(group->type(), SelectionGroup::sgSample);

    // A blank group name is refused.
    child<QComboBox>("groupComboBox")->setEditText("");
    EXPECT_EQ(pressAdd(), "The selection group name cannot be blank.");
}

TEST_F(AutoselectTest, FileNamesLabelSelectionsAndReferenceMaterialNamesMakeReferenceGroups)
{
    AutoselectFromBeamWidget* w = open();
    w->addCriterion();
    setCriterion(0, "Ca43", "GreaterThan", "5000");
    child<QCheckBox>("fileLabelCheckBox")->setChecked(true);
    tick(0);
    tick(1);
    child<QComboBox>("groupComboBox")->setEditText("Spots");
    pressAdd();
    QStringList names;
    for (const auto& s : Session().data()->selectionGroup("Spots")->selections())
        names << s->name();
    EXPECT_EQ(names, (QStringList{"STD-1.csv", "Sample-1.csv"}));
}

TEST_F(AutoselectTest, RemovingCriteriaAndChangingTheDisplayChannel)
{
    addChannel("Sr88", TimeSeriesData::tsInput, OstrelArray(60, arma::fill::ones) * 7);
    Session().data()->calculateTotalBeam();
    AutoselectFromBeamWidget* w = open();
    w->addCriterion();
    w->addCriterion();
    setCriterion(0, "Ca43", "GreaterThan", "5000");
    setCriterion(1, "Ca43", "LessThan", "5000");
    EXPECT_TRUE(w->matches().isEmpty()) << "criteria combine by AND";
    w->removeCriterion(); // nothing selected: nothing happens
    EXPECT_EQ(w->criteria().size(), 2);
    auto* view = child<QTableView>("criteriaView");
    view->selectRow(1);
    w->removeCriterion();
    ASSERT_EQ(w->criteria().size(), 1);
    EXPECT_EQ(w->matches().size(), 2);

    child<QComboBox>("channelSelectBox")->setCurrentText("Sr88");
    EXPECT_EQ(w->displayGraph()->pen().widthF(), 0.75);
    EXPECT_EQ(w->matchedGraph()->data()->size(), 60);
    EXPECT_EQ(finiteCount(w->matchedGraph()), 30) << "the overlay follows the new channel";
}

TEST_F(AutoselectTest, ThePluginOpensWindowsInTheSelectionsMenuThatCloseAtASessionReset)
{
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Autoselect");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    EXPECT_EQ(elements.menuPath, QStringList{"Selections"});
    EXPECT_EQ(elements.action->text(), "Selections from criteria");
    elements.action->trigger();
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "createAutoselect"));
    QList<QPointer<QWidget>> windows;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "AutoselectFromBeamWidget" && top->isVisible()) windows << top;
    ASSERT_EQ(windows.size(), 2);
    freshSession();
    ostreltest::processEvents();
    EXPECT_TRUE(windows.at(0).isNull() && windows.at(1).isNull()) << "closed and deleted at the reset";
    plugin->uninstallUIHooks();
}

TEST_F(AutoselectTest, AHundredThousandMatchesStayQuick)
{
    freshSession();
    // 400,000 points in the pattern high, high, low, low: 100,000 runs of 1 s.
    OstrelArray v(400000, arma::fill::zeros);
    for (arma::uword i = 0; i < v.n_elem; i += 4)
        v[i] = v[i + 1] = 10;
    addChannel("Ca43", TimeSeriesData::tsInput, v);
    Session().data()->calculateTotalBeam();
    AutoselectFromBeamWidget* w = open();
    child<QDoubleSpinBox>("minDurationSpinBox")->setValue(1);
    QElapsedTimer timer;
    timer.start();
    w->addCriterion();
    setCriterion(0, "Ca43", "GreaterThan", "5");
    EXPECT_EQ(w->matches().size(), 100000);
    QTest::mouseClick(child<QToolButton>("selectAllMatches"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>("selectedMatchesLabel")->text(), "100000 of 100000 matches selected");
    EXPECT_LT(timer.elapsed(), 10000);
}
