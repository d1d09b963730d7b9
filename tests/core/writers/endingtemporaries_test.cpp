// A process that ends at once (_exit, past every destructor) first removes the temporary files of the
// saves under way: the hidden file beside each output and a stream's copy in the temporary folder go,
// the files already in their place stay, and no save makes a new temporary file afterwards.
#include "writertestutil.h"

#include "writers/outputfile.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unistd.h>

using namespace writertest;

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// In a child of its own (the ending cannot be undone): saves left open, the ending, then what a save
// started after it gets. The exit status says which check failed.
[[noreturn]] void endWithSavesUnderWay(const QString& folder, const QString& temporary)
{
    qputenv("TMPDIR", QFile::encodeName(temporary));
    // A save that ended before: its file is in its place.
    if (!outputfile::saveFile(folder + QStringLiteral("/placed.csv"), "placed\n").isEmpty()) ::_exit(10);
    // Eight files being written beside their outputs, as a batch of saves has at most.
    std::vector<std::unique_ptr<SafeSaveFile>> open;
    for (int i = 0; i < 8; ++i) {
        open.push_back(std::make_unique<SafeSaveFile>(folder + QStringLiteral("/part%1.csv").arg(i)));
        if (!open.back()->open(QIODevice::WriteOnly) || open.back()->write("half") != 4) ::_exit(11);
    }
    // A file that a library writes by its name, and one for a stream, made in the temporary folder.
    ReplacementFile library(folder + QStringLiteral("/session.h5"));
    if (!library.reserve().isEmpty()) ::_exit(12);
    ReplacementFile stream(QStringLiteral("/dev/null"));
    if (!stream.reserve().isEmpty() || !stream.temporaryPath().startsWith(temporary)) ::_exit(13);
    if (entriesOf(folder).size() != 1 + 8 + 1 || entriesOf(temporary).size() != 1) ::_exit(14);

    outputfile::removeTemporaryFilesAtEnd();

    SafeSaveFile late(folder + QStringLiteral("/late.csv"));
    if (late.open(QIODevice::WriteOnly) || late.errorString() != outputfile::systemReason(ECANCELED)) ::_exit(15);
    ::_exit(0);
}

} // namespace

TEST(EndingAtOnce, TheTemporaryFilesOfTheSavesUnderWayGoAndTheFilesInPlaceStay)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(temporary));
    EXPECT_EXIT(endWithSavesUnderWay(folder, temporary), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("placed.csv")});
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/placed.csv")), "placed\n");
    EXPECT_EQ(entriesOf(temporary), QStringList());
}
