/*
 * Imports laser logs picked by the user, either as plain files or out of KLB archives, and opens a
 * synchronisation window for a log once it is taken in. importLaserLog needs mass-spectrometer
 * data in the session first, then works through the chosen paths one at a time, sending archives
 * through a second dialog whose picked logs are merged into one temporary file. The windows come
 * from a factory set from outside; without one, logs are still imported and no window opens.
 */
#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "widgets/itemselectiondialog.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "klb/klbfile.h"
#include "log/log.h"
#include "ostreltypes.h"
#include "sessionmanager.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Built on first use and returned by reference, so the setter and openLaserSyncWindow share one
// factory, empty until it is set.
CommonUI::LaserSyncWindowFactory& syncWindowFactory()
{
    static CommonUI::LaserSyncWindowFactory factory;
    return factory;
}

// The logs of one archive the user picks; false when the dialog was cancelled.
bool importArchiveLogs(const QString& path, bool* cancelled)
{
    *cancelled = false;
    qRegisterMetaType<KLBLogFile>("KLBLogFile");
    KLBFile archive(path);
    QList<KLBLogFile> logs = archive.logFiles();
    if (logs.isEmpty()) {
        frontdialogs::warning(nullptr, QObject::tr("Import error"),
                             QObject::tr("No laser log files found in the KLB file %1.").arg(path));
        // False with *cancelled still false: the caller goes on to the next path, whereas a
        // cancelled dialog ends the whole import.
        return false;
    }
    std::sort(logs.begin(), logs.end(), [](const KLBLogFile& a, const KLBLogFile& b) { return a.size > b.size; });
    QStringList texts;
    QList<QVariant> values;
    for (const KLBLogFile& log : logs) {
        // Path and sample names go in through one arg() call, so a path that contains "%3" is not
        // taken for a placeholder.
        texts.append(QStringLiteral("[%1 KB] %2 (%3)")
                         .arg(log.size / 1024)
                         .arg(log.path, log.sampleNames.join(QStringLiteral(", "))));
        values.append(QVariant::fromValue(log));
    }
    ItemSelectionDialog dialog(texts, values, nullptr);
    dialog.setObjectName(QStringLiteral("LaserLogEntryDialog"));
    dialog.setWindowTitle(QObject::tr("Select Laser Log Files to Import"));
    dialog.resize(500, 300);
    if (dialog.exec() != QDialog::Accepted) {
        qDebug() << "User cancelled laser log import.";
        *cancelled = true;
        return false;
    }
    QList<KLBLogFile> chosen;
    for (const QVariant& value : dialog.selectedItems()) {
        if (!value.canConvert<KLBLogFile>()) {
            qDebug() << "Item in selection dialog is not a KLBLogFile, skipping.";
            continue;
        }
        chosen.append(value.value<KLBLogFile>());
    }
    // The temporary file must outlive the importLaserLog call, since QTemporaryFile by default
    // removes its file when destroyed.
    std::unique_ptr<QTemporaryFile> merged = archive.mergeLogFilesIntoTemporaryFile(chosen);
    if (QSharedPointer<ImportedLaserLogFile> record =
            Session().data()->importLaserLog(merged->fileName(), OstrelNoOffset))
        CommonUI::openLaserSyncWindow(record, false);
    return true;
}

} // namespace

void CommonUI::setLaserSyncWindowFactory(LaserSyncWindowFactory factory)
{
    syncWindowFactory() = std::move(factory);
}

// Returns null when no factory is set or the factory gives no window. The window deletes itself on
// closing, so a caller must not use the pointer beyond that.
QWidget* CommonUI::openLaserSyncWindow(QSharedPointer<ImportedLaserLogFile> log, bool alreadyLoaded)
{
    const LaserSyncWindowFactory& factory = syncWindowFactory();
    if (!factory) {
        qDebug() << "No laser-log synchronisation window is available.";
        return nullptr;
    }
    QWidget* window = factory(nullptr, log, alreadyLoaded);
    if (window) window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

void CommonUI::importLaserLog()
{
    DataManager* data = Session().data();
    const QSharedPointer<OstrelArray> beam = data->totalBeam();
    if (!beam || beam->n_elem == 0) {
        QMessageBox box;
        box.setObjectName(QStringLiteral("NoMassSpecDataBox"));
        // Over the main window, never behind a tool window that stays on top.
        putInFront(&box);
        box.setText(QObject::tr("You must import mass-spectrometer data before importing the laser log file."));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return;
    }
    const QString start = QSettings().value(QStringLiteral("paths/lastlaserlogpath"), QDir::home().absolutePath()).toString();
    const QStringList paths = frontdialogs::getOpenFileNames(nullptr, QObject::tr("Import Laser Logs"), start,
                                                            QStringLiteral("Laser logs (*.csv *.KLB);;All files (*)"));
    for (const QString& path : paths) {
        // A log that cannot be read or merged is reported and the next one follows.
        try {
            if (path.endsWith(QLatin1String("KLB"), Qt::CaseInsensitive)) {
                bool cancelled = false;
                const bool handled = importArchiveLogs(path, &cancelled);
                // Of three archives with the second cancelled, the first stays imported, the third
                // is not opened, and the remembered folder stays that of the first.
                if (cancelled) return;
                if (!handled) continue;
            } else {
                qDebug() << "Importing laser log:" << path;
                if (QSharedPointer<ImportedLaserLogFile> record = data->importLaserLog(path, OstrelNoOffset))
                    openLaserSyncWindow(record, false);
            }
        } catch (const std::exception& e) {
            OvLog().error(QObject::tr("The laser log %1 could not be imported: %2").arg(path, QString::fromUtf8(e.what())));
        }
        // Reached after a failed import too, but not for an archive without logs; the last path to
        // get here sets the folder the next file dialog starts in.
        QSettings().setValue(QStringLiteral("paths/lastlaserlogpath"), QFileInfo(path).absolutePath());
    }
}

// Opens a window, marked as already loaded, for each log in the session whose name equals fileName
// exactly; without a match nothing opens.
void CommonUI::syncLogFile(const QString& fileName)
{
    qDebug() << Q_FUNC_INFO << fileName;
    for (const QSharedPointer<ImportedLaserLogFile>& log : Session().data()->importedLaserLogFiles())
        if (log && log->fileName() == fileName) openLaserSyncWindow(log, true);
}
