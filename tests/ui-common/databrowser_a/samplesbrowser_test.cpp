#include "browserfixture.h"

#include "log/log.h"
#include "log/logentry.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "interpolators/interpolator.h"
#include "widgets/databrowser/samplesbrowser.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointF>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

QStringList column(QTableView* view, int c = 0)
{
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row) texts << view->model()->index(row, c).data().toString();
    return texts;
}

void chooseRows(QTableView* view, const QStringList& names)
{
    view->selectionModel()->clearSelection();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        if (names.contains(index.data().toString()))
            view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

QStringList logSince(unsigned long from)
{
    QStringList messages;
    for (unsigned long i = from; i < OvLog().messageCount(); ++i) messages << OvLog().entryAt(i)->message();
    return messages;
}

int countContaining(const QStringList& messages, const QString& text)
{
    return int(std::count_if(messages.begin(), messages.end(), [&text](const QString& m) { return m.contains(text); }));
}

QSharedPointer<SelectionGroup> group(const QString& name)
{
    try {
        return Session().data()->selectionGroup(name);
    } catch (const std::exception&) {
        return {};
    }
}

QStringList selectionNames(const QSharedPointer<SelectionGroup>& g)
{
    QStringList names;
    if (g)
        for (const auto& s : g->selections()) names << s->name();
    return names;
}

// The log over the first export (acquired 15:06:01), with two spots outside the data's span.
const QList<browsertest::LogSpot> kSpots{{"Early_1", -300, 10},   {"NIST610_3", 26, 58}, {"Zircon_1", 100, 10},
                                         {"Zircon_2", 130, 10},   {"Zircon_3", 160, 10}, {"Sample_A", 190, 10},
                                         {"Late_1", 2000, 10}};

class SamplesBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(browsertest::importAgilent());
        browsertest::useReferenceMaterials(rmFolder, {"NIST610", "NIST612"});
        base = browsertest::acquired(15, 6, 1);
        const QString log = browsertest::writeLaserLog(dir.filePath(QStringLiteral("spots_log.csv")), base, kSpots);
        ASSERT_TRUE(Session().data()->importLaserLog(log, 0.0));
        ostreltest::processEvents();
        browser.reset(new SamplesBrowser(Session().data(), Session().RMs()));
        browser->resize(1040, 640);
        browser->show();
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        QSettings s;
        s.remove(QStringLiteral("AutoSelections"));
        for (const char* key : {"StartCrop", "Duration", "EndCrop"})
            s.remove(QStringLiteral("SamplesBrowser/") + QLatin1String(key));
    }

    QTemporaryDir dir;
    QTemporaryDir rmFolder;
    double base = 0;
    std::unique_ptr<SamplesBrowser> browser;
};

} // namespace

TEST_F(SamplesBrowserTest, ListsTheSamplesOfBothKinds)
{
    EXPECT_EQ(column(browser->dataSamplesView()),
              (QStringList{"STD-3.D", "A1-1.D", "A1-5.D", "A1-10.D", "STD-3.D"}));
    EXPECT_EQ(column(browser->dataSamplesView(), 4),
              (QStringList{"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv", "STD-2.csv"}));
    EXPECT_EQ(column(browser->logSamplesView()),
              (QStringList{"Early_1", "NIST610_3", "Zircon_1", "Zircon_2", "Zircon_3", "Sample_A", "Late_1"}));
    EXPECT_EQ(browser->logSamplesView()->model()->columnCount(), 10);
}

TEST_F(SamplesBrowserTest, SearchesByTextExpressionInversionAndPaths)
{
    auto* search = browser->findChild<QLineEdit*>(QStringLiteral("searchLineEdit"));
    auto* regex = browser->findChild<QToolButton*>(QStringLiteral("regexButton"));
    auto* paths = browser->findChild<QToolButton*>(QStringLiteral("pathsButton"));
    struct Case
    {
        const char* text;
        bool regex;
        bool paths;
        int data;
        QStringList logs;
    };
    const QList<Case> cases{
        {"Zircon", false, false, 0, {"Zircon_1", "Zircon_2", "Zircon_3"}},
        {"Zircon_.", false, false, 0, {}},
        {"Zircon_.", true, false, 0, {"Zircon_1", "Zircon_2", "Zircon_3"}},
        {"A1-1", false, false, 2, {}}, // A1-1.D and A1-10.D
        {"!.*_\\d", true, false, 5, {"Sample_A"}},
        {"(unclosed", true, false, 0, {}},
        {"zircon", false, false, 0, {}}, // case-sensitive
        // In the source paths: the data samples' files and the log's own file name (column 9).
        {"Sample-", false, true, 3, {}},
        {"spots_log", false, true, 0, {"Early_1", "NIST610_3", "Zircon_1", "Zircon_2", "Zircon_3", "Sample_A", "Late_1"}},
        {"circle", false, true, 0, {}}, // the spot type is not a path
    };
    for (const Case& c : cases) {
        regex->setChecked(c.regex);
        paths->setChecked(c.paths);
        search->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(browser->dataSamplesView()->model()->rowCount(), c.data) << c.text;
        EXPECT_EQ(column(browser->logSamplesView()), c.logs) << c.text;
    }
}

TEST_F(SamplesBrowserTest, CriteriaApplyOnlyWhileAdvancedSearchIsOn)
{
    QTableWidget* table = browser->advancedSearchTable();
    auto* advanced = browser->findChild<QToolButton*>(QStringLiteral("advancedSearchButton"));
    ASSERT_TRUE(table && advanced);
    EXPECT_EQ(table->rowCount(), 9);
    EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("Duration (sec)"));
    // Duration above 20 s: only NIST610_3 (58 s) among the spots, every 250-s data sample.
    table->item(2, 1)->setText(QStringLiteral(">"));
    table->item(2, 2)->setText(QStringLiteral("20"));
    table->item(2, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(browser->logSamplesView()->model()->rowCount(), 7);
    advanced->setChecked(true);
    EXPECT_EQ(column(browser->logSamplesView()), QStringList{"NIST610_3"});
    EXPECT_EQ(browser->dataSamplesView()->model()->rowCount(), 5);
    // A value that is no number compares as text, and a property the data table lacks is skipped there.
    table->item(2, 2)->setText(QStringLiteral("abc"));
    table->item(4, 2)->setText(QStringLiteral("square"));
    table->item(4, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(browser->logSamplesView()->model()->rowCount(), 0);
    advanced->setChecked(false);
    EXPECT_EQ(browser->logSamplesView()->model()->rowCount(), 7);
}

TEST_F(SamplesBrowserTest, CopyJoinsCellsByTabsAndRowsByLines)
{
    QApplication::clipboard()->setText(QStringLiteral("before"));
    browser->setFocus();
    QTest::keySequence(browser.get(), QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QString());

    ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
    chooseRows(browser->logSamplesView(), {"Zircon_2", "Zircon_1"});
    QTest::keySequence(browser->logSamplesView(), QKeySequence::Copy);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines) EXPECT_EQ(line.split(QLatin1Char('\t')).size(), 10) << line.toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Zircon_1\t")));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Zircon_2\t")));
}

TEST_F(SamplesBrowserTest, ChoosingInOneTableClearsTheOther)
{
    ASSERT_TRUE(browsertest::focus(browser->dataSamplesView()));
    chooseRows(browser->dataSamplesView(), {"A1-5.D"});
    ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
    chooseRows(browser->logSamplesView(), {"Zircon_1"});
    EXPECT_FALSE(browser->dataSamplesView()->selectionModel()->hasSelection());
    ASSERT_TRUE(browsertest::focus(browser->dataSamplesView()));
    chooseRows(browser->dataSamplesView(), {"A1-5.D"});
    EXPECT_FALSE(browser->logSamplesView()->selectionModel()->hasSelection());
}

TEST_F(SamplesBrowserTest, ZoomCoversTheChosenSamplesAndAutoZoomFollows)
{
    QSignalSpy spy(Session().data(), &DataManager::requestTimeRange);
    ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
    chooseRows(browser->logSamplesView(), {"Zircon_3", "Zircon_1"});
    browser->zoomSamples();
    ASSERT_EQ(spy.count(), 1);
    // Zircon_1 starts 100 s after 15:06:01; Zircon_3's laser goes off 170.5 s after it.
    EXPECT_EQ(spy.at(0).at(0).toDateTime(), QDateTime(QDate(2015, 10, 29), QTime(15, 7, 41)));
    // (the table shows milliseconds cut, not rounded)
    EXPECT_LE(qAbs(spy.at(0).at(1).toDateTime().msecsTo(QDateTime(QDate(2015, 10, 29), QTime(15, 8, 51, 500)))), 1);

    browser->findChild<QCheckBox*>(QStringLiteral("autoZoomCheckBox"))->setChecked(true);
    chooseRows(browser->logSamplesView(), {"Sample_A"});
    EXPECT_GE(spy.count(), 2);
    EXPECT_EQ(spy.last().at(0).toDateTime(), QDateTime(QDate(2015, 10, 29), QTime(15, 9, 11)));
}

TEST_F(SamplesBrowserTest, FullPathsFollowTheHeaderMenuAndAreRemembered)
{
    QAction* dataPaths = nullptr;
    for (QMenu* m : browser->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (a->text() == QLatin1String("Show full file paths") && !dataPaths) dataPaths = a;
    ASSERT_TRUE(dataPaths);
    dataPaths->setChecked(true);
    const QStringList shown = column(browser->dataSamplesView(), 4);
    const QStringList logs = column(browser->logSamplesView(), 9);
    int full = 0;
    for (const QString& s : shown) full += s.startsWith(browsertest::agilentFolder()) ? 1 : 0;
    EXPECT_EQ(full, 5);
    EXPECT_EQ(logs.first(), QStringLiteral("spots_log.csv"));
    EXPECT_TRUE(QSettings().value(QStringLiteral("SamplesBrowser/ShowFullDataFilePath")).toBool());
    SamplesBrowser next(Session().data(), Session().RMs());
    EXPECT_TRUE(next.dataSamplesView()->model()->index(0, 4).data().toString().startsWith(browsertest::agilentFolder()));
    dataPaths->setChecked(false);
}

TEST_F(SamplesBrowserTest, ScreenshotOfTheCriteriaTable)
{
    browser->advancedSearchTable()->item(2, 0)->setCheckState(Qt::Checked);
    browser->advancedSearchTable()->item(2, 1)->setText(QStringLiteral(">"));
    browser->advancedSearchTable()->item(2, 2)->setText(QStringLiteral("20"));
    uitest::saveScreenshot(browser.get(), QStringLiteral("samplesbrowser_tables"));
    browser->advancedSearchMenu()->popup(browser->mapToGlobal(QPoint(600, 40)));
    ostreltest::processEvents();
    uitest::saveScreenshot(browser->advancedSearchMenu(), QStringLiteral("samplesbrowser_criteria"));
    browser->advancedSearchMenu()->close();
}

namespace {

template <typename T>
T* field(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

QDialogButtonBox* buttons(QWidget* dialog)
{
    return dialog->findChild<QDialogButtonBox*>();
}

} // namespace

TEST_F(SamplesBrowserTest, SelectionsFromChosenLogSamplesCarryTheirSpots)
{
    ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
    chooseRows(browser->logSamplesView(), {"Zircon_1", "Zircon_2"});
    QString suggested;
    uitest::onNextModal([&suggested](QWidget* d) {
        suggested = field<QComboBox>(d, "groupComboBox")->currentText();
        field<QDoubleSpinBox>(d, "startCropSpinBox")->setValue(1);
        field<QDoubleSpinBox>(d, "endCropSpinBox")->setValue(2);
        buttons(d)->button(QDialogButtonBox::Ok)->click();
    });
    const unsigned long before = OvLog().messageCount();
    browser->createSelections();
    // No group or reference material is like "Zircon_1": the run number is cut off.
    EXPECT_EQ(suggested, QStringLiteral("Zircon"));
    const auto zircon = group(QStringLiteral("Zircon"));
    ASSERT_TRUE(zircon);
    EXPECT_EQ(zircon->type(), SelectionGroup::sgSample);
    ASSERT_EQ(selectionNames(zircon), (QStringList{"Zircon_1", "Zircon_2"}));
    const auto first = zircon->selections().first();
    // Zircon_1: laser on from 100 s to 110.5 s after 15:06:01; crops 1 s and 2 s.
    EXPECT_NEAR(first->startTimestamp(), base + 101.0, 1e-3);
    EXPECT_NEAR(first->endTimestamp(), base + 108.5, 1e-3);
    EXPECT_NEAR(first->property(QStringLiteral("Initial StartTime")).toDouble(), base + 101.0, 1e-3);
    EXPECT_EQ(first->property(QStringLiteral("LaserLogSampleName")).toString(), QStringLiteral("Zircon_1"));
    EXPECT_DOUBLE_EQ(first->property(QStringLiteral("Spot Width")).toDouble(), 35.0);
    EXPECT_DOUBLE_EQ(first->property(QStringLiteral("Rep Rate")).toDouble(), 10.0);
    EXPECT_EQ(first->property(QStringLiteral("Sequence Number")).toInt(), 3);
    const auto coords = first->property(QStringLiteral("Coords")).value<QList<QPointF>>();
    ASSERT_EQ(coords.size(), 2);
    EXPECT_EQ(coords.at(0), QPointF(1300, 2000));
    EXPECT_EQ(coords.at(1), QPointF(1350, 2000));
    EXPECT_EQ(countContaining(logSince(before),
                              QStringLiteral("Added 2 samples to selection group Zircon using start and end crop values "
                                             "of 1 and 2 s, respectively. This group now has 2 selections.")),
              1);
    EXPECT_DOUBLE_EQ(QSettings().value(QStringLiteral("SamplesBrowser/EndCrop")).toDouble(), 2.0);
}

TEST_F(SamplesBrowserTest, SelectionsOutsideTheDataAreRefusedOneByOne)
{
    ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
    chooseRows(browser->logSamplesView(), {"Early_1", "NIST610_3", "Late_1"});
    QSettings().setValue(QStringLiteral("SamplesBrowser/StartCrop"), 0.0);
    QSettings().setValue(QStringLiteral("SamplesBrowser/EndCrop"), 0.0);
    QString suggested;
    uitest::onNextModal([&suggested](QWidget* d) {
        suggested = field<QComboBox>(d, "groupComboBox")->currentText();
        // A new group named exactly as a reference material becomes a reference-material group.
        field<QComboBox>(d, "groupComboBox")->setEditText(QStringLiteral("NIST610"));
        buttons(d)->button(QDialogButtonBox::Ok)->click();
    });
    const unsigned long before = OvLog().messageCount();
    browser->createSelections();
    // The suggestion comes from the first chosen row.
    EXPECT_EQ(suggested, QStringLiteral("Early"));
    const auto nist = group(QStringLiteral("NIST610"));
    ASSERT_TRUE(nist);
    EXPECT_EQ(nist->type(), SelectionGroup::sgReferenceMaterial);
    EXPECT_EQ(selectionNames(nist), QStringList{"NIST610_3"});
    const QStringList log = logSince(before);
    EXPECT_EQ(countContaining(log, QStringLiteral("with name 'Early_1' as it ends before the first mass-spectrometer datapoint")), 1);
    EXPECT_EQ(countContaining(log, QStringLiteral("with name 'Late_1' as it starts after the last mass-spectrometer datapoint")), 1);
}

TEST_F(SamplesBrowserTest, DurationWinsOverTheEndCropAndTheyResetEachOther)
{
    QSettings().setValue(QStringLiteral("SamplesBrowser/StartCrop"), 0.0);
    QSettings().setValue(QStringLiteral("SamplesBrowser/Duration"), 2.5);
    QSettings().setValue(QStringLiteral("SamplesBrowser/EndCrop"), 3.0);
    ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
    chooseRows(browser->logSamplesView(), {"Sample_A"});
    double shownDuration = 0, shownEnd = 0;
    uitest::onNextModal([&](QWidget* d) {
        shownDuration = field<QDoubleSpinBox>(d, "durationSpinBox")->value();
        shownEnd = field<QDoubleSpinBox>(d, "endCropSpinBox")->value();
        buttons(d)->button(QDialogButtonBox::Ok)->click();
    });
    const unsigned long before = OvLog().messageCount();
    browser->createSelections();
    EXPECT_DOUBLE_EQ(shownDuration, 2.5);
    EXPECT_DOUBLE_EQ(shownEnd, 3.0);
    const auto sample = group(QStringLiteral("Sample_A"));
    ASSERT_TRUE(sample);
    ASSERT_EQ(sample->count(), 1);
    EXPECT_NEAR(sample->selections().first()->endTimestamp() - sample->selections().first()->startTimestamp(), 2.5, 1e-6);
    EXPECT_EQ(countContaining(logSince(before), QStringLiteral("crop values of 0 and 3 s")), 1);

    // Typing an end crop resets the duration, and the other way round, without bouncing back.
    chooseRows(browser->logSamplesView(), {"Sample_A"});
    uitest::onNextModal([&](QWidget* d) {
        field<QDoubleSpinBox>(d, "endCropSpinBox")->setValue(4);
        shownDuration = field<QDoubleSpinBox>(d, "durationSpinBox")->value();
        shownEnd = field<QDoubleSpinBox>(d, "endCropSpinBox")->value();
        buttons(d)->button(QDialogButtonBox::Cancel)->click();
    });
    browser->createSelections();
    EXPECT_DOUBLE_EQ(shownDuration, 0.0);
    EXPECT_DOUBLE_EQ(shownEnd, 4.0);
    // Cancel writes nothing back.
    EXPECT_DOUBLE_EQ(QSettings().value(QStringLiteral("SamplesBrowser/Duration")).toDouble(), 2.5);
}

TEST_F(SamplesBrowserTest, AnEmptyGroupNameIsRefused)
{
    ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
    chooseRows(browser->logSamplesView(), {"Zircon_1"});
    bool stayedOpen = false;
    uitest::onNextModal([&](QWidget* d) {
        field<QComboBox>(d, "groupComboBox")->setEditText(QStringLiteral("  "));
        buttons(d)->button(QDialogButtonBox::Ok)->click();
        stayedOpen = d->isVisible();
        buttons(d)->button(QDialogButtonBox::Cancel)->click();
    });
    const int groups = Session().data()->selectionGroups().size();
    browser->createSelections();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Session().data()->selectionGroups().size(), groups);
}

TEST_F(SamplesBrowserTest, DataSamplesReplaceAGroupAndMakeItABaseline)
{
    const auto existing = Session().data()->createSelectionGroup(QStringLiteral("Blanks"), SelectionGroup::sgSample);
    existing->addSelection(QSharedPointer<Selection>(new Selection(existing, base + 1, base + 2)));
    ASSERT_TRUE(browsertest::focus(browser->dataSamplesView()));
    chooseRows(browser->dataSamplesView(), {"A1-5.D"});
    QSettings().setValue(QStringLiteral("SamplesBrowser/StartCrop"), 10.0);
    QSettings().setValue(QStringLiteral("SamplesBrowser/Duration"), 0.0);
    QSettings().setValue(QStringLiteral("SamplesBrowser/EndCrop"), 10.0);
    uitest::onNextModal([](QWidget* d) {
        field<QComboBox>(d, "groupComboBox")->setEditText(QStringLiteral("Blanks"));
        field<QCheckBox>(d, "replaceCheckBox")->setChecked(true);
        field<QCheckBox>(d, "baselineCheckBox")->setChecked(true);
        buttons(d)->button(QDialogButtonBox::Ok)->click();
    });
    browser->createSelections();
    ASSERT_EQ(existing->count(), 1);
    EXPECT_EQ(existing->type(), SelectionGroup::sgBaseline);
    EXPECT_EQ(existing->splineType(), Interpolator::Spline_AutoSmooth);
    const auto s = existing->selections().first();
    EXPECT_EQ(s->name(), QStringLiteral("A1-5.D"));
    // A1-5.D runs from 15:15:37 for 249.572 s; crops of 10 s at both ends.
    EXPECT_NEAR(s->startTimestamp(), browsertest::acquired(15, 15, 37) + 10.0, 1e-3);
    EXPECT_NEAR(s->endTimestamp(), browsertest::acquired(15, 15, 37) + 239.572, 2e-3);
    EXPECT_FALSE(s->property(QStringLiteral("Spot Shape")).isValid());
    EXPECT_TRUE(s->property(QStringLiteral("Initial EndTime")).isValid());
}

TEST_F(SamplesBrowserTest, NothingChosenOpensNoDialog)
{
    bool opened = false;
    uitest::onNextModal([&opened](QWidget* w) { opened = true; w->close(); }, 300);
    const unsigned long before = OvLog().messageCount();
    browser->createSelections();
    ostreltest::waitFor([] { return false; }, 400);
    EXPECT_FALSE(opened);
    EXPECT_EQ(countContaining(logSince(before), QStringLiteral("Nothing selected?")), 1);
}

TEST(AutoSelectionProposals, NamesMatchReferenceMaterialsAndEarlierSamples)
{
    using P = SamplesBrowser::GroupProposal;
    const QStringList rms{"NIST610", "NIST612"};
    struct Case
    {
        QStringList samples;
        bool removeNumber;
        QList<QPair<QString, QString>> rows; // text, group
        QList<bool> trophies;
    };
    const QList<Case> cases{
        {{"NIST610_3"}, true, {{"NIST610", "NIST610"}}, {true}},
        // The name without its number scores 1.1 against the reference material itself.
        {{"NIST610_3"}, false, {{"NIST610_3", "NIST610"}}, {true}},
        {{"Zircon_1", "Zircon_2", "Zircon_3"}, true, {{"Zircon", "Zircon"}, {"Zircon", "Zircon"}, {"Zircon", "Zircon"}},
         {false, false, false}},
        // Without the option Zircon_2 and Zircon_3 meet the candidate Zircon_1 (score 0.875).
        {{"Zircon_1", "Zircon_2", "Zircon_3"}, false,
         {{"Zircon_1", "Zircon_1"}, {"Zircon_2", "Zircon_1"}, {"Zircon_3", "Zircon_1"}}, {false, false, false}},
        {{"Qz"}, true, {{"Qz", "Qz"}}, {false}},
    };
    for (const Case& c : cases) {
        const QList<P> rows = SamplesBrowser::groupProposals(c.samples, rms, 0.5, c.removeNumber);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.samples.join(',').toStdString();
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows.at(i).text, c.rows.at(i).first) << i;
            EXPECT_EQ(rows.at(i).group, c.rows.at(i).second) << i;
            EXPECT_EQ(rows.at(i).referenceMaterial, c.trophies.at(i)) << i;
        }
    }
}

TEST(AutoSelectionProposals, RunNumbersAreCutAtTheEnd)
{
    const QList<QPair<QString, QString>> cases{
        {"NIST610_3", "NIST610"}, {"GJ1-r2", "GJ1"},       {"Spot (4)", "Spot "},  {"BHVO_2G", "BHVO_2G"},
        {"Sample_A", "Sample_A"}, {"A_r12", "A"},          {"Plain", "Plain"},     {"_1", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SamplesBrowser::withoutRunNumber(c.first), c.second) << c.first.toStdString();
}

TEST_F(SamplesBrowserTest, AutoSelectionsMakeGroupsBaselinesAndWarnings)
{
    ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
    QStringList groupColumn;
    bool trophy = false;
    uitest::onNextModal([&](QWidget* d) {
        auto* table = field<QTableWidget>(d, "groupTable");
        for (int r = 0; r < table->rowCount(); ++r) groupColumn << table->item(r, 1)->text();
        trophy = !table->item(1, 1)->icon().isNull() && table->item(2, 1)->icon().isNull();
        d->resize(560, 600);
        uitest::saveScreenshot(d, QStringLiteral("autoselections_proposals"));
        buttons(d)->button(QDialogButtonBox::Ok)->click();
    });
    const unsigned long before = OvLog().messageCount();
    browser->autoSetupSelections();
    EXPECT_EQ(groupColumn, (QStringList{"Early", "NIST610", "Zircon", "Zircon", "Zircon", "Sample_A", "Late"}));
    EXPECT_TRUE(trophy);

    const auto nist = group(QStringLiteral("NIST610"));
    ASSERT_TRUE(nist);
    EXPECT_EQ(nist->type(), SelectionGroup::sgReferenceMaterial);
    ASSERT_EQ(nist->count(), 1);
    // NIST610_3: laser on from 26 s to 84.5 s; trims of 1 s at both ends.
    EXPECT_NEAR(nist->selections().first()->startTimestamp(), base + 27.0, 1e-3);
    EXPECT_NEAR(nist->selections().first()->endTimestamp(), base + 83.5, 1e-3);
    EXPECT_EQ(nist->selections().first()->name(), QStringLiteral("NIST610_3"));
    EXPECT_EQ(nist->selections().first()->property(QStringLiteral("Spot Shape")).toString(), QStringLiteral("circle"));
    EXPECT_EQ(selectionNames(group(QStringLiteral("Zircon"))), (QStringList{"Zircon_1", "Zircon_2", "Zircon_3"}));
    EXPECT_EQ(group(QStringLiteral("Zircon"))->type(), SelectionGroup::sgSample);
    // The groups of skipped samples exist, empty.
    ASSERT_TRUE(group(QStringLiteral("Early")));
    EXPECT_EQ(group(QStringLiteral("Early"))->count(), 0);
    ASSERT_TRUE(group(QStringLiteral("Late")));
    EXPECT_EQ(group(QStringLiteral("Late"))->count(), 0);
    const QStringList log = logSince(before);
    EXPECT_EQ(countContaining(log, QStringLiteral("name 'Early_1' as it ends before the first mass-spectrometer datapoint")), 1);
    EXPECT_EQ(countContaining(log, QStringLiteral("name 'Late_1' as it starts after the last mass-spectrometer datapoint")), 1);

    // Baselines: from t - 20 to t - 5 before every sample, in the baseline group.
    const auto baselines = group(QStringLiteral("Baseline"));
    ASSERT_TRUE(baselines);
    EXPECT_EQ(baselines->type(), SelectionGroup::sgBaseline);
    ASSERT_EQ(baselines->count(), 7);
    QList<double> starts;
    for (const auto& s : baselines->selections()) {
        EXPECT_NEAR(s->endTimestamp() - s->startTimestamp(), 15.0, 1e-6);
        starts << s->startTimestamp() - base;
    }
    std::sort(starts.begin(), starts.end());
    const QList<double> expected{-320, 6, 80, 110, 140, 170, 1980};
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(starts.at(i), expected.at(i), 1e-3) << i;
    EXPECT_TRUE(QSettings().contains(QStringLiteral("AutoSelections/MatchRatio")));
}

TEST_F(SamplesBrowserTest, AutoSelectionsJoinOrReplaceExistingGroups)
{
    for (bool replace : {false, true}) {
        ASSERT_TRUE(browsertest::importAgilent());
        ASSERT_TRUE(Session().data()->importLaserLog(dir.filePath(QStringLiteral("spots_log.csv")), 0.0));
        browser.reset(new SamplesBrowser(Session().data(), Session().RMs()));
        browser->show();
        const auto old = Session().data()->createSelectionGroup(QStringLiteral("Zircon"), SelectionGroup::sgSample);
        old->addSelection(QSharedPointer<Selection>(new Selection(old, base + 1, base + 2)));
        ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
        uitest::onNextModal([replace](QWidget* d) {
            field<QCheckBox>(d, "replaceExistingCheckBox")->setChecked(replace);
            field<QCheckBox>(d, "baselinesCheckBox")->setChecked(false);
            buttons(d)->button(QDialogButtonBox::Ok)->click();
        });
        browser->autoSetupSelections();
        const auto zircon = group(QStringLiteral("Zircon"));
        ASSERT_TRUE(zircon);
        EXPECT_EQ(zircon == old, !replace);
        EXPECT_EQ(zircon->count(), replace ? 3 : 4);
        EXPECT_FALSE(group(QStringLiteral("Baseline")));
    }
}

TEST_F(SamplesBrowserTest, AutoSelectionsCancelChangesNothing)
{
    ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
    const QStringList groups = Session().data()->selectionGroupNames();
    uitest::onNextModal([](QWidget* d) {
        field<QDoubleSpinBox>(d, "startTrimSpinBox")->setValue(5);
        buttons(d)->button(QDialogButtonBox::Cancel)->click();
    });
    browser->autoSetupSelections();
    EXPECT_EQ(Session().data()->selectionGroupNames(), groups);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("AutoSelections/StartTrim")));
}

TEST_F(SamplesBrowserTest, AutoSelectionsSkipBlankGroupNamesAndRefillOnOptionChanges)
{
    ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
    QString afterRefill;
    uitest::onNextModal([&](QWidget* d) {
        auto* table = field<QTableWidget>(d, "groupTable");
        table->item(2, 1)->setText(QStringLiteral("Typed"));
        // A change of the option rebuilds the table and loses the typed name.
        field<QCheckBox>(d, "removeRunNumberCheckBox")->setChecked(false);
        afterRefill = table->item(2, 1)->text();
        field<QCheckBox>(d, "removeRunNumberCheckBox")->setChecked(true);
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 1)->text() == QLatin1String("Zircon")) table->item(r, 1)->setText(QStringLiteral(" "));
        field<QCheckBox>(d, "baselinesCheckBox")->setChecked(false);
        buttons(d)->button(QDialogButtonBox::Ok)->click();
    });
    const unsigned long before = OvLog().messageCount();
    browser->autoSetupSelections();
    EXPECT_EQ(afterRefill, QStringLiteral("Zircon_1"));
    for (const QString& name : Session().data()->selectionGroupNames()) EXPECT_FALSE(name.trimmed().isEmpty());
    EXPECT_FALSE(group(QStringLiteral("Zircon")));
    EXPECT_EQ(countContaining(logSince(before), QStringLiteral("as its group name is empty")), 3);
    EXPECT_TRUE(group(QStringLiteral("NIST610")));
}

TEST_F(SamplesBrowserTest, AutoSelectionsWithNoTableFocusedStillMakeTheBaselineGroup)
{
    browser->setFocus();
    browser->dataSamplesView()->clearFocus();
    browser->logSamplesView()->clearFocus();
    int rows = -1;
    uitest::onNextModal([&rows](QWidget* d) {
        rows = field<QTableWidget>(d, "groupTable")->rowCount();
        field<QCheckBox>(d, "baselinesCheckBox")->setChecked(true);
        buttons(d)->button(QDialogButtonBox::Ok)->click();
    });
    browser->autoSetupSelections();
    EXPECT_EQ(rows, 0);
    ASSERT_TRUE(group(QStringLiteral("Baseline")));
    EXPECT_EQ(group(QStringLiteral("Baseline"))->count(), 0);
}

TEST_F(SamplesBrowserTest, LogMetadataIsSetLastAndOverridesTheRecord)
{
    for (const auto& s : Session().data()->laserLogSamples())
        if (s->sampleName() == QLatin1String("Sample_A")) {
            s->setAngle(10.0);
            s->setMetadata(QStringLiteral("Spot Angle"), 45.0);
            s->setMetadata(QStringLiteral("Operator"), QStringLiteral("J. Doe"));
        }
    QSettings().setValue(QStringLiteral("SamplesBrowser/Duration"), 0.0);
    ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
    chooseRows(browser->logSamplesView(), {"Sample_A"});
    uitest::onNextModal([](QWidget* d) { buttons(d)->button(QDialogButtonBox::Ok)->click(); });
    browser->createSelections();
    const auto g = group(QStringLiteral("Sample_A"));
    ASSERT_TRUE(g);
    ASSERT_EQ(g->count(), 1);
    EXPECT_DOUBLE_EQ(g->selections().first()->property(QStringLiteral("Spot Angle")).toDouble(), 45.0);
    EXPECT_EQ(g->selections().first()->property(QStringLiteral("Operator")).toString(), QStringLiteral("J. Doe"));
}

TEST_F(SamplesBrowserTest, TablesRebuiltWhileTheDialogIsOpenDoNotLoseTheChosenSamples)
{
    ASSERT_TRUE(browsertest::focus(browser->logSamplesView()));
    chooseRows(browser->logSamplesView(), {"Zircon_1", "Zircon_3"});
    uitest::onNextModal([](QWidget* d) {
        // An import elsewhere rebuilds both tables under the open dialog.
        emit Session().data()->logsChanged();
        emit Session().data()->dataChanged();
        ostreltest::processEvents();
        field<QComboBox>(d, "groupComboBox")->setEditText(QStringLiteral("Kept"));
        buttons(d)->button(QDialogButtonBox::Ok)->click();
    });
    browser->createSelections();
    EXPECT_EQ(selectionNames(group(QStringLiteral("Kept"))), (QStringList{"Zircon_1", "Zircon_3"}));
    EXPECT_DOUBLE_EQ(group(QStringLiteral("Kept"))->selections().first()->property(QStringLiteral("Spot Width")).toDouble(),
                     35.0);
}

TEST_F(SamplesBrowserTest, AutoSelectionsFromDataSamplesCarryOnlyTheirTimes)
{
    ASSERT_TRUE(browsertest::focus(browser->dataSamplesView()));
    uitest::onNextModal([](QWidget* d) {
        field<QCheckBox>(d, "baselinesCheckBox")->setChecked(false);
        buttons(d)->button(QDialogButtonBox::Ok)->click();
    });
    browser->autoSetupSelections();
    // The two standards share one name, so one group; each export runs 249.572 s, trims of 1 s.
    const auto standards = group(QStringLiteral("STD-3.D"));
    ASSERT_TRUE(standards);
    ASSERT_EQ(standards->count(), 2);
    for (const auto& s : standards->selections()) {
        EXPECT_NEAR(s->duration(), 247.572, 2e-3);
        EXPECT_TRUE(s->property(QStringLiteral("Initial StartTime")).isValid());
        EXPECT_FALSE(s->property(QStringLiteral("Spot Shape")).isValid());
        EXPECT_FALSE(s->property(QStringLiteral("Coords")).isValid());
    }
    // A1-5.D and A1-10.D meet the candidate A1-1.D with 2*5/12 = 0.83 and 2*6/13 = 0.92 (matching
    // blocks counted by hand), above the cut-off 0.5: the three carbonate files make one group.
    ASSERT_TRUE(group(QStringLiteral("A1-1.D")));
    EXPECT_EQ(selectionNames(group(QStringLiteral("A1-1.D"))), (QStringList{"A1-1.D", "A1-5.D", "A1-10.D"}));
    EXPECT_FALSE(group(QStringLiteral("A1-5.D")));
}
