/*
 * Checks how Agilent CSV exports and the XML files of their batch folders are read. The CSV side
 * covers row counts, sample name, time stamps and header channels; the XML side covers the raw
 * fields, the keys of repeated elements and the metadata built from them. Both sides meet in
 * xmlColumns(), which takes the channels of readBatchXml() and the header of headerChannels() and
 * finds the CSV column of each channel. Small inputs are built in memory, while whole acquisitions
 * come from fixture folders or temporary copies of them.
 */
#include "agilentformat.h"
#include "agilentxmlreader.h"
#include "importertestutil.h"
#include "testenv.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// For the fixtures on disk; texts made in a test go straight into the constructor of
// DelimitedTextReader.
DelimitedTextReader readerOf(const QString& path)
{
    DelimitedTextReader r;
    r.readFile(path);
    return r;
}

} // namespace

// The count has to agree with the rows an import reads, so the cases concentrate on where the rows
// stop.
TEST(AgilentFormat, CountsDataRowsAsTheyAreRead)
{
    // Rows start on line 4 and end before the first line whose first field is empty; counted by hand.
    const QByteArray lead = "D:\\x\\s.d\nIntensity Vs Time,CPS\nAcquired\nTime [Sec],a,b\n";
    // Each text follows the four lines of lead. In "5,6,7", two empty lines, "8", "9,9" only the
    // first row counts, because the empty line ends the data and later rows do not resume it. A
    // first field holding just a blank counts as empty.
    const std::pair<QByteArray, int> cases[] = {
        {"0.1,2,3\n0.2,4,5\n", 2},
        {"0.1,2,3\r\n0.2,4,5\r\n0.3,6,7", 3},                 // the last line has no line break
        {"0.1,2,-3\n0.2,-2,3\n0.3,2.0e3,4\n0.4,1.5E+06,2\n", 4}, // signs and exponents
        {"0.1,2,3,\n0.2,4,5,\n", 2},                           // a separator at the end of each row
        {"5,6,7\n\n\n8\n9,9\n", 1},
        {",1,2\n3,4\n", 0},
        {" ,1\n3,4\n", 0},
        {"1\n2\n", 2}, // rows of one field are rows, refused later for their missing fields
        {"", 0},
    };
    for (const auto& [rows, expected] : cases) {
        SCOPED_TRACE(rows.constData());
        EXPECT_EQ(AgilentFormat::countDataRows(DelimitedTextReader(lead + rows)), expected);
    }
    // Three lines end before the header line, so there can be no rows.
    EXPECT_EQ(AgilentFormat::countDataRows(DelimitedTextReader(QByteArray("a\nb\nc\n"))), 0);
    // A header whose quoted name holds a line break: the rows begin after its last line.
    EXPECT_EQ(AgilentFormat::countDataRows(DelimitedTextReader(
                  QByteArray("D:\\x\\s.d\nIntensity Vs Time,CPS\nAcquired\nTime [Sec],\"a\nb\",c\n0.1,2,3\n0.2,4,5\n"))),
              2);
}

TEST(AgilentFormat, SampleNameIsTheDataFolderOfLineZero)
{
    // Both "Batch.b" and "001SMPL.d" are folders of the path; the name is the ".d" one, without
    // the line break that follows it.
    EXPECT_EQ(AgilentFormat::sampleName(DelimitedTextReader(QByteArray("D:\\Data\\Batch.b\\001SMPL.d\r\nx"))),
              QStringLiteral("001SMPL.d"));
    // QString compares null and empty as equal, so this accepts either.
    EXPECT_EQ(AgilentFormat::sampleName(DelimitedTextReader(QByteArray("no path here\nx"))), QString());
}

// The result has the blank-separated shape of layouts such as "dd MM yyyy hh mm ss". Slashes,
// dashes, colons and the dots of a date become blanks, but the dot before a fraction stays:
// "12.03.2019 10:12:15.5" gives "12 03 2019 10 12 15.5". Digits are not padded, and the AM/PM
// marker keeps its case.
TEST(AgilentFormat, TimeStampFieldsAreJoinedWithSingleBlanks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"12/03/2019 10:12:15 PM", "12 03 2019 10 12 15 PM"},
        {"03-12-2019 10:12 PM", "03 12 2019 10 12 PM"},
        {"Oct 29 2015  03:06:01 pm", "Oct 29 2015 03 06 01 pm"},
        {"2020/11/18 14:24:29", "2020 11 18 14 24 29"},
        {"16/11/2020 1:08:48 PM", "16 11 2020 1 08 48 PM"},
        {"2019/03/12 10:12", "2019 03 12 10 12"},
        {"12.03.2019 10:12:15.5", "12 03 2019 10 12 15.5"},
    };
    for (const auto& [stamp, fields] : cases)
        EXPECT_EQ(AgilentFormat::timeStampFields(QString::fromUtf8(stamp)), QString::fromUtf8(fields)) << stamp;
    // Asks for a null string, not just an empty one, to mark a text without a time stamp.
    EXPECT_TRUE(AgilentFormat::timeStampFields(QStringLiteral("yesterday")).isNull());
}

TEST(AgilentFormat, FindsTheTimeStampLineInEachLanguage)
{
    // Acquired and printed times differ in each file, so a mix-up of the two lines cannot pass
    // unnoticed.
    struct Case {
        const char* file;
        const char* acquired;
        const char* printed;
    };
    const Case cases[] = {
        {"agilent/english/001SMPL.csv", "12/03/2019 10:12:15 PM", "12/03/2019 10:20:00 PM"},
        {"agilent/chinese/002CN.csv", "2019/03/12 10:12:15", "2019/03/12 10:20:00"},
        {"agilent/japanese/003JP.csv", "2019/03/12 10:12", "2019/03/12 10:20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DelimitedTextReader r = readerOf(fixture(QString::fromUtf8(c.file)));
        // The flag chooses the line: false gives the time of acquisition, true the time of
        // printing.
        EXPECT_EQ(AgilentFormat::timeStampLine(r, false), QString::fromUtf8(c.acquired));
        EXPECT_EQ(AgilentFormat::timeStampLine(r, true), QString::fromUtf8(c.printed));
    }
    EXPECT_TRUE(AgilentFormat::timeStampLine(DelimitedTextReader(QByteArray("a\nb\nc\n")), false).isNull());
}

TEST(AgilentFormat, HeaderChannelsOfEachLayout)
{
    struct Case {
        const char* name;
        QByteArray text;
        QStringList names;
        // Selected and measured mass of each channel, in the order of names; empty if no column of
        // the header has a shift.
        MassShiftPairs shifts;
        // Position of each channel's field in the row. Field 0 is the time, so channels start at
        // 1.
        std::vector<int> columns;
        int lastLine = AgilentFormat::headerLine;
    };
    const QByteArray lead = "p\n1\n2\n";
    // The names in the shifted cases must stay unique. "Ti48 -> 48" takes Ti48; "Ti48 -> 64" finds
    // that taken and uses the measured mass, Ti64; "Ti64 -> 64" finds Ti64 taken as well and
    // becomes Ti64_64.
    const Case cases[] = {
        {"plain", lead + "Time [Sec],Li7,Na23 \r\n", {"Li7", "Na23"}, {}, {1, 2}},
        {"empty field kept", lead + "Time [Sec],Li7,,Na23\n", {"Li7", "", "Na23"}, {}, {1, 2, 3}},
        {"separator at the end", lead + "Time [Sec],Li7,Na23,\r\n", {"Li7", "Na23"}, {}, {1, 2}},
        {"mass shifting",
         lead + "Time [Sec],Ti48 -> 48,Ti48 -> 64,Ti64 -> 64\n",
         {"Ti48", "Ti64", "Ti64_64"},
         {{"48", "48"}, {"48", "64"}, {"64", "64"}},
         {1, 2, 3}},
        // A plain name among shifted ones is a channel measured on its own mass; it neither drops out nor
        // leaves its name to the next column.
        {"mass shifting with a column without a shift", lead + "Time [Sec],Ti48 -> 64,Li7,P31 -> 47\n",
         {"Ti48", "Li7", "P31"}, {{"48", "64"}, {"7", "7"}, {"31", "47"}}, {1, 2, 3}},
        {"mass shifting, the first name plain", lead + "Time [Sec],Ti48,Ti48 -> 64,Ti64 -> 64\n",
         {"Ti48", "Ti64", "Ti64_64"}, {{"48", "48"}, {"48", "64"}, {"64", "64"}}, {1, 2, 3}},
        // A quoted name with a line break is matched as the name without it.
        {"mass shifting, a name with a line break", lead + "Time [Sec],\"Ti\r\n48 -> 48\",Ti48 -> 64,Ti64 -> 64\r\n",
         {"Ti48", "Ti64", "Ti64_64"}, {{"48", "48"}, {"48", "64"}, {"64", "64"}}, {1, 2, 3}, 4},
        {"Chinese", lead + DelimitedTextReader::encode(QString::fromUtf8("时间 [s],Li7,Na23"),
                                                       DelimitedTextReader::Encoding::Gb18030),
         {"Li7", "Na23"}, {}, {1, 2}},
        {"Japanese", lead + DelimitedTextReader::encode(QString::fromUtf8("時間[Sec],Li7,Na23"),
                                                        DelimitedTextReader::Encoding::ShiftJis),
         {"Li7", "Na23"}, {}, {1, 2}},
        // Names quoted as RFC 4180 writes them: the same header, a comma kept in its name, a line break
        // kept with the rows after it.
        {"every name quoted", lead + "\"Time [Sec]\",\"Li7\",\"Na23\"\r\n", {"Li7", "Na23"}, {}, {1, 2}},
        {"Chinese, every name quoted", lead + DelimitedTextReader::encode(QString::fromUtf8("\"时间 [s]\",\"Li7\",\"Na23\""),
                                                                          DelimitedTextReader::Encoding::Gb18030),
         {"Li7", "Na23"}, {}, {1, 2}},
        {"mass shifting, every name quoted", lead + "\"Time [Sec]\",\"Ti48 -> 64\",\"P31 -> 47\"\n",
         {"Ti48", "P31"}, {{"48", "64"}, {"31", "47"}}, {1, 2}},
        {"a name with a comma", lead + "Time [Sec],\"Mg25, high\",Na23\n", {"Mg25, high", "Na23"}, {}, {1, 2}},
        {"a name with a line break", lead + "Time [Sec],\"Mg\r\n25\",Na23\r\n0.1,2,3\r\n", {"Mg\n25", "Na23"}, {}, {1, 2}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = AgilentFormat::headerChannels(DelimitedTextReader(c.text));
        EXPECT_TRUE(h.valid);
        EXPECT_EQ(h.names, c.names);
        EXPECT_EQ(h.massShifts, c.shifts);
        EXPECT_EQ(h.columns, c.columns);
        EXPECT_EQ(h.lastLine, c.lastLine);
    }
    // A column of a mass-shift header that names no element makes no channel: it is named, and the
    // columns after it keep theirs.
    const auto unread =
        AgilentFormat::headerChannels(DelimitedTextReader(lead + "Time [Sec],Ti48 -> 64,Total,P31 -> 47\n"));
    EXPECT_EQ(unread.names, (QStringList{"Ti48", "P31"}));
    // Column 2 holds "Total" and is skipped, so P31 still points at column 3. Numbering the
    // channels one after another would give it the values of "Total".
    EXPECT_EQ(unread.columns, (std::vector<int>{1, 3}));
    // Checked with ASSERT because front() of an empty vector is undefined.
    ASSERT_EQ(unread.unread.size(), 1u);
    EXPECT_EQ(unread.unread.front(), std::make_pair(2, QStringLiteral("Total")));
    // A field that holds two mass-shift names is one column: it gives no channel and is named, so that the
    // import refuses it, never two channels of its one column of values.
    const auto crowded =
        AgilentFormat::headerChannels(DelimitedTextReader(lead + "Time [Sec],Ti48 -> 48Ti64 -> 64,Ti48 -> 64\n"));
    // The crowded field does not use up the name Ti48 either, so the next column gets it
    // unchanged.
    EXPECT_EQ(crowded.names, (QStringList{"Ti48"}));
    EXPECT_EQ(crowded.columns, (std::vector<int>{2}));
    ASSERT_EQ(crowded.crowded.size(), 1u);
    EXPECT_EQ(crowded.crowded.front(), std::make_pair(1, QStringLiteral("Ti48 -> 48Ti64 -> 64")));
    // A first field the format does not know: no header of the format, but its names are read, so that a
    // batch method can be matched against them.
    const auto unknown = AgilentFormat::headerChannels(DelimitedTextReader(lead + "Seconds,Li7,Li7\n"));
    EXPECT_FALSE(unknown.valid);
    // In a plain header a repeated name gets a letter, "Li7_a", and the change is recorded as one
    // renaming.
    EXPECT_EQ(unknown.names, (QStringList{"Li7", "Li7_a"}));
    EXPECT_EQ(unknown.columns, (std::vector<int>{1, 2}));
    EXPECT_EQ(unknown.renamings.size(), 1);
    // The text ends before the header line, so there is no header to read.
    EXPECT_FALSE(AgilentFormat::headerChannels(DelimitedTextReader(QByteArray("p\nq\nr\n"))).valid);
}

TEST(AgilentXmlReader, ReadsTheFieldsOfTheSampleInformation)
{
    AgilentXmlReader reader(nullptr, fixture("agilent/batch/Batch.b/005XML.d/AcqData/sample_info.xml"));
    const QHash<QString, QVariant>& info = *reader.read();
    // The version is a plain value, while each field below is a hash of its own with Name, Value
    // and Type.
    EXPECT_EQ(info.value("Sample Info XML Version").toString(), QStringLiteral("1"));
    const QVariantHash field = info.value("Sample Name").toHash();
    EXPECT_EQ(field.value("Name").toString(), QStringLiteral("Sample Name"));
    EXPECT_EQ(field.value("Value").toString(), QStringLiteral("NIST 612"));
    EXPECT_EQ(field.value("Type").toString(), QStringLiteral("String"));
    EXPECT_EQ(info.value("AcqTime").toHash().value("Value").toString(), QStringLiteral("2019-03-12T10:12:15Z"));
}

// The keys follow the order of the method. Selected 48 measured at 64 takes Ti48; 48 at 48 finds
// that key taken and becomes Ti48_48; 48 at 66 takes the measured mass and becomes Ti66.
TEST(AgilentXmlReader, KeysMassShiftedElementsBySelectedThenMeasuredMass)
{
    AgilentXmlReader reader(nullptr, fixture("agilent/batch/MSMS.b/006MS.d/AcqMethod.xml"));
    const QHash<QString, QVariant>& method = *reader.read();
    EXPECT_EQ(method.size(), 3);
    // Selected 48, measured 64 / 48 / 66.
    EXPECT_EQ(method.value("Ti48").toHash().value("Post-shift mass").toString(), QStringLiteral("64"));
    EXPECT_EQ(method.value("Ti48_48").toHash().value("Post-shift mass").toString(), QStringLiteral("48"));
    EXPECT_EQ(method.value("Ti66").toHash().value("Pre-shift mass").toString(), QStringLiteral("48"));
    EXPECT_EQ(method.value("Ti66").toHash().value("Element dwell time (s)").toString(), QStringLiteral("0.3"));
    // Sorted by selected mass first, 48 for all three, and then by measured mass: 48, 64, 66.
    EXPECT_EQ(AgilentFormat::sortedChannels(method), (QStringList{"Ti48_48", "Ti48", "Ti66"}));
}

TEST(AgilentXmlReader, MissingOrMalformedFilesKeepWhatWasRead)
{
    AgilentXmlReader missing(nullptr, ostreltest::unreachablePath(QStringLiteral("AcqMethod.xml")));
    // A file that cannot be opened still yields a map to look into, an empty one.
    EXPECT_TRUE(missing.read()->isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath("AcqMethod.xml");
    // The text breaks off inside the second element. Li7 was closed before that and is kept; Na23
    // never reached its end tag and must not appear half read.
    ASSERT_TRUE(writeBytes(path, "<AcquisitionDataSet><IcpmsElement><MZ>7</MZ><ElementName>Li</ElementName>"
                                 "</IcpmsElement><IcpmsElement><MZ>23</MZ><ElementName>Na"));
    AgilentXmlReader broken(nullptr, path);
    const auto& method = *broken.read();
    EXPECT_TRUE(method.contains("Li7"));
    EXPECT_FALSE(method.contains("Na23"));
}

// Without distinct keys the later entries would replace the earlier ones in the hash, and two of
// the three channels would be lost.
TEST(AgilentXmlReader, RepeatedUnshiftedElementGetsItsOwnKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("AcqMethod.xml");
    ASSERT_TRUE(writeBytes(path, "<AcquisitionDataSet>"
                                 "<IcpmsElement><MZ>7</MZ><ElementName>Li</ElementName></IcpmsElement>"
                                 "<IcpmsElement><MZ>7</MZ><ElementName>Li</ElementName></IcpmsElement>"
                                 "<IcpmsElement><MZ>7</MZ><ElementName>Li</ElementName></IcpmsElement>"
                                 "</AcquisitionDataSet>"));
    AgilentXmlReader reader(nullptr, path);
    // All masses are equal here, so the names alone decide the order.
    EXPECT_EQ(AgilentFormat::sortedChannels(*reader.read()), (QStringList{"Li7", "Li7_7", "Li7_7_2"}));
}

TEST(AgilentFormat, SortsMixedMethodsByATotalOrder)
{
    // Elements with and without a selected m/z: ordered by first mass, then second, then name, the
    // same whatever order the hash hands them over in.
    QHash<QString, QVariant> method;
    // Builds an entry as the reader would key it. With pre given, mz is the measured mass and also
    // the post-shift mass; without it the entry has no shift fields.
    auto add = [&method](const QString& key, const QString& mz, const QString& pre = QString()) {
        QVariantHash r{{"Element m/z", mz}};
        if (!pre.isNull()) {
            r.insert("Pre-shift mass", pre);
            r.insert("Post-shift mass", mz);
        }
        method.insert(key, r);
    };
    add("U238", "238");
    add("Ca43", "43");
    add("Li7", "7");
    add("P31", "47", "31");
    add("Ti48", "64", "48");
    add("Ti48_48", "48", "48");
    add("Na23", "23");
    // P31 is measured at 47 but sorts by its selected mass 31, between Na23 and Ca43. Ti48_48
    // precedes Ti48 because the first masses are equal and 48 is less than 64.
    EXPECT_EQ(AgilentFormat::sortedChannels(method),
              (QStringList{"Li7", "Na23", "P31", "Ca43", "Ti48_48", "Ti48", "U238"}));
}

TEST(AgilentFormat, BatchXmlGivesLabelInstrumentTimeChannelsAndDwellTimes)
{
    const QString csv = fixture("agilent/batch/Batch.b/005XML.d/005XML.csv");
    const DelimitedTextReader r = readerOf(csv);
    AgilentFormat::XmlMetadata m;
    ASSERT_TRUE(AgilentFormat::readBatchXml(csv, r.lineText(0), "Use Sample Name Field", nullptr, "test", m));
    EXPECT_EQ(m.sampleLabel, QStringLiteral("NIST 612"));
    EXPECT_EQ(m.instrumentName, QStringLiteral("Agilent G1234A ICPMS"));
    EXPECT_EQ(m.acquisitionTime, QDateTime(QDate(2019, 3, 12), QTime(10, 12, 15), Qt::UTC));
    // QDateTime compares moments, so the check above passes in any time specification; this one
    // makes sure the UTC time was converted to local time.
    EXPECT_EQ(m.acquisitionTime.timeSpec(), Qt::LocalTime);
    // Numeric order of the masses, not the method's order nor text order.
    EXPECT_EQ(m.channels, (QStringList{"Li7", "Ca43", "U238"}));
    // Dwell times follow the sorted channels, so the value at an index belongs to the channel at
    // the same index.
    EXPECT_EQ(m.dwellTimes, (QList<float>{0.01f, 0.02f, 0.05f}));
    EXPECT_TRUE(m.massShifts.isEmpty());

    // The header names the same channels in another order: each channel reads its own column.
    const auto header = AgilentFormat::headerChannels(r);
    // One entry for each channel of the method, in its order: Li7 is in column 2, Ca43 in 3 and
    // U238 in 1.
    EXPECT_EQ(AgilentFormat::xmlColumns(m, header), (std::vector<int>{2, 3, 1}));

    // A fresh object, so that the label read before cannot hide an empty one.
    AgilentFormat::XmlMetadata byComment;
    ASSERT_TRUE(AgilentFormat::readBatchXml(csv, r.lineText(0), "Use Comment Field", nullptr, "test", byComment));
    // An empty comment leaves the label empty but is no reason to refuse the batch XML.
    EXPECT_EQ(byComment.sampleLabel, QString());
    AgilentFormat::XmlMetadata unknown;
    // A choice of label field that is not known makes the whole read fail.
    EXPECT_FALSE(AgilentFormat::readBatchXml(csv, r.lineText(0), "Use Barcode", nullptr, "test", unknown));
}

TEST(AgilentFormat, BatchXmlOfAMassShiftedAcquisition)
{
    const QString csv = fixture("agilent/batch/MSMS.b/006MS.d/006MS.csv");
    const DelimitedTextReader r = readerOf(csv);
    AgilentFormat::XmlMetadata m;
    ASSERT_TRUE(AgilentFormat::readBatchXml(csv, r.lineText(0), "Use Comment Field", nullptr, "test", m));
    EXPECT_EQ(m.sampleLabel, QStringLiteral("titanium comment"));
    EXPECT_EQ(m.channels, (QStringList{"Ti48_48", "Ti48", "Ti66"}));
    EXPECT_EQ(m.massShifts, (MassShiftPairs{{"48", "48"}, {"48", "64"}, {"48", "66"}}));
    // Sorted along with the channels: Ti48 comes first in the method with 0.1 s, but stands second
    // here.
    EXPECT_EQ(m.dwellTimes, (QList<float>{0.2f, 0.1f, 0.3f}));
    // Names alone would not tell these columns apart reliably, as the method and the header each
    // make theirs unique; the columns follow the CSV, where 48 -> 64 stands before 48 -> 48.
    EXPECT_EQ(AgilentFormat::xmlColumns(m, AgilentFormat::headerChannels(r)), (std::vector<int>{2, 1, 3}));
}

TEST(AgilentFormat, BatchXmlThatDoesNotBelongToTheFileIsNotRead)
{
    QTemporaryDir dir;
    const QString source = fixture("agilent/batch/Batch.b/005XML.d/");
    // filePath() only composes the path; the folders come into being when writeBytes() writes the
    // files.
    const QString folder = dir.filePath("Other.b/007.d/");
    ASSERT_TRUE(writeBytes(folder + "AcqMethod.xml", fileBytes(source + "AcqMethod.xml")));
    ASSERT_TRUE(writeBytes(folder + "AcqData/sample_info.xml", fileBytes(source + "AcqData/sample_info.xml")));
    // A CSV of another acquisition copied into this folder: its line 0 names another ".d" folder.
    const QString copied = folder + "copied.csv";
    ASSERT_TRUE(writeBytes(copied, fileBytes(fixture("agilent/english/001SMPL.csv"))));
    AgilentFormat::XmlMetadata m;
    EXPECT_FALSE(AgilentFormat::readBatchXml(copied, readerOf(copied).lineText(0), "Use Sample Name Field", nullptr,
                                             "test", m));

    // Without the method file, or without the sample information, there is no batch XML.
    const QString own = folder + "own.csv";
    ASSERT_TRUE(writeBytes(own, fileBytes(source + "005XML.csv")));
    const QString line0 = readerOf(own).lineText(0);
    // The same file and folder must work first, or the refusals below would prove nothing about
    // the missing files. The folder's own name, 007.d instead of 005XML.d, is no obstacle.
    EXPECT_TRUE(AgilentFormat::readBatchXml(own, line0, "Use Sample Name Field", nullptr, "test", m));
    // If the removal failed, the next check would run with the file still there, hence the ASSERT.
    ASSERT_TRUE(QFile::remove(folder + "AcqMethod.xml"));
    EXPECT_FALSE(AgilentFormat::readBatchXml(own, line0, "Use Sample Name Field", nullptr, "test", m));
    // Put back before the other file goes, so that each refusal has a single cause.
    ASSERT_TRUE(writeBytes(folder + "AcqMethod.xml", fileBytes(source + "AcqMethod.xml")));
    ASSERT_TRUE(QFile::remove(folder + "AcqData/sample_info.xml"));
    EXPECT_FALSE(AgilentFormat::readBatchXml(own, line0, "Use Sample Name Field", nullptr, "test", m));
}

// One channel that does not match empties the whole mapping. A partial one would leave channels of
// the method without values or with those of another element.
TEST(AgilentFormat, HeaderThatNamesOtherChannelsThanTheMethodMapsNothing)
{
    const QString csv = fixture("agilent/batch/Batch.b/005XML.d/005XML.csv");
    AgilentFormat::XmlMetadata m;
    ASSERT_TRUE(AgilentFormat::readBatchXml(csv, readerOf(csv).lineText(0), "Use Sample Name Field", nullptr, "t", m));
    const QByteArray lead = "p\n1\n2\n";
    // Same number of channels, but Ca44 stands where the method has Ca43.
    EXPECT_TRUE(AgilentFormat::xmlColumns(m, AgilentFormat::headerChannels(DelimitedTextReader(
                                                 lead + "Time [Sec],U238,Li7,Ca44\n")))
                    .empty());
    // Both names match, but Ca43 has no column.
    EXPECT_TRUE(AgilentFormat::xmlColumns(m, AgilentFormat::headerChannels(DelimitedTextReader(
                                                 lead + "Time [Sec],U238,Li7\n")))
                    .empty());
}
