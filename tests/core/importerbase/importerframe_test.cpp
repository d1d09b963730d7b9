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
    GuardedImporter container;
    ThrowingImporter inner;
    inner.setFileName(QStringLiteral("/data/inner.csv"));
    const unsigned long before = OvLog().messageCount();
    EXPECT_FALSE(importerframe::runInner(&container, &inner, QStringLiteral("test")));
    const QStringList errors = errorsSince(before);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QLatin1String("/data/inner.csv")));
    EXPECT_TRUE(errors.first().contains(QLatin1String("the file exploded")));
    // The container names the file it could not import, with the reason the import logged.
    ASSERT_EQ(importerframe::refusedEntries(&container).size(), 1);
    EXPECT_EQ(importerframe::refusedEntries(&container).first(), QStringLiteral("/data/inner.csv (%1)").arg(errors.first()));
}

// A file refused inside an inner container is the outer container's too, once: the inner container is
// not named besides the files it names; an inner file that imports nothing without a word is named
// with that.
TEST(ImporterFrame, RefusalsOfAnInnerContainerBecomeTheOuterOnes)
{
    GuardedImporter outer;
    GuardedImporter inner;
    inner.setFileName(QStringLiteral("/data/outer.zip/inner.zip"));
    inner.body = [&inner] {
        importerframe::noteRefused(&inner, QStringLiteral("/data/outer.zip/inner.zip/bad.csv"), QStringLiteral("damaged"));
    };
    GuardedImporter quiet;
    quiet.setFileName(QStringLiteral("/data/outer.zip/quiet.csv"));
    quiet.body = [] {};
    importerframe::runInner(&outer, &inner, QStringLiteral("test"));
    importerframe::runInner(&outer, &quiet, QStringLiteral("test"));
    // (The test's importers have no meta-object of their own: they are named by their base class.)
    EXPECT_EQ(importerframe::refusedEntries(&outer),
              (QStringList{QStringLiteral("/data/outer.zip/inner.zip/bad.csv (damaged)"),
                           QStringLiteral("/data/outer.zip/quiet.csv (the importer AbstractImporter read nothing)")}));
    EXPECT_TRUE(importerframe::refusedEntries(&quiet).isEmpty());
}

// While a container imports copies, the log names them as the user knows them: a path at or below the
// copy becomes the archive's name and the entry's; a path that only begins like the copy stays.
TEST(ImporterFrame, LogEntriesNameCopiesByTheArchiveAndEntry)
{
    const QString copy = QStringLiteral("/tmp/ostrel4-AbCdEf");
    const struct
    {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"a file below the copy", QStringLiteral("Could not read %1/run/a.csv: bad.").arg(copy),
         QStringLiteral("Could not read /data/run.zip/run/a.csv: bad.")},
        {"the copy itself at the end of a sentence", QStringLiteral("Nothing in %1.").arg(copy),
         QStringLiteral("Nothing in /data/run.zip.")},
        {"twice in one text", QStringLiteral("%1/a.csv overlaps with %1/b.csv").arg(copy),
         QStringLiteral("/data/run.zip/a.csv overlaps with /data/run.zip/b.csv")},
        {"quoted", QStringLiteral("\"%1/a.csv\"").arg(copy), QStringLiteral("\"/data/run.zip/a.csv\"")},
        {"another folder that begins alike", QStringLiteral("%1X/a.csv").arg(copy), QStringLiteral("%1X/a.csv").arg(copy)},
        {"a longer name that begins alike", QStringLiteral("%1.old/a.csv").arg(copy),
         QStringLiteral("%1.old/a.csv").arg(copy)},
        {"no copy named", QStringLiteral("Finished."), QStringLiteral("Finished.")},
    };
    const importerframe::CopyScope scope(copy, QStringLiteral("/data/run.zip"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(importerframe::shownInText(c.text), c.shown);
        const unsigned long before = OvLog().messageCount();
        OvLog().warning(c.text);
        ASSERT_EQ(OvLog().messageCount(), before + 1);
        EXPECT_EQ(OvLog().entryAt(before)->message(), c.shown);
    }
}

// An archive inside an archive is named by the chain; on another thread, whose copies these are not,
// the text stays as it is.
TEST(ImporterFrame, NestedCopiesAreNamedByTheChainOnTheirThreadOnly)
{
    const importerframe::CopyScope outer(QStringLiteral("/tmp/ostrel4-Outer1"), QStringLiteral("/data/outer.zip"));
    const importerframe::CopyScope inner(QStringLiteral("/tmp/ostrel4-Inner1"),
                                         QStringLiteral("/tmp/ostrel4-Outer1/inner.zip"));
    EXPECT_EQ(importerframe::shownInText(QStringLiteral("/tmp/ostrel4-Inner1/a.csv and /tmp/ostrel4-Outer1/b.csv")),
              QStringLiteral("/data/outer.zip/inner.zip/a.csv and /data/outer.zip/b.csv"));
    QString elsewhere;
    std::thread other([&elsewhere] { elsewhere = importerframe::shownInText(QStringLiteral("/tmp/ostrel4-Inner1/a.csv")); });
    other.join();
    EXPECT_EQ(elsewhere, QStringLiteral("/tmp/ostrel4-Inner1/a.csv"));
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
