/*
 * Tests how InstrumentImport carries an import from the parsing to its end, with the parsing
 * replaced by a function of the test. runWith writes a small text file, gives the function to a
 * ScriptedImporter and calls importData directly; that passes the function on to
 * InstrumentImport::run. Signals, log entries and the failed state come back as an ImportRun, and
 * the session shows what was handed over. A failure in the parsing must leave the session empty,
 * while one in the post-steps must leave the import standing. In both cases exactly one finished
 * signal is expected.
 */
#include "importertestutil.h"
#include "io/importfailure.h"
#include "io/instrumentimport.h"

#include <new>
#include <stdexcept>

namespace {

// An importer of "time,a" text files whose parsing the test replaces.
class ScriptedImporter : public AbstractImporter
{
public:
    // Returns the number of rows read, and reports a failure by throwing.
    std::function<int(InstrumentImport&)> parse;
    InstrumentImport::PostSteps postSteps;
    // The identity leaves out what the run supplies itself: the origin text and the failure marking.
    bool bareIdentity = false;

    ScriptedImporter() : AbstractImporter(QStringLiteral("Scripted")) {}
    bool correctFormat() override { return true; }

    void importData() override
    {
        InstrumentImport::Identity id;
        // The class name in this text is the origin the tests below expect on the entries of a
        // failure.
        id.importSignature = QStringLiteral("void ScriptedImporter::importData()");
        id.defaultMachineName = QStringLiteral("Scripted");
        id.taskTitle = QStringLiteral("Scripted Importer");
        id.instrumentText = QStringLiteral("Scripted");
        id.loadFailureText = QStringLiteral("Scripted load failed for %1");
        id.finishingMessage = QStringLiteral("Finished");
        id.markFailed = [this] { setFailed(); };
        if (bareIdentity) {
            // The default name differs from the instrument text here, so the origin in the log
            // shows which of the two was used.
            id.defaultMachineName = QStringLiteral("Scripted default");
            id.instrumentText.clear();
            id.markFailed = nullptr;
        }
        // The object lives for this one call, so no state passes from one import to the next.
        InstrumentImport(this, id).run(parse, postSteps);
    }
};

// Reads "t,a" rows from line 1 into one channel "a".
int readTwoColumns(InstrumentImport& r)
{
    ImportTable& table = r.table();
    table.addChannel(QStringLiteral("a"));
    // There is one place more than the rows allowed below, because the header line holds no data.
    table.allocate(r.reader().lineCount());
    ImportTable::RowLayout layout;
    layout.firstLine = 1;
    layout.maxRows = r.reader().lineCount() - 1;
    layout.valueColumns = {1};
    // With this offset the row "1,2" becomes the time 1600000001 and the value 2.
    layout.timeOffset = 1.6e9;
    return table.readRows(r.reader(), layout, r.fileName());
}

} // namespace

class InstrumentImportTest : public ImporterTest
{
protected:
    ImportRun runWith(const std::function<int(InstrumentImport&)>& parse, const QByteArray& text = "t,a\n1,2\n",
                      const InstrumentImport::PostSteps& postSteps = {})
    {
        // The folder is deleted on return. That is late enough, because the import is over by then
        // and the result holds no reference to the file.
        QTemporaryDir dir;
        const QString file = dir.filePath("s.csv");
        EXPECT_TRUE(writeBytes(file, text));
        ScriptedImporter importer;
        importer.parse = parse;
        importer.postSteps = postSteps;
        importer.bareIdentity = m_bareIdentity;
        importer.setFileName(file);
        ImportRun run;
        QObject::connect(&importer, &AbstractImporter::finished, [&run] { ++run.finished; });
        QObject::connect(&importer, &AbstractImporter::progress, [&run](double p) { run.progress << p; });
        QObject::connect(&importer, &AbstractImporter::message, [&run](const QString& m) { run.messages << m; });
        const unsigned long before = OvLog().messageCount();
        // A direct call returns when the import has ended, so no waiting is needed, unlike in
        // ImporterTest::import. The task signal is not connected, so the list of tasks stays
        // empty.
        importer.importData();
        for (unsigned long i = before; i < OvLog().messageCount(); ++i)
            run.log << OvLog().entryAt(i);
        run.failed = importer.failed();
        return run;
    }

    bool m_bareIdentity = false;
};

TEST_F(InstrumentImportTest, TheLoadedEntryNamesTheInstrumentTextOrElseTheDefaultMachine)
{
    // The instrument text given, then left out (the default machine name stands for it).
    const std::pair<bool, const char*> cases[] = {{false, "Scripted import module"},
                                                  {true, "Scripted default import module"}};
    for (const auto& [bare, origin] : cases) {
        SCOPED_TRACE(origin);
        // A new session for each round, so that the channel "a" of the first is gone before the
        // second brings its own.
        SetUp();
        m_bareIdentity = bare;
        const ImportRun run = runWith(readTwoColumns);
        EXPECT_FALSE(run.failed);
        EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
        QStringList loaded;
        for (const auto& e : run.log)
            if (e->type() == LogEntry::Info && e->message().startsWith(QStringLiteral("Loaded ")))
                loaded << e->origin();
        // Comparing the whole list also fails when the entry is missing or written twice.
        EXPECT_EQ(loaded, QStringList{QString::fromLatin1(origin)});
    }
}

TEST_F(InstrumentImportTest, WithoutItsOwnFailureMarkingARefusedImportStillEndsFailed)
{
    // Must be set before runWith, which copies it into the importer. The next test gets a new
    // fixture object, where it is false again.
    m_bareIdentity = true;
    // A parse that throws, a file with no data row, and a file that cannot be read.
    const ImportRun thrown = runWith([](InstrumentImport&) -> int { throw std::runtime_error("parser gave up"); });
    // The only line after the header is empty, so the parse finishes without an exception but has
    // no row to count.
    const ImportRun empty = runWith(readTwoColumns, "t,a\n\n");
    for (const ImportRun* run : {&thrown, &empty}) {
        EXPECT_TRUE(run->failed);
        EXPECT_EQ(run->finished, 1);
        EXPECT_EQ(run->problems().size(), 1);
    }

    // runWith cannot serve here, since it first writes the file it imports. This importer is built
    // by hand on a path that cannot be reached.
    ScriptedImporter unreadable;
    unreadable.bareIdentity = true;
    unreadable.parse = readTwoColumns;
    unreadable.setFileName(ostreltest::unreachablePath(QStringLiteral("folder/s.csv")));
    int finished = 0;
    QObject::connect(&unreadable, &AbstractImporter::finished, [&finished] { ++finished; });
    unreadable.importData();
    EXPECT_TRUE(unreadable.failed());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(inputNames().isEmpty());
}

TEST_F(InstrumentImportTest, AnyExceptionInsideTheImportEndsItWithOneFinished)
{
    // The last of the three throws a plain number, which a handler for std::exception does not
    // catch.
    const std::function<void()> throwers[] = {
        [] { throw std::runtime_error("parser gave up"); },
        [] { throw std::bad_alloc(); },
        [] { throw 42; },
    };
    for (const auto& thrower : throwers) {
        const ImportRun run = runWith([&](InstrumentImport& r) {
            // The table is filled before the exception comes, so the checks below show that rows
            // already read do not reach the session.
            readTwoColumns(r);
            thrower();
            return 1;
        });
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        // A failed import must still bring the progress to its end, or a progress display would
        // stay open.
        EXPECT_EQ(run.progress.last(), 100.0);
        EXPECT_EQ(run.messages.last(), QStringLiteral("A problem occurred. Check messages."));
        // The session is not renewed between rounds; each one has to leave it empty for the checks
        // of the next.
        ASSERT_EQ(run.problems().size(), 1);
        for (const auto& e : run.log) {
            if (e->type() == LogEntry::Error) {
                EXPECT_EQ(e->origin(), QStringLiteral("ScriptedImporter"));
            }
        }
        EXPECT_TRUE(inputNames().isEmpty());
        EXPECT_TRUE(data()->importedMassSpecFiles().isEmpty());
    }
    // The text of the exception must reach the user at the end of the logged message.
    EXPECT_TRUE(runWith([](InstrumentImport&) -> int { throw std::runtime_error("parser gave up"); })
                    .problems()
                    .first()
                    .endsWith(QStringLiteral(": parser gave up")));
}

// A failure thrown without an origin (the shared table reader's, say) is named as the importer's, as
// its other failures are, not after the helper that catches it.
TEST_F(InstrumentImportTest, AFailureThatNamesNoOriginIsTheImportersOwn)
{
    for (const ImportFailure::Level level : {ImportFailure::Error, ImportFailure::Warning}) {
        SCOPED_TRACE(int(level));
        const ImportRun run = runWith([level](InstrumentImport&) -> int {
            throw ImportFailure(level, QStringLiteral("line 6 has 5 fields, more than the 3 columns of its header"));
        });
        EXPECT_TRUE(run.failed);
        // The entries are counted because the loop would otherwise pass when no entry had the
        // expected text.
        int named = 0;
        for (const auto& e : run.log)
            if (e->message().startsWith(QStringLiteral("line 6 has 5 fields"))) {
                EXPECT_EQ(e->origin(), QStringLiteral("ScriptedImporter"));
                ++named;
            }
        EXPECT_EQ(named, 1);
    }
}

TEST_F(InstrumentImportTest, FailureWithATaskMessageShowsItBeforeTheLastProgress)
{
    const ImportRun run = runWith([](InstrumentImport&) -> int {
        // The third argument is the origin and the fourth the message to show. With an origin
        // given, the log entry must keep "here" instead of taking the importer's name.
        throw ImportFailure(ImportFailure::Warning, QStringLiteral("implausible"), QStringLiteral("here"),
                            QStringLiteral("A problem occurred. Check messages."));
    });
    EXPECT_EQ(run.messages, (QStringList{"Reading file headers...", "A problem occurred. Check messages."}));
    // These are the whole lists, so no later step may report anything between the header stage at
    // 10 and the end at 100.
    EXPECT_EQ(run.progress, (QList<double>{10, 100}));
    ASSERT_EQ(run.problems(), QStringList{"implausible"});
    EXPECT_EQ(run.log.first()->origin(), QStringLiteral("here"));
}

TEST_F(InstrumentImportTest, NoRowReadIsRefusedBeforeTheTrailingPoint)
{
    // The closing point lies one millisecond after the last row, so without a row there is no time
    // to build it from.
    const ImportRun run = runWith(readTwoColumns, "t,a\n\n");
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.problems().size(), 1);
    EXPECT_TRUE(run.problems().first().contains(QStringLiteral("could not find any lines of data")));
    EXPECT_TRUE(inputNames().isEmpty());
}

TEST_F(InstrumentImportTest, ChannelsThatDoNotFitTheirVectorsAreNotHandedOver)
{
    const ImportRun run = runWith([](InstrumentImport& r) {
        readTwoColumns(r);
        // The second channel is added after the table was allocated and read for one, so there are
        // two channels but vectors for one. The returned 1 gets the run past the check for missing
        // rows.
        r.table().addChannel(QStringLiteral("a"));
        return 1;
    });
    EXPECT_EQ(run.finished, 1);
    ASSERT_EQ(run.problems().size(), 1);
    EXPECT_TRUE(run.problems().first().contains(QStringLiteral("its channels do not fit its data")));
    EXPECT_TRUE(inputNames().isEmpty());
}

TEST_F(InstrumentImportTest, RowsNotReadLeaveNoZeroTimes)
{
    // Room for five rows, two read: the vectors end one millisecond after the second row.
    const ImportRun run = runWith(readTwoColumns, "t,a\n1,2\n2,3\n\n\n\n");
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    const std::vector<double> t = times("a");
    // Two rows and the closing point remain. Places left unused would otherwise stand as time
    // zero, which is the start of 1970.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_DOUBLE_EQ(t[1], 1.6e9 + 2);
    // The last row has the time 2, and the closing point adds 0.001 to it.
    EXPECT_DOUBLE_EQ(t[2], 1.6e9 + 2.001);
    // The record of the file counts the closing point too, so it agrees with the length of the
    // channel.
    EXPECT_EQ(data()->importedMassSpecFiles().first()->numberOfDataPoints(), 3);
    EXPECT_EQ(data()->samplesMetaDataList().first()->sampleName(), QString());
}

TEST_F(InstrumentImportTest, AFailingPostStepLeavesAnImportThatSucceeded)
{
    // The channels are in the session when the post-steps run: failed() must say so.
    const std::function<void()> throwers[] = {
        [] { throw std::runtime_error("no such channel"); },
        [] { throw 7; },
    };
    for (const auto& thrower : throwers) {
        // Here each round does leave a channel, a file record and a sample, so the session is
        // renewed to keep the counts below at one.
        SetUp();
        const ImportRun run = runWith(readTwoColumns, "t,a\n1,2\n2,3\n", [&](InstrumentImport&) { thrower(); });
        EXPECT_EQ(run.finished, 1);
        EXPECT_FALSE(run.failed);
        // The closing message is the one of a good import; the trouble shows in the single warning
        // alone.
        EXPECT_EQ(run.messages.last(), QStringLiteral("Finished"));
        EXPECT_EQ(inputNames(), QStringList{"a"});
        EXPECT_EQ(data()->importedMassSpecFiles().size(), 1);
        EXPECT_EQ(data()->samplesMetaDataList().size(), 1);
        ASSERT_EQ(run.logOf(LogEntry::Warning).size(), 1);
        EXPECT_TRUE(run.logOf(LogEntry::Warning).first().contains(QStringLiteral("was loaded, but a step after "
                                                                                 "loading failed")));
        EXPECT_TRUE(run.logOf(LogEntry::Error).isEmpty());
    }
}

// Built on ImporterTest because it runs a real plug-in through import, which waits for a run on
// another thread. The setting is among those SetUp removes, so later tests do not inherit it.
TEST_F(ImporterTest, ImportOnThePoolEndsWithOneFinishedToo)
{
    set("Multithreading/Importers", true);
    const ImportRun run = import("NuPlasma2Importer", fixture("nuplasma2/older_layout.csv"));
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.progress.last(), 100.0);
    EXPECT_EQ(inputNames(), (QStringList{"m238", "m238.5", "m232.04"}));
    EXPECT_EQ(channel("m238")->units(), QStringLiteral("V"));
}
