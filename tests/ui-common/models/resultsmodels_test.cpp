/*
 * Checks the table models behind the results and group-statistics views, mostly by comparing cell
 * texts, headers and row order with figures written by hand. A fresh session supplies a data
 * manager (channels, groups, selections) and a results manager, and the fixture overwrites the
 * stored results with known numbers. The results table reads both managers, a proxy on top filters
 * and sorts it by a list of filter records owned by the test, and the two group tables summarise
 * results per group. Channels and selections added later show up after a rebuild or refresh, while
 * edits to a stored result are read straight away.
 */
#include "modeltesting.h"

#include "datamanager/datamanager.h"
#include "models/resultsfilterstablemodel.h"
#include "models/resultsproxymodel.h"
#include "models/resultstablemodel.h"
#include "models/selectiongroupstatsmodels.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "widgets/resultswidget.h"
#include "../uitesthelpers.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// The separator includes its surrounding spaces, so expected texts join value, pm and uncertainty
// without adding any.
const QString pm = QStringLiteral(" \u00B1 ");

// A session of five channels (input, intermediate, two concentrations, a ratio) and three groups, with
// the cached results set by hand so that every cell text can be worked out from the figures alone.
class ResultsModels : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The session has to be renewed before the two manager pointers are fetched, because they
        // belong to the current session. Channels come next, then groups, then selections, and the
        // results are written last since they are looked up by selection and channel.
        modeltest::newSession();
        data = Session().data();
        results = Session().results();
        zr = add("Zr90", TimeSeriesData::tsInput);
        cps = add("Zr90_CPS", TimeSeriesData::tsIntermediate);
        zrPpm = add("Zr90_ppm", TimeSeriesData::tsOutput);
        uPpm = add("U238_ppm", TimeSeriesData::tsOutput);
        ratio = add("Pb206/U238", TimeSeriesData::tsOutput);

        baseline = data->createSelectionGroup("Baseline_1", SelectionGroup::sgBaseline);
        // The reference material name comes from whatever the session offers first, so no test may
        // spell it out or rely on where it sorts. The assertion stops the setup early if there is
        // none; Google Test then skips the test body.
        rmName = Session().RMs()->referenceMaterialNames().value(0);
        ASSERT_FALSE(rmName.isEmpty());
        rm = data->createSelectionGroup(rmName, SelectionGroup::sgReferenceMaterial);
        zircon = data->createSelectionGroup("Zircon", SelectionGroup::sgSample);
        // The creation order b1, r1, z1, z2, z3 is also the unsorted row order that the tests
        // expect. The start and end times lie inside the 0 to 99 time axis of the channels.
        b1 = select(baseline, 1, 3, "b1");
        r1 = select(rm, 70, 80, "r1");
        z1 = select(zircon, 10, 20, "z1");
        z2 = select(zircon, 30, 40, "z2");
        z3 = select(zircon, 50, 60, "z3");
        z1->setComment("good spot");
        z2->setComment("cracked rim");
        // z2 gets no height on purpose, so that one sample row has an empty Height cell. The table
        // shows this property under the shorter heading "Height".
        z3->setProperty("Spot Height", 50);
        z1->setProperty("Spot Height", 20);
        ostreltest::processEvents();

        // Figures per selection of Zr90_ppm: value, standard deviation, points. With 4 finite points
        // the two-standard-error text halves the deviation.
        set(z1, zrPpm, 10.0, 0.4, 4);
        set(z2, zrPpm, 9.5, 0.4, 4);
        set(z3, zrPpm, 1.2e-5, 0.0, 4);
        set(r1, zrPpm, 20.0, 0.4, 4);
        set(b1, zrPpm, 0.0, 0.0, 0); // no points: "-"
        // The other four channels hold the same figures everywhere, so tests that need rows to
        // differ by value use Zr90_ppm. Here b1 does have points, unlike in Zr90_ppm.
        for (const auto& s : {b1, r1, z1, z2, z3})
            for (const auto& c : {zr, cps, uPpm, ratio}) set(s, c, 1.0, 0.4, 4);
    }
    void TearDown() override { ostreltest::processEvents(); }

    QSharedPointer<TimeSeriesData> add(const QString& name, TimeSeriesData::TimeSeriesType type)
    {
        // The range includes both ends, giving 100 points from 0 to 99. The channel receives its
        // own copy of the time array and an equally long array of ones; the data itself does not
        // matter because the results are overwritten by hand.
        const OstrelArray time = arma::regspace(0.0, 1.0, 99.0);
        auto c = QSharedPointer<TimeSeriesData>::create(name, type, QSharedPointer<OstrelArray>::create(time),
                                                        QSharedPointer<OstrelArray>::create(OstrelArray(time.n_elem, arma::fill::ones)));
        data->registerTimeSeries(type, c, false);
        return c;
    }
    static QSharedPointer<Selection> select(const QSharedPointer<SelectionGroup>& g, double start, double end, const QString& name)
    {
        auto s = QSharedPointer<Selection>::create(g, start, end);
        s->setName(name);
        g->addSelection(s);
        return s;
    }
    // Overwrites the Result that the manager hands out, in place, so a model reading through the
    // manager sees the new figures without any recalculation. The whole object is assigned, not
    // just the value. The last argument is value times points, for z1 10.0 * 4 = 40.
    Result* set(const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& c, double value, double sd, int points)
    {
        Result* r = results->result_ptr(s, c);
        Result fresh(value, sd, points, 0, points, value * points);
        *r = fresh;
        return r;
    }
    // The match is on the whole label, so "Zr90" does not hit "Zr90_CPS". Tests use the -1 for a
    // missing label to prove that a column is absent.
    static int column(const QAbstractItemModel& m, const QString& label)
    {
        for (int c = 0; c < m.columnCount(); ++c)
            if (m.headerData(c, Qt::Horizontal).toString() == label) return c;
        return -1;
    }
    static int row(const QAbstractItemModel& m, const QString& name)
    {
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.index(r, 0).data().toString() == name) return r;
        return -1;
    }
    // Row and column are looked up again at each call, so the helper stays right after a rebuild
    // has moved columns. It does not check for -1: where absence is the point, test column()
    // instead.
    static QString cell(const QAbstractItemModel& m, const QString& rowName, const QString& label)
    {
        return m.index(row(m, rowName), column(m, label)).data().toString();
    }
    // Names are read from column 0, which holds the labels only while the metadata columns are
    // present. On a proxy with a channel filter that drops them, column 0 is a channel and this
    // returns its cell texts.
    static QStringList rowNames(const QAbstractItemModel& m)
    {
        QStringList names;
        for (int r = 0; r < m.rowCount(); ++r) names << m.index(r, 0).data().toString();
        return names;
    }
    static QStringList headers(const QAbstractItemModel& m)
    {
        QStringList names;
        for (int c = 0; c < m.columnCount(); ++c) names << m.headerData(c, Qt::Horizontal).toString();
        return names;
    }

    // Both pointers are borrowed from the session and not owned here. A test that calls
    // newSession() and goes on using them has to fetch them again first.
    DataManager* data = nullptr;
    ResultsManager* results = nullptr;
    // The shared pointers keep these channels, groups and selections alive even when a test
    // removes them from the session.
    QSharedPointer<TimeSeriesData> zr, cps, zrPpm, uPpm, ratio;
    QSharedPointer<SelectionGroup> baseline, rm, zircon;
    QSharedPointer<Selection> b1, r1, z1, z2, z3;
    QString rmName;
};

// Expected metadata headings in table order. There are nine, so without extra columns the first
// channel stands at index 9.
const QStringList metadata{"Label", "Comment", "Components", "Shape", "Height", "Width", "Rep Rate", "Speed", "Angle"};

TEST_F(ResultsModels, ColumnsAndRowsFollowTheSessionAtEachRebuild)
{
    ResultsTableModel model(data);
    // The checker is given the model's address and is declared after it, so it is destroyed first.
    // Keep that order when adding tests.
    modeltest::CheckedModel checked(&model);
    EXPECT_EQ(headers(model), metadata) << "nothing but the metadata columns before the first rebuild";
    EXPECT_EQ(model.rowCount(), 0);
    model.resetModel();
    EXPECT_EQ(headers(model), (metadata + QStringList{"Zr90", "Zr90_CPS", "Zr90_ppm", "U238_ppm", "Pb206/U238"}));
    EXPECT_EQ(rowNames(model), (QStringList{"b1", "r1", "z1", "z2", "z3"}));
    // The vertical header carries the group name: row 2 is z1, the first selection of the third
    // group.
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toString(), "Zircon");
    EXPECT_EQ(model.selectionAtIndex(model.index(4, 3)), z3);
    EXPECT_EQ(model.index(0, column(model, "U238_ppm")).data(ResultsTableModel::channelRole).value<QSharedPointer<TimeSeriesData>>(), uPpm);
    // A metadata column has no channel behind it, so the role yields a null pointer rather than
    // some neighbouring channel.
    EXPECT_FALSE(model.index(0, 0).data(ResultsTableModel::channelRole).value<QSharedPointer<TimeSeriesData>>());
    EXPECT_EQ(model.index(3, 0).data(ResultsTableModel::selectionRole).value<QSharedPointer<Selection>>(), z2);
    EXPECT_EQ(cell(model, "z1", "Comment"), "good spot");
    EXPECT_EQ(model.index(row(model, "z3"), column(model, "Height")).data().toInt(), 50);
    EXPECT_FALSE(model.index(row(model, "z2"), column(model, "Height")).data().isValid());
    EXPECT_EQ(cell(model, "z1", "Components"), "-");

    // A compound selection lists its components, an unnamed one by its identifier.
    auto linked = QSharedPointer<Selection>::create(zircon, 62, 65, true);
    linked->setName("compound");
    auto unnamed = select(zircon, 66, 67, "");
    // The component text follows the order of this list: the name of z1 first, then the UUID that
    // stands in for the empty name, joined by "; ".
    linked->setLinkedSelections({z1, unnamed});
    zircon->addSelection(linked);
    model.resetModel();
    EXPECT_EQ(cell(model, "compound", "Components"), "z1; " + unnamed->property("UUID").toString());

    // A channel registered after the rebuild gets its column at the next one.
    add("Th232_ppm", TimeSeriesData::tsOutput);
    EXPECT_EQ(column(model, "Th232_ppm"), -1);
    model.resetModel();
    EXPECT_GE(column(model, "Th232_ppm"), 0);

    // The session reset takes the rows with the old data manager, announced as a reset.
    modeltest::newSession();
    // No rebuild is requested here, so the rows have to vanish through the session change alone.
    // The explicit rebuild that follows must leave the table empty too.
    EXPECT_EQ(model.rowCount(), 0);
    model.resetModel();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ResultsModels, CellTextsFollowTheDisplayOptions)
{
    ResultsTableModel model(data);
    modeltest::CheckedModel checked(&model);
    model.resetModel();
    // 10 with 2SE 0.4/sqrt(4) = 0.2: two significant figures of the uncertainty give two decimals.
    EXPECT_EQ(cell(model, "z1", "Zr90_ppm"), "10.00" + pm + "0.20");
    EXPECT_EQ(cell(model, "z2", "Zr90_ppm"), "9.50" + pm + "0.20");
    // A value below 1e-9 of uncertainty goes to E notation; a result without points reads "-".
    EXPECT_EQ(cell(model, "z3", "Zr90_ppm"), "1.20E-05" + pm + "0");
    EXPECT_EQ(cell(model, "b1", "Zr90_ppm"), "-");
    const int zrCol = column(model, "Zr90_ppm");
    // Row 0 is b1, whose cell reads "-". The key still appears because it describes the column and
    // the display options, not the value in the cell. Metadata columns have no key.
    EXPECT_EQ(model.index(0, zrCol).data(Qt::ToolTipRole).toString(), "KEY: mean" + pm + "2SE");
    EXPECT_FALSE(model.index(0, 0).data(Qt::ToolTipRole).isValid());

    model.hideErrors();
    EXPECT_EQ(cell(model, "z1", "Zr90_ppm"), "10.00");
    EXPECT_EQ(model.index(0, zrCol).data(Qt::ToolTipRole).toString(), "KEY: mean");
    model.showErrors();

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Trimming is on by default, so setting it to true again must not reset the model. A needless
    // reset would cost an attached view its selection.
    model.trimFigures(true);
    EXPECT_EQ(resets.size(), 0) << "the same value does not rebuild";
    model.trimFigures(false);
    EXPECT_EQ(resets.size(), 1);
    // Without trimming the plain number texts appear: 10 and 0.2 instead of 10.00 and 0.20.
    EXPECT_EQ(cell(model, "z1", "Zr90_ppm"), "10" + pm + "0.2");
    EXPECT_EQ(cell(model, "b1", "Zr90_ppm"), "0" + pm + "-") << "untrimmed: the number texts; no points, no uncertainty";

    // Propagated uncertainty: unset (NaN) reads "-", then 0.5.
    model.setPropUncert();
    EXPECT_EQ(cell(model, "z1", "Zr90_ppm"), "10" + pm + "-");
    // No model call stands between this line and the next check, so the cell has to read the
    // propagated uncertainty at display time rather than from a copy made at the rebuild.
    results->setPropagatedUncertainty(z1, "Zr90_ppm", 0.5);
    EXPECT_EQ(cell(model, "z1", "Zr90_ppm"), "10" + pm + "0.5");
    model.trimFigures(true);
    // Two significant figures turn 0.5 into 0.50, and the value takes the same two decimals, hence
    // 10.00.
    EXPECT_EQ(cell(model, "z1", "Zr90_ppm"), "10.00" + pm + "0.50");
    EXPECT_EQ(model.index(0, zrCol).data(Qt::ToolTipRole).toString(), "KEY: mean" + pm + "prop2SE");

    // The uncertainty in its own column.
    model.setErrorInOwnColumn(true);
    // Own uncertainty columns shift the columns after them, so zrCol from above may no longer
    // point at Zr90_ppm. The index is looked up again by label from here on.
    const int err = column(model, "Zr90_ppm Error");
    ASSERT_GE(err, 0);
    EXPECT_EQ(err, column(model, "Zr90_ppm") + 1);
    EXPECT_EQ(cell(model, "z1", "Zr90_ppm"), "10.00");
    EXPECT_EQ(cell(model, "z1", "Zr90_ppm Error"), "0.50");
    EXPECT_EQ(model.index(0, err).data(Qt::ToolTipRole).toString(), "KEY: prop2SE");
    EXPECT_EQ(model.index(0, column(model, "Zr90_ppm")).data(Qt::ToolTipRole).toString(), "KEY: mean");
    model.setRMincUncert();
    EXPECT_EQ(model.index(0, column(model, "Zr90_ppm Error")).data(Qt::ToolTipRole).toString(), "KEY: RMinc2SE");
}

TEST_F(ResultsModels, DetectionLimitsAndMasking)
{
    // The limits are set through the stored result. z1 has one finite limit, with NaN and infinity
    // standing for limits that could not be computed; z2 has finite Longerich and Pettke limits
    // and no Howell limit set.
    Result* z1r = results->result_ptr(z1, zrPpm);
    z1r->setLOD_Longerich(0.0123);
    z1r->setLOD_Howell(nan);
    z1r->setLOD_Pettke(inf);
    Result* z2r = results->result_ptr(z2, zrPpm);
    z2r->setLOD_Longerich(0.025);
    z2r->setLOD_Pettke(12.0);

    ResultsTableModel model(data);
    modeltest::CheckedModel checked(&model);
    // The last three flags choose Longerich, Howell and Pettke in that order. resetModel() was not
    // called before, so this change of option must itself fill in the rows and channel columns
    // that the checks look up.
    model.showLODs(true, true, true, true);
    // Only the finite Longerich limit has a text: two significant figures.
    EXPECT_EQ(cell(model, "z1", "Zr90_ppm"), "10.00" + pm + "0.20 (0.012)");
    EXPECT_EQ(model.index(0, column(model, "Zr90_ppm")).data(Qt::ToolTipRole).toString(),
              "KEY: mean" + pm + "2SE (Longerich LOD, Howell LOD, Pettke LOD)");
    EXPECT_EQ(model.index(0, column(model, "Pb206/U238")).data(Qt::ToolTipRole).toString(), "KEY: mean" + pm + "2SE")
        << "a ratio has no detection-limit key";

    // Own columns: only for channels named with ppm or wtpc, and only with a method in use.
    model.setLODInOwnColumn(true);
    EXPECT_GE(column(model, "Zr90_ppm LOD"), 0);
    EXPECT_GE(column(model, "U238_ppm LOD"), 0);
    EXPECT_EQ(column(model, "Pb206/U238 LOD"), -1);
    EXPECT_EQ(column(model, "Zr90 LOD"), -1);
    // All three methods are in use, but z2 has no finite Howell limit, so that entry is left out
    // instead of leaving a gap between the commas.
    EXPECT_EQ(cell(model, "z2", "Zr90_ppm LOD"), "0.025, 12");
    EXPECT_EQ(model.index(0, column(model, "Zr90_ppm LOD")).data(Qt::ToolTipRole).toString(),
              "KEY: Longerich LOD, Howell LOD, Pettke LOD");
    // The own-column option is still on here; the column disappears because none of the three
    // methods is chosen.
    model.showLODs(true, false, false, false);
    EXPECT_EQ(column(model, "Zr90_ppm LOD"), -1);
    model.setLODInOwnColumn(false);

    // Masking with only Longerich shown still compares with the Pettke limit of 12 > 9.5.
    model.showLODs(true, true, false, false);
    model.hideResultsBelowLOD(true);
    // The value 9.5 is above the shown Longerich limit 0.025 but below the Pettke limit 12, so it
    // is masked. The brackets still list just the limit of the method on display, which is why the
    // text reads 0.025 and not 12.
    EXPECT_EQ(cell(model, "z2", "Zr90_ppm"), "below LOD (0.025)");
    EXPECT_EQ(cell(model, "z1", "Zr90_ppm"), "10.00" + pm + "0.20 (0.012)");
    // A limit that could not be computed (infinite) decides nothing: Longerich 5 < 10 is used.
    z1r->setLOD_Longerich(5.0);
    z1r->setLOD_Howell(inf);
    EXPECT_EQ(cell(model, "z1", "Zr90_ppm"), "10.00" + pm + "0.20 (5.0)");
    // No used method with a finite limit: no masking even though the Pettke limit exceeds the value.
    model.showLODs(true, false, true, false);
    // With Howell alone chosen, z2 has no finite limit to show or to switch masking on. So 9.5
    // stays visible without brackets, although the same value was masked above.
    EXPECT_EQ(cell(model, "z2", "Zr90_ppm"), "9.50" + pm + "0.20");
}

TEST_F(ResultsModels, FilterRecordsSelectRowsAndColumns)
{
    ResultsTableModel model(data);
    model.resetModel();
    // The proxy is given the address of this list and reads the records through it. The list is
    // declared first so that it outlives the proxy, and the test owns the records in it.
    QList<ResultsWidget::Filter*> filters;
    ResultsProxyModel proxy(&filters);
    proxy.setSourceModel(&model);
    modeltest::CheckedModel checkedProxy(&proxy);
    auto setFilters = [&](const QList<ResultsWidget::Filter>& list, bool useAnd = false) {
        // qDeleteAll frees the records but leaves their pointers in the list, so the list is
        // cleared before anything can read it. The copies are then added, and the final call on
        // the proxy must make it filter again even when the AND flag keeps its value, since
        // nothing else tells it that the list changed.
        qDeleteAll(filters);
        filters.clear();
        for (const auto& f : list) filters << new ResultsWidget::Filter(f);
        proxy.setFiltersCombineUsingAND(useAnd);
    };
    using F = ResultsWidget;
    EXPECT_EQ(proxy.rowCount(), 5);
    // Nine metadata columns plus five channels give 14.
    EXPECT_EQ(proxy.columnCount(), 14);

    struct Case
    {
        const char* what;
        QList<ResultsWidget::Filter> records;
        bool useAnd;
        QStringList rows;
    };
    const QString everyone = "b1,r1,z1,z2,z3";
    // Results behind the thresholds: r1 20, z1 10, z2 9.5, z3 1.2e-5. So "> 9.7" keeps r1 and z1.
    // b1 has no points and fails even "> -1", which a value of 0 would pass. An enabled record
    // that cannot be parsed matches no row instead of being ignored. Group switches are
    // alternatives among themselves even under AND, so Samples with Baselines keeps both kinds.
    const QList<Case> cases{
        {"only the Samples switch", {{F::GroupFilter, "Samples", true}}, false, {"z1", "z2", "z3"}},
        {"a disabled record is no record", {{F::GroupFilter, "Zircon", false}}, false, everyone.split(',')},
        {"selection or group, OR", {{F::SelectionFilter, "^z1$", true}, {F::GroupFilter, "Base", true}}, false, {"b1", "z1"}},
        {"selection and group, AND", {{F::SelectionFilter, "^z", true}, {F::GroupFilter, "Zirc", true}}, true, {"z1", "z2", "z3"}},
        {"AND of disjoint records", {{F::SelectionFilter, "^z1$", true}, {F::GroupFilter, "Base", true}}, true, {}},
        {"result above a threshold", {{F::ResultFilter, "Zr90_ppm > 9.7", true}}, false, {"r1", "z1"}},
        {"E notation threshold", {{F::ResultFilter, "Zr90_ppm < 1e-4", true}}, false, {"z3"}},
        {"E notation in the cell", {{F::ResultFilter, "Zr90_ppm >= 1.2E-05", true}}, false, {"r1", "z1", "z2", "z3"}},
        {"a negative threshold", {{F::ResultFilter, "Zr90_ppm > -1", true}}, false, {"r1", "z1", "z2", "z3"}},
        {"not equal", {{F::ResultFilter, "Zr90_ppm != 10", true}}, false, {"r1", "z2", "z3"}},
        {"no such channel", {{F::ResultFilter, "Hf178_ppm > 1", true}}, false, {}},
        {"missing value", {{F::ResultFilter, "U238 >", true}}, false, {}},
        {"missing channel", {{F::ResultFilter, "> 5", true}}, false, {}},
        {"unknown comparator", {{F::ResultFilter, "Zr90_ppm >> 1", true}}, false, {}},
        {"comment contains", {{F::MetadataFilter, "Comment = crack", true}}, false, {"z2"}},
        {"comment with another comparator", {{F::MetadataFilter, "Comment != crack", true}}, false, {}},
        {"height compares as a number", {{F::MetadataFilter, "Height > 30", true}}, false, {"z3"}},
        {"pattern that does not compile", {{F::SelectionFilter, "([", true}}, false, {}},
        {"switch and record, AND", {{F::GroupFilter, "Samples", true}, {F::SelectionFilter, "1$", true}}, true, {"z1"}},
        {"two group switches, AND", {{F::GroupFilter, "Samples", true}, {F::GroupFilter, "Baselines", true}}, true, {"b1", "z1", "z2", "z3"}},
    };
    for (const Case& c : cases) {
        // No sort is requested, so the surviving rows keep the source order and the expected lists
        // can be compared as they stand.
        setFilters(c.records, c.useAnd);
        EXPECT_EQ(rowNames(proxy), c.rows) << c.what;
    }

    // Columns.
    setFilters({{F::ChannelFilter, "Output Channels", true}, {F::ChannelFilter, "^Zr90$", true}});
    // Zr90 is an input channel and gets in through the anchored pattern, the other three through
    // the switch. The metadata columns drop out as soon as a channel record is enabled, unless a
    // "Metadata" record asks for them.
    EXPECT_EQ(headers(proxy), (QStringList{"Zr90", "Zr90_ppm", "U238_ppm", "Pb206/U238"}));
    setFilters({{F::ChannelFilter, "Output Channels", true}, {F::ChannelFilter, "Metadata", true}});
    EXPECT_EQ(headers(proxy), (metadata + QStringList{"Zr90_ppm", "U238_ppm", "Pb206/U238"}));
    setFilters({{F::ChannelFilter, "Output Channels", true}, {F::ChannelFilter, "U238", true}}, true);
    EXPECT_EQ(headers(proxy), (QStringList{"U238_ppm", "Pb206/U238"})) << "AND: an output channel that the record matches";
    setFilters({{F::ChannelFilter, "Intermediate Channels", true}}, true);
    EXPECT_EQ(headers(proxy), (QStringList{"Zr90_CPS"}));
    setFilters({{F::ChannelFilter, "(", true}});
    // A pattern that does not compile hides all columns, just as it hides all rows in the
    // selection case above.
    EXPECT_EQ(proxy.columnCount(), 0);

    // Uncertainty and detection-limit columns follow their channel's switch.
    model.setErrorInOwnColumn(true);
    model.showLODs(true, true, false, false);
    model.setLODInOwnColumn(true);
    setFilters({{F::ChannelFilter, "Output Channels", true}});
    // Companion columns stand directly after their channel, uncertainty before limit. The ratio
    // gets an uncertainty column but no limit column, because its name contains neither ppm nor
    // wtpc.
    EXPECT_EQ(headers(proxy), (QStringList{"Zr90_ppm", "Zr90_ppm Error", "Zr90_ppm LOD", "U238_ppm", "U238_ppm Error",
                                           "U238_ppm LOD", "Pb206/U238", "Pb206/U238 Error"}));
    setFilters({});
    EXPECT_EQ(proxy.columnCount(), model.columnCount());
    EXPECT_EQ(proxy.rowCount(), 5);
    // The proxy still exists at this point and still refers to the list, so the list is emptied
    // right after its records are freed.
    qDeleteAll(filters);
    filters.clear();
}

TEST_F(ResultsModels, SortOrdersByGroupTimeOrResultValue)
{
    ResultsTableModel model(data);
    model.resetModel();
    QList<ResultsWidget::Filter*> filters;
    ResultsProxyModel proxy(&filters);
    proxy.setSourceModel(&model);
    modeltest::CheckedModel checked(&proxy);
    const int zrCol = column(model, "Zr90_ppm");

    // Group names first ("Baseline_1" < RM name < "Zircon" in the session's fixture), then start time,
    // whatever the column.
    proxy.sort(zrCol, Qt::DescendingOrder);
    // Descending order also reverses the start times inside a group, so z3 at 50 comes before z1
    // at 10. Taking three rows from z3 onwards keeps the check independent of where the reference
    // material's name sorts.
    QStringList byGroup = rowNames(proxy);
    EXPECT_EQ(byGroup.mid(byGroup.indexOf("z3"), 3), (QStringList{"z3", "z2", "z1"})) << byGroup.join(",").toStdString();

    // With group and time ordering both off, the values of the chosen column decide the order.
    proxy.setSortByGroup(false);
    proxy.setSortByTime(false);
    proxy.sort(zrCol, Qt::AscendingOrder);
    // By value: b1 0 (no points), z3 1.2e-5, z2 9.5, z1 10, r1 20: nine and a half before ten.
    EXPECT_EQ(rowNames(proxy), (QStringList{"b1", "z3", "z2", "z1", "r1"}));

    // A metadata column with texts orders by text; numbers order numerically.
    proxy.sort(column(model, "Comment"), Qt::AscendingOrder);
    // b1, r1 and z3 have no comment and sort first; their order among themselves is left
    // unchecked. The last two rows follow from "cracked rim" coming before "good spot".
    EXPECT_EQ(rowNames(proxy).mid(3), (QStringList{"z2", "z1"}));
    // The heights are now 20 for z1, 100 for z2 and 9 for z3. Compared as text they would run 100,
    // 20, 9, exactly the reverse of the numeric order, so the checks below tell the two apart.
    z2->setProperty("Spot Height", 100);
    z3->setProperty("Spot Height", 9);
    proxy.sort(column(model, "Height"), Qt::AscendingOrder);
    const QStringList byHeight = rowNames(proxy);
    EXPECT_LT(byHeight.indexOf("z3"), byHeight.indexOf("z1"));
    EXPECT_LT(byHeight.indexOf("z1"), byHeight.indexOf("z2")) << "9 < 20 < 100 as numbers";
}

TEST_F(ResultsModels, FilterListModelEditsTheSharedRecords)
{
    QList<ResultsWidget::Filter*> filters;
    ResultsFiltersTableModel model(&filters);
    modeltest::CheckedModel checked(&model);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Filter");

    ASSERT_TRUE(model.insertRows(model.rowCount(), 1));
    ASSERT_EQ(filters.size(), 1);
    EXPECT_EQ(filters[0]->type, ResultsWidget::GroupFilter);
    EXPECT_TRUE(filters[0]->expression.isEmpty());
    EXPECT_TRUE(filters[0]->enabled);
    // These plain indexes belong to row 0 while the list has a single record. They are not used
    // again after the insertion at the front further down, which moves that record to row 2.
    const QModelIndex type = model.index(0, 0);
    const QModelIndex expression = model.index(0, 1);
    const QModelIndex enabled = model.index(0, 2);
    EXPECT_EQ(type.data().userType(), QMetaType::type("ResultsWidget::FilterType"));
    EXPECT_TRUE(model.flags(enabled) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model.flags(expression) & Qt::ItemIsEditable);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(expression, "Zircon"));
    EXPECT_FALSE(model.setData(expression, "Zircon")) << "the same text again";
    // One signal for two edits: the repeated text is refused and announces nothing.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(model.setData(enabled, Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(filters[0]->enabled) << "a check edit toggles whatever it carries";

    // Types: the enumeration itself, its key text (what the enumeration editor writes), a number,
    // and values that name no type.
    struct TypeCase
    {
        QVariant value;
        ResultsWidget::FilterType expected;
    };
    // Text or numbers that name no type fall back to GroupFilter. The order matters: "nonsense"
    // comes after MetadataFilter and 99 after SelectionFilter, so the fallback shows as a real
    // change and not as the previous type left in place.
    const QList<TypeCase> types{{QVariant::fromValue(ResultsWidget::ResultFilter), ResultsWidget::ResultFilter},
                                {"ChannelFilter", ResultsWidget::ChannelFilter},
                                {4, ResultsWidget::MetadataFilter},
                                {"nonsense", ResultsWidget::GroupFilter},
                                {1, ResultsWidget::SelectionFilter},
                                {99, ResultsWidget::GroupFilter}};
    for (const TypeCase& c : types) {
        model.setData(type, c.value);
        EXPECT_EQ(filters[0]->type, c.expected) << c.value.toString().toStdString();
    }

    // Ranges outside the list are refused.
    EXPECT_FALSE(model.removeRows(5, 1));
    EXPECT_FALSE(model.insertRows(3, 1));
    EXPECT_FALSE(model.removeRows(0, 2));
    EXPECT_EQ(filters.size(), 1);
    ASSERT_TRUE(model.insertRows(0, 2));
    EXPECT_EQ(filters.size(), 3);
    // Two new records went in at the front, so the edited one moved from index 0 to 2 with its
    // text intact.
    EXPECT_EQ(filters[2]->expression, "Zircon");
    model.enableAllFilters(false);
    for (const auto* f : filters) EXPECT_FALSE(f->enabled);
    EXPECT_TRUE(model.removeRows(0, 3));
    EXPECT_TRUE(filters.isEmpty());
    model.enableAllFilters(true); // an empty list: nothing to announce

    ResultsFiltersTableModel none(nullptr);
    // The capture starts after the model is constructed, so the expected warning has to come from
    // the rowCount() call. A missing list counts as empty.
    uitest::MessageCapture capture;
    EXPECT_EQ(none.rowCount(), 0);
    EXPECT_TRUE(capture.contains("Filters list is null?"));
}

TEST_F(ResultsModels, FocusWatcherReportsFocusOfItsParentOnly)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Watcher and spy are created once the window is exposed, so focus events from showing it are
    // not counted. sendEvent delivers directly without running the event loop, which leaves just
    // the three events sent by hand.
    FocusWatcher watcher(edit);
    QSignalSpy spy(&watcher, &FocusWatcher::focusChanged);
    QFocusEvent in(QEvent::FocusIn);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &in);
    QApplication::sendEvent(edit, &out);
    QApplication::sendEvent(other, &in);
    // Three events were sent but two signals are expected: the one to the other line edit must not
    // be reported.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_FALSE(spy[1][0].toBool());

    // Without a parent there is nothing to watch, so the same event to the line edit stays silent.
    FocusWatcher orphan;
    QSignalSpy silent(&orphan, &FocusWatcher::focusChanged);
    QApplication::sendEvent(edit, &in);
    EXPECT_EQ(silent.size(), 0);
}

TEST_F(ResultsModels, GroupStatisticsTables)
{
    SelectionGroupStatsTableModel stats(data);
    modeltest::CheckedModel checkedStats(&stats);
    EXPECT_EQ(stats.selectedChannel(), zr) << "the first channel";
    EXPECT_EQ(stats.rowCount(), 3);
    EXPECT_EQ(stats.columnCount(), 7);
    stats.setTimeSeries(QString("Zr90_ppm"));
    EXPECT_EQ(stats.selectedChannel(), zrPpm);
    // Rows follow the order of the data manager's group list, so the position in that list serves
    // as the row number.
    const int zirconRow = data->selectionGroups().indexOf(zircon);
    EXPECT_EQ(stats.index(zirconRow, 0).data().toString(), "Zircon");
    EXPECT_EQ(stats.index(zirconRow, 1).data().toInt(), 3);
    EXPECT_EQ(stats.index(zirconRow, 2).data().toString(), "None");
    // Column 6 holds the group's colour. This blue is the default, and the baseline still has it
    // further down after Zircon alone was recoloured.
    EXPECT_EQ(stats.index(zirconRow, 6).data().value<QColor>(), QColor(19, 127, 234));

    // An unknown name leaves a warning and keeps the channel.
    QSignalSpy channelChanged(&stats, &SelectionGroupStatsTableModel::timeSeriesChanged);
    stats.setTimeSeries(QString("Nope"));
    EXPECT_EQ(stats.selectedChannel(), zrPpm);
    EXPECT_EQ(channelChanged.size(), 0);

    // Ticks, twice is off; colours.
    QSignalSpy groupsChanged(&stats, &SelectionGroupStatsTableModel::selectedGroupsChanged);
    // The tick toggles whatever state the edit carries: Unchecked ticks the group here, and
    // Checked unticks it below.
    EXPECT_TRUE(stats.setData(stats.index(zirconRow, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(stats.selectedGroups(), QList<QSharedPointer<SelectionGroup>>{zircon});
    EXPECT_EQ(stats.index(zirconRow, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(stats.setData(stats.index(zirconRow, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(stats.selectedGroups().isEmpty());
    EXPECT_TRUE(stats.setData(stats.index(zirconRow, 6), QColor(Qt::red)));
    EXPECT_EQ(stats.index(zirconRow, 6).data().value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(stats.setData(stats.index(zirconRow, 3), 1.0));
    // Tick, untick and the new colour make three signals. The refused edit of column 3 adds none.
    EXPECT_EQ(groupsChanged.size(), 3);
    EXPECT_EQ(stats.groupColor(baseline), QColor(19, 127, 234));

    stats.randomizeColors();
    for (const auto& g : data->selectionGroups()) {
        const QColor c = stats.groupColor(g);
        // The colours are random, so just their bounds can be tested: each component lies from 30
        // to 249, both included.
        for (const int component : {c.red(), c.green(), c.blue()}) {
            EXPECT_GE(component, 30);
            EXPECT_LE(component, 249);
        }
    }

    // A ticked group that leaves the session is unticked at the next refresh.
    stats.setData(stats.index(zirconRow, 0), Qt::Checked, Qt::CheckStateRole);
    // The tick above has already emitted once. Clearing the spy makes the single signal counted
    // below belong to the removal and refresh.
    groupsChanged.clear();
    data->removeSelectionGroup(zircon);
    ostreltest::processEvents();
    stats.refresh();
    EXPECT_TRUE(stats.selectedGroups().isEmpty());
    EXPECT_EQ(groupsChanged.size(), 1);
    EXPECT_EQ(stats.rowCount(), 2);
}

// The count beside a group's average is the number of results the average was taken over: every
// selection while each has a value, otherwise how many of them, per channel where an XY table's two
// differ.
TEST_F(ResultsModels, TheCountSaysHowManyResultsTheStatisticsUsed)
{
    set(z2, uPpm, nan, 0.4, 0);
    // z2 has just been given NaN and no points for U238_ppm, so two of Zircon's three selections
    // count there, while Zr90_ppm still has all three.
    const int zirconRow = data->selectionGroups().indexOf(zircon);
    SelectionGroupStatsTableModel stats(data);
    SelectionGroupXYTableModel xy(data);
    // A complete count is expected as the number 3, an incomplete one as text. For the XY table
    // the two channels share one text when their counts agree, and are listed as X and Y when they
    // differ.
    const struct
    {
        const char* x;
        const char* y; // empty: the statistics table
        QVariant count;
    } cases[] = {
        {"Zr90_ppm", "", 3},
        {"U238_ppm", "", "2 of 3 selections"},
        {"Zr90_ppm", "Zr90_ppm", 3},
        {"U238_ppm", "U238_ppm", "2 of 3 selections"},
        {"Zr90_ppm", "U238_ppm", "X 3, Y 2 of 3 selections"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        // Tests the first character of y: an empty string sends the case to the statistics table,
        // and the loop goes on before the XY table is touched.
        if (!*c.y) {
            stats.setTimeSeries(QString::fromLatin1(c.x));
            EXPECT_EQ(stats.index(zirconRow, 1).data(), c.count);
            continue;
        }
        xy.setXTimeSeries(QString::fromLatin1(c.x));
        xy.setYTimeSeries(QString::fromLatin1(c.y));
        EXPECT_EQ(xy.index(zirconRow, 1).data(), c.count);
    }
}

TEST_F(ResultsModels, XYTableChoosesChannelsOnlyWhenThereAreEnough)
{
    // Five channels: X and Y are the first two.
    SelectionGroupXYTableModel xy(data);
    modeltest::CheckedModel checked(&xy);
    EXPECT_EQ(xy.selectedXChannel(), zr);
    EXPECT_EQ(xy.selectedYChannel(), cps);
    EXPECT_EQ(xy.columnCount(), 11);
    EXPECT_EQ(xy.headerData(9, Qt::Horizontal).toString(), "Y MSWD");
    QSignalSpy spy(&xy, &SelectionGroupXYTableModel::timeSeriesChanged);
    xy.setYTimeSeries("Zr90_ppm");
    ASSERT_EQ(spy.size(), 1);
    // The second signal argument is the Y channel. The unknown name for X below keeps the old
    // channel and adds no signal.
    EXPECT_EQ(spy[0][1].value<QSharedPointer<TimeSeriesData>>(), zrPpm);
    xy.setXTimeSeries("missing");
    EXPECT_EQ(xy.selectedXChannel(), zr);
    EXPECT_EQ(spy.size(), 1);
    const int zirconRow = data->selectionGroups().indexOf(zircon);
    EXPECT_EQ(xy.index(zirconRow, 0).data().toString(), "Zircon");
    EXPECT_EQ(xy.index(zirconRow, 10).data().value<QColor>(), QColor(19, 127, 234));

    // A session with one channel chooses none; with two only X.
    modeltest::newSession();
    // add() registers through this pointer, so it has to be fetched from the new session before
    // the next channel is added.
    data = Session().data();
    add("A", TimeSeriesData::tsInput);
    SelectionGroupXYTableModel one(data);
    EXPECT_FALSE(one.selectedXChannel());
    EXPECT_FALSE(one.selectedYChannel());
    EXPECT_FALSE(one.index(0, 0).data().isValid());
    add("B", TimeSeriesData::tsInput);
    // The channel added after construction is taken up at this refresh. The thresholds shown are
    // one channel for neither axis, two for X alone and five for both.
    one.refresh();
    EXPECT_TRUE(one.selectedXChannel());
    EXPECT_FALSE(one.selectedYChannel());
    SelectionGroupStatsTableModel single(data);
    // The statistics table needs one channel only and takes the first, even where the XY table
    // still leaves an axis unset.
    EXPECT_EQ(single.selectedChannel()->name(), "A");
}

TEST_F(ResultsModels, ScreenshotOfTheTableWithDetectionLimitColumns)
{
    // With Longerich and Pettke chosen, z1 at 10 stays visible above its limit 0.0123, while z2 at
    // 9.5 is masked by its Pettke limit of 12. The picture thus shows both kinds of cell next to
    // the limit columns.
    results->result_ptr(z1, zrPpm)->setLOD_Longerich(0.0123);
    results->result_ptr(z2, zrPpm)->setLOD_Longerich(0.02);
    results->result_ptr(z2, zrPpm)->setLOD_Pettke(12.0);
    ResultsTableModel model(data);
    model.setLODInOwnColumn(true);
    model.showLODs(true, true, false, true);
    model.hideResultsBelowLOD(true);
    QList<ResultsWidget::Filter*> filters{new ResultsWidget::Filter{ResultsWidget::ChannelFilter, "Output Channels", true},
                                          new ResultsWidget::Filter{ResultsWidget::ChannelFilter, "Metadata", true}};
    ResultsProxyModel proxy(&filters);
    proxy.setSourceModel(&model);
    QTableView view;
    view.setModel(&proxy);
    view.resize(1250, 240);
    // The view numbers its columns as the proxy does, so the labels are looked up in the proxy and
    // not in the source model.
    for (const char* hide : {"Shape", "Width", "Rep Rate", "Speed", "Angle"}) view.hideColumn(column(proxy, hide));
    view.resizeColumnsToContents();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The picture is saved for inspection and compared with nothing here; what this test asserts
    // is that the view gets exposed.
    uitest::saveScreenshot(&view, "results_table_lod_columns");
    qDeleteAll(filters);
}

} // namespace
