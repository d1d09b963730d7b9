// The Vitesse text-export importer through the plug-in manager: a single line file, ".vit" archives of
// unordered lines merged in time with NaN where a line lacks a channel, the laser log in both modes,
// adding channels to a loaded archive, and archives that cannot be read.

#include "importerfixture.h"
#include "vitessefixture.h"

#include "datamanager/importedlaserlogfile.h"

#include <QProcess>

#include <cmath>

namespace {

const QString kPlugin = QStringLiteral("VitesseText");
const QString kColumns = QStringLiteral("Cycle time [ms],x [um],y [um],238U [cps],56Fe [cps]");

// Three rows of a line at x0, 10 µm apart.
QStringList rows(double x0, double u)
{
    return {QStringLiteral("0,%1,5,%2,1").arg(x0).arg(u),
            QStringLiteral("100,%1,5,%2,2").arg(x0 + 10).arg(u + 1),
            QStringLiteral("200,%1,5,%2,3").arg(x0 + 20).arg(u + 2)};
}

double at(int h, int mi, int s)
{
    return QDateTime(QDate(2024, 3, 1), QTime(h, mi, s)).toMSecsSinceEpoch() / 1000.0;
}

} // namespace

class VitesseTextImporterTest : public ImporterFixture
{
protected:
    void SetUp() override
    {
        ImporterFixture::SetUp();
        QSettings().remove(QStringLiteral("Vitesse"));
    }

    // An archive of the given members (name, bytes), written by Python's zipfile.
    QString makeVit(const QString& name, const QList<QPair<QString, QByteArray>>& members)
    {
        QStringList args{m_dir.filePath(name)};
        for (int i = 0; i < members.size(); ++i) {
            const QString file = m_dir.filePath(QStringLiteral("member%1_%2").arg(name).arg(i));
            EXPECT_TRUE(writeBytes(file, members.at(i).second));
            args << members.at(i).first << file;
        }
        QProcess p;
        p.start(
            QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"),
                        QStringLiteral("import sys, zipfile\n"
                                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                       "    for n, f in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                                       "        z.write(f, n)\n")} +
                args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return m_dir.filePath(name);
    }

    // Three lines, stored out of time order, beside a resource fork and a member named outside.
    QString threeLines()
    {
        const QByteArray line3 = vitessefiles::lineFile(QStringLiteral("2024-03-01T10:00:20.000"), 3,
                                                        QStringLiteral("Line 3"), kColumns, rows(50, 300));
        // Line 2 lacks the Fe column.
        const QByteArray line2 = vitessefiles::lineFile(
            QStringLiteral("2024-03-01T10:00:10.000"), 2, QStringLiteral("Line 2"),
            QStringLiteral("Cycle time [ms],x [um],y [um],238U [cps]"),
            {QStringLiteral("0,30,5,200"), QStringLiteral("100,40,5,201"), QStringLiteral("200,50,5,202")});
        const QByteArray line1 = vitessefiles::lineFile(QStringLiteral("2024-03-01T10:00:00.000"), 1,
                                                        QStringLiteral("Line 1"), kColumns, rows(10, 100));
        return makeVit(QStringLiteral("image.vit"), {{QStringLiteral("image/line3.csv"), line3},
                                                     {QStringLiteral("__MACOSX/image/._line1.csv"), "junk"},
                                                     {QStringLiteral("image/line1.csv"), line1},
                                                     {QStringLiteral("../line2.csv"), line2},
                                                     {QStringLiteral("image/notes.txt"), "notes"}});
    }

    QTemporaryDir m_dir;
};

TEST_F(VitesseTextImporterTest, RecognisesLineFilesAndArchivesByName)
{
    const QByteArray line = vitessefiles::lineFile(QStringLiteral("2024-03-01T10:00:00.000"), 1,
                                                   QStringLiteral("L"), kColumns, rows(10, 1));
    const QString csv = m_dir.filePath(QStringLiteral("line.csv"));
    const QString upper = m_dir.filePath(QStringLiteral("line.CSV"));
    const QString late = m_dir.filePath(QStringLiteral("late.csv"));
    ASSERT_TRUE(writeBytes(csv, line) && writeBytes(upper, line));
    ASSERT_TRUE(writeBytes(late, QByteArray(400, '#') + line));
    const struct
    {
        QString path;
        bool accepted;
    } cases[] = {
        {csv, true}, {upper, false}, {late, false}, {m_dir.filePath(QStringLiteral("absent.vit")), true}};
    for (const auto& c : cases)
        EXPECT_EQ(importer(kPlugin, c.path)->correctFormat(), c.accepted) << c.path.toStdString();
}

TEST_F(VitesseTextImporterTest, ASingleLineGivesMassNamedChannelsAndOneSample)
{
    const QString csv = m_dir.filePath(QStringLiteral("line.csv"));
    ASSERT_TRUE(writeBytes(csv, vitessefiles::lineFile(QStringLiteral("2024-03-01T10:00:00.000"), 1,
                                                       QStringLiteral("Line 1"), kColumns, rows(10, 100))));
    const ImportRun run = import(kPlugin, csv);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    QStringList names = inputNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Fe56", "U238", "x [um]", "y [um]"}));
    const double t0 = at(10, 0, 0);
    const std::vector<double> t = times(QStringLiteral("U238"));
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0], t0);
    EXPECT_EQ(t[2], t0 + 0.2);
    EXPECT_EQ(values(QStringLiteral("U238"))[1], 101.0);
    EXPECT_EQ(channel(QStringLiteral("U238"))->property("Machine Name").toString(),
              QStringLiteral("Vitesse"));
    ASSERT_EQ(data()->samplesMetaDataList().size(), 1);
    EXPECT_EQ(data()->samplesMetaDataList().first()->sampleName(), QStringLiteral("Line 1"));
    EXPECT_TRUE(data()->importedLaserLogFiles().isEmpty());
    // A single line leaves the background mark alone while the setting is off.
    EXPECT_FALSE(channel(QStringLiteral("U238"))->property("BackgroundSubtracted").isValid());
}

// The lines follow one another in time whatever the member order; a channel a line lacks is NaN over
// it; each line ends with its NaN closing point.
TEST_F(VitesseTextImporterTest, AnArchiveMergesItsLinesByTimeWithNaNGaps)
{
    const QString vit = threeLines();
    const ImportRun run = import(kPlugin, vit);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    const std::vector<double> t = times(QStringLiteral("U238"));
    ASSERT_EQ(t.size(), 12u);
    const double starts[] = {at(10, 0, 0), at(10, 0, 10), at(10, 0, 20)};
    for (int line = 0; line < 3; ++line) {
        EXPECT_EQ(t[size_t(4 * line)], starts[line]);
        EXPECT_EQ(t[size_t(4 * line + 3)], starts[line] + 0.2 + 0.000001);
    }
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_LT(t[i - 1], t[i]) << i;
    const std::vector<double> u = values(QStringLiteral("U238"));
    const std::vector<double> fe = values(QStringLiteral("Fe56"));
    const double wantU[] = {100, 101, 102, NAN, 200, 201, 202, NAN, 300, 301, 302, NAN};
    const double wantFe[] = {1, 2, 3, NAN, NAN, NAN, NAN, NAN, 1, 2, 3, NAN};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_TRUE(std::isnan(wantU[i]) ? std::isnan(u[i]) : u[i] == wantU[i]) << i;
        EXPECT_TRUE(std::isnan(wantFe[i]) ? std::isnan(fe[i]) : fe[i] == wantFe[i]) << i;
    }
    QStringList samples;
    for (const auto& s : data()->samplesMetaDataList())
        samples << s->sampleName();
    EXPECT_EQ(samples, (QStringList{"Line 1", "Line 2", "Line 3"}));
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->listOfSamples(), samples);
    EXPECT_EQ(file->machineName(), QStringLiteral("Vitesse"));

    // Four laser points a line: off, on at the start, on at the last row, off.
    const auto logs = data()->importedLaserLogFiles();
    ASSERT_EQ(logs.size(), 1);
    const OstrelArray state = *logs.first()->laserState();
    const OstrelArray lt = *logs.first()->laserLogTime();
    const OstrelArray x = *logs.first()->laserData(ImportedLaserLogFile::laserx);
    ASSERT_EQ(state.n_elem, 12u);
    for (int line = 0; line < 3; ++line) {
        const arma::uword i = arma::uword(4 * line);
        EXPECT_EQ(state[i], 0.0);
        EXPECT_EQ(state[i + 1], 1.0);
        EXPECT_EQ(state[i + 2], 1.0);
        EXPECT_EQ(state[i + 3], 0.0);
        EXPECT_EQ(lt[i], starts[line] - 0.000001);
        EXPECT_EQ(lt[i + 2], starts[line] + 0.2);
    }
    EXPECT_EQ(x[1], 10.0);
    EXPECT_EQ(x[2], 30.0);
    // An archive writes the background mark, off here, on every Vitesse channel.
    const QVariant mark = channel(QStringLiteral("U238"))->property("BackgroundSubtracted");
    EXPECT_TRUE(mark.isValid());
    EXPECT_FALSE(mark.toBool());
    ASSERT_EQ(data()->laserLogSamples().size(), 3);
    EXPECT_EQ(data()->laserLogSamples().first()->endTimestamp(), starts[0] + 0.2);
}

TEST_F(VitesseTextImporterTest, AllCyclesModeGivesALaserPointPerCycle)
{
    QSettings().setValue(QStringLiteral("Vitesse/UseAllXY"), true);
    const QString vit = threeLines();
    const ImportRun run = import(kPlugin, vit);
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    const auto logs = data()->importedLaserLogFiles();
    ASSERT_EQ(logs.size(), 1);
    const OstrelArray state = *logs.first()->laserState();
    const OstrelArray x = *logs.first()->laserData(ImportedLaserLogFile::laserx);
    const double wantState[] = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0};
    const double wantX[] = {10, 20, 30, 0, 30, 40, 50, 0, 50, 60, 70, 0};
    ASSERT_EQ(state.n_elem, 12u);
    for (arma::uword i = 0; i < 12; ++i) {
        EXPECT_EQ(state[i], wantState[i]) << i;
        EXPECT_EQ(x[i], wantX[i]) << i;
    }
    EXPECT_EQ(arma::accu(*logs.first()->laserData(ImportedLaserLogFile::laserz)), 0.0);
}

// "Import more channels" on a loaded archive: only the new channel, the record's isotope list grows, no
// samples or laser log are added.
TEST_F(VitesseTextImporterTest, AddingChannelsGrowsTheIsotopeListOnly)
{
    const QString vit = threeLines();
    QSettings().setValue(QStringLiteral("Vitesse/Channels"), QStringList{QStringLiteral("U238")});
    ASSERT_FALSE(import(kPlugin, vit).failed);
    EXPECT_EQ(onlyFile()->listOfIsotopes(), (QStringList{"x [um]", "y [um]", "U238"}));
    QSettings().setValue(QStringLiteral("Vitesse/Channels"), QStringList{QStringLiteral("Fe56")});
    const ImportRun more = import(kPlugin, vit);
    EXPECT_FALSE(more.failed) << more.problems().join('\n').toStdString();
    EXPECT_EQ(onlyFile()->listOfIsotopes(), (QStringList{"x [um]", "y [um]", "U238", "Fe56"}));
    EXPECT_EQ(data()->samplesMetaDataList().size(), 3);
    EXPECT_EQ(data()->importedLaserLogFiles().size(), 1);
    EXPECT_EQ(data()->laserLogSamples().size(), 3);
    EXPECT_EQ(inputNames().size(), 4);
}

TEST_F(VitesseTextImporterTest, TheChooserListsTheChannelsOfAnArchive)
{
    const QString vit = threeLines();
    auto imp = importer(kPlugin, vit);
    QStringList names;
    QMetaObject::invokeMethod(imp.get(), "embeddedFileNames", Qt::DirectConnection,
                              Q_RETURN_ARG(QStringList, names));
    // The resource fork is listed, as the chooser expects; only the import skips it.
    EXPECT_EQ(names, (QStringList{"image/line3.csv", "__MACOSX/image/._line1.csv", "image/line1.csv",
                                  "../line2.csv"}));
    std::string content;
    QMetaObject::invokeMethod(imp.get(), "embeddedFileContent", Qt::DirectConnection,
                              Q_RETURN_ARG(std::string, content), Q_ARG(QString, names.first()));
    QStringList channels;
    QMetaObject::invokeMethod(imp.get(), "channelsForContent", Qt::DirectConnection,
                              Q_RETURN_ARG(QStringList, channels), Q_ARG(std::string, content));
    EXPECT_EQ(channels, (QStringList{"x [um]", "y [um]", "U238", "Fe56"}));
}

// Files that cannot be read: one error naming the file and why, one finished(), nothing registered.
TEST_F(VitesseTextImporterTest, BadFilesGiveOneErrorAndLeaveTheSessionAsItWas)
{
    const QByteArray good = vitessefiles::lineFile(QStringLiteral("2024-03-01T10:00:00.000"), 1,
                                                   QStringLiteral("L"), kColumns, rows(10, 1));
    const QString truncated = m_dir.filePath(QStringLiteral("truncated.vit"));
    const QString whole = makeVit(QStringLiteral("whole.vit"), {{QStringLiteral("a.csv"), good}});
    ASSERT_TRUE(writeBytes(truncated, fileBytes(whole).left(40)));
    QList<QPair<QString, QByteArray>> many;
    const QString noCycle = m_dir.filePath(QStringLiteral("nocycle.csv"));
    ASSERT_TRUE(writeBytes(noCycle, QByteArray(good).replace("Cycle time", "Zyklus")));
    const QString nanTime = m_dir.filePath(QStringLiteral("nantime.csv"));
    ASSERT_TRUE(writeBytes(nanTime, QByteArray(good).replace("\n100,", "\nnan,")));
    const struct
    {
        QString path;
        const char* reason;
    } cases[] = {
        {truncated, "could not be opened"},
        {makeVit(QStringLiteral("empty.vit"), {{QStringLiteral("readme.txt"), "x"}}), "holds no line files"},
        {makeVit(QStringLiteral("bad.vit"),
                 {{QStringLiteral("a.csv"), good},
                  {QStringLiteral("b.csv"), QByteArray(good).replace("Cycle time", "Zyklus")}}),
         "b.csv: Could not find cycle time"},
        {noCycle, "Could not find cycle time"},
        {nanTime, "the time \"nan\" in line 15 is not a finite number"},
        {makeVit(QStringLiteral("backwards.vit"),
                 {{QStringLiteral("a.csv"), good},
                  {QStringLiteral("b.csv"), QByteArray(good).replace("\n100,", "\n-5,")}}),
         "b.csv: the time \"-5\" in line 15 is earlier than the time of the row before it (line 14)"},
        {m_dir.filePath(QStringLiteral("absent.csv")), "could not be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ImportRun run = import(kPlugin, c.path, false);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.problems().first().contains(c.path)) << run.problems().first().toStdString();
        EXPECT_TRUE(run.problems().first().contains(QLatin1String(c.reason)))
            << run.problems().first().toStdString();
        expectNothingRegistered();
    }
}

// Nu's own export of three lines, the first two starting at the same second: one time axis cannot hold
// both, so the second is left out with a warning and the axis never runs back.
TEST_F(VitesseTextImporterTest, LinesThatOverlapInTimeAreLeftOutWithAWarning)
{
    const QString nu = outsideData() + QStringLiteral("/nu/");
    QList<QPair<QString, QByteArray>> members;
    for (const char* name : {"line_10.csv", "line_9.csv", "line_11.csv"})
        members << qMakePair(QStringLiteral("LINE/") + QLatin1String(name), fileBytes(nu + QLatin1String(name)));
    ASSERT_FALSE(members.first().second.isEmpty());
    const QString vit = makeVit(QStringLiteral("nu.vit"), members);
    const ImportRun run = import(kPlugin, vit);
    EXPECT_FALSE(run.failed);
    // Line 9 is placed first (equal starts go by line number); line 10 starts at 00:00:02, before line 9
    // ends at its last cycle (2040 ms) and a microsecond.
    EXPECT_EQ(run.problems(),
              QStringList{QStringLiteral("The line file LINE/line_10.csv of the Vitesse archive %1 was left out: "
                                         "it starts at 2023-01-01 00:00:02.000, before the line file LINE/line_9.csv "
                                         "ends (2023-01-01 00:00:02.040).")
                              .arg(vit)});
    const std::vector<double> t = times(QStringLiteral("A"));
    // Five cycles and the closing point of each of the two lines kept.
    ASSERT_EQ(t.size(), 12u);
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_LE(t[i - 1], t[i]) << i;
    const std::vector<double> a = values(QStringLiteral("A"));
    EXPECT_EQ(a[0], 1.0);  // line 9
    EXPECT_EQ(a[6], 11.0); // line 11
    QStringList samples;
    for (const auto& s : data()->samplesMetaDataList())
        samples << s->sampleName();
    EXPECT_EQ(samples, (QStringList{"LINE_9", "LINE_11"}));
}

// 400 lines, read by the workers: all of them in time order, progress on the way (reported by the
// importing thread).
TEST_F(VitesseTextImporterTest, FourHundredLinesImportInOrder)
{
    QList<QPair<QString, QByteArray>> members;
    for (int i = 399; i >= 0; --i) {
        const QString stamp = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0))
                                  .addSecs(i)
                                  .toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
        members << qMakePair(QStringLiteral("img/line%1.csv").arg(i),
                             vitessefiles::lineFile(stamp, i, QStringLiteral("Line %1").arg(i), kColumns,
                                                    {QStringLiteral("0,1,1,%1,0").arg(i),
                                                     QStringLiteral("100,2,1,%1,0").arg(i)}));
    }
    const ImportRun run = import(kPlugin, makeVit(QStringLiteral("many.vit"), members));
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    const std::vector<double> t = times(QStringLiteral("U238"));
    const std::vector<double> u = values(QStringLiteral("U238"));
    ASSERT_EQ(t.size(), 1200u);
    for (size_t i = 1; i < t.size(); ++i)
        ASSERT_LT(t[i - 1], t[i]) << i;
    EXPECT_EQ(u[3 * 250], 250.0);
    EXPECT_EQ(data()->samplesMetaDataList().size(), 400);
    EXPECT_EQ(data()->samplesMetaDataList().at(7)->sampleName(), QStringLiteral("Line 7"));
    ASSERT_FALSE(run.progress.isEmpty());
    EXPECT_EQ(run.progress.last(), 100.0);
}

// An archive imported on the thread pool reads its lines on a pool of its own: no wait on itself.
TEST_F(VitesseTextImporterTest, AnArchiveImportsOnThePoolToo)
{
    const QString vit = threeLines();
    set("Multithreading/Importers", true);
    const ImportRun run = import(kPlugin, vit);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    EXPECT_EQ(times(QStringLiteral("U238")).size(), 12u);
}
