// Importers written as Python scripts: listed by the plug-in manager, asked for their files, run on the
// calling thread and on the pool with one finished() each, and ended cleanly whatever the script does.

#include "importerfixture.h"

#include "io/importbatch.h"
#include "io/importerframe.h"
#include "python/ostrelpython.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const char kHeader[] = "#/ Type: Importer\n#/ Name: %1\n#/ Description: a test importer\n#/ Version: 1.0\n";

// Reads "<name> <count>" lines and records one file; ends with importer.finished() unless told not to.
const char kCounts[] = "import datetime\n"
                       "def accepted_files():\n"
                       "    return '.cnt;.cnt2'\n"
                       "def correct_format():\n"
                       "    return importer.fileName.endswith('.cnt')\n"
                       "def import_data():\n"
                       "    importer.task('counting')\n"
                       "    lines = open(importer.fileName).read().split()\n"
                       "    start = datetime.datetime(2021, 5, 4, 10, 0, 0)\n"
                       "    end = datetime.datetime(2021, 5, 4, 10, 1, 0)\n"
                       "    importer.addImportedMassSpecFile(start, end, importer.fileName, datetime.datetime.now(),\n"
                       "                                     len(lines), lines, 'PyMachine')\n"
                       "    importer.progress(50)\n"
                       "    %1\n";

} // namespace

class PythonImporterTest : public ImporterFixture
{
protected:
    void SetUp() override
    {
        ImporterFixture::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        set("PythonEnabled", true);
        set("Paths/ImportersPath", m_folder.path());
        QSettings().remove(QStringLiteral("PythonImporters"));
        OvPy().setThreaded(false);
        OvPy().clearError();
        m_data = m_folder.filePath(QStringLiteral("sample.cnt"));
        ASSERT_TRUE(writeBytes(m_data, "Cu63 Zn66 Pb208\n"));
    }
    void TearDown() override { ostreltest::waitFor([] { return !OvPy().isEvaluating(); }, 5000); }

    // Writes a script into the folder and rescans.
    void script(const QString& name, const QString& body)
    {
        ASSERT_TRUE(writeBytes(m_folder.filePath(name + QStringLiteral(".py")),
                               QString::fromLatin1(kHeader).arg(name).toUtf8() + body.toUtf8()));
        Plugins().findPlugins();
        ASSERT_TRUE(Plugins().importerMetaData().contains(name)) << name.toStdString();
    }

    QTemporaryDir m_folder;
    QString m_data;
};

TEST_F(PythonImporterTest, AScriptIsListedAcceptsItsFilesAndImportsThreadedAndNot)
{
    script(QStringLiteral("Counts"), QString::fromLatin1(kCounts).arg(QStringLiteral("importer.finished()")));
    EXPECT_FALSE(Plugins().importerMetaData().contains(QStringLiteral("PythonImporter")));
    const QString patterns = Plugins().getListOfImportFileTypes();
    EXPECT_TRUE(patterns.split(' ').contains(QStringLiteral("*.cnt"))) << patterns.toStdString();
    EXPECT_TRUE(patterns.split(' ').contains(QStringLiteral("*.cnt2"))) << patterns.toStdString();
    EXPECT_TRUE(importer(QStringLiteral("Counts"), m_data)->correctFormat());
    EXPECT_FALSE(importer(QStringLiteral("Counts"), m_folder.filePath(QStringLiteral("x.txt")))->correctFormat());

    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        set("Multithreading/Importers", threaded);
        const ImportRun run = import(QStringLiteral("Counts"), m_data);
        EXPECT_EQ(run.finished, 1);
        EXPECT_FALSE(run.failed);
        EXPECT_EQ(run.tasks, (QStringList{QStringLiteral("Counts"), QStringLiteral("counting")}));
        EXPECT_EQ(run.messages, QStringList{QStringLiteral("Starting...")});
        EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
        const auto files = data()->importedMassSpecFiles();
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files.first()->machineName(), QStringLiteral("PyMachine"));
        EXPECT_EQ(files.first()->listOfIsotopes(),
                  (QList<QString>{QStringLiteral("Cu63"), QStringLiteral("Zn66"), QStringLiteral("Pb208")}));
        EXPECT_EQ(files.first()->fileName(), m_data);
        EXPECT_FALSE(OvPy().isThreaded());
    }
}

TEST_F(PythonImporterTest, EveryWayAScriptEndsGivesOneFinished)
{
    struct Case
    {
        const char* name;
        QString body;
        bool threaded;
        bool failed;
        const char* problem; // a text of the one problem, or empty for none
        const char* lastMessage;
    };
    const QString counts = QString::fromLatin1(kCounts);
    const Case cases[] = {
        {"NoFinish", counts.arg(QStringLiteral("pass")), false, false, "", "Finished"},
        {"NoFinishPool", counts.arg(QStringLiteral("pass")), true, false, "", "Finished"},
        {"Twice", counts.arg(QStringLiteral("importer.finished(); importer.finished()")), false, false, "", "Starting..."},
        {"TwicePool", counts.arg(QStringLiteral("importer.finished(); importer.finished()")), true, false, "",
         "Starting..."},
        {"Raises", counts.arg(QStringLiteral("raise ValueError('bad counts')")), false, true,
         "raised an error while importing", "Finished"},
        {"RaisesPool", counts.arg(QStringLiteral("raise ValueError('bad counts')")), true, true,
         "raised an error while importing", "Finished"},
        {"TopLevelRaises", QStringLiteral("raise RuntimeError('at the top')\ndef import_data():\n    pass\n"), false,
         true, "could not evaluate its script", "Starting..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(QString::fromLatin1(c.name), c.body);
        set("Multithreading/Importers", c.threaded);
        const ImportRun run = import(QString::fromLatin1(c.name), m_data, false);
        ostreltest::processEvents();
        EXPECT_EQ(run.finished, 1);
        EXPECT_EQ(run.failed, c.failed);
        EXPECT_EQ(run.messages.last(), QString::fromLatin1(c.lastMessage));
        const QStringList ours = run.problems().filter(QStringLiteral("The Python importer"));
        if (*c.problem) {
            ASSERT_EQ(ours.size(), 1) << run.problems().join('\n').toStdString();
            EXPECT_TRUE(ours.first().contains(QLatin1String(c.problem))) << ours.first().toStdString();
            EXPECT_TRUE(ours.first().contains(m_data));
        } else {
            EXPECT_TRUE(ours.isEmpty()) << ours.join('\n').toStdString();
        }
    }
    // A script that cannot be evaluated reads no file type and accepts no file.
    EXPECT_TRUE(importer(QStringLiteral("TopLevelRaises"), m_data)->acceptedFileExtensions().isEmpty());
    EXPECT_FALSE(importer(QStringLiteral("TopLevelRaises"), m_data)->correctFormat());
}

TEST_F(PythonImporterTest, AnOldPythonErrorDoesNotDisableTheImporters)
{
    script(QStringLiteral("Counts"), QString::fromLatin1(kCounts).arg(QStringLiteral("importer.finished()")));
    OvPy().evalString(QStringLiteral("raise RuntimeError('somebody else')"), OstrelPyObject(), 257);
    ASSERT_TRUE(OvPy().hasError());
    EXPECT_TRUE(importer(QStringLiteral("Counts"), m_data)->correctFormat());
    EXPECT_EQ(importer(QStringLiteral("Counts"))->acceptedFileExtensions(), QStringLiteral(".cnt;.cnt2"));
    const ImportRun run = import(QStringLiteral("Counts"), m_data);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(data()->importedMassSpecFiles().size(), 1);
}

TEST_F(PythonImporterTest, AScriptThatNeverEndsIsStoppedWithAnError)
{
    script(QStringLiteral("Forever"), QStringLiteral("def import_data():\n    while True:\n        pass\n"));
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded);
        set("Multithreading/Importers", threaded);
        std::unique_ptr<AbstractImporter> imp = importer(QStringLiteral("Forever"), m_data);
        ASSERT_TRUE(imp->setProperty("timeoutMs", 500));
        int finished = 0;
        QObject::connect(imp.get(), &AbstractImporter::finished, [&finished] { ++finished; });
        const unsigned long before = OvLog().messageCount();
        imp->importDataAsync();
        ASSERT_TRUE(ostreltest::waitFor([&] { return finished > 0 && !imp->isRunning(); }, 15000));
        ostreltest::processEvents();
        EXPECT_EQ(finished, 1);
        EXPECT_TRUE(imp->failed());
        QStringList errors;
        for (unsigned long i = before; i < OvLog().messageCount(); ++i)
            if (OvLog().entryAt(i)->type() == LogEntry::Error) errors << OvLog().entryAt(i)->message();
        ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors.first().contains(QLatin1String("did not end its import"))) << errors.first().toStdString();
        EXPECT_FALSE(OvPy().isThreaded());
    }
}

TEST_F(PythonImporterTest, ARunOnTheApplicationThreadWaitsForTheInterpretersThreadWithOneFinished)
{
    // Multithreaded imports driven on the application thread (a template step, a folder importer run
    // there): import_data runs on the interpreter's thread while the run waits in a local event loop.
    set("Multithreading/Importers", true);
    const QString counts = QString::fromLatin1(kCounts);
    struct Case
    {
        const char* name;
        QString body;
        bool failed;
        int files;
    };
    const Case cases[] = {
        {"DirectFinish", counts.arg(QStringLiteral("importer.finished()")), false, 1},
        {"DirectNoFinish", counts.arg(QStringLiteral("pass")), false, 1},
        {"DirectTwice", counts.arg(QStringLiteral("importer.finished(); importer.finished()")), false, 1},
        {"DirectRaises", QStringLiteral("def import_data():\n    raise ValueError('bad')\n"), true, 0},
        {"DirectForever", QStringLiteral("def import_data():\n    while True:\n        pass\n"), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        script(QString::fromLatin1(c.name), c.body);
        std::unique_ptr<AbstractImporter> imp = importer(QString::fromLatin1(c.name), m_data);
        imp->setProperty("timeoutMs", 500);
        int finished = 0;
        QObject::connect(imp.get(), &AbstractImporter::finished, [&finished] { ++finished; });
        imp->importData();
        ostreltest::processEvents();
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(imp->failed(), c.failed);
        EXPECT_EQ(data()->importedMassSpecFiles().size(), c.files);
        EXPECT_FALSE(OvPy().isThreaded());
        ASSERT_TRUE(ostreltest::waitFor([] { return !OvPy().isEvaluating(); }, 5000));
    }
}

namespace {

// The log entries added while it lives.
class LogWatch
{
public:
    LogWatch()
        : m_before(OvLog().messageCount())
    {
    }
    QStringList problems() const
    {
        QStringList texts;
        for (unsigned long i = m_before; i < OvLog().messageCount(); ++i) {
            const auto entry = OvLog().entryAt(i);
            if (entry->type() == LogEntry::Warning || entry->type() == LogEntry::Error)
                texts << entry->message();
        }
        return texts;
    }

private:
    unsigned long m_before;
};

// A script whose three functions behave well ("*.bad" files are its own) but for the one given.
QString scriptWith(const QString& function, const QString& body)
{
    QString accepted = QStringLiteral("    return '.bad'\n");
    QString format = QStringLiteral("    return importer.fileName.endswith('.bad')\n");
    QString import = QStringLiteral("    importer.finished()\n");
    (function == QLatin1String("accepted_files") ? accepted
     : function == QLatin1String("correct_format") ? format
                                                   : import) = body;
    return QStringLiteral("import time\ndef accepted_files():\n%1def correct_format():\n%2def import_data():\n%3")
        .arg(accepted, format, import);
}

} // namespace

TEST_F(PythonImporterTest, ScriptsThatMisbehaveAreEndedInTimeNamedAndLaterImportsWork)
{
    // Limits of 0.3 s; a script that does not stop is given one second more before it is left out.
    set("PythonImporters/FormatTimeLimit_s", 0.3);
    set("PythonImporters/ImportTimeLimit_s", 0.3);
    // Named to come after the others: every later import asks them first.
    script(QStringLiteral("TheCounts"), QString::fromLatin1(kCounts).arg(QStringLiteral("importer.finished()")));
    const QString badFile = m_folder.filePath(QStringLiteral("sample.bad"));
    ASSERT_TRUE(writeBytes(badFile, "anything\n"));

    const QString loop = QStringLiteral("    while True:\n        pass\n");
    const QString sleep = QStringLiteral("    time.sleep(60)\n");
    const QString raise = QStringLiteral("    raise ValueError('broken')\n");
    // Catches the request to stop and goes on (for five seconds, so that it does not spin for ever
    // beside the other tests).
    const QString never = QStringLiteral("    end = time.time() + 5\n    while time.time() < end:\n        try:\n"
                                         "            while time.time() < end:\n                pass\n"
                                         "        except KeyboardInterrupt:\n            pass\n");
    // Notes every error and goes on: the stop is no Exception, so it still ends the script.
    const QString careless = QStringLiteral("    while True:\n        try:\n            sum(range(1000))\n"
                                            "        except Exception:\n            pass\n");
    struct Case
    {
        const char* name;
        const char* function;
        QString body;
        const char* problem; // a text of the problem logged
        bool leftOut;        // left out for the rest of the run
    };
    const Case cases[] = {
        {"FormatLoops", "correct_format", loop, "did not answer correct_format() within 0.3 s and was stopped; it is left out for the rest of this run "
         "(the time limit is the setting \"PythonImporters/FormatTimeLimit_s\")", true},
        {"FormatSleeps", "correct_format", sleep, "it is left out for the rest of this run", true},
        {"FormatRaises", "correct_format", raise, "broken", false},
        {"FormatNeverReturns", "correct_format", never, "it is left out for the rest of this run", true},
        {"FormatBadShape", "correct_format", QStringLiteral("    return 'yes'\n"),
         "correct_format() returned a text, not True or False", false},
        {"FilesLoop", "accepted_files", loop, "did not answer accepted_files() within 0.3 s and was stopped; it is left out", true},
        {"FilesSleep", "accepted_files", sleep, "it is left out for the rest of this run", true},
        {"FilesRaise", "accepted_files", raise, "broken", false},
        {"FilesNeverReturn", "accepted_files", never, "it is left out for the rest of this run", true},
        {"FilesBadShape", "accepted_files", QStringLiteral("    return [1, 2]\n"),
         "accepted_files() returned a list, not a text of file endings", false},
        {"ImportLoops", "import_data", loop,
         "within 0.3 s and was stopped (the time limit is the setting \"PythonImporters/ImportTimeLimit_s\")", false},
        {"ImportLoopsCatchingException", "import_data", careless,
         "within 0.3 s and was stopped (the time limit is the setting \"PythonImporters/ImportTimeLimit_s\")", false},
        {"ImportSleeps", "import_data", sleep, "it is left out for the rest of this run", true},
        {"ImportRaises", "import_data", raise, "raised an error while importing", false},
        {"ImportNeverReturns", "import_data", never, "it is left out for the rest of this run", true},
        {"ImportBadShape", "import_data", QStringLiteral("    importer.progress('half')\n"),
         "raised an error while importing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString function = QString::fromLatin1(c.function);
        script(name, scriptWith(function, c.body));
        const QString path = m_folder.filePath(name + QStringLiteral(".py"));

        // The window's thread goes on meanwhile: its timer keeps firing.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(20);
        const LogWatch watch;
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<AbstractImporter> imp = importer(name, badFile);
        bool failed = false;
        if (function == QLatin1String("correct_format")) {
            EXPECT_FALSE(imp->correctFormat());
        } else if (function == QLatin1String("accepted_files")) {
            EXPECT_TRUE(imp->acceptedFileExtensions().isEmpty());
        } else {
            ASSERT_TRUE(imp->correctFormat());
            int finished = 0;
            QObject::connect(imp.get(), &AbstractImporter::finished, [&finished] { ++finished; });
            imp->importData();
            EXPECT_EQ(finished, 1);
            failed = imp->failed();
            EXPECT_TRUE(failed);
        }
        const qint64 took = clock.elapsed();
        timer.stop();
        // The limit and the second of grace, with room for a slow machine.
        EXPECT_LT(took, 4000);
        if (took > 300) { EXPECT_GT(ticks, 0) << "the application's thread stood still for " << took << " ms"; }

        // One problem naming the script.
        const QStringList problems = watch.problems().filter(QLatin1String(c.problem));
        ASSERT_EQ(problems.size(), 1) << watch.problems().join('\n').toStdString();
        EXPECT_TRUE(problems.first().contains(path)) << problems.first().toStdString();

        // A script left out is asked nothing more: its well-behaved functions would answer ".bad" and
        // True, and its misbehaving one would log again.
        if (c.leftOut) {
            const LogWatch again;
            std::unique_ptr<AbstractImporter> next = importer(name, badFile);
            EXPECT_FALSE(next->correctFormat());
            EXPECT_TRUE(next->acceptedFileExtensions().isEmpty());
            EXPECT_TRUE(again.problems().isEmpty()) << again.problems().join('\n').toStdString();
        }

        // Later imports work: the file of another importer is still found and imported.
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        importerframe::ImporterPtr taken = importerframe::acceptingImporter(m_data, Plugins().importerMetaData().keys());
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->property("task_title").toString(), QStringLiteral("TheCounts"));
        EXPECT_TRUE(importerframe::runInner(nullptr, taken.get(), QStringLiteral("test")));
        EXPECT_EQ(data()->importedMassSpecFiles().size(), 1);
    }
}

TEST_F(PythonImporterTest, AScriptThatDoesNotCompileIsNamedOnceAtTheScanAndNeverAsked)
{
    script(QStringLiteral("Counts"), QString::fromLatin1(kCounts).arg(QStringLiteral("importer.finished()")));
    const QString broken = m_folder.filePath(QStringLiteral("broken.py"));
    ASSERT_TRUE(writeBytes(broken, QString::fromLatin1(kHeader).arg(QStringLiteral("Broken")).toUtf8() +
                                       "def import_data(:\n    pass\n"));
    LogWatch scan;
    Plugins().findPlugins();
    EXPECT_FALSE(Plugins().importerMetaData().contains(QStringLiteral("Broken")));
    EXPECT_TRUE(Plugins().importerMetaData().contains(QStringLiteral("Counts")));
    const QStringList named = scan.problems().filter(broken);
    ASSERT_EQ(named.size(), 1) << scan.problems().join('\n').toStdString();
    // The header takes four lines: the fault is on the fifth.
    EXPECT_TRUE(named.first().contains(QLatin1String("does not compile (line 5:"))) << named.first().toStdString();

    // Imports of other files say nothing more of it.
    LogWatch imports;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        importerframe::ImporterPtr taken = importerframe::acceptingImporter(m_data, Plugins().importerMetaData().keys());
        ASSERT_TRUE(taken);
        EXPECT_TRUE(importerframe::runInner(nullptr, taken.get(), QStringLiteral("test")));
    }
    EXPECT_TRUE(imports.problems().filter(broken).isEmpty()) << imports.problems().join('\n').toStdString();
    EXPECT_TRUE(imports.problems().filter(QStringLiteral("SyntaxError")).isEmpty());
}

TEST_F(PythonImporterTest, TheShippedTemplateImportsAFileAndAFolderAsShipped)
{
    // A new importer made from the template as the "New Plugin" dialog makes it: the placeholders of
    // the header filled, the rest as shipped.
    QByteArray text = fileBytes(ostreltest::sourceDir() + QStringLiteral("/src/ui-common/pythontemplates/PythonImporter.py"));
    ASSERT_FALSE(text.isEmpty());
    text.replace("[_name_]", "Template Importer").replace("[_description_]", "made from the template").replace("[_authors_]", "A. B.");
    ASSERT_TRUE(writeBytes(m_folder.filePath(QStringLiteral("Template Importer.py")), text));
    Plugins().findPlugins();
    ASSERT_TRUE(Plugins().importerMetaData().contains(QStringLiteral("Template Importer")));
    EXPECT_TRUE(Plugins().getListOfImportFileTypes().split(' ').contains(QStringLiteral("*.csv")));

    QTemporaryDir runs;
    const QString first = runs.filePath(QStringLiteral("run1.csv"));
    const QString second = runs.filePath(QStringLiteral("run2.csv"));
    ASSERT_TRUE(writeBytes(first, "# Started: 2024-05-02 14:30:00\r\nTime [s],Ca43,Sr88\r\n0.0,1200,340\r\n0.5,1250,352\r\n"
                                  "1.0,1300,360\r\n"));
    ASSERT_TRUE(writeBytes(second, "# Started: 2024-05-02 14:31:00\nTime [s],Ca43,Sr88\n0.0,900,300\n2.0,950,310\n"));
    // A text file of another kind in the folder is left alone.
    ASSERT_TRUE(writeBytes(runs.filePath(QStringLiteral("notes.csv")), "a,b\n1,2\n"));
    const double start = localSeconds(2024, 5, 2, 14, 30, 0);

    const ImportRun one = import(QStringLiteral("Template Importer"), first);
    EXPECT_FALSE(one.failed);
    EXPECT_TRUE(one.problems().isEmpty()) << one.problems().join('\n').toStdString();
    EXPECT_EQ(inputNames(), (QStringList{QStringLiteral("Ca43"), QStringLiteral("Sr88")}));
    EXPECT_EQ(times(QStringLiteral("Ca43")), (std::vector<double>{start, start + 0.5, start + 1.0}));
    EXPECT_EQ(values(QStringLiteral("Sr88")), (std::vector<double>{340, 352, 360}));
    EXPECT_EQ(onlyFile()->listOfIsotopes(), (QList<QString>{QStringLiteral("Ca43"), QStringLiteral("Sr88")}));

    // The folder: both runs, joined in time order into the same channels; the other text is refused.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    const ImportRun folder = import(QStringLiteral("FolderImporter"), runs.path());
    EXPECT_FALSE(folder.failed);
    EXPECT_EQ(data()->importedMassSpecFiles().size(), 2);
    EXPECT_EQ(times(QStringLiteral("Ca43")),
              (std::vector<double>{start, start + 0.5, start + 1.0, start + 60.0, start + 62.0}));
    EXPECT_EQ(values(QStringLiteral("Ca43")), (std::vector<double>{1200, 1250, 1300, 900, 950}));

    // Quoted names (one holding a comma) are one column each.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    QTemporaryDir quotedFolder;
    const QString quoted = quotedFolder.filePath(QStringLiteral("quoted.csv"));
    ASSERT_TRUE(writeBytes(quoted, "# Started: 2024-05-02 14:30:00\n\"Time [s]\",\"Ca43, raw\",Sr88\n0.0,1,2\n1.0,3,4\n"));
    const ImportRun named = import(QStringLiteral("Template Importer"), quoted);
    EXPECT_FALSE(named.failed) << named.problems().join('\n').toStdString();
    EXPECT_EQ(inputNames(), (QStringList{QStringLiteral("Ca43, raw"), QStringLiteral("Sr88")}));
    EXPECT_EQ(values(QStringLiteral("Sr88")), (std::vector<double>{2, 4}));
}

// The shipped template handed a file whose times go back (0, 1, 0.5 s) or hold a NaN: the import fails
// naming the row (the index of the time in the array it hands over), as the compiled readers refuse the
// same rows, and the session gains no channel.
TEST_F(PythonImporterTest, TheShippedTemplateRefusesTimesThatGoBackOrAreNoNumbers)
{
    QByteArray text = fileBytes(ostreltest::sourceDir() + QStringLiteral("/src/ui-common/pythontemplates/PythonImporter.py"));
    ASSERT_FALSE(text.isEmpty());
    text.replace("[_name_]", "Template Importer").replace("[_description_]", "made from the template").replace("[_authors_]", "A. B.");
    ASSERT_TRUE(writeBytes(m_folder.filePath(QStringLiteral("Template Importer.py")), text));
    Plugins().findPlugins();
    // The times the template hands over: the start (local time) plus the file's seconds.
    const double start = localSeconds(2024, 5, 2, 14, 30, 0);
    const auto time = [start](double seconds) { return QString::number(start + seconds, 'g', 17); };
    const std::pair<const char*, QString> cases[] = {
        {"0.0,1200\n1.0,1250\n0.5,1300\n", QStringLiteral("timeObj: the time %1 at index 2 is earlier than the time of "
                                                           "the row before it (%2 at index 1).")
                                              .arg(time(0.5), time(1.0))},
        {"0.0,1200\nnan,1250\n2.0,1300\n", QStringLiteral("timeObj: the time nan at index 1 is not a finite number.")},
    };
    for (const auto& [rows, reason] : cases) {
        SCOPED_TRACE(rows);
        SetUp();
        QTemporaryDir runs;
        const QString file = runs.filePath(QStringLiteral("run.csv"));
        ASSERT_TRUE(writeBytes(file, QByteArray("# Started: 2024-05-02 14:30:00\nTime [s],Ca43\n") + rows));
        const ImportRun run = import(QStringLiteral("Template Importer"), file);
        EXPECT_TRUE(run.failed);
        const QString problems = run.problems().join('\n');
        EXPECT_TRUE(problems.contains(file)) << problems.toStdString();
        EXPECT_TRUE(problems.contains(reason)) << problems.toStdString() << "\n  lacks: " << reason.toStdString();
        EXPECT_TRUE(inputNames().isEmpty()) << inputNames().join(' ').toStdString();
    }
}

// A script that makes channels and records no file of its own is imported all the same: a list import
// judges it by what it made, not by a file record.
TEST_F(PythonImporterTest, AScriptThatMakesChannelsWithoutAFileRecordCountsAsImported)
{
    script(QStringLiteral("Channels"), QStringLiteral("import numpy as np\n"
                                                      "def accepted_files():\n"
                                                      "    return '.cnt'\n"
                                                      "def correct_format():\n"
                                                      "    return importer.fileName.endswith('.cnt')\n"
                                                      "def import_data():\n"
                                                      "    t = 1.6e9 + np.arange(10.0)\n"
                                                      "    data.createTimeSeries('Cu63', data.Input, t, np.ones(10))\n"
                                                      "    importer.finished()\n"));
    ImportBatch batch;
    const QList<ImportBatch::FileResult> results = batch.run({m_data});
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().importer, QStringLiteral("Channels"));
    EXPECT_TRUE(results.first().imported) << results.first().problems.join('\n').toStdString();
    EXPECT_TRUE(data()->importedMassSpecFiles().isEmpty());
    EXPECT_TRUE(data()->timeSeriesExists(QStringLiteral("Cu63")));
}
