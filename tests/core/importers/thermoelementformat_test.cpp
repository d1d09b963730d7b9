#include "importertestutil.h"
#include "io/importfailure.h"
#include "thermoelementformat.h"

#include <gtest/gtest.h>

TEST(ThermoElementFormat, NamesChannelsByItsRules)
{
    struct Case {
        const char* header;
        QStringList names;
        std::vector<int> columns;
        int timeColumn;
    };
    const Case cases[] = {
        {"Time,Li7,7Li,238.05", {"Li7", "Li7_a", "m238.05"}, {1, 2, 3}, 0},
        {"Time,Li7(MR),U238(LR)\r", {"Li7", "U238"}, {1, 2}, 0},
        // A third repeat is "_b": each repeat costs one step and keeps its name short.
        {"Time,Li7,7Li,Li7(HR)", {"Li7", "Li7_a", "Li7_b"}, {1, 2, 3}, 0},
        {"Time,238.05,238.05", {"m238.05", "m238.05_a"}, {1, 2}, 0},
        {"Cycle1,Time,Pb208", {"m1", "Pb208"}, {1, 2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        ImportTable table;
        const auto layout = ThermoElementFormat::addChannels(DelimitedTextReader(QByteArray("x\n") + c.header), 1,
                                                             table, "f.FIN2");
        EXPECT_EQ(table.channelNames(), c.names);
        EXPECT_EQ(layout.valueColumns, c.columns);
        EXPECT_EQ(layout.timeColumn, c.timeColumn);
    }
}

TEST(ThermoElementFormat, HeaderFieldThatNamesNoChannelIsRefused)
{
    ImportTable table;
    try {
        ThermoElementFormat::addChannels(DelimitedTextReader(QByteArray("x\nTime,Li7,abc\n")), 1, table, "f.FIN2");
        FAIL() << "no failure";
    } catch (const ImportFailure& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not parse the channel headers in file \"f.FIN2\", in particular "
                                              "the channel header \"abc\"."));
    }
}

TEST(ThermoElementFormat, TimeStampTextGivesEveryFieldItsWidth)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Tuesday, March 5, 2019 9:30:07.25", "March052019093007.25"},
        {"Friday, November 13, 2020 14:05:09", "November132020140509.000"},
        {"Monday, June 1, 2020 8:5:7.5", "June012020080507.5"},
    };
    for (const auto& [line, text] : cases)
        EXPECT_EQ(ThermoElementFormat::timeStampText(DelimitedTextReader(QByteArray("x\n") + line), "f"),
                  QString::fromUtf8(text));
}

TEST(ThermoElementFormat, MethodFileBlocks)
{
    DelimitedTextReader method;
    ASSERT_TRUE(method.readFile(fixture("thermoelement/element/method.FIN")));
    EXPECT_TRUE(ThermoElementFormat::listsDataFile(method, "sample01.FIN2"));
    EXPECT_FALSE(ThermoElementFormat::listsDataFile(method, "sample02.FIN2"));
    const auto blocks = ThermoElementFormat::dwellBlocks(method);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].channels, (QStringList{"Li7", "Rb85", "U238"}));
    EXPECT_EQ(blocks[0].dwellTimes, (QStringList{"10", "15", "20"}));
    EXPECT_EQ(blocks[1].channels.size(), 4);
    EXPECT_EQ(blocks[1].dwellTimes.size(), 3);
    // The dwell line of a one-channel block is a number but starts no block of its own.
    EXPECT_EQ(blocks[2].channels, QStringList{"m238.05"});
    EXPECT_EQ(blocks[2].dwellTimes, QStringList{"30"});
}
