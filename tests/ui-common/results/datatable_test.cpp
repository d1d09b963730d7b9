#include "resultsfixture.h"

#include "filedialogs.h"
#include "models/resultsfilterstablemodel.h"
#include "models/resultsproxymodel.h"
#include "models/resultstablemodel.h"
#include "readback.h"
#include "widgets/ostreltableview.h"
#include "widgets/results/resultfiltersdialog.h"
#include "widgets/results/resultoptionsdialog.h"
#include "widgets/results/resultsdatatablewidget.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOptionGroupBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace resultstest;

namespace {

const QString pm = QStringLiteral(" \u00B1 ");

QStringList shownRows(const QAbstractItemModel& m)
{
    QStringList names;
    for (int r = 0; r < m.rowCount(); ++r) names << m.index(r, 0).data().toString();
    return names;
}

QStringList shownHeaders(const QAbstractItemModel& m)
{
    QStringList names;
    for (int c = 0; c < m.columnCount(); ++c) names << m.headerData(c, Qt::Horizontal).toString();
    return names;
}

int columnOf(const QAbstractItemModel& m, const QString& header)
{
    for (int c = 0; c < m.columnCount(); ++c)
        if (m.headerData(c, Qt::Horizontal).toString() == header) return c;
    return -1;
}

QString cellOf(const QAbstractItemModel& m, const QString& rowName, const QString& header)
{
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.index(r, 0).data().toString() == rowName) return m.index(r, columnOf(m, header)).data().toString();
    return QStringLiteral("<no row>");
}

// Clicks the check box in the title of a checkable group box, where a user would.
void clickGroupBoxTitle(QGroupBox* box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
    option.text = box->title();
    option.lineWidth = 1;
    option.features = QStyleOptionFrame::None;
    option.state |= QStyle::State_On;
    const QRect r = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, r.center());
}

template <typename Popup>
Popup* openPopup()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<Popup*>(w); p && p->isVisible()) return p;
    return nullptr;
}

class DataTable : public ResultsSession
{
public:
    void SetUp() override
    {
        ResultsSession::SetUp();
        if (HasFatalFailure()) return;
        widget = std::make_unique<ResultsDataTableWidget>();
        widget->resize(1100, 560);
        widget->show();
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        closePopups();
        widget.reset();
        ResultsSession::TearDown();
    }
    void closePopups()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<OstrelDialog*>(w)) delete w;
    }
    QStringList allNames() const
    {
        QStringList names;
        for (const auto& g : data->selectionGroups())
            for (const auto& s : g->selections()) names << s->name();
        return names;
    }
    QStringList namesOf(const QSharedPointer<SelectionGroup>& g) const
    {
        QStringList names;
        for (const auto& s : g->selections()) names << s->name();
        return names;
    }
    ResultsProxyModel* proxy() const { return widget->proxyModel(); }
    void setFilters(const QList<ResultsWidget::Filter>& records, bool useAnd)
    {
        qDeleteAll(*widget->filters());
        widget->filters()->clear();
        for (const auto& r : records) widget->filters()->append(new ResultsWidget::Filter(r));
        proxy()->setFiltersCombineUsingAND(useAnd);
        proxy()->invalidate();
    }

    std::unique_ptr<ResultsDataTableWidget> widget;
};

using F = ResultsWidget::Filter;

TEST_F(DataTable, StartsWithTheDocumentedDefaultsAndShowsEverySelection)
{
    const QHash<QString, bool>& o = *widget->options();
    EXPECT_EQ(o.size(), 19);
    for (const char* on : {"Show Errors", "Basic Errors", "Trim Sig. Figs"}) EXPECT_TRUE(o.value(on)) << on;
    for (auto it = o.cbegin(); it != o.cend(); ++it) {
        if (it.key() != "Show Errors" && it.key() != "Basic Errors" && it.key() != "Trim Sig. Figs") {
            EXPECT_FALSE(it.value()) << it.key().toStdString();
        }
    }
    EXPECT_TRUE(widget->filters()->isEmpty());
    EXPECT_FALSE(proxy()->filtersCombineUsingAND());
    EXPECT_EQ(proxy()->rowCount(), allNames().size());
    EXPECT_EQ(widget->tableView()->verticalHeader()->width(), 90);
    EXPECT_FALSE(widget->tableView()->isSortingEnabled());
    // The cell the filter cases below rely on.
    EXPECT_EQ(cellOf(*proxy(), "z1", "Cu63"), "7.20" + pm + "0.30");
    EXPECT_EQ(cellOf(*proxy(), "z2", "Cu63"), "-");
    const QStringList texts{widget->findChild<QToolButton*>("filtersButton")->text(), widget->findChild<QToolButton*>("optionsButton")->text(),
                            widget->findChild<QToolButton*>("sortingButton")->text(), widget->findChild<QToolButton*>("zoomToButton")->text(),
                            widget->findChild<QToolButton*>("saveButton")->text()};
    EXPECT_EQ(texts, QStringList({"Filters", "Options", "Sorting", "Zoom to sample(s)", "Save   "}));
}

// Which rows each list of records lets through, OR and AND, through the table's own proxy.
TEST_F(DataTable, FilterRecordsSelectRowsAsTheTruthTableSays)
{
    const QStringList zirconRows = namesOf(zircon);
    const QStringList baselineRows = namesOf(baseline);
    struct Case {
        const char* name;
        QList<F> records;
        bool useAnd;
        QStringList rows;
    };
    const QList<Case> cases{
        {"empty list", {}, false, allNames()},
        {"group expression", {{ResultsWidget::GroupFilter, "Zirc", true}}, false, zirconRows},
        {"new filter passes everything", {{ResultsWidget::GroupFilter, "", true}}, false, allNames()},
        {"disabled filter takes no part", {{ResultsWidget::GroupFilter, "Zircon", false}}, false, allNames()},
        {"disabled under AND", {{ResultsWidget::GroupFilter, "Zircon", false}}, true, allNames()},
        {"Samples switch", {{ResultsWidget::GroupFilter, "Samples", true}}, false, zirconRows},
        {"Baselines and Samples", {{ResultsWidget::GroupFilter, "Baselines", true}, {ResultsWidget::GroupFilter, "Samples", true}}, false,
         baselineRows + zirconRows},
        {"Reference Materials", {{ResultsWidget::GroupFilter, "Reference Materials", true}}, false, namesOf(rm)},
        {"Cu63 > 5 on 7.2 and 7", {{ResultsWidget::ResultFilter, "Cu63 > 5", true}}, false, {"r1", "z1"}},
        // 1.2e-05 is read as the number it is, not as the 1.2 before its exponent.
        {"Cu63 < 0.001 finds 1.2e-05", {{ResultsWidget::ResultFilter, "Cu63 < 0.001", true}}, false, {"z3"}},
        {"Cu63 > 0.00001: everything but the dash", {{ResultsWidget::ResultFilter, "Cu63 > 0.00001", true}}, false,
         QStringList(allNames()).filter(QRegularExpression("^(?!z2$).*$"))},
        {">= and => alike", {{ResultsWidget::ResultFilter, "Cu63 >= 7.2", true}}, false, {"z1"}},
        {"=> as >=", {{ResultsWidget::ResultFilter, "Cu63 => 7.2", true}}, false, {"z1"}},
        {"doubled > passes nothing", {{ResultsWidget::ResultFilter, "Cu63 >> 5", true}}, false, {}},
        {"!= leaves out the dash", {{ResultsWidget::ResultFilter, "Cu63 != 3", true}}, false, {"r1", "z1", "z3"}},
        {"= on a value", {{ResultsWidget::ResultFilter, "Cu63 = 7", true}}, false, {"r1"}},
        {"unknown channel", {{ResultsWidget::ResultFilter, "Pb208 > 1", true}}, false, {}},
        {"Comment = rim, case-sensitive", {{ResultsWidget::MetadataFilter, "Comment = rim", true}}, false, {"z1"}},
        {"Comment > rim passes nothing", {{ResultsWidget::MetadataFilter, "Comment > rim", true}}, false, {}},
        {"selection expression", {{ResultsWidget::SelectionFilter, "^z[12]$", true}}, false, {"z1", "z2"}},
        {"invalid expression matches nothing", {{ResultsWidget::SelectionFilter, "(", true}}, false, {}},
        {"OR of selection and group", {{ResultsWidget::SelectionFilter, "^r2$", true}, {ResultsWidget::GroupFilter, "Baseline", true}}, false,
         QStringList{"b1", "b2", "r2"}},
        {"AND of selection and group", {{ResultsWidget::SelectionFilter, "^z[12]$", true}, {ResultsWidget::GroupFilter, "Zircon", true}}, true,
         {"z1", "z2"}},
        {"AND with no common row", {{ResultsWidget::SelectionFilter, "^r2$", true}, {ResultsWidget::GroupFilter, "Zircon", true}}, true, {}},
        {"OR: Samples or Cu63 > 5 keeps the RM row", {{ResultsWidget::GroupFilter, "Samples", true}, {ResultsWidget::ResultFilter, "Cu63 > 5", true}},
         false, QStringList(zirconRows) << "r1"},
        // Under AND the switch limits the rows to sample groups, and the comparison must hold too.
        {"AND: Samples and Cu63 > 5", {{ResultsWidget::GroupFilter, "Samples", true}, {ResultsWidget::ResultFilter, "Cu63 > 5", true}}, true,
         {"z1"}},
        {"malformed comparison under AND hides all", {{ResultsWidget::GroupFilter, "Zircon", true}, {ResultsWidget::ResultFilter, "Cu63>5", true}},
         true, {}},
        {"channel records take no part in rows", {{ResultsWidget::ChannelFilter, "^Label$", true}}, false, allNames()},
    };
    for (const Case& c : cases) {
        setFilters(c.records, c.useAnd);
        QStringList expected = c.rows;
        QStringList shown = shownRows(*proxy());
        expected.sort();
        shown.sort();
        EXPECT_EQ(shown, expected) << c.name;
    }
}

TEST_F(DataTable, FilterRecordsSelectColumns)
{
    const QStringList metadata{"Label", "Comment", "Components", "Shape", "Height", "Width", "Rep Rate", "Speed", "Angle"};
    struct Case {
        const char* name;
        QList<F> records;
        bool useAnd;
        QStringList columns;
    };
    const QList<Case> cases{
        {"Input Channels", {{ResultsWidget::ChannelFilter, "Input Channels", true}}, false, {"Cu63", "Zn66"}},
        {"Output Channels and Metadata", {{ResultsWidget::ChannelFilter, "Output Channels", true}, {ResultsWidget::ChannelFilter, "Metadata", true}},
         false, QStringList(metadata) << "Cu63_ppm" << "Zn66_ppm"},
        {"expression", {{ResultsWidget::ChannelFilter, "^Zn", true}}, false, {"Zn66", "Zn66_ppm"}},
        {"two expressions under AND", {{ResultsWidget::ChannelFilter, "Cu", true}, {ResultsWidget::ChannelFilter, "ppm", true}}, true, {"Cu63_ppm"}},
        {"disabled", {{ResultsWidget::ChannelFilter, "^Zn", false}}, false, QStringList(metadata) << "Cu63" << "Zn66" << "Cu63_ppm" << "Zn66_ppm"},
    };
    for (const Case& c : cases) {
        setFilters(c.records, c.useAnd);
        EXPECT_EQ(shownHeaders(*proxy()), c.columns) << c.name;
    }

    // Error and LOD columns follow their channel's switch.
    widget->resultsModel()->showLODs(true, true, false, false);
    widget->resultsModel()->setErrorInOwnColumn(true);
    widget->resultsModel()->setLODInOwnColumn(true);
    setFilters({{ResultsWidget::ChannelFilter, "Output Channels", true}}, false);
    EXPECT_EQ(shownHeaders(*proxy()), QStringList({"Cu63_ppm", "Cu63_ppm Error", "Cu63_ppm LOD", "Zn66_ppm", "Zn66_ppm Error", "Zn66_ppm LOD"}));
}

TEST_F(DataTable, FiltersPopupEditsTheSharedListAndRefiltersAtOnce)
{
    widget->showFilters();
    auto* dialog = openPopup<ResultFiltersDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->size(), QSize(400, 400));
    const QPoint under = widget->findChild<QToolButton*>("filtersButton")->mapToGlobal(QPoint(0, widget->findChild<QToolButton*>("filtersButton")->height()));
    EXPECT_LE((dialog->pos() - under).manhattanLength(), 4); // the window frame aside
    EXPECT_EQ(dialog->addButton()->toolTip(), "Add new filter");
    EXPECT_EQ(dialog->andButton()->text(), "AND");
    EXPECT_EQ(dialog->enableAllButton()->toolTip(), "Disable all filters");

    QAbstractItemModel* m = dialog->filterModel();
    dialog->addButton()->click();
    ASSERT_EQ(widget->filters()->size(), 1);
    EXPECT_EQ(proxy()->rowCount(), allNames().size()); // a new filter passes every row
    m->setData(m->index(0, 0), "ResultFilter", Qt::EditRole);
    m->setData(m->index(0, 1), "Cu63 > 5", Qt::EditRole);
    EXPECT_EQ(widget->filters()->at(0)->type, ResultsWidget::ResultFilter);
    QStringList rows = shownRows(*proxy());
    rows.sort();
    EXPECT_EQ(rows, QStringList({"r1", "z1"}));
    // Toggling Enabled re-filters at once.
    m->setData(m->index(0, 2), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(proxy()->rowCount(), allNames().size());
    m->setData(m->index(0, 2), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(proxy()->rowCount(), 2);

    // A second filter, combined with AND by the button.
    dialog->addButton()->click();
    m->setData(m->index(1, 1), "^r", Qt::EditRole);
    m->setData(m->index(1, 0), "SelectionFilter", Qt::EditRole);
    dialog->andButton()->click();
    EXPECT_TRUE(proxy()->filtersCombineUsingAND());
    EXPECT_EQ(shownRows(*proxy()), QStringList({"r1"}));

    // Disable all, then enable all.
    dialog->enableAllButton()->click();
    EXPECT_FALSE(widget->filters()->at(0)->enabled);
    EXPECT_FALSE(widget->filters()->at(1)->enabled);
    EXPECT_EQ(dialog->enableAllButton()->toolTip(), "Enable all filters");
    EXPECT_EQ(proxy()->rowCount(), allNames().size());
    dialog->enableAllButton()->click();
    EXPECT_EQ(dialog->enableAllButton()->toolTip(), "Disable all filters");
    EXPECT_EQ(shownRows(*proxy()), QStringList({"r1"}));

    // Remove exactly the three selected rows of five.
    for (int i = 0; i < 3; ++i) dialog->addButton()->click();
    ASSERT_EQ(widget->filters()->size(), 5);
    const ResultsWidget::Filter* keep0 = widget->filters()->at(0);
    const ResultsWidget::Filter* keep3 = widget->filters()->at(3);
    QItemSelectionModel* sel = dialog->filterTable()->selectionModel();
    for (int row : {1, 2, 4}) sel->select(m->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialog->removeButton()->click();
    ASSERT_EQ(widget->filters()->size(), 2);
    EXPECT_EQ(widget->filters()->at(0), keep0);
    EXPECT_EQ(widget->filters()->at(1), keep3);

    // A later pop-up shows the list as it was left, and the AND state.
    closePopups();
    widget->filters()->at(1)->enabled = false;
    widget->showFilters();
    dialog = openPopup<ResultFiltersDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->filterModel()->rowCount(), 2);
    EXPECT_TRUE(dialog->andButton()->isChecked());
    EXPECT_EQ(dialog->enableAllButton()->toolTip(), "Enable/Disable all filters");
}

TEST_F(DataTable, OptionsPopupWritesTheHashFiltersAndModel)
{
    const auto open = [this]() -> ResultOptionsDialog* {
        closePopups();
        widget->showOptions();
        return openPopup<ResultOptionsDialog>();
    };
    ResultOptionsDialog* d = open();
    ASSERT_TRUE(d);
    // Asked for 150 x 200, it grows to what its five boxes need.
    EXPECT_GE(d->width(), 150);
    EXPECT_GE(d->height(), 200);
    auto box = [&d](const char* key) { return qobject_cast<QAbstractButton*>(d->control(key)); };
    QHash<QString, bool>& hash = *widget->options();

    // Channel types: Input keeps the input columns and hides the others; again removes the filter.
    box("Input")->click();
    EXPECT_TRUE(hash.value("Input"));
    EXPECT_EQ(shownHeaders(*proxy()), QStringList({"Cu63", "Zn66"}));
    box("Input")->click();
    EXPECT_FALSE(hash.value("Input"));
    EXPECT_TRUE(widget->filters()->isEmpty());
    EXPECT_EQ(proxy()->columnCount(), widget->resultsModel()->columnCount());

    // Output checked, unchecked and checked in two pop-ups leaves one record.
    box("Output")->click();
    d = open();
    ASSERT_TRUE(d);
    EXPECT_TRUE(box("Output")->isChecked());
    box("Output")->click();
    box("Output")->click();
    int outputs = 0;
    for (const auto* f : *widget->filters()) outputs += f->expression == "Output Channels" && f->type == ResultsWidget::ChannelFilter;
    EXPECT_EQ(outputs, 1);
    box("Output")->click();

    // Group types: Baselines and Samples show those rows and hide the reference material.
    box("Baselines")->click();
    box("Samples")->click();
    QStringList rows = shownRows(*proxy());
    rows.sort();
    QStringList expected = namesOf(baseline) + namesOf(zircon);
    expected.sort();
    EXPECT_EQ(rows, expected);
    box("Baselines")->click();
    box("Samples")->click();

    // Propagated 2SE: the hash keeps only it, the next pop-up shows it alone, the cell uses it.
    box("Propagated Errors")->click();
    EXPECT_FALSE(hash.value("Basic Errors"));
    EXPECT_TRUE(hash.value("Propagated Errors"));
    EXPECT_FALSE(hash.value("RMinc Errors"));
    EXPECT_EQ(cellOf(*proxy(), "r1", "Cu63_ppm"), "20.0" + pm + "1.5");
    d = open();
    ASSERT_TRUE(d);
    EXPECT_FALSE(box("Basic Errors")->isChecked());
    EXPECT_TRUE(box("Propagated Errors")->isChecked());
    EXPECT_FALSE(box("RMinc Errors")->isChecked());
    box("Basic Errors")->click();
    EXPECT_TRUE(hash.value("Basic Errors"));
    EXPECT_FALSE(hash.value("Propagated Errors"));

    // Errors off: the radio buttons are disabled and the cells lose their uncertainty; the kind stays.
    auto* errors = qobject_cast<QGroupBox*>(d->control("Show Errors"));
    ASSERT_TRUE(errors);
    clickGroupBoxTitle(errors);
    EXPECT_FALSE(errors->isChecked());
    EXPECT_FALSE(hash.value("Show Errors"));
    EXPECT_FALSE(box("Basic Errors")->isEnabled());
    EXPECT_TRUE(hash.value("Basic Errors"));
    EXPECT_EQ(cellOf(*proxy(), "z1", "Cu63"), "7.20");
    clickGroupBoxTitle(errors);
    EXPECT_TRUE(hash.value("Show Errors"));
    EXPECT_EQ(cellOf(*proxy(), "z1", "Cu63"), "7.20" + pm + "0.30");

    // Limits: the methods start disabled; checking the box with none chosen picks Longerich.
    EXPECT_FALSE(box("Longerich LOD")->isEnabled());
    EXPECT_FALSE(box("Hide results below LOD")->isEnabled());
    auto* lods = qobject_cast<QGroupBox*>(d->control("Show LODs"));
    ASSERT_TRUE(lods);
    clickGroupBoxTitle(lods);
    EXPECT_TRUE(hash.value("Show LODs"));
    EXPECT_TRUE(hash.value("Longerich LOD"));
    EXPECT_TRUE(box("Longerich LOD")->isChecked());
    EXPECT_TRUE(box("Pettke LOD")->isEnabled());
    box("LOD in own column")->click();
    EXPECT_TRUE(hash.value("LOD in own column"));
    EXPECT_GE(columnOf(*proxy(), "Cu63_ppm LOD"), 0);
    box("Error in own column")->click();
    EXPECT_TRUE(hash.value("Error in own column"));
    EXPECT_GE(columnOf(*proxy(), "Cu63_ppm Error"), 0);
    box("Trim Sig. Figs")->click();
    EXPECT_FALSE(hash.value("Trim Sig. Figs"));
    box("Hide results below LOD")->click();
    EXPECT_TRUE(hash.value("Hide results below LOD"));
    box("Howell LOD")->click();
    EXPECT_TRUE(hash.value("Howell LOD"));

    // The next pop-up opens as this one was left.
    d = open();
    ASSERT_TRUE(d);
    for (const char* key : {"Show LODs", "Longerich LOD", "Howell LOD", "LOD in own column", "Error in own column", "Hide results below LOD"}) {
        auto* w = d->control(key);
        ASSERT_TRUE(w) << key;
        if (auto* g = qobject_cast<QGroupBox*>(w))
            EXPECT_TRUE(g->isChecked()) << key;
        else
            EXPECT_TRUE(qobject_cast<QAbstractButton*>(w)->isChecked()) << key;
    }
    EXPECT_FALSE(box("Trim Sig. Figs")->isChecked());
}

TEST_F(DataTable, ZoomRequestsTheSpanOfTheChosenRows)
{
    QSignalSpy spy(data, &DataManager::requestTimeRange);
    QTableView* view = widget->tableView();
    const auto rowOf = [this](const QString& name) {
        for (int r = 0; r < proxy()->rowCount(); ++r)
            if (proxy()->index(r, 0).data().toString() == name) return r;
        return -1;
    };

    // None chosen: no request.
    view->clearSelection();
    widget->zoomToSample();
    EXPECT_EQ(spy.count(), 0);

    // Two cells of one row: that selection's span, with the selection.
    view->selectionModel()->select(proxy()->index(rowOf("z2"), 1), QItemSelectionModel::Select);
    view->selectionModel()->select(proxy()->index(rowOf("z2"), 4), QItemSelectionModel::Select);
    QTest::mouseClick(widget->findChild<QToolButton*>("zoomToButton"), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    const auto z2 = spots[1];
    EXPECT_EQ(spy.at(0).at(0).toDateTime(), z2->startDateTime());
    EXPECT_EQ(spy.at(0).at(1).toDateTime(), z2->endDateTime());
    EXPECT_EQ(spy.at(0).at(2).value<QSharedPointer<Selection>>(), z2);

    // Rows of two selections: from the earlier start to the later end, no selection.
    view->clearSelection();
    view->selectionModel()->select(proxy()->index(rowOf("z4"), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(proxy()->index(rowOf("r1"), 2), QItemSelectionModel::Select);
    widget->zoomToSample();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toDateTime(), r1->startDateTime()); // 8 s
    EXPECT_EQ(spy.at(1).at(1).toDateTime(), spots[3]->endDateTime()); // 86 s
    EXPECT_FALSE(spy.at(1).at(2).value<QSharedPointer<Selection>>());
}

// The saved files hold what the table shows: its rows and columns after filtering, in its order,
// with the row headers first; pandas and openpyxl read them back.
TEST_F(DataTable, SavedCsvAndWorkbookEqualTheShownCells)
{
    setFilters({{ResultsWidget::GroupFilter, "Zircon", true}, {ResultsWidget::ChannelFilter, "Cu63", true}}, true);
    ASSERT_GT(proxy()->rowCount(), 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto save = [&](const QString& entry, const QString& path) {
        QAction* action = nullptr;
        for (QAction* a : widget->saveMenu()->actions())
            if (a->text() == entry) action = a;
        ASSERT_TRUE(action) << entry.toStdString();
        uitest::onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_TRUE(dialog);
            ostreltest::typeIntoFileDialog(dialog, path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        action->trigger();
    };
    save("Save as .csv file", dir.filePath("table"));
    save("Save as .xlsx file", dir.filePath("table"));

    // What the table shows, the header row first: a corner cell, then each header.
    QList<QStringList> shown;
    QStringList header{QString()};
    for (int c = 0; c < proxy()->columnCount(); ++c) header << proxy()->headerData(c, Qt::Horizontal).toString();
    shown << header;
    for (int r = 0; r < proxy()->rowCount(); ++r) {
        QStringList row{proxy()->headerData(r, Qt::Vertical).toString()};
        for (int c = 0; c < proxy()->columnCount(); ++c) row << proxy()->index(r, c).data().toString().replace(',', ';');
        shown << row;
    }
    const auto rowsOf = [](const QJsonObject& table, int width) {
        QList<QStringList> rows;
        for (const QJsonValue& r : table.value("rows").toArray()) {
            QStringList row;
            const QJsonArray cells = r.toArray();
            for (int c = 0; c < width; ++c) {
                const QJsonValue v = cells.at(c);
                row << (v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : v.toString());
            }
            rows << row;
        }
        return rows;
    };
    const QJsonObject csv = ostreltest::readTable(dir.filePath("table.csv"), ",");
    ASSERT_FALSE(csv.contains("error")) << csv.value("error").toString().toStdString();
    EXPECT_EQ(rowsOf(csv, header.size()), shown);
    const QJsonObject xlsx = ostreltest::readTable(dir.filePath("table.xlsx"), "xlsx");
    ASSERT_FALSE(xlsx.contains("error")) << xlsx.value("error").toString().toStdString();
    QList<QStringList> fromWorkbook = rowsOf(xlsx, header.size());
    // The workbook keeps commas; the text file turns them into semicolons.
    QList<QStringList> shownWithCommas = shown;
    for (int r = 1; r < shown.size(); ++r)
        for (int c = 1; c < shown[r].size(); ++c) shownWithCommas[r][c] = proxy()->index(r - 1, c - 1).data().toString();
    EXPECT_EQ(fromWorkbook, shownWithCommas);
    const ostreltest::SheetCells cells(ostreltest::sheet(ostreltest::dumpWorkbook(dir.filePath("table.xlsx")),
                                                         xlsx.value("sheet").toString()));
    EXPECT_TRUE(cells.bold(1, 2));
}

TEST_F(DataTable, UpdatesWhileHiddenAppearOnShow)
{
    const int columns = widget->resultsModel()->columnCount();
    widget->hide();
    add("Sr88", TimeSeriesData::tsInput, OstrelArray(200, arma::fill::ones));
    emit results->updateFinished();
    ostreltest::processEvents();
    EXPECT_EQ(widget->resultsModel()->columnCount(), columns);
    widget->show();
    ostreltest::processEvents();
    EXPECT_EQ(widget->resultsModel()->columnCount(), columns + 1);
    // Shown, every update rebuilds.
    add("Ba137", TimeSeriesData::tsInput, OstrelArray(200, arma::fill::ones));
    emit results->updateFinished();
    ostreltest::processEvents();
    EXPECT_EQ(widget->resultsModel()->columnCount(), columns + 2);
}

TEST_F(DataTable, SortingMenuSwitchesBetweenGroupTimeAndColumnOrder)
{
    QMenu* menu = widget->sortingMenu();
    QAction *byGroup = nullptr, *byTime = nullptr, *byColumn = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == "By group") byGroup = a;
        if (a->text() == "By time") byTime = a;
        if (a->text() == "By column") byColumn = a;
    }
    ASSERT_TRUE(byGroup && byTime && byColumn);
    EXPECT_TRUE(byGroup->isChecked());
    EXPECT_TRUE(byTime->isChecked());
    EXPECT_FALSE(byColumn->isChecked());

    // By group and time: groups by name (the baseline, the reference material, Zircon), then start.
    setFilters({{ResultsWidget::SelectionFilter, "^(b2|r1|r3|z1|z4)$", true}}, false);
    const QStringList groupNames = QStringList{"Baseline_1", rmName, "Zircon"};
    QStringList sortedGroups = groupNames;
    sortedGroups.sort();
    QStringList expected;
    for (const QString& g : sortedGroups) {
        if (g == "Baseline_1") expected << "b2";
        if (g == rmName) expected << "r1" << "r3";
        if (g == "Zircon") expected << "z1" << "z4";
    }
    EXPECT_EQ(shownRows(*proxy()), expected);

    // Without group order the rows interleave by start time: r1 8 s, z1 40 s, z4 76 s, r3 170 s, b2 190 s.
    byGroup->trigger();
    EXPECT_EQ(shownRows(*proxy()), QStringList({"r1", "z1", "z4", "r3", "b2"}));

    // By column: the header sorts; a channel column orders by value (Cu63: r1 7, z1 7.2, others 3).
    byColumn->trigger();
    EXPECT_FALSE(byTime->isChecked());
    EXPECT_TRUE(widget->tableView()->isSortingEnabled());
    widget->tableView()->sortByColumn(columnOf(*proxy(), "Cu63"), Qt::DescendingOrder);
    const QStringList byValue = shownRows(*proxy());
    ASSERT_EQ(byValue.size(), 5);
    EXPECT_EQ(byValue.mid(0, 2), QStringList({"z1", "r1"}));

    // By time again: header sorting off, rows by start time.
    byTime->trigger();
    EXPECT_FALSE(widget->tableView()->isSortingEnabled());
    EXPECT_EQ(shownRows(*proxy()), QStringList({"r1", "z1", "z4", "r3", "b2"}));
}

TEST_F(DataTable, Screenshots)
{
    for (const char* theme : {"dark", "light"}) {
        uitest::applyTheme(QString::fromLatin1(theme));
        closePopups();
        ostreltest::processEvents();
        uitest::saveScreenshot(widget.get(), QStringLiteral("results_data_table_%1").arg(theme));
        widget->showFilters();
        auto* filters = openPopup<ResultFiltersDialog>();
        ASSERT_TRUE(filters);
        filters->addButton()->click();
        filters->filterModel()->setData(filters->filterModel()->index(0, 1), "Zircon");
        ostreltest::processEvents();
        uitest::saveScreenshot(filters, QStringLiteral("results_filters_popup_%1").arg(theme));
        closePopups();
        widget->showOptions();
        auto* options = openPopup<ResultOptionsDialog>();
        ASSERT_TRUE(options);
        options->adjustSize();
        ostreltest::processEvents();
        uitest::saveScreenshot(options, QStringLiteral("results_options_popup_%1").arg(theme));
        qDeleteAll(*widget->filters());
        widget->filters()->clear();
        proxy()->invalidate();
    }
}

} // namespace
