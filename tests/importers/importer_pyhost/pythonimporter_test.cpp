// Importers written as Python scripts: listed by the plug-in manager, asked for their files, run on the
// calling thread and on the pool with one finished() each, and ended cleanly whatever the script does.

#include "importerfixture.h"

#include "io/importbatch.h"
#include "python/ostrelpython.h"

#include <QTemporaryDir>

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
        {"Syntax", QStringLiteral("def import_data(:\n    pass\n"), false, true, "could not evaluate its script",
         "Starting..."},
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
    EXPECT_TRUE(importer(QStringLiteral("Syntax"), m_data)->acceptedFileExtensions().isEmpty());
    EXPECT_FALSE(importer(QStringLiteral("Syntax"), m_data)->correctFormat());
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
