#include "datamanager/datamanager.h"
#include "exporter/resulttable.h"
#include "log/log.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Dialect = ResultTable::Dialect;
using RowKind = ResultTable::RowKind;

constexpr double kStart = 1.4e9; // seconds since the epoch of the fixture's first sample
constexpr double kInf = std::numeric_limits<double>::infinity();

// A channel sampled once a second from kStart, with a value per sample from `value`.
QSharedPointer<TimeSeriesData> channel(const QString& name, TimeSeriesData::TimeSeriesType type, int samples,
                                       const std::function<double(int)>& value)
{
    auto t = QSharedPointer<OstrelArray>::create(samples);
    auto v = QSharedPointer<OstrelArray>::create(samples);
    for (int i = 0; i < samples; ++i) {
        (*t)(i) = kStart + i;
        (*v)(i) = value(i);
    }
    auto c = QSharedPointer<TimeSeriesData>::create(name, type, t, v);
    Session().data()->registerTimeSeries(type, c, true);
    return c;
}

QSharedPointer<Selection> selection(const QSharedPointer<SelectionGroup>& group, const QString& name, int first,
                                    int last)
{
    auto s = QSharedPointer<Selection>::create(group, kStart + first, kStart + last);
    s->setName(name);
    group->addSelection(s);
    return s;
}

QStringList texts(const QVector<ResultCell>& cells)
{
    QStringList out;
    for (const ResultCell& c : cells) {
        switch (c.kind) {
        case ResultCell::Empty:
            out << QString();
            break;
        case ResultCell::Text:
            out << c.text;
            break;
        case ResultCell::DateTime:
            out << c.dateTime().toUTC().toString(Qt::ISODateWithMs);
            break;
        default:
            out << QString::number(c.number, 'g', 10);
            break;
        }
    }
    return out;
}

// A session of three groups over 100 s of data. Every channel is constant inside each selection,
// so that a selection's mean and median are the level of its interval, known by hand:
//   Zircon (samples): "B" over 10–19 s at level 5, "A" over 30–39 s at level 50
//   NIST612 (reference material): "C" over 50–59 s at level 500, "D" over 70–79 s at level 5000
//   Apatite (samples): "E" over 85–89 s at level 7
// Fe57_ppm carries the level; Ca43 is 100 everywhere; Pb208_CPS and the other names test the rules
// that depend on the channel name.
class ResultTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        const auto level = [](int i) {
            return i < 25 ? 5.0 : i < 45 ? 50.0 : i < 65 ? 500.0 : i < 82 ? 5000.0 : 7.0;
        };
        ca = channel("Ca43", TimeSeriesData::tsInput, 100, [](int) { return 100.0; });
        fe = channel("Fe57_ppm", TimeSeriesData::tsOutput, 100, level);
        fe->setProperty("Element", "Fe");
        pb = channel("Pb208_CPS", TimeSeriesData::tsIntermediate, 100, level);
        DataManager* data = Session().data();
        zircon = data->createSelectionGroup("Zircon", SelectionGroup::sgSample);
        nist = data->createSelectionGroup("NIST612", SelectionGroup::sgReferenceMaterial);
        apatite = data->createSelectionGroup("Apatite", SelectionGroup::sgSample);
        b = selection(zircon, "B", 10, 19);
        a = selection(zircon, "A", 30, 39);
        c = selection(nist, "C", 50, 59);
        d = selection(nist, "D", 70, 79);
        e = selection(apatite, "E", 85, 89);
    }

    ResultTable build(const QVariantMap& config, const QList<QSharedPointer<TimeSeriesData>>& channels,
                      Dialect dialect = Dialect::Workbook)
    {
        ResultTableBuilder builder(ExportOptions::fromConfig(config), dialect);
        builder.setExporter("TestExporter", "test origin");
        return builder.build({zircon, nist, apatite}, channels, Session().results(), Session().RMs());
    }

    static QStringList header(const ResultTable& t) { return texts(t.rows.first().cells); }
    static QStringList firstCells(const ResultTable& t)
    {
        QStringList out;
        for (const ResultTable::Row& r : t.rows.mid(1))
            out << (r.cells.isEmpty() ? QString() : texts(r.cells).first());
        return out;
    }
    // The cell under a header in the row whose first cell is `label`.
    static ResultCell cell(const ResultTable& t, const QString& label, const QString& column)
    {
        const int j = header(t).indexOf(column);
        for (const ResultTable::Row& r : t.rows.mid(1)) {
            if (!r.cells.isEmpty() && r.cells.first().text == label)
                return j >= 0 && j < r.cells.size() ? r.cells.at(j) : ResultCell();
        }
        return ResultCell();
    }
    // Sets a detection limit of a selection's result in the session's cache, as a scheme would.
    void setLimit(const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& t, double limit)
    {
        Session().results()->result(s, t);
        Result* r = Session().results()->result_ptr(s, t);
        r->setLOD_Longerich(limit);
        r->setLOD_Howell(limit * 10);
        r->setLOD_Pettke(limit * 100);
    }

    QSharedPointer<TimeSeriesData> ca, fe, pb;
    QSharedPointer<SelectionGroup> zircon, nist, apatite;
    QSharedPointer<Selection> a, b, c, d, e;
};

} // namespace

TEST_F(ResultTableTest, ColumnsFollowTheOptionsAndTheChannelNames)
{
    auto si = channel("SiO2_wtpc", TimeSeriesData::tsOutput, 100, [](int) { return 1.0; });
    auto x = channel("Xwtpc_ratio", TimeSeriesData::tsOutput, 100, [](int) { return 1.0; });
    auto u = channel("U238", TimeSeriesData::tsOutput, 100, [](int) { return 1.0; });
    u->setProperty("Excess error %1s", 0.01);
    struct Case
    {
        const char* name;
        QVariantMap config;
        QList<QSharedPointer<TimeSeriesData>> channels;
        QStringList header;
    };
    const QVector<Case> cases{
        {"nothing asked", {}, {ca}, {""}},
        {"the fixed columns",
         {{"comment", true}, {"startTime", true}, {"endTime", true}, {"duration", true}, {"spotsize", true},
          {"spotxy", true}},
         {},
         {"", "Comment", "Start time", "End time", "Duration (s)"}},
        {"every statistic of a count channel",
         {{"mean", true}, {"median", true}, {"sum", true}, {"se", true}, {"basic2SE", true}, {"rmInc2SE", true},
          {"sd", true}, {"points", true}, {"outliers", true}, {"longerich", true}},
         {ca},
         {"", "Ca43_mean", "Ca43_median", "Ca43_sum", "Ca43_2SE(int)", "Ca43_2SE(RMinc)", "Ca43_2SD",
          "Ca43_NoOfPoints", "Ca43_NoOfOutliers"}},
        {"2SE columns need their master switch",
         {{"basic2SE", true}, {"prop2SE", true}, {"rmInc2SE", true}, {"seFallback", true}},
         {ca, u},
         {""}},
        {"propagated where the channel has it, internal as the fallback",
         {{"se", true}, {"prop2SE", true}, {"seFallback", true}},
         {ca, u},
         {"", "Ca43_2SE(int)", "U238_2SE(prop)"}},
        {"no fallback", {{"se", true}, {"prop2SE", true}}, {ca, u}, {"", "U238_2SE(prop)"}},
        {"detection limits only for concentrations",
         {{"longerich", true}, {"howell", true}, {"pettke", true}},
         {ca, fe, si, x},
         {"", "Fe57_ppm_LOD_Longerich", "Fe57_ppm_LOD_Howell", "Fe57_ppm_LOD_Pettke", "SiO2_wtpc_LOD_Longerich",
          "SiO2_wtpc_LOD_Howell", "SiO2_wtpc_LOD_Pettke"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(header(build(k.config, k.channels)), k.header);
    }
    // The text names the 2SE columns as the workbook does, so the two exports of a session agree.
    const QVariantMap all2SE{{"se", true}, {"basic2SE", true}, {"prop2SE", true}, {"rmInc2SE", true}};
    EXPECT_EQ(header(build(all2SE, {u}, Dialect::Text)),
              (QStringList{"", "U238_2SE(int)", "U238_2SE(prop)", "U238_2SE(RMinc)"}));
    EXPECT_EQ(header(build(all2SE, {u}, Dialect::Text)), header(build(all2SE, {u})));
}

TEST_F(ResultTableTest, AssociatedResultsFollowAnEmptyColumnInTheWorkbookOnly)
{
    Session().results()->registerAssociatedResult("rho", [](QSharedPointer<Selection> s) {
        return Result(s->duration(), 0.0);
    });
    const QVariantMap config{{"mean", true}, {"sorting", "by time"}};
    const ResultTable workbook = build(config, {ca});
    EXPECT_EQ(header(workbook), (QStringList{"", "Ca43_mean", "", "rho"}));
    // Each selection lasts 9 s (5 s for E), the figure the associated result returns.
    EXPECT_EQ(texts(workbook.rows.at(1).cells), (QStringList{"B", "100", "", "9"}));
    const ResultTable text = build(config, {ca}, Dialect::Text);
    EXPECT_EQ(header(text), (QStringList{"", "Ca43_mean", "rho"}));
    EXPECT_EQ(texts(text.rows.at(1).cells), (QStringList{"B", "100", "9"}));
    Session().results()->removeAssociatedResult("rho");
}

TEST_F(ResultTableTest, SortingArrangesTheRowsInEveryLanguage)
{
    struct Case
    {
        QVariant sorting;
        QStringList rows;
        bool error;
    };
    const QStringList groupThenTime{"Zircon", "B", "A", "", "NIST612", "C", "D", "", "Apatite", "E", ""};
    const QStringList groupThenLabel{"Zircon", "A", "B", "", "NIST612", "C", "D", "", "Apatite", "E", ""};
    const QStringList byLabel{"A", "B", "C", "D", "E"};
    const QStringList byTime{"B", "A", "C", "D", "E"};
    const QVector<Case> cases{
        {QVariant(), groupThenTime, false},
        {"", groupThenTime, false},
        {"by group then time", groupThenTime, false},
        {QString::fromUtf8("群组,時間"), groupThenTime, false},
        {"por grupo y hora", groupThenTime, false},
        {"by group then label then time", groupThenLabel, false},
        {QString::fromUtf8("群组,文件名,時間"), groupThenLabel, false},
        {"por grupo, etiqueta y hora", groupThenLabel, false},
        {"by label then time", byLabel, false},
        {QString::fromUtf8("文件名,時間"), byLabel, false},
        {"por etiqueta y hora", byLabel, false},
        {"by time", byTime, false},
        {QString::fromUtf8("時間"), byTime, false},
        {"por hora", byTime, false},
        // The words are compared exactly: another case or another word is refused, naming it.
        {"Por hora", {}, true},
        {"sideways", {}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sorting.toString().toStdString());
        if (k.error) {
            try {
                build({{"sorting", k.sorting}}, {ca});
                ADD_FAILURE() << "no refusal";
            } catch (const SettingRefused& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
                    QStringLiteral("the setting \"sorting\" is \"%1\", which is none of its choices").arg(k.sorting.toString())))
                    << e.what();
            }
            continue;
        }
        const unsigned long before = OvLog().messageCount();
        const ResultTable t = build({{"sorting", k.sorting}}, {ca});
        EXPECT_EQ(firstCells(t), k.rows);
        ASSERT_EQ(OvLog().messageCount(), before + (k.error ? 1 : 0));
        if (k.error) {
            const auto entry = OvLog().entryAt(before);
            EXPECT_EQ(entry->type(), LogEntry::Error);
            EXPECT_EQ(entry->message(), QString("TestExporter didn't understand the selection sorting option \"%1\"")
                                            .arg(k.sorting.toString()));
            EXPECT_EQ(entry->origin(), "test origin");
        }
    }
}

TEST_F(ResultTableTest, SelectionRowsHoldTheFixedCellsAndEachChannelsResults)
{
    b->setComment("first, ablation");
    const ResultTable t =
        build({{"comment", true}, {"startTime", true}, {"duration", true}, {"mean", true}, {"median", true},
               {"points", true}, {"sorting", "by time"}},
              {ca, fe});
    // Mean and median of a constant interval are its level; 10 samples from 10 s to 19 s.
    EXPECT_EQ(texts(t.rows.at(1).cells),
              (QStringList{"B", "first, ablation", "2014-05-13T16:53:30.000Z", "9", "100", "100", "10", "5", "5",
                           "10"}));
    EXPECT_EQ(t.rows.at(1).cells.at(2).kind, ResultCell::DateTime);
    EXPECT_EQ(t.rows.at(1).cells.at(6).kind, ResultCell::Count);
    EXPECT_EQ(texts(t.rows.at(2).cells).mid(7), (QStringList{"50", "50", "10"}));
}

TEST_F(ResultTableTest, LinkedSelectionsAreLeftOutOnlyWhenAsked)
{
    b->link(a);
    const auto names = [](const ResultTable& t) { return firstCells(t).mid(1, 3); };
    // The linked selection starts with B, so it follows B in the group's order.
    EXPECT_EQ(names(build({}, {ca})), (QStringList{"B", "B with links", "A"}));
    // The members of the linked selection have links; the linked selection itself stays.
    EXPECT_EQ(names(build({{"excludeCompSels", true}}, {ca})), (QStringList{"B with links", "", "NIST612"}));
}

TEST_F(ResultTableTest, ValuesBelowTheirLimitAreMaskedByTheRulesOfEachArrangement)
{
    // B's Fe is 5 and its Pb 5; the Longerich limit 8 is above both. A (50) is above its limit 8,
    // C (500) equals its limit 500.
    const auto internal = channel("InternalStandard_ppm", TimeSeriesData::tsOutput, 100, [](int) { return 1.0; });
    for (const auto& t : {fe, pb}) {
        setLimit(b, t, 8.0);
        setLimit(a, t, 8.0);
        setLimit(c, t, 500.0);
    }
    setLimit(b, internal, 8.0);
    struct Case
    {
        const char* name;
        QVariantMap config;
        Dialect dialect;
        QString feB, pbB, feA, feC, internalB;
    };
    const QVariantMap grouped{{"mean", true}, {"maskLODs", true}, {"maskLODString", "<[LOD]"}};
    QVariantMap flat = grouped;
    flat.insert("sorting", "by time");
    QVariantMap arithmetic = flat;
    arithmetic.insert("maskLODString", "[LOD]/2");
    QVariantMap howell = flat;
    howell.insert("howell", true);
    QVariantMap off = flat;
    off.insert("maskLODs", false);
    const QVector<Case> cases{
        {"grouped: concentrations only", grouped, Dialect::Workbook, "<8", "5", "50", "500", "1"},
        {"flat: every channel", flat, Dialect::Workbook, "<8", "<8", "50", "500", "1"},
        {"text, grouped: every channel", grouped, Dialect::Text, "<8", "<8", "50", "500", "1"},
        {"arithmetic mask", arithmetic, Dialect::Workbook, "4", "4", "50", "500", "1"},
        {"Howell chosen", howell, Dialect::Workbook, "<80", "<80", "<80", "<5000", "1"},
        {"masking off", off, Dialect::Workbook, "5", "5", "50", "500", "1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ResultTable t = build(k.config, {fe, pb, internal}, k.dialect);
        EXPECT_EQ(texts({cell(t, "B", "Fe57_ppm_mean")}).first(), k.feB);
        EXPECT_EQ(texts({cell(t, "B", "Pb208_CPS_mean")}).first(), k.pbB);
        EXPECT_EQ(texts({cell(t, "A", "Fe57_ppm_mean")}).first(), k.feA);
        EXPECT_EQ(texts({cell(t, "C", "Fe57_ppm_mean")}).first(), k.feC);
        EXPECT_EQ(texts({cell(t, "B", "InternalStandard_ppm_mean")}).first(), k.internalB);
    }
    const ResultTable t = build(arithmetic, {fe});
    EXPECT_EQ(cell(t, "B", "Fe57_ppm_mean").kind, ResultCell::Number);
    EXPECT_EQ(cell(t, "A", "Fe57_ppm_mean").kind, ResultCell::Number);
}

TEST_F(ResultTableTest, AnUnknownLimitMasksNothing)
{
    // A limit that could not be computed is infinite: masking by it would replace every value.
    setLimit(b, fe, kInf);
    const ResultTable t = build({{"mean", true}, {"maskLODs", true}, {"maskLODString", "<[LOD]"}}, {fe});
    EXPECT_EQ(texts({cell(t, "B", "Fe57_ppm_mean")}).first(), "5");
}

TEST_F(ResultTableTest, GroupStatisticsStandUnderTheColumnsTheySummarise)
{
    const QVariantMap config{{"comment", true}, {"mean", true}, {"median", true}, {"sum", true}, {"se", true},
                             {"basic2SE", true}, {"sd", true}, {"points", true}, {"outliers", true},
                             {"groupstats", true}};
    const ResultTable t = build(config, {ca, fe});
    const QStringList h = header(t);
    ASSERT_EQ(h.size(), 16);
    EXPECT_EQ(h.at(2), "Ca43_mean");
    EXPECT_EQ(h.at(9), "Fe57_ppm_mean");
    // Zircon's Fe means are 5 and 50: mean and median 27.5; 2SD = 2 × sample SD = 63.6396
    // (numpy: 2 * np.std([5, 50], ddof=1)); 2SE = 2SD / sqrt(2 - 0) = 45. Ca43 is 100 throughout.
    EXPECT_EQ(firstCells(t).mid(0, 5), (QStringList{"Zircon", "B", "A", "Group Stats", ""}));
    const ResultTable::Row& row = t.rows.at(4);
    EXPECT_EQ(row.kind, RowKind::GroupStats);
    ASSERT_EQ(row.cells.size(), 16);
    const QStringList cells = texts(row.cells);
    EXPECT_EQ(cells.mid(0, 9), (QStringList{"Group Stats", "", "100", "100", "", "0", "0", "", ""}));
    EXPECT_EQ(cells.mid(9, 3), (QStringList{"27.5", "27.5", ""}));
    EXPECT_NEAR(row.cells.at(12).number, 45.0, 1e-12);
    EXPECT_NEAR(row.cells.at(13).number, 63.63961030678928, 1e-12);
    EXPECT_EQ(cells.mid(14), (QStringList{"", ""}));
    EXPECT_EQ(t.rows.at(5).kind, RowKind::Blank);

    // Flat: a title row, then one row per group whose mean cells hold the tidy texts.
    QVariantMap flat = config;
    flat.insert("sorting", "by time");
    const ResultTable f = build(flat, {ca, fe});
    EXPECT_EQ(firstCells(f), (QStringList{"B", "A", "C", "D", "E", "Group Stats", "Zircon", "NIST612", "Apatite"}));
    EXPECT_EQ(f.rows.at(6).kind, RowKind::BlockTitle);
    EXPECT_EQ(f.rows.at(6).cells.size(), 1);
    const GroupStatsStruct zirconFe = Session().results()->groupStats(zircon, fe, ResultsManager::None,
                                                                      ResultsManager::Mean,
                                                                      ResultsManager::TwoSDabsolute, true);
    EXPECT_EQ(cell(f, "Zircon", "Fe57_ppm_mean").kind, ResultCell::Text);
    EXPECT_EQ(cell(f, "Zircon", "Fe57_ppm_mean").text, zirconFe.tidyMean);
    EXPECT_FALSE(zirconFe.tidyMean.isEmpty());
    EXPECT_EQ(cell(f, "Apatite", "Fe57_ppm_median").number, 7.0);

    // The text writes the tidy mean in the grouped arrangements too.
    EXPECT_EQ(build(config, {fe}, Dialect::Text).rows.at(4).cells.at(2).text, zirconFe.tidyMean);
}

TEST_F(ResultTableTest, ReferenceValuesComeFromTheMaterialNamedLikeTheGroup)
{
    // NIST612's accepted Fe is 51 ± 2 ppm; its Ca is 11.9 ± 0.1 wt% CaO, that is
    // 11.9e4 × 40.078 / 56.077 = 85048.8 ppm ± 714.70 (scaled with the value).
    ca->setProperty("Element", "Ca");
    const auto noElement = channel("Sr88", TimeSeriesData::tsInput, 100, [](int) { return 1.0; });
    const QVariantMap config{{"mean", true}, {"median", true}, {"sum", true}, {"se", true}, {"basic2SE", true},
                             {"sd", true}, {"rmvalues", true}};
    const ResultTable t = build(config, {ca, fe, noElement});
    // Only the reference-material group has the row.
    EXPECT_EQ(firstCells(t), (QStringList{"Zircon", "B", "A", "", "NIST612", "C", "D", "Reference Values", "",
                                          "Apatite", "E", ""}));
    const ResultTable::Row& row = t.rows.at(8);
    EXPECT_EQ(row.kind, RowKind::ReferenceValues);
    ASSERT_EQ(row.cells.size(), 1 + 3 * 5);
    EXPECT_NEAR(row.cells.at(1).number, 85048.8, 85048.8 * 1e-4);
    EXPECT_NEAR(row.cells.at(2).number, 85048.8, 85048.8 * 1e-4);
    EXPECT_EQ(row.cells.at(3).kind, ResultCell::Empty);
    EXPECT_NEAR(row.cells.at(4).number, 714.696, 714.696 * 1e-4);
    EXPECT_NEAR(row.cells.at(5).number, 714.696, 714.696 * 1e-4);
    EXPECT_EQ(texts(row.cells.mid(6, 5)), (QStringList{"51", "51", "", "2", "2"}));
    // A channel without an element has NaN cells.
    for (int i = 11; i < 16; i += 1)
        EXPECT_TRUE(row.cells.at(i).kind == ResultCell::Empty || std::isnan(row.cells.at(i).number)) << i;

    // A reference-material group named like no material: the row has only its first cell.
    nist->setName("Not a material");
    const ResultTable unknown = build(config, {ca, fe});
    EXPECT_EQ(unknown.rows.at(8).cells.size(), 1);
    EXPECT_TRUE(unknown.rows.at(8).cutShort);
    // The text leaves an empty line after a complete reference-value row only.
    EXPECT_EQ(firstCells(build(config, {fe}, Dialect::Text)).mid(3, 5),
              (QStringList{"Not a material", "C", "D", "Reference Values", "Apatite"}));
    nist->setName("NIST612");
    EXPECT_EQ(firstCells(build(config, {fe}, Dialect::Text)).mid(3, 6),
              (QStringList{"NIST612", "C", "D", "Reference Values", "", "Apatite"}));

    // Flat: a title row and one row per reference-material group.
    QVariantMap flat = config;
    flat.insert("sorting", "by label then time");
    EXPECT_EQ(firstCells(build(flat, {fe})).mid(5), (QStringList{"Reference Values", "NIST612"}));
}

TEST_F(ResultTableTest, AChannelThatDoesNotReachASelectionLeavesItsMedianEmptyWithOneWarning)
{
    // Pb206 came with a later file: its samples start at 40 s, after B and A.
    auto t = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(kStart + 40, kStart + 99));
    auto v = QSharedPointer<OstrelArray>::create(60, arma::fill::value(3.0));
    auto late = QSharedPointer<TimeSeriesData>::create("Pb206", TimeSeriesData::tsInput, t, v);
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, late, true);

    const unsigned long before = OvLog().messageCount();
    const ResultTable table = build({{"median", true}, {"sorting", "by time"}}, {late, ca});
    EXPECT_EQ(texts(table.rows.at(1).cells), (QStringList{"B", "", "100"}));
    EXPECT_EQ(texts(table.rows.at(2).cells), (QStringList{"A", "", "100"}));
    EXPECT_EQ(texts(table.rows.at(3).cells), (QStringList{"C", "3", "100"}));
    int warnings = 0;
    for (unsigned long i = before; i < OvLog().messageCount(); ++i) {
        const auto entry = OvLog().entryAt(i);
        if (entry->type() == LogEntry::Warning && entry->message().contains("Pb206"))
            ++warnings;
    }
    EXPECT_EQ(warnings, 1);
}
