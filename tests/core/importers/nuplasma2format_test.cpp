#include "importertestutil.h"
#include "io/importfailure.h"
#include "nuplasma2format.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The row count by the format's own pattern, the oracle of countDataRows.
int rowsByPattern(const QByteArray& text)
{
    static const QRegularExpression p(QStringLiteral("\\n\\d+,[\\d.]+,"));
    int n = 0;
    auto it = p.globalMatch(QString::fromUtf8(text));
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace

TEST(NuPlasma2Format, CountsDataRowsAsItsPatternDoes)
{
    const QByteArray texts[] = {
        "1,0.2,3\n1,0.2,3\n2,0.4,5\r\n",  // line 0 is never counted
        "h\n1,,3\n1,.,3\n12,3.5.6,x\n",
        "h\n1,0.2\n1,0.2,\n-1,0.2,3\n a,1,2\n",
        "h\n\n\n1,1,1",
    };
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.constData());
        EXPECT_EQ(NuPlasma2Format::countDataRows(DelimitedTextReader(text)), rowsByPattern(text));
    }
}

TEST(NuPlasma2Format, RepeatedMassesGetHalfAMassMore)
{
    EXPECT_EQ(NuPlasma2Format::nextMassName(QStringLiteral("m238")), QStringLiteral("m238.5"));
    EXPECT_EQ(NuPlasma2Format::nextMassName(QStringLiteral("m238.5")), QStringLiteral("m239"));
    EXPECT_EQ(NuPlasma2Format::nextMassName(QStringLiteral("m238.05")), QStringLiteral("m238.55"));
}

TEST(NuPlasma2Format, CollectorsOnOneMassGetDistinctNamesThatClaimNoOtherMass)
{
    const struct
    {
        const char* header;
        QStringList names;
    } cases[] = {
        {"L1 - 238,H2 - 238", {"m238", "m238.5"}},
        // Three collectors on 238 once gave m239 to the third, and m239.5 to the real mass 239.
        {"L1 - 238,Ax - 238,H1 - 238,H2 - 239", {"m238", "m238.5", "m238_H1", "m239"}},
        // Half a mass more is a mass measured here: the collector's name instead.
        {"L1 - 238,Ax - 238,H1 - 238.5", {"m238", "m238_Ax", "m238.5"}},
        {"L1 - 238,Ax - 238,Ax - 238,Ax - 238", {"m238", "m238.5", "m238_Ax", "m238_Ax_a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        ImportTable table;
        NuPlasma2Format::addChannels(DelimitedTextReader(QByteArray("x\nCycle,Time,") + c.header), 1, table, "f.csv");
        EXPECT_EQ(table.channelNames(), c.names);
    }
}

// A column after the collectors that heads none is not read: it is named in a warning, and a trailing
// separator is no column.
TEST(NuPlasma2Format, ColumnsAfterTheCollectorsThatHeadNoneAreNamed)
{
    const struct
    {
        const char* header;
        int channels;
        QStringList warnings;
    } cases[] = {
        {"L1 - 238,H2 - 232,", 2, {}},
        {"L1 - 238,Total,,Ratio 6/8", 1,
         {"Column 4 (\"Total\") of the header of \"f.csv\" is no collector column \"<collector> - <mass>\": its values "
          "are not imported.",
          "Column 6 (\"Ratio 6/8\") of the header of \"f.csv\" is no collector column \"<collector> - <mass>\": its "
          "values are not imported."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        ImportTable table;
        const unsigned long before = OvLog().messageCount();
        NuPlasma2Format::addChannels(DelimitedTextReader(QByteArray("x\nCycle,Time,") + c.header), 1, table, "f.csv");
        QStringList warnings;
        for (unsigned long i = before; i < OvLog().messageCount(); ++i)
            warnings << OvLog().entryAt(i)->message();
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(table.channelCount(), c.channels);
    }
}

TEST(NuPlasma2Format, HeaderFailuresComeInTheFormatsOrder)
{
    // A file without data rows is reported as such even when its date line is damaged too.
    const QByteArray noRows = "Analysis Information\n====================\nx\nDate,bad\nStart Time,bad\n";
    try {
        NuPlasma2Format::readHeader(DelimitedTextReader(noRows), "f.csv");
        FAIL() << "no failure";
    } catch (const ImportFailure& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not load the file \"f.csv\" because ostrel could not find any "
                                              "lines of data within the file."));
    }
    const QByteArray badTime = "a\nb\nc\nDate,1/2/2020\nStart Time,1430\nCycle,Time Stamp,L1 - 1\n1,0.5,2\n";
    try {
        NuPlasma2Format::readHeader(DelimitedTextReader(badTime), "f.csv");
        FAIL() << "no failure";
    } catch (const ImportFailure& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Could not load the file \"f.csv\" due to an invalid time stamp \"Start Time,1430\"."));
    }
}
