// A stop on the desktop is told as a stop: Abort! on the Templates page and Stop Running Work (Ctrl+.)
// on the scheme page, at several moments of the Agilent day's reduction by Trace Elements Next, open no
// error box and say what they stopped and what they left (the step that did not end, the scheme's
// channels made and not made, the steps not run); a folder import stopped after some of its files
// imports no further file and its summary says how many were read. A run whose steps end with warnings
// says so where a failure's strip stands, and a failure of many lines shows its first lines and how
// many more. Screenshots stops_<case>.png of each state.
#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "editors/ptdialogs.h"
#include "guitest.h"
#include "log/log.h"
#include "mainwindowfactory.h"
#include "ostrelapplication.h"
#include "ostrelwindow.h"
#include "page/templatewidget.h"
#include "plugins/pluginmanager.h"
#include "processingtemplate.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "widgets/drswidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QString exports()
{
    return guitest::outsideData() + QStringLiteral("/agilent/csv-2015");
}

OstrelWindow* onlyWindow()
{
    return CUI().windowCount() == 1 ? qobject_cast<OstrelWindow*>(CUI().window(0)) : nullptr;
}

// Every box the program opens while it lives: its name and text, each answered with its default
// button (Ok) so that the run goes on.
class BoxWatch
{
public:
    explicit BoxWatch(const QString& shotName)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, shotName] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || !box->isVisible()) return;
            m_boxes << box->objectName() + QStringLiteral(": ") + box->text();
            guitest::screenshot(box, QStringLiteral("%1_box%2").arg(shotName).arg(m_boxes.size()));
            QAbstractButton* button = box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton())
                                                           : box->buttons().value(0);
            if (button) button->click();
        });
        m_timer.start(20);
    }
    QStringList boxes() const { return m_boxes; }
    // The boxes of logged errors, the ones a stop must not open.
    QStringList errorBoxes() const { return m_boxes.filter(QRegularExpression(QStringLiteral("^loggedErrorBox"))); }

private:
    QTimer m_timer;
    QStringList m_boxes;
};

// Gives the program's boxes time to open: an error's box is queued after the entry, and none opens
// within two seconds of the last one shown.
void letBoxesOpen()
{
    ostreltest::waitFor([] { return false; }, 600);
    ostreltest::processEvents();
}

void waitPastTheLastBox()
{
    auto* app = qobject_cast<OstrelApplication*>(QCoreApplication::instance());
    if (!app) return;
    ostreltest::waitFor([app] {
        return !app->lastErrorShownTime().isValid() || app->lastErrorShownTime().msecsTo(QDateTime::currentDateTime()) > 3000;
    }, 6000);
}

QStringList entriesSince(int first, LogEntry::LogEntryType type)
{
    QStringList found;
    const auto entries = OvLog().entries();
    for (int i = first; i < entries.size(); ++i)
        if (entries.at(i)->type() == type) found << entries.at(i)->message();
    return found;
}

// A new session in its own main window, shown.
OstrelWindow* freshWindow()
{
    Session().setSessionModified(false);
    if (!Session().newSession()) return nullptr;
    if (!ostreltest::waitFor([] { return onlyWindow() != nullptr; }, 10000)) openNewMainWindow();
    OstrelWindow* window = onlyWindow();
    if (!window) return nullptr;
    window->resize(1400, 900);
    window->show();
    ostreltest::processEvents();
    return window;
}

// The project's template of the Agilent day up to its reduction, reading the exports where they are,
// with a log step after the reduction.
QString dayTemplate(const QString& folder)
{
    QFile source(ostreltest::sourceDir() + QStringLiteral("/tests/templates/data/agilent-csv2015.tpl"));
    if (!source.open(QIODevice::ReadOnly)) return QString();
    QJsonObject day = QJsonDocument::fromJson(source.readAll()).object();
    QJsonArray steps;
    for (const QJsonValue& v : day.value(QStringLiteral("Actions")).toArray()) {
        QJsonObject step = v.toObject();
        if (step.value(QStringLiteral("Name")).toString() == QLatin1String("Import")) {
            QJsonObject settings = step.value(QStringLiteral("Settings")).toObject();
            settings.insert(QStringLiteral("Path"), exports());
            step.insert(QStringLiteral("Settings"), settings);
        }
        steps.append(step);
        if (step.value(QStringLiteral("Type")).toString() == QLatin1String("RunDRS")) break;
    }
    steps.append(QJsonObject{{"Name", "Log"}, {"Type", "SaveLog"},
                             {"Settings", QJsonObject{{"SaveFilePath", folder + QStringLiteral("/log")}, {"saveCSVFile", true}}}});
    day.insert(QStringLiteral("Actions"), steps);
    const QString path = folder + QStringLiteral("/day.tpl");
    if (!guitest::writeFile(path, QJsonDocument(day).toJson())) return QString();
    return path;
}

// The input channels the scheme reduces (all but the total beam), and the concentrations it made.
QStringList inputChannels()
{
    QStringList names;
    for (const auto& c : Session().data()->timeSeriesList(TimeSeriesData::tsInput))
        if (c->name() != OstrelTotalBeamName) names << c->name();
    return names;
}

QStringList concentrations()
{
    QStringList names;
    for (const auto& c : Session().data()->timeSeriesList(TimeSeriesData::tsOutput, {{QStringLiteral("DRS"), QStringLiteral("Trace Elements Next")}}))
        names << c->name();
    return names;
}

class DesktopStops : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDir(exports()).exists()) GTEST_SKIP() << "no instrument exports";
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        QSettings().setValue(QStringLiteral("firstAgilentLoad"), true);
        QSettings().setValue(QStringLiteral("ostrelwarnings/import_size_warning"), false);
        QSettings().setValue(QStringLiteral("ostrelwarnings/Warn about blank dwell times on import"), false);
        QSettings().remove(QStringLiteral("Multithreading/ProcessingTemplate"));
        Plugins().findPlugins();
        PTDialogs::setAnswerer([](const PTDialogRequest&) { return PTDialogAnswer(); });
    }
    void TearDown() override
    {
        PTDialogs::setAnswerer({});
        CUI().undoStack()->clear();
        Session().setSessionModified(false);
    }
    QTemporaryDir m_dir;
};

// Abort! on the Templates page: at the start of the reduction, between its channels (twice), and in the
// step before it, which runs to its end. The page says what the stop left; no error box opens; the
// scheme's report names the channels it made and those it did not reach.
TEST_F(DesktopStops, AbortOnTheTemplatesPageSaysWhatItStoppedAndWhatItLeft)
{
    const QString tpl = dayTemplate(m_dir.path());
    ASSERT_FALSE(tpl.isEmpty());
    const struct
    {
        const char* name;
        // The step in which Abort! is pressed, and the share of it done by then (-1: as it starts).
        const char* step;
        double atProgress;
    } moments[] = {
        {"scheme_start", "Reduce", -1},
        {"scheme_channels_early", "Reduce", 35},
        {"scheme_channels_late", "Reduce", 60},
        {"step_before", "Internal standard", -1},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        waitPastTheLastBox();
        OstrelWindow* window = freshWindow();
        ASSERT_NE(window, nullptr);
        window->showProcessingTemplates(tpl);
        auto* page = window->findChild<TemplateWidget*>();
        ASSERT_NE(page, nullptr);
        ProcessingTemplate* t = page->processingTemplate();
        ASSERT_GT(t->n_actions(), 2);
        auto* run = page->findChild<QToolButton*>(QStringLiteral("RunButton"));
        ASSERT_NE(run, nullptr);
        const int firstEntry = int(OvLog().entries().size());
        BoxWatch boxes(QStringLiteral("stops_abort_%1").arg(QString::fromLatin1(m.name)));

        // The user's click, while the run answers the window.
        QString under;
        bool clicked = false;
        const auto abort = [&] {
            if (clicked) return;
            clicked = true;
            run->click();
        };
        const QMetaObject::Connection atStep = QObject::connect(t, &ProcessingTemplate::message, page, [&](const QString& step) {
            under = step;
            if (step == QLatin1String(m.step) && m.atProgress < 0) abort();
        });
        const QMetaObject::Connection atShare = QObject::connect(t, &ProcessingTemplate::actionProgress, page, [&](double p) {
            if (under == QLatin1String(m.step) && m.atProgress >= 0 && p >= m.atProgress && p < 100) abort();
        });
        QSignalSpy finished(t, &ProcessingTemplate::finished);
        run->click();
        ASSERT_TRUE(ostreltest::waitFor([&] { return finished.count() > 0; }, 180000));
        QObject::disconnect(atStep);
        QObject::disconnect(atShare);
        letBoxesOpen();
        EXPECT_TRUE(clicked);

        const QLabel* outcome = page->runOutcomeLabel();
        EXPECT_TRUE(outcome->isVisible());
        EXPECT_EQ(outcome->property("outcome").toString(), QStringLiteral("stop"));
        const QString said = outcome->text();
        EXPECT_TRUE(boxes.errorBoxes().isEmpty()) << boxes.boxes().join('\n').toStdString();
        EXPECT_EQ(run->text(), QStringLiteral("Run"));
        // No error was logged for the stop.
        for (const QString& e : entriesSince(firstEntry, LogEntry::Error))
            EXPECT_FALSE(e.contains(QStringLiteral("interrupted"), Qt::CaseInsensitive)) << e.toStdString();
        const QStringList made = concentrations();
        const QStringList inputs = inputChannels();
        const QStringList lines = said.split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), 4) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Ended before the stop: ")) && said.contains(QStringLiteral("steps, \"Import\" to ")))
            << said.toStdString();
        if (QLatin1String(m.step) == QLatin1String("Reduce")) {
            EXPECT_EQ(lines.first(), QStringLiteral("The run was stopped at your request in the step \"Reduce\", which did not end."));
            EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("The scheme \"Trace Elements Next\" failed: The Trace Elements Next DRS "
                                                                 "was stopped before its end: ")))
                << said.toStdString();
            EXPECT_EQ(lines.value(2), QStringLiteral("Not run: \"Log\"."));
            EXPECT_EQ(t->action(t->n_actions() - 1)->status(), PTAction::Ready);
            // Stopped before its last channel: what it made and what it left are named.
            EXPECT_LT(made.size(), inputs.size());
            if (made.isEmpty()) {
                EXPECT_TRUE(said.contains(QStringLiteral("it made no output channel"))) << said.toStdString();
            } else {
                EXPECT_TRUE(said.contains(QStringLiteral("it made %1 output channel").arg(made.size()))) << said.toStdString();
            }
            QStringList left;
            for (const QString& input : inputs)
                if (!made.contains(input + QStringLiteral("_ppm"))) left << input;
            ASSERT_FALSE(left.isEmpty());
            if (made.isEmpty()) {
                EXPECT_TRUE(said.contains(QStringLiteral("the rest of its run was not done"))) << said.toStdString();
            } else {
                EXPECT_TRUE(said.contains(QStringLiteral("without an output channel: %1").arg(left.join(QStringLiteral(", ")))))
                    << said.toStdString();
            }
            // The same report is in the log, as a warning.
            EXPECT_FALSE(entriesSince(firstEntry, LogEntry::Warning).filter(QStringLiteral("The Trace Elements Next DRS was stopped before its end")).isEmpty());
            if (QLatin1String(m.name) == QLatin1String("scheme_channels_late")) {
                EXPECT_FALSE(made.isEmpty());
            }
        } else {
            // The step under way cannot stop: it ran to its end, and the reduction never started.
            EXPECT_EQ(lines.first(), QStringLiteral("The run was stopped at your request after the step \"Internal standard\", "
                                                    "which ran to its end."));
            EXPECT_EQ(lines.value(1), QStringLiteral("Not run: \"Reduce\", \"Log\"."));
            EXPECT_TRUE(made.isEmpty());
        }
        guitest::screenshot(window, QStringLiteral("stops_abort_%1").arg(QString::fromLatin1(m.name)));
    }
}

// Stop Running Work (Ctrl+.) on the scheme page, as the scheme starts and between its channels, after a
// whole run: no error box; the log's warning names the channels made, those not reached and those of
// the last run not made again; the page offers a new run.
TEST_F(DesktopStops, StopRunningWorkOnTheSchemePageIsToldAsAStop)
{
    const QString tpl = dayTemplate(m_dir.path());
    ASSERT_FALSE(tpl.isEmpty());
    const struct
    {
        const char* name;
        double atProgress;
    } moments[] = {{"start", 0}, {"channels", 45}};
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        waitPastTheLastBox();
        OstrelWindow* window = freshWindow();
        ASSERT_NE(window, nullptr);
        // The whole day, reduced once.
        window->showProcessingTemplates(tpl);
        auto* page = window->findChild<TemplateWidget*>();
        ASSERT_NE(page, nullptr);
        QSignalSpy finished(page->processingTemplate(), &ProcessingTemplate::finished);
        page->runTemplate();
        ASSERT_TRUE(ostreltest::waitFor([&] { return finished.count() > 0; }, 180000));
        const QStringList wholeRun = concentrations();
        ASSERT_EQ(wholeRun.size(), inputChannels().size());
        letBoxesOpen();
        waitPastTheLastBox();

        window->pageActions()[3]->trigger();
        ostreltest::processEvents();
        auto* drs = window->findChild<DRSWidget*>();
        ASSERT_NE(drs, nullptr);
        DataReductionScheme* scheme = Session().currentDRS();
        ASSERT_NE(scheme, nullptr);
        ASSERT_EQ(scheme->drsName(), QStringLiteral("Trace Elements Next"));
        auto* crunch = drs->findChild<QAbstractButton*>(QStringLiteral("crunchDataButton"));
        ASSERT_NE(crunch, nullptr);
        const int firstEntry = int(OvLog().entries().size());
        BoxWatch boxes(QStringLiteral("stops_scheme_page_%1").arg(QString::fromLatin1(m.name)));
        bool stopped = false;
        const auto connection = QObject::connect(scheme, &DataReductionScheme::progress, drs, [&](double p) {
            if (stopped || p < m.atProgress || p >= 100) return;
            stopped = true;
            window->stopRunningWork();
        }, Qt::DirectConnection);
        crunch->click();
        ASSERT_TRUE(ostreltest::waitFor([&] { return !drs->isRunning(); }, 180000));
        QObject::disconnect(connection);
        letBoxesOpen();
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(scheme->stoppedByRequest());
        EXPECT_TRUE(boxes.errorBoxes().isEmpty()) << boxes.boxes().join('\n').toStdString();
        EXPECT_EQ(crunch->text(), QStringLiteral("Crunch Data!"));
        for (const QString& e : entriesSince(firstEntry, LogEntry::Error))
            EXPECT_FALSE(e.contains(QStringLiteral("interrupted"), Qt::CaseInsensitive)) << e.toStdString();
        const QStringList reports =
            entriesSince(firstEntry, LogEntry::Warning).filter(QStringLiteral("The Trace Elements Next DRS was stopped before its end: "));
        ASSERT_EQ(reports.size(), 1) << entriesSince(firstEntry, LogEntry::Warning).join('\n').toStdString();
        const QString report = reports.first();
        const QStringList made = concentrations();
        EXPECT_LT(made.size(), wholeRun.size());
        const int notAgain = report.indexOf(QStringLiteral("of its last run's channels, not made again: "));
        ASSERT_GE(notAgain, 0) << report.toStdString();
        for (const QString& c : wholeRun)
            EXPECT_EQ(report.indexOf(c, notAgain) >= 0, !made.contains(c)) << c.toStdString() << "\n" << report.toStdString();
        guitest::screenshot(window, QStringLiteral("stops_scheme_page_%1").arg(QString::fromLatin1(m.name)));
    }
}

// A folder of many exports, stopped after some of its files: the import reads no further file, its
// summary says how many were imported and how many the stop left unread (together every file of the
// folder), and it is no failure (no error box, the task does not say it finished the folder).
TEST_F(DesktopStops, AStopDuringAFolderImportEndsItAtTheNextFileAndTheSummarySaysHowManyWereRead)
{
    // The day's exports many times over, each a few minutes after the one before.
    const QString folder = m_dir.filePath(QStringLiteral("many"));
    const QStringList sources{QStringLiteral("STD-1.csv"), QStringLiteral("Sample-1.csv"), QStringLiteral("Sample-2.csv")};
    const QDateTime start(QDate(2015, 10, 29), QTime(8, 0, 0));
    constexpr int kFiles = 120;
    for (int i = 0; i < kFiles; ++i) {
        QString text = QString::fromLatin1(guitest::readAll(exports() + QLatin1Char('/') + sources.at(i % sources.size())));
        const QString stamp = QLocale::c().toString(start.addSecs(300 * i), QStringLiteral("MMM dd yyyy  hh:mm:ss ap"));
        text.replace(QRegularExpression(QStringLiteral("Acquired      : [^u]*using")), QStringLiteral("Acquired      : %1 using").arg(stamp));
        ASSERT_TRUE(guitest::writeFile(folder + QStringLiteral("/run-%1.csv").arg(i, 3, 10, QLatin1Char('0')), text.toLatin1()));
    }
    // Stop Running Work as the import reports the share of the folder it has done: at its first file,
    // and a tenth of the way through.
    for (const double stopAt : {0.0, 10.0}) {
        SCOPED_TRACE(stopAt);
        waitPastTheLastBox();
        OstrelWindow* window = freshWindow();
        ASSERT_NE(window, nullptr);
        const int firstEntry = int(OvLog().entries().size());
        BoxWatch boxes(QStringLiteral("stops_folder_at_%1").arg(int(stopAt)));
        DataManager* data = Session().data();
        bool stopped = false;
        QString lastTaskMessage;
        QObject::connect(&Session(), &SessionManager::taskChanged, window, [&](QObject* task) {
            Task* t = Session().task(task);
            if (!t) return;
            lastTaskMessage = t->message;
            if (!stopped && t->progress >= stopAt) {
                stopped = true;
                window->stopRunningWork();
            }
        });
        CommonUI::processImportFileList({folder});
        ASSERT_TRUE(ostreltest::waitFor([&] {
            return !entriesSince(firstEntry, LogEntry::Info).filter(QStringLiteral("Import summary:")).isEmpty() ||
                   !entriesSince(firstEntry, LogEntry::Error).filter(QStringLiteral("Import summary:")).isEmpty();
        }, 180000));
        letBoxesOpen();
        EXPECT_TRUE(stopped);
        const int imported = data->importedMassSpecFiles().size();
        // The file under way when the stop came ends; none after it is read (a stop as the folder's
        // import starts reads none).
        EXPECT_LE(imported, int(kFiles * stopAt / 100) + 3);
        if (stopAt > 0) {
            EXPECT_GE(imported, 1);
        }
        const QStringList summaries = entriesSince(firstEntry, LogEntry::Info).filter(QStringLiteral("Import summary:"));
        ASSERT_EQ(summaries.size(), 1) << entriesSince(firstEntry, LogEntry::Error).join('\n').toStdString();
        EXPECT_TRUE(summaries.first().contains(QStringLiteral(" - %1 imported").arg(imported))) << summaries.first().toStdString();
        EXPECT_TRUE(summaries.first().contains(
            QStringLiteral(" - %1 not read: the import was stopped at the user's request").arg(kFiles - imported)))
            << summaries.first().toStdString();
        EXPECT_TRUE(summaries.first().contains(QStringLiteral(" - 0 failed to import"))) << summaries.first().toStdString();
        EXPECT_FALSE(entriesSince(firstEntry, LogEntry::Info).filter(QStringLiteral("Stopping the import at the user's request.")).isEmpty());
        EXPECT_TRUE(boxes.errorBoxes().isEmpty()) << boxes.boxes().join('\n').toStdString();
        EXPECT_NE(lastTaskMessage, QStringLiteral("Finished loading sample data"));
        guitest::screenshot(window, QStringLiteral("stops_folder_at_%1").arg(int(stopAt)));
    }
}

// A run whose steps end with warnings says so above the step list, as a failure's strip does, naming
// each such step; a failure of many lines shows its first lines and how many more, never a strip that
// takes the page. A run with warnings opens no box.
TEST_F(DesktopStops, WarningsAndLongFailuresAreToldInAStripOfAFewLines)
{
    const QString warned = m_dir.filePath(QStringLiteral("warned.tpl"));
    ASSERT_TRUE(guitest::writeFile(
        warned, QJsonDocument(QJsonObject{{"Actions", QJsonArray{QJsonObject{
                                                          {"Name", "Log"},
                                                          {"Type", "SaveLog"},
                                                          {"Settings", QJsonObject{{"SaveFilePath", m_dir.filePath(QStringLiteral("log"))},
                                                                                   {"saveCSVFile", true},
                                                                                   {"NoSuchSetting", 1}}}}}}})
                    .toJson()));
    // A folder of 200 exports, each damaged in its first row: the import fails naming every one.
    const QString junk = m_dir.filePath(QStringLiteral("junk"));
    const QStringList head = QString::fromLatin1(guitest::readAll(exports() + QStringLiteral("/STD-1.csv"))).split(QLatin1Char('\n')).mid(0, 4);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(guitest::writeFile(junk + QStringLiteral("/damaged-%1.csv").arg(i, 3, 10, QLatin1Char('0')),
                                       (head.join(QLatin1Char('\n')) + QStringLiteral("\n0.3,abc,def\n")).toLatin1()));
    const QString failing = m_dir.filePath(QStringLiteral("failing.tpl"));
    ASSERT_TRUE(guitest::writeFile(
        failing, QJsonDocument(QJsonObject{{"Actions", QJsonArray{QJsonObject{
                                                           {"Name", "Import"},
                                                           {"Type", "ImportMS"},
                                                           {"Settings", QJsonObject{{"Import Type", "Folder"}, {"Path", junk}}}}}}})
                     .toJson()));
    const struct
    {
        const char* name;
        QString tpl;
        const char* outcome;
        const char* firstLine;
    } cases[] = {
        {"warnings", warned, "warnings", "The run went to its end with warnings."},
        {"many_lines", failing, "failure", "The step \"Import\" failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        waitPastTheLastBox();
        OstrelWindow* window = freshWindow();
        ASSERT_NE(window, nullptr);
        window->showProcessingTemplates(c.tpl);
        auto* page = window->findChild<TemplateWidget*>();
        ASSERT_NE(page, nullptr);
        BoxWatch boxes(QStringLiteral("stops_strip_%1").arg(QString::fromLatin1(c.name)));
        QSignalSpy finished(page->processingTemplate(), &ProcessingTemplate::finished);
        page->runTemplate();
        ASSERT_TRUE(ostreltest::waitFor([&] { return finished.count() > 0; }, 180000));
        letBoxesOpen();
        ostreltest::waitFor([] { return false; }, 2500);
        ostreltest::processEvents();
        const QLabel* outcome = page->runOutcomeLabel();
        ASSERT_TRUE(outcome->isVisible());
        EXPECT_EQ(outcome->property("outcome").toString(), QLatin1String(c.outcome));
        const QStringList lines = outcome->text().split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.first().startsWith(QLatin1String(c.firstLine))) << outcome->text().toStdString();
        EXPECT_LE(lines.size(), 4);
        EXPECT_LT(outcome->height(), window->height() / 5) << outcome->height();
        if (QLatin1String(c.name) == QLatin1String("warnings")) {
            EXPECT_TRUE(outcome->text().contains(QStringLiteral("The step \"Log\" ended with warnings: "))) << outcome->text().toStdString();
            EXPECT_TRUE(boxes.errorBoxes().isEmpty());
        } else {
            EXPECT_TRUE(lines.last().contains(QStringLiteral("more lines"))) << outcome->text().toStdString();
        }
        guitest::screenshot(window, QStringLiteral("stops_strip_%1").arg(QString::fromLatin1(c.name)));
    }
}

} // namespace

namespace {

// One fault, one box: a step that logs an error and fails long after it (here three seconds, well past
// the two seconds within which the program opens no second box) has the box of its own error only; the
// run's failure still stands in the log and above the step list. On the page's thread and on the pool.
TEST_F(DesktopStops, AStepThatLogsAnErrorAndFailsLaterOpensOneBox)
{
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "on the pool" : "on the page's thread");
        waitPastTheLastBox();
        OstrelWindow* window = freshWindow();
        ASSERT_NE(window, nullptr);
        window->showProcessingTemplates(QString());
        auto* page = window->findChild<TemplateWidget*>();
        ASSERT_NE(page, nullptr);
        page->newTemplate();
        // Made here, not read from a file: its code needs no agreement.
        const QSharedPointer<PTAction> step = ProcessingTemplate::createAction(PTAction::Python, QStringLiteral("Read the day"));
        step->setSetting(QStringLiteral("Code Source"), QStringLiteral("Code"));
        step->setSetting(QStringLiteral("Code"), QStringLiteral("import time\nOvLog.error('The day could not be read.')\n"
                                                                "time.sleep(3)\nraise ValueError('no day')\n"));
        page->processingTemplate()->appendAction(step);
        const int firstEntry = int(OvLog().entries().size());
        BoxWatch boxes(QStringLiteral("stops_one_box_%1").arg(threaded ? QStringLiteral("pool") : QStringLiteral("page")));
        QSettings().setValue(QStringLiteral("Multithreading/ProcessingTemplate"), threaded);
        QSignalSpy finished(page->processingTemplate(), &ProcessingTemplate::finished);
        page->runTemplate();
        ASSERT_TRUE(ostreltest::waitFor([&] { return finished.count() > 0; }, 60000));
        QSettings().remove(QStringLiteral("Multithreading/ProcessingTemplate"));
        ostreltest::waitFor([] { return false; }, 4000);
        ostreltest::processEvents();
        ASSERT_EQ(boxes.errorBoxes().size(), 1) << boxes.boxes().join('\n').toStdString();
        EXPECT_TRUE(boxes.errorBoxes().first().contains(QStringLiteral("The day could not be read."))) << boxes.boxes().join('\n').toStdString();
        EXPECT_EQ(entriesSince(firstEntry, LogEntry::Error).filter(QStringLiteral("Sadly, the processing template has failed")).size(), 1);
        EXPECT_EQ(page->runOutcomeLabel()->property("outcome").toString(), QStringLiteral("failure"));
        EXPECT_TRUE(page->runOutcomeLabel()->text().startsWith(QStringLiteral("The step \"Read the day\" failed: ")))
            << page->runOutcomeLabel()->text().toStdString();
        guitest::screenshot(window, QStringLiteral("stops_one_box_%1").arg(threaded ? QStringLiteral("pool") : QStringLiteral("page")));
    }
}

} // namespace
