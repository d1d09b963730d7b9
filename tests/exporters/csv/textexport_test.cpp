#include "agilentsession.h"

#include "qaqc/qaqcmodule.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <cmath>

namespace {

QByteArray bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows of a text file as pandas reads them (every cell a text).
QJsonArray pandasRows(const QString& path)
{
    const QJsonObject t = ostreltest::readTable(path, ",");
    EXPECT_FALSE(t.contains("error")) << t.value("error").toString().toStdString();
    return t.value("rows").toArray();
}

QStringList rowTexts(const QJsonArray& rows, int i)
{
    QStringList out;
    for (const QJsonValue& v : rows.at(i).toArray())
        out << v.toString();
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// A small session of its own: one sample group of two selections over two channels.
class TextExportTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        index = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 59) + 1.5e9);
        Session().data()->setIndexTime(index);
        for (const auto& [name, level] : {std::pair{"Ca43", 100.0}, std::pair{"Sr,88", 2.5}}) {
            auto c = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, index,
                                                            QSharedPointer<OstrelArray>::create(60, arma::fill::value(level)));
            Session().data()->registerTimeSeries(TimeSeriesData::tsInput, c, true);
        }
        group = Session().data()->createSelectionGroup("Zircon", SelectionGroup::sgSample);
        add("Spot, 1", 10, 20)->setComment("says \"hi\",\nthen more");
        add("Z2", 30, 40);
    }
    QSharedPointer<Selection> add(const QString& name, int first, int last)
    {
        auto s = QSharedPointer<Selection>::create(group, 1.5e9 + first, 1.5e9 + last);
        s->setName(name);
        group->addSelection(s);
        return s;
    }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    QSharedPointer<OstrelArray> index;
    QSharedPointer<SelectionGroup> group;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(TextExportTest, ARunReportsStartAndEndOnTheCallingThreadAndThePool)
{
    for (const bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "pool" : "calling thread");
        const ExportRun run = runExport("TextExporter", path(pool ? "pool" : "caller"), allOptions(), pool);
        EXPECT_EQ(run.events, (QStringList{"message: Exporting to csv...", "progress: 0", "message: Export complete",
                                           "progress: 100"}));
        EXPECT_EQ(run.finished, 1);
        EXPECT_FALSE(run.failed) << run.logOf(LogEntry::Error).join('\n').toStdString();
        EXPECT_EQ(run.ranOnCallingThread, !pool);
        EXPECT_EQ(run.fileName, path(pool ? "pool.csv" : "caller.csv"));
        EXPECT_EQ(run.logOf(LogEntry::Info), QStringList{"Exported csv file successfully to " + run.fileName});
        EXPECT_TRUE(Session().tasksList().isEmpty());
    }
    const QVector<QPair<QString, QString>> names{{"b.csv", "b.csv"}, {"c.CSV", "c.CSV.csv"}, {"d.txt", "d.txt.csv"}};
    for (const auto& n : names)
        EXPECT_EQ(runExport("TextExporter", path(n.first), {}).fileName, path(n.second));
}

TEST_F(TextExportTest, NamesAndCommentsWithCommasQuotesAndLineBreaksStayOneCell)
{
    const ExportRun run = runExport("TextExporter", path("quoted"),
                                    {{"stats", true}, {"comment", true}, {"mean", true}, {"sd", true},
                                     {"sorting", "by time"}});
    ASSERT_FALSE(run.failed);
    const QByteArray text = bytes(run.fileName);
    EXPECT_TRUE(text.startsWith(",Comment,Ca43_mean,Ca43_2SD,\"Sr,88_mean\",\"Sr,88_2SD\",\n"
                                "\"Spot, 1\",\"says \"\"hi\"\",\nthen more\",100,0,2.5,0,\n"
                                "Z2,,100,0,2.5,0,\n"))
        << text.left(300).toStdString();
    const QJsonArray rows = pandasRows(run.fileName);
    EXPECT_EQ(rowTexts(rows, 0), (QStringList{"", "Comment", "Ca43_mean", "Ca43_2SD", "Sr,88_mean", "Sr,88_2SD"}));
    EXPECT_EQ(rowTexts(rows, 1), (QStringList{"Spot, 1", "says \"hi\",\nthen more", "100", "0", "2.5", "0"}));
}

// The position cells read as the workbook's, "(x, y, z) -> (x, y, z)": the commas are kept inside one
// quoted cell, so a reader of the file gets the whole text in its column.
TEST_F(TextExportTest, PositionCellsKeepTheirCommasInsideOneQuotedCell)
{
    // A line scan from x = 0 to x = 100 at y = 50, z = 2 over the second selection (30 s to 40 s); the
    // first selection (10 s to 20 s) lies before the log and stands at (0, 0, 0).
    addLineScan(index, 1.5e9 + 30);
    const ExportRun run = runExport("TextExporter", path("positions"),
                                    {{"stats", true}, {"spotxy", true}, {"spotz", true}, {"sorting", "by time"}});
    ASSERT_FALSE(run.failed) << run.logOf(LogEntry::Error).join('\n').toStdString();
    const QByteArray text = bytes(run.fileName);
    EXPECT_TRUE(text.contains("\nZ2,\"(0, 50, 2) -> (100, 50, 2)\",")) << text.left(300).toStdString();
    const QJsonArray rows = pandasRows(run.fileName);
    EXPECT_EQ(rowTexts(rows, 0).mid(0, 2), (QStringList{"", "Position (x y z)"}));
    EXPECT_EQ(rowTexts(rows, 1).mid(0, 2), (QStringList{"Spot, 1", "(0, 0, 0)"}));
    EXPECT_EQ(rowTexts(rows, 2).mid(0, 2), (QStringList{"Z2", "(0, 50, 2) -> (100, 50, 2)"}));
}

TEST_F(TextExportTest, WithoutOptionsTheFileHoldsTheFileTablesSettingsAndCitations)
{
    OvLog().warning("a message, with commas,\nand a line break");
    OvLog().warningWithOrigin("from a signature", "void Scheme::run(int, double)");
    OvLog().warningWithOrigin("from a note", "Import, folder");
    const ExportRun run = runExport("TextExporter", path("plain"), {{"log", true}});
    const QString text = QString::fromUtf8(bytes(run.fileName));
    const QString expectedStart =
        "\n\nMass Spectrometer Files\n"
        "File,File start time,File end time,Time file loaded,No of data points,No of channels,Channels,Samples\n"
        "Laser Log Files\n"
        "File,File start time,File end time,Time file loaded,Samples,Offset (s),Widths\n"
        "\n\nDRS Settings\nDRS settings not available.\n\nProcessing Log\nTime,Message Type,Message Origin,Message\n";
    EXPECT_TRUE(text.startsWith(expectedStart)) << text.left(400).toStdString();
    // Log messages lose their commas and line breaks. One logged without an origin names the function
    // that logged it (gtest calls a test's body TestBody).
    EXPECT_TRUE(text.contains(",Warning,TestBody,a message with commasand a line break\n"));
    // A function signature is given as its class; an origin with commas stays one cell.
    EXPECT_TRUE(text.contains(",Warning,Scheme,from a signature\n"));
    EXPECT_TRUE(text.contains(",Warning,\"Import, folder\",from a note\n"));
    // Nothing is cited yet (the program has no published reference of its own): the section is its
    // title alone, without a placeholder line.
    EXPECT_TRUE(text.endsWith("Things to cite:\n")) << text.right(200).toStdString();
    EXPECT_FALSE(text.contains(QChar(0xFEFF)));
}

TEST_F(TextExportTest, AFailedWriteIsAnErrorWithoutSuccessAndKeepsTheOlderFile)
{
    QDir().mkpath(path("folder.csv"));
    QFile old(path("old.csv"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older export");
    old.close();
    const QStringList targets{path("missing/out.csv"), path("folder.csv"), "/sys/out.csv"};
    for (const bool pool : {false, true}) {
        for (const QString& target : targets) {
            SCOPED_TRACE(target.toStdString());
            const ExportRun run = runExport("TextExporter", target, {{"stats", true}, {"mean", true}}, pool);
            EXPECT_EQ(run.finished, 1);
            EXPECT_TRUE(run.failed);
            const QStringList errors = run.logOf(LogEntry::Error);
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.first().startsWith("Could not export data to the file \"" + target + "\""));
            EXPECT_TRUE(run.logOf(LogEntry::Info).isEmpty());
            EXPECT_FALSE(run.events.contains("message: Export complete"));
        }
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"folder.csv", "old.csv"}));
    EXPECT_EQ(bytes(path("old.csv")), QByteArray("older export"));
}

TEST_F(TextExportTest, TimeSeriesFilesStayInsideTheExportFolderWithUniqueNames)
{
    auto other = Session().data()->createSelectionGroup("../../x", SelectionGroup::sgSample);
    const QStringList names{"Spot", "spot", "a/b", "..", ".hidden", QString(300, QChar(0x00e9)), "tab\there",
                            QString()};
    for (int i = 0; i < names.size(); ++i) {
        auto s = QSharedPointer<Selection>::create(other, 1.5e9 + i * 2, 1.5e9 + i * 2 + 1);
        s->setName(names[i]);
        other->addSelection(s);
    }
    QDir().mkpath(path("out"));
    const ExportRun run = runExport("TextExporter", path("out/export"), {{"timeseries", true}});
    ASSERT_FALSE(run.failed) << run.logOf(LogEntry::Error).join('\n').toStdString();
    // Every file lies inside the export's folder: nothing in its parent but the folder itself.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"out"});
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"Zircon_TimeSeries", "_._.._x_TimeSeries"}));
    QStringList files = QDir(path("out/_._.._x_TimeSeries")).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    const QString longName = QString(125, QChar(0x00e9)) + ".csv"; // 250 bytes and ".csv": within 255
    QStringList expected{"Spot.csv", "spot-1.csv", "a_b.csv", "_..csv", "_hidden.csv", longName, "tab_here.csv",
                         "_._.._x_8.csv"};
    expected.sort();
    EXPECT_EQ(files, expected);
    // Line 1 keeps the real name.
    EXPECT_TRUE(bytes(path("out/_._.._x_TimeSeries/a_b.csv")).startsWith("a/b\nAbsolute Time,Elapsed Time,Ca43,\"Sr,88\",\n"));
    EXPECT_TRUE(bytes(path("out/Zircon_TimeSeries/Spot, 1.csv")).startsWith("\"Spot, 1\"\n"));
    // 11 samples (10 s to 20 s), elapsed from 0.
    const QJsonArray rows = pandasRows(path("out/Zircon_TimeSeries/Spot, 1.csv"));
    ASSERT_EQ(rows.size(), 13);
    EXPECT_EQ(rowTexts(rows, 2), (QStringList{"2017-07-14 02:40:10.000", "0", "100", "2.5"}));
    EXPECT_EQ(rowTexts(rows, 12).value(1), "10");
}

// The time-series files are saved together: a file that cannot be written is named in an error of its
// own, in the order of the files, and keeps its older content; the others are written, the export
// fails. Run again with room, every file is replaced.
TEST_F(TextExportTest, ATimeSeriesFileThatCannotBeWrittenIsNamedAndTheOthersAreWritten)
{
    for (int i = 0; i < 6; ++i) add(QStringLiteral("S%1").arg(i), 42 + i * 3, 43 + i * 3);
    auto blocked = Session().data()->createSelectionGroup("Blocked", SelectionGroup::sgSample);
    auto inBlocked = QSharedPointer<Selection>::create(blocked, 1.5e9 + 5, 1.5e9 + 8);
    inBlocked->setName("B1");
    blocked->addSelection(inBlocked);
    // A file where the group's folder would go, and a time-series file marked read-only.
    QDir().mkpath(path("out/Zircon_TimeSeries"));
    ASSERT_TRUE(QFile(path("out/Blocked_TimeSeries")).open(QIODevice::WriteOnly));
    const QString readOnly = path("out/Zircon_TimeSeries/S3.csv");
    {
        QFile old(readOnly);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older series");
    }
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QVariantMap options{{"timeseries", true}};
    const ExportRun run = runExport("TextExporter", path("out/export"), options);
    EXPECT_TRUE(run.failed);
    const QStringList errors = run.logOf(LogEntry::Error);
    ASSERT_EQ(errors.size(), 2) << errors.join('\n').toStdString();
    // In the order of the files: the groups as the session holds them, Zircon before Blocked.
    EXPECT_TRUE(errors.at(0).startsWith("Could not export data to the file \"" + readOnly + "\"")) << errors.at(0).toStdString();
    EXPECT_TRUE(errors.at(0).contains("marked read-only")) << errors.at(0).toStdString();
    EXPECT_TRUE(errors.at(1).startsWith("Could not export data to the file \"" + path("out/Blocked_TimeSeries/B1.csv") +
                                        "\", with the following error message: the folder"))
        << errors.at(1).toStdString();
    EXPECT_EQ(bytes(readOnly), QByteArray("older series"));
    QStringList written = QDir(path("out/Zircon_TimeSeries")).entryList(QDir::Files | QDir::Hidden);
    written.sort();
    EXPECT_EQ(written, (QStringList{"S0.csv", "S1.csv", "S2.csv", "S3.csv", "S4.csv", "S5.csv", "Spot, 1.csv", "Z2.csv"}));
    EXPECT_TRUE(bytes(path("out/Zircon_TimeSeries/S4.csv")).startsWith("S4\nAbsolute Time,Elapsed Time,Ca43,"));

    QFile::remove(path("out/Blocked_TimeSeries"));
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const ExportRun again = runExport("TextExporter", path("out/export"), options);
    EXPECT_FALSE(again.failed) << again.logOf(LogEntry::Error).join('\n').toStdString();
    EXPECT_TRUE(bytes(readOnly).startsWith("S3\n"));
    EXPECT_TRUE(bytes(path("out/Blocked_TimeSeries/B1.csv")).startsWith("B1\n"));
}

TEST_F(TextExportTest, RegroupingPermutesTheColumnsOfEveryLine)
{
    const QVariantMap base{{"stats", true}, {"mean", true}, {"sd", true}, {"groupstats", true},
                           {"sorting", "by group then time"}};
    QVariantMap regrouped = base;
    regrouped.insert("groupColumns", true);
    const QJsonArray plain = pandasRows(runExport("TextExporter", path("plain"), base).fileName);
    const QJsonArray grouped = pandasRows(runExport("TextExporter", path("grouped"), regrouped).fileName);
    EXPECT_EQ(rowTexts(plain, 0), (QStringList{"", "Ca43_mean", "Ca43_2SD", "Sr,88_mean", "Sr,88_2SD"}));
    EXPECT_EQ(rowTexts(grouped, 0), (QStringList{"", "Ca43_mean", "Sr,88_mean", "Ca43_2SD", "Sr,88_2SD"}));
    // Selection rows and the group-statistics row: the same cells, permuted.
    for (int r : {2, 3, 4}) {
        const QStringList a = rowTexts(plain, r);
        const QStringList b = rowTexts(grouped, r);
        ASSERT_EQ(a.size(), 5) << r;
        EXPECT_EQ(b, (QStringList{a[0], a[1], a[3], a[2], a[4]})) << r;
    }
    EXPECT_EQ(rowTexts(grouped, 1), QStringList{"Zircon"});
}

namespace {

class FigureModule : public QAQCModule
{
public:
    QWidget* settingsWidget() override { return nullptr; }
    QString name() override { return QStringLiteral("Accuracy/RM"); }
    void updateReport() override {}
    void run() override {}
    void fill()
    {
        m_report = "<table><tr><th><b>Element</b></th><td>1.5</td><td>n,a</td><td>nan</td></tr></table>";
        for (const QColor& c : {QColor(Qt::red), QColor(Qt::green)}) {
            QImage image(20, 10, QImage::Format_ARGB32);
            image.fill(c);
            m_figures.append(QPixmap::fromImage(image));
        }
        setSetting("list", QStringList{"a", "b"});
    }
};

} // namespace

TEST_F(TextExportTest, QaqcReportsBecomeLinesAndTheirFiguresPngFilesBesideTheExport)
{
    FigureModule module;
    module.fill();
    Session().addQAQCModule(&module);
    for (const bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "pool" : "calling thread");
        QDir(path("")).removeRecursively();
        QDir().mkpath(m_dir.path());
        const ExportRun run = runExport("TextExporter", path("qaqc"), {{"qaqc", true}}, pool);
        ASSERT_FALSE(run.failed) << run.logOf(LogEntry::Error).join('\n').toStdString();
        const QString text = QString::fromUtf8(bytes(run.fileName));
        EXPECT_TRUE(text.contains("QAQC Results\n\nAccuracy/RM\nlist,a;b\nElement,\n1.5,\"n,a\",nan,\n\n\n\n"))
            << text.toStdString();
        const QStringList saved = run.logOf(LogEntry::Info).filter("Saved QAQC image to: ");
        ASSERT_EQ(saved.size(), 2);
        for (int i = 1; i <= 2; ++i) {
            const QString png = path(QStringLiteral("QAQC_Accuracy_RM_Image%1.png").arg(i));
            EXPECT_TRUE(saved.contains("Saved QAQC image to: " + png));
            QImage image;
            ASSERT_TRUE(image.load(png));
            EXPECT_EQ(image.size(), QSize(20, 10));
            EXPECT_EQ(QColor(image.pixel(0, 0)), i == 1 ? QColor(Qt::red) : QColor(Qt::green));
        }
    }
    Session().clearQAQCModules();
}

namespace {

class AgilentTextExportTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }
    void SetUp() override
    {
        if (!QDir(outsideData()).exists())
            GTEST_SKIP() << "no outside test data at " << outsideData().toStdString();
        ASSERT_TRUE(m_session.build());
    }
    AgilentSession m_session;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(AgilentTextExportTest, PandasReadsTheSessionsNumbersToTheLastDigitAndTheTimeSeriesOfTheFiles)
{
    const QStringList channels{"Mg24", "Al27", "Ca43", "Mg24_ppm"};
    const ExportRun run = runExport("TextExporter", m_dir.path() + "/agilent",
                                    {{"stats", true}, {"mean", true}, {"median", true}, {"sd", true},
                                     {"sorting", "by time"}, {"timeseries", true}, {"channels", channels.join(';')}});
    ASSERT_FALSE(run.failed) << run.logOf(LogEntry::Error).join('\n').toStdString();
    const QJsonArray rows = pandasRows(run.fileName);
    const QStringList header = rowTexts(rows, 0);
    // The name, three statistics per channel, and the session's associated result.
    ASSERT_EQ(header.size(), 1 + 3 * channels.size() + 1);
    EXPECT_EQ(header.last(), "Mg/Al");
    ResultsManager* results = Session().results();
    QHash<QString, QSharedPointer<Selection>> byName;
    for (const auto& s : m_session.selections)
        byName.insert(s->name(), s);
    int checked = 0;
    for (int r = 1; r <= 5; ++r) {
        const QStringList cells = rowTexts(rows, r);
        const QSharedPointer<Selection> s = byName.value(cells.value(0));
        ASSERT_TRUE(s) << cells.value(0).toStdString(); // "Spot, 1" read back as one cell
        for (int c = 1; c < header.size() - 1; ++c) {
            const QString channel = header[c].left(header[c].lastIndexOf('_'));
            const QString statistic = header[c].mid(channel.size());
            const auto t = Session().data()->timeSeries(channel, TimeSeriesData::AllTimeSeriesTypes);
            const Result res = results->result(s, t);
            const double expected = statistic == "_mean"     ? res.value()
                                    : statistic == "_median" ? t->stats(s, TimeSeriesData::smMedianMAD3SDOutlierRejection).mean
                                                             : res.uncertainty();
            bool ok = false;
            const double written = cells.value(c).toDouble(&ok);
            // The text reads back as the very double the session holds: no digit is lost.
            EXPECT_TRUE(ok) << cells.value(c).toStdString();
            EXPECT_EQ(written, expected) << header[c].toStdString() << ": " << cells.value(c).toStdString();
            ++checked;
        }
    }
    EXPECT_EQ(checked, 5 * 12);

    // Each time-series file against its instrument file, read by pandas.
    const QStringList files{"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv", "STD-2.csv"};
    const QVector<int> fileOf{0, 4, 1, 2, 3};
    QJsonArray checks;
    for (int k = 0; k < 5; ++k) {
        const auto s = m_session.selections.at(k);
        const QString folder = s->group()->name() + "_TimeSeries";
        checks.append(QJsonObject{{"textFile", m_dir.path() + "/" + folder + "/" + s->name() + ".csv"},
                                  {"csv", AgilentSession::file(files.at(fileOf[k]).toUtf8().constData())},
                                  {"fileStart", m_session.fileStarts.at(fileOf[k])},
                                  {"ranges", QJsonArray{QJsonArray{s->startTimestamp(), s->endTimestamp()}}},
                                  {"channels", QJsonArray::fromStringList({"Mg24", "Al27", "Ca43"})},
                                  {"relativeTolerance", 0}});
    }
    const QJsonArray results2 = checkAgainstFiles(QString(), checks);
    ASSERT_EQ(results2.size(), 5);
    for (const QJsonValue& v : results2) {
        const QJsonObject r = v.toObject();
        SCOPED_TRACE(r.value("sheet").toString().toStdString());
        EXPECT_GT(r.value("expectedRows").toInt(), 80);
        EXPECT_EQ(r.value("rows").toInt(), r.value("expectedRows").toInt());
        EXPECT_TRUE(r.value("mismatches").toArray().isEmpty())
            << QJsonDocument(r.value("mismatches").toArray()).toJson().toStdString();
    }
}
