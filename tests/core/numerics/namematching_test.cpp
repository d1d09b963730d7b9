#include "helpers/namematching.h"
#include "helpers/textdiff.h"

#include <gtest/gtest.h>

TEST(MatchRatio, ScoresTheExamples)
{
    // 2 M / T plus 0.1 when b occurs in a. The block sums M agree with Python's
    // difflib.SequenceMatcher(None, a, b) on the UTF-8 bytes (run by hand).
    const struct
    {
        QString a, b;
        double expected;
    } cases[] = {
        {"abcd", "bcde", 0.75},
        {"abcd", "bc", 2.0 * 2 / 6 + 0.1},
        {"", "", 1.1},
        {"abc", "", 0.1},
        {"bc", "abcd", 2.0 / 3.0},
        {"Zr915", "STD610", 2.0 / 11.0},
        {"Zr915", "Zr915", 1.1},
        {"Zr915", "915zircon", 6.0 / 14.0},
        {"NIST610_glass", "NIST612", 0.6},
        {"91500", "Plesovice", 0.0},
        {"GJ1-1", "GJ1", 0.85},
        {QString::fromUtf8("\xC3\xA9"), "e", 0.0}, // é against e: no byte in common
        // b of 200 bytes and more: its frequent bytes are left out of the index.
        {QString(150, 'a') + QString(120, 'b') + "xyz", QString(100, 'b') + QString(130, 'a') + "xyz",
         2.0 * 3 / 506},
        {QString("The quick brown fox jumps over the lazy dog. ").repeated(6),
         QString("The quick brown cat jumps over the lazy dog! ").repeated(5), 2.0 * 16 / 495},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(OstrelHelpers::matchRatio(c.a, c.b), c.expected, 1e-12) << c.a.left(20).toStdString() << " / "
                                                                            << c.b.left(20).toStdString();
}

TEST(BestMatch, RanksTheExpectedCandidateFirst)
{
    const QStringList standards{"STD610", "Zr915", "915 zircon"};
    const struct
    {
        QString name;
        QStringList candidates;
        double threshold;
        QString expected;
    } cases[] = {
        {"Zr 915", standards, 0.3, "Zr915"},
        {"Zr 915", standards, 1.1, ""},      // the threshold itself does not pass
        {"915 zirc", standards, 0.3, "915 zircon"}, // returned with its blanks
        {"NIST 612", {"NIST610", "NIST612", "NIST614"}, 0.3, "NIST612"},
        {"GJ1_3", {"91500", "GJ1", "Plesovice"}, 0.3, "GJ1"},
        {"abc", {"xbc", "ybc"}, 0.0, "xbc"}, // a tie goes to the earlier candidate
        {"abc", {}, 0.0, ""},
        {"abc", {"xyz"}, 0.0, ""}, // every ratio 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(OstrelHelpers::bestMatch(c.name, c.candidates, c.threshold), c.expected) << c.name.toStdString();
}

TEST(TextDiff, GivesTheLineOperations)
{
    EXPECT_EQ(OstrelHelpers::textDiff("a\nb\nc", "a\nb\nc"), QString());
    EXPECT_EQ(OstrelHelpers::textDiff("a\nb\nc", "a\nx\nc"), QStringLiteral("@@ -1,3 +1,3 @@\n a\n-b\n+x\n c\n"));
    EXPECT_EQ(OstrelHelpers::textDiff("a\nb", "a\nb\nc"), QStringLiteral("@@ -1,2 +1,3 @@\n a\n b\n+c\n"));
    // A trailing line break is an empty last line.
    EXPECT_EQ(OstrelHelpers::textDiff("a\n", "a"), QStringLiteral("@@ -1,2 +1,1 @@\n a\n-\n"));
    // Three lines of context around a change in the middle of twelve.
    const QString twelve = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12";
    QString changed = twelve;
    changed.replace("6", "six");
    EXPECT_EQ(OstrelHelpers::textDiff(twelve, changed),
              QStringLiteral("@@ -3,7 +3,7 @@\n 3\n 4\n 5\n-6\n+six\n 7\n 8\n 9\n"));
    EXPECT_EQ(OstrelHelpers::textDiff(QString::fromUtf8("\xC3\xA9t\xC3\xA9"), "ete"),
              QString::fromUtf8("@@ -1,1 +1,1 @@\n-\xC3\xA9t\xC3\xA9\n+ete\n"));
}
