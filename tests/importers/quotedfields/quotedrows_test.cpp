// Every instrument reader of delimited text, given each of its text fixtures with one line rewritten
// with quotes as RFC 4180 writes them (every field of the line, its first field, the whole line as one
// field) and every field of the whole file quoted, reads the file as the plain one: the same channels,
// values, times and samples, or it refuses the file naming the line. Given a quoted field that holds
// a comma, a line break or doubled quotes (text the plain line does not hold), it may read other
// names or refuse, but never imports fewer rows, samples or columns without a word.
//
// The rewritten files are made here from the plain fixtures: a small splitter and quoter of our own,
// independent of the reader under test.

#include "importerfixture.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <cmath>
#include <map>

namespace {

struct ReaderFixture
{
    const char* plugin;
    const char* file; // below tests/data/importers, its folder copied whole (companion files); or the name of `text`
    char separator = ',';
    // Other text files of the folder the reader reads, rewritten line by line as the main file is.
    std::vector<const char*> companions = {};
    const char* text = nullptr; // instead of a fixture: the file's text
    const char* dateFormat = nullptr; // "agilentDateFormat"
};

// A Vitesse line file as the instrument writes it: its header, the columns, three rows 100 ms apart.
const char kVitesseLine[] = "Timestamp:, 2024-03-01T10:00:00.000\nLaser line number:, 1\nLaser line name:, Line 1\n"
                            "Laser image name:, Image1\nStarting X:, 10\nStarting Y:, 5\nStarting Z:, 1\n"
                            "Spot size:, 5\nSpot spacing:, 2\nNumber of shots:, 100\nDirection of ablation:, 1,0\n"
                            "Laser rep rate:, 20\nCycle time [ms],x [um],y [um],238U [cps],56Fe [cps]\n"
                            "0,10,5,100,0\n100,20,5,101,2.5\n200,30,5,102,5\n";

const std::vector<ReaderFixture>& readerFixtures()
{
    static const std::vector<ReaderFixture> fixtures = {
        {"AgilentImporter", "agilent/english/001SMPL.csv"},
        {"AgilentImporter", "agilent/chinese/002CN.csv", ',', {}, nullptr, "yyyy MM dd hh mm ss"},
        {"AgilentImporter", "agilent/japanese/003JP.csv", ',', {}, nullptr, "yyyy MM dd hh mm ss"},
        {"AgilentImporter", "agilent/massshift/004MS.csv"},
        {"AgilentImporter", "agilent/batch/Batch.b/005XML.d/005XML.csv"},
        {"AgilentImporter", "agilent/batch/MSMS.b/006MS.d/006MS.csv"},
        {"AnalytikJenaImporter", "analytikjena/comma.prn"},
        {"AnalytikJenaImporter", "analytikjena/twoblocks.prn", ';'},
        {"AttomImporter", "attom/run1.csv", ',', {"run1_analysis.csv"}},
        {"iCAP Importer", "icap/shifted.csv"},
        {"NuPlasma2Importer", "nuplasma2/older_layout.csv"},
        {"NuPlasma2Importer", "nuplasma2/newer_layout.csv"},
        {"NuPlasma2Importer", "nuplasma2/third_equal_mass.csv"},
        {"PerkinElmerImporter", "perkinelmer/count/run7.csv"},
        {"PerkinElmerImporter", "perkinelmer/countrate/run1.xl", ',', {"stamps.pex"}},
        {"PerkinElmerImporter", "perkinelmer/countrate/run10.xl"},
        {"PerkinElmerImporter", "perkinelmer/report/labelled.REP"},
        {"PerkinElmerImporter", "perkinelmer/report/unlabelled.REP"},
        {"ShimadzuImporter", "shimadzu/acq01.csv"},
        {"ThermoElementImporter", "thermoelement/element/sample01.FIN2", ',', {"method.FIN"}},
        {"ThermoElementImporter", "thermoelement/neptune/run02.FIN2"},
        {"ThermoElementImporter", "thermoelement/duplicates/triple.FIN2"},
        {"XSeriesImporter", "xseries/threeruns.csv"},
        {"VitesseText", "line1.csv", ',', {}, kVitesseLine},
    };
    return fixtures;
}

// --- An RFC 4180 splitter and quoter, for the plain fixtures' lines -----------------------------------

// The fields of one line (its line break and carriage return taken off): cut at every separator outside
// quotes; a field that begins with a quote is read to its closing quote, doubled quotes as one; any other
// field is taken as written (the Attom header's `Sample ID: "Zircon_01"`).
QList<QByteArray> splitLine(const QByteArray& line, char separator)
{
    QList<QByteArray> fields;
    QByteArray field;
    bool quoted = false;
    bool inside = false;
    for (int i = 0; i <= line.size(); ++i) {
        if (i == line.size() || (!inside && line.at(i) == separator)) {
            fields << field;
            field.clear();
            quoted = false;
            continue;
        }
        const char c = line.at(i);
        if (field.isEmpty() && !quoted && c == '"') {
            quoted = inside = true;
        } else if (inside && c == '"') {
            if (i + 1 < line.size() && line.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else {
                inside = false;
            }
        } else {
            field += c;
        }
    }
    return fields;
}

QByteArray quote(QByteArray text)
{
    return '"' + text.replace("\"", "\"\"") + '"';
}

QByteArray joinFields(const QList<QByteArray>& fields, char separator)
{
    QByteArray line;
    for (int k = 0; k < fields.size(); ++k)
        line += (k ? QByteArray(1, separator) : QByteArray()) + fields.at(k);
    return line;
}

// The lines of a file, each without its line break; a carriage return before the break stays apart.
struct FileLines
{
    QList<QByteArray> lines;
    QList<QByteArray> returns;
    bool finalBreak = false;

    explicit FileLines(const QByteArray& bytes)
    {
        QList<QByteArray> split = bytes.split('\n');
        finalBreak = bytes.endsWith('\n');
        if (finalBreak)
            split.removeLast();
        for (QByteArray line : split) {
            const bool cr = line.endsWith('\r');
            if (cr)
                line.chop(1);
            lines << line;
            returns << (cr ? QByteArray("\r") : QByteArray());
        }
    }
    QByteArray bytes() const
    {
        QByteArray out;
        for (int i = 0; i < lines.size(); ++i)
            out += lines.at(i) + returns.at(i) + (i + 1 < lines.size() || finalBreak ? "\n" : "");
        return out;
    }
};

// How one line is rewritten. The first three (and the whole file quoted) read as the plain line under
// RFC 4180, where the line holds no separator for WholeLine; the others add text the plain line lacks.
enum class Rewrite { EveryField, FirstField, WholeLine, Comma, LineBreak, DoubledQuotes };

const char* rewriteName(Rewrite r)
{
    switch (r) {
    case Rewrite::EveryField: return "every field quoted";
    case Rewrite::FirstField: return "first field quoted";
    case Rewrite::WholeLine: return "the whole line one quoted field";
    case Rewrite::Comma: return "a quoted field holding a comma";
    case Rewrite::LineBreak: return "a quoted field holding a line break";
    case Rewrite::DoubledQuotes: return "a quoted field holding doubled quotes";
    }
    return "";
}

// The line rewritten; an empty result: the rewrite does not apply to the line.
QByteArray rewriteLine(const QByteArray& line, char separator, Rewrite how, bool* sameUnderRfc)
{
    const QList<QByteArray> fields = splitLine(line, separator);
    QList<QByteArray> out;
    *sameUnderRfc = true;
    switch (how) {
    case Rewrite::EveryField:
        for (const QByteArray& f : fields)
            out << quote(f);
        return joinFields(out, separator);
    case Rewrite::FirstField:
        out = fields;
        out[0] = quote(fields.at(0));
        return joinFields(out, separator);
    case Rewrite::WholeLine:
        // The line's text as one field: the same as the plain line only when that is one field too.
        *sameUnderRfc = fields.size() == 1;
        return quote(fields.size() == 1 ? fields.at(0) : joinFields(fields, separator));
    default:
        break;
    }
    // The last field with text gets the added text inside its quotes.
    int last = int(fields.size()) - 1;
    while (last > 0 && fields.at(last).trimmed().isEmpty())
        --last;
    out = fields;
    const QByteArray added = how == Rewrite::Comma       ? QByteArray(", x")
                             : how == Rewrite::LineBreak ? QByteArray("\nx")
                                                         : QByteArray(" \"x\"");
    out[last] = quote(fields.at(last) + added);
    *sameUnderRfc = false;
    return joinFields(out, separator);
}

// --- What an import gave --------------------------------------------------------------------------------

struct Outcome
{
    bool recognised = false;
    bool failed = false;
    QStringList problems;
    std::map<QString, std::vector<double>> values;
    std::map<QString, std::vector<double>> times;
    struct Sample {
        QString name;
        double start;
        double end;
    };
    std::vector<Sample> samples;
};

// The failures the running test has reported so far.
int failureCount()
{
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

bool sameNumbers(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return false;
    }
    return true;
}

// A line of the file named by a problem: "line 12", "lines 12", "line 12 of …".
bool namesLine(const QStringList& problems, int line)
{
    const QRegularExpression named(QStringLiteral("\\blines? %1\\b").arg(line));
    for (const QString& p : problems) {
        if (named.match(p).hasMatch())
            return true;
    }
    return false;
}

QString describe(const Outcome& o)
{
    QStringList parts;
    parts << (o.recognised ? "recognised" : "not recognised") << (o.failed ? "failed" : "imported");
    for (const auto& [name, v] : o.values)
        parts << QStringLiteral("%1: %2 points").arg(name).arg(v.size());
    for (const auto& s : o.samples)
        parts << QStringLiteral("sample \"%1\" %2–%3").arg(s.name).arg(s.start, 0, 'f', 3).arg(s.end, 0, 'f', 3);
    parts << o.problems;
    return parts.join(QStringLiteral("\n    "));
}

class QuotedRowsTest : public ImporterFixture
{
protected:
    Outcome importOutcome(const ReaderFixture& f, const QString& path)
    {
        SetUp();
        QSettings().setValue(QStringLiteral("agilentDateFormat"),
                             QLatin1String(f.dateFormat ? f.dateFormat : "dd MM yyyy hh mm ss"));
        Outcome o;
        o.recognised = importer(QLatin1String(f.plugin), path)->correctFormat();
        const ImportRun run = import(QLatin1String(f.plugin), path);
        o.failed = run.failed;
        o.problems = run.problems();
        for (const QString& name : inputNames()) {
            o.values[name] = values(name);
            o.times[name] = times(name);
        }
        for (const auto& s : data()->samplesMetaDataList())
            o.samples.push_back({s->sampleName(), s->startTimestamp(), s->endTimestamp()});
        return o;
    }

    // A copy of the fixture's folder (and its subfolders) in dir; the path of the copy of the file.
    static QString copyFixture(const ReaderFixture& f, const QTemporaryDir& dir)
    {
        if (f.text) {
            const QString path = dir.filePath(QLatin1String(f.file));
            EXPECT_TRUE(writeBytes(path, f.text));
            return path;
        }
        const QFileInfo source(fixture(QLatin1String(f.file)));
        // The Agilent batch folders: the acquisition's folder with its XML beside the file.
        QDir from = source.absoluteDir();
        QDirIterator it(from.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = dir.filePath(from.relativeFilePath(file));
            QDir().mkpath(QFileInfo(target).absolutePath());
            EXPECT_TRUE(QFile::copy(file, target)) << file.toStdString();
        }
        return dir.filePath(source.fileName());
    }

    // The sound outcome of a rewrite of line `line` (from 0) of one of the fixture's files.
    static void expectSound(const Outcome& plain, const Outcome& quoted, bool sameUnderRfc, int line)
    {
        if (sameUnderRfc) {
            // Read as the plain file, or refused naming the line.
            if (quoted.failed && namesLine(quoted.problems, line + 1))
                return;
            EXPECT_TRUE(quoted.recognised);
            EXPECT_EQ(quoted.failed, plain.failed);
            EXPECT_EQ(quoted.problems, plain.problems);
            EXPECT_EQ(quoted.values.size(), plain.values.size());
            for (const auto& [name, v] : plain.values) {
                const auto it = quoted.values.find(name);
                ASSERT_TRUE(it != quoted.values.end()) << "no channel " << name.toStdString();
                EXPECT_TRUE(sameNumbers(it->second, v)) << name.toStdString();
                EXPECT_TRUE(sameNumbers(quoted.times.at(name), plain.times.at(name))) << name.toStdString();
            }
            ASSERT_EQ(quoted.samples.size(), plain.samples.size());
            for (size_t s = 0; s < plain.samples.size(); ++s) {
                EXPECT_EQ(quoted.samples[s].name, plain.samples[s].name);
                EXPECT_EQ(quoted.samples[s].start, plain.samples[s].start);
                EXPECT_EQ(quoted.samples[s].end, plain.samples[s].end);
            }
            return;
        }
        // Other text: a refusal, or a file the format test no longer takes, says so; an import reads every
        // column, row and sample of the plain file (one name may differ), or warns.
        if (!quoted.recognised || quoted.failed) {
            EXPECT_TRUE(!quoted.recognised || !quoted.problems.isEmpty()) << "refused without a word";
            return;
        }
        if (quoted.problems.size() > plain.problems.size())
            return;
        // A name changed in one block of a file of several is a channel of its own beside the old one:
        // the columns can grow, the points stay.
        EXPECT_GE(quoted.values.size(), plain.values.size());
        EXPECT_EQ(quoted.samples.size(), plain.samples.size());
        const auto points = [](const Outcome& o) {
            size_t n = 0;
            for (const auto& [name, v] : o.values)
                n += v.size();
            return n;
        };
        EXPECT_EQ(points(quoted), points(plain));
        int renamed = 0;
        for (const auto& [name, v] : plain.values) {
            const auto it = quoted.values.find(name);
            if (it == quoted.values.end()) {
                ++renamed;
                continue;
            }
            if (it->second.size() != v.size())
                continue;
            EXPECT_TRUE(sameNumbers(it->second, v)) << name.toStdString();
            EXPECT_TRUE(sameNumbers(quoted.times.at(name), plain.times.at(name))) << name.toStdString();
        }
        EXPECT_LE(renamed, 1);
    }

    // Every line of every text file of every fixture rewritten one way, one file at a time.
    void expectEveryLineRewritten(const std::vector<Rewrite>& rewrites);
};

} // namespace

void QuotedRowsTest::expectEveryLineRewritten(const std::vector<Rewrite>& rewrites)
{
    for (const ReaderFixture& f : readerFixtures()) {
        QTemporaryDir dir;
        const QString path = copyFixture(f, dir);
        const Outcome plain = importOutcome(f, path);
        ASSERT_TRUE(plain.recognised) << f.file;
        ASSERT_FALSE(plain.failed) << f.file << ": " << plain.problems.join('\n').toStdString();
        ASSERT_FALSE(plain.values.empty()) << f.file;

        QStringList files{path};
        for (const char* companion : f.companions)
            files << QFileInfo(path).absoluteDir().filePath(QLatin1String(companion));
        for (const QString& file : files) {
            const QByteArray original = fileBytes(file);
            const FileLines lines(original);
            for (int i = 0; i < lines.lines.size(); ++i) {
                if (lines.lines.at(i).trimmed().isEmpty())
                    continue;
                for (const Rewrite how : rewrites) {
                    bool sameUnderRfc = true;
                    FileLines changed = lines;
                    changed.lines[i] = rewriteLine(lines.lines.at(i), f.separator, how, &sameUnderRfc);
                    SCOPED_TRACE(QStringLiteral("%1 by %2, line %3 (%4): %5")
                                     .arg(QFileInfo(file).fileName(), QLatin1String(f.plugin))
                                     .arg(i + 1)
                                     .arg(QLatin1String(rewriteName(how)), QString::fromUtf8(changed.lines.at(i)))
                                     .toStdString());
                    ASSERT_TRUE(writeBytes(file, changed.bytes()));
                    const Outcome quoted = importOutcome(f, path);
                    const int failuresBefore = failureCount();
                    expectSound(plain, quoted, sameUnderRfc, i);
                    if (failureCount() > failuresBefore)
                        ADD_FAILURE() << "plain:\n    " << describe(plain).toStdString() << "\nrewritten:\n    "
                                      << describe(quoted).toStdString();
                }
            }
            ASSERT_TRUE(writeBytes(file, original));
        }
    }
}

TEST_F(QuotedRowsTest, ALineSavedWithQuotesReadsAsThePlainLineOrIsRefusedNamingIt)
{
    expectEveryLineRewritten({Rewrite::EveryField, Rewrite::FirstField, Rewrite::WholeLine});
}

TEST_F(QuotedRowsTest, AQuotedFieldHoldingACommaLineBreakOrQuotesLosesNothingInSilence)
{
    expectEveryLineRewritten({Rewrite::Comma, Rewrite::LineBreak, Rewrite::DoubledQuotes});
}

// A spreadsheet that quotes every field writes each line of the file so: the same file.
TEST_F(QuotedRowsTest, AFileWithEveryFieldQuotedReadsAsThePlainFile)
{
    for (const ReaderFixture& f : readerFixtures()) {
        SCOPED_TRACE(std::string(f.plugin) + " " + f.file);
        QTemporaryDir dir;
        const QString path = copyFixture(f, dir);
        const Outcome plain = importOutcome(f, path);
        QStringList files{path};
        for (const char* companion : f.companions)
            files << QFileInfo(path).absoluteDir().filePath(QLatin1String(companion));
        for (const QString& file : files) {
            FileLines lines(fileBytes(file));
            for (QByteArray& line : lines.lines) {
                bool same = true;
                if (!line.trimmed().isEmpty())
                    line = rewriteLine(line, f.separator, Rewrite::EveryField, &same);
            }
            ASSERT_TRUE(writeBytes(file, lines.bytes()));
        }
        const Outcome quoted = importOutcome(f, path);
        EXPECT_TRUE(quoted.recognised);
        EXPECT_FALSE(quoted.failed) << quoted.problems.join('\n').toStdString();
        EXPECT_EQ(quoted.problems, plain.problems);
        EXPECT_EQ(quoted.values.size(), plain.values.size());
        for (const auto& [name, v] : plain.values) {
            const auto it = quoted.values.find(name);
            ASSERT_TRUE(it != quoted.values.end()) << "no channel " << name.toStdString();
            EXPECT_TRUE(sameNumbers(it->second, v)) << name.toStdString();
        }
        ASSERT_EQ(quoted.samples.size(), plain.samples.size());
        for (size_t s = 0; s < plain.samples.size(); ++s)
            EXPECT_EQ(quoted.samples[s].name, plain.samples[s].name);
    }
}
