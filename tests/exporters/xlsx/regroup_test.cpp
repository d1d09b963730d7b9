#include "exportertestutil.h"

using ostreltest::SheetCells;

namespace {

// Channels of known constant levels, so that every cell says which channel it came from:
// A = 1, B = 2, Fe_ppm = 3, and two channels both named U238 (an input at 4, an output at 5).
class RegroupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        auto t = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 99) + 1.5e9);
        Session().data()->setIndexTime(t);
        const auto add = [&t](const QString& name, TimeSeriesData::TimeSeriesType type, double level) {
            auto c = QSharedPointer<TimeSeriesData>::create(name, type, t,
                                                            QSharedPointer<OstrelArray>::create(100, arma::fill::value(level)));
            Session().data()->registerTimeSeries(type, c, true);
        };
        add("A", TimeSeriesData::tsInput, 1);
        add("B", TimeSeriesData::tsInput, 2);
        add("U238", TimeSeriesData::tsInput, 4);
        add("Fe_ppm", TimeSeriesData::tsOutput, 3);
        add("U238", TimeSeriesData::tsOutput, 5);
        auto g = Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
        auto s = QSharedPointer<Selection>::create(g, 1.5e9 + 10, 1.5e9 + 20);
        s->setName("S");
        g->addSelection(s);
    }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(RegroupTest, StatisticColumnsAreGroupedByStatisticAndMoveWithTheirValues)
{
    Session().results()->registerAssociatedResult("rho", [](QSharedPointer<Selection>) { return Result(0.5, 0.0); });
    // Medians, which come from each channel itself (results are cached by channel name, so the
    // two U238 channels would share their means).
    const QVariantMap config{{"stats", true}, {"startTime", true}, {"median", true}, {"sd", true},
                             {"longerich", true}, {"groupstats", true}, {"groupColumns", true}};
    const ExportRun run = runExport("ExcelExporter", path("regrouped.xlsx"), config);
    ASSERT_FALSE(run.failed);
    const SheetCells data(ostreltest::sheet(ostreltest::dumpWorkbook(run.fileName), "Data"));
    // By channel the header would be A_median, A_2SD, B_median, B_2SD, U238_median, U238_2SD,
    // Fe_ppm_median, Fe_ppm_2SD, Fe_ppm_LOD_Longerich, U238_median, U238_2SD.
    EXPECT_EQ(data.rowTexts(1),
              (QStringList{"", "Start time", "A_median", "B_median", "U238_median", "Fe_ppm_median", "U238_median",
                           "A_2SD", "B_2SD", "U238_2SD", "Fe_ppm_2SD", "U238_2SD", "Fe_ppm_LOD_Longerich", "", "rho"}));
    // The selection row: each median is its channel's level, the two U238 columns stay two.
    EXPECT_EQ(data.rowTexts(3).mid(2, 5), (QStringList{"1", "2", "4", "3", "5"}));
    EXPECT_EQ(data.rowTexts(3).mid(7, 5), (QStringList{"0", "0", "0", "0", "0"}));
    EXPECT_EQ(data.number(3, 15), 0.5);
    EXPECT_EQ(data.cell(3, 2).value("format").toString(), "yyyy-mm-dd hh:MM:ss.000");
    // The group-statistics row moves with the same columns (its medians come from the cached
    // results, so the second U238 column is left out here).
    EXPECT_EQ(data.text(4, 1), "Group Stats");
    EXPECT_EQ(data.rowTexts(4).mid(2, 4), (QStringList{"1", "2", "4", "3"}));
    EXPECT_TRUE(data.italic(4, 3));
    Session().results()->removeAssociatedResult("rho");
}

TEST_F(RegroupTest, AChannelWhoseNameHoldsASuffixRanksByItsFirstSuffix)
{
    auto t = Session().data()->indexTime();
    auto c = QSharedPointer<TimeSeriesData>::create("X_mean_ratio", TimeSeriesData::tsOutput, t,
                                                    QSharedPointer<OstrelArray>::create(100, arma::fill::value(9.0)));
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, c, true);
    const ExportRun run = runExport("ExcelExporter", path("suffix.xlsx"),
                                    {{"stats", true}, {"mean", true}, {"median", true}, {"groupColumns", true},
                                     {"channels", "A;X_mean_ratio"}});
    const SheetCells data(ostreltest::sheet(ostreltest::dumpWorkbook(run.fileName), "Data"));
    // X_mean_ratio_median holds "_mean" first in the list, so it ranks with the means.
    EXPECT_EQ(data.rowTexts(1),
              (QStringList{"", "A_mean", "X_mean_ratio_mean", "X_mean_ratio_median", "A_median"}));
}
