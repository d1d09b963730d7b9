#include "igor/igorexperiment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Bytes of a packed experiment, written field by field after the format's published layout.
struct Bytes
{
    std::string b;
    bool bigEndian = false;

    Bytes& raw(const std::string& s)
    {
        b += s;
        return *this;
    }
    Bytes& uint(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i) {
            const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
            b.push_back(char((v >> shift) & 0xff));
        }
        return *this;
    }
    Bytes& i16(int v) { return uint(uint16_t(int16_t(v)), 2); }
    Bytes& i32(int64_t v) { return uint(uint32_t(int32_t(v)), 4); }
    Bytes& f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return uint(bits, 8);
    }
    Bytes& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return uint(bits, 4);
    }
    // A NUL-padded field of `width` bytes.
    Bytes& name(const std::string& s, size_t width = 32)
    {
        std::string field = s.substr(0, width);
        field.resize(width, '\0');
        return raw(field);
    }
    Bytes& zeros(size_t n) { return raw(std::string(n, '\0')); }
    size_t size() const { return b.size(); }
};

enum : int { kVariables = 1, kHistory = 2, kWave = 3, kProcedure = 5, kFolderStart = 9, kFolderEnd = 10 };
constexpr int kSuperseded = 0x8000;

struct Pxp
{
    Bytes file;

    // The offset of the record header it wrote.
    size_t record(int type, const std::string& data, int lengthOverride = -1)
    {
        const size_t at = file.size();
        file.uint(uint16_t(type), 2).i16(0).i32(lengthOverride >= 0 ? lengthOverride : int64_t(data.size())).raw(data);
        return at;
    }
    size_t folderStart(const std::string& name) { return record(kFolderStart, Bytes().name(name).b); }
    size_t folderEnd() { return record(kFolderEnd, std::string()); }
};

struct StringVariable
{
    std::string name;
    std::string text;
};

std::string variables(int version, const std::vector<std::pair<std::string, double>>& numbers,
                      const std::vector<StringVariable>& strings, int systemCount = 0)
{
    Bytes d;
    d.i16(version).i16(systemCount).i16(int(numbers.size())).i16(int(strings.size()));
    if (version == 2)
        d.i16(0).i16(0);
    for (int i = 0; i < systemCount; ++i)
        d.f32(float(i));
    for (const auto& [name, value] : numbers)
        d.name(name).i16(0).i16(4).f64(value).f64(0.0).i32(0);
    for (const StringVariable& s : strings) {
        d.name(s.name);
        if (version == 1)
            d.i16(int(s.text.size()));
        else
            d.i32(int64_t(s.text.size()));
        d.raw(s.text);
    }
    return d.b;
}

// A version-5 wave: `data` holds the wave data as stored (points, or the text block), then come
// the formula, the note, the units, the dimension labels and the string index table.
struct WaveSpec
{
    std::string name;
    int type = 4; // 0 text, 2 float, 4 double
    int64_t points = 0;
    std::vector<int> dims = {0, 0, 0, 0};
    std::string data;
    std::string formula;
    std::string note;
    std::vector<std::vector<std::string>> labels = std::vector<std::vector<std::string>>(4);
    std::vector<int32_t> index; // text waves
    int version = 5;
    // Size fields written instead of the true ones (when set).
    int64_t waveSize = -1, indexSize = -1, formulaSize = -1;
};

std::string wave(const WaveSpec& w)
{
    Bytes labels;
    int labelSizes[4];
    for (int d = 0; d < 4; ++d) {
        for (const std::string& l : w.labels[size_t(d)])
            labels.name(l);
        labelSizes[d] = int(w.labels[size_t(d)].size() * 32);
    }
    Bytes index;
    for (int32_t i : w.index)
        index.i32(i);

    Bytes d;
    d.i16(w.version).i16(0);
    d.i32(w.waveSize >= 0 ? w.waveSize : int64_t(320 + w.data.size()));
    d.i32(w.formulaSize >= 0 ? w.formulaSize : int64_t(w.formula.size()));
    d.i32(int64_t(w.note.size())).i32(0);
    for (int i = 0; i < 4; ++i)
        d.i32(0);
    for (int i = 0; i < 4; ++i)
        d.i32(labelSizes[i]);
    d.i32(w.indexSize >= 0 ? w.indexSize : int64_t(index.size()));
    d.i32(0).i32(0);
    // The 320-byte wave header: the fields the reader uses at their offsets, zeros elsewhere.
    const size_t header = d.size();
    d.zeros(12).i32(w.points).i16(w.type).zeros(10).name(w.name).zeros(8);
    for (int dim : w.dims)
        d.i32(dim);
    d.zeros(320 - (d.size() - header));
    d.raw(w.data).raw(w.formula).raw(w.note).raw(labels.b).raw(index.b);
    return d.b;
}

std::string doubles(const std::vector<double>& values)
{
    Bytes b;
    for (double v : values)
        b.f64(v);
    return b.b;
}

std::string floats(const std::vector<float>& values)
{
    Bytes b;
    for (float v : values)
        b.f32(v);
    return b.b;
}

class IgorReading : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    std::string write(const std::string& bytes, const std::string& name = "experiment.pxp")
    {
        const std::string path = tmp.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    std::string write(const Pxp& pxp) { return write(pxp.file.b); }

    // What reading threw, or empty.
    std::string failure(const std::string& bytes)
    {
        try {
            IgorExperiment e(write(bytes, "bad.pxp"));
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }

    QTemporaryDir tmp;
};

TEST_F(IgorReading, AnEmptyFileIsAnEmptyRoot)
{
    IgorExperiment e(write(std::string()));
    EXPECT_EQ(e.root().name, "root");
    EXPECT_EQ(e.root().path, "root");
    EXPECT_EQ(e.root().parent, nullptr);
    EXPECT_TRUE(e.root().subfolders.empty());
    EXPECT_TRUE(e.root().waves.empty());
    EXPECT_TRUE(e.root().numericVariables.empty());
}

TEST_F(IgorReading, FilesThatCannotBeReadOrEndInsideARecordAreRefused)
{
    Pxp good;
    good.folderStart("Packages");
    good.folderEnd();
    const struct
    {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"seven bytes", std::string(7, '\x01'), "Invalid record header; bad pxp file?"},
        {"a header cut after a good record", good.file.b + std::string(5, '\0'), "Invalid record header; bad pxp file?"},
        {"a length past the end", good.file.b + Bytes().i16(kHistory).i16(0).i32(100).raw("short").b,
         "File record too long; bad pxp file?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.bytes), c.message) << c.what;

    const std::string missing = tmp.filePath("missing.pxp").toStdString();
    try {
        IgorExperiment e(missing);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file " + missing);
    }
    EXPECT_THROW(IgorExperiment(tmp.path().toStdString()), std::runtime_error); // a folder
}

TEST_F(IgorReading, FoldersNestWithTheirPathsAndAreFoundByExactName)
{
    Pxp p;
    p.record(kVariables, variables(1, {{"top", 1}}, {}));
    p.folderStart("Packages");
    p.folderStart("input");
    p.record(kVariables, variables(1, {{"deep", 3}}, {}));
    p.folderEnd();
    p.folderStart("Other");
    p.folderEnd();
    p.folderEnd();
    p.record(kVariables, variables(1, {{"back", 2}}, {}));
    p.folderStart("Packages"); // a second folder of the same name
    p.folderEnd();
    IgorExperiment e(write(p));

    IgorFolder& root = e.root();
    EXPECT_EQ(root.numericVariables, (std::map<std::string, double>{{"back", 2}, {"top", 1}}));
    ASSERT_EQ(root.subfolders.size(), 2u);
    IgorFolder& packages = root["Packages"];
    EXPECT_EQ(&packages, root.subfolders[0].get());
    EXPECT_EQ(packages.path, "root:Packages");
    EXPECT_EQ(packages.parent, &root);
    IgorFolder& input = packages["input"];
    EXPECT_EQ(input.path, "root:Packages:input");
    EXPECT_EQ(input.parent, &packages);
    EXPECT_EQ(input.numericVariables.at("deep"), 3);
    EXPECT_EQ(packages["Other"].path, "root:Packages:Other");

    try {
        root["packages"];
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& err) {
        EXPECT_STREQ(err.what(), "IgorFolder named \"packages\" does not exist.");
    }
    const IgorExperiment& constant = e;
    EXPECT_THROW(constant.root()["input"], std::runtime_error); // only direct sub-folders
}

TEST_F(IgorReading, VariablesOfBothVersionsAreReadAndOthersSkipped)
{
    Pxp p;
    p.record(kVariables, variables(1, {{"x", 1.5}, {"y", -2}}, {{"unit", "ppm"}, {"cut", std::string("ab\0cd", 5)}}, 3));
    p.record(kVariables, variables(2, {{"x", 7.25}}, {{"seven", "1234567"}, {"next", "after"}}));
    p.record(kVariables, variables(3, {{"ignored", 1}}, {}));
    IgorExperiment e(write(p));
    const IgorFolder& root = e.root();
    // A later variable of the same name replaces the earlier one.
    EXPECT_EQ(root.numericVariables, (std::map<std::string, double>{{"x", 7.25}, {"y", -2}}));
    EXPECT_EQ(root.stringVariables, (std::map<std::string, std::string>{
                                        {"cut", "ab"}, {"next", "after"}, {"seven", "1234567"}, {"unit", "ppm"}}));

    // The version-2 string entry of 7 bytes takes 36 + 7 = 43 bytes: the next name starts there.
    const std::string v2 = variables(2, {}, {{"seven", "1234567"}, {"next", "after"}});
    EXPECT_EQ(v2.substr(12 + 43, 4), "next");
}

TEST_F(IgorReading, WavesOfTheKeptKindsAreReadWithTheirShapesAndLabels)
{
    WaveSpec matrix;
    matrix.name = "matrix";
    matrix.points = 6;
    matrix.dims = {3, 2, 0, 0};
    matrix.data = doubles({0, 1, 2, 3, 4, 5.5});
    matrix.formula = "formula!";
    matrix.note = "a note";
    matrix.labels[0] = {"r0", "r1", "r2"};
    matrix.labels[1] = {"c0", "c1"};

    WaveSpec single;
    single.name = "single";
    single.type = 2;
    single.points = 3;
    single.dims = {3, 0, 0, 0};
    single.data = floats({0.1f, 2.5f, -1});

    WaveSpec text;
    text.name = "names";
    text.type = 0;
    text.points = 3;
    text.dims = {3, 0, 0, 0};
    text.data = "abcdefgh";
    text.index = {3, 3, 8};

    WaveSpec integer = single;
    integer.name = "integer";
    integer.type = 0x20; // 32-bit integers
    integer.data = Bytes().i32(1).i32(2).i32(3).b;
    WaveSpec complexWave = single;
    complexWave.name = "complex";
    complexWave.type = 5; // complex doubles
    WaveSpec older = single;
    older.name = "older";
    older.version = 2;

    WaveSpec superseded = single;
    superseded.data = floats({9, 9, 9});

    Pxp p;
    p.record(kWave | kSuperseded, wave(superseded));
    p.record(kWave, wave(matrix));
    p.record(kHistory, "history text");
    p.record(kWave, wave(single));
    p.record(kProcedure, "Function f()");
    p.record(kWave, wave(text));
    p.record(kWave, wave(integer));
    p.record(kWave, wave(complexWave));
    p.record(kWave, wave(older));
    p.record(kWave | kSuperseded, wave(superseded));
    IgorExperiment e(write(p));

    const auto& waves = e.root().waves;
    ASSERT_EQ(waves.size(), 3u);
    EXPECT_EQ(waves.count("integer") + waves.count("complex") + waves.count("older"), 0u);

    const auto* m = dynamic_cast<const IgorDoubleWave*>(waves.at("matrix").get());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type(), IgorNumericWave::Double);
    EXPECT_EQ(m->numPoints, 6);
    EXPECT_EQ(m->dims, (std::vector<int>{3, 2, 0, 0}));
    EXPECT_EQ(m->at(2, 1), 5.5); // point 2 + 1 x 3
    EXPECT_EQ(m->at(2, 1, 0), 5.5);
    EXPECT_EQ(m->at(5), 5.5);
    EXPECT_EQ(m->at(1, 1), 4);
    EXPECT_EQ(static_cast<const double*>(m->data())[3], 3);
    EXPECT_EQ(m->labels[0], (std::vector<std::string>{"r0", "r1", "r2"}));
    EXPECT_EQ(m->labels[1], (std::vector<std::string>{"c0", "c1"}));
    EXPECT_TRUE(m->labels[2].empty());

    const auto* s = dynamic_cast<const IgorFloatWave*>(waves.at("single").get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type(), IgorNumericWave::Float);
    EXPECT_EQ(s->values, (std::vector<float>{0.1f, 2.5f, -1}));
    EXPECT_EQ(s->at(0), double(0.1f)); // widened, not rounded to 0.1

    const auto* t = dynamic_cast<const IgorTextWave*>(waves.at("names").get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->strings, (std::vector<std::string>{"abc", "", "defgh"}));
    EXPECT_EQ(t->at(2), "defgh");
    EXPECT_EQ(t->at(2, 0, 0), "defgh");
    EXPECT_THROW(t->at(3), std::out_of_range);
    EXPECT_THROW(t->at(-1), std::out_of_range);
    EXPECT_EQ(t->textSize, 8);

    // Copies of numeric waves hold their own values.
    IgorDoubleWave copy = *m;
    copy.values[0] = 42;
    EXPECT_EQ(m->at(0), 0);
}

TEST_F(IgorReading, ALaterWaveOfTheSameNameReplacesTheEarlierAndTextsStopAtNul)
{
    WaveSpec first;
    first.name = "w";
    first.points = 1;
    first.data = doubles({1});
    WaveSpec second = first;
    second.data = doubles({2});
    WaveSpec text;
    text.name = "t";
    text.type = 0;
    text.points = 2;
    text.data = std::string("ab\0cdef", 7);
    text.index = {4, 7};
    Pxp p;
    p.record(kWave, wave(first));
    p.record(kWave, wave(second));
    p.record(kWave, wave(text));
    IgorExperiment e(write(p));
    EXPECT_EQ(dynamic_cast<const IgorNumericWave&>(*e.root().waves.at("w")).at(0), 2);
    EXPECT_EQ(dynamic_cast<const IgorTextWave&>(*e.root().waves.at("t")).strings,
              (std::vector<std::string>{"ab", "def"}));
}

TEST_F(IgorReading, MalformedRecordsAreRefusedNamingTheirOffset)
{
    WaveSpec numbers;
    numbers.name = "n";
    numbers.points = 3;
    numbers.dims = {3, 0, 0, 0};
    numbers.data = doubles({1, 2, 3});
    WaveSpec text;
    text.name = "t";
    text.type = 0;
    text.points = 3;
    text.data = "abcdefgh";
    text.index = {3, 3, 8};

    const auto with = [](WaveSpec w, const std::function<void(WaveSpec&)>& change) {
        change(w);
        return wave(w);
    };
    const struct
    {
        const char* what;
        int type;
        std::string data;
        const char* reason;
    } cases[] = {
        {"points past the record", kWave, with(numbers, [](WaveSpec& w) { w.points = 4; w.dims = {4, 0, 0, 0}; }),
         "point data"},
        {"negative points", kWave, with(numbers, [](WaveSpec& w) { w.points = -1; w.dims = {0, 0, 0, 0}; }), "negative"},
        {"dimensions not the points", kWave, with(numbers, [](WaveSpec& w) { w.dims = {2, 2, 0, 0}; }), "dimension"},
        // 2^31-1 four times multiplies past 64 bits: the product is clamped before it can overflow.
        {"dimensions whose product overflows", kWave,
         with(numbers, [](WaveSpec& w) { w.dims = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff}; }), "dimension"},
        {"negative dimension", kWave, with(numbers, [](WaveSpec& w) { w.dims = {-3, 0, 0, 0}; }), "dimension"},
        {"formula past the record", kWave, with(numbers, [](WaveSpec& w) { w.formulaSize = 1000; }), "formula"},
        {"negative formula size", kWave, with(numbers, [](WaveSpec& w) { w.formulaSize = 0x80000000LL; }), "negative"},
        {"labels past the record", kWave,
         wave(numbers).substr(0, 36) + Bytes().i32(64).b + wave(numbers).substr(40), "labels"},
        {"wave size below its header", kWave, with(numbers, [](WaveSpec& w) { w.waveSize = 100; }), "wave size"},
        {"cut wave headers", kWave, wave(numbers).substr(0, 200), "headers"},
        {"text block past the record", kWave, with(text, [](WaveSpec& w) { w.waveSize = 320 + 4000; }), "text block"},
        {"index table past the record", kWave, with(text, [](WaveSpec& w) { w.indexSize = 100000; }), "index"},
        {"index table too short", kWave, with(text, [](WaveSpec& w) { w.index = {3, 8}; }), "index"},
        {"index running backwards", kWave, with(text, [](WaveSpec& w) { w.index = {5, 3, 8}; }), "index"},
        {"index past the text", kWave, with(text, [](WaveSpec& w) { w.index = {3, 3, 9}; }), "index"},
        {"numeric variables past the record", kVariables, variables(1, {{"a", 1}}, {}).substr(0, 40), "numeric"},
        {"string text past the record", kVariables, variables(2, {}, {{"s", "abcdef"}}).substr(0, 12 + 36 + 3), "string"},
        {"negative string length", kVariables,
         variables(2, {}, {{"s", "ab"}}).substr(0, 12 + 32) + Bytes().i32(-2).b + "ab", "negative"},
        {"system variables past the record", kVariables, variables(1, {}, {}, 2).substr(0, 12), "system"},
        {"variables without a version", kVariables, "\x01", "version"},
        {"end at the root", kFolderEnd, "", "root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pxp p;
        p.folderStart("Packages");
        p.folderEnd();
        const size_t offset = p.record(c.type, c.data);
        const std::string message = failure(p.file.b);
        EXPECT_NE(message.find("offset " + std::to_string(offset) + ":"), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }

    Pxp negative;
    negative.folderStart("A");
    const size_t at = negative.record(kHistory, "", 0);
    negative.file.b.replace(at + 4, 4, Bytes().i32(-8).b);
    EXPECT_NE(failure(negative.file.b).find("offset " + std::to_string(at) + ": negative"), std::string::npos);
}

TEST_F(IgorReading, AFileWrittenBigEndianIsRefusedClearly)
{
    Pxp p;
    p.file.bigEndian = true;
    p.record(kVariables, variables(1, {{"x", 1}}, {}));
    p.folderStart("Packages");
    p.folderEnd();
    // The first length, read little-endian, is 0x40000000.
    EXPECT_EQ(failure(p.file.b), "File record too long; bad pxp file?");
}

TEST_F(IgorReading, TheStructurePrintsFolderByFolder)
{
    WaveSpec nine;
    nine.name = "nine";
    nine.points = 9;
    nine.data = doubles({1, 2, 3, 4, 5, 6, 7, 8, 9.5});
    WaveSpec five;
    five.name = "five";
    five.type = 2;
    five.points = 5;
    five.data = floats({0.5f, 1, 2, 3, 4});
    WaveSpec text;
    text.name = "labels";
    text.type = 0;
    text.points = 2;
    text.data = "abc";
    text.index = {3, 3};
    Pxp p;
    p.record(kVariables, variables(2, {{"gain", 1.25}, {"count", 3}}, {{"unit", "ppm"}}));
    p.record(kWave, wave(nine));
    p.record(kWave, wave(five));
    p.record(kWave, wave(text));
    p.folderStart("Packages");
    p.record(kVariables, variables(1, {{"depth", 2}}, {}));
    p.folderStart("Empty");
    p.folderEnd();
    p.folderEnd();
    IgorExperiment e(write(p));

    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    e.printStructure();
    std::cout.rdbuf(old);

    // Written out by hand from the layout of the listing: variables and waves in name order, four
    // leading and four trailing values, sub-folders indented by two.
    const std::string expected = "\n"
                                 "*** root ***\n"
                                 "@vars:\n"
                                 "count = 3\n"
                                 "gain = 1.25\n"
                                 "@strings:\n"
                                 "unit = ppm\n"
                                 "@waves:\n"
                                 "five(5) = [ 0.5 1 2 3 ... ]\n"
                                 "labels(2) = [ \"abc\" \"\"  ]\n"
                                 "nine(9) = [ 1 2 3 4 ...6 7 8 9.5  ]\n"
                                 "\n"
                                 "  *** Packages ***\n"
                                 "  @vars:\n"
                                 "  depth = 2\n"
                                 "\n"
                                 "    *** Empty ***\n";
    EXPECT_EQ(captured.str(), expected);

    std::ostringstream one;
    old = std::cout.rdbuf(one.rdbuf());
    IgorExperiment::printFolderStructure(e.root(), 4, false);
    std::cout.rdbuf(old);
    EXPECT_EQ(one.str().substr(0, 14), "\n    *** root ");
    EXPECT_EQ(one.str().find("Packages"), std::string::npos);
}

} // namespace
