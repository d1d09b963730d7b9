// One table of import outcomes. Each kind of file (an export, one damaged in its time stamp or in a
// cell, an empty file, one the session holds already, one whose data the session holds under another
// name, one no importer reads, and an empty folder),
// given as a file, inside a folder or inside a zip beside an export, is imported by each road: the Data
// page's import actions, a script's data.importData and a template's Import step. Every road gives the
// same outcome: the same files imported, the file held counted as held and not imported again, the same
// file left out and named with the same reason, and the road says that a problem occurred exactly when
// a file was left out.
#include "klbtestarchive.h"

#include "brokendate.h"
#include "commonui/commonui.h"
#include "commonui/importchain.h"
#include "datamanager/datamanager.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "processingtemplate.h"
#include "actions/ptactions.h"
#include "python/ostrelpython.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString exports()
{
    QDir run(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside/agilent/csv-2015"));
    if (!run.exists()) run.setPath(ostreltest::sourceDir() + QStringLiteral("/../../shared/testdata/outside/agilent/csv-2015"));
    return run.absolutePath();
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The kinds of file of the table, each written into a folder under the name the outcome names.
// Grown: the folder or zip imported before held only STD-1.csv; it has gained Sample-1.csv since.
enum Kind { Export, DamagedStamp, DamagedCell, Empty, Held, Grown, Overlapping, Unsupported, EmptyFolder };

// Writes the file of the kind (none for an empty folder); its name.
QString writeKind(Kind kind, const QString& folder)
{
    const QString from = exports();
    switch (kind) {
    case Export:
    case Held:
    case Grown:
        return write(folder + QStringLiteral("/STD-1.csv"), bytesOf(from + QStringLiteral("/STD-1.csv")))
                   ? QStringLiteral("STD-1.csv")
                   : QString();
    case DamagedStamp:
        return ostreltest::writeWithBrokenDate(from + QStringLiteral("/STD-2.csv"), folder + QStringLiteral("/stamp.csv"))
                   ? QStringLiteral("stamp.csv")
                   : QString();
    case DamagedCell: {
        // The second data row's Mg25 is no number.
        QByteArray bytes = bytesOf(from + QStringLiteral("/Sample-1.csv"));
        const int row = bytes.indexOf("\n", bytes.indexOf("Time [Sec]")) + 1;
        const int second = bytes.indexOf("\n", row) + 1;
        const int cell = bytes.indexOf(",", second) + 1;
        bytes.replace(cell, bytes.indexOf(",", cell) - cell, "abc");
        return write(folder + QStringLiteral("/cell.csv"), bytes) ? QStringLiteral("cell.csv") : QString();
    }
    case Empty:
        return write(folder + QStringLiteral("/empty.csv"), QByteArray()) ? QStringLiteral("empty.csv") : QString();
    case Overlapping:
        // The data of an export the session holds under its own name: the importer reads it, the session
        // refuses it for its times.
        return write(folder + QStringLiteral("/again.csv"), bytesOf(from + QStringLiteral("/STD-2.csv")))
                   ? QStringLiteral("again.csv")
                   : QString();
    case Unsupported:
        return write(folder + QStringLiteral("/notes.csv"), "no instrument wrote this\n") ? QStringLiteral("notes.csv")
                                                                                           : QString();
    case EmptyFolder:
        return QString();
    }
    return QString();
}

enum Form { AFile, AFolder, AZip };
enum Road { DataPage, Script, TemplateStep };

// What a road did and said about one import.
struct Seen
{
    int imported = 0;  // mass-spectrometer file records added
    bool problem = false;
    QString report;    // what the road showed or logged about it
};

// Answers every message box that opens while it lives, with its default, and keeps the texts.
struct BoxAnswers
{
    QStringList texts;
    QTimer timer;
    BoxAnswers()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer.start(20);
    }
};

QStringList loggedSince(int first, LogEntry::LogEntryTypes types)
{
    QStringList texts;
    const auto entries = OvLog().entries();
    for (int i = first; i < entries.size(); ++i)
        if (types.testFlag(entries.at(i)->type())) texts << entries.at(i)->message();
    return texts;
}

Seen importByDataPage(const QString& path)
{
    Seen seen;
    const int logBefore = OvLog().entries().size();
    const int filesBefore = Session().data()->importedMassSpecFiles().size();
    QString taskMessage;
    const QMetaObject::Connection watch =
        QObject::connect(&Session(), &SessionManager::taskChanged, [&taskMessage](QObject* task) {
            if (task && task->objectName() == QLatin1String("ImportChainTask") && Session().tasksMap().contains(task))
                taskMessage = Session().tasksMap().value(task).message;
        });
    BoxAnswers boxes;
    CommonUI::processImportFileList({path});
    ostreltest::waitFor([] { return !importchain::chainRunning(); }, 60000);
    ostreltest::processEvents();
    QObject::disconnect(watch);
    seen.imported = Session().data()->importedMassSpecFiles().size() - filesBefore;
    // Shown: the boxes, the summary and the other notes of the log.
    const QStringList errors = loggedSince(logBefore, LogEntry::Error);
    seen.problem = !boxes.texts.isEmpty() || !errors.isEmpty() ||
                   taskMessage == QLatin1String("A problem occurred. Check messages.");
    seen.report = (boxes.texts + loggedSince(logBefore, LogEntry::Error | LogEntry::Info)).join(QLatin1Char('\n'));
    return seen;
}

Seen importByScript(const QString& path)
{
    Seen seen;
    const int logBefore = OvLog().entries().size();
    const int filesBefore = Session().data()->importedMassSpecFiles().size();
    const QVariant imported = OvPy().call(QStringLiteral("import_road"), OstrelPyObject(), {path});
    seen.imported = Session().data()->importedMassSpecFiles().size() - filesBefore;
    // A script is told by False, and reads why in what the run printed.
    const QStringList problems = loggedSince(logBefore, LogEntry::Warning | LogEntry::Error);
    seen.problem = !imported.toBool() && !problems.isEmpty();
    seen.report = (problems + loggedSince(logBefore, LogEntry::Info)).join(QLatin1Char('\n'));
    EXPECT_EQ(imported.toBool(), seen.imported > 0 && !seen.problem) << seen.report.toStdString();
    return seen;
}

Seen importByTemplate(const QString& path, Form form)
{
    Seen seen;
    const int filesBefore = Session().data()->importedMassSpecFiles().size();
    ProcessingTemplate t(Session().data());
    auto step = ProcessingTemplate::createAction(PTAction::ImportMS, QStringLiteral("import"));
    step->setSettings({{QStringLiteral("Import Type"), form == AFolder ? QStringLiteral("Folder") : QStringLiteral("File")},
                       {QStringLiteral("Path"), path}});
    t.appendAction(step);
    t.run();
    seen.imported = Session().data()->importedMassSpecFiles().size() - filesBefore;
    seen.problem = step->status() != PTAction::Done;
    seen.report = step->statusMessage();
    return seen;
}

} // namespace

class ImportOutcomes : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CUI();
        Plugins().findPlugins();
    }
    void SetUp() override
    {
        QSettings settings;
        settings.setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        settings.setValue(QStringLiteral("xSeriesDateFormat"), QStringLiteral("dd MM yyyy hh mm ss"));
        settings.setValue(QStringLiteral("firstAgilentLoad"), true);
        settings.setValue(QStringLiteral("ostrelwarnings/Warn about blank dwell times on import"), false);
        settings.setValue(QStringLiteral("PythonEnabled"), true);
        OvPy().setThreaded(false);
    }
};

TEST_F(ImportOutcomes, EveryRoadImportsCountsAndNamesTheSameFiles)
{
    if (!QFileInfo::exists(exports() + QStringLiteral("/STD-1.csv"))) GTEST_SKIP() << "no instrument exports";
    ASSERT_TRUE(Plugins().importerMetaData().contains(QStringLiteral("ZipImporter")));
    OvPy().evalString(QStringLiteral("def import_road(path):\n    return data.importData(path)\n"));
    ASSERT_FALSE(OvPy().hasError());

    struct Case
    {
        const char* name;
        Kind kind;
        Form form;
        int imported;       // of the second run for a held file
        const char* reason; // of the file left out; empty: nothing left out
    };
    const Case cases[] = {
        {"an export", Export, AFile, 1, ""},
        {"an export in a folder", Export, AFolder, 1, ""},
        {"an export in a zip", Export, AZip, 1, ""},
        {"a damaged time stamp", DamagedStamp, AFile, 0, "time stamp"},
        {"a damaged time stamp in a folder", DamagedStamp, AFolder, 1, "time stamp"},
        {"a damaged time stamp in a zip", DamagedStamp, AZip, 1, "time stamp"},
        {"a damaged cell", DamagedCell, AFile, 0, "is not a number"},
        {"a damaged cell in a folder", DamagedCell, AFolder, 1, "is not a number"},
        {"a damaged cell in a zip", DamagedCell, AZip, 1, "is not a number"},
        {"an empty file", Empty, AFile, 0, "it was empty"},
        {"an empty file in a folder", Empty, AFolder, 1, "it was empty"},
        {"an empty file in a zip", Empty, AZip, 1, "it was empty"},
        {"a held file", Held, AFile, 0, ""},
        {"a held folder", Held, AFolder, 0, ""},
        {"a held zip", Held, AZip, 0, ""},
        {"a held folder that gained a file", Grown, AFolder, 1, ""},
        {"a held zip that gained a file", Grown, AZip, 1, ""},
        {"a file the session holds under another name", Overlapping, AFile, 0, "overlaps"},
        {"a file the session holds under another name in a folder", Overlapping, AFolder, 1, "overlaps"},
        {"a file the session holds under another name in a zip", Overlapping, AZip, 1, "overlaps"},
        {"an unsupported file", Unsupported, AFile, 0, "importer"},
        {"an unsupported file in a folder", Unsupported, AFolder, 1, "importer"},
        {"an unsupported file in a zip", Unsupported, AZip, 1, "importer"},
        {"an empty folder", EmptyFolder, AFolder, 0, "holds no file that an importer reads"},
        {"a zip of nothing to import", EmptyFolder, AZip, 0, "holds no file that an importer reads"},
    };
    const struct
    {
        const char* name;
        Road road;
    } roads[] = {{"Data page", DataPage}, {"data.importData", Script}, {"template step", TemplateStep}};

    for (const Case& c : cases) {
        for (const auto& r : roads) {
            SCOPED_TRACE(std::string(c.name) + " by " + r.name);
            ASSERT_TRUE(Session().newSession());
            ostreltest::processEvents();
            OvLog().clear();
            QTemporaryDir dir;
            const QString folder = dir.filePath(QStringLiteral("day"));
            ASSERT_TRUE(QDir().mkpath(folder));
            // Beside the file of the case, a folder or a zip holds an export.
            if (c.form != AFile && c.kind != Export && c.kind != Held && c.kind != Grown && c.kind != EmptyFolder) {
                ASSERT_FALSE(writeKind(Export, folder).isEmpty());
            }
            const QString file = writeKind(c.kind, folder);
            if (c.kind == EmptyFolder && c.form == AZip) {
                ASSERT_TRUE(write(folder + QStringLiteral("/readme.xyz"), "nothing to import\n"));
            }
            QString path = c.form == AFile ? folder + QLatin1Char('/') + file : folder;
            // The zip of what the folder holds now, written anew over an earlier one.
            const auto writeZip = [&] {
                path = dir.filePath(QStringLiteral("day.zip"));
                QFile::remove(path);
                klbtest::ArchiveBuilder zip;
                for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
                    zip.add(name, bytesOf(folder + QLatin1Char('/') + name));
                return zip.write(path);
            };
            if (c.form == AZip) {
                ASSERT_TRUE(writeZip());
            }
            const auto importOnce = [&] {
                switch (r.road) {
                case DataPage: return importByDataPage(path);
                case Script: return importByScript(path);
                case TemplateStep: return importByTemplate(path, c.form);
                }
                return Seen();
            };
            if (c.kind == Overlapping) {
                // The export whose data the file repeats, imported first from where it lies.
                ASSERT_EQ(importByScript(exports() + QStringLiteral("/STD-2.csv")).imported, 1);
            }
            if (c.kind == Held || c.kind == Grown) {
                // The first import brings the file; the second finds it held (and the new file beside it).
                const Seen first = importOnce();
                ASSERT_EQ(first.imported, 1) << first.report.toStdString();
                ASSERT_FALSE(first.problem) << first.report.toStdString();
            }
            if (c.kind == Grown) {
                ASSERT_TRUE(write(folder + QStringLiteral("/Sample-1.csv"), bytesOf(exports() + QStringLiteral("/Sample-1.csv"))));
                if (c.form == AZip) {
                    ASSERT_TRUE(writeZip());
                }
            }
            const Seen seen = importOnce();
            EXPECT_EQ(seen.imported, c.imported) << seen.report.toStdString();
            // Besides what the judged import brought, the file imported before it, and no copy of it.
            const int before = c.kind == Held || c.kind == Grown || c.kind == Overlapping ? 1 : 0;
            EXPECT_EQ(Session().data()->importedMassSpecFiles().size(), before + c.imported);
            const bool leftOut = *c.reason != 0;
            EXPECT_EQ(seen.problem, leftOut) << seen.report.toStdString();
            if (leftOut) {
                // Named, with its reason; for an empty folder, the folder or the zip itself.
                const QString named = c.kind == EmptyFolder ? QFileInfo(path).fileName() : file;
                EXPECT_TRUE(seen.report.contains(named)) << seen.report.toStdString();
                EXPECT_TRUE(seen.report.contains(QLatin1String(c.reason))) << seen.report.toStdString();
            }
            // The export is never named as left out.
            EXPECT_FALSE(seen.report.contains(QLatin1String("STD-1.csv ("))) << seen.report.toStdString();
            // Held, not failed: the Data page counts it so in its summary, and a file or an archive held
            // whole is named as loaded already by the Data page and a script.
            const QString heldCount = QStringLiteral(" - 1 already loaded - 0 had no matching importer - 0 failed to import");
            if (c.kind == Held && r.road == DataPage && c.form == AFolder) {
                EXPECT_TRUE(seen.report.contains(heldCount)) << seen.report.toStdString();
            }
            // A folder or zip that gained a file: the new one imported, the old one counted as held.
            if (c.kind == Grown && r.road == DataPage) {
                EXPECT_TRUE(seen.report.contains(QStringLiteral("Import summary: 2 selected for import - 1 imported") + heldCount))
                    << seen.report.toStdString();
            }
            if (c.kind == Grown) {
                EXPECT_FALSE(seen.report.contains(QLatin1String("has already been loaded"))) << seen.report.toStdString();
            }
            if (c.kind == Held && r.road != TemplateStep && c.form != AFolder) {
                EXPECT_TRUE(seen.report.contains(QLatin1String("has already been loaded. No data loaded.")))
                    << seen.report.toStdString();
            }
        }
    }
}
