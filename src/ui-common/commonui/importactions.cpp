#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "commonui/importchain.h"
#include "commonui/klbentrydialog.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "importer/abstractimporter.h"
#include "io/importerframe.h"
#include "io/importfinish.h"
#include "io/importoutcome.h"
#include "libs/libsfile.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

const char* const kImportSignature = "static void CommonUI::processImportFileList(QStringList)";

QString homePath()
{
    return QDir::home().absolutePath();
}

// The one chain of importers that runs at a time, shared by every call of the import actions.
struct ChainState
{
    QList<AbstractImporter*> pending;
    // Set while a wired chain runs: a second list must not empty the list under it.
    bool running = false;
    // The user stopped the chain: the files not started yet are left out.
    bool stopRequested = false;
    // Files of the running chain left out because the user stopped it: no failure of the import.
    bool leftOutByStop = false;
    int filesLeftByStop = 0;
    // The choice of each KLB archive of the list, set on the session just before its importer
    // starts, so that every archive imports its own entries.
    QMap<QString, QPair<QStringList, QStringList>> klbChoices;
    // The dialog open when the chain started (the one it was started from, if any): the chain's own
    // questions wait only for boxes opened after it.
    QPointer<QWidget> modalAtStart;
};

ChainState& chainState()
{
    static ChainState state;
    return state;
}

// What the log receives while a chain runs, from any thread: the warnings and errors of each
// importer's run (its file's reasons when it is not imported), and the errors, whose boxes wait for the
// summary: those it names with a file not imported are shown in its box, the others keep their own.
struct ChainLog
{
    std::mutex mutex;
    bool recording = false;
    int current = -1;
    QVector<QStringList> reasons;
    QList<QPair<QString, QDateTime>> errors;
    // The errors of the last chain that its summary names.
    QList<QPair<QString, QDateTime>> named;
    QMetaObject::Connection watch;
};

ChainLog& chainLog()
{
    static ChainLog log;
    return log;
}

void startRecording(int importers)
{
    ChainLog& log = chainLog();
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        log.recording = true;
        log.current = -1;
        log.reasons = QVector<QStringList>(importers);
        log.errors.clear();
        log.named.clear();
    }
    QObject::disconnect(log.watch);
    log.watch = QObject::connect(
        &OvLog(), &Log::newEntryAdded, &OvLog(),
        [](const LogEntry& entry) {
            const LogEntry::LogEntryType type = entry.type();
            const bool error = type == LogEntry::Error || type == LogEntry::CriticalError;
            if (!error && type != LogEntry::Warning) return;
            ChainLog& log = chainLog();
            std::lock_guard<std::mutex> lock(log.mutex);
            if (!log.recording) return;
            if (log.current >= 0 && log.current < log.reasons.size()) log.reasons[log.current] << entry.message();
            if (error) log.errors.append(qMakePair(entry.message(), entry.time()));
        },
        Qt::DirectConnection);
}

// The reasons each importer's run logged, in chain order; the recording ends.
QVector<QStringList> stopRecording()
{
    ChainLog& log = chainLog();
    QObject::disconnect(log.watch);
    std::lock_guard<std::mutex> lock(log.mutex);
    log.recording = false;
    return log.reasons;
}

// Of the errors logged during the chain, those the summary names with the files it did not import.
void noteNamedErrors(const QStringList& notImported)
{
    ChainLog& log = chainLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.named.clear();
    for (const auto& error : qAsConst(log.errors))
        if (std::any_of(notImported.cbegin(), notImported.cend(),
                        [&error](const QString& line) { return line.contains(error.first); }))
            log.named.append(error);
    log.errors.clear();
}

void recordRunOf(int index)
{
    ChainLog& log = chainLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.current = index;
}

// Waits, answering events, while a box opened since the chain started is open: the question that ends
// an import (the dwell times) comes after the summary's box, never over it.
void waitForBoxesOfTheChain()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    const QPointer<QWidget> context = chainState().modalAtStart;
    for (;;) {
        const QPointer<QWidget> open = QApplication::activeModalWidget();
        if (!open || open == context) return;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, open] {
            if (!open || !open->isVisible() || QApplication::activeModalWidget() != open) loop.quit();
        });
        poll.start(50);
        loop.exec();
    }
}

bool isKlbPath(const QString& path)
{
    return path.endsWith(QLatin1String("KLB"), Qt::CaseInsensitive);
}

// Importers made but never started are not owned by anybody else.
void discardPending()
{
    ChainState& state = chainState();
    for (AbstractImporter* importer : state.pending)
        if (importer) importer->deleteLater();
    state.pending.clear();
    state.klbChoices.clear();
}

// The first importer, in name order, that reads the path; null when none does. Refusing
// instances are deleted at once, so no importer is left to handle two paths.
AbstractImporter* chooseImporter(const QString& path, QString* chosenName = nullptr)
{
    const QStringList names = Plugins().importerMetaData().keys();
    for (const QString& name : names) {
        AbstractImporter* importer = nullptr;
        try {
            importer = Plugins().createImporter(name);
        } catch (const std::exception& e) {
            qDebug() << "Could not make an importer" << name << e.what();
            continue;
        }
        if (!importer) continue; // the library failed to make an instance
        importer->setFileName(path);
        bool accepted = false;
        try {
            accepted = importer->correctFormat();
        } catch (const std::exception& e) {
            qDebug() << "The format check of" << name << "failed for" << path << e.what();
        }
        if (accepted) {
            if (chosenName) *chosenName = name;
            return importer;
        }
        delete importer;
    }
    return nullptr;
}

QAction* windowAction(const QString& objectName)
{
    QWidget* window = CUI().window(0);
    return window ? window->findChild<QAction*>(objectName) : nullptr;
}

// The size warning; false when the user cancels.
bool confirmImportSize(qint64 totalBytes)
{
    QMessageBox box;
    box.setObjectName(QStringLiteral("ImportSizeWarning"));
    // Over the main window, never behind a tool window that stays on top.
    CommonUI::putInFront(&box);
    box.setIcon(QMessageBox::Warning);
    box.setText(QObject::tr("You are about to import %1 MB of data. Do you want to proceed?")
                    .arg(totalBytes / importchain::kBytesPerMegabyte));
    auto* check = new QCheckBox(QObject::tr("Do not show this warning again"));
    box.setCheckBox(check);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() == QMessageBox::Cancel) return false;
    if (check->isChecked()) QSettings().setValue(QStringLiteral("ostrelwarnings/import_size_warning"), false);
    return true;
}

// The entries of a folder itself (not of its subfolders) that the import patterns name.
int countFolderEntries(const QString& folder)
{
    QStringList patterns = Plugins().getListOfImportFileTypes().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    patterns.removeAll(QStringLiteral("*.ov4"));
    return QDir(folder).entryList(patterns, QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

// The date-format prompt for each of these importers whose format was never asked about, with the
// line of the file the layout is for; false when the user cancelled one.
bool askFirstLoadDateFormats(const QList<importchain::DatedFile>& files)
{
    for (const importchain::DatedFile& file : files) {
        const bool agilent = file.importerName == QLatin1String("AgilentImporter");
        const bool xseries = file.importerName == QLatin1String("XSeriesImporter");
        if ((agilent && !QSettings().value(QStringLiteral("firstAgilentLoad"), false).toBool()) ||
            (xseries && !QSettings().value(QStringLiteral("firstXSeriesLoad"), false).toBool())) {
            const bool answered =
                agilent ? importchain::askDateFormat(QStringLiteral("Agilent"), QStringLiteral("agilentDateFormat"),
                                                     QStringLiteral("firstAgilentLoad"), file)
                        : importchain::askDateFormat(QStringLiteral("XSeries"), QStringLiteral("xSeriesDateFormat"),
                                                     QStringLiteral("firstXSeriesLoad"), file);
            if (!answered) return false;
        }
    }
    return true;
}

// Whether the layout reads the time stamp as the instrument importers take it: a valid time after the
// earliest they accept (30,000,000 s after 1970).
bool readsStamp(const QString& stamp, const QString& layout)
{
    const QDateTime time = AbstractImporter::convertTimeStamp(stamp, layout);
    return time.isValid() && time.toSecsSinceEpoch() >= 30000000;
}

// Whether each importer of a chain imported its file, judged by what its run did to the session
// (ImportOutcome) as soon as it has ended: before the next one runs, the last one at the chain's end.
struct ChainJudgement
{
    QList<AbstractImporter*> importers;
    std::vector<std::unique_ptr<ImportOutcome>> marks;
    std::vector<char> imported;

    explicit ChainJudgement(const QList<AbstractImporter*>& list)
        : importers(list), marks(size_t(list.size())), imported(size_t(list.size()), 0)
    {
    }
    void begin(int index) { marks[size_t(index)] = std::make_unique<ImportOutcome>(Session().data()); }
    void end(int index)
    {
        const auto& mark = marks[size_t(index)];
        imported[size_t(index)] = mark && mark->imported(importers.at(index));
    }
};

void startImporter(AbstractImporter* importer, int index, const std::shared_ptr<ChainJudgement>& judgement)
{
    ChainState& state = chainState();
    recordRunOf(index);
    if (index > 0) judgement->end(index - 1);
    judgement->begin(index);
    const QString path = importer->fileName();
    if (state.stopRequested) {
        // Ends at once, so that the chain reaches its end (summary, clean-up) without reading the file.
        OvLog().information(QObject::tr("The import was stopped: \"%1\" was not imported.").arg(path));
        state.leftOutByStop = true;
        ++state.filesLeftByStop;
        QMetaObject::invokeMethod(importer, "finished", Qt::QueuedConnection);
        return;
    }
    if (state.klbChoices.contains(path)) {
        const auto& choice = state.klbChoices.value(path);
        Session().setProperty("KLBImportFiles", choice.first);
        Session().setProperty("KLBImportLogs", choice.second);
    }
    importer->importDataAsync();
}

void wireAndStart(int entriesSelected, int unmatched, const QStringList& skipped, int heldBefore)
{
    ChainState& state = chainState();
    SessionManager* session = &Session();
    const QList<AbstractImporter*> importers = state.pending;

    // The chain is one task with one progress, whatever the number of files: its progress runs from
    // the first file's start to the last file's end, each file taking its share. The task ends with the
    // chain (the object goes with the importers).
    auto* chainTask = new QObject;
    chainTask->setObjectName(QStringLiteral("ImportChainTask"));
    chainTask->setProperty("task_title", importers.first()->property("task_title"));
    QPointer<QObject> chainTaskGuard(chainTask);
    const int count = importers.size();
    for (int i = 0; i < count; ++i) {
        AbstractImporter* importer = importers.at(i);
        QObject::connect(importer, &AbstractImporter::task, session,
                         [session, chainTaskGuard](const QString&) {
                             if (chainTaskGuard) session->registerTask(chainTaskGuard);
                         });
        QObject::connect(importer, &AbstractImporter::message, session, [session, chainTaskGuard](const QString& text) {
            if (chainTaskGuard) session->updateTaskMessage(text, chainTaskGuard);
        });
        QObject::connect(importer, &AbstractImporter::progress, session, [session, chainTaskGuard, i, count](double value) {
            if (chainTaskGuard)
                session->updateTaskProgress((100.0 * i + std::clamp(value, 0.0, 100.0)) / count, chainTaskGuard);
        });
        QObject::connect(importer, &AbstractImporter::progress, importer,
                         [] { QCoreApplication::processEvents(); }, Qt::DirectConnection);
        DataManager* data = session->data();
        QObject::connect(importer, &AbstractImporter::timeSeriesData, data,
                         &DataManager::registerTimeSeriesFromOstrelArrays, Qt::DirectConnection);
    }
    const auto judgement = std::make_shared<ChainJudgement>(importers);
    for (int i = 0; i + 1 < importers.size(); ++i) {
        AbstractImporter* next = importers.at(i + 1);
        QObject::connect(importers.at(i), &AbstractImporter::finished, next,
                         [next, i, judgement] { startImporter(next, i + 1, judgement); }, Qt::QueuedConnection);
    }

    const QList<QSharedPointer<ImportedMassSpecFile>> recordsBefore = session->data()->importedMassSpecFiles();
    const int filesBefore = recordsBefore.size();
    // What the session holds before the chain: an import that added nothing changes nothing, and does
    // not mark the session modified.
    const auto outcome = std::make_shared<ImportOutcome>(session->data());
    AbstractImporter* last = importers.last();
    // The whole chain is one ingestion batch: files that extend loaded channels wait and are joined
    // once after the last importer, so a day of per-sample files costs in proportion to its data. The
    // join runs before the summary and the post-import step (connected first, same thread). A new
    // session in between has its own data manager: the old one, if still there, is ended.
    QPointer<DataManager> batchData = session->data();
    batchData->beginIngestionBatch();
    QObject::connect(last, &AbstractImporter::finished, session, [batchData] {
        if (batchData) batchData->endIngestionBatch();
    });
    QObject::connect(
        last, &AbstractImporter::finished, session,
        [session, chainTaskGuard, outcome] {
            ChainState& s = chainState();
            if (chainTaskGuard) chainTaskGuard->deleteLater();
            for (AbstractImporter* importer : s.pending)
                importer->deleteLaterWhenDone();
            s.pending.clear();
            s.klbChoices.clear();
            s.running = false;
            s.stopRequested = false;
            importerframe::clearStopRequest();
            if (outcome->addedSomething()) emit session->data()->dataChanged();
        },
        Qt::QueuedConnection);
    QObject::connect(last, &AbstractImporter::finished, session,
                     [session, importers, filesBefore, entriesSelected, unmatched, skipped, heldBefore, chainTaskGuard,
                      recordsBefore, outcome, judgement] {
        judgement->end(int(importers.size()) - 1);
        const QVector<QStringList> reasons = stopRecording();
        const int imported = session->data()->importedMassSpecFiles().size() - filesBefore;
        const importchain::ChainOutcome end =
            importchain::outcomeOf(importers, reasons, skipped,
                                   QVector<bool>(judgement->imported.begin(), judgement->imported.end()));
        // Held: the entries of the list the session held before the chain, and the files the containers
        // found held.
        const int held = heldBefore + end.held;
        // The files a stop left unread, of the list and inside its folders and archives, are no failure.
        const int stopped = end.stopped + chainState().filesLeftByStop;
        const int failed = std::max(end.failedFiles,
                                    importchain::failedEntries(entriesSelected, imported, unmatched + held + stopped));
        // An archive is one entry of the list, yet the files it holds are what was imported, held or
        // left out: the count selected is never less than theirs.
        const int selected = std::max(entriesSelected, imported + held + unmatched + end.failedFiles + stopped);
        const QString summary =
            importchain::summaryText(selected, imported, unmatched, failed, held, end.notImported, stopped);
        // A file left out is one an importer failed on, a container refused, or an empty or unreadable
        // one, and a folder without a file to import says so: neither a file that gave channels without
        // a file record (an XRF map), nor one the session held already, nor the files a stop left out.
        const bool leftOut = !end.notImported.isEmpty() && !chainState().leftOutByStop && end.stopped == 0;
        // Only an error summary shows the errors it names; every other error of the chain keeps its box.
        noteNamedErrors(leftOut ? end.notImported : QStringList());
        if (!leftOut) {
            OvLog().information(summary);
        } else {
            // An import that left files out ends as a failed file's import does, whatever its last
            // importer said, and the summary, naming every file left out and why, is an error, which
            // the Messages button signals and the desktop shows in its box.
            if (chainTaskGuard) session->updateTaskMessage(importerframe::problemMessage(), chainTaskGuard);
            OvLog().error(summary);
        }
        // After the summary's box, which the summary's entry has asked for by now.
        QMetaObject::invokeMethod(
            session, [recordsBefore, outcome] {
                if (outcome->addedSomething()) importchain::runPostImportStep(recordsBefore);
            },
            Qt::QueuedConnection);
    });

    state.running = true;
    state.leftOutByStop = false;
    state.filesLeftByStop = 0;
    importerframe::clearStopRequest();
    state.modalAtStart = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeModalWidget()
                                                                                   : nullptr;
    startRecording(count);
    startImporter(importers.first(), 0, judgement);
}

} // namespace

namespace importchain {

DatedFile datedFile(AbstractImporter* importer, const QString& importerName)
{
    DatedFile file;
    file.importerName = importerName;
    file.path = importer->fileName();
    // Importers of formats whose time stamps need a layout name the line it is for.
    if (importer->metaObject()->indexOfMethod("dateStampLine()") >= 0)
        QMetaObject::invokeMethod(importer, "dateStampLine", Qt::DirectConnection, Q_RETURN_ARG(QString, file.stampLine));
    if (importer->metaObject()->indexOfMethod("dateStamp()") >= 0)
        QMetaObject::invokeMethod(importer, "dateStamp", Qt::DirectConnection, Q_RETURN_ARG(QString, file.stamp));
    return file;
}

qint64 scanFolder(const QString& folder, QStringList* importerNames, QList<DatedFile>* firstFiles)
{
    // The files the folder importer will be given.
    const QStringList files = importerframe::folderFiles(folder);
    qint64 total = 0;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (info.size() <= 0) {
            OvLog().debugWithOrigin(
                QObject::tr("The following file was skipped because it was empty: %1").arg(file),
                QString::fromLatin1(kImportSignature), QDateTime::currentDateTime());
            continue;
        }
        QString name;
        if (AbstractImporter* importer = chooseImporter(file, &name)) {
            total += info.size();
            importer->deleteLater();
            const bool firstOfItsImporter = importerNames && !importerNames->contains(name);
            if (firstOfItsImporter) importerNames->append(name);
            if (firstOfItsImporter && firstFiles) firstFiles->append(datedFile(importer, name));
        }
    }
    return total;
}

QString summaryText(int selected, int imported, int unmatched, int failed, int held, const QStringList& notImported,
                    int stopped)
{
    QString text = QObject::tr("Import summary: %1 selected for import - %2 imported").arg(selected).arg(imported);
    if (held > 0) text += QObject::tr(" - %1 already loaded").arg(held);
    text += QObject::tr(" - %1 had no matching importer - %2 failed to import").arg(unmatched).arg(failed);
    if (stopped > 0) text += QObject::tr(" - %1 not read: the import was stopped at the user's request").arg(stopped);
    if (!notImported.isEmpty())
        text += QLatin1Char('\n') + QObject::tr("Not imported:") + QLatin1Char('\n') + notImported.join(QLatin1Char('\n'));
    return text;
}

int failedEntries(int selected, int imported, int notForImport)
{
    return std::max(0, selected - imported - notForImport);
}

ChainOutcome outcomeOf(const QList<AbstractImporter*>& importers, const QVector<QStringList>& reasons,
                       const QStringList& skipped, const QVector<bool>& imported)
{
    ChainOutcome outcome;
    outcome.notImported = skipped;
    outcome.failedFiles = int(skipped.size());
    for (int i = 0; i < importers.size(); ++i) {
        const AbstractImporter* importer = importers.at(i);
        const QStringList refused = importerframe::refusedEntries(importer);
        const QStringList held = importerframe::heldEntries(importer);
        const QStringList inside = importerframe::leftOutInside(importer);
        const int byStop = int(importerframe::leftByStop(importer).size());
        outcome.held += int(held.size());
        outcome.stopped += byStop;
        if (!inside.isEmpty() || !held.isEmpty() || byStop > 0) {
            outcome.failedFiles += int(refused.size());
            outcome.notImported << inside;
        } else if (importer->failed() || (i < imported.size() && !imported.at(i))) {
            ++outcome.failedFiles;
            QStringList why = reasons.value(i);
            why.removeDuplicates();
            outcome.notImported << QStringLiteral("%1 (%2)").arg(
                importer->fileName(),
                why.isEmpty() ? QObject::tr("the importer %1 read nothing")
                                    .arg(QString::fromLatin1(importer->metaObject()->className()))
                              : why.join(QStringLiteral("; ")));
        }
    }
    return outcome;
}

bool awaitsSummary(const LogEntry& entry)
{
    ChainLog& log = chainLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.recording && log.errors.contains(qMakePair(entry.message(), entry.time()));
}

bool shownInSummary(const LogEntry& entry)
{
    ChainLog& log = chainLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.named.contains(qMakePair(entry.message(), entry.time()));
}

bool chainRunning()
{
    return chainState().running;
}

bool stopChain()
{
    ChainState& state = chainState();
    if (!state.running) return false;
    state.stopRequested = true;
    importerframe::requestStop();
    return true;
}

int pendingCount()
{
    return chainState().pending.size();
}

bool askDateFormat(const QString& formatName, const QString& formatKey, const QString& flagKey, const DatedFile& file)
{
    qDebug() << "Showing first load dialog";
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("DateFormatPrompt"));
    // Over the main window, never behind a tool window that stays on top.
    CommonUI::putInFront(&dialog);
    dialog.setWindowTitle(QCoreApplication::translate("CommonUI", "Set Date/Time Format"));
    dialog.resize(500, 150);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("It appears that this is the first time you've loaded an ") + formatName +
                             QStringLiteral(" file. ") +
                             QStringLiteral("Please select the correct date/time format for your instrument. ") +
                             QStringLiteral("You can change this format later in Preferences."));
    label->setWordWrap(true);
    layout->addWidget(label);
    // The line the layout is for, as the file has it: the user reads the order of day, month and year
    // there instead of having to know it.
    if (!file.stampLine.isEmpty()) {
        auto* where = new QLabel(QCoreApplication::translate("CommonUI", "The time line of %1:")
                                     .arg(QFileInfo(file.path).fileName()));
        where->setObjectName(QStringLiteral("DateLineTitle"));
        where->setWordWrap(true);
        layout->addWidget(where);
        auto* line = new QLabel(file.stampLine);
        line->setObjectName(QStringLiteral("DateLine"));
        line->setTextFormat(Qt::PlainText);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->addItems({QStringLiteral("dd MM yyyy hh mm ss"), QStringLiteral("MM dd yyyy hh mm ss"),
                     QStringLiteral("yyyy MM dd hh mm ss"), QStringLiteral("yyyy dd MM hh mm ss"),
                     QStringLiteral("dd MMMM yyyy hh mm ss"), QStringLiteral("MMMM dd yyyy hh mm ss"),
                     QStringLiteral("dd MMM yyyy hh mm ss"), QStringLiteral("MMM dd yyyy hh mm ss")});
    // The first layout that reads the file's own time stamp is the one offered: the first of the list
    // would refuse a stamp such as "Oct 29 2015 03:06:01 pm" in every file.
    if (!file.stamp.isEmpty()) {
        for (int i = 0; i < combo->count(); ++i) {
            if (readsStamp(file.stamp, combo->itemText(i))) {
                combo->setCurrentIndex(i);
                break;
            }
        }
    }
    layout->addWidget(combo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The wrapped text needs more than the usual 150 pixels at narrow font metrics.
    dialog.resize(500, std::max(150, layout->totalHeightForWidth(500)));
    if (dialog.exec() != QDialog::Accepted) return false;
    QSettings settings;
    settings.setValue(formatKey, combo->currentText());
    settings.setValue(flagKey, true);
    return true;
}

void runPostImportStep(const QList<QSharedPointer<ImportedMassSpecFile>>& before)
{
    DataManager* data = Session().data();
    importfinish::finish(*data);
    emit data->dataChanged();

    const QString warnKey = QStringLiteral("ostrelwarnings/Warn about blank dwell times on import");
    if (!QSettings().value(warnKey, true).toBool()) return;
    // Only what this import brought is asked about: an import that failed leaves nothing to configure.
    QStringList names;
    for (const QSharedPointer<ImportedMassSpecFile>& file : data->importedMassSpecFiles()) {
        if (before.contains(file)) continue;
        for (const QString& name : file->listOfIsotopes())
            if (!names.contains(name)) names.append(name);
    }
    for (const QString& name : names) {
        QSharedPointer<TimeSeriesData> channel;
        try {
            channel = data->timeSeries(name);
        } catch (const std::exception& e) {
            // A record naming a channel that is gone (unloaded, renamed) must not end the step.
            OvLog().debugWithOrigin(QObject::tr("The imported channel %1 was not found: %2")
                                        .arg(name, QString::fromUtf8(e.what())),
                                    QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
            continue;
        }
        if (!channel || channel->properties().contains(QStringLiteral("Dwell Time (ms)"))) continue;
        waitForBoxesOfTheChain();
        // The offer to set the dwell times is made only when the dwell-time tool is installed;
        // without it the box only tells.
        QAction* tool = windowAction(QStringLiteral("Dwell Times"));
        QMessageBox box;
        box.setObjectName(QStringLiteral("DwellTimeWarning"));
        // Over the main window, never behind a tool window that stays on top.
        CommonUI::putInFront(&box);
        const QString notice = QObject::tr("One or more of the imported channels does not have dwell time "
                                           "information. Valid dwell times are required for some calculations "
                                           "to be meaningful.");
        auto* check = new QCheckBox(QObject::tr("Do not show this warning again"));
        box.setCheckBox(check);
        if (tool) {
            box.setIcon(QMessageBox::Question);
            box.setText(notice + QObject::tr("\n\nWould you like to configure the dwell times now?"));
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        } else {
            box.setIcon(QMessageBox::Information);
            box.setText(notice);
            box.setStandardButtons(QMessageBox::Ok);
        }
        const int answer = box.exec();
        if (check->isChecked()) QSettings().setValue(warnKey, false);
        if (tool && answer == QMessageBox::Yes) tool->trigger();
        break;
    }
}

} // namespace importchain

void CommonUI::importFile()
{
    const QString start = QSettings().value(QStringLiteral("paths/lastrawdatapath"), homePath()).toString();
    const QString filter = QStringLiteral("Raw data (") + Plugins().getListOfImportFileTypes() +
                           QStringLiteral(");;ostrel 3 experiment (*.pxp);;All files (*)");
    const QStringList files =
        frontdialogs::getOpenFileNames(nullptr, QObject::tr("Open Raw Data Files"), start, filter);
    if (files.isEmpty()) return;
    processImportFileList(files);
}

void CommonUI::importFolder()
{
    QString start = QSettings().value(QStringLiteral("paths/lastrawdatapath"), homePath()).toString();
    if (QFileInfo(start).isFile()) start = QFileInfo(start).absolutePath();
    QFileDialog dialog(nullptr, QString(), QString(), QString());
    CommonUI::putInFront(&dialog);
    dialog.setObjectName(QStringLiteral("ImportFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList selected = dialog.selectedFiles();
    if (selected.isEmpty()) return;
    if (QFileInfo(selected.first()).isDir())
        processImportFileList(QStringList{selected.first()});
    else
        OvLog().information(QObject::tr(
            "Import Folder was given the path to a file, rather than a folder. No files opened."));
}

void CommonUI::importExperiment()
{
    const QString start = QSettings().value(QStringLiteral("paths/lastexperimentpath"), homePath()).toString();
    const QStringList files =
        frontdialogs::getOpenFileNames(nullptr, QObject::tr("Import Experiment"), start, QStringLiteral("*.pxp"));
    for (const QString& path : files) {
        AbstractImporter* importer = nullptr;
        try {
            importer = Plugins().createImporter(QStringLiteral("Ostrel 3 Importer"));
        } catch (const std::exception& e) {
            OvLog().error(QObject::tr("Previous-generation experiments cannot be imported: %1")
                              .arg(QString::fromUtf8(e.what())));
            return;
        }
        if (!importer) continue;
        importer->setFileName(path);
        if (!importer->correctFormat()) {
            delete importer;
            continue;
        }
        // The importer is deleted once it has ended.
        QObject::connect(importer, &AbstractImporter::finished, importer, &AbstractImporter::deleteLaterWhenDone,
                         Qt::QueuedConnection);
        importer->importDataAsync();
        OvLog().information(QObject::tr("Used Ostrel 3 Importer to import %1").arg(path));
    }
}

void CommonUI::processImportFileList(QStringList fileList)
{
    ChainState& state = chainState();
    if (state.running) {
        OvLog().information(QObject::tr("An import is still running. Please wait for it to finish before "
                                        "importing more files."));
        return;
    }
    if (fileList.isEmpty()) return;
    discardPending();
    QStringList unmatched;

    // LIBS spectra go to the tool that reads them.
    const bool allLibs = std::all_of(fileList.cbegin(), fileList.cend(), [](const QString& path) {
        return path.endsWith(QLatin1String("h5"), Qt::CaseInsensitive) && LIBS::LIBSFile::isLIBSFile(path);
    });
    if (allLibs) {
        if (CUI().windowCount() == 0) return;
        if (QAction* action = windowAction(QStringLiteral("LIBS Importer"))) {
            action->setProperty("Files", fileList);
            action->trigger();
            QSettings().setValue(QStringLiteral("paths/lastrawdatapath"),
                                 QFileInfo(fileList.first()).absolutePath());
        } else {
            qDebug() << "Could not find LIBS importer action. Abort!";
        }
        return;
    }

    // Each KLB archive: which of its entries to import. A cancel ends the whole action.
    QStringList klbRefused;
    for (const QString& path : fileList) {
        if (!isKlbPath(path)) continue;
        QStringList files;
        QStringList logs;
        const klbentries::Answer answer = klbentries::chooseEntries(path, &files, &logs);
        if (answer == klbentries::Cancelled) {
            state.klbChoices.clear();
            return;
        }
        if (answer == klbentries::Unreadable) {
            klbRefused.append(path);
            continue;
        }
        state.klbChoices.insert(path, qMakePair(files, logs));
    }
    for (const QString& path : klbRefused)
        fileList.removeAll(path);
    if (fileList.isEmpty()) return;

    QSettings settings;
    const bool sizeWarning = settings.value(QStringLiteral("ostrelwarnings/import_size_warning"), true).toBool();
    const bool firstIsFolder = QFileInfo(fileList.first()).isDir();
    qint64 totalBytes = 0;

    if (firstIsFolder) {
        QStringList folderImporters;
        QList<importchain::DatedFile> firstFiles;
        totalBytes = importchain::scanFolder(fileList.first(), &folderImporters, &firstFiles);
        if (totalBytes > importchain::kSizeWarningBytes && sizeWarning) {
            OvLog().debug(QObject::tr("Total Import size: %1 MB.").arg(totalBytes / importchain::kBytesPerMegabyte));
            qDebug() << "Showing size dialog";
            if (!confirmImportSize(totalBytes)) return;
        }
        // The folder's files are read by the importers the folder importer hands them to: a format whose
        // date layout was never chosen is asked about here, as it is for a file imported on its own,
        // instead of every such file of the folder being refused for its time stamp.
        if (!askFirstLoadDateFormats(firstFiles)) return;
    }

    // Entries that are missing, empty or unreadable: named with the reason, and in the summary.
    QStringList skipped;
    importerframe::HeldFiles held;
    int heldEntries = 0;
    for (const QString& entry : fileList) {
        qDebug() << "Trying to load: " << entry;
        const QFileInfo info(entry);
        const QString unusable = importerframe::unusableReason(entry);
        if (!unusable.isEmpty() && !firstIsFolder) {
            OvLog().warningWithOrigin(importerframe::skippedText(entry, unusable), QString::fromLatin1(kImportSignature),
                                      QDateTime::currentDateTime());
            skipped << QStringLiteral("%1 (%2)").arg(entry, unusable);
            continue;
        }
        if (held.contains(entry)) {
            // Held already: named, counted as held in the summary, and the other entries go on.
            OvLog().information(importerframe::alreadyLoadedText(entry));
            heldEntries += info.isDir() ? countFolderEntries(entry) : 1;
            continue;
        }
        QString name;
        AbstractImporter* importer = chooseImporter(entry, &name);
        if (!importer) {
            unmatched.append(entry);
            continue;
        }
        if (!askFirstLoadDateFormats({importchain::datedFile(importer, name)})) {
            delete importer;
            discardPending();
            return;
        }
        state.pending.append(importer);
        OvLog().debug(QObject::tr("Using %1 to import %2").arg(QString::fromLatin1(importer->metaObject()->className()), entry));
        totalBytes += info.size();
        QSettings().setValue(QStringLiteral("paths/lastrawdatapath"), entry);
    }

    if (!unmatched.isEmpty()) {
        const QString joined = unmatched.join(QLatin1Char('\n'));
        QMessageBox box;
        box.setObjectName(QStringLiteral("ImportErrorBox"));
        CommonUI::putInFront(&box);
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QObject::tr("Import error"));
        if (unmatched.size() <= 2) {
            box.setText(QObject::tr("Unable to find a suitable importer for the files:\n\n%1\n\nDouble check the path "
                                    "or contact ostrel support to find out if your data format is supported.")
                            .arg(joined));
        } else {
            OvLog().information(QObject::tr("Files not loaded during import:\n %1").arg(joined));
            box.setText(QObject::tr("Unable to find a suitable importer for several files. A full list of files not "
                                    "imported has been added to Messages."));
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        OvLog().debugWithOrigin(QObject::tr("Unable to find a suitable importer for the files:\n\n%1.").arg(joined),
                                QString::fromLatin1(kImportSignature), QDateTime::currentDateTime());
    }

    OvLog().debug(QObject::tr("Total Import size: %1 MB").arg(totalBytes / importchain::kBytesPerMegabyte));
    if (totalBytes > importchain::kSizeWarningBytes && !firstIsFolder && sizeWarning) {
        qDebug() << "Showing import size dialog";
        if (!confirmImportSize(totalBytes)) {
            discardPending();
            return;
        }
    }

    int selected = 0;
    for (const QString& entry : fileList)
        selected += QFileInfo(entry).isDir() ? countFolderEntries(entry) : 1;
    if (state.pending.isEmpty()) {
        state.klbChoices.clear();
        // No importer runs: the skipped and held entries are summarised all the same; skipped ones are
        // left out, as by an import that ran, held ones are no failure.
        if (!skipped.isEmpty() || heldEntries > 0) {
            const QString summary = importchain::summaryText(
                selected, 0, int(unmatched.size()),
                importchain::failedEntries(selected, 0, int(unmatched.size()) + heldEntries), heldEntries, skipped);
            if (skipped.isEmpty())
                OvLog().information(summary);
            else
                OvLog().error(summary);
        }
        return;
    }
    wireAndStart(selected, int(unmatched.size()), skipped, heldEntries);
}
