// The steps that read and write files: instrument data and laser-log imports, exports, the log
// and the session file.
#include "ptactions.h"

#include "../pteditor.h"
#include "../ptprompts.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "datamanager/laserlogalign.h"
#include "exporter/abstractexporter.h"
#include "exporter/exportconfig.h"
#include "exporter/exportoptions.h"
#include "helpers/settingdeclaration.h"
#include "importer/abstractimporter.h"
#include "io/importahead.h"
#include "io/importerframe.h"
#include "io/importfinish.h"
#include "io/importoutcome.h"
#include "io/importsettings.h"
#include "log/log.h"
#include "log/loggedproblems.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "python/ostrelpython.h"
#include "python/ostrelpythoninterface.h"
#include "sessionmanager.h"
#include "undo/removeexportconfigcommand.h"
#include "writers/outputfile.h"
#include "writers/xlsxworkbook.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(ExportConfig)

// --- Data import --------------------------------------------------------------------------------

PTImportAction::PTImportAction(const QString& name)
    : PTAction(name)
{
    setType(ImportMS);
    attachEditor(QVariantMap());
}

bool PTImportAction::settingsValid()
{
    const QString path = setting("Path").toString();
    if (path.isEmpty()) {
        setStatus(SettingsIncomplete, "Please set a valid file or folder path.");
        return false;
    }
    if (setting("Import Type").toString() == "Folder" && !QFileInfo(path).isDir()) {
        setStatus(SettingsIncomplete, "Please set a valid folder path");
        return false;
    }
    QSettings s;
    if (!s.contains("agilentDateFormat") || !s.contains("xSeriesDateFormat")) {
        setStatus(SettingsIncomplete, "Please set the import date format in Ostrel->Preferences");
        return false;
    }
    setStatus(Ready);
    return true;
}

void PTImportAction::promptUserForMissingData()
{
    if (!setting("Path").toString().isEmpty()) return;
    PTFileRequest r;
    if (setting("Import Type").toString() == "Folder") {
        r.kind = PTFileRequest::Folder;
        const QStringList chosen = PTPrompts::ask(r);
        setSetting("Path", chosen.value(0));
        return;
    }
    r.kind = PTFileRequest::OpenFiles;
    r.caption = QStringLiteral("Select one or more files to open");
    r.folder = QDir::homePath();
    r.filter = QStringLiteral("MassSpec Files (%1)").arg(Plugins().getListOfImportFileTypes());
    // Several files travel as one text, separated as the editor separates them.
    setSetting("Path", PTPrompts::ask(r).join(';'));
}

void PTImportAction::execute()
{
    const QString path = setting("Path").toString();
    QStringList files;
    if (setting("Import Type").toString() == "Folder") {
        if (path.isEmpty()) return finish(Failed, QStringLiteral("No folder was named to import from."));
        if (!QFileInfo(path).isDir()) {
            const QString why = QFileInfo::exists(path) ? QStringLiteral("%1 is a file, not a folder. No files opened.")
                                                        : QStringLiteral("The folder %1 does not exist. No files opened.");
            OvLog().information("Import Folder was given the path to a file, rather than a folder. No files opened.");
            return finish(Failed, why.arg(QFileInfo(path).absoluteFilePath()));
        }
        // The folder's files as every import of a folder lists them: linked files are read.
        files = importerframe::folderFiles(path);
        if (files.isEmpty()) {
            // Nothing imported is not a plain success.
            OvLog().warning(QStringLiteral("The folder %1 of the step \"%2\" holds no file that an importer reads.")
                                .arg(path, name()));
            return finish(DoneWithWarnings, importerframe::emptyFolderText(path));
        }
    } else {
        for (const QString& p : path.split(';', Qt::SkipEmptyParts)) files << p;
        if (files.isEmpty()) files << path;
        for (const QString& f : files)
            if (!QFileInfo(f).isFile()) {
                // One text for the log and the step's report, so a run says it once.
                const QString missing = QStringLiteral("The file %1 does not appear to exist. Please check the file path.")
                                            .arg(QFileInfo(f).absoluteFilePath());
                OvLog().error(missing);
                return finish(Failed, missing);
            }
    }
    QSettings appSettings;
    const QVariant machineBefore = appSettings.value("importMachineName", "default");
    const QString machine = setting("Machine").toString();
    if (machine.size() >= 2) appSettings.setValue("importMachineName", machine);
    // The importers read their settings through one object for the whole step, not a new one per read.
    const ImportSettings::Scope settingsScope;
    DataManager* dm = Session().data();
    // The last imported file is remembered once at the end: a settings write per file costs a disk
    // write each (the importers read the settings anew).
    QString lastImported;
    // The files of the step are one ingestion batch: joined once at the end, before the bounds and the
    // total beam are computed, so many per-sample files cost in proportion to their data.
    dm->beginIngestionBatch();
    auto end = [&](Status st, const QString& msg = QString()) {
        dm->endIngestionBatch();
        appSettings.setValue("importMachineName", machineBefore);
        if (!lastImported.isEmpty()) appSettings.setValue("paths/lastrawdatapath", lastImported);
        importfinish::finish(*dm);
        finish(st, msg);
    };
    Status final = Done;
    QString finalMessage;
    const QString already = setting("AlreadyLoaded").toString();
    const bool libs = setting("LIBS").toBool();
    QStringList libsFiles;
    QStringList failedFiles;
    QStringList refusedInside;
    int handled = 0;
    int shownPercent = -1;
    // Held as every road judges it: a record of the file, or of an entry inside an archive.
    importerframe::HeldFiles imported;
    // Each file's importer is the first in name order whose format test accepts it. The files are
    // chosen and parsed a few ahead of their turn on other threads, and handed over here in order.
    std::unique_ptr<ImportAhead> ahead;
    if (!libs)
        ahead = std::make_unique<ImportAhead>(files, [](const QString& file) {
            ImportAhead::Choice choice;
            const auto importers = Plugins().importerMetaData();
            for (auto it = importers.constBegin(); it != importers.constEnd(); ++it) {
                std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(it.key()));
                if (!importer) continue;
                importer->setFileName(file);
                if (!importer->correctFormat()) continue;
                choice.importer = it.key();
                choice.instance = std::move(importer);
                break;
            }
            return choice;
        });
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files.at(i);
        if (imported.contains(file)) {
            if (ahead) ahead->skip(i);
            if (already == "Fail") return end(Failed, "File already loaded");
            if (already == "Warn") {
                final = DoneWithWarnings;
                finalMessage = QStringLiteral("File %1 already loaded.").arg(file);
            }
            qDebug() << "File already loaded:" << file;
            ++handled;
            continue;
        }
        // An empty or unreadable file is named as such, not offered to the importers.
        const QString unusable = importerframe::unusableReason(file);
        if (!unusable.isEmpty()) {
            if (ahead) ahead->skip(i);
            const QString shown = QFileInfo(file).absoluteFilePath();
            OvLog().warning(importerframe::skippedText(shown, unusable));
            failedFiles << QStringLiteral("%1 (%2)").arg(shown, unusable);
            continue;
        }
        if (libs) {
            libsFiles << file;
            continue;
        }
        // Progress once a whole percent more of the files is reached: every signal lets a batch run
        // serve its events, which for each file (and each importer tried on it) cost more than a file.
        const double percent = 100.0 * i / files.size();
        if (int(percent) != shownPercent) {
            shownPercent = int(percent);
            emit progress(percent);
        }
        const ImportAhead::Choice& choice = ahead->choice(i);
        const bool accepted = choice.instance != nullptr;
        if (accepted) {
            // A damaged file does not stop the others: it is named with the importer's reason, and the
            // step ends with warnings (failed when no file could be read).
            QStringList reasons;
            const auto logged = connect(
                &OvLog(), &Log::newEntryAdded, this,
                [&reasons](const LogEntry& entry) {
                    if (entry.type() == LogEntry::Error || entry.type() == LogEntry::Warning) reasons << entry.message();
                },
                Qt::DirectConnection);
            // The file counts as imported by the importer's own outcome and what it added, as in the
            // import action: an XRF map, an archive or a session file leaves no record of this path.
            const ImportOutcome outcome(dm);
            bool threw = false;
            try {
                ahead->importData(i);
            } catch (const std::exception& e) {
                reasons << QString::fromUtf8(e.what());
                threw = true;
            }
            disconnect(logged);
            const QString shown = QFileInfo(file).absoluteFilePath();
            // What an archive left out, by the names of its entries.
            const QStringList inside = importerframe::leftOutInside(choice.instance.get());
            if (threw || !outcome.imported(choice.instance.get())) {
                if (!threw && inside.isEmpty() && !importerframe::heldEntries(choice.instance.get()).isEmpty()) {
                    // An archive whose files the session holds already: held, as a file of them is.
                    qDebug() << "File already loaded:" << file;
                    ++handled;
                    continue;
                }
                reasons.removeDuplicates();
                const QString why = !inside.isEmpty() ? inside.join(QStringLiteral("; "))
                                    : reasons.isEmpty() ? QStringLiteral("the importer %1 read nothing").arg(choice.importer)
                                                        : reasons.join(QStringLiteral("; "));
                OvLog().error(importerframe::notLoadedText(shown, why));
                failedFiles << QStringLiteral("%1 (%2)").arg(shown, why);
                continue;
            }
            // An archive that imported with some of its files refused ends the step with warnings, as a
            // folder with those files would.
            if (!inside.isEmpty()) refusedInside << importerframe::leftOutInsideText(shown, inside);
            lastImported = file;
            ++handled;
        }
        if (!accepted) {
            // A file no importer takes is not imported: the step reports it.
            OvLog().warning(importerframe::noImporterText(file));
            final = DoneWithWarnings;
            finalMessage = QStringLiteral("No importer accepted %1.").arg(file);
        }
    }
    if (libs && !libsFiles.isEmpty()) {
        QObject* plugin = Plugins().uiPluginInstance("LIBS Importer");
        if (!plugin) {
            OvLog().error("Could not get LIBS plugin instance.");
            return end(Failed, "Could not get LIBS plugin instance.");
        }
        // One call with every file that is not loaded yet.
        QMetaObject::invokeMethod(plugin, "importFilesWithPreset", Qt::DirectConnection, Q_ARG(QStringList, libsFiles),
                                  Q_ARG(QString, setting("LIBSPreset").toString()));
    }
    if (!failedFiles.isEmpty()) {
        QString message = QStringLiteral("Couldn't load %1 of %2 files: %3")
                              .arg(failedFiles.size())
                              .arg(files.size())
                              .arg(failedFiles.join(QStringLiteral("; ")));
        if (!refusedInside.isEmpty())
            message += QStringLiteral(". ") + refusedInside.join(QStringLiteral(". "));
        return end(handled == 0 && libsFiles.isEmpty() ? Failed : DoneWithWarnings, message);
    }
    if (!refusedInside.isEmpty()) return end(DoneWithWarnings, refusedInside.join(QStringLiteral(". ")));
    end(final, finalMessage);
}

// --- Laser-log import ---------------------------------------------------------------------------

PTImportLogAction::PTImportLogAction(const QString& name)
    : PTAction(name)
{
    setType(ImportLaserLog);
    replaceSettings(defaultSettings());
    attachEditor(defaultSettings());
}

void PTImportLogAction::promptUserForMissingData()
{
    const QString method = setting("PathMethod").toString();
    const QString path = setting("Path").toString();
    if (!method.contains("Prompt") && !(method.contains("specified") && path.isEmpty())) return;
    PTFileRequest r;
    r.kind = PTFileRequest::OpenFile;
    r.filter = QStringLiteral("Laser log (*.csv)");
    r.detailView = true;
    // Start where "Path" points: its folder, else its last part as a folder here, else home.
    const QString last = QFileInfo(path).fileName();
    if (!path.isEmpty() && QFileInfo(path).isDir())
        r.folder = path;
    else if (!last.isEmpty() && QFileInfo(last).isDir())
        r.folder = QFileInfo(last).absoluteFilePath();
    else
        r.folder = QDir::homePath();
    const QStringList chosen = PTPrompts::ask(r);
    if (!chosen.isEmpty()) setSetting("Path", chosen.first());
}

QString PTImportLogAction::logPathFromImportFolder(bool* severalMatches) const
{
    const auto files = Session().data()->importedMassSpecFiles();
    if (files.isEmpty()) return QString();
    const QFileInfo first(files.first()->fileName());
    QString stem = first.fileName();
    stem.remove(".csv");
    // The name is matched literally, as a whole name ("S1" does not take S10_log.csv), and the whole
    // entry name must fit.
    const QRegularExpression re(
        QStringLiteral("^%1(?![A-Za-z0-9]).*(log).*\\.csv$").arg(QRegularExpression::escape(stem)));
    const QDir folder = first.absoluteDir();
    QStringList matches;
    for (const QString& entry : folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (re.match(entry).hasMatch()) matches << entry;
    if (severalMatches) *severalMatches = matches.size() > 1;
    if (matches.isEmpty()) return folder.absolutePath() + '/';
    return folder.absolutePath() + '/' + matches.first();
}

void PTImportLogAction::execute()
{
    emit progress(5);
    const QString method = setting("PathMethod").toString();
    QString path;
    if (method.contains("specified") || method.contains("Prompt")) {
        path = setting("Path").toString();
    } else if (method.contains("Look")) {
        if (Session().data()->importedMassSpecFiles().isEmpty()) {
            OvLog().error(QStringLiteral("The Action \"%1\" requires mass-spectrometer data to be already loaded before running. "
                                         "Please try again, with the mass-spectrometer data import step before this action.")
                              .arg(name()));
            return finish(Failed);
        }
        bool several = false;
        path = logPathFromImportFolder(&several);
        if (several)
            OvLog().warning(QStringLiteral("The action \"%1\" found several laser logs beside the data and used %2.")
                                .arg(name(), path));
    }
    const double offset = setting("Offset").toDouble();
    const QString already = setting("AlreadyLoaded").toString();
    DataManager* dm = Session().data();
    for (const auto& f : dm->importedLaserLogFiles())
        if (f->fileName() == path) {
            if (already == "Fail") return finish(Failed, QStringLiteral("Log %1 already loaded.").arg(path));
            if (already == "Warn") return finish(DoneWithWarnings, QStringLiteral("Log %1 already loaded.").arg(path));
            return finish(Done);
        }
    // What the reading of the log warned of (a quote that took rows into a comment) ends the step with
    // warnings: the log is imported, but not as the file meant it.
    QStringList readWarnings;
    const auto importLog = [&] {
        LoggedProblems logged;
        const auto file = dm->importLaserLog(path, offset);
        readWarnings = logged.messages();
        return file;
    };
    const auto done = [&] {
        return readWarnings.isEmpty() ? finish(Done) : finish(DoneWithWarnings, readWarnings.join(QStringLiteral("; ")));
    };
    // A log that gave no samples: what its reading said, else that nothing was read.
    const auto unread = [&] {
        const QString why = readWarnings.isEmpty() ? QStringLiteral("no laser-log samples could be read from it")
                                                   : readWarnings.join(QStringLiteral("; "));
        return finish(Failed, QStringLiteral("The laser log %1 was not imported: %2.").arg(path, why));
    };
    if (setting("SyncMethod").toString().contains("Specified")) {
        // A number that is none would move every laser time to NaN: nothing is read.
        if (!std::isfinite(offset)) {
            OvLog().error(QStringLiteral("The log import action \"%1\" was given the offset \"%2\", which is no number.")
                              .arg(name(), setting("Offset").toString()));
            return finish(Failed, QStringLiteral("The offset is no number."));
        }
        try {
            if (!importLog()) return unread();
        } catch (const std::exception& e) {
            OvLog().debugWithOrigin(QString::fromUtf8(e.what()),
                                    QStringLiteral("%1:%2 %3").arg(__FILE__).arg(__LINE__).arg("PTImportLogAction::execute"));
            return finish(Failed);
        }
        return done();
    }
    const auto file = importLog();
    if (!file) return unread();
    const auto indexTime = dm->indexTime();
    const auto totalBeam = dm->totalBeam();
    const double off = indexTime && totalBeam ? laserlog::alignToSignal(*dm, file, *indexTime, *totalBeam) : std::nan("");
    if (!std::isfinite(off)) {
        // No offset could be worked out: the log stays as it was read.
        OvLog().error(QStringLiteral("The log import action \"%1\" could not determine the laser offset.").arg(name()));
        return finish(Failed);
    }
    OvLog().information(QStringLiteral("The log import action \"%1\" auto-determined the laser offset to be %2 s.")
                            .arg(name())
                            .arg(off));
    done();
}

// --- Export -------------------------------------------------------------------------------------

PTExportAction::PTExportAction(const QString& name)
    : PTAction(name)
{
    qRegisterMetaType<ExportConfig>("ExportConfig");
    setType(Export);
    attachEditor(QVariantMap());
}

void PTExportAction::write(QJsonObject& json) const
{
    PTAction::write(json);
    const QVariant favorite = setting("favoriteConfig");
    if (favorite.userType() != qMetaTypeId<ExportConfig>()) return;
    QJsonObject s = json.value("Settings").toObject();
    s.insert("favoriteConfig", RemoveExportConfigCommand::favoriteToJson(favorite.value<ExportConfig>()));
    json.insert("Settings", s);
}

bool PTExportAction::understandsChoice(const QString& key, const QString& text) const
{
    if (key != QLatin1String("method")) return false;
    for (const char* word : {"favorite", "file", "online"})
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
    return false;
}

bool PTExportAction::validFilePath() const
{
    // Nothing is opened by the check: an existing file keeps its content, a pipe is not waited for.
    return outputfile::writeRefusal(setting("exportpath").toString()).isEmpty();
}

void PTExportAction::promptUserForMissingData()
{
    const QString method = setting("method").toString();
    const bool script = !method.contains("favorite", Qt::CaseInsensitive) && !method.contains("file", Qt::CaseInsensitive) &&
                        !method.contains("online", Qt::CaseInsensitive);
    if (script)
        m_consent.ask(this, setting("pythonSource").toString() == "File", setting("pythonCode").toString(),
                      setting("pythonFile").toString());
    if (validFilePath()) return;
    PTFileRequest r;
    r.kind = PTFileRequest::SaveFile;
    r.caption = QStringLiteral("Error with export path. Please select valid export file");
    r.folder = QDir::homePath();
    if (!PTPrompts::canAsk()) return;
    setSetting("exportpath", PTPrompts::ask(r).value(0));
}

namespace {
ExportConfig configFromVariant(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<ExportConfig>()) return v.value<ExportConfig>();
    // The favourite's object form, as a template file holds it.
    const QVariantMap m = v.toMap();
    ExportConfig c;
    c.name = m.value("name").toString();
    c.lastUsed = m.value("lastUsed").toDateTime();
    c.created = m.value("created").toDateTime();
    c.type = m.value("type").toInt();
    c.config = m.value("config").toMap();
    return c;
}
} // namespace

namespace {

bool isFavourite(const QString& method)
{
    return method.contains(QLatin1String("favorite"), Qt::CaseInsensitive);
}

bool isToFile(const QString& method)
{
    return !isFavourite(method) && method.contains(QLatin1String("file"), Qt::CaseInsensitive);
}

// The options of the favourite a step exports with, read through the declaration, where they lie; a
// script's favourite holds its code instead, which no exporter reads.
SettingReading favouriteOptions(const QVariant& favorite)
{
    const ExportConfig config = configFromVariant(favorite);
    if (config.type == 2) return {};
    return ExportOptions::declarations().read(config.config, QStringLiteral("favoriteConfig/config/"));
}

} // namespace

QMap<QString, QString> PTExportAction::ownRefusals() const
{
    QMap<QString, QString> refused;
    const QString method = setting("method").toString();
    if (isToFile(method)) {
        // The options of an export to a file are the step's own settings. The editor's fields judge those
        // it shows as the declaration does, but for a number given to a text, which a step's text field
        // takes as the text it writes and the exporter refuses.
        QMap<QString, PTEditorField::Kind> shown;
        for (const PTEditorField& f : PTEditors::layout(type()).fields) shown.insert(f.key, f.kind);
        const QVariantMap given = settings();
        for (const SettingDeclaration& d : ExportOptions::declarations().all()) {
            const auto it = given.constFind(d.key());
            if (it == given.constEnd()) continue;
            if (shown.contains(d.key())) {
                const PTEditorField::Kind kind = shown.value(d.key());
                const int t = it->userType();
                const bool number = t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::LongLong ||
                                    t == QMetaType::ULongLong || t == QMetaType::Double || t == QMetaType::Float;
                if ((kind != PTEditorField::Text && kind != PTEditorField::EditableList) || !number) continue;
            }
            const SettingReading reading = ExportOptions::declarations().read({{d.key(), *it}});
            if (reading.refused()) refused.insert(d.key(), reading.refusals.join(QStringLiteral("; ")));
        }
    } else if (isFavourite(method)) {
        const SettingReading reading = favouriteOptions(setting("favoriteConfig"));
        if (reading.refused()) refused.insert(QStringLiteral("favoriteConfig"), reading.refusals.join(QStringLiteral("; ")));
    }
    return refused;
}

QStringList PTExportAction::ownUnknownSettings() const
{
    if (!isFavourite(setting("method").toString())) return {};
    return favouriteOptions(setting("favoriteConfig")).unknown;
}

void PTExportAction::execute()
{
    const QString method = setting("method").toString();
    ExportConfig config;
    // Empty when the export went through, else the exporter's own reasons.
    auto runExporter = [this](const QString& plugin, const ExportConfig& c) -> QString {
        std::unique_ptr<AbstractExporter> exporter(Plugins().createExporter(plugin));
        if (!exporter) {
            OvLog().error(QStringLiteral("The action \"%1\" could not create the exporter \"%2\".").arg(name(), plugin));
            return QStringLiteral("the exporter is not installed");
        }
        exporter->setFileName(setting("exportpath").toString());
        exporter->setConfig(c);
        QStringList reasons;
        {
            LoggedProblems problems;
            exporter->exportData();
            reasons = problems.errors();
        }
        if (exporter->failed()) {
            OvLog().error(QStringLiteral("The action \"%1\": the exporter \"%2\" failed.").arg(name(), plugin));
            reasons.removeDuplicates();
            return reasons.isEmpty() ? QStringLiteral("it gave no reason") : reasons.join(QStringLiteral("; "));
        }
        return QString();
    };
    if (method.contains("favorite", Qt::CaseInsensitive) || method.contains("file", Qt::CaseInsensitive)) {
        const QString target = setting("exportpath").toString();
        const QString noFolder = makeFolderFor(target);
        const QString refusal = noFolder.isEmpty() ? outputfile::writeRefusal(target) : QString();
        if (!noFolder.isEmpty() || !refusal.isEmpty()) {
            const QString why = !noFolder.isEmpty() ? noFolder
                                                    : QStringLiteral("%1: %2").arg(QFileInfo(target).absoluteFilePath(), refusal);
            OvLog().error(QStringLiteral("The export step \"%1\": invalid file path \"%2\" (%3). Please check your settings.")
                              .arg(name(), target, why));
            return finish(Failed, QStringLiteral("Invalid file path \"%1\" (%2). Please check your settings.").arg(target, why));
        }
        if (method.contains("favorite", Qt::CaseInsensitive)) {
            config = configFromVariant(setting("favoriteConfig"));
        } else {
            config.name = QStringLiteral("PT export configuration");
            config.type = 1;
            config.lastUsed = QDateTime::currentDateTime();
            config.config = settings();
        }
        QString plugin;
        if (config.config.value("excel").toBool())
            plugin = "ExcelExporter";
        else if (config.config.value("csv").toBool())
            plugin = "TextExporter";
        // Without a format nothing would be written, and a later reader of the file would find none.
        if (plugin.isEmpty()) {
            const QString why = method.contains("favorite", Qt::CaseInsensitive)
                                    ? QStringLiteral("the favourite export sets neither \"csv\" nor \"excel\"")
                                    : QStringLiteral("neither \"csv\" nor \"excel\" is set");
            OvLog().error(QStringLiteral("The export step \"%1\" exported nothing: %2.").arg(name(), why));
            return finish(Failed, QStringLiteral("Nothing exported: %1.").arg(why));
        }
        // Groups or channels the session does not have: an export that names only such ones would
        // hold nothing and fails; one that names others too holds those and says what it left out.
        bool nothingLeft = false;
        const QStringList leftOut = AbstractExporter::missingNames(config, &nothingLeft);
        if (nothingLeft) {
            const QString what = leftOut.join(QStringLiteral("; "));
            OvLog().error(QStringLiteral("The export step \"%1\" exported nothing: %2.").arg(name(), what));
            return finish(Failed, QStringLiteral("Nothing to export: %1.").arg(what));
        }
        // What the export is written without: it is written all the same (a file of an earlier run
        // would otherwise be taken for this run's), and the step says what it holds nothing of.
        const QStringList empty = AbstractExporter::emptyParts(config);
        const QString failure = runExporter(plugin, config);
        if (!failure.isEmpty()) return finish(Failed, QStringLiteral("The export with %1 failed: %2").arg(plugin, failure));
        QStringList warnings;
        if (!leftOut.isEmpty())
            warnings << QStringLiteral("The export holds what was found: %1.").arg(leftOut.join(QStringLiteral("; ")));
        if (!empty.isEmpty()) {
            const QString text = QStringLiteral("The export is written, but %1.").arg(empty.join(QStringLiteral("; ")));
            OvLog().warning(QStringLiteral("The export step \"%1\": %2").arg(name(), text));
            warnings << text;
        }
        if (!warnings.isEmpty()) return finish(DoneWithWarnings, warnings.join(QLatin1Char(' ')));
    } else if (method.contains("online", Qt::CaseInsensitive)) {
        // This program exports to files and scripts only: the step would end having sent nothing.
        OvLog().error(QStringLiteral("The export step \"%1\" exported nothing: exports online are not available.").arg(name()));
        return finish(Failed, QStringLiteral("Nothing exported: exports online are not available (\"method\" is \"%1\").").arg(method));
    } else {
        OstrelPyObject module = OvPy().createUniqueModule();
        OstrelPythonInterface data;
        module.addObject("data", &data);
        module.addObject("OvLog", &OvLog());
        const bool fromFile = setting("pythonSource").toString() == "File";
        const QString code = setting("pythonCode").toString();
        const QString refused = m_consent.refusal(this, fromFile, setting("pythonFile").toString());
        // No code is nothing to ask about, nor to run.
        if (!fromFile && code.trimmed().isEmpty()) {
            module.removeVariable("data");
            OvLog().warning(QStringLiteral("The export step \"%1\" has no Python code to run: nothing was exported.").arg(name()));
            return finish(DoneWithWarnings, QStringLiteral("Nothing exported: the step's \"pythonCode\" is empty."));
        }
        if (!refused.isEmpty()) {
            module.removeVariable("data");
            OvLog().warning(QStringLiteral("The step \"%1\": %2").arg(name(), refused));
            return finish(Failed, refused);
        }
        if (!OvPy().isEnabled() && (fromFile || !code.isEmpty())) {
            module.removeVariable("data");
            return finish(Failed, pythonOffMessage());
        }
        OvPy().clearError();
        // Inline on this thread whatever the bridge's threaded switch says: the outcome is read at once.
        const bool ok = fromFile ? OvPy().evalFileInline(setting("pythonFile").toString(), module)
                                 : OvPy().evalStringInline(code, module, 257);
        module.removeVariable("data");
        if (!ok) return finish(Failed, OvPy().getError(module));
    }
    finish(Done);
}

// --- Save log -----------------------------------------------------------------------------------

PTSaveLogAction::PTSaveLogAction(const QString& name)
    : PTAction(name)
{
    setType(SaveLog);
    attachEditor(QVariantMap());
}

namespace {
QString typeName(int t)
{
    switch (t) {
    case 1: return "Information";
    case 2: return "Debug";
    case 4: return "Warning";
    case 8: return "Error";
    case 16: return "Critical Error";
    case 32: return "Other";
    case 64: return "Default";
    default: return QString();
    }
}

// One field of a comma-separated line, quoted when it holds a separator, a quote or a line end.
QString csvField(const QString& s)
{
    if (!s.contains(',') && !s.contains('"') && !s.contains('\n') && !s.contains('\r')) return s;
    QString q = s;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}
} // namespace

void PTSaveLogAction::execute()
{
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    const QString base = setting("SaveFilePath").toString();
    if (base.isEmpty()) return finish(Failed, QStringLiteral("No file was named to save the log to."));
    // Without a format nothing would be written, and a later reader of the log would find none.
    if (!setting("saveExcelFile").toBool() && !setting("saveCSVFile").toBool() && !setting("saveJSONFile").toBool()) {
        const QString why = QStringLiteral("none of \"saveExcelFile\", \"saveCSVFile\" and \"saveJSONFile\" is set");
        OvLog().errorWithOrigin(QStringLiteral("The save log step \"%1\" saved nothing: %2.").arg(name(), why), origin);
        return finish(Failed, QStringLiteral("Nothing saved: %1.").arg(why));
    }
    const QString noFolder = makeFolderFor(base);
    if (!noFolder.isEmpty()) {
        OvLog().errorWithOrigin(QStringLiteral("Error: Could not write log messages to \"%1\": %2.").arg(base, noFolder), origin);
        return finish(Failed, QStringLiteral("Could not write log messages to \"%1\": %2.").arg(base, noFolder));
    }
    auto entries = [] {
        QJsonObject o;
        OvLog().write(o);
        return o.value("Log Entries").toArray();
    };
    if (setting("saveExcelFile").toBool()) {
        const QString file = base + ".xlsx";
        const QJsonArray list = entries();
        XlsxWorkbook workbook(file);
        const int sheet = workbook.addSheet(QStringLiteral("Processing Log"));
        workbook.writeText(sheet, 1, 1, QStringLiteral("Processing Log"), XlsxWorkbook::Bold);
        const QStringList headers{"Time", "Message Type", "Message Origin", "Message"};
        for (int c = 0; c < headers.size(); ++c) workbook.writeText(sheet, 2, c + 1, headers.at(c), XlsxWorkbook::Bold);
        for (int n = 0; n < list.size(); ++n) {
            const QJsonObject e = list.at(n).toObject();
            const int row = n + 3;
            workbook.writeText(sheet, row, 1, e.value("Time").toString());
            const QString type = typeName(e.value("Type").toInt());
            if (!type.isEmpty()) workbook.writeText(sheet, row, 2, type);
            workbook.writeText(sheet, row, 3, e.value("Origin").toString());
            workbook.writeText(sheet, row, 4, e.value("Message").toString());
        }
        if (!workbook.save()) {
            OvLog().errorWithOrigin(QStringLiteral("Error: Could not write log messages to Excel file \"%1\".").arg(file), origin);
            return finish(Failed, QStringLiteral("Could not write log messages to the workbook %1: %2")
                                      .arg(QFileInfo(file).absoluteFilePath(), workbook.errorString()));
        }
        OvLog().information(QStringLiteral("Saved log messages to %1").arg(file));
        emit progress(30);
    }
    if (setting("saveCSVFile").toBool()) {
        const QString file = base + ".csv";
        SafeSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) {
            OvLog().errorWithOrigin(QStringLiteral("Error: Could not write log messages to csv file \"%1\".").arg(file), origin);
            return finish(Failed, QStringLiteral("Could not write log messages to %1: %2").arg(QFileInfo(file).absoluteFilePath(), out.errorString()));
        }
        QByteArray text = "Processing Log\nTime,Message Type,Message Origin,Message\n";
        for (const QJsonValue& v : entries()) {
            const QJsonObject e = v.toObject();
            const QStringList fields{csvField(e.value("Time").toString()), csvField(typeName(e.value("Type").toInt())),
                                     csvField(e.value("Origin").toString()), csvField(e.value("Message").toString())};
            text += fields.join(',').toUtf8() + '\n';
        }
        text += "\n\n";
        out.write(text);
        if (!out.commit()) {
            OvLog().errorWithOrigin(QStringLiteral("Error: Could not write log messages to csv file \"%1\".").arg(file), origin);
            return finish(Failed, QStringLiteral("Could not write log messages to %1: %2").arg(QFileInfo(file).absoluteFilePath(), out.errorString()));
        }
        OvLog().information(QStringLiteral("Saved log messages to %1").arg(file));
        emit progress(60);
    }
    if (setting("saveJSONFile").toBool()) {
        const QString file = base + ".json";
        try {
            OvLog().saveLogToFile(file);
        } catch (const std::runtime_error& e) {
            OvLog().errorWithOrigin(QStringLiteral("Error: Could not write log messages to JSON file \"%1\".").arg(file), origin);
            return finish(Failed, QStringLiteral("Could not write log messages to %1: %2").arg(QFileInfo(file).absoluteFilePath(), QString::fromUtf8(e.what())));
        }
        OvLog().information(QStringLiteral("Saved log messages to %1").arg(file));
        emit progress(90);
    }
    finish(Done);
}

// --- Save session -------------------------------------------------------------------------------

PTSaveSessionAction::PTSaveSessionAction(const QString& name)
    : PTAction(name)
{
    setType(SaveSession);
    attachEditor(QVariantMap());
}

QString PTSaveSessionAction::sessionPath(QString* error) const
{
    const QString mode = setting("Mode").toString();
    const QString folder = setting("Path").toString();
    DataManager* dm = Session().data();
    auto withSuffix = [](QString p) { return p.endsWith(".ov4") ? p : p + ".ov4"; };
    if (mode == "Specific") return folder.isEmpty() ? QString() : withSuffix(folder);
    if (mode.contains("log")) {
        const auto logs = dm->importedLaserLogFiles();
        if (logs.isEmpty()) {
            *error = "No imported logs to derive session name from.";
            return QString();
        }
        const QFileInfo log(logs.first()->fileName());
        QString base = log.fileName();
        base = base.endsWith(".csv") ? base.left(base.size() - 4) : base;
        const QString dir = folder.isEmpty() ? log.absolutePath() : folder;
        return QDir(dir).filePath(base + ".ov4");
    }
    if (mode.contains("file")) {
        const auto files = dm->importedMassSpecFiles();
        if (files.isEmpty()) {
            *error = "No imported files to derive session name from.";
            return QString();
        }
        const QFileInfo first(files.first()->fileName());
        const QString name = first.fileName().section('.', 0, 0) + ".ov4";
        return QDir(folder.isEmpty() ? first.absolutePath() : folder).filePath(name);
    }
    return Session().sessionFileName();
}

void PTSaveSessionAction::execute()
{
    QString error;
    const QString path = sessionPath(&error);
    if (!error.isEmpty()) return finish(Failed, error);
    if (path.isEmpty() || QFileInfo(path).completeBaseName().isEmpty()) {
        OvLog().error(QStringLiteral("The action \"%1\" has no session file name.").arg(name()));
        return finish(Failed, "No session file name.");
    }
    // The session file never replaces a file the data came from.
    for (const auto& f : Session().data()->importedMassSpecFiles())
        if (QFileInfo(f->fileName()).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
            return finish(Failed, QStringLiteral("The session file would replace the imported file %1.").arg(path));
    for (const auto& f : Session().data()->importedLaserLogFiles())
        if (QFileInfo(f->fileName()).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
            return finish(Failed, QStringLiteral("The session file would replace the imported log %1.").arg(path));
    const QString noFolder = makeFolderFor(path);
    if (!noFolder.isEmpty())
        return finish(Failed, QStringLiteral("The session file %1 cannot be written: %2.").arg(QFileInfo(path).absoluteFilePath(), noFolder));
    qDebug().noquote() << "Trying to save session with name: " << path;
    // Done means the exporter wrote the file: its own outcome (an error it logs) decides, not whether
    // some file (an older one) is at the path afterwards.
    QStringList saveErrors;
    QStringList saveWarnings;
    const auto logged = connect(
        &OvLog(), &Log::newEntryAdded, this,
        [&saveErrors, &saveWarnings](const LogEntry& entry) {
            if (entry.type() == LogEntry::Error || entry.type() == LogEntry::CriticalError) saveErrors << entry.message();
            if (entry.type() == LogEntry::Warning) saveWarnings << entry.message();
        },
        Qt::DirectConnection);
    try {
        QEventLoop loop;
        bool ended = false;
        auto c = QObject::connect(&Session(), &SessionManager::finishedSessionExport, &loop, [&] {
            ended = true;
            loop.quit();
        });
        Session().saveSession(path);
        QElapsedTimer timer;
        timer.start();
        while (!ended && Session().ioInProgress() && timer.elapsed() < 600000) loop.processEvents(QEventLoop::AllEvents, 50);
        QObject::disconnect(c);
        if (!ended && Session().ioInProgress())
            saveErrors << QStringLiteral("the save did not end within ten minutes");
    } catch (const std::exception& e) {
        disconnect(logged);
        return finish(Failed, QStringLiteral("An unknown error occurred while executing save session action: %1.")
                                  .arg(QString::fromUtf8(e.what())));
    }
    disconnect(logged);
    if (!saveErrors.isEmpty()) {
        saveErrors = saveWarnings + saveErrors;
        saveErrors.removeDuplicates();
        return finish(Failed, QStringLiteral("The session file %1 was not written: %2")
                                  .arg(QFileInfo(path).absoluteFilePath(), saveErrors.join(QStringLiteral("; "))));
    }
    // A session without data saves a file that restores nothing: written all the same (a file of an
    // earlier run would otherwise be taken for this one's), and said.
    if (!holdsData(Session().data())) {
        const QString why = QStringLiteral("The session file %1 is written, but the session holds no data (no channels and "
                                           "no selections).")
                                .arg(QFileInfo(path).absoluteFilePath());
        OvLog().warning(QStringLiteral("The save session step \"%1\": %2").arg(name(), why));
        return finish(DoneWithWarnings, why);
    }
    // A device or a named pipe took the bytes: no file is there afterwards, and none need be.
    finish(Done);
}
