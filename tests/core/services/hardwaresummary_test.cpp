#include "system/hardwaresummary.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <limits>

TEST(HardwareSummary, SectionsInOrderWithTheirLineForms)
{
    const QString text = hardwareSummary();
    std::cout << text.toStdString(); // so the summary of the test machine is visible in the test log
    ASSERT_TRUE(text.startsWith("Operating System:\n"));
    int at = 0;
    for (const char* heading : {"Memory:\n", "Displays:\n", "CPU:\n", "GPU:\n"}) {
        const int next = text.indexOf(heading, at);
        EXPECT_GT(next, at) << heading;
        at = next;
    }
    const char* lines[] = {
        "^  Name: .*$",
        "^  Full name: .*$",
        "^  Version: \\d+\\.\\d+\\.\\d+ \\(\\d+\\)$",
        "^  Kernel variant: (Windows NT|Linux|Darwin|Unknown)$",
        "^  Kernel version: \\d+\\.\\d+\\.\\d+ \\(\\d+\\)$",
        "^  Physical: Total = \\d+ MB, Available = \\d+ MB$",
        "^  Virtual: Total = \\d+ MB, Available = \\d+ MB$",
        "^  Used by ostrel: \\d+ MB$",
        "^  # Logical: [1-9]\\d*$",
        "^  # Physical: \\d+$",
        "^  # Packages: \\d+$",
        "^  Modal name: .*$",
        "^  Vendor: .*$",
        "^  Frequency: \\d+$",
        "^  SSE2: [01]$",
        "^  AVX512: [01]$",
    };
    for (const char* line : lines)
        EXPECT_TRUE(QRegularExpression(line, QRegularExpression::MultilineOption).match(text).hasMatch()) << line;
    EXPECT_TRUE(text.endsWith('\n'));
    // Without a GUI application there are no screens: the heading stands alone.
    EXPECT_TRUE(text.contains("Displays:\nCPU:\n"));
}

TEST(HardwareSummary, ProcessAndMachineMemory)
{
    const auto own = ostrelMemory();
    EXPECT_NE(own, std::numeric_limits<std::uint64_t>::max());
    EXPECT_GT(own, 0u);
    EXPECT_GT(totalMemory(), own * 1000000ull);
}
