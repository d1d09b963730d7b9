// The guarded importer run: however an import body ends, one finished() and, after an exception, one
// error naming the file; inner importers that throw do not end their container.

#include "importer/abstractimporter.h"
#include "io/importerframe.h"
#include "log/log.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// An importer whose import is the guarded run of a body the test chooses.
class GuardedImporter : public AbstractImporter
{
public:
    bool correctFormat() override { return true; }
    void importData() override
    {
        importerframe::guardedRun(this, QStringLiteral("GuardedImporter::importData"), [this] { setFailed(); }, body);
    }
    std::function<void()> body;
};

// An inner importer that throws without the frame, as a careless plug-in would.
class ThrowingImporter : public AbstractImporter
{
public:
    bool correctFormat() override { return true; }
    void importData() override { throw std::runtime_error("the file exploded"); }
};

QStringList errorsSince(unsigned long before)
{
    QStringList texts;
    for (unsigned long i = before; i < OvLog().messageCount(); ++i) {
        const auto e = OvLog().entryAt(i);
        if (e && e->type() == LogEntry::Error) texts << e->message();
    }
    return texts;
}

} // namespace

TEST(ImporterFrame, EveryEndingOfTheBodyGivesExactlyOneFinished)
{
    struct Case
    {
        const char* what;
        bool threaded;
        std::function<void(AbstractImporter*)> body;
        bool failed;
    };
    const Case cases[] = {
        {"returns after finished", false, [](AbstractImporter* i) { emit i->finished(); }, false},
        {"returns without finished", false, [](AbstractImporter*) {}, false},
        {"throws before finished", false, [](AbstractImporter*) { throw std::runtime_error("bad header"); }, true},
        {"throws after finished", false,
         [](AbstractImporter* i) {
             emit i->finished();
             throw std::runtime_error("bad header");
         },
         true},
        {"throws on the pool", true, [](AbstractImporter*) { throw std::runtime_error("bad header"); }, true},
        {"throws something odd", false, [](AbstractImporter*) { throw 42; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSettings().setValue(QStringLiteral("Multithreading/Importers"), c.threaded);
        GuardedImporter importer;
        importer.setFileName(QStringLiteral("/data/run7.csv"));
        importer.body = [&importer, &c] { c.body(&importer); };
        std::atomic<int> finished{0};
        QObject::connect(&importer, &AbstractImporter::finished, [&finished] { ++finished; });
        const unsigned long before = OvLog().messageCount();
        importer.importDataAsync();
        ASSERT_TRUE(ostreltest::waitFor([&] { return finished > 0 && !importer.isRunning(); }, 5000));
        ostreltest::processEvents();
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(importer.failed(), c.failed);
        const QStringList errors = errorsSince(before);
        if (c.failed) {
            ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
            EXPECT_TRUE(errors.first().contains(QLatin1String("/data/run7.csv"))) << errors.first().toStdString();
        } else {
            EXPECT_TRUE(errors.isEmpty());
        }
    }
    QSettings().remove(QStringLiteral("Multithreading/Importers"));
}

TEST(ImporterFrame, AnInnerImporterThatThrowsIsOneErrorAndTheCallerGoesOn)
{
    ThrowingImporter inner;
    inner.setFileName(QStringLiteral("/data/inner.csv"));
    const unsigned long before = OvLog().messageCount();
    EXPECT_FALSE(importerframe::runInner(&inner, QStringLiteral("test")));
    const QStringList errors = errorsSince(before);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QLatin1String("/data/inner.csv")));
    EXPECT_TRUE(errors.first().contains(QLatin1String("the file exploded")));
}

TEST(ImporterFrame, ArchiveNestingCountsPerThreadAndEndsWithItsScope)
{
    {
        const importerframe::NestingScope outer;
        EXPECT_EQ(outer.depth(), 1);
        {
            const importerframe::NestingScope inner;
            EXPECT_EQ(inner.depth(), 2);
        }
        std::atomic<int> elsewhere{0};
        std::thread other([&elsewhere] { elsewhere = importerframe::NestingScope().depth(); });
        other.join();
        EXPECT_EQ(elsewhere, 1);
    }
    EXPECT_EQ(importerframe::NestingScope().depth(), 1);
}

TEST(ImporterFrame, AContainerDeeperThanTheLimitIsRefusedWithOneWarningNamingIt)
{
    // Depths 1 to 3 with a limit of 2: only the third level is refused.
    ASSERT_EQ(importerframe::kMaximumArchiveDepth, 2);
    const importerframe::NestingScope first;
    const importerframe::NestingScope second;
    const unsigned long before = OvLog().messageCount();
    EXPECT_FALSE(first.tooDeep(QStringLiteral("a.zip"), QStringLiteral("origin")));
    EXPECT_FALSE(second.tooDeep(QStringLiteral("b.zip"), QStringLiteral("origin")));
    EXPECT_EQ(OvLog().messageCount(), before);
    const importerframe::NestingScope third;
    EXPECT_TRUE(third.tooDeep(QStringLiteral("c.klb"), QStringLiteral("origin")));
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    const auto entry = OvLog().entryAt(before);
    EXPECT_EQ(entry->type(), LogEntry::Warning);
    EXPECT_EQ(entry->message(),
              QStringLiteral("The archive c.klb lies inside 2 other archives and was not imported: "
                             "archives are extracted at most 2 levels deep."));
    EXPECT_EQ(entry->origin(), QStringLiteral("origin"));
}
