// Every text reader against the damage files meet: each fixture of tests/data/importers is read by the
// reader whose format test takes it, then read again with one line damaged, for every line of it (and
// of the files beside it that the reader reads too) and every shape of damage: a typo in a key, a quote
// inside a key or inside the line's last name, text after a closing quote, a quote that closes nowhere, a blank line, a byte-order
// mark, a delimiter inside a quoted field, a line cut short; and the whole file in UTF-16. Each damaged
// file must give the data of the clean one (the same channels, times, values and sample names), or be
// refused with a message that names the damaged line, or be read with a warning that names it: never
// a difference nobody was told of.
//
// Nothing here lists line kinds or readers by hand: every line of every fixture is damaged, so a
// fixture that shows a new kind of line is covered by being there, and every importer of the plug-in
// folder that is not listed below as reading no lines of text must take at least one fixture.

#include "importerfixture.h"

#include "io/delimitedtextreader.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTextCodec>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace {

// Importers that read no lines of text (HDF5, workbooks, NetCDF, XML, archives, folders, scripts): the
// damage of a line means nothing to them; their own tests cover their damaged files.
const std::set<QString> kNoLineReaders = {
    QStringLiteral("FolderImporter"),     QStringLiteral("ZipImporter"),       QStringLiteral("KLBImporter"),
    QStringLiteral("HDFSessionImporter"), QStringLiteral("ICPTOFImporter"),    QStringLiteral("SynchroImporter"),
    QStringLiteral("Ostrel 3 Importer"),  QStringLiteral("Neoma Importer"),    QStringLiteral("Neoma Excel Importer"),
    QStringLiteral("Perkin Elmer Importer"), QStringLiteral("VitesseRaw"),    QStringLiteral("PythonImporter"),
};

// How far from the damaged line a refusal may name the line where it found the damage.
constexpr int kNearLines = 3;

// Settings a fixture's layout needs (its date layout), by the start of its path below tests/data/importers.
const std::vector<std::pair<QString, std::vector<std::pair<const char*, const char*>>>> kSettings = {
    {QStringLiteral("xseries/"), {{"xSeriesDateFormat", "dd MM yyyy hh mm ss AP"}}},
    {QStringLiteral("agilent/chinese/"), {{"agilentDateFormat", "yyyy MM dd hh mm ss"}}},
    {QStringLiteral("agilent/japanese/"), {{"agilentDateFormat", "yyyy MM dd hh mm ss"}}},
};

// Fixtures that no reader takes on purpose (they show a format test refusing), and files that are not
// lines of text (batch XML read by the XML reader: damaged XML is its own tests' matter).
bool isNoLineFile(const QString& relative)
{
    return relative.endsWith(QLatin1String(".md")) || relative.endsWith(QLatin1String(".xml"))
        || relative == QLatin1String("thermoelement/mspeak/peak.FIN2");
}

// The encoding of a fixture that is not UTF-8 (for its UTF-16 copy).
QTextCodec* codecOf(const QString& relative)
{
    if (relative.startsWith(QLatin1String("agilent/chinese/")))
        return QTextCodec::codecForName("GB18030");
    if (relative.startsWith(QLatin1String("agilent/japanese/")))
        return QTextCodec::codecForName("Shift_JIS");
    if (relative == QLatin1String("analytikjena/comma.prn"))
        return QTextCodec::codecForName("ISO-8859-1");
    return QTextCodec::codecForName("UTF-8");
}

QString dataDir()
{
    return ostreltest::sourceDir() + QStringLiteral("/tests/data/importers");
}

// Every fixture file below tests/data/importers, relative to it, in path order.
std::vector<std::string> fixtureFiles()
{
    std::vector<std::string> files;
    QDirIterator it(dataDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(dataDir()).relativeFilePath(it.next());
        if (!isNoLineFile(relative))
            files.push_back(relative.toStdString());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A file as lines, each with the line end it had ("\r\n", "\n", or none after the last).
struct Line {
    QByteArray text;
    QByteArray end;
};

std::vector<Line> linesOf(const QByteArray& bytes)
{
    std::vector<Line> lines;
    int from = 0;
    while (from < bytes.size()) {
        const int feed = bytes.indexOf('\n', from);
        const int stop = feed < 0 ? bytes.size() : feed;
        Line l;
        l.text = bytes.mid(from, stop - from);
        if (l.text.endsWith('\r')) {
            l.text.chop(1);
            l.end = "\r";
        }
        if (feed >= 0)
            l.end += "\n";
        lines.push_back(l);
        from = stop + 1;
    }
    return lines;
}

QByteArray joined(const std::vector<Line>& lines)
{
    QByteArray bytes;
    for (const Line& l : lines)
        bytes += l.text + l.end;
    return bytes;
}

// The separator of a line's fields: a comma where it has one, else a semicolon, else none.
char separatorOf(const QByteArray& line)
{
    return line.contains(',') ? ',' : line.contains(';') ? ';' : '\0';
}

// The first run of at least `least` letters of a line (its key, where it has one): where and how long.
std::optional<std::pair<int, int>> letterRun(const QByteArray& line, int least)
{
    for (int i = 0; i < line.size();) {
        const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        if (!letter(line.at(i))) {
            ++i;
            continue;
        }
        int j = i;
        while (j < line.size() && letter(line.at(j)))
            ++j;
        if (j - i >= least)
            return std::make_pair(i, j - i);
        i = j;
    }
    return std::nullopt;
}

// The key of a line: the first run of at least `least` letters of its first field (up to a separator, a
// colon or an equals sign), when that field begins with a letter; none for a line that begins with a
// number, a separator or a blank (a row, a value after an empty field).
std::optional<std::pair<int, int>> keyOf(const QByteArray& line, int least)
{
    int end = 0;
    while (end < line.size() && !QByteArray(",;\t:=").contains(line.at(end)))
        ++end;
    const QByteArray first = line.left(end);
    if (first.isEmpty() || !std::isalpha(static_cast<unsigned char>(first.at(0))))
        return std::nullopt;
    return letterRun(first, least);
}

// One shape of damage: the lines of the file with line k damaged, or nothing when the shape does not
// apply to that line (no letters to mistype, too short to cut).
struct Shape {
    const char* name;
    std::function<std::optional<std::vector<Line>>(std::vector<Line>, int k)> apply;
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = {
        {"a typo in a key",
         [](std::vector<Line> lines, int k) -> std::optional<std::vector<Line>> {
             const auto run = keyOf(lines[size_t(k)].text, 3);
             if (!run)
                 return std::nullopt;
             lines[size_t(k)].text.remove(run->first + 1, 1);
             return lines;
         }},
        {"a quote inside a key",
         [](std::vector<Line> lines, int k) -> std::optional<std::vector<Line>> {
             const auto run = keyOf(lines[size_t(k)].text, 2);
             if (!run)
                 return std::nullopt;
             lines[size_t(k)].text.insert(run->first + 1, '"');
             return lines;
         }},
        // The last name of a line that holds several (a column header's last channel, a value after its key).
        {"a quote inside a name",
         [](std::vector<Line> lines, int k) -> std::optional<std::vector<Line>> {
             QByteArray& text = lines[size_t(k)].text;
             const char sep = separatorOf(text);
             if (!sep)
                 return std::nullopt;
             const int from = text.lastIndexOf(sep) + 1;
             const auto run = letterRun(text.mid(from), 2);
             if (!run)
                 return std::nullopt;
             text.insert(from + run->first + 1, '"');
             return lines;
         }},
        {"text after a closing quote",
         [](std::vector<Line> lines, int k) -> std::optional<std::vector<Line>> {
             QByteArray& text = lines[size_t(k)].text;
             if (DelimitedTextReader::isBlank(std::string_view(text.constData(), size_t(text.size()))))
                 return std::nullopt;
             const char sep = separatorOf(text);
             const int end = sep ? text.indexOf(sep) : text.size();
             text = '"' + text.left(end) + "\"x" + text.mid(end);
             return lines;
         }},
        {"a quote that closes nowhere",
         [](std::vector<Line> lines, int k) -> std::optional<std::vector<Line>> {
             QByteArray& text = lines[size_t(k)].text;
             if (DelimitedTextReader::isBlank(std::string_view(text.constData(), size_t(text.size()))))
                 return std::nullopt;
             const char sep = separatorOf(text);
             text.insert(sep ? text.indexOf(sep) + 1 : 0, '"');
             return lines;
         }},
        {"a blank line",
         [](std::vector<Line> lines, int k) -> std::optional<std::vector<Line>> {
             const QByteArray end = lines[size_t(k)].end.isEmpty() ? lines.front().end : lines[size_t(k)].end;
             lines.insert(lines.begin() + k, Line{QByteArray(), end.isEmpty() ? QByteArray("\n") : end});
             return lines;
         }},
        {"a byte-order mark",
         [](std::vector<Line> lines, int k) -> std::optional<std::vector<Line>> {
             lines[size_t(k)].text.prepend("\xEF\xBB\xBF");
             return lines;
         }},
        {"a delimiter inside a quoted field",
         [](std::vector<Line> lines, int k) -> std::optional<std::vector<Line>> {
             QByteArray& text = lines[size_t(k)].text;
             const char sep = separatorOf(text);
             if (!sep)
                 return std::nullopt;
             QList<QByteArray> fields = text.split(sep);
             if (std::any_of(fields.begin(), fields.end(), [](const QByteArray& f) { return f.contains('"'); }))
                 return std::nullopt;
             // Two fields become one quoted field that holds the delimiter: the key's value where the line
             // has more than two fields, else the line.
             const int first = fields.size() > 2 ? 1 : 0;
             fields[first] = '"' + fields[first] + sep + fields[first + 1] + '"';
             fields.removeAt(first + 1);
             text = fields.join(sep);
             return lines;
         }},
        {"a line cut short",
         [](std::vector<Line> lines, int k) -> std::optional<std::vector<Line>> {
             QByteArray& text = lines[size_t(k)].text;
             if (text.size() < 2)
                 return std::nullopt;
             text.truncate(text.size() / 2);
             // A line of one number cut short is another number, written as the file now holds it.
             double value = 0;
             if (DelimitedTextReader::toDouble(std::string_view(text.constData(), size_t(text.size())), value))
                 return std::nullopt;
             return lines;
         }},
    };
    return all;
}

// What a read gave: whether it failed, its channels (times and values) and samples, and its problems.
struct Outcome {
    bool failed = false;
    std::map<QString, std::pair<std::vector<double>, std::vector<double>>> channels;
    QStringList samples;
    QStringList problems;

    bool sameData(const Outcome& o) const
    {
        const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
            return a.size() == b.size()
                && std::equal(a.begin(), a.end(), b.begin(),
                              [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); });
        };
        if (failed != o.failed || samples != o.samples || channels.size() != o.channels.size())
            return false;
        for (const auto& [name, c] : channels) {
            const auto it = o.channels.find(name);
            if (it == o.channels.end() || !same(c.first, it->second.first) || !same(c.second, it->second.second))
                return false;
        }
        return true;
    }

    // The same channels and values, the samples named as the damaged line now names them: every name that
    // differs is one the line holds.
    bool sameDataBut(const Outcome& o, const QString& line) const
    {
        if (samples.size() != o.samples.size())
            return false;
        Outcome renamed = *this;
        for (int i = 0; i < samples.size(); ++i) {
            if (samples.at(i) == o.samples.at(i))
                continue;
            if (samples.at(i).isEmpty() || !line.contains(samples.at(i)))
                return false;
            renamed.samples[i] = o.samples.at(i);
        }
        return renamed.sameData(o);
    }

    std::string describe() const
    {
        QStringList names;
        for (const auto& [name, c] : channels)
            names << QStringLiteral("%1(%2)").arg(name).arg(c.second.size());
        return QStringLiteral("%1; channels %2; samples %3")
            .arg(failed ? QStringLiteral("refused") : QStringLiteral("read"), names.join(' '),
                 samples.join(QStringLiteral(" | ")))
            .toStdString();
    }
};

class DamageTest : public ImporterFixture, public ::testing::WithParamInterface<std::string>
{
protected:
    // Reads the file as the driver does, through the named reader.
    Outcome read(const QString& plugin, const QString& path)
    {
        SetUp();
        // Every setting of the table is the default unless this fixture's row sets it: the cases run in
        // any order.
        for (const auto& row : kSettings) {
            for (const auto& setting : row.second)
                QSettings().remove(QLatin1String(setting.first));
        }
        for (const auto& [start, settings] : kSettings) {
            if (!QString::fromStdString(GetParam()).startsWith(start))
                continue;
            for (const auto& [key, value] : settings)
                set(key, QLatin1String(value));
        }
        const ImportRun run = import(plugin, path);
        Outcome o;
        o.failed = run.failed;
        o.problems = run.problems();
        for (const QString& name : data()->channelList(TimeSeriesData::tsInput))
            o.channels[name] = {times(name), values(name)};
        for (const auto& s : data()->samplesMetaDataList())
            o.samples << s->sampleName();
        if (o.failed)
            expectNothingRegistered();
        return o;
    }

    // The readers whose format test takes the file.
    static QStringList readersOf(const QString& path)
    {
        QStringList readers;
        for (const QString& name : Plugins().importerMetaData().keys()) {
            if (kNoLineReaders.count(name))
                continue;
            const auto imp = importer(name, path);
            if (imp && imp->correctFormat())
                readers << name;
        }
        return readers;
    }
};

// The whole key of a line (its first field, up to a separator, a colon or an equals sign), blanks
// simplified: what a reader that misses the line says it looked for.
QByteArray keyText(const QByteArray& line)
{
    int end = 0;
    while (end < line.size() && !QByteArray(",;\t:=").contains(line.at(end)))
        ++end;
    return line.left(end).simplified();
}

// Whether a message names the line: "line N" for one of the numbers (or a line at most `near` lines
// from them, where a reader of a layout of fixed places finds what the damage moved or broke), the
// line's own text, or the key the reader looked for on it (the undamaged line's key).
bool names(const QString& message, const std::vector<int>& numbers, const QByteArray& text, const QByteArray& key,
           int near)
{
    static const QRegularExpression lineNumber(QStringLiteral("\\blines? (\\d+)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    for (auto it = lineNumber.globalMatch(message); it.hasNext();) {
        const int n = it.next().captured(1).toInt();
        for (int wanted : numbers) {
            if (std::abs(n - wanted) <= near)
                return true;
        }
    }
    const QString shown = QString::fromUtf8(text).simplified();
    if (shown.size() >= 6 && message.simplified().contains(shown.left(40)))
        return true;
    return key.size() >= 6 && message.contains(QString::fromUtf8(key));
}

QStringList added(const QStringList& after, QStringList before)
{
    QStringList extra;
    for (const QString& p : after) {
        if (!before.removeOne(p))
            extra << p;
    }
    return extra;
}

} // namespace

TEST(DamageReaders, EveryTextReaderTakesAFixture)
{
    Plugins().findPlugins();
    std::set<QString> covered;
    for (const std::string& file : fixtureFiles()) {
        const QString path = dataDir() + QLatin1Char('/') + QString::fromStdString(file);
        for (const QString& name : Plugins().importerMetaData().keys()) {
            std::unique_ptr<AbstractImporter> imp(Plugins().createImporter(name));
            if (!imp || kNoLineReaders.count(name))
                continue;
            imp->setFileName(path);
            if (imp->correctFormat())
                covered.insert(name);
        }
    }
    for (const QString& name : Plugins().importerMetaData().keys()) {
        if (kNoLineReaders.count(name))
            continue;
        EXPECT_TRUE(covered.count(name)) << "no fixture of tests/data/importers is read by " << name.toStdString()
                                         << ": a text reader is damaged on its fixtures";
    }
}

TEST_P(DamageTest, EveryDamagedLineIsReadAlikeOrNamed)
{
    const QString relative = QString::fromStdString(GetParam());
    const QString source = dataDir() + QLatin1Char('/') + relative;
    const QString folderOf = QFileInfo(source).absolutePath();

    // The reader of the file: the one that takes it, or, for a file beside others that none takes (a
    // companion: time stamps, a method, dwell times), the reader of the first file of its folder taken.
    QTemporaryDir dir;
    const auto copyFolder = [&] {
        for (const QString& name : QDir(folderOf).entryList(QDir::Files))
            writeBytes(dir.filePath(name), fileBytes(QDir(folderOf).filePath(name)));
        QDirIterator sub(folderOf, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (sub.hasNext()) {
            const QString d = sub.next();
            for (const QString& name : QDir(d).entryList(QDir::Files))
                writeBytes(dir.filePath(QDir(folderOf).relativeFilePath(d) + QLatin1Char('/') + name),
                           fileBytes(QDir(d).filePath(name)));
        }
    };
    copyFolder();
    const QString damaged = dir.filePath(QFileInfo(source).fileName());
    QString mainFile = damaged;
    QStringList readers = readersOf(damaged);
    if (readers.isEmpty()) {
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files, QDir::Name)) {
            if (dir.filePath(name) == damaged)
                continue;
            readers = readersOf(dir.filePath(name));
            if (!readers.isEmpty()) {
                mainFile = dir.filePath(name);
                break;
            }
        }
    }
    // A companion of files kept elsewhere (the time stamps of the outside line exports) has no reader here.
    if (readers.isEmpty() && QDir(dir.path()).entryList(QDir::Files).size() == 1)
        GTEST_SKIP() << relative.toStdString() << " is read beside files that are not fixtures";
    ASSERT_EQ(readers.size(), 1) << relative.toStdString() << " is taken by: " << readers.join(' ').toStdString();
    const QString plugin = readers.first();

    const QByteArray clean = fileBytes(source);
    const Outcome expected = read(plugin, mainFile);
    ASSERT_FALSE(expected.failed) << relative.toStdString() << " is refused by " << plugin.toStdString() << ": "
                                  << expected.problems.join('\n').toStdString();
    ASSERT_FALSE(expected.channels.empty());

    int cases = 0;
    int reported = 0;
    const auto judge = [&](const QString& what, const QByteArray& bytes, const std::vector<int>& lineNumbers,
                           const QByteArray& lineText, const QByteArray& key, bool utf16, bool nameAsWritten) {
        ++cases;
        writeBytes(damaged, bytes);
        const Outcome got = read(plugin, mainFile);
        writeBytes(damaged, clean);
        if (got.sameData(expected))
            return;
        // A name the damage changed without a quote (a typo, a cut) is read as the file now writes it:
        // the same data under the names the damaged line holds.
        if (nameAsWritten && got.sameDataBut(expected, codecOf(relative)->toUnicode(lineText).simplified()))
            return;
        const QStringList told = added(got.problems, expected.problems);
        const bool named = std::any_of(told.begin(), told.end(), [&](const QString& m) {
            // A refusal may name the line where the reader found what the damage broke, a few lines on; a
            // read that differs names the damaged line itself.
            return names(m, lineNumbers, lineText, key, got.failed ? kNearLines : 0)
                || (utf16 && m.contains(QLatin1String("UTF-16")));
        });
        if (named)
            return;
        if (++reported > 400)
            return;
        ADD_FAILURE() << plugin.toStdString() << " " << relative.toStdString() << ", " << what.toStdString()
                      << ":\n  clean: " << expected.describe() << "\n  damaged: " << got.describe()
                      << "\n  told: " << (told.isEmpty() ? std::string("nothing") : told.join("\n        ").toStdString());
    };

    const std::vector<Line> lines = linesOf(clean);
    for (int k = 0; k < int(lines.size()); ++k) {
        for (const Shape& shape : shapes()) {
            const std::optional<std::vector<Line>> damagedLines = shape.apply(lines, k);
            if (!damagedLines)
                continue;
            const bool blank = std::string_view(shape.name) == "a blank line";
            // The damaged line by its number in the damaged file (a blank line inserted before line k
            // is named as itself or as the line it moved down).
            const std::vector<int> numbers = blank ? std::vector<int>{k + 1, k + 2} : std::vector<int>{k + 1};
            const QByteArray text = (*damagedLines)[size_t(blank ? k + 1 : k)].text;
            const std::string_view name(shape.name);
            const auto key = keyOf(lines[size_t(k)].text, 1);
            judge(QStringLiteral("line %1 (\"%2\"), %3")
                      .arg(k + 1)
                      .arg(QString::fromUtf8(lines[size_t(k)].text).left(60), QLatin1String(shape.name)),
                  joined(*damagedLines), numbers, text,
                  key ? keyText(lines[size_t(k)].text) : QByteArray(), false,
                  name == "a typo in a key" || name == "a line cut short");
        }
    }
    // The whole file in UTF-16 (little-endian, with its byte-order mark, as Windows saves "Unicode" text).
    QTextCodec* utf16 = QTextCodec::codecForName("UTF-16LE");
    const QByteArray wide = QByteArray("\xFF\xFE", 2) + utf16->fromUnicode(codecOf(relative)->toUnicode(clean));
    judge(QStringLiteral("the file in UTF-16"), wide, {}, QByteArray(), QByteArray(), true, false);
    if (reported > 400)
        ADD_FAILURE() << reported - 400 << " more damaged files of " << relative.toStdString() << " went unnamed";
    EXPECT_GT(cases, int(lines.size()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamageTest, ::testing::ValuesIn(fixtureFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (const char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
