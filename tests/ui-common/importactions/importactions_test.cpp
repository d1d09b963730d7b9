// The import actions through real plug-in libraries: the two test importers (AlphaImporter reads
// "*.alpha", BetaImporter "*.alpha" and "*.beta"; names decide the order they are tried in) and
// the Agilent importer on the instrument files of the shared test data.

#include "../uitesthelpers.h"

#include "commonui/commonui.h"
#include "commonui/importchain.h"

#include "datamanager/datamanager.h"
#include "models/channellistmodel.h"
#include "models/filestablemodel.h"
#include "models/samplemetadatamodel.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "brokendate.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QStringList logMessages()
{
    QStringList messages;
    for (const auto& entry : OvLog().entries())
        messages << entry->message();
    return messages;
}

int countContaining(const QStringList& messages, const QString& text)
{
    int n = 0;
    for (const QString& m : messages)
        if (m.contains(text)) ++n;
    return n;
}

// Answers message boxes as they come, in order, and records their texts. An answer is the text of
// the button to press; "tick:<button>" also ticks the box's check box first.
struct BoxAnswers
{
    QStringList texts;
    QStringList answers;
    void start()
    {
        if (answers.isEmpty()) return;
        uitest::onNextModal([this](QWidget* modal) {
            QString answer = answers.takeFirst();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                texts << box->text();
                if (answer.startsWith(QLatin1String("tick:"))) {
                    answer = answer.mid(5);
                    if (box->checkBox()) box->checkBox()->setChecked(true);
                }
                for (QAbstractButton* button : box->buttons())
                    if (button->text().remove(QLatin1Char('&')) == answer) button->click();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                texts << dialog->objectName();
                if (auto* combo = dialog->findChild<QComboBox*>()) combo->setCurrentText(answer);
                if (answer == QLatin1String("Cancel"))
                    dialog->reject();
                else
                    dialog->accept();
            }
            start();
        });
    }
};

class ImportActionsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CUI();
        Plugins().findPlugins();
    }
    void SetUp() override
    {
        Session().data()->reset();
        Session().setProperty("testImportOrder", QVariant());
        QSettings settings;
        settings.setValue(QStringLiteral("ostrelwarnings/Warn about blank dwell times on import"), false);
        settings.remove(QStringLiteral("ostrelwarnings/import_size_warning"));
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        ostreltest::waitFor([] { return !importchain::chainRunning(); }, 5000);
        ostreltest::processEvents();
    }

    QString makeFile(const QString& name, qint64 size = 10)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Sparse beyond the first bytes: the test importers never read the content.
        file.write("x");
        file.resize(size);
        return path;
    }
    static QStringList order() { return Session().property("testImportOrder").toStringList(); }
    static bool summaryLogged() { return countContaining(logMessages(), QStringLiteral("Import summary:")) > 0; }

    QTemporaryDir dir;
};

TEST_F(ImportActionsTest, ChainRunsOneImporterPerFileInListOrderAndSummarises)
{
    const int before = countContaining(logMessages(), QStringLiteral("Import summary:"));
    const QStringList files{makeFile(QStringLiteral("a.beta")), makeFile(QStringLiteral("b.alpha")),
                            makeFile(QStringLiteral("c.alpha"))};
    CommonUI::processImportFileList(files);
    ASSERT_TRUE(ostreltest::waitFor([&] {
        return countContaining(logMessages(), QStringLiteral("Import summary:")) > before && !importchain::chainRunning();
    }, 5000));
    // AlphaImporter comes first by name and takes the .alpha files; only BetaImporter reads .beta.
    EXPECT_EQ(order(), (QStringList{QStringLiteral("BetaImporter:a.beta"), QStringLiteral("AlphaImporter:b.alpha"),
                                    QStringLiteral("AlphaImporter:c.alpha")}));
    EXPECT_EQ(countContaining(logMessages(), QStringLiteral("Import summary: 3 selected for import - 3 imported - 0 "
                                                            "had no matching importer - 0 failed to import")),
              1);
    EXPECT_EQ(importchain::pendingCount(), 0);
}

TEST_F(ImportActionsTest, FailedImportersAreCountedAsFailed)
{
    CommonUI::processImportFileList({makeFile(QStringLiteral("a.alpha")), makeFile(QStringLiteral("fail.alpha"))});
    ASSERT_TRUE(ostreltest::waitFor([] { return !importchain::chainRunning(); }, 5000));
    EXPECT_EQ(countContaining(logMessages(), QStringLiteral("Import summary: 2 selected for import - 1 imported - 0 "
                                                            "had no matching importer - 1 failed to import")),
              1);
}

// The dwell-time question is about what the import brought: an import of which nothing was imported
// asks nothing, though channels of earlier files still lack dwell times; the next import that brings
// a file asks once.
TEST_F(ImportActionsTest, TheDwellTimeQuestionComesOnlyAfterAnImportThatImportedSomething)
{
    QSettings().setValue(QStringLiteral("ostrelwarnings/Warn about blank dwell times on import"), true);
    // The test importers record the channel Ca43 for every file they read; the channel has no dwell time.
    Session().data()->registerTimeSeries(
        TimeSeriesData::tsInput,
        QSharedPointer<TimeSeriesData>::create(QStringLiteral("Ca43"), TimeSeriesData::tsInput,
                                               QSharedPointer<OstrelArray>::create(OstrelArray{1, 2, 3}),
                                               QSharedPointer<OstrelArray>::create(OstrelArray{5, 6, 7})),
        false);
    struct Step
    {
        const char* file;
        int questions;
    };
    const Step steps[] = {{"first.alpha", 1}, {"fail.alpha", 0}, {"second.alpha", 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file);
        int questions = 0;
        uitest::onNextModal([&questions](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->objectName(), QStringLiteral("DwellTimeWarning"));
            ++questions;
            box->button(QMessageBox::Ok)->click();
        }, 1500);
        CommonUI::processImportFileList({makeFile(QString::fromLatin1(step.file))});
        ASSERT_TRUE(ostreltest::waitFor([] { return !importchain::chainRunning(); }, 5000));
        // Long enough for a question that would come after the chain.
        ostreltest::waitFor([&] { return questions > 0; }, 2000);
        EXPECT_EQ(questions, step.questions);
    }
}

// However many files a list holds, the import shows one progress: one task, whose progress runs
// through the files in turn.
TEST_F(ImportActionsTest, AListOfFilesIsOneTaskWithOneProgress)
{
    QList<QObject*> registered;
    QList<double> progress;
    const QMetaObject::Connection c1 = QObject::connect(&Session(), &SessionManager::taskRegistered,
                                                        [&registered](QObject* task) { registered << task; });
    const QMetaObject::Connection c2 = QObject::connect(&Session(), &SessionManager::taskChanged, [&](QObject* task) {
        if (Session().tasksMap().contains(task)) progress << Session().tasksMap().value(task).progress;
    });
    CommonUI::processImportFileList({makeFile(QStringLiteral("p1.alpha")), makeFile(QStringLiteral("p2.alpha")),
                                     makeFile(QStringLiteral("p3.alpha"))});
    ASSERT_TRUE(ostreltest::waitFor([] { return !importchain::chainRunning(); }, 5000));
    ostreltest::processEvents();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    EXPECT_EQ(order().size(), 3);
    EXPECT_EQ(registered.size(), 1);
    // Never backwards from one file to the next.
    for (int i = 1; i < progress.size(); ++i) EXPECT_GE(progress.at(i), progress.at(i - 1)) << i;
    // The task ends with the chain.
    EXPECT_TRUE(ostreltest::waitFor([] { return Session().tasksMap().isEmpty(); }, 2000));
}

TEST_F(ImportActionsTest, SecondListWhileChainRunsIsRefused)
{
    // On the GUI thread the first import runs inside the call; the second waits for the event loop.
    CommonUI::processImportFileList({makeFile(QStringLiteral("a.alpha")), makeFile(QStringLiteral("b.alpha"))});
    ASSERT_TRUE(importchain::chainRunning());
    CommonUI::processImportFileList({makeFile(QStringLiteral("c.alpha"))});
    EXPECT_GE(countContaining(logMessages(), QStringLiteral("An import is still running")), 1);
    ASSERT_TRUE(ostreltest::waitFor([] { return !importchain::chainRunning(); }, 5000));
    EXPECT_EQ(order(), (QStringList{QStringLiteral("AlphaImporter:a.alpha"), QStringLiteral("AlphaImporter:b.alpha")}));
}

TEST_F(ImportActionsTest, UnmatchedFilesAreReported)
{
    struct Case
    {
        int unmatched;
        const char* boxText;
        bool listedInLog;
    };
    const Case cases[] = {
        {1, "Unable to find a suitable importer for the files:\n\n", false},
        {3, "Unable to find a suitable importer for several files.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unmatched);
        Session().data()->reset();
        QStringList files{makeFile(QStringLiteral("good%1.alpha").arg(c.unmatched))};
        for (int i = 0; i < c.unmatched; ++i)
            files << makeFile(QStringLiteral("odd%1_%2.gamma").arg(c.unmatched).arg(i));
        BoxAnswers boxes;
        boxes.answers = QStringList{QStringLiteral("OK")};
        boxes.start();
        CommonUI::processImportFileList(files);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts.first().startsWith(QString::fromLatin1(c.boxText))) << boxes.texts.first().toStdString();
        if (!c.listedInLog) {
            EXPECT_TRUE(boxes.texts.first().contains(files.last()));
        }
        EXPECT_EQ(countContaining(logMessages(), QStringLiteral("Files not loaded during import:\n ") + files.at(1)) > 0,
                  c.listedInLog);
        ASSERT_TRUE(ostreltest::waitFor([] { return !importchain::chainRunning(); }, 5000));
        EXPECT_GE(countContaining(logMessages(), QStringLiteral("- %1 had no matching importer").arg(c.unmatched)), 1);
    }
}

TEST_F(ImportActionsTest, OnlyUnmatchedOrVanishedPathsImportNothing)
{
    const int before = countContaining(logMessages(), QStringLiteral("Import summary:"));
    BoxAnswers boxes;
    boxes.answers = QStringList{QStringLiteral("OK")};
    boxes.start();
    CommonUI::processImportFileList({makeFile(QStringLiteral("x.gamma")), dir.filePath(QStringLiteral("gone.alpha")),
                                     makeFile(QStringLiteral("empty.alpha"), 0)});
    ostreltest::processEvents();
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_FALSE(importchain::chainRunning());
    EXPECT_GE(countContaining(logMessages(), QStringLiteral("The following file was skipped because it was empty: ") +
                                                 dir.filePath(QStringLiteral("empty.alpha"))),
              1);
    EXPECT_TRUE(order().isEmpty());
    // No importer ran, yet the missing and the empty file were left out: one summary, an error, names
    // each with what is wrong with it (the file no importer reads was in the box).
    EXPECT_EQ(countContaining(logMessages(), QStringLiteral("Import summary:")), before + 1);
    QSharedPointer<LogEntry> summary;
    for (const auto& entry : OvLog().entries())
        if (entry->message().startsWith(QLatin1String("Import summary:"))) summary = entry;
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->type(), LogEntry::Error);
    EXPECT_EQ(summary->message(),
              QStringLiteral("Import summary: 3 selected for import - 0 imported - 1 had no matching importer - 2 failed "
                             "to import\nNot imported:\n%1 (it does not exist)\n%2 (it was empty)")
                  .arg(dir.filePath(QStringLiteral("gone.alpha")), dir.filePath(QStringLiteral("empty.alpha"))));
}

// An entry the session holds already is named and counted as held, and the other entries of the list
// are imported all the same; when nothing else is left to import, nothing runs and the summary still
// counts the held entry (an error only when an entry was left out).
TEST_F(ImportActionsTest, AHeldEntryIsCountedAsHeldAndTheOthersImport)
{
    struct Case
    {
        const char* name;
        bool withNew;   // a new file before the held one
        bool withEmpty; // an empty file after it
        const char* order;
        const char* summary;
        LogEntry::LogEntryType type;
    };
    const Case cases[] = {
        {"a new file and a held one", true, false, "AlphaImporter:new.alpha",
         "Import summary: 2 selected for import - 1 imported - 1 already loaded - 0 had no matching importer - 0 failed "
         "to import",
         LogEntry::Info},
        {"a held file alone", false, false, "",
         "Import summary: 1 selected for import - 0 imported - 1 already loaded - 0 had no matching importer - 0 failed "
         "to import",
         LogEntry::Info},
        {"a held file and an empty one", false, true, "",
         "Import summary: 2 selected for import - 0 imported - 1 already loaded - 0 had no matching importer - 1 failed "
         "to import",
         LogEntry::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session().data()->reset();
        QTemporaryDir here;
        const QString first = here.filePath(QStringLiteral("loaded.alpha"));
        {
            QFile file(first);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        CommonUI::processImportFileList({first});
        ASSERT_TRUE(ostreltest::waitFor([] { return !importchain::chainRunning(); }, 5000));
        ostreltest::processEvents();
        Session().setProperty("testImportOrder", QVariant());
        OvLog().clear();

        QStringList list;
        if (c.withNew) list << makeFile(QStringLiteral("new.alpha"));
        list << first;
        if (c.withEmpty) {
            const QString empty = here.filePath(QStringLiteral("empty.alpha"));
            QFile file(empty);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            list << empty;
        }
        CommonUI::processImportFileList(list);
        ASSERT_TRUE(ostreltest::waitFor([] { return !importchain::chainRunning(); }, 5000));
        ostreltest::processEvents();
        EXPECT_EQ(order(), *c.order ? QStringList{QString::fromLatin1(c.order)} : QStringList());
        EXPECT_EQ(importchain::pendingCount(), 0);
        EXPECT_EQ(countContaining(logMessages(), QStringLiteral("The file \"%1\" has already been loaded.").arg(first)), 1);
        QSharedPointer<LogEntry> summary;
        for (const auto& entry : OvLog().entries())
            if (entry->message().startsWith(QLatin1String("Import summary:"))) summary = entry;
        ASSERT_TRUE(summary) << logMessages().join('\n').toStdString();
        EXPECT_EQ(summary->message().split(QLatin1Char('\n')).first(), QString::fromLatin1(c.summary));
        EXPECT_EQ(summary->type(), c.type);
    }
}

TEST_F(ImportActionsTest, SizeWarningAboveTenMillionBytes)
{
    struct Case
    {
        qint64 bytes;
        bool warned;
    };
    // Two files per case; one megabyte is 1,000,000 bytes and the shown number drops the rest.
    const Case cases[] = {{10000000, false}, {10999999, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Session().data()->reset();
        Session().setProperty("testImportOrder", QVariant());
        const QStringList files{makeFile(QStringLiteral("s%1a.alpha").arg(c.bytes), c.bytes - 4000000),
                                makeFile(QStringLiteral("s%1b.alpha").arg(c.bytes), 4000000)};
        BoxAnswers boxes;
        if (c.warned) boxes.answers = QStringList{QStringLiteral("Cancel")};
        boxes.start();
        CommonUI::processImportFileList(files);
        ostreltest::waitFor([] { return !importchain::chainRunning(); }, 5000);
        if (c.warned) {
            ASSERT_EQ(boxes.texts.size(), 1);
            EXPECT_EQ(boxes.texts.first(),
                      QStringLiteral("You are about to import 10 MB of data. Do you want to proceed?"));
            EXPECT_TRUE(order().isEmpty()) << "cancel runs nothing";
        } else {
            EXPECT_TRUE(boxes.texts.isEmpty());
            EXPECT_EQ(order().size(), 2);
        }
    }
}

TEST_F(ImportActionsTest, SizeWarningCanBeSwitchedOffAndShowsItsScreenshot)
{
    const QStringList files{makeFile(QStringLiteral("big.alpha"), 12000000)};
    uitest::onNextModal([](QWidget* modal) {
        uitest::saveScreenshot(modal, QStringLiteral("import_size_warning"));
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        box->checkBox()->setChecked(true);
        box->button(QMessageBox::Yes)->click();
    });
    CommonUI::processImportFileList(files);
    ASSERT_TRUE(ostreltest::waitFor([] { return !importchain::chainRunning(); }, 5000));
    EXPECT_FALSE(QSettings().value(QStringLiteral("ostrelwarnings/import_size_warning"), true).toBool());
    EXPECT_EQ(order().size(), 1);
}

TEST_F(ImportActionsTest, FolderScanCoversSubfoldersAndSurvivesLinkLoops)
{
    QDir root(dir.path());
    root.mkpath(QStringLiteral("run/sub"));
    makeFile(QStringLiteral("run/a.alpha"), 6000000);
    makeFile(QStringLiteral("run/sub/b.alpha"), 5000000);
    makeFile(QStringLiteral("run/empty.alpha"), 0);
    QFile::link(dir.filePath(QStringLiteral("run")), dir.filePath(QStringLiteral("run/sub/loop")));
    // No folder importer is installed here: the folder itself is unmatched, but the scan of its
    // files (11,000,000 bytes below it) warns first.
    BoxAnswers boxes;
    boxes.answers = QStringList{QStringLiteral("Cancel")};
    boxes.start();
    CommonUI::processImportFileList({dir.filePath(QStringLiteral("run"))});
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts.first(), QStringLiteral("You are about to import 11 MB of data. Do you want to proceed?"));
    EXPECT_GE(countContaining(logMessages(), QStringLiteral("The following file was skipped because it was empty: ") +
                                                 dir.filePath(QStringLiteral("run/empty.alpha"))),
              1);
}

TEST_F(ImportActionsTest, ManySmallFilesImportWithoutHanging)
{
    QStringList files;
    for (int i = 0; i < 500; ++i)
        files << makeFile(QStringLiteral("m%1.%2").arg(i).arg(i % 2 ? QStringLiteral("alpha") : QStringLiteral("beta")), 1);
    CommonUI::processImportFileList(files);
    ASSERT_TRUE(ostreltest::waitFor([] { return !importchain::chainRunning(); }, 60000));
    EXPECT_EQ(order().size(), 500);
}

// The five Agilent files of one run, as the Agilent importer reads them after the first-load prompt.
TEST_F(ImportActionsTest, AgilentRunImportsWithDatePromptBoundsTotalBeamAndDwellWarning)
{
    QDir run(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside/agilent/csv-2015"));
    // A worktree sits one folder deeper.
    if (!run.exists()) run.setPath(ostreltest::sourceDir() + QStringLiteral("/../../shared/testdata/outside/agilent/csv-2015"));
    if (!run.exists()) GTEST_SKIP() << "the shared instrument files are not reachable";
    QStringList files;
    for (const QString& name : run.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
        files << run.filePath(name);
    ASSERT_EQ(files.size(), 5);

    QSettings settings;
    settings.setValue(QStringLiteral("firstAgilentLoad"), false);
    settings.setValue(QStringLiteral("ostrelwarnings/Warn about blank dwell times on import"), true);
    int prompts = 0;
    int dwellBoxes = 0;
    std::function<void(QWidget*)> answer = [&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++dwellBoxes;
            EXPECT_TRUE(box->text().startsWith(QStringLiteral("One or more of the imported channels does not have")));
            uitest::saveScreenshot(box, QStringLiteral("import_dwell_time_warning"));
            // Without the dwell-time tool the box only tells: no "Yes" that would lead nowhere.
            EXPECT_EQ(box->button(QMessageBox::Yes), nullptr);
            ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
            box->button(QMessageBox::Ok)->click();
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(modal);
        ASSERT_TRUE(dialog);
        ++prompts;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Set Date/Time Format"));
        // The prompt shows the line the layout is for, as the first file has it (its third line, read
        // here by hand).
        QFile first(files.first());
        EXPECT_TRUE(first.open(QIODevice::ReadOnly));
        first.readLine();
        first.readLine();
        const QString acquired = QString::fromUtf8(first.readLine()).trimmed();
        EXPECT_TRUE(acquired.startsWith(QStringLiteral("Acquired      : "))) << acquired.toStdString();
        auto* line = dialog->findChild<QLabel*>(QStringLiteral("DateLine"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), acquired);
        EXPECT_TRUE(line->isVisible());
        dialog->findChild<QComboBox*>()->setCurrentText(QStringLiteral("MMM dd yyyy hh mm ss"));
        uitest::applyTheme(QStringLiteral("light"));
        uitest::saveScreenshot(dialog, QStringLiteral("import_date_format_prompt_light"));
        uitest::applyTheme(QStringLiteral("dark"));
        uitest::saveScreenshot(dialog, QStringLiteral("import_date_format_prompt_dark"));
        dialog->accept();
        uitest::onNextModal(answer);
    };
    uitest::onNextModal(answer);
    CommonUI::processImportFileList(files);
    ASSERT_TRUE(ostreltest::waitFor([&] { return !importchain::chainRunning() && dwellBoxes > 0; }, 30000));
    ostreltest::processEvents();

    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(dwellBoxes, 1);
    EXPECT_EQ(QSettings().value(QStringLiteral("agilentDateFormat")).toString(), QStringLiteral("MMM dd yyyy hh mm ss"));
    EXPECT_TRUE(QSettings().value(QStringLiteral("firstAgilentLoad")).toBool());
    EXPECT_EQ(countContaining(logMessages(), QStringLiteral("Import summary: 5 selected for import - 5 imported - 0 had "
                                                            "no matching importer - 0 failed to import")),
              1);

    DataManager* data = Session().data();
    EXPECT_EQ(data->importedMassSpecFiles().size(), 5);
    const auto inputs = data->timeSeriesList(TimeSeriesData::tsInput);
    int measured = 0;
    for (const auto& channel : inputs) {
        SCOPED_TRACE(channel->name().toStdString());
        if (channel->name() == QLatin1String("TotalBeam")) continue;
        ++measured;
        EXPECT_EQ(channel->data()->n_elem, 3500u);
        // The cached bounds equal the extremes of the vectors.
        EXPECT_DOUBLE_EQ(channel->dataMin(), channel->data()->min());
        EXPECT_DOUBLE_EQ(channel->dataMax(), channel->data()->max());
        EXPECT_DOUBLE_EQ(channel->timeMin(), channel->time()->min());
        EXPECT_DOUBLE_EQ(channel->timeMax(), channel->time()->max());
    }
    EXPECT_EQ(measured, 9);
    ASSERT_TRUE(data->totalBeam());
    EXPECT_EQ(data->totalBeam()->n_elem, 3500u);

    // The files, samples and channel models over the run, as the data pages show it: the file
    // names and sample names (first line of each export) read from the files by hand.
    FilesTableModel fileTable(data);
    fileTable.resetModel();
    ASSERT_EQ(fileTable.rowCount(), 5);
    QStringList fileNames;
    for (int r = 0; r < fileTable.rowCount(); ++r) {
        fileNames << fileTable.index(r, 0).data().toString();
        EXPECT_EQ(fileTable.index(r, 4).data().toInt(), 700); // 700 rows of times in each export
        EXPECT_EQ(fileTable.index(r, 5).data().toInt(), 9);
    }
    fileNames.sort();
    EXPECT_EQ(fileNames, (QStringList{"STD-1.csv", "STD-2.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv"}));
    EXPECT_EQ(fileTable.index(0, 6).data().toString().split(QRegularExpression(QStringLiteral("[,; ]+")), Qt::SkipEmptyParts),
              (QStringList{"Mg24", "Mg25", "Al27", "Ca43", "Ca44", "Mn55", "Sr88", "Ba137", "Ba138"}));

    SampleMetadataModel samples(data);
    QStringList sampleNames;
    for (int r = 0; r < samples.rowCount(); ++r)
        sampleNames << samples.index(r, 0).data().toString();
    sampleNames.sort();
    EXPECT_EQ(sampleNames, (QStringList{"A1-1.D", "A1-10.D", "A1-5.D", "STD-3.D", "STD-3.D"}));

    ChannelListModel channels(data);
    QStringList channelNames;
    for (int r = 0; r < channels.rowCount(); ++r)
        channelNames << channels.index(r, 0).data(257).toString();
    for (const char* name : {"Mg24", "Mg25", "Al27", "Ca43", "Ca44", "Mn55", "Sr88", "Ba137", "Ba138", "TotalBeam"})
        EXPECT_TRUE(channelNames.contains(QLatin1String(name))) << name;
}

} // namespace

// A folder of Agilent files: the folder importer hands each file to the Agilent importer, so the
// date-layout prompt is asked before the folder is read, once; files refused for their time stamps are
// counted as failed in the summary.
TEST_F(ImportActionsTest, AgilentFolderAsksForTheDateLayoutAndCountsRefusedFiles)
{
    QDir run(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside/agilent/csv-2015"));
    if (!run.exists()) run.setPath(ostreltest::sourceDir() + QStringLiteral("/../../shared/testdata/outside/agilent/csv-2015"));
    if (!run.exists()) GTEST_SKIP() << "the shared instrument files are not reachable";

    struct Case
    {
        const char* name;
        bool asked;          // firstAgilentLoad before the import
        const char* format;  // the stored layout, or the prompt's answer when not asked yet
        const char* answer;  // "OK" or "Cancel" for the prompt
        int prompts;
        int imported;
        const char* summary; // empty: no chain runs
    };
    const Case cases[] = {
        {"never asked: the prompt comes once and its layout reads all five", false, "MMM dd yyyy hh mm ss", "OK", 1, 5,
         "Import summary: 5 selected for import - 5 imported - 0 had no matching importer - 0 failed to import"},
        {"a cancelled prompt ends the action", false, "MMM dd yyyy hh mm ss", "Cancel", 1, 0, ""},
        {"a wrong stored layout: five refused files are five failed", true, "dd MM yyyy hh mm ss", "OK", 0, 0,
         "Import summary: 5 selected for import - 0 imported - 0 had no matching importer - 5 failed to import"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session().data()->reset();
        OvLog().clear();
        QSettings settings;
        settings.setValue(QStringLiteral("firstAgilentLoad"), c.asked);
        settings.setValue(QStringLiteral("agilentDateFormat"), QString::fromLatin1(c.format));
        int prompts = 0;
        if (!c.asked)
            uitest::onNextModal([&](QWidget* modal) {
                auto* dialog = qobject_cast<QDialog*>(modal);
                ASSERT_TRUE(dialog);
                ++prompts;
                EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Set Date/Time Format"));
                // A folder's prompt shows the time line of the folder's first Agilent file.
                auto* line = dialog->findChild<QLabel*>(QStringLiteral("DateLine"));
                ASSERT_NE(line, nullptr);
                EXPECT_TRUE(line->text().startsWith(QStringLiteral("Acquired      : "))) << line->text().toStdString();
                dialog->findChild<QComboBox*>()->setCurrentText(QString::fromLatin1(c.format));
                if (QLatin1String(c.answer) == QLatin1String("Cancel"))
                    dialog->reject();
                else
                    dialog->accept();
            });
        CommonUI::processImportFileList({run.absolutePath()});
        ASSERT_TRUE(ostreltest::waitFor([] { return !importchain::chainRunning(); }, 30000));
        ostreltest::processEvents();
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(Session().data()->importedMassSpecFiles().size(), c.imported);
        if (*c.summary)
            EXPECT_EQ(countContaining(logMessages(), QString::fromLatin1(c.summary)), 1) << logMessages().join('\n').toStdString();
        else
            EXPECT_EQ(countContaining(logMessages(), QStringLiteral("Import summary:")), 0);
        EXPECT_EQ(QSettings().value(QStringLiteral("firstAgilentLoad")).toBool(),
                  c.asked || QLatin1String(c.answer) == QLatin1String("OK"));
    }
}

namespace {

// The five Agilent exports of the shared test data, or an empty list when they are not reachable.
QStringList agilentExports()
{
    QDir run(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside/agilent/csv-2015"));
    if (!run.exists()) run.setPath(ostreltest::sourceDir() + QStringLiteral("/../../shared/testdata/outside/agilent/csv-2015"));
    QStringList files;
    for (const QString& name : run.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
        files << run.filePath(name);
    return files;
}

} // namespace

// An import that leaves files out, given as a folder (of links to the exports) or as a list, ends as a
// failed file's import does: the chain's task says "A problem occurred. Check messages." whatever its
// last importer said, and the summary, naming how many failed, is an error (which the main window's
// Messages button signals). An import of which nothing was imported leaves an empty session
// unmodified. The date question offers the layout that reads the files' own time line.
TEST_F(ImportActionsTest, AnImportThatLeavesFilesOutSaysSoOnEveryRoad)
{
    const QStringList exports = agilentExports();
    if (exports.size() != 5) GTEST_SKIP() << "the shared instrument files are not reachable";

    struct Case
    {
        const char* name;
        bool folder;        // a folder of links, else the list of its files
        int good;           // links to the first exports
        int bad;            // copies refused for their time stamps
        const char* layout; // the stored layout; empty: asked, and the offered layout taken
        int imported;
        const char* summary;
        bool problem;
    };
    const Case cases[] = {
        {"a folder of links to the five exports", true, 5, 0, "", 5,
         "Import summary: 5 selected for import - 5 imported - 0 had no matching importer - 0 failed to import", false},
        {"a folder whose five files fail", true, 5, 0, "dd MM yyyy hh mm ss", 0,
         "Import summary: 5 selected for import - 0 imported - 0 had no matching importer - 5 failed to import", true},
        {"a folder of which two of five fail", true, 3, 2, "", 3,
         "Import summary: 5 selected for import - 3 imported - 0 had no matching importer - 2 failed to import", true},
        {"a list whose five files fail", false, 5, 0, "dd MM yyyy hh mm ss", 0,
         "Import summary: 5 selected for import - 0 imported - 0 had no matching importer - 5 failed to import", true},
        {"a list of which two of five fail", false, 3, 2, "MMM dd yyyy hh mm ss", 3,
         "Import summary: 5 selected for import - 3 imported - 0 had no matching importer - 2 failed to import", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        Session().setSessionModified(false);
        OvLog().clear();
        QTemporaryDir day;
        QStringList files;
        for (int i = 0; i < c.good; ++i) {
            const QString link = day.filePath(QFileInfo(exports.at(i)).fileName());
            ASSERT_TRUE(QFile::link(exports.at(i), link));
            files << link;
        }
        for (int i = 0; i < c.bad; ++i) {
            const QString copy = day.filePath(QStringLiteral("bad-%1.csv").arg(i));
            ASSERT_TRUE(ostreltest::writeWithBrokenDate(exports.at(c.good + i), copy));
            files << copy;
        }
        QSettings settings;
        const bool asked = *c.layout == 0;
        settings.setValue(QStringLiteral("firstAgilentLoad"), !asked);
        settings.setValue(QStringLiteral("agilentDateFormat"), QString::fromLatin1(c.layout));
        QString offered;
        if (asked)
            uitest::onNextModal([&offered](QWidget* modal) {
                auto* dialog = qobject_cast<QDialog*>(modal);
                ASSERT_TRUE(dialog);
                offered = dialog->findChild<QComboBox*>()->currentText();
                dialog->accept();
            });
        QString taskMessage;
        const QMetaObject::Connection watch =
            QObject::connect(&Session(), &SessionManager::taskChanged, [&taskMessage](QObject* task) {
                if (task && task->objectName() == QLatin1String("ImportChainTask") &&
                    Session().tasksMap().contains(task))
                    taskMessage = Session().tasksMap().value(task).message;
            });
        CommonUI::processImportFileList(c.folder ? QStringList{day.path()} : files);
        ASSERT_TRUE(ostreltest::waitFor([] { return !importchain::chainRunning(); }, 30000));
        ostreltest::processEvents();
        QObject::disconnect(watch);

        // The exports' time line reads "Oct 29 2015  03:06:01 pm": the one layout that reads it.
        if (asked) {
            EXPECT_EQ(offered, QStringLiteral("MMM dd yyyy hh mm ss"));
        }
        EXPECT_EQ(Session().data()->importedMassSpecFiles().size(), c.imported);
        QSharedPointer<LogEntry> summary;
        for (const auto& entry : OvLog().entries())
            if (entry->message().startsWith(QLatin1String("Import summary:"))) summary = entry;
        ASSERT_TRUE(summary) << logMessages().join('\n').toStdString();
        const QStringList lines = summary->message().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.first(), QString::fromLatin1(c.summary));
        // Then each file left out, with the importer's reason: every one refused for its time stamp.
        const int leftOut = c.good + c.bad - c.imported;
        ASSERT_EQ(lines.size(), leftOut > 0 ? 2 + leftOut : 1) << summary->message().toStdString();
        if (leftOut > 0) {
            EXPECT_EQ(lines.at(1), QStringLiteral("Not imported:"));
        }
        for (int i = 2; i < lines.size(); ++i)
            EXPECT_TRUE(lines.at(i).contains(QLatin1String("impossible or invalid time stamp"))) << lines.at(i).toStdString();
        EXPECT_EQ(summary->type(), c.problem ? LogEntry::Error : LogEntry::Info);
        EXPECT_EQ(taskMessage == QLatin1String("A problem occurred. Check messages."), c.problem) << taskMessage.toStdString();
        EXPECT_EQ(Session().sessionModified(), c.imported > 0);
    }
}

// A folder whose files the session holds already imports nothing new and leaves nothing out: its
// summary is no error and its task ends as usual.
TEST_F(ImportActionsTest, AFolderImportedAgainLeavesNothingOut)
{
    const QStringList exports = agilentExports();
    if (exports.size() != 5) GTEST_SKIP() << "the shared instrument files are not reachable";
    QSettings settings;
    settings.setValue(QStringLiteral("firstAgilentLoad"), true);
    settings.setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    QTemporaryDir day;
    for (const QString& file : exports)
        ASSERT_TRUE(QFile::link(file, day.filePath(QFileInfo(file).fileName())));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        OvLog().clear();
        CommonUI::processImportFileList({day.path()});
        ASSERT_TRUE(ostreltest::waitFor([] { return !importchain::chainRunning(); }, 30000));
        ostreltest::processEvents();
        EXPECT_EQ(Session().data()->importedMassSpecFiles().size(), 5);
        QSharedPointer<LogEntry> summary;
        for (const auto& entry : OvLog().entries())
            if (entry->message().startsWith(QLatin1String("Import summary:"))) summary = entry;
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->type(), LogEntry::Info) << summary->message().toStdString();
    }
}
