/*
 * Joins the tabs of the export page and carries out what they ask for. Export requests from all
 * three tabs arrive in exportClicked(), which checks what the configuration needs, asks for a
 * path, then gives type 1 to exporters that run asynchronously or type 2 to Python, which runs
 * before the call returns. Results appear as banners on the page, and errors found beforehand as
 * dialogs. Favourites, the last path and the last file options are kept in QSettings; the
 * favourites have to be upgraded before their tab is built. Edit requests from the favourites fill
 * the matching tab and bring it forward.
 */
#include "widgets/export/exportwidget.h"

#include "commonui/codeconfirmation.h"
#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "delegates/itemdelegates.h"
#include "exporter/abstractexporter.h"
#include "log/log.h"
#include "models/exportfavoritesmodel.h"
#include "plotting/ostrelaction.h"
#include "plugins/pluginmanager.h"
#include "python/ostrelpython.h"
#include "python/ostrelpythoninterface.h"
#include "records/timeseriesdata.h"
#include "undo/removeexportconfigcommand.h"
#include "widgets/desktopservices.h"
#include "widgets/export/exportfavoriteswidget.h"
#include "widgets/export/exportfilewidget.h"
#include "widgets/export/exportscriptwidget.h"
#include "widgets/iconbutton.h"
#include "widgets/ostrelbars.h"
#include "widgets/overlaymessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSet>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

// These keys name data kept between sessions: with a changed key, the values saved earlier are no
// longer found.
const QString kLastExportPath = QStringLiteral("lastExportPath");
const QString kLastFileOptions = QStringLiteral("export/lastFileOptions");
const QString kFavorites = QStringLiteral("export/favorites");
// Whole seconds only, so milliseconds are lost when a favourite is written. Whatever reads the
// stored list back has to use the same form.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");
// The order must match the list of tab widgets in the constructor, which uses one index for both.
const char* const kTabs[] = {QT_TRANSLATE_NOOP("ExportWidget", "Favourites"),
                             QT_TRANSLATE_NOOP("ExportWidget", "Export To File"),
                             QT_TRANSLATE_NOOP("ExportWidget", "Export Script")};

// Exporters of one export still running, and whether one of them failed.
struct ExportRun
{
    // Starts at the number of exporters and falls by one with each finished signal; the one that
    // brings it to 0 ends the run.
    int pending = 0;
    // Never reset within a run, so one failure out of two is enough to hold back the success
    // banner.
    bool failed = false;
    // The file that the success banner names: the last one prepared, so the .csv file when both
    // formats are written.
    QString path;
};

// An exporter can be switched off in two places, its own entry and the entry in the general
// plug-in list; either one makes it unavailable.
bool exporterAvailable(const QString& name)
{
    const auto all = Plugins().exporterMetaData();
    const auto it = all.constFind(name);
    return it != all.constEnd() && !it->disabled && !Plugins().allMetaData().value(name).disabled;
}

// The named exporter, or null when the plug-in is missing, switched off or fails to make one.
AbstractExporter* makeExporter(const QString& name)
{
    if (!exporterAvailable(name)) return nullptr;
    // An exception from the plug-in becomes a log entry and a null result, so callers have one
    // kind of failure to handle. A returned exporter belongs to the caller, which must delete it
    // or arrange for that.
    try {
        return Plugins().createExporter(name);
    } catch (const std::exception& e) {
        OvLog().warning(
            QStringLiteral("The exporter %1 could not be created: %2").arg(name, QString::fromLocal8Bit(e.what())));
        return nullptr;
    }
}

} // namespace

ExportWidget::ExportWidget(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<ExportConfig>("ExportConfig");
    setObjectName(QStringLiteral("ExportWidget"));
    resize(683, 607);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWindowTitle(tr("Export"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabBar = new OstrelTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("exportTabBar"));
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    layout->addWidget(m_tabBar);
    layout->addWidget(m_stack);

    // The stored favourites are upgraded before the favourites tab reads them, so it shows the
    // upgraded list without reading it twice.
    upgradeFavorites();
    m_favorites = new ExportFavoritesWidget(this);
    m_file = new ExportFileWidget(this);
    m_script = new ExportScriptWidget(this);
    const QList<QWidget*> tabs{m_favorites, m_file, m_script};
    for (int i = 0; i < tabs.size(); ++i) {
        m_stack->addWidget(tabs.at(i));
        // The action also keeps the untranslated title, from which changeEvent() translates again.
        auto* action = new OstrelAction(tr(kTabs[i]), this, QLatin1String(kTabs[i]));
        action->setCheckable(true);
        action->setChecked(i == 0);
        m_tabBar->appendAction(action);
        QWidget* tab = tabs.at(i);
        // The handler captures the widget rather than its index, so it does not depend on the
        // page's position in the stack.
        connect(action, &QAction::triggered, this, [this, tab] { m_stack->setCurrentWidget(tab); });
    }
    m_stack->setCurrentIndex(0);

    connect(m_script, &ExportScriptWidget::exportClicked, this, &ExportWidget::exportClicked);
    connect(m_script, &ExportScriptWidget::makeFavourite, m_favorites, &ExportFavoritesWidget::makeFavorite);
    connect(m_file, &ExportFileWidget::exportClicked, this, &ExportWidget::exportClicked);
    // The file tab opens with the choices of the last export to file (its own defaults the first time).
    const QVariantMap last = QSettings().value(kLastFileOptions).toMap();
    // No stored options means that there is nothing to restore, and the tab is left untouched.
    if (!last.isEmpty()) {
        ExportConfig previous;
        // Only the option map is stored, so the type is put back by hand.
        previous.type = 1;
        previous.config = last;
        m_file->setupFromConfig(previous);
    }
    connect(m_file, &ExportFileWidget::makeFavourite, m_favorites, &ExportFavoritesWidget::makeFavorite);
    connect(m_favorites, &ExportFavoritesWidget::exportClicked, this, &ExportWidget::exportClicked);
    connect(m_favorites, &ExportFavoritesWidget::editConfig, this, &ExportWidget::editConfig);
}

ExportWidget::~ExportWidget() = default;

void ExportWidget::upgradeFavorites()
{
    QSettings settings;
    const QByteArray text = settings.value(kFavorites).toByteArray();
    // A missing or empty value parses to a document without entries; it passes the check below and
    // is written back as an empty array.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // A damaged list is kept for the user to recover rather than replaced by an empty one.
    if (!text.trimmed().isEmpty() && !doc.isArray()) {
        OvLog().warning(QStringLiteral("The stored export favourites could not be read; they were left unchanged."));
        return;
    }
    QJsonArray upgraded;
    for (const QJsonValue& v : doc.array()) {
        const ExportConfig c = RemoveExportConfigCommand::favoriteFromJson(v.toObject());
        QVariantMap options = c.config;
        if (options.contains(QStringLiteral("errorType"))) {
            const QString kind = options.value(QStringLiteral("errorType")).toString();
            const QStringList kinds{QStringLiteral("Basic"), QStringLiteral("Propagated"), QStringLiteral("RMinc")};
            // "Propagated" is at position 1, so prop2SE becomes true and the other two false. An
            // unknown kind gives -1 and leaves the flags alone. The errorType entry stays in the
            // map, so the flags are derived from it again each time the page is built.
            const int which = kinds.indexOf(kind);
            if (which >= 0) {
                options.insert(QStringLiteral("basic2SE"), which == 0);
                options.insert(QStringLiteral("prop2SE"), which == 1);
                options.insert(QStringLiteral("rmInc2SE"), which == 2);
            }
        }
        // Added only where it is absent, so a stored false survives.
        if (!options.contains(QStringLiteral("reportRMVals"))) options.insert(QStringLiteral("reportRMVals"), true);
        // The entry is built anew from these five fields; anything else in the stored object is
        // dropped. An invalid date becomes empty text.
        QJsonObject o;
        o.insert(QStringLiteral("name"), c.name);
        o.insert(QStringLiteral("lastUsed"), c.lastUsed.isValid() ? c.lastUsed.toString(kDateFormat) : QString());
        o.insert(QStringLiteral("created"), c.created.isValid() ? c.created.toString(kDateFormat) : QString());
        o.insert(QStringLiteral("type"), c.type);
        o.insert(QStringLiteral("config"), QJsonObject::fromVariantMap(options));
        upgraded.append(o);
    }
    // Written once, after the whole list has been converted, so the early return above leaves the
    // stored text exactly as it was.
    settings.setValue(kFavorites, QJsonDocument(upgraded).toJson(QJsonDocument::Indented));
}

void ExportWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("Export"));
        for (QAction* a : m_tabBar->actions()) {
            auto* oa = qobject_cast<OstrelAction*>(a);
            // Translation starts from the untranslated title, since the shown text may already be
            // in another language and would not be found. Actions of another class or without such
            // a title keep their text.
            if (oa && !oa->englishTitle().isNull())
                oa->setText(QCoreApplication::translate("ExportWidget", oa->englishTitle().toUtf8().constData()));
        }
    }
    QWidget::changeEvent(event);
}

void ExportWidget::exportError(const QString& text)
{
    frontdialogs::warning(this, tr("Export Error"), text, QMessageBox::Ok);
}

bool ExportWidget::timeSeriesCheckPasses(const ExportConfig& config)
{
    // The probe is only asked which channels the configuration selects and exports nothing. Either
    // exporter will do, whatever format was chosen, so the check still works with one plug-in
    // switched off.
    AbstractExporter* probe = makeExporter(QStringLiteral("ExcelExporter"));
    if (!probe) probe = makeExporter(QStringLiteral("TextExporter"));
    if (!probe) {
        exportError(tr("The exporter plug-ins \"ExcelExporter\" and \"TextExporter\" are not available, so nothing "
                       "was exported."));
        return false;
    }
    probe->setConfig(config);
    const QList<QSharedPointer<TimeSeriesData>> channels = probe->listOfChannelsToExport();
    // The list holds shared pointers, so the channels stay valid after the probe is gone.
    delete probe;
    // Nothing chosen: nothing to export and nothing to say.
    if (channels.isEmpty()) return false;
    // Counts distinct machines among input channels only: inputs from A, A and B give 2 and are
    // refused, while inputs from A with channels of other types from B give 1 and pass.
    QSet<QString> machines;
    for (const QSharedPointer<TimeSeriesData>& c : channels)
        if (c && c->type() == TimeSeriesData::tsInput) machines.insert(c->machineName());
    // Input channels without a machine name would otherwise count as one more machine: A and an
    // unnamed one are 2 before this step and 1 after it.
    machines.remove(QString());
    if (machines.size() > 1) {
        exportError(tr("You are trying to do a time series export of input channels from different machines. This "
                       "is not supported.\n\nPlease specify a different set of channels to export."));
        return false;
    }
    return true;
}

void ExportWidget::exportClicked(ExportConfig config)
{
    // The check has already told the user what there is to tell, so this return is silent.
    if (config.config.value(QStringLiteral("timeseries")).toBool() && !timeSeriesCheckPasses(config)) return;

    // What each kind needs is there before anything is asked: the plug-ins, Python, and the user's
    // agreement to run a script that did not come from this page's script tab.
    const bool excel = config.config.value(QStringLiteral("excel")).toBool();
    const bool csv = config.config.value(QStringLiteral("csv")).toBool();
    QString code;
    if (config.type == 1) {
        // Only the wanted formats are tested: a missing TextExporter does not stop an export to
        // Excel alone.
        for (const auto& [wanted, name] : {std::make_pair(excel, QStringLiteral("ExcelExporter")),
                                           std::make_pair(csv, QStringLiteral("TextExporter"))}) {
            if (wanted && !exporterAvailable(name)) {
                exportError(tr("The exporter plug-in \"%1\" is not available, so nothing was exported.").arg(name));
                return;
            }
        }
    } else if (config.type == 2) {
        if (!OvPy().isEnabled()) {
            exportError(tr("Python is switched off (setting \"PythonEnabled\"), so the export script was not run."));
            return;
        }
        QString origin;
        if (!ExportScriptWidget::scriptOf(config, &origin, &code)) {
            exportError(tr("The specified script file does not exist. Check the path and try again."));
            return;
        }
        // Code sent from the script tab was recorded under this same origin and text just before.
        // Empty code is not put to the user. The text held here is the one that runScript() gets
        // later.
        if (!code.isEmpty() && !CodeConfirmation::confirm(origin, code, this)) {
            OvLog().information(QStringLiteral("The export script of \"%1\" was not run: it was not confirmed.")
                                    .arg(config.name));
            return;
        }
    }

    // The suggestion is the full path of the last export, file name included; the home folder
    // serves until there is one.
    const QString start = QSettings().value(kLastExportPath, QDir::home().absolutePath()).toString();
    QString path = frontdialogs::getSaveFileName(this, tr("Save the export as"), start);
    // A cancelled dialog ends the export before any setting is changed.
    if (path.isEmpty()) return;

    if (config.type == 1) {
        // Saved before the export starts, so the choices come back next time even if this export
        // fails.
        QSettings().setValue(kLastFileOptions, config.config);
        exportToFiles(config, path);
        return;
    }
    if (config.type == 2) {
        // A script's path is remembered only after it ran without error, whereas exportToFiles()
        // stores its path before the outcome is known.
        if (!runScript(code, path)) return;
        QSettings().setValue(kLastExportPath, path);
        showExported(path);
        return;
    }
    QSettings().setValue(kLastExportPath, path);
}

// Works in two passes so that a missing exporter leaves nothing half done: first an exporter is
// made for each wanted format, and only when all of them exist are they connected, configured and
// started.
void ExportWidget::exportToFiles(const ExportConfig& config, QString path)
{
    const bool excel = config.config.value(QStringLiteral("excel")).toBool();
    const bool csv = config.config.value(QStringLiteral("csv")).toBool();
    QList<QPair<AbstractExporter*, QString>> started;
    // With both formats each file takes the chosen name with its own extension: "run" gives run.xlsx
    // and run.csv, and a name chosen with either extension names the other file alike.
    QString base = path;
    for (const QString& extension : {QStringLiteral(".xlsx"), QStringLiteral(".csv")})
        if (excel && csv && base.endsWith(extension)) base.chop(extension.size());
    for (const auto& [wanted, name, extension] :
         {std::make_tuple(excel, QStringLiteral("ExcelExporter"), QStringLiteral("xlsx")),
          std::make_tuple(csv, QStringLiteral("TextExporter"), QStringLiteral("csv"))}) {
        if (!wanted) continue;
        // With both formats each round starts again from the bare name. Otherwise "run" would
        // become run.xlsx in the first round and run.xlsx.csv in the second.
        path = excel && csv ? base : path;
        if (!path.endsWith(extension)) path += QLatin1Char('.') + extension;
        AbstractExporter* exporter = makeExporter(name);
        if (!exporter) {
            // These exporters have no finished handler yet that would dispose of them, so they are
            // deleted here.
            for (const auto& s : qAsConst(started)) delete s.first;
            exportError(tr("The exporter plug-in \"%1\" is not available, so nothing was exported.").arg(name));
            return;
        }
        started.append({exporter, path});
    }
    if (started.isEmpty()) return;
    QSettings().setValue(kLastExportPath, path);

    // Shared by the handlers of all exporters in this export; their captured copies keep it alive
    // after the method has returned.
    auto run = std::make_shared<ExportRun>();
    run->pending = started.size();
    run->path = path;
    for (const auto& [exporter, file] : qAsConst(started)) {
        // Becomes null if the exporter is deleted first, so the handler never asks a dead object
        // whether it failed.
        QPointer<AbstractExporter> guard(exporter);
        const QString target = file;
        // The page's handler first: it reads failed() before the exporter goes.
        connect(exporter, &AbstractExporter::finished, this, [this, run, guard, target] {
            if (guard && guard->failed()) {
                run->failed = true;
                showFailed(target);
            }
            // With two exporters the count goes 2, 1, 0 and the second signal shows one banner for
            // both. If either failed there is no success banner, even though the other file may
            // have been written.
            if (--run->pending == 0 && !run->failed) showExported(run->path);
        });
        // The exporter is its own receiver here, so it is still disposed of if the page is closed
        // during the export and the handler above is disconnected with it.
        connect(exporter, &AbstractExporter::finished, exporter, &AbstractExporter::deleteLaterWhenDone);
        exporter->setFileName(file);
        exporter->setConfig(config);
    }
    // Started in a loop of their own, once every handler is connected and the count is complete,
    // so even an export that finishes at once is counted correctly.
    for (const auto& s : qAsConst(started)) s.first->exportDataAsync();
}

// Nothing here writes the export: the script finds the chosen path in export_filepath and has to
// write the file itself. The call returns when the script has ended.
bool ExportWidget::runScript(const QString& code, const QString& path)
{
    OstrelPyObject module = OvPy().createUniqueModule();
    auto* scripting = new OstrelPythonInterface;
    module.addObject(QStringLiteral("OvLog"), &OvLog());
    module.addObject(QStringLiteral("data"), scripting);
    module.addVariable(QStringLiteral("export_filepath"), path);
    // An error left from earlier Python work would otherwise be taken for this script's by the
    // hasError() test below.
    OvPy().clearError();
    // The text that was confirmed runs, not the file read again: it cannot change in between.
    const bool ok = OvPy().evalStringInline(code, module, 257);
    // The object has no parent, so it is released here for success and failure alike.
    // deleteLater() puts that off until control is back in the event loop, after the local module
    // handle has gone.
    scripting->deleteLater();
    if (!ok || OvPy().hasError()) {
        exportError(tr("There was a problem running your export script. Your data may not be saved."));
        return false;
    }
    return true;
}

void ExportWidget::showExported(const QString& path)
{
    auto* message = new OverlayMessage(this, OverlayMessage::Info, tr("Data exported to %1").arg(path), 10, 0.5f, 40,
                                       10);
    message->setObjectName(QStringLiteral("exportMessage"));
    // The path may be longer than the banner is wide.
    message->setToolTip(message->message());
    message->setCloseButtonVisible(true);
    QToolButton* openFile =
        iconButton(message, QStringLiteral("openFileButton"), 0xF1C3, Qt::ToolButtonTextBesideIcon);
    openFile->setText(tr("Open file"));
    QToolButton* openFolder =
        iconButton(message, QStringLiteral("openFolderButton"), 0xF07C, Qt::ToolButtonTextBesideIcon);
    openFolder->setText(tr("Open folder"));
    // The banner can close before a button is clicked, so the handlers hold a pointer that turns
    // null with it.
    QPointer<OverlayMessage> guard(message);
    // Opens the file or folder in the desktop's program for it, or says that it is gone; the banner
    // closes either way.
    auto openOrWarn = [this, guard](const QString& target, const QString& missing) {
        // Tested at the click, not when the banner appears, because the file may have been moved
        // or deleted in the meantime.
        if (QFileInfo::exists(target))
            desktop::showUrl(QUrl::fromLocalFile(target), this);
        else
            frontdialogs::warning(this, tr("Oh no!"), missing);
        if (guard) guard->close();
    };
    connect(openFile, &QToolButton::clicked, this, [this, path, openOrWarn] {
        openOrWarn(
            path,
            tr("Sorry, it seems your export file is not where it was expected.\n\nThere may have been a "
               "problem exporting your data."));
    });
    connect(openFolder, &QToolButton::clicked, this, [this, path, openOrWarn] {
        // Only the folder part is passed on: for /data/run.csv that is /data.
        openOrWarn(
            QFileInfo(path).absolutePath(),
            tr("Sorry, it seems your export path is not where it was expected.\n\nThere may have been a "
               "problem exporting your data."));
    });
    message->addButton(openFile);
    message->addButton(openFolder);
    message->show();
    m_lastMessage = message;
}

// Called for each exporter that fails, without waiting for the others, so an export in both
// formats can show two of these banners.
void ExportWidget::showFailed(const QString& path)
{
    auto* message = new OverlayMessage(this, OverlayMessage::Error,
                                       tr("The export to %1 failed; see the messages for why.").arg(path), 10, 0.5f,
                                       40, 10);
    message->setObjectName(QStringLiteral("exportFailedMessage"));
    message->setCloseButtonVisible(true);
    message->show();
    m_lastMessage = message;
}

void ExportWidget::editConfig(ExportConfig config)
{
    const QList<QAction*> actions = m_tabBar->actions();
    auto check = [&actions](int position) {
        // A position beyond the last action is ignored.
        if (position < actions.size()) actions.at(position)->setChecked(true);
    };
    if (config.type == 1) {
        // The form is filled before its page is shown. The stack is then switched by hand, because
        // setChecked() does not emit triggered, the signal on which the tab actions change the
        // page. Types other than 1 and 2 change nothing.
        m_file->setupFromConfig(config);
        m_stack->setCurrentIndex(1);
        check(2);
    } else if (config.type == 2) {
        m_script->setupFromConfig(config);
        m_stack->setCurrentIndex(2);
        check(3);
    }
}
