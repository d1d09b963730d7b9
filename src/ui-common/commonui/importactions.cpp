#include "commonui/commonui.h"
#include "commonui/importchain.h"
#include "commonui/klbentrydialog.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "importer/abstractimporter.h"
#include "libs/libsfile.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <stdexcept>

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
    // The choice of each KLB archive of the list, set on the session just before its importer
    // starts, so that every archive imports its own entries.
    QMap<QString, QPair<QStringList, QStringList>> klbChoices;
};

ChainState& chainState()
{
    static ChainState state;
    return state;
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

void startImporter(AbstractImporter* importer)
{
    ChainState& state = chainState();
    const QString path = importer->fileName();
    if (state.klbChoices.contains(path)) {
        const auto& choice = state.klbChoices.value(path);
        Session().setProperty("KLBImportFiles", choice.first);
        Session().setProperty("KLBImportLogs", choice.second);
    }
    importer->importDataAsync();
}

void wireAndStart(int entriesSelected, int unmatched)
{
    ChainState& state = chainState();
    SessionManager* session = &Session();
    const QList<AbstractImporter*> importers = state.pending;

    for (AbstractImporter* importer : importers) {
        QObject::connect(importer, &AbstractImporter::task, session,
                         [session, importer](const QString&) { session->registerTask(importer); });
        QObject::connect(importer, &AbstractImporter::message, session,
                         [session, importer](const QString& text) { session->updateTaskMessage(text, importer); });
        QObject::connect(importer, &AbstractImporter::progress, session,
                         [session, importer](double value) { session->updateTaskProgress(value, importer); });
        QObject::connect(importer, &AbstractImporter::progress, importer,
                         [] { QCoreApplication::processEvents(); }, Qt::DirectConnection);
        DataManager* data = session->data();
        QObject::connect(importer, &AbstractImporter::timeSeriesData, data,
                         &DataManager::registerTimeSeriesFromOstrelArrays, Qt::DirectConnection);
    }
    for (int i = 0; i + 1 < importers.size(); ++i) {
        AbstractImporter* next = importers.at(i + 1);
        QObject::connect(importers.at(i), &AbstractImporter::finished, next,
                         [next] { startImporter(next); }, Qt::QueuedConnection);
    }

    const int filesBefore = session->data()->importedMassSpecFiles().size();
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
        [session] {
            ChainState& s = chainState();
            for (AbstractImporter* importer : s.pending)
                importer->deleteLaterWhenDone();
            s.pending.clear();
            s.klbChoices.clear();
            s.running = false;
            emit session->data()->dataChanged();
        },
        Qt::QueuedConnection);
    QObject::connect(last, &AbstractImporter::finished, session, [session, importers, filesBefore, entriesSelected, unmatched] {
        int failed = 0;
        for (AbstractImporter* importer : importers)
            if (importer->failed()) ++failed;
        const int imported = session->data()->importedMassSpecFiles().size() - filesBefore;
        OvLog().information(importchain::summaryText(entriesSelected, imported, unmatched, failed));
    });
    QObject::connect(last, &AbstractImporter::finished, session, [] { importchain::runPostImportStep(); },
                     Qt::QueuedConnection);

    state.running = true;
    startImporter(importers.first());
}

} // namespace

namespace importchain {

qint64 scanFolder(const QString& folder)
{
    QStringList patterns = Plugins().getListOfImportFileTypes().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    patterns.removeAll(QStringLiteral("*.ov4"));
    QStringList files;
    // Symbolic links to folders are not followed, so a link loop cannot make the scan endless.
    QDirIterator it(folder, patterns, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    std::sort(files.begin(), files.end());
    qint64 total = 0;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (info.size() <= 0) {
            OvLog().debugWithOrigin(
                QObject::tr("The following file was skipped because it was empty: %1").arg(file),
                QString::fromLatin1(kImportSignature), QDateTime::currentDateTime());
            continue;
        }
        if (AbstractImporter* importer = chooseImporter(file)) {
            total += info.size();
            importer->deleteLater();
        }
    }
    return total;
}

QString summaryText(int selected, int imported, int unmatched, int failed)
{
    return QObject::tr("Import summary: %1 selected for import - %2 imported - %3 had no matching importer - %4 "
                       "failed to import")
        .arg(selected)
        .arg(imported)
        .arg(unmatched)
        .arg(failed);
}

bool chainRunning()
{
    return chainState().running;
}

int pendingCount()
{
    return chainState().pending.size();
}

bool askDateFormat(const QString& formatName, const QString& formatKey, const QString& flagKey)
{
    qDebug() << "Showing first load dialog";
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("DateFormatPrompt"));
    dialog.setWindowTitle(QCoreApplication::translate("CommonUI", "Set Date/Time Format"));
    dialog.resize(500, 150);
    dialog.move(200, 200);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("It appears that this is the first time you've loaded an ") + formatName +
                             QStringLiteral(" file. ") +
                             QStringLiteral("Please select the correct date/time format for your instrument. ") +
                             QStringLiteral("You can change this format later in Preferences."));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->addItems({QStringLiteral("dd MM yyyy hh mm ss"), QStringLiteral("MM dd yyyy hh mm ss"),
                     QStringLiteral("yyyy MM dd hh mm ss"), QStringLiteral("yyyy dd MM hh mm ss"),
                     QStringLiteral("dd MMMM yyyy hh mm ss"), QStringLiteral("MMMM dd yyyy hh mm ss"),
                     QStringLiteral("dd MMM yyyy hh mm ss"), QStringLiteral("MMM dd yyyy hh mm ss")});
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

void runPostImportStep()
{
    DataManager* data = Session().data();
    QList<QSharedPointer<TimeSeriesData>> channels = data->timeSeriesList(TimeSeriesData::tsInput);
    // One task per channel on the global pool; each channel guards its own state.
    QtConcurrent::blockingMap(channels, [](QSharedPointer<TimeSeriesData>& channel) {
        try {
            channel->calculateDataBounds();
            channel->calculateTimeBounds();
        } catch (const std::exception& e) {
            qDebug() << "Bounds of" << channel->name() << "failed:" << e.what();
        }
    });
    try {
        data->calculateTotalBeam();
    } catch (const std::exception& e) {
        OvLog().warningWithOrigin(QObject::tr("The total beam could not be rebuilt after the import: %1")
                                      .arg(QString::fromUtf8(e.what())),
                                  QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
    }
    emit data->dataChanged();

    const QString warnKey = QStringLiteral("ostrelwarnings/Warn about blank dwell times on import");
    if (!QSettings().value(warnKey, true).toBool()) return;
    QStringList names;
    for (const QSharedPointer<ImportedMassSpecFile>& file : data->importedMassSpecFiles())
        for (const QString& name : file->listOfIsotopes())
            if (!names.contains(name)) names.append(name);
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
        QFileDialog::getOpenFileNames(nullptr, QObject::tr("Open Raw Data Files"), start, filter);
    if (files.isEmpty()) return;
    processImportFileList(files);
}

void CommonUI::importFolder()
{
    QString start = QSettings().value(QStringLiteral("paths/lastrawdatapath"), homePath()).toString();
    if (QFileInfo(start).isFile()) start = QFileInfo(start).absolutePath();
    QFileDialog dialog(nullptr, QString(), QString(), QString());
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
        QFileDialog::getOpenFileNames(nullptr, QObject::tr("Import Experiment"), start, QStringLiteral("*.pxp"));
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
        totalBytes = importchain::scanFolder(fileList.first());
        if (totalBytes > importchain::kSizeWarningBytes && sizeWarning) {
            OvLog().debug(QObject::tr("Total Import size: %1 MB.").arg(totalBytes / importchain::kBytesPerMegabyte));
            qDebug() << "Showing size dialog";
            if (!confirmImportSize(totalBytes)) return;
        }
    }

    for (const QString& entry : fileList) {
        qDebug() << "Trying to load: " << entry;
        const QFileInfo info(entry);
        if (info.size() <= 0 && !firstIsFolder) {
            OvLog().debugWithOrigin(QObject::tr("The following file was skipped because it was empty: %1").arg(entry),
                                    QString::fromLatin1(kImportSignature), QDateTime::currentDateTime());
            continue;
        }
        if (Session().data()->checkIfMSFileAlreadyLoaded(QDir(entry))) {
            OvLog().information(QObject::tr("The file \"%1\" has already been loaded. No data loaded.").arg(entry));
            discardPending();
            return;
        }
        QString name;
        AbstractImporter* importer = chooseImporter(entry, &name);
        if (!importer) {
            unmatched.append(entry);
            continue;
        }
        const bool agilent = name == QLatin1String("AgilentImporter");
        const bool xseries = name == QLatin1String("XSeriesImporter");
        if ((agilent && !QSettings().value(QStringLiteral("firstAgilentLoad"), false).toBool()) ||
            (xseries && !QSettings().value(QStringLiteral("firstXSeriesLoad"), false).toBool())) {
            const bool answered =
                agilent ? importchain::askDateFormat(QStringLiteral("Agilent"), QStringLiteral("agilentDateFormat"),
                                                     QStringLiteral("firstAgilentLoad"))
                        : importchain::askDateFormat(QStringLiteral("XSeries"), QStringLiteral("xSeriesDateFormat"),
                                                     QStringLiteral("firstXSeriesLoad"));
            if (!answered) {
                delete importer;
                discardPending();
                return;
            }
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

    if (state.pending.isEmpty()) {
        state.klbChoices.clear();
        return;
    }
    int selected = 0;
    for (const QString& entry : fileList)
        selected += QFileInfo(entry).isDir() ? countFolderEntries(entry) : 1;
    wireAndStart(selected, unmatched.size());
}
