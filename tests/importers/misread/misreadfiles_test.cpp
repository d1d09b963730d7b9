// Every file of the shared test data's "misread" folder (inputs that a reader, a run or the template
// editor once got wrong without a crash) through what it was made for, against the sound outcome its
// README names. One row per file; a file without a row fails the test.

#include "containerfixture.h"

#include "datamanager/importedlaserlogfile.h"
#include "log/loggedproblems.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/samplemetadata.h"
#include "flexreadertable.h"

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace {

// The environment of a program run with its own home: nothing of the user's settings or data.
QProcessEnvironment environmentWithHome(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char* key : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.remove(QLatin1String(key));
    return env;
}

QString misreadData()
{
    return QFileInfo(outsideData()).absolutePath() + QStringLiteral("/misread");
}

class MisreadFilesTest : public ImporterFixture
{
public:
    using ImporterFixture::channel;
    using ImporterFixture::import;
    using ImporterFixture::inputNames;
    using ImporterFixture::times;
    using ImporterFixture::values;
};

struct MisreadFile
{
    const char* file;
    // The sound outcome, given the file's path (a copy in a temporary folder); none: the row is checked
    // by the tests of the area that owns it and is listed here so that the folder stays covered.
    std::function<void(MisreadFilesTest& test, const QString& path)> check;
};

// The wizard's whole-file reader with the delimiter the README names, as its Import reads the file.
flexreader::ImportTableResult wizardRead(const QString& path, char separator)
{
    DelimitedTextReader reader;
    EXPECT_TRUE(reader.readFile(path, nullptr, DelimitedTextReader::LineBreak::LineFeed));
    flexreader::ImportOptions o;
    o.separator = separator;
    o.separatorChosen = true;
    o.startTime = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return flexreader::readTable(reader, o, QFileInfo(path).fileName());
}

void expectOneWarning(const flexreader::ImportTableResult& r, const QStringList& parts)
{
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_EQ(r.warnings.size(), 1) << r.warnings.join('\n').toStdString();
    for (const QString& part : parts)
        EXPECT_TRUE(r.warnings.first().contains(part)) << r.warnings.first().toStdString() << "\n  lacks: "
                                                       << part.toStdString();
}

// Problems of the run name each entry as the user has it: "<archive>/<entry>", or the entry by name
// beside the archive's path; a path of the entry in a temporary folder ("/tmp/…/<entry>") is the copy,
// gone after the run.
void expectNamedAsInTheArchive(const ImportRun& run, const QString& archive, const QStringList& entries,
                               const QStringList& mustAppear)
{
    const QStringList problems = run.problems();
    const QString all = problems.join('\n');
    for (const QString& shown : mustAppear)
        EXPECT_TRUE(all.contains(shown)) << all.toStdString() << "\n  lacks: " << shown.toStdString();
    for (const QString& entry : entries) {
        const QString asPath = QLatin1Char('/') + entry;
        for (int at = all.indexOf(asPath); at >= 0; at = all.indexOf(asPath, at + 1))
            EXPECT_TRUE(all.left(at).endsWith(archive)) << "a temporary copy named: " << all.toStdString();
    }
}

// The Agilent layout the README names for its files.
void agilentSettings()
{
    QSettings settings;
    settings.setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    settings.setValue(QStringLiteral("agilentTimeLineOption"), QStringLiteral("Use 'Acquired' Time"));
}

// STD-1.csv of the Agilent exports imported, its longest channel's times the session's index time, as
// after an import from the menu: what a laser log is aligned against.
void importStd1(MisreadFilesTest& test)
{
    agilentSettings();
    QTemporaryDir dir;
    const QString std1 = dir.filePath(QStringLiteral("STD-1.csv"));
    ASSERT_TRUE(containers::copyFile(containers::agilent("STD-1.csv"), std1));
    const ImportRun run = test.import(QStringLiteral("AgilentImporter"), std1);
    ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    Session().data()->setIndexTimeToLongestTimeSeries();
}

// An Agilent file of the folder imports, giving the nine channels of its header (values of its first
// row written beside each name, read off the file) and sixty rows, each channel with its closing point.
void expectAgilentChannels(MisreadFilesTest& test, const QString& path, const QString& renamed)
{
    agilentSettings();
    const ImportRun run = test.import(QStringLiteral("AgilentImporter"), path);
    ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    const std::pair<QString, double> firstRow[] = {
        {"Mg24", 200.00}, {renamed, 300.00}, {"Al27", 2200.14}, {"Ca43", 366.67},  {"Ca44", 17809.04},
        {"Mn55", 8652.16}, {"Sr88", 0.00},   {"Ba137", 0.00},   {"Ba138", 12.50},
    };
    QStringList expected;
    for (const auto& [name, value] : firstRow)
        expected << name;
    QStringList names = test.inputNames();
    names.removeAll(QStringLiteral("TotalBeam"));
    expected.sort();
    names.sort();
    EXPECT_EQ(names, expected);
    for (const auto& [name, value] : firstRow) {
        if (!names.contains(name)) continue;
        const std::vector<double> v = test.values(name);
        ASSERT_EQ(v.size(), 61u) << name.toStdString();
        EXPECT_EQ(v.front(), value) << name.toStdString();
    }
    // The last row of every file: 21.432,166.67,175.00,...
    EXPECT_EQ(test.values(renamed).at(59), 175.00);
}

// The input channels of the session by name, their values in file order.
std::map<QString, std::vector<double>> channelValues(MisreadFilesTest& test)
{
    std::map<QString, std::vector<double>> channels;
    for (const QString& name : test.inputNames())
        channels[name] = test.values(name);
    return channels;
}

// Equal where both are numbers, and where both are missing (the closing point of every channel).
bool sameValues(const std::vector<double>& a, const std::vector<double>& b)
{
    const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// The layout of the Agilent mass-shift files' time stamps ("12/03/2019 10:30:00 PM").
const char kMassShiftDateFormat[] = "MM dd yyyy hh mm ss AP";

// A mass-shift file imports its three columns, each under its own name with its own values (1 and 4, 2 and
// 5, 3 and 6, and the closing point), with the masses of its header; and `--convert` writes the same three
// columns, as Python's reader reads the converted file.
void expectMassShiftColumns(MisreadFilesTest& test, const QString& path)
{
    QSettings settings;
    settings.setValue(QStringLiteral("agilentDateFormat"), QLatin1String(kMassShiftDateFormat));
    settings.setValue(QStringLiteral("agilentTimeLineOption"), QStringLiteral("Use 'Acquired' Time"));
    const ImportRun run = test.import(QStringLiteral("AgilentImporter"), path);
    ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    const std::map<QString, std::vector<double>> expected = {
        {QStringLiteral("Ti48"), {1, 4, kMissing}},
        {QStringLiteral("Ti64"), {2, 5, kMissing}},
        {QStringLiteral("Ti64_64"), {3, 6, kMissing}},
    };
    const auto channels = channelValues(test);
    ASSERT_EQ(channels.size(), expected.size());
    for (const auto& [name, values] : expected) {
        ASSERT_TRUE(channels.count(name)) << name.toStdString();
        EXPECT_TRUE(sameValues(channels.at(name), values)) << name.toStdString();
    }
    // The header's masses: Ti48 (measured on 48), Ti48 -> 64, Ti64 -> 64.
    const std::pair<const char*, std::pair<double, double>> masses[] = {
        {"Ti48", {48, 48}}, {"Ti64", {48, 64}}, {"Ti64_64", {64, 64}}};
    for (const auto& [name, pair] : masses) {
        const auto channel = test.channel(QLatin1String(name));
        EXPECT_EQ(channel->property("Pre-shift mass").toDouble(), pair.first) << name;
        EXPECT_EQ(channel->property("Post-shift mass").toDouble(), pair.second) << name;
    }

    const QString converted = QFileInfo(path).absolutePath() + QStringLiteral("/converted.csv");
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(environmentWithHome(home.path()));
    program.start(QStringLiteral(OSTREL4_PROGRAM),
                  {QStringLiteral("--convert"), path, converted, QStringLiteral("--settings"),
                   QStringLiteral("agilentDateFormat:%1;;firstAgilentLoad:true")
                       .arg(QLatin1String(kMassShiftDateFormat))});
    ASSERT_TRUE(program.waitForFinished(120000));
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, pandas as pd\n"
                                 "t = pd.read_csv(sys.argv[1], skiprows=1)\n"
                                 "print(','.join(t.columns))\n"
                                 "for c in t.columns[1:]: print(c, ' '.join(repr(v) for v in t[c]))\n"),
                  converted});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("Time,Ti48,Ti64,Ti64_64\nTi48 1.0 4.0 nan\nTi64 2.0 5.0 nan\nTi64_64 3.0 6.0 nan\n"))
        << python.readAllStandardError().toStdString();
}

// `--convert` of the file as a user runs it (with the program's settings given): it exits non-zero and
// its error output names the file and holds every part.
void expectConvertRefused(const QString& path, const QString& settings, const QStringList& parts)
{
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(environmentWithHome(home.path()));
    QStringList arguments{QStringLiteral("--convert"), path, QFileInfo(path).absolutePath() + QStringLiteral("/out.csv")};
    if (!settings.isEmpty())
        arguments << QStringLiteral("--settings") << settings;
    program.start(QStringLiteral(OSTREL4_PROGRAM), arguments);
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_NE(program.exitCode(), 0) << err.toStdString();
    for (const QString& part : QStringList{path} + parts)
        EXPECT_TRUE(err.contains(part)) << err.toStdString() << "\n  lacks: " << part.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath() + QStringLiteral("/out.csv")));
}

// The import is refused: one run that failed, its problems naming the file and holding every part, and
// nothing of the file in the session.
void expectImportRefused(MisreadFilesTest& test, const char* plugin, const QString& path, const QStringList& parts)
{
    const ImportRun run = test.import(QLatin1String(plugin), path);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.finished, 1);
    const QString problems = run.problems().join('\n');
    for (const QString& part : QStringList{path} + parts)
        EXPECT_TRUE(problems.contains(part)) << problems.toStdString() << "\n  lacks: " << part.toStdString();
    EXPECT_TRUE(test.inputNames().isEmpty()) << test.inputNames().join(' ').toStdString();
    EXPECT_TRUE(Session().data()->samplesMetaDataList().isEmpty());
}

std::vector<MisreadFile> misreadFiles()
{
    return {
        // After STD-1.csv of the Agilent exports: the second spot's quoted comment "Zircon, grain 3" is one
        // field, so its sample takes the whole name and the columns after it keep their places.
        {"laserlog-quoted-comment.csv",
         [](MisreadFilesTest& test, const QString& path) {
             importStd1(test);
             const auto record = Session().data()->importLaserLog(path);
             ASSERT_TRUE(record);
             const auto samples = record->samples();
             ASSERT_EQ(samples.size(), 3);
             const LaserLogSample& s = *samples.at(1);
             EXPECT_EQ(s.sampleName(), QStringLiteral("Zircon, grain 3"));
             EXPECT_EQ(s.startX(), 1200);
             EXPECT_EQ(s.startY(), 2000);
             EXPECT_EQ(s.startZ(), 5);
             EXPECT_EQ(s.angle(), 0);
             EXPECT_EQ(s.spotWidth(), 35);
             EXPECT_EQ(samples.at(2)->sampleName(), QStringLiteral("A3"));
         }},
        // Delimiter Semi-colon: column A holds "1.234,5"-style numbers, which read as no number: said
        // before the import, naming the column and a line.
        {"wizard-column-of-grouped-numbers.csv",
         [](MisreadFilesTest&, const QString& path) {
             expectOneWarning(wizardRead(path, ';'),
                              {QStringLiteral("Column 2 (\"A\")"), QStringLiteral("\"1.234,5\" at line 2")});
         }},
        // Delimiter Comma with decimal commas ("0,25,1"): the collision is said, naming the line.
        {"wizard-decimal-commas-comma-separated.csv",
         [](MisreadFilesTest&, const QString& path) {
             expectOneWarning(wizardRead(path, ','),
                              {QStringLiteral("Line 2 of wizard-decimal-commas-comma-separated.csv"),
                               QStringLiteral("the delimiter Comma seems to be the decimal mark")});
         }},
        // The entry with the bad checksum is refused naming the archive and the entry, never the
        // temporary copy; the other entries import.
        {"zip-crc-entry.zip",
         [](MisreadFilesTest& test, const QString& path) {
             QSettings settings;
             settings.setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("dd MM yyyy hh mm ss"));
             settings.setValue(QStringLiteral("firstAgilentLoad"), true);
             const ImportRun run = test.import(QStringLiteral("ZipImporter"), path);
             EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
             EXPECT_FALSE(test.inputNames().isEmpty());
             expectNamedAsInTheArchive(run, QStringLiteral("zip-crc-entry.zip"),
                                       {QStringLiteral("001SMPL.csv"), QStringLiteral("threeruns.csv"),
                                        QStringLiteral("newer_layout.csv")},
                                       {QStringLiteral("\"newer_layout.csv\" of ") + path});
         }},
        // The template run over that archive, run from its folder as the README says: it ends with
        // warnings (exit 2), as the same damage in a folder does, naming the entry.
        {"zip-crc-entry.tpl",
         [](MisreadFilesTest&, const QString& path) {
             const QString folder = QFileInfo(path).absolutePath();
             ASSERT_TRUE(containers::copyFile(misreadData() + QStringLiteral("/zip-crc-entry.zip"),
                                              folder + QStringLiteral("/zip-crc-entry.zip")));
             QTemporaryDir home;
             QProcess run;
             run.setProcessEnvironment(environmentWithHome(home.path()));
             run.setWorkingDirectory(folder);
             run.start(QStringLiteral(OSTREL4_PROGRAM),
                       {QStringLiteral("--template"), QStringLiteral("zip-crc-entry.tpl"), QStringLiteral("--settings"),
                        QStringLiteral("agilentDateFormat:dd MM yyyy hh mm ss;;firstAgilentLoad:true")});
             ASSERT_TRUE(run.waitForFinished(120000));
             const QString err = QString::fromUtf8(run.readAllStandardError());
             EXPECT_EQ(run.exitCode(), 2) << err.toStdString();
             EXPECT_TRUE(err.contains(QStringLiteral("zip-crc-entry.zip/newer_layout.csv"))) << err.toStdString();
             EXPECT_FALSE(err.contains(QStringLiteral("/newer_layout.csv")) &&
                          !err.contains(QStringLiteral("zip-crc-entry.zip/newer_layout.csv")))
                 << err.toStdString();
         }},
        // Both damaged icpTOF files are refused, each named inside the archive.
        {"icptof-damaged-in.zip",
         [](MisreadFilesTest& test, const QString& path) {
             const ImportRun run = test.import(QStringLiteral("ZipImporter"), path);
             const QStringList entries{QStringLiteral("icptof-peaktable-member-offset-segv.h5"),
                                       QStringLiteral("icptof-peaktable-use-after-free.h5")};
             expectNamedAsInTheArchive(run, QStringLiteral("icptof-damaged-in.zip"), entries,
                                       {path + QLatin1Char('/') + entries.at(0), path + QLatin1Char('/') + entries.at(1)});
         }},
        // The comment "Zircon, grain 3 never closes its quote: read as RFC 4180 reads it (the rows up to
        // the quote of line 10 are that sample's name), with a warning naming the line where the quote
        // opened.
        {"laserlog-unclosed-quote.csv",
         [](MisreadFilesTest& test, const QString& path) {
             importStd1(test);
             LoggedProblems logged;
             const auto record = Session().data()->importLaserLog(path);
             ASSERT_TRUE(record);
             ASSERT_EQ(logged.messages().size(), 1) << logged.messages().join('\n').toStdString();
             const QString warning = logged.messages().first();
             for (const QString& part : {path, QStringLiteral("opens on line 6"), QStringLiteral("to line 10"),
                                         QStringLiteral("over 4 lines that read as data rows")})
                 EXPECT_TRUE(warning.contains(part)) << warning.toStdString() << "\n  lacks: " << part.toStdString();
             EXPECT_EQ(record->samples().size(), 2);
         }},
        // A quoted sample name holding a line break is one name, as are the names with a comma and with
        // doubled quotes: each matches its group.
        {"is-values-line-break.csv",
         [](MisreadFilesTest&, const QString& path) {
             DataManager* dm = Session().data();
             QMap<QString, QSharedPointer<Selection>> selections;
             for (const QString& name : {QStringLiteral("multi\nline"), QStringLiteral("Zircon, grain 3"),
                                         QStringLiteral("say \"hi\"")}) {
                 const auto group = dm->createSelectionGroup(name, SelectionGroup::sgSample);
                 auto selection = QSharedPointer<Selection>::create(group, 100.0, 110.0, false);
                 group->addSelection(selection, false);
                 selections.insert(name, selection);
             }
             const QVariantMap summary = dm->importOstrel3ISFile(path, false);
             EXPECT_EQ(summary.value("missedNames").toStringList(), QStringList());
             EXPECT_EQ(summary.value("groupsChanged").toInt(), 3);
             // The file's values: multi/line Ca 3, Si 4; Zircon Ca 12.5, Si 20; say "hi" Ca 5, Si 6.
             EXPECT_EQ(selections.value("multi\nline")->property("Ca").toDouble(), 3.0);
             EXPECT_EQ(selections.value("multi\nline")->property("Si").toDouble(), 4.0);
             EXPECT_EQ(selections.value("Zircon, grain 3")->property("Ca").toDouble(), 12.5);
             EXPECT_EQ(selections.value("say \"hi\"")->property("Si").toDouble(), 6.0);
         }},
        // Every header name quoted (RFC 4180 quote-all): the same channels and values as the file whose
        // header is written without quotes.
        {"agilent-header-all-quoted.csv",
         [](MisreadFilesTest& test, const QString& path) { expectAgilentChannels(test, path, QStringLiteral("Mg25")); }},
        // The quoted name "Mg25, high" stays whole: one channel, the columns after it in their places.
        // (How the text outputs write it is checked by the tests of those outputs.)
        {"agilent-name-with-comma.csv",
         [](MisreadFilesTest& test, const QString& path) {
             expectAgilentChannels(test, path, QStringLiteral("Mg25, high"));
         }},
        // A header name holding a quoted line break: the channel keeps its line break, the rows follow
        // the header's second line.
        {"agilent-name-with-line-break.csv",
         [](MisreadFilesTest& test, const QString& path) {
             expectAgilentChannels(test, path, QStringLiteral("Mg\n25"));
         }},
        // A mass-shift header whose first name is a plain "Ti48": that column is Ti48 measured on 48,
        // and the next columns keep theirs.
        {"agilent-massshift-one-plain-name.csv", expectMassShiftColumns},
        // The first name quoted with a line break ("Ti\n48 -> 48") is the name without it.
        {"agilent-massshift-name-with-line-break.csv", expectMassShiftColumns},
        // The first data row written "0.125","100","200","300" is the row 0.125,100,200,300: five points,
        // the first 0.125 s after the acquisition at 13:02:07.250.
        {"shimadzu-quoted-data-row.csv",
         [](MisreadFilesTest& test, const QString& path) {
             const ImportRun run = test.import(QStringLiteral("ShimadzuImporter"), path);
             ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
             auto channels = channelValues(test);
             EXPECT_TRUE(sameValues(channels[QStringLiteral("Li7")], {100, 110, 120, 130, kMissing}));
             EXPECT_TRUE(sameValues(channels[QStringLiteral("Mg24")], {300, 310, 320, 330, kMissing}));
             const double acquired = QDateTime(QDate(2021, 5, 4), QTime(13, 2, 7, 250)).toMSecsSinceEpoch() / 1000.0;
             EXPECT_NEAR(test.times(QStringLiteral("Li7")).front(), acquired + 0.125, 1e-6);
         }},
        // The last row quoted field by field is the row 1.10,9,10,11,12: three rows in every channel.
        {"icap-quoted-data-row.csv",
         [](MisreadFilesTest& test, const QString& path) {
             const ImportRun run = test.import(QStringLiteral("iCAP Importer"), path);
             ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
             auto channels = channelValues(test);
             EXPECT_TRUE(sameValues(channels[QStringLiteral("Li7")], {1, 5, 9, kMissing}));
             EXPECT_TRUE(sameValues(channels[QStringLiteral("As75")], {2, 6, 10, kMissing}));
             EXPECT_TRUE(sameValues(channels[QStringLiteral("As91")], {3, 7, 11, kMissing}));
             EXPECT_TRUE(sameValues(channels[QStringLiteral("O16H1")], {4, 8, 12, kMissing}));
         }},
        // The first "Sample Date/Time:" line quoted field by field is that line: the three samples of the
        // report, Zircon A first, four points each in the two channels.
        {"pe-rep-quoted-date-pieces.REP",
         [](MisreadFilesTest& test, const QString& path) {
             const ImportRun run = test.import(QStringLiteral("PerkinElmerImporter"), path);
             ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
             QStringList samples;
             for (const auto& s : Session().data()->samplesMetaDataList())
                 samples << s->sampleName();
             EXPECT_EQ(samples, (QStringList{"Zircon A", "NIST 612", "Zircon B"}));
             for (const char* name : {"Pb208", "U238"})
                 EXPECT_EQ(test.values(QLatin1String(name)).size(), 12u) << name;
             EXPECT_EQ(test.values(QStringLiteral("Pb208")).front(), 1000);
         }},
        // A header and a dwell line, then blank lines and a line that is no row: refused as a file without
        // data rows, by the importer and by --convert, never a sample of values nobody read.
        {"icap-no-data-row.csv",
         [](MisreadFilesTest& test, const QString& path) {
             const QStringList parts{QStringLiteral("0 lines of data")};
             expectImportRefused(test, "iCAP Importer", path, parts);
             expectConvertRefused(path, QString(), parts);
         }},
        // The header's quote opens on its first line and closes nowhere: refused naming that line.
        {"xseries-open-quote-header.csv",
         [](MisreadFilesTest& test, const QString& path) {
             QSettings().setValue(QStringLiteral("xSeriesDateFormat"), QStringLiteral("dd MM yyyy hh mm ss AP"));
             expectImportRefused(test, "XSeriesImporter", path,
                                 {QStringLiteral("line 1 holds a quote that does not enclose a field"),
                                  QStringLiteral("Time,\"7Li,23Na,43Ca")});
         }},
        // The first block's date line lost its slash: the sample it begins would be lost, so the file is
        // refused naming line 4, by the importer and by --convert.
        {"pe-rep-date-key-typo.REP",
         [](MisreadFilesTest& test, const QString& path) {
             const QStringList parts{QStringLiteral("line 4"), QStringLiteral("Sample Date Time:,Friday, March 05, 2021 14:02:33")};
             expectImportRefused(test, "PerkinElmerImporter", path, parts);
             expectConvertRefused(path, QString(), parts);
         }},
        // The column header's quote closes nowhere: refused naming that line (13), by the importer and by
        // --convert; no channel holds the names of the columns after it.
        {"vitesse-line-open-quote-header.csv",
         [](MisreadFilesTest& test, const QString& path) {
             const QStringList parts{QStringLiteral("line 13 holds a quote that does not enclose a field"),
                                     QStringLiteral("Cycle time [ms],\"x [um],y [um],238U [cps],56Fe [cps]")};
             expectImportRefused(test, "VitesseText", path, parts);
             expectConvertRefused(path, QString(), parts);
         }},
        // The run line quoted because its name holds a comma: the sample is "NIST610, rim", at its own time.
        {"xseries-quoted-run-line-comma.csv",
         [](MisreadFilesTest& test, const QString& path) {
             QSettings().setValue(QStringLiteral("xSeriesDateFormat"), QStringLiteral("dd MM yyyy hh mm ss AP"));
             const ImportRun run = test.import(QStringLiteral("XSeriesImporter"), path);
             ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
             EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
             QStringList samples;
             for (const auto& s : Session().data()->samplesMetaDataList())
                 samples << s->sampleName();
             EXPECT_EQ(samples, (QStringList{"Blank", "NIST610, rim", "Zircon"}));
             // The run's time stamp marks its last row: 12 May 2021 14:05:00 local time.
             const auto nist = Session().data()->samplesMetaDataList().at(1);
             EXPECT_EQ(nist->endDateTime(), QDateTime(QDate(2021, 5, 12), QTime(14, 5, 0)));
         }},
        // Each sample id as written, punctuation and all: three samples under three names.
        {"pe-sample-ids-punctuation.REP",
         [](MisreadFilesTest& test, const QString& path) {
             const ImportRun run = test.import(QStringLiteral("PerkinElmerImporter"), path);
             ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
             QStringList samples;
             for (const auto& s : Session().data()->samplesMetaDataList())
                 samples << s->sampleName();
             EXPECT_EQ(samples, (QStringList{"Zrn (rim)", "NIST612 #2/3", "Zrn (core)"}));
         }},
        // The byte-order mark is no part of the quoted first line: the sample is "Sample 12".
        {"icap-bom-quoted-first-line.csv",
         [](MisreadFilesTest& test, const QString& path) {
             const ImportRun run = test.import(QStringLiteral("iCAP Importer"), path);
             ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
             QStringList samples;
             for (const auto& s : Session().data()->samplesMetaDataList())
                 samples << s->sampleName();
             EXPECT_EQ(samples, QStringList{QStringLiteral("Sample 12")});
         }},
        // One header field holding two mass-shift names is refused naming it, by the importer and by
        // --convert: one column is never two channels.
        {"agilent-massshift-two-names-in-one-field.csv",
         [](MisreadFilesTest& test, const QString& path) {
             QSettings settings;
             settings.setValue(QStringLiteral("agilentDateFormat"), QLatin1String(kMassShiftDateFormat));
             settings.setValue(QStringLiteral("agilentTimeLineOption"), QStringLiteral("Use 'Acquired' Time"));
             const QStringList parts{QStringLiteral("column 2 (\"Ti48 -> 48Ti64 -> 64\")"),
                                     QStringLiteral("holds more than one name")};
             expectImportRefused(test, "AgilentImporter", path, parts);
             expectConvertRefused(path,
                                  QStringLiteral("agilentDateFormat:%1;;firstAgilentLoad:true")
                                      .arg(QLatin1String(kMassShiftDateFormat)),
                                  parts);
         }},
        // A Create selections step as the Templates page saves it (one criterion added with "+", whose unused
        // second value the file holds as null), run from the file's folder with STD-1.csv where its path
        // leads: by --template and by ostrel.pt it makes its selection and ends with 0. TotalBeam is above 0
        // at every point of STD-1.csv, so the one selection spans the file's first to last point. (The page's
        // Load and Run: tests/templates/realfiles/editorsaved_test.cpp.)
        {"criteria-as-the-editor-saves.tpl",
         [](MisreadFilesTest&, const QString& path) {
             const QDir top(QFileInfo(path).absolutePath());
             ASSERT_TRUE(top.mkpath(QStringLiteral("misread")) && top.mkpath(QStringLiteral("outside/agilent/csv-2015")));
             const QString folder = top.filePath(QStringLiteral("misread"));
             ASSERT_TRUE(QFile::rename(path, folder + QStringLiteral("/criteria-as-the-editor-saves.tpl")));
             ASSERT_TRUE(containers::copyFile(containers::agilent("STD-1.csv"),
                                              top.filePath(QStringLiteral("outside/agilent/csv-2015/STD-1.csv"))));
             QTemporaryDir home;
             const QProcessEnvironment env = environmentWithHome(home.path());
             const QStringList settings{QStringLiteral("--settings"),
                                        QStringLiteral("agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true")};
             const QString script = QStringLiteral(
                 "from ostrel.pt import PTPyInterface\n"
                 "print('warnings', PTPyInterface('criteria-as-the-editor-saves.tpl').run())\n"
                 "t = data.timeSeries('TotalBeam').time()\n"
                 "for s in data.selectionGroup('Spots').selections():\n"
                 "    start, end = s.midTimestamp - s.duration / 2, s.midTimestamp + s.duration / 2\n"
                 "    print(s.name, abs(start - t[0]) < 1e-3, abs(end - t[-1]) < 1e-3)\n");
             struct Road
             {
                 const char* name;
                 QStringList arguments;
                 QString printed;
             };
             const Road roads[] = {
                 {"--template", QStringList{QStringLiteral("--template"), QStringLiteral("criteria-as-the-editor-saves.tpl")} + settings,
                  QString()},
                 {"ostrel.pt", settings + QStringList{QStringLiteral("--python"), script},
                  QStringLiteral("warnings []\nSpots_1 True True\n")},
             };
             for (const Road& road : roads) {
                 QProcess run;
                 run.setProcessEnvironment(env);
                 run.setWorkingDirectory(folder);
                 run.start(QStringLiteral(OSTREL4_PROGRAM), road.arguments);
                 ASSERT_TRUE(run.waitForFinished(120000)) << road.name;
                 const QString err = QString::fromUtf8(run.readAllStandardError());
                 const QString out = QString::fromUtf8(run.readAllStandardOutput());
                 EXPECT_EQ(run.exitCode(), 0) << road.name << "\n" << err.toStdString() << out.toStdString();
                 EXPECT_FALSE(err.contains(QStringLiteral("[error]"))) << road.name << "\n" << err.toStdString();
                 if (!road.printed.isEmpty()) {
                     EXPECT_EQ(out.toStdString(), road.printed.toStdString()) << road.name << "\n" << err.toStdString();
                 }
             }
         }},
        // Opened in the Templates page and saved with no edit: checked by the template editor's tests
        // (tests/templates/editors/keeptext_test.cpp), which keep every number as written.
        {"template-unknown-steps-editor.tpl", {}},
        // Begins with a UTF-8 byte-order mark: read and saved with no edit it is the file read, mark
        // included, and an edit keeps the mark and the other top-level keys; checked by the template
        // editor's tests (tests/templates/editors/keeptext_test.cpp).
        {"template-bom.tpl", {}},
    };
}

} // namespace

TEST_F(MisreadFilesTest, EveryFileGivesItsSoundOutcome)
{
    const QDir folder(misreadData());
    ASSERT_TRUE(folder.exists()) << misreadData().toStdString();
    const std::vector<MisreadFile> rows = misreadFiles();

    QStringList covered;
    for (const MisreadFile& row : rows)
        covered << QLatin1String(row.file);
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (name == QLatin1String("README.md"))
            continue;
        EXPECT_TRUE(covered.contains(name)) << "no row for " << name.toStdString();
    }

    for (const MisreadFile& row : rows) {
        if (!row.check) continue;
        SCOPED_TRACE(row.file);
        SetUp();
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(row.file));
        ASSERT_TRUE(containers::copyFile(folder.filePath(QLatin1String(row.file)), path));
        row.check(*this, path);
    }
}

// The Shimadzu file with its first data row quoted gives the same five points on every road: the
// importer itself, a folder holding it, a zip archive holding it (written by Python's zipfile), and
// data.importData of a script run by the program.
TEST_F(MisreadFilesTest, AQuotedRowReadsAlikeOnEveryRoad)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/shimadzu-quoted-data-row.csv");
    ASSERT_TRUE(containers::copyFile(misreadData() + QStringLiteral("/shimadzu-quoted-data-row.csv"), file));
    const QString zip = dir.filePath(QStringLiteral("quoted.zip"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.write(sys.argv[2], 'quoted.csv')\n"),
                  zip, file});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    const std::vector<double> li7 = {100, 110, 120, 130, kMissing};
    const std::pair<const char*, QString> roads[] = {
        {"ShimadzuImporter", file}, {"FolderImporter", folder}, {"ZipImporter", zip}};
    for (const auto& [plugin, path] : roads) {
        SCOPED_TRACE(plugin);
        SetUp();
        const ImportRun run = import(QLatin1String(plugin), path);
        ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(sameValues(values(QStringLiteral("Li7")), li7));
    }

    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(environmentWithHome(home.path()));
    program.start(QStringLiteral(OSTREL4_PROGRAM),
                  {QStringLiteral("--python"),
                   QStringLiteral("data.importData(r'%1')\nprint(' '.join(repr(float(v)) for v in "
                                  "data.timeSeries('Li7').data()))")
                       .arg(file)});
    ASSERT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()).trimmed(),
              QStringLiteral("100.0 110.0 120.0 130.0 nan"))
        << program.readAllStandardError().toStdString();
}

