/*
 * Exports a session full of awkward values and texts, then reads the workbook back to check what
 * each cell became. The fixture registers three constant channels and one selection, and
 * overwrites two of the calculated results by hand. One test varies the text that masks values
 * below the detection limit; the other covers non-finite numbers, control characters and texts
 * longer than a cell. In the expected cells a missing number is empty, an infinite one reads
 * "inf", and a long text is cut to 32767 characters.
 */
#include "exportertestutil.h"

#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cmath>
#include <limits>

using ostreltest::SheetCells;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A session whose inputs are hostile but ordinary: a concentration channel with limits set by hand,
// channels of infinite and of missing values, names and texts with every kind of character.
class HostileInputTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }

    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        // Sixty points, one per second; the selection below spans 10 to 20 s and so lies well
        // inside them.
        auto t = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 59) + 1.5e9);
        Session().data()->setIndexTime(t);
        const auto add = [&t](const QString& name, double value) {
            auto v = QSharedPointer<OstrelArray>::create(60, arma::fill::value(value));
            auto c = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput, t, v);
            Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, c, true);
            return c;
        };
        fe = add("Fe57_ppm", 2.0);
        infinite = add("Big_ppm", kInf);
        missing = add("None_ppm", kNaN);
        // Excel doesn't allow brackets, slash, asterisk, question mark or colon in a sheet name,
        // which makes this group name a hard case wherever names are reused.
        auto group = Session().data()->createSelectionGroup(QStringLiteral("Group [a/b]*?:'"), SelectionGroup::sgSample);
        spot = QSharedPointer<Selection>::create(group, 1.5e9 + 10, 1.5e9 + 20);
        // The space after \x01 is needed: a hex escape takes in every hex digit that follows, so
        // "\x01control" would swallow the c. The last four bytes are one UTF-8 character beyond
        // the 16-bit range, which QString stores as two units.
        spot->setName(QString::fromUtf8("Spot\nwith\x01 control \xF0\x9F\x98\x80"));
        spot->setComment(QString(40000, 'c'));
        group->addSelection(spot);
        // Fe 2.0 below a Longerich limit of 0.0123456 × 1000, as a scheme would have set it.
        Session().results()->result(spot, fe);
        // The result is requested first and changed afterwards, so that the limit set by hand is
        // the last one in place. With a mean of 2 against 12.3456789, the value counts as below
        // its limit.
        Session().results()->result_ptr(spot, fe)->setLOD_Longerich(12.3456789);
        // Statistics pass over infinite points, so an infinite result is set by hand, as a
        // scheme's division by zero would leave it.
        Session().results()->result(spot, infinite);
        Session().results()->result_ptr(spot, infinite)->setValue(kInf);
        // The negative sign is deliberate input: the 2SD cell is later expected to read plain
        // "inf".
        Session().results()->result_ptr(spot, infinite)->setUncertainty(-kInf);
    }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    QSharedPointer<TimeSeriesData> fe, infinite, missing;
    QSharedPointer<Selection> spot;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(HostileInputTest, HostileMasksAreWrittenAsTheirReplacedTextAndRunNothing)
{
    struct Case
    {
        QString mask;
        QString cell;
    };
    // Only the tokens [LOD] and [value] are replaced, the limit with six significant digits;
    // everything around them stays literal. "[LOD]/0" thus becomes the text "12.3457/0" and no
    // division takes place.
    const QVector<Case> cases{
        {"__import__('os').system('touch ran')", "__import__('os').system('touch ran')"},
        {"().__class__.__base__.__subclasses__()", "().__class__.__base__.__subclasses__()"},
        {"9**9**9", "9**9**9"},
        {"[LOD]/0", "12.3457/0"},
        {"<[LOD]", "<12.3457"},
        {"[value] < [LOD]", "2 < 12.3457"},
        {QString(100000, 'x'), QString(32767, 'x')}, // cut to what a cell holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask.left(60).toStdString());
        QElapsedTimer timer;
        timer.start();
        // Only the mean is chosen and no comment column, so the Fe mean lands in column 2. Each
        // case writes to the same path, replacing the workbook of the case before.
        const ExportRun run = runExport("ExcelExporter", path("masks.xlsx"),
                                        {{"stats", true}, {"mean", true}, {"maskLODs", true}, {"maskLODString", c.mask}});
        // Evaluating 9**9**9 would mean computing a number with hundreds of millions of digits, so
        // a run within ten seconds also shows that the mask was treated as text.
        EXPECT_LT(timer.elapsed(), 10000);
        ASSERT_FALSE(run.failed);
        const QJsonObject dump = ostreltest::dumpWorkbook(run.fileName);
        ASSERT_FALSE(dump.contains("error")) << dump.value("error").toString().toStdString();
        const SheetCells data(ostreltest::sheet(dump, "Data"));
        EXPECT_EQ(data.text(1, 2), "Fe57_ppm_mean");
        EXPECT_EQ(data.text(3, 2), c.cell);
    }
    // The first mask would create a file called "ran" if it were executed; the working folder and
    // the home folder are both searched for it.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("ran")));
    EXPECT_FALSE(QFileInfo::exists(QDir(ostreltest::homeDir()).filePath("ran")));
}

TEST_F(HostileInputTest, NonFiniteValuesAndUnwritableTextsStillGiveAReadableWorkbook)
{
    // A reference material without uncertainty and with an infinite value, scheme settings of every
    // kind, log messages longer than a cell and with control characters.
    auto* material = new ReferenceMaterial();
    material->setProperty("Name", QStringLiteral("NoUncertainty"));
    // Fe has a value but no uncertainty, Mg an infinite value with an uncertainty; the two rows
    // are checked separately below.
    material->addResult("Fe", 51.0, kNaN);
    material->addResult("Mg", kInf, 1.0);
    Session().RMs()->addReferenceMaterial(material);
    const QString script = QString(40000, 's');
    Session().setDRSSettings("Scheme", {{"nan", kNaN},
                                        {"inf", -kInf},
                                        {"number", 2.5},
                                        {"switch", true},
                                        {"text", "a\tb"},
                                        {"list", QStringList{"x", "y"}},
                                        {"script", script}});
    // Both messages must be logged before the export starts, because the log sheet is filled
    // during the run.
    OvLog().warning(QString(40000, 'm'));
    OvLog().warning(QString::fromUtf8("control \x02 and \xF0\x9F\x98\x80"));

    QVariantMap config = allOptions();
    // With masking on, the Fe mean of 2 would be replaced for lying below its limit of about
    // 12.35; switched off, it must arrive as a number.
    config.insert("maskLODs", false);
    const ExportRun run = runExport("ExcelExporter", path("hostile.xlsx"), config);
    ASSERT_FALSE(run.failed) << run.logOf(LogEntry::Error).join('\n').toStdString();
    const QJsonObject dump = ostreltest::dumpWorkbook(run.fileName);
    ASSERT_FALSE(dump.contains("error")) << dump.value("error").toString().toStdString();

    const SheetCells data(ostreltest::sheet(dump, "Data"));
    const QStringList header = data.rowTexts(1);
    // Turns the zero-based list position into a sheet column counted from 1; a header that isn't
    // found gives 0.
    const auto column = [&header](const QString& h) { return header.indexOf(h) + 1; };
    EXPECT_EQ(data.text(3, 1), spot->name());
    EXPECT_EQ(data.text(3, 2).size(), 32767); // the comment, cut
    EXPECT_EQ(data.number(3, column("Fe57_ppm_mean")), 2.0);
    EXPECT_EQ(data.text(3, column("Big_ppm_mean")), "inf");
    EXPECT_EQ(data.text(3, column("Big_ppm_2SD")), "inf");
    EXPECT_TRUE(data.isEmpty(3, column("None_ppm_mean")));
    EXPECT_TRUE(data.isEmpty(3, column("None_ppm_median")));
    // Group statistics of a group whose values are all missing are empty.
    EXPECT_EQ(data.text(4, 1), "Group Stats");
    EXPECT_TRUE(data.isEmpty(4, column("None_ppm_mean")));
    EXPECT_TRUE(data.isEmpty(4, column("None_ppm_2SD")));

    const SheetCells drs(ostreltest::sheet(dump, "DRS Settings"));
    EXPECT_EQ(drs.text(3, 1), "Scheme");
    EXPECT_TRUE(drs.bold(3, 1));
    QHash<QString, int> rows;
    // The seven settings fill rows 4 to 10. They are looked up by name, so the checks don't depend
    // on their order.
    for (int r = 4; r <= 10; ++r)
        rows.insert(drs.text(r, 1), r);
    EXPECT_EQ(drs.text(rows.value("inf"), 2), "inf");
    EXPECT_TRUE(drs.isEmpty(rows.value("nan"), 2));
    EXPECT_TRUE(drs.isNumber(rows.value("number"), 2));
    // "b" is the cell type for a boolean, so the switch must not arrive as text or as a number.
    EXPECT_EQ(drs.cell(rows.value("switch"), 2).value("type").toString(), "b");
    EXPECT_EQ(drs.text(rows.value("text"), 2), "a\tb");
    EXPECT_EQ(drs.text(rows.value("list"), 2), "x, y");
    EXPECT_EQ(drs.text(rows.value("script"), 2), script.left(32767));

    const SheetCells rm(ostreltest::sheet(dump, "Reference Material Values"));
    // Searches for the block that starts with the material's name in column 1. Its elements begin
    // eight rows further down, with the value in column 3 and the uncertainty in column 4: a name
    // in row 2 would put Fe in row 10 and the infinite value in row 11.
    for (int r = 2; r < 5000; ++r) {
        if (rm.text(r, 1) != "NoUncertainty")
            continue;
        EXPECT_EQ(rm.text(r + 8, 1), "Fe");
        EXPECT_EQ(rm.number(r + 8, 3), 51.0);
        EXPECT_TRUE(rm.isEmpty(r + 8, 4));
        EXPECT_EQ(rm.text(r + 9, 3), "inf");
        break;
    }

    // Every cut text was reported with its sheet and cell.
    const QStringList warnings = run.logOf(LogEntry::Warning);
    const auto reported = [&warnings](const QString& cell) {
        return std::any_of(warnings.begin(), warnings.end(), [&cell](const QString& w) { return w.contains(cell); });
    };
    // B3 is the comment of the selection, 40000 characters long before the cut.
    EXPECT_TRUE(reported("Data!B3"));
    EXPECT_TRUE(reported(QStringLiteral("DRS Settings!B%1").arg(rows.value("script"))));
    // Only the column is checked, since the row depends on how many entries the log already holds.
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                            [](const QString& w) { return w.contains("Processing Log!D"); }));
    const SheetCells log(ostreltest::sheet(dump, "Processing Log"));
    bool sawControl = false;
    // Entries start in row 3 and end at the first empty cell of column 1. Once the message is
    // found the flag stays true, and the text must match exactly, control character included.
    for (int r = 3; !log.isEmpty(r, 1); ++r)
        sawControl = sawControl || log.text(r, 4) == QString::fromUtf8("control \x02 and \xF0\x9F\x98\x80");
    EXPECT_TRUE(sawControl);
}
