// The steps that run plug-ins: a data reduction scheme, a QA/QC module, the calculator and the
// database export.
#include "ptactions.h"

#include "../pteditor.h"
#include "../ptprompts.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "datamanager/selectioncheckreport.h"
#include "editors/calculation.h"
#include "editors/channelcalculation.h"
#include "datareductionscheme/datareductionscheme.h"
#include "interpolators/interpolator.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "qaqc/qaqcmodule.h"
#include "qaqc/qaqcreportdocument.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "system/databasebusy.h"
#include "system/racewindow.h"
#include "writers/outputfile.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QDateTime>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <QVector>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <numeric>

namespace {
// Runs f on the application's thread and waits: modules are made, listed and deleted there (their
// figures are widgets, the session's list is read by the pages, deferred deletion needs its loop).
void onApplicationThread(const std::function<void()>& f)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}
} // namespace

// --- Scheme -------------------------------------------------------------------------------------

PTDRSAction::PTDRSAction(const QString& name)
    : PTAction(name)
{
    setType(RunDRS);
    attachEditor(QVariantMap());
    if (auto* h = qobject_cast<PTHeadlessEditor*>(editor())) h->setListItems("DRSString", Plugins().drsMetaData().keys());
    else if (editor())
        connect(editor(), SIGNAL(settingChanged(QString, QVariant)), this, SLOT(setDRS()));
}

PTDRSAction::~PTDRSAction()
{
    // The hosted settings panel goes before the scheme it edits.
    if (QWidget* w = settingsWidget())
        QMetaObject::invokeMethod(w, "setDRSSettingsWidget", Qt::DirectConnection, Q_ARG(QWidget*, nullptr));
    delete m_drs;
}

void PTDRSAction::setDRS()
{
    setDRS(setting("DRSString").toString());
}

void PTDRSAction::setDRS(const QString& drsName)
{
    if (drsName == m_drsName && m_drs) return;
    DataReductionScheme* previous = m_drs;
    m_drs = nullptr;
    // A scheme that is not installed leaves the step without one; the run then fails naming it.
    try {
        if (!drsName.isEmpty()) m_drs = Plugins().createDRS(drsName);
    } catch (const std::exception& e) {
        OvLog().warning(QStringLiteral("The step \"%1\" could not create the data reduction scheme \"%2\": %3")
                            .arg(name(), drsName, QString::fromUtf8(e.what())));
    }
    m_drsName = m_drs ? drsName : QString();
    if (m_drs) {
        m_drs->setPTAction(true);
        applySchemeSettings();
        connect(m_drs, &DataReductionScheme::progress, this, &PTAction::progress, Qt::UniqueConnection);
    }
    // The editor hosts the new scheme's panel; the previous panel goes before its scheme. Panels
    // are widgets: they are made and exchanged on the application's thread.
    if (QWidget* w = settingsWidget())
        if (m_drs || previous)
            onApplicationThread([this, w] {
                QMetaObject::invokeMethod(w, "setDRSSettingsWidget", Qt::DirectConnection,
                                          Q_ARG(QWidget*, m_drs ? m_drs->PTsettingsWidget() : nullptr));
            });
    delete previous;
}

void PTDRSAction::read(const QJsonObject& json)
{
    PTAction::read(json);
    const QVariantMap s = settings();
    setDRS(s.value("DRSString").toString());
    applySchemeSettings();
}

SettingReading PTDRSAction::schemeReading() const
{
    if (!m_drs) return {};
    const QVariant given = setting("DRS settings");
    SettingReading reading = m_drs->settingDeclarations().read(given.toMap(), QStringLiteral("DRS settings/"));
    if (given.isValid() && !given.isNull() && given.userType() != QMetaType::QVariantMap)
        reading.refusals.prepend(QStringLiteral("the setting \"DRS settings\" is \"%1\", which is no set of settings")
                                     .arg(SettingReader::shown(given)));
    return reading;
}

void PTDRSAction::applySchemeSettings()
{
    if (!m_drs) return;
    // Values are handed on as their declarations read them; a refused value is handed on as given
    // (the step does not run with it, and a save keeps it), as is a key the scheme does not declare. A
    // set of named entries replaces the one the scheme holds from before, as a fresh scheme takes it.
    m_drs->giveSettings(m_drs->settingDeclarations().normalised(setting("DRS settings").toMap()));
}

void PTDRSAction::settingGiven(const QString& key)
{
    if (key == QLatin1String("DRSString")) setDRS();
    // The scheme holds what the step was given, as a file read, a script, an override or a run hands
    // it over.
    if (key == QLatin1String("DRS settings")) applySchemeSettings();
}

namespace {

// Why the name given for the plug-in a step runs is refused, as a clause; empty when the name is left
// out, or is a text that names an installed one or none (nothing chosen yet, which the step says when
// it runs). A script's None is null.
QString pluginNameRefusal(const QString& key, const QVariantMap& settings, const QStringList& installed)
{
    if (!settings.contains(key)) return QString();
    const QVariant given = settings.value(key).isValid() ? settings.value(key) : QVariant::fromValue(nullptr);
    if (given.userType() == QMetaType::QString && (given.toString().isEmpty() || installed.contains(given.toString())))
        return QString();
    QStringList choices;
    for (const QString& name : installed) choices << QStringLiteral("\"%1\"").arg(name);
    return QStringLiteral("the setting \"%1\" is \"%2\", which is none of its choices (%3)")
        .arg(key, SettingReader::shown(given), choices.join(QStringLiteral(", ")));
}

} // namespace

QMap<QString, QString> PTDRSAction::ownRefusals() const
{
    // A scheme that is not installed, or a value that names none, cannot run: the run stops before
    // any step, as for any other value the step cannot take.
    QMap<QString, QString> refused;
    const QString scheme = pluginNameRefusal(QStringLiteral("DRSString"), settings(), Plugins().drsMetaData().keys());
    if (!scheme.isEmpty()) refused.insert(QStringLiteral("DRSString"), scheme);
    const SettingReading reading = schemeReading();
    if (!reading.refusals.isEmpty()) refused.insert(QStringLiteral("DRS settings"), reading.refusals.join(QStringLiteral("; ")));
    return refused;
}

QStringList PTDRSAction::ownUnknownSettings() const
{
    const SettingReading reading = schemeReading();
    return reading.unknown + reading.heldOnly;
}

void PTDRSAction::write(QJsonObject& json) const
{
    PTAction::write(json);
    if (m_drs) {
        QJsonObject s = json.value("Settings").toObject();
        s.insert("DRS settings", QJsonObject::fromVariantMap(m_drs->settings()));
        json.insert("Settings", s);
    }
}

void PTDRSAction::execute()
{
    const QString drsName = setting("DRSString").toString();
    if (drsName.isEmpty()) {
        OvLog().information(
            QStringLiteral("The Run DRS action \"%1\" did not work because no DRS has been selected yet.").arg(name()));
        return finish(Failed);
    }
    // A scheme belongs to the session it was made in: after a new session the step makes its scheme
    // anew, with the settings the old one held (the panel's edits among them).
    if (m_drs && m_drs->dataManager() != Session().data()) {
        const QVariantMap held = m_drs->settings();
        m_drsName.clear();
        setDRS(drsName);
        if (m_drs)
            for (auto it = held.constBegin(); it != held.constEnd(); ++it) m_drs->setSetting(it.key(), it.value());
    }
    setDRS(drsName);
    if (!m_drs) {
        OvLog().error(QStringLiteral("The action \"%1\" could not create the data reduction scheme \"%2\".").arg(name(), drsName));
        return finish(Failed, QStringLiteral("No scheme named \"%1\".").arg(drsName));
    }
    applySchemeSettings();
    DataManager* dm = Session().data();
    QSettings appSettings;
    if (appSettings.value("DRS/CheckSelectionsBeforeCrunch", true).toBool()) {
        const Selection::SelectionErrorStatus check = dm->checkSelections({});
        if (check == Selection::sesERROR) {
            const QString report = selectionCheckReport(*dm, check);
            OvLog().error(report);
            return finish(Failed, report);
        }
        if (check == Selection::sesWARNING) OvLog().warning(selectionCheckReport(*dm, check));
    }
    // The scheme's run starts clean itself (its earlier channels, and all with "DRS/ClearBeforeCrunch").
    connect(m_drs, &DataReductionScheme::progress, this, &PTAction::progress, Qt::UniqueConnection);
    {
        // A stop asked before the scheme was published (as the step began) reaches it now.
        const std::lock_guard<std::mutex> lock(m_runningLock);
        m_drs->clearInterruption();
        m_running = m_drs;
        if (interruptionRequested()) m_drs->interrupt();
    }
    racewindow::widen();
    // A run that logged an error fails the step (the run's report adds the error); warnings that
    // explain a result the run could not give end it with warnings; notes do not.
    const DataReductionScheme::DirectRun outcome = m_drs->runDirect(false);
    racewindow::widen();
    {
        const std::lock_guard<std::mutex> lock(m_runningLock);
        m_running = nullptr;
    }
    // An error it logged is added by the run's report; a scheme that gave up with warnings only says why here.
    if (!outcome.succeeded)
        return finish(Failed, outcome.errorLogged
                                  ? QStringLiteral("The scheme \"%1\" failed.").arg(drsName)
                                  : QStringLiteral("The scheme \"%1\" failed: %2").arg(drsName, outcome.error));
    // The calibration has just been reduced, as after a run from the scheme page: opening the
    // results asks nothing about re-running it. A run on a pool thread announces its selection
    // changes to the session queued; the flag is cleared again after them.
    Session().setCalibrationModified(false);
    QMetaObject::invokeMethod(&Session(), [] { Session().setCalibrationModified(false); }, Qt::QueuedConnection);
    if (!outcome.warnings.isEmpty()) return finish(DoneWithWarnings, outcome.warnings.join(QStringLiteral("; ")));
    finish(Done);
}

void PTDRSAction::requestInterruption()
{
    const std::lock_guard<std::mutex> lock(m_runningLock);
    PTAction::requestInterruption();
    racewindow::widen();
    if (m_running) m_running->interrupt();
}

// --- QA/QC --------------------------------------------------------------------------------------

PTQAQCAction::PTQAQCAction(const QString& name)
    : PTAction(name)
{
    setType(QAQC);
    attachEditor(QVariantMap());
    if (auto* h = qobject_cast<PTHeadlessEditor*>(editor())) {
        h->setListItems("ModuleString", Plugins().qaqcMetaData().keys());
        connect(h, &PTHeadlessEditor::moduleChanged, this, [this](const QString& m) {
            setSetting("ModuleString", m);
            setModule(m);
        });
    } else if (editor()) {
        connect(editor(), SIGNAL(moduleChanged(QString)), this, SLOT(setNewModule(QString)));
    }
    if (editor()) connect(this, SIGNAL(reportChanged(QString)), editor(), SLOT(setReportText(QString)));
}

void PTQAQCAction::setNewModule(QString newModuleName)
{
    setSetting("ModuleString", newModuleName);
    setModule(newModuleName);
    hostModulePanel();
}

PTQAQCAction::~PTQAQCAction()
{
    if (m_module) {
        QAQCModule* module = m_module;
        onApplicationThread([module] { Session().removeQAQCModule(module); });
        m_module->deleteLater();
    }
}

void PTQAQCAction::setModule(const QString& moduleName)
{
    if (moduleName == m_moduleName && m_module) return;
    if (m_module) {
        // The session's list forgets the module before it goes.
        Session().removeQAQCModule(m_module);
        m_module->deleteLater();
    }
    m_module = nullptr;
    // A module that is not installed leaves the step without one (reported by read and execute).
    try {
        if (!moduleName.isEmpty()) m_module = Plugins().createQAQCModule(moduleName);
    } catch (const std::exception&) {
    }
    m_moduleName = moduleName;
    m_moduleReading = {};
    if (m_module) m_module->setPTAction(true);
}

QMap<QString, QString> PTQAQCAction::ownRefusals() const
{
    QMap<QString, QString> refused;
    const QString module =
        pluginNameRefusal(QStringLiteral("ModuleString"), settings(), Plugins().qaqcMetaData().keys());
    if (!module.isEmpty()) refused.insert(QStringLiteral("ModuleString"), module);
    if (!m_moduleReading.refusals.isEmpty())
        refused.insert(QStringLiteral("Module settings"), m_moduleReading.refusals.join(QStringLiteral("; ")));
    return refused;
}

QStringList PTQAQCAction::ownUnknownSettings() const
{
    return m_moduleReading.unknown + m_moduleReading.heldOnly;
}

void PTQAQCAction::hostModulePanel()
{
    // The panel is built from the module's settings as they are now (after a load, the loaded ones).
    if (m_module)
        if (QWidget* w = settingsWidget())
            QMetaObject::invokeMethod(w, "setModuleWidget", Qt::DirectConnection, Q_ARG(QWidget*, m_module->PTsettingsWidget()));
}

void PTQAQCAction::read(const QJsonObject& json)
{
    readBase(json);
    const QString moduleName = settings().value("ModuleString").toString();
    setModule(moduleName);
    if (m_module) {
        // Yes/no words and numbers read by the one reader of every setting; a refused value is
        // loaded as given (the step does not run with it, and a save keeps it).
        const QJsonValue moduleSettings = json.value("Module settings");
        QVariantMap given = moduleSettings.toObject().toVariantMap();
        m_moduleReading = m_module->settingDeclarations().read(given, QStringLiteral("Module settings/"));
        // Settings of another shape (a text, a list, null) give the module none: the step cannot run
        // as written.
        if (json.contains(QLatin1String("Module settings")) && !moduleSettings.isObject())
            m_moduleReading.refusals.prepend(
                QStringLiteral("the setting \"Module settings\" is \"%1\", which is no set of settings")
                    .arg(SettingReader::shown(moduleSettings.toVariant())));
        given = m_module->settingDeclarations().normalised(given);
        m_module->loadSettings(QJsonObject::fromVariantMap(given));
        hostModulePanel();
    } else if (!moduleName.isEmpty()) {
        m_pendingModuleSettings = json.value("Module settings").toObject();
        const QString message = QStringLiteral("The QA/QC module \"%1\" of the step \"%2\" is not installed.").arg(moduleName, name());
        OvLog().error(message);
        // The step loads as far as it can and shows why it cannot run.
        updateEditor(settings(), true);
        setStatus(SettingsIncomplete, message);
        return;
    }
    updateEditor(settings(), true);
    emit changed();
}

void PTQAQCAction::write(QJsonObject& json) const
{
    PTAction::write(json);
    QJsonObject moduleSettings = m_pendingModuleSettings;
    if (m_module) m_module->settingsToJson(moduleSettings);
    json.insert("Module settings", moduleSettings);
}

void PTQAQCAction::execute()
{
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    const QString moduleName = setting("ModuleString").toString();
    if (moduleName.isEmpty()) {
        // Nothing chosen: the template goes on, but a step that checked nothing is no pass.
        OvLog().information(
            QStringLiteral("The QAQC action \"%1\" did not work because no module has been selected.").arg(name()));
        return finish(DoneWithWarnings, QStringLiteral("No QA/QC module is chosen (\"ModuleString\" names none): nothing was checked."));
    }
    onApplicationThread([&] {
        const QAQCModule* before = m_module;
        setModule(moduleName);
        if (m_module != before) hostModulePanel();
    });
    if (!m_module) {
        OvLog().error(QStringLiteral("The QA/QC module \"%1\" of the step \"%2\" is not installed.").arg(moduleName, name()));
        return finish(Failed, QStringLiteral("The QA/QC module \"%1\" is not installed.").arg(moduleName));
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        OvLog().error(QStringLiteral("The QA/QC step \"%1\" needs the application's graphics to draw its figures.").arg(name()));
        return finish(Failed, "QA/QC modules need a QApplication.");
    }
    // Modules draw their figures with widgets: from the pool the run goes to the GUI thread.
    QAQCModule* module = m_module;
    if (QThread::currentThread() == app->thread())
        module->run();
    else
        QMetaObject::invokeMethod(module, "run", Qt::BlockingQueuedConnection);
    emit progress(100);
    const QString html = module->html();
    emit reportChanged(html);
    const bool warningIsError = setting("TreatWarningAsError").toBool();
    qDebug() << "TreatWarningAsError" << warningIsError << "module status" << module->status();
    Status status = Done;
    QString message;
    switch (module->status()) {
    case QAQCModule::Success: status = Done; break;
    case QAQCModule::SuccessWithWarnings:
    case QAQCModule::SuccessWithAlerts: status = warningIsError ? Failed : DoneWithWarnings; break;
    // A module that did not run checked nothing: the step must not look like a pass.
    case QAQCModule::NotRun:
        status = DoneWithWarnings;
        message = QStringLiteral("The QA/QC module did not run.");
        break;
    default: status = Failed; break;
    }
    if (status == Failed) qDebug() << "Trying to stop template!";
    const auto messages = module->messages();
    // The findings that decided the status are its reason, given where the status is reported.
    if (message.isEmpty() && status != Done) {
        QStringList findings;
        for (const auto& m : messages)
            if (m.level != QAQCModule::InformationMessage && !findings.contains(m.text)) findings << m.text;
        constexpr int kShownFindings = 5;
        message = QStringList(findings.mid(0, kShownFindings)).join(QLatin1Char(' '));
        if (findings.size() > kShownFindings)
            message += QStringLiteral(" (and %1 more findings in the report)").arg(findings.size() - kShownFindings);
    }
    if (!messages.isEmpty()) {
        QString text;
        for (const auto& m : messages) text += m.text + QStringLiteral("\r ");
        OvLog().informationWithOrigin(
            QStringLiteral("The QAQC action \"%1\" reported the following QAQC messages: %2").arg(name(), text), origin);
    }
    if (setting("SaveToFile").toBool()) {
        // The report is kept whatever the outcome, a failure too: it says why, above the rest. Only
        // a module that failed without a word has nothing to keep.
        if (module->status() != QAQCModule::Error || !qaqcFindings(messages).isEmpty()) {
            const QString path = setting("ExportPath").toString();
            const QString noFolder = makeFolderFor(path);
            SafeSaveFile out(path);
            const QString report = qaqcReportDocument(*module);
            const bool written = noFolder.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(report.toUtf8()) >= 0 && out.commit();
            if (!written) {
                const QString why = !noFolder.isEmpty() ? noFolder : out.errorString();
                OvLog().errorWithOrigin(QStringLiteral("Error: Could not write QAQC results to file \"%1\".").arg(path), origin);
                setStatus(Failed, QStringLiteral("Could not write the QA/QC report to %1: %2.")
                                      .arg(path.isEmpty() ? path : QFileInfo(path).absoluteFilePath(), why));
                emit finished();
                return;
            }
            OvLog().information(QStringLiteral("Saved QAQC results to %1").arg(path));
        } else {
            OvLog().information(QStringLiteral("The QAQC action \"%1\" did not save results to file because it had a "
                                               "status of Error.")
                                    .arg(name()));
        }
    }
    // Listed once however often the step runs.
    onApplicationThread([module] { Session().addQAQCModule(module); });
    setStatus(status, message);
    emit finished();
}

// --- Calculator ---------------------------------------------------------------------------------

PTCalculatorAction::PTCalculatorAction(const QString& name)
    : PTAction(name)
{
    setType(Calculator);
    attachEditor(QVariantMap());
}

namespace {
// The variable names that two channels share: "Ca43 CPS" and "Ca43_CPS" both become Ca43_CPS, and a
// name held by channels of two types is one variable. A row that uses one could mean either.
QSet<QString> ambiguousVariables(DataManager* data)
{
    QHash<QString, int> count;
    for (const auto& channel : data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes))
        ++count[calculationVariableName(channel->name())];
    QSet<QString> names;
    for (auto it = count.constBegin(); it != count.constEnd(); ++it)
        if (it.value() > 1) names.insert(it.key());
    return names;
}

QSet<QString> namesUsedBy(const QString& expression)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z_]\\w*"));
    QSet<QString> names;
    for (auto it = word.globalMatch(expression); it.hasNext();) names.insert(it.next().captured(0));
    return names;
}
} // namespace

namespace {

const QString kCalculations = QStringLiteral("calculations");

// The "Config" of a calculator step read through its declaration (calculations::declaration): the
// values it cannot take, why it has nothing to calculate (no list of calculations: an empty list is a
// calculator without rows yet, as the editor makes it), and the keys nothing reads.
void readCalculatorConfig(const QVariant& config, QStringList* refusals, QStringList* unknown, QString* nothing = nullptr)
{
    // No "Config" at all is a calculator with nothing to calculate.
    if (!config.isValid()) return;
    SettingReading reading;
    SettingDeclared::read(calculations::declaration(QStringLiteral("Config")), config, QString(), reading);
    *refusals << reading.refusals;
    *unknown << reading.unknown;
    if (config.userType() == QMetaType::QVariantMap && !config.toMap().contains(kCalculations) && nothing)
        *nothing = QStringLiteral("The setting \"Config\" holds no \"calculations\": the step has nothing to calculate.");
}

} // namespace

QMap<QString, QString> PTCalculatorAction::ownRefusals() const
{
    QStringList refusals, unknown;
    // A script's None for the "Config" is null, no "Config" left out.
    const bool given = settings().contains(QStringLiteral("Config"));
    const QVariant config = setting("Config");
    readCalculatorConfig(given && !config.isValid() ? QVariant::fromValue(nullptr) : config, &refusals, &unknown);
    if (refusals.isEmpty()) return {};
    return {{QStringLiteral("Config"), refusals.join(QStringLiteral("; "))}};
}

QStringList PTCalculatorAction::ownUnknownSettings() const
{
    QStringList refusals, unknown;
    readCalculatorConfig(setting("Config"), &refusals, &unknown);
    return unknown;
}

void PTCalculatorAction::execute()
{
    qDebug().noquote() << Q_FUNC_INFO << settings();
    DataManager* dm = Session().data();
    // A "Config" without its list of calculations (one under a misspelt key) would make no channel
    // and look done: the step fails, naming what the "Config" lacks.
    QStringList refusals, unknown;
    QString nothing;
    readCalculatorConfig(setting("Config"), &refusals, &unknown, &nothing);
    if (!nothing.isEmpty()) {
        OvLog().error(QStringLiteral("The calculator step \"%1\": %2").arg(name(), nothing));
        return finish(Failed, nothing);
    }
    const QList<Calculation> all = calculations::fromMap(setting("Config").toMap());
    if (all.isEmpty()) {
        const QString why = QStringLiteral("its list of calculations is empty, so no channel was made");
        OvLog().warning(QStringLiteral("The calculator step \"%1\" calculated nothing: %2.").arg(name(), why));
        return finish(DoneWithWarnings, QStringLiteral("Nothing calculated: %1.").arg(why));
    }
    // Rows that name a variable two channels share are not run: their result would depend on which
    // channel happened to be bound.
    const QSet<QString> ambiguous = ambiguousVariables(dm);
    QStringList failures;
    QList<Calculation> rows;
    for (const Calculation& row : all) {
        const QSet<QString> shared = namesUsedBy(row.expression) & ambiguous;
        if (shared.isEmpty()) {
            rows << row;
            continue;
        }
        QStringList list = shared.values();
        list.sort();
        failures << QStringLiteral("%1: the name %2 belongs to more than one channel.").arg(row.name, list.join(", "));
    }
    const QString failed = runChannelCalculations(dm, rows);
    if (!failed.isEmpty()) failures << failed;
    if (!failures.isEmpty()) {
        // The calculator goes on after a failed row; the step says which rows made no channel.
        OvLog().warning(QStringLiteral("The calculator step \"%1\" made no channel for these rows:\n%2")
                            .arg(name(), failures.join('\n')));
        return finish(DoneWithWarnings, failures.join('\n'));
    }
    OvLog().information(QStringLiteral("The calculator step \"%1\" made %2 channels.").arg(name()).arg(rows.size()));
    finish(Done);
}

// --- Database export ----------------------------------------------------------------------------

PTDatabaseExportAction::PTDatabaseExportAction(const QString& name)
    : PTAction(name)
{
    setType(Database);
    attachEditor(QVariantMap());
}

void PTDatabaseExportAction::promptUserForMissingData()
{
    if (!setting("dbpath").toString().isEmpty() || !PTPrompts::canAsk()) return;
    PTFileRequest r;
    r.kind = PTFileRequest::OpenFile;
    r.caption = QStringLiteral("Select the database to export to");
    r.folder = QDir::homePath();
    r.filter = QStringLiteral("Database files (*.db)");
    setSetting("dbpath", PTPrompts::ask(r).value(0));
}

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

QString typeText(TimeSeriesData::TimeSeriesType t)
{
    switch (t) {
    case TimeSeriesData::tsInput: return QStringLiteral("Input");
    case TimeSeriesData::tsIntermediate: return QStringLiteral("Intermediate");
    default: return QStringLiteral("Output");
    }
}

QVariantMap sessionMap(DataManager* dm)
{
    QVariantMap m;
    const QFileInfo file(Session().sessionFileName());
    m.insert("SessionID", Session().uuid());
    m.insert("FileName", file.baseName());
    m.insert("FilePath", file.absoluteFilePath());
    m.insert("StartTime", dm->globalStartTime().toString(kTimeFormat));
    m.insert("EndTime", dm->globalEndTime().toString(kTimeFormat));
    m.insert("Modified", QDateTime::currentDateTime().toString(kTimeFormat));
    m.insert("DRSSettings", QJsonDocument::fromVariant(Session().drsSettingsMap()).toJson(QJsonDocument::Indented));
    QJsonObject splines;
    const QMetaEnum splineEnum = QMetaEnum::fromType<Interpolator::InterpolatorType>();
    for (const auto& g : dm->selectionGroups())
        splines.insert(g->name(), QString::fromLatin1(splineEnum.valueToKey(g->splineType())));
    m.insert("Splines", QJsonDocument(splines).toJson(QJsonDocument::Indented));
    // The day the session holds, as the database tool recognises a day it already stored: the data
    // files it was imported from, by their full paths.
    QStringList files;
    for (const auto& f : dm->importedMassSpecFiles())
        if (f) files << QFileInfo(f->fileName()).absoluteFilePath();
    files.sort();
    files.removeDuplicates();
    m.insert("DataFiles", files);
    return m;
}

QList<QVariantMap> channelMaps(DataManager* dm)
{
    QList<QVariantMap> list;
    for (const auto type : {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate, TimeSeriesData::tsOutput})
        for (const auto& c : dm->timeSeriesList(type)) {
            QVariantMap m{{"Name", c->name()},
                          {"Type", typeText(type)},
                          {"DRS", c->property("DRS").toString()},
                          {"SessionID", Session().uuid()}};
            if (type == TimeSeriesData::tsInput) {
                m.insert("Machine", c->property("Machine Name").toString());
                m.insert("Dwell Time (ms)", c->property("Dwell Time (ms)").toDouble());
            }
            list << m;
        }
    for (const QString& name : Session().results()->associatedResultNames())
        list << QVariantMap{{"Name", name}, {"Type", "Associated"}, {"SessionID", Session().uuid()}, {"Fixed", true}};
    return list;
}

// The entries a selection's "Results" map can hold, in the map's key order: for every channel its
// value and 2SE (always), its propagated 2SE (when a number) and detection limits (when finite), then
// every associated result. Where two entries share a key (a channel named like another's suffix),
// the one inserted last in that order wins, as in a map filled entry by entry.
struct ResultEntry
{
    enum Kind { Value, Int2SE, Prop2SE, Longerich, Howell, Pettke, Associated };
    QString key;
    int source = 0; // the channel's or associated name's place
    Kind kind = Value;
    int order = 0; // place in the entry-by-entry filling
};

QVector<ResultEntry> resultEntries(const QList<QSharedPointer<TimeSeriesData>>& channels, const QStringList& associated)
{
    QVector<ResultEntry> entries;
    static const std::pair<ResultEntry::Kind, const char*> kinds[] = {
        {ResultEntry::Value, ""},
        {ResultEntry::Int2SE, " Int2SE"},
        {ResultEntry::Prop2SE, " Prop2SE"},
        {ResultEntry::Longerich, "_LOD_Longerich"},
        {ResultEntry::Howell, "_LOD_Howell"},
        {ResultEntry::Pettke, "_LOD_Pettke"}};
    for (int c = 0; c < channels.size(); ++c)
        for (const auto& k : kinds)
            entries.push_back({channels[c]->name() + QLatin1String(k.second), c, k.first, entries.size()});
    for (int a = 0; a < associated.size(); ++a) entries.push_back({associated[a], a, ResultEntry::Associated, entries.size()});
    std::stable_sort(entries.begin(), entries.end(), [](const ResultEntry& x, const ResultEntry& y) { return x.key < y.key; });
    return entries;
}

// Runs `work` on every element, on the pool's threads when there are enough of them to pay for it.
template <typename Container, typename Work>
void forEachElement(Container& elements, Work work)
{
    constexpr int kWorthThreads = 128;
    if (elements.size() < kWorthThreads) {
        for (auto& e : elements) work(e);
        return;
    }
    QtConcurrent::blockingMap(elements, work);
}

// The cached results of one channel over the listed selections, and which of them the cache had.
struct CachedResults
{
    std::vector<Result> results;
    std::vector<char> found;
};

// One selection's row: its fields and its "Results" map, every entry of `entries` that has a value.
// `associatedValues` are the selection's associated results, in the order of their names; `cached`
// holds each channel's cached results of the listed selections, this one at `row`.
QVariantMap selectionMap(const QSharedPointer<Selection>& s, const QString& groupName, const QString& groupType,
                         const QString& sessionId, const QString& sessionName,
                         const QList<QSharedPointer<TimeSeriesData>>& channels, const double* associatedValues,
                         const QVector<ResultEntry>& entries, const std::vector<CachedResults>& cached, size_t row)
{
    const QString id = s->property("UUID").toString();
    QVariantMap m;
    m.insert("SelectionID", id);
    m.insert("UUID", id);
    m.insert("SessionID", sessionId);
    m.insert("Name", s->name());
    m.insert("Comment", s->comment());
    m.insert("StartTime", s->startDateTime().toString(kTimeFormat));
    m.insert("EndTime", s->endDateTime().toString(kTimeFormat));
    m.insert("Spot Width", s->property("Spot Width").toDouble());
    m.insert("Spot Height", s->property("Spot Height").toDouble());
    m.insert("Spot Shape", s->property("Spot Shape").toString());
    m.insert("Rep Rate", s->property("Rep Rate").toDouble());
    m.insert("Group Name", groupName);
    m.insert("Group Type", groupType);
    m.insert("Session Name", sessionName);
    m.insert("Selection Link Status", s->isLinked()   ? QStringLiteral("Linked Selection")
                                      : s->hasLinks() ? QStringLiteral("Component Selection")
                                                      : QString());
    // When the cache lacks any of them, all are asked for in turn, as computing one may amend another.
    QVector<Result> results(channels.size());
    bool allCached = true;
    for (int c = 0; c < channels.size() && allCached; ++c) allCached = cached[size_t(c)].found[row];
    for (int c = 0; c < channels.size(); ++c)
        results[c] = allCached ? cached[size_t(c)].results[row] : Session().results()->result(s, channels[c]);
    // The value an entry has for this selection; false when it is left out.
    auto valueOf = [&](const ResultEntry& e, double* v) {
        if (e.kind == ResultEntry::Associated) {
            *v = associatedValues[e.source];
            return true;
        }
        const Result& r = results[e.source];
        switch (e.kind) {
        case ResultEntry::Value: *v = r.value(); return true;
        case ResultEntry::Int2SE: *v = r.uncertaintyAs2SE(); return true;
        case ResultEntry::Prop2SE: *v = r.propagatedUncertainty(); return !std::isnan(*v);
        case ResultEntry::Longerich: *v = r.LOD_Longerich(); return std::isfinite(*v);
        case ResultEntry::Howell: *v = r.LOD_Howell(); return std::isfinite(*v);
        case ResultEntry::Pettke: *v = r.LOD_Pettke(); return std::isfinite(*v);
        default: return false;
        }
    };
    // The entries come in key order, so each goes in at the map's end.
    QVariantMap values;
    for (int i = 0; i < entries.size();) {
        int next = i + 1;
        while (next < entries.size() && entries[next].key == entries[i].key) ++next;
        int winner = -1;
        double chosen = 0;
        for (int j = i; j < next; ++j) {
            double v = 0;
            if (valueOf(entries[j], &v) && (winner < 0 || entries[j].order > entries[winner].order)) {
                winner = j;
                chosen = v;
            }
        }
        if (winner >= 0) values.insert(values.cend(), entries[i].key, chosen);
        i = next;
    }
    m.insert("Results", values);
    return m;
}

// Why the session has no results a database could hold (a result is a selection's figure of a
// channel), or an empty text when it has some.
QString whyNoResults(DataManager* dm)
{
    const bool channels = !dm->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes).isEmpty();
    bool selections = false;
    for (const auto& g : dm->selectionGroups()) selections = selections || !g->selections().isEmpty();
    if (channels && selections) return QString();
    if (channels)
        return QStringLiteral("the session has no selections, so it has no results to store (its channels alone are not "
                              "stored); the step stores a session once it has selections.");
    if (selections)
        return QStringLiteral("the session's selections have no channels, so they have no results to store; the step stores "
                              "a session once data is imported.");
    return QStringLiteral("the session holds no data (no channels and no selections); the step stores a session once data "
                          "is imported.");
}

} // namespace

bool holdsData(DataManager* dm)
{
    if (!dm->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes).isEmpty()) return true;
    for (const auto& g : dm->selectionGroups())
        if (!g->selections().isEmpty()) return true;
    return false;
}

namespace {

QList<QVariantMap> selectionMaps(DataManager* dm)
{
    const auto channels = dm->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes);
    const QStringList associated = Session().results()->associatedResultNames();
    const QString sessionName = QFileInfo(Session().sessionFileName()).baseName();
    const QString sessionId = Session().uuid().toString();
    const QVector<ResultEntry> entries = resultEntries(channels, associated);
    struct Row
    {
        QSharedPointer<Selection> selection;
        int group = 0;
        QVariantMap map;
    };
    QVector<Row> rows;
    QStringList groupNames, groupTypes;
    for (const auto& g : dm->selectionGroups()) {
        groupNames << g->name();
        groupTypes << (g->type() == SelectionGroup::sgBaseline            ? QStringLiteral("Baseline")
                       : g->type() == SelectionGroup::sgReferenceMaterial ? QStringLiteral("ReferenceMaterial")
                                                                          : QStringLiteral("Sample"));
        for (const auto& s : g->selections()) rows.push_back({s, int(groupNames.size() - 1), {}});
    }
    // Associated results are asked for here, on the step's thread, as their functions may not be
    // safe elsewhere; the channels' results (a thread-safe look-up of the results manager, computed
    // when missing) and the maps are formed on the pool's threads, one selection each.
    std::vector<double> associatedValues(size_t(rows.size()) * size_t(associated.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int a = 0; a < associated.size(); ++a)
            associatedValues[size_t(r) * size_t(associated.size()) + size_t(a)] =
                Session().results()->associatedResult(rows[r].selection, associated[a]).value();
    // The channels' results already in the cache, read a channel at a time for all the selections
    // (each under one holding of the cache's locks), side by side: looked up pair by pair from the
    // pool's threads they cost as much as forming the maps.
    QList<QSharedPointer<Selection>> listed;
    listed.reserve(rows.size());
    for (const Row& row : rows) listed.append(row.selection);
    std::vector<CachedResults> cached(size_t(channels.size()));
    QVector<int> channelIndices(channels.size());
    std::iota(channelIndices.begin(), channelIndices.end(), 0);
    const auto readChannel = [&](int c) {
        Session().results()->cachedResults(listed, channels[c]->name(), cached[size_t(c)].results, cached[size_t(c)].found);
    };
    if (rows.size() < 128)
        std::for_each(channelIndices.begin(), channelIndices.end(), readChannel);
    else
        QtConcurrent::blockingMap(channelIndices, readChannel);
    std::mutex failureMutex;
    std::exception_ptr failure;
    forEachElement(rows, [&](Row& row) {
        try {
            const size_t r = size_t(&row - rows.data());
            row.map = selectionMap(row.selection, groupNames[row.group], groupTypes[row.group], sessionId, sessionName, channels,
                                   associatedValues.data() + r * size_t(associated.size()), entries, cached, r);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    // One map per identifier: selections that share one leave the last.
    QMap<QString, QVariantMap> byId;
    for (const Row& row : rows) byId.insert(row.map.value("SelectionID").toString(), row.map);
    return byId.values();
}
} // namespace

void PTDatabaseExportAction::execute()
{
    const QString connection = QStringLiteral("OstrelPTDatabase");
    auto abort = [this](const QString& message) {
        setProgress(100);
        setStatus(Failed, message);
        emit finished();
        qDebug().noquote() << "Aborting with message:" << message;
    };
    const QString path = setting("dbpath").toString();
    // An empty name would open a temporary database that vanishes with the connection.
    if (path.trimmed().isEmpty()) {
        OvLog().error(QStringLiteral("The database step \"%1\" has no database file.").arg(name()));
        return abort(QStringLiteral("No database file was named."));
    }
    // The instance the plug-in manager keeps; made once on the application's thread when missing. A
    // tool the user switched off is not used.
    QObject* plugin = Plugins().uiPluginInstance("Ostrel Database");
    if (!plugin && Plugins().uiMetaData().contains("Ostrel Database"))
        onApplicationThread([&plugin] {
            try {
                plugin = Plugins().createUIPlugin("Ostrel Database");
            } catch (const std::exception&) {
            }
        });
    if (!plugin) return abort(QStringLiteral("Database plugin not available"));
    // A session without results (the step placed before any import, or before the selections are
    // made) has nothing the database is for. Its rows would hold no result, and the day stored later
    // with its selections, reduced by a scheme, would be another day beside them: nothing is written,
    // not even a new file, and the step ends with a warning that says so.
    if (const QString noResults = whyNoResults(Session().data()); !noResults.isEmpty()) {
        const QString why = QStringLiteral("Nothing was stored in the database %1: %2").arg(QFileInfo(path).absoluteFilePath(), noResults);
        OvLog().warning(QStringLiteral("The database step \"%1\": %2").arg(name(), why));
        setProgress(100);
        setStatus(DoneWithWarnings, why);
        emit finished();
        return;
    }
    const QString noFolder = makeFolderFor(path);
    if (!noFolder.isEmpty()) {
        OvLog().error(QStringLiteral("The database step \"%1\" cannot write %2: %3.").arg(name(), path, noFolder));
        return abort(QStringLiteral("Cannot write the database %1: %2.").arg(path, noFolder));
    }
    // SQLite writes the file in place, beside journal files of its name: a device or a pipe is
    // refused, never opened as a database.
    const QString notAFile = outputfile::fileOnlyRefusal(path, QStringLiteral("database"));
    if (!notAFile.isEmpty()) {
        OvLog().error(QStringLiteral("The database file %1 could not be written: %2").arg(path, notAFile));
        return abort(QStringLiteral("Could not write the database: %1").arg(notAFile));
    }
    // The rule every output keeps (read-only marks, a folder that may not be written), before SQLite
    // would write in place what the system lets it.
    const QString refusal = outputfile::writeRefusal(path);
    if (!refusal.isEmpty()) {
        const QString shown = QFileInfo(path).absoluteFilePath();
        OvLog().error(QStringLiteral("The database file %1 could not be written: %2").arg(shown, refusal));
        return abort(QStringLiteral("Could not write the database %1: %2").arg(shown, refusal));
    }
    // Both operations run here, on the step's thread, so the step ends after they did.
    auto call = [plugin](const char* method, auto... args) {
        bool ok = true;
        if (!QMetaObject::invokeMethod(plugin, method, Qt::DirectConnection, Q_RETURN_ARG(bool, ok), args...))
            QMetaObject::invokeMethod(plugin, method, Qt::DirectConnection, args...); // an operation without result
        return ok;
    };
    QString failure;
    // A new file gets its tables in the rows' own transaction (the tool creates any that are
    // missing there): one write and one sync instead of a sync for the empty tables first.
    const bool isNew = !QFileInfo(path).isFile();
    try {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
            db.setDatabaseName(path);
            // Runs at the same time may write the same file: every statement of this connection waits
            // for their turns (the tool takes the write lock at the start of its transaction).
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(databaseBusyTimeoutMs()));
            // A file that is no SQLite database opens; its first statement fails.
            QSqlQuery probe(db);
            const bool opened = db.open();
            if (!opened || !probe.exec("SELECT count(*) FROM sqlite_master")) {
                const QString why = opened ? probe.lastError().text() : db.lastError().text();
                failure = isNew ? QStringLiteral("There was a problem: could not create the database %1: %2").arg(path, why)
                                : QStringLiteral("Could not open the specified database file");
                // The step's message names neither the file nor the reason: the log does.
                if (!isNew)
                    OvLog().error(QStringLiteral("The database file %1 could not be opened: %2").arg(path, why));
            } else {
                // The probe's read ends before the rows are written: an open read keeps a new file's
                // settings (its page size) fixed.
                probe.finish();
                DataManager* dm = Session().data();
                QVariantMap session = sessionMap(dm);
                const QList<QVariantMap> channels = channelMaps(dm);
                QList<QVariantMap> selections = selectionMaps(dm);
                session.insert("ResultsCount", selections.size());
                const QList<QVariantMap> sessions{session};
                if (!call("insertData", Q_ARG(QSqlDatabase, db), Q_ARG(QList<QVariantMap>, channels),
                          Q_ARG(QList<QVariantMap>, selections), Q_ARG(QList<QVariantMap>, sessions), Q_ARG(bool, false))) {
                    QString why;
                    QMetaObject::invokeMethod(plugin, "lastError", Qt::DirectConnection, Q_RETURN_ARG(QString, why));
                    failure = QStringLiteral("The database plugin could not write the data to %1: %2").arg(path, why);
                }
                // A long list's maps were made on the pool's threads: they are released there too, side by side.
                forEachElement(selections, [](QVariantMap& m) { m = QVariantMap(); });
            }
            probe.finish();
            db.close();
        }
    } catch (const std::exception& e) {
        failure = QStringLiteral("There was a problem: %1").arg(QString::fromUtf8(e.what()));
        qDebug().noquote() << e.what();
    }
    // The connection belongs to this thread: it goes before the step ends.
    QSqlDatabase::removeDatabase(connection);
    // A new file that took nothing (a full disk) is no database: nothing is left of it. A file that
    // holds something (another run's rows) stays.
    if (!failure.isEmpty() && isNew && QFileInfo(path).isFile() && QFileInfo(path).size() == 0) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
    }
    if (!failure.isEmpty()) {
        OvLog().error(QStringLiteral("The database step \"%1\" failed: %2").arg(name(), failure));
        return abort(failure);
    }
    int replaced = 0;
    QMetaObject::invokeMethod(plugin, "lastReplacedSessions", Qt::DirectConnection, Q_RETURN_ARG(int, replaced));
    if (replaced > 0)
        OvLog().information(QStringLiteral("Exported the results to the database %1, in place of the rows it held of the "
                                           "same data files (an earlier run of this day).")
                                .arg(path));
    else
        OvLog().information(QStringLiteral("Exported the results to the database %1").arg(path));
    setProgress(100);
    setStatus(Done);
    emit finished();
}
