/*
 * Lets the user choose a data reduction scheme from a table, edit its settings, run or stop it,
 * and keep settings as named presets. A new selection in the table leads to selectDRS, which makes
 * the scheme, gives it to the session as the current one, restores its stored settings and shows
 * its panel; selectDRSByName takes the same route by moving the selection. The session holds the
 * current scheme and the settings stored by scheme name, while the page keeps the state of its own
 * run: m_runningScheme, m_running and m_interruptSent. A run begins in runDRS and ends with the
 * scheme's finished(), which first frees the run directly and then refreshes the button through
 * the event queue.
 */
#include "widgets/drswidget.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "delegates/itemdelegates.h"
#include "log/log.h"
#include "models/drslistmodel.h"
#include "plugins/pluginmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "widgets/animatedcontainers.h"
#include "widgets/iconbutton.h"
#include "widgets/pluginpanel.h"
#include "widgets/presetsmanager.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Each preset is one key in this group; its value maps scheme names to the settings of those
// schemes.
const QString kPresetsGroup = QStringLiteral("DRS/Presets");
const QString kCheckSelections = QStringLiteral("DRS/CheckSelectionsBeforeCrunch");
const QString kClearChannels = QStringLiteral("DRS/ClearBeforeCrunch");
// Key inside one scheme's entry of a preset, beside its ordinary settings, for the extra settings
// taken from object properties.
const QString kExtraSettings = QStringLiteral("ExtraObjectSettings");

} // namespace

DRSWidget::DRSWidget(QWidget* parent) : QWidget(parent)
{
    // The form comes first, because everything below works on the widgets it makes.
    buildForm();

    m_model = new DRSListModel(this);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new PluginDelegate(m_table));
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectDRS(m_table->currentIndex()); });

    connect(m_crunchButton, &QPushButton::clicked, this, &DRSWidget::runDRS);
    connect(m_newButton, &QToolButton::clicked, this, &DRSWidget::newPythonDRS);
    connect(m_importButton, &QToolButton::clicked, this, &DRSWidget::importPythonDRS);
    connect(m_editButton, &QToolButton::clicked, this, &DRSWidget::editPythonDRS);
    m_editButton->setEnabled(false);

    // Options: each entry mirrors its key of the settings store.
    m_optionsMenu = new QMenu(this);
    m_optionsMenu->setObjectName(QStringLiteral("optionsMenu"));
    QSettings settings;
    m_checkSelections = m_optionsMenu->addAction(QString());
    m_checkSelections->setObjectName(QStringLiteral("actionCheckSelections"));
    m_checkSelections->setCheckable(true);
    // With no stored value the option counts as ticked.
    m_checkSelections->setChecked(settings.value(kCheckSelections, true).toBool());
    // triggered() comes from the user's click and not from setChecked(), so only a click writes
    // the key.
    connect(m_checkSelections, &QAction::triggered, this, [](bool on) { QSettings().setValue(kCheckSelections, on); });
    m_clearChannels = m_optionsMenu->addAction(QString());
    m_clearChannels->setObjectName(QStringLiteral("actionClearChannels"));
    m_clearChannels->setCheckable(true);
    m_clearChannels->setChecked(settings.value(kClearChannels, true).toBool());
    connect(m_clearChannels, &QAction::triggered, this, [](bool on) { QSettings().setValue(kClearChannels, on); });
    m_optionsButton->setMenu(m_optionsMenu);
    m_optionsButton->setPopupMode(QToolButton::InstantPopup);

    m_presetsMenu = new QMenu(this);
    m_presetsMenu->setObjectName(QStringLiteral("presetsMenu"));
    m_savePreset = m_presetsMenu->addAction(QString());
    m_savePreset->setObjectName(QStringLiteral("actionSavePreset"));
    connect(m_savePreset, &QAction::triggered, this, &DRSWidget::savePreset);
    m_managePresets = m_presetsMenu->addAction(QString());
    m_managePresets->setObjectName(QStringLiteral("actionManagePresets"));
    connect(m_managePresets, &QAction::triggered, this, &DRSWidget::managePresets);
    // The separator is the third entry. rebuildPresetsMenu keeps the first three and replaces the
    // rest, so a new fixed entry here means a new start index there.
    m_presetsMenu->addSeparator();
    // The list is made again at each opening, so presets saved, renamed or removed meanwhile show
    // up without further signals.
    connect(m_presetsMenu, &QMenu::aboutToShow, this, &DRSWidget::rebuildPresetsMenu);
    m_presetsButton->setMenu(m_presetsMenu);
    m_presetsButton->setPopupMode(QToolButton::InstantPopup);

    m_metadataFrame->hide();
    m_crunchFrame->hide();
    m_splitter->setSizes({250, 1000});
    m_crunchButton->setEnabled(false);

    // The light box covers the settings area only, until a scheme is chosen.
    const pluginpanel::LightBox light = pluginpanel::addLightBox(m_settingsArea);
    m_lightBox = light.box;
    m_lightBoxLabel = light.label;

    // Needs the menu actions and the light box label made above, since it writes their texts.
    retranslate();
    m_lightBox->show();

    // A new or loaded session deletes the current scheme and the managers its panel shows: the page
    // lets go of both before they go.
    connect(&Session(), &SessionManager::beginSessionReset, this, &DRSWidget::forgetScheme);
    // A reopened session comes back with the scheme it was reduced with chosen (the first of its
    // stored schemes), as the user left it.
    connect(&Session(), &SessionManager::finishedSessionImport, this, [this] {
        const QVariantMap stored = Session().drsSettingsMap();
        // QVariantMap sorts its keys, so "first" is by name and not by time: with "B" stored
        // before "A", "A" is chosen. Being queued, this runs once control is back in the event
        // loop, after the direct handlers of the signal.
        if (!Session().currentDRS() && !stored.isEmpty()) selectDRSByName(stored.firstKey());
    }, Qt::QueuedConnection);
    // A scheme run from elsewhere (a processing template) while the page has chosen none: the page
    // shows that scheme with the settings it ran with, as after a run from the page.
    if (DataManager* data = Session().data())
        connect(data, &DataManager::drsFinishedSuccessfully, this, [this] {
            // A run started from the page has a current scheme, so it stops here and the user's
            // choice stays.
            if (Session().currentDRS()) return;
            const QString name = schemeOfOutputs();
            if (!name.isEmpty()) selectDRSByName(name);
        }, Qt::QueuedConnection);
}

// Names the scheme to show for the session's data: the first output channel with a non-empty "DRS"
// property decides, else the first stored scheme by name. Empty when there is neither, which the
// caller takes as nothing to select.
QString DRSWidget::schemeOfOutputs()
{
    // Every channel a scheme makes carries the scheme's name; the outputs are those of the last run.
    DataManager* data = Session().data();
    if (data)
        for (const QSharedPointer<TimeSeriesData>& channel : data->timeSeriesList(TimeSeriesData::tsOutput)) {
            const QString name = channel->property("DRS").toString();
            if (!name.isEmpty()) return name;
        }
    const QVariantMap stored = Session().drsSettingsMap();
    return stored.isEmpty() ? QString() : stored.firstKey();
}

// Ends the page's run if it belongs to this scheme and the scheme is not working at the moment.
// The exchange clears m_runningScheme only while it still holds this scheme, so a run of another
// scheme keeps both its pointer and m_running.
void DRSWidget::releaseIdleRun(DataReductionScheme* scheme)
{
    // A failed exchange overwrites its first argument, so it gets a local copy of the pointer.
    QObject* expected = scheme;
    if (!scheme->isRunning() && m_runningScheme.compare_exchange_strong(expected, nullptr)) m_running = false;
}

// Puts the page back to its state before any choice. The run is released while the session still
// has the scheme, and the panel is deleted at once, not through the event loop, because what it
// shows goes right after this.
void DRSWidget::forgetScheme()
{
    if (DataReductionScheme* scheme = Session().currentDRS()) releaseIdleRun(scheme);
    if (m_settingsWidget) delete m_settingsWidget.data();
    // Only the message, progress and settings links are in this list. Those to finished() stay, so
    // a scheme still at work can end the page's run.
    for (const QMetaObject::Connection& c : qAsConst(m_schemeConnections)) disconnect(c);
    m_schemeConnections.clear();
    {
        // Blocked so that emptying the selection does not call selectDRS in the middle of the
        // reset.
        const QSignalBlocker block(m_table->selectionModel());
        m_table->selectionModel()->clear();
    }
    m_editButton->setEnabled(false);
    m_metadataLabel->clear();
    m_metadataFrame->hide();
    m_crunchFrame->hide();
    m_crunchButton->setEnabled(false);
    m_crunchButton->setToolTip(tr("Select a DRS before crunching"));
    m_lightBox->show();
}

DRSWidget::~DRSWidget()
{
    for (const QMetaObject::Connection& c : qAsConst(m_schemeConnections)) disconnect(c);
}

// Builds the widgets and layouts without their visible texts, which retranslate() sets, so that a
// change of language needs no new form.
void DRSWidget::buildForm()
{
    setObjectName(QStringLiteral("DRSWidget"));
    resize(723, 856);
    const pluginpanel::Panel panel = pluginpanel::addPanel(
        this, {QStringLiteral("label"), QStringLiteral("buttonFrame"), QStringLiteral("newDRSButton"),
               QStringLiteral("importButton"), QStringLiteral("editButton"), QStringLiteral("drsTableView")});
    m_splitter = panel.splitter;
    m_splitter->setChildrenCollapsible(false);
    QWidget* left = panel.column;
    m_title = panel.title;
    m_newButton = panel.newButton;
    m_importButton = panel.importButton;
    m_editButton = panel.editButton;
    // The stretch takes the free width, which sets the Options and Presets buttons apart from the
    // three before it.
    panel.buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    QWidget* buttonFrame = panel.buttons->parentWidget();
    m_optionsButton =
        iconButton(buttonFrame, QStringLiteral("optionsButton"), 0xF0AD, Qt::ToolButtonTextUnderIcon);
    m_presetsButton =
        iconButton(buttonFrame, QStringLiteral("presetsButton"), 0xF02D, Qt::ToolButtonTextUnderIcon);
    panel.buttons->addWidget(m_optionsButton);
    panel.buttons->addWidget(m_presetsButton);
    m_table = panel.table;
    m_table->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_metadataFrame = panel.metadataFrame;
    m_metadataLabel = panel.metadataLabel;

    auto* line = new QFrame(left);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    panel.layout->addWidget(line);

    m_crunchFrame = new QFrame(left);
    m_crunchFrame->setObjectName(QStringLiteral("crunchFrame"));
    m_crunchFrame->setFrameShape(QFrame::NoFrame);
    m_crunchFrame->setFrameShadow(QFrame::Raised);
    auto* crunch = new QHBoxLayout(m_crunchFrame);
    crunch->setObjectName(QStringLiteral("horizontalLayout_2"));
    crunch->setSpacing(0);
    crunch->setContentsMargins(0, 0, 0, 0);
    // This spacer and its equal after the button share the free width, which keeps the button in
    // the middle.
    crunch->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_crunchButton = new QPushButton(m_crunchFrame);
    m_crunchButton->setObjectName(QStringLiteral("crunchDataButton"));
    m_crunchButton->setMinimumSize(136, 41);
    QFont f = m_crunchButton->font();
    f.setBold(false);
    m_crunchButton->setFont(f);
    m_crunchButton->setIcon(CUI().icon(0xF1EC));
    m_crunchButton->setProperty("ostrel_type", QStringLiteral("BigButton"));
    crunch->addWidget(m_crunchButton);
    crunch->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    panel.layout->addWidget(m_crunchFrame);

    // A QSplitter takes in a child widget made with it as parent, so this becomes the pane after
    // the column with no addWidget() call.
    auto* right = new QWidget(m_splitter);
    right->setObjectName(QStringLiteral("layoutWidget2"));
    auto* settingsLayout = new QVBoxLayout(right);
    settingsLayout->setObjectName(QStringLiteral("settingsLayout"));
    settingsLayout->setSpacing(0);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea(right);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setWidgetResizable(true);
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents_2"));
    contents->setGeometry(0, 0, 155, 852);
    auto* contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setObjectName(QStringLiteral("verticalLayout_4"));
    contentsLayout->setSpacing(0);
    contentsLayout->setContentsMargins(0, 0, 0, 0);
    m_settingsArea = new QWidget(contents);
    m_settingsArea->setObjectName(QStringLiteral("settingsWidget"));
    m_settingsArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_settingsArea->setMinimumSize(0, 0);
    // A placeholder: installSettingsWidget deletes this layout and sets a new one each time it
    // puts in a panel.
    auto* areaLayout = new QVBoxLayout(m_settingsArea);
    areaLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    contentsLayout->addWidget(m_settingsArea);
    m_scrollArea->setWidget(contents);
    settingsLayout->addWidget(m_scrollArea);
}

// Runs once from the constructor and again at each change of language, so it may only set texts
// and must not make widgets or actions.
void DRSWidget::retranslate()
{
    setWindowTitle(tr("Form"));
    m_title->setText(tr("Data Reduction Schemes"));
    m_newButton->setText(tr("New"));
    m_newButton->setToolTip(tr("Create a new DRS"));
    m_importButton->setText(tr("Import"));
    m_importButton->setToolTip(tr("Open an existing DRS"));
    m_editButton->setText(tr("Edit"));
    m_editButton->setToolTip(tr("Edit the current python DRS"));
    m_optionsButton->setText(tr("Options"));
    m_presetsButton->setText(tr("Presets"));
    m_crunchButton->setText(tr("Crunch Data!"));
    m_checkSelections->setText(tr("Check selections before crunching"));
    m_clearChannels->setText(tr("Clear all channels before crunching"));
    m_savePreset->setText(tr("Save preset"));
    m_managePresets->setText(tr("Manage presets"));
    m_lightBoxLabel->setText(tr("Please select a data reduction scheme (DRS)"));
    // The plain text set above is right only while nothing runs; this puts "Abort" back if the
    // language changes during a run.
    updateCrunchButton();
}

void DRSWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        m_metadataLabel->clear();
    }
    QWidget::changeEvent(event);
}

// Works out the button from m_running, m_interruptSent and the session's current scheme, so
// callers change these first. During a run it reads "Abort", and is greyed once a stop has been
// sent; with no run it reads "Crunch Data!" and is enabled only if a scheme is current. It touches
// widgets, so it belongs on the page's thread.
void DRSWidget::updateCrunchButton()
{
    // While a run goes the button stops it, and says so.
    if (m_running) {
        m_crunchButton->setText(tr("Abort"));
        m_crunchButton->setIcon(CUI().icon(0xF04D)); // stop
        m_crunchButton->setEnabled(!m_interruptSent);
        m_crunchButton->setToolTip(m_interruptSent ? tr("The run stops at its next step")
                                                   : tr("Click to stop the running scheme"));
        return;
    }
    m_crunchButton->setText(tr("Crunch Data!"));
    m_crunchButton->setIcon(CUI().icon(0xF1EC)); // calculator
    const bool haveScheme = Session().currentDRS() != nullptr;
    m_crunchButton->setEnabled(haveScheme);
    m_crunchButton->setToolTip(haveScheme ? tr("Click to crunch!") : tr("Select a DRS before crunching"));
}

// Replaces the current scheme in a fixed order: make the new one, store the old one's settings,
// remove the old panel and links, retire the old scheme, then set, restore, connect and show the
// new one. Until the new instance exists, neither the session nor the old scheme is touched.
void DRSWidget::selectDRS(const QModelIndex& index)
{
    const QString name = index.data(Qt::DisplayRole).toString();
    // A selection emptied by a reset of the list names no scheme.
    if (name.isEmpty()) return;
    DataReductionScheme* current = Session().currentDRS();
    // Choosing the current scheme again keeps its instance, so its panel and a run in progress are
    // not disturbed.
    if (current && current->drsName() == name) return;

    const OstrelPlugin::PluginMetaData md = Plugins().drsMetaData().value(name);

    // Make the new instance first: a plug-in that cannot make one leaves the page as it was.
    DataReductionScheme* scheme = nullptr;
    QString why;
    try {
        scheme = Plugins().createDRS(md.name);
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    }
    if (!scheme) {
        OvLog().warningWithOrigin(tr("The data reduction scheme '%1' could not be created%2")
                                      .arg(name, why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why),
                                  OV_ORIGIN);
        // Show the scheme that is still current as the chosen row again.
        const QSignalBlocker block(m_table->selectionModel());
        const QModelIndexList rows = current ? m_model->match(QModelIndex(), Qt::DisplayRole, current->drsName())
                                             : QModelIndexList();
        if (rows.isEmpty())
            m_table->selectionModel()->clear();
        else
            m_table->selectionModel()->setCurrentIndex(rows.first(), QItemSelectionModel::ClearAndSelect);
        return;
    }

    // The last moment to keep the old scheme's settings, as it is retired below. A later return to
    // this scheme restores them from the session.
    if (current) Session().setDRSSettings(current->drsName(), current->settings());

    // The script path alone tells a Python scheme from a built-in one, and so whether there is
    // anything for Edit to open.
    const bool python = !md.scriptPath.isEmpty();
    m_editButton->setEnabled(python);
    m_editButton->setToolTip(python ? tr("Edit the currently selected python-based data reduction scheme.")
                                    : tr("You cannot edit the built-in data reduction schemes."));

    // The old panel goes before the scheme it edits; the old scheme goes once its run has ended.
    if (m_settingsWidget) delete m_settingsWidget.data();
    for (const QMetaObject::Connection& c : qAsConst(m_schemeConnections)) disconnect(c);
    m_schemeConnections.clear();
    if (current) {
        // A run that waits for the user between its stages (no pool work going on) ends with its
        // scheme; one still working on the pool keeps the page's run until its finished().
        releaseIdleRun(current);
        current->deleteLaterWhenDone();
    }

    // Must precede installSettingsWidget and updateCrunchButton, which both ask the session for
    // the current scheme.
    Session().setCurrentDRS(scheme);
    const QVariantMap stored = Session().drsSettings(scheme->drsName());
    // Restored before connectScheme, so changes announced while restoring are not written straight
    // back to the session, and before the panel is made, so it starts from these values. With
    // nothing stored the scheme keeps the values it was created with.
    if (!stored.isEmpty()) scheme->restoreSettings(stored);

    emit task(name);
    connectScheme(scheme);

    QString text = tr("<b><u>Authors:</b></u> %1<br>").replace(QLatin1String("%1"), md.authors);
    text += tr("<b><u>Description:</u></b> %1").replace(QLatin1String("%1"), md.description);
    // A scheme whose method has no published reference shows no reference line.
    if (!md.references.trimmed().isEmpty())
        text += QStringLiteral("<br>") + tr("<b><u>Reference(s):</u></b> %1").replace(QLatin1String("%1"), md.references);
    m_metadataLabel->setText(text);
    m_metadataLabel->setWordWrap(true);
    m_metadataFrame->show();
    m_crunchFrame->show();

    // The old panel was deleted above, so this only swaps the layout and puts in the new panel.
    installSettingsWidget(true);
    m_lightBox->hide();
    // If the replaced scheme is still at work, m_running is still set and the button goes on
    // offering "Abort" for that run.
    updateCrunchButton();
}

// Links a new scheme to the page. It is called once for each instance; a second call would double
// every message and every handling of finished().
void DRSWidget::connectScheme(DataReductionScheme* scheme)
{
    // Message and progress are queued, so a scheme that emits them from a pool thread still
    // reaches the page's slots on the page's own thread. These links are kept in a list because
    // they must end when the scheme is replaced.
    m_schemeConnections << connect(scheme, &DataReductionScheme::message, this, &DRSWidget::message,
                                   Qt::QueuedConnection)
                        << connect(scheme, &DataReductionScheme::progress, this, &DRSWidget::progress,
                                   Qt::QueuedConnection)
                        << connect(scheme, &DataReductionScheme::settingsChanged, this, [scheme] {
                               Session().setDRSSettings(scheme->drsName(), scheme->settings());
                           });
    // The end of a run re-arms the page, whichever scheme ran; this connection stays when the scheme
    // is replaced, so a replaced scheme still running ends the page's run too. It may arrive on a
    // pool thread: only atomics are touched there.
    connect(scheme, &DataReductionScheme::finished, this,
            [this, scheme] {
                // Only the scheme that owns the run may end it. If A was released while it waited
                // and B now runs, a late finished() from A finds B in m_runningScheme, the
                // exchange fails and B's run goes on.
                QObject* expected = scheme;
                if (m_runningScheme.compare_exchange_strong(expected, nullptr)) m_running = false;
            },
            Qt::DirectConnection);
    // Back on the page's thread: the button offers a new run again, and a run that was asked to stop
    // and went to its end all the same says so (one that the stop ended tells what it left itself).
    const QString name = scheme->drsName();
    // The scheme may be deleted before this queued call is handled, so its name is copied
    // beforehand and the scheme itself is held by a QPointer that turns null.
    connect(scheme, &DataReductionScheme::finished, this,
            [this, name, success = QPointer<DataReductionScheme>(scheme)] {
                // The direct handler has already run for this finished(), so m_running is normally
                // false here. If it is true, another run holds the page, and a stop sent to that
                // run must stay marked.
                if (m_interruptSent && !m_running) {
                    m_interruptSent = false;
                    if (success && success->finishedSuccessfully())
                        OvLog().information(
                            tr("The data reduction scheme '%1' finished before the stop reached it.").arg(name));
                }
                updateCrunchButton();
            },
            Qt::QueuedConnection);
}

// Replaces the panel in the settings area with that of the current scheme, or leaves the area
// empty when there is no scheme or it gives no panel. With deleteNow the old panel goes at once;
// otherwise it goes from the event loop, after any of its events still being handled.
void DRSWidget::installSettingsWidget(bool deleteNow)
{
    if (QLayout* old = m_settingsArea->layout()) {
        if (m_settingsWidget) {
            old->removeWidget(m_settingsWidget);
            if (deleteNow)
                delete m_settingsWidget.data();
            else
                m_settingsWidget->deleteLater();
        }
        // A widget refuses a new layout while it has one, so the old layout has to be deleted
        // before setLayout() below.
        delete old;
    }
    // After deleteLater() the old panel still exists for a while; the page lets go of it here, so
    // that later code never takes it for the current one.
    m_settingsWidget = nullptr;
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(6, 6, 6, 6);
    DataReductionScheme* scheme = Session().currentDRS();
    if (scheme) {
        QWidget* w = scheme->settingsWidget();
        if (w) {
            w->setParent(m_settingsArea);
            layout->addWidget(w);
            m_settingsWidget = w;
        }
    }
    m_settingsArea->setLayout(layout);
    // setParent() hides a widget, even one that was visible, so the panel has to be shown again.
    if (m_settingsWidget) m_settingsWidget->show();
}

// Makes the panel anew instead of updating its fields, so it shows what the scheme holds now.
// Without a current scheme there is nothing to show.
void DRSWidget::updateSettingsWidgetFromStoredValues()
{
    if (!Session().currentDRS()) return;
    installSettingsWidget(false);
}

void DRSWidget::selectDRSByName(const QString& name)
{
    // The search starts at the first row and stops at one exact match, so "Scheme" does not find
    // "Scheme 2". An empty list gives an invalid start and no match.
    const QModelIndexList rows = m_model->match(m_model->index(0, 0), Qt::DisplayRole, QVariant(name), 1, Qt::MatchExactly);
    if (rows.isEmpty()) {
        qDebug() << "Couldn't match DRS name" << name;
        return;
    }
    qDebug() << "Trying to select index with data" << rows.first().data();
    // The change of selection calls selectDRS through the constructor's connection; nothing else
    // is needed to load the scheme.
    m_table->selectionModel()->setCurrentIndex(rows.first(),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Serves both faces of the button: it starts the current scheme, or asks the run in progress to
// stop.
void DRSWidget::runDRS()
{
    DataReductionScheme* scheme = Session().currentDRS();
    if (!scheme) return;

    // The second test catches a current scheme started from elsewhere. The page has no run of its
    // own then, abortRun returns false, and the user is only told that the scheme is still
    // running.
    if (m_running || scheme->isRunning()) {
        // The button says "Abort" while a run goes: a click stops it, and never starts another.
        if (!abortRun())
            OvLog().information(tr("The data reduction scheme '%1' is still running.").arg(scheme->drsName()));
        return;
    }

    // The whole run state is set before the start, because finished() may come from a pool thread
    // before runDRSAsync() returns. Set afterwards, m_running could stay true for a run that has
    // already ended.
    m_interruptSent = false;
    m_runningScheme = scheme;
    m_running = true;
    updateCrunchButton();
    try {
        scheme->runDRSAsync();
    } catch (const std::exception& e) {
        OvLog().warningWithOrigin(tr("The data reduction scheme '%1' ended with an error: %2")
                                      .arg(scheme->drsName(), QString::fromLocal8Bit(e.what())),
                                  OV_ORIGIN);
        m_runningScheme = nullptr;
        m_running = false;
    } catch (...) {
        OvLog().warningWithOrigin(tr("The data reduction scheme '%1' ended with an unknown error.").arg(scheme->drsName()),
                                  OV_ORIGIN);
        m_runningScheme = nullptr;
        m_running = false;
    }
}

// Returns true if the page's run has been asked to stop, now or by an earlier call, and false if
// the page has no run to stop. It only sends the request and does not wait for the end.
bool DRSWidget::abortRun()
{
    // One request to stop per run; the run stays the page's until it announces its end, so no second
    // run can start on the data it still writes.
    if (!m_running) return false;
    // The pointer can be null although m_running was true just above: the finished() handler
    // clears the pointer first and the flag second, perhaps on another thread. The run is over in
    // that case.
    auto* running = qobject_cast<DataReductionScheme*>(m_runningScheme.load());
    if (!running) return false;
    if (m_interruptSent) return true;
    // Marked before interrupt(), so that a finished() it brings about already finds the request
    // noted.
    m_interruptSent = true;
    OvLog().information(tr("Stopping the data reduction scheme '%1' at the user's request.").arg(running->drsName()));
    running->interrupt();
    updateCrunchButton();
    return true;
}

void DRSWidget::newPythonDRS()
{
    CUI().createPlugin(false, OstrelPlugin::DRS);
}

void DRSWidget::importPythonDRS()
{
    CUI().importPlugin(false, OstrelPlugin::DRS);
}

void DRSWidget::editPythonDRS()
{
    pluginpanel::openChosenScript(m_table);
}

// Gives one scheme's part of a preset. A name containing "trace elements" in any case, such as "My
// Trace Elements", also gets the extra settings under their own key, which loadPreset reads back.
QVariantMap DRSWidget::presetEntry(DataReductionScheme* scheme)
{
    QVariantMap entry = scheme->settings();
    if (scheme->drsName().contains(QLatin1String("trace elements"), Qt::CaseInsensitive))
        entry.insert(kExtraSettings, scheme->extraSettingsFromObjectProperties());
    return entry;
}

// A preset covers every scheme with settings in the session, not just the current one. Saving
// under an existing name replaces that preset without asking.
void DRSWidget::savePreset()
{
    bool ok = false;
    const QString name =
        frontdialogs::getText(this, tr("Save preset"), tr("Enter a name for the preset:"), QLineEdit::Normal, QString(), &ok);
    if (!ok || name.isEmpty()) return;
    // A "/" or "\" would make a sub-group of the presets group, which no menu lists.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        frontdialogs::information(this, tr("Save preset"),
                                 tr("A preset name cannot contain \"/\" or \"\\\": '%1'").arg(name));
        return;
    }
    QVariantMap preset = Session().drsSettingsMap();
    // The current scheme's entry is taken from the live scheme and replaces the session's copy,
    // which lacks the extra settings.
    if (DataReductionScheme* scheme = Session().currentDRS()) preset.insert(scheme->drsName(), presetEntry(scheme));
    QSettings().setValue(kPresetsGroup + QLatin1Char('/') + name, preset);
}

void DRSWidget::rebuildPresetsMenu()
{
    const QList<QAction*> actions = m_presetsMenu->actions();
    // Starts after the two fixed actions and the separator: with two presets listed there are five
    // actions, and those at 3 and 4 go. The loop walks a copy of the list, so removing entries
    // does not shift the indexes.
    for (int i = 3; i < actions.size(); ++i) {
        m_presetsMenu->removeAction(actions.at(i));
        actions.at(i)->deleteLater();
    }
    QSettings settings;
    settings.beginGroup(kPresetsGroup);
    const QStringList names = settings.childKeys();
    settings.endGroup();
    for (const QString& name : names) {
        QAction* a = m_presetsMenu->addAction(name);
        connect(a, &QAction::triggered, this, [this, name] { loadPreset(name); });
    }
}

// Puts every scheme's entry of the preset into the session. Schemes other than the current one
// pick up theirs when they are next chosen; the current one is updated at once. An unknown preset
// name gives an empty map and changes nothing.
void DRSWidget::loadPreset(const QString& name)
{
    const QVariant stored = QSettings().value(kPresetsGroup + QLatin1Char('/') + name);
    const QVariantMap preset = stored.toMap();
    DataReductionScheme* current = Session().currentDRS();
    for (auto it = preset.constBegin(); it != preset.constEnd(); ++it) {
        // An entry that is no settings map (a hand-edited or foreign file) changes nothing.
        const int type = it.value().userType();
        // Without this test toMap() would turn a plain number into an empty map, and that would be
        // passed on as the scheme's settings.
        if (type != QMetaType::QVariantMap && type != QMetaType::QVariantHash) continue;
        const QVariantMap entry = it.value().toMap();
        Session().setDRSSettings(it.key(), entry);
        if (current && current->drsName() == it.key()) {
            // An entry without the extra key passes an empty map here.
            current->restoreExtraSettingsFromObjectProperties(entry.value(kExtraSettings).toMap());
            current->restoreSettings(entry);
            // Comes after both restores, since the new panel is made from what the scheme holds at
            // that moment.
            updateSettingsWidgetFromStoredValues();
        }
    }
}

void DRSWidget::managePresets()
{
    // The window has no parent and no pointer to it is kept: show() returns at once, and
    // WA_DeleteOnClose deletes the window when the user closes it.
    auto* manager = new PresetsManager(nullptr);
    manager->setPrefix(kPresetsGroup);
    manager->setWindowTitle(tr("DRS presets"));
    manager->setAttribute(Qt::WA_DeleteOnClose);
    manager->show();
}
