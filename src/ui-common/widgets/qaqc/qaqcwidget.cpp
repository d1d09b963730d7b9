#include "widgets/qaqc/qaqcwidget.h"

#include "commonui/commonui.h"
#include "delegates/itemdelegates.h"
#include "log/log.h"
#include "models/qaqcmodulemodel.h"
#include "plugins/pluginmanager.h"
#include "plugins/pluginmetadata.h"
#include "qaqc/qaqcmodule.h"
#include "sessionmanager.h"
#include "widgets/animatedcontainers.h"
#include "widgets/pluginpanel.h"
#include "widgets/qaqc/qaqcmodulewidget.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>

#include <exception>

namespace {

const char* const kPluginNameProperty = "ostrel_qaqcPluginName";

} // namespace

QAQCWidget::QAQCWidget(QWidget* parent) : QWidget(parent)
{
    buildForm();

    m_model = new QAQCModuleModel(this);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_table->setModel(m_proxy);
    m_table->setItemDelegate(new PluginDelegate(m_table));

    const pluginpanel::LightBox light = pluginpanel::addLightBox(m_mdiArea);
    m_lightBox = light.box;
    m_lightBoxLabel = light.label;
    retranslate();
    m_lightBox->show();

    connect(m_newButton, &QToolButton::clicked, this, &QAQCWidget::newPythonModule);
    connect(m_importButton, &QToolButton::clicked, this, &QAQCWidget::importPythonModule);
    connect(m_editButton, &QToolButton::clicked, this, &QAQCWidget::editPythonModule);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                selectModule(m_table->currentIndex());
                m_metadataFrame->setVisible(!selected.isEmpty());
                m_runFrame->setVisible(!selected.isEmpty());
            });
    connect(m_runButton, &QPushButton::clicked, this, &QAQCWidget::runSelectedModule);
    connect(m_table, &QTableView::doubleClicked, this, &QAQCWidget::runSelectedModule);
    connect(&Session(), &SessionManager::qaqcStateRestored, this, &QAQCWidget::restoreState);
    connect(&Session(), &SessionManager::beginSessionReset, this, &QAQCWidget::forgetWindows);
}

QAQCWidget::~QAQCWidget()
{
    forgetWindows();
}

void QAQCWidget::forgetWindows()
{
    // Without their destroyed() handlers the windows no longer write the session's state (a page
    // that is going, or a session being replaced, whose state the next one brings); their modules
    // are deleted here.
    for (QMdiSubWindow* w : m_mdiArea->subWindowList()) {
        if (auto* mw = qobject_cast<QAQCModuleWidget*>(w->widget())) {
            disconnect(mw, nullptr, this, nullptr);
            if (QAQCModule* module = mw->module()) {
                Session().removeQAQCModule(module);
                disconnect(module, nullptr, this, nullptr);
                module->deleteLater();
            }
        }
        w->close();
    }
}

void QAQCWidget::buildForm()
{
    setObjectName(QStringLiteral("QAQCWidget"));
    resize(964, 723);
    setWindowTitle(tr("Form"));
    const pluginpanel::Panel panel = pluginpanel::addPanel(
        this, {QStringLiteral("availableModulesLabel"), QStringLiteral("moduleButtonsFrame"),
               QStringLiteral("newModuleButton"), QStringLiteral("importModuleButton"),
               QStringLiteral("editModuleButton"), QStringLiteral("moduleTableView")});
    m_splitter = panel.splitter;
    QWidget* left = panel.column;
    m_titleLabel = panel.title;
    m_newButton = panel.newButton;
    m_importButton = panel.importButton;
    m_editButton = panel.editButton;
    panel.buttons->addStretch();
    m_table = panel.table;
    panel.layout->setStretchFactor(m_table, 1);
    m_metadataFrame = panel.metadataFrame;
    m_metadataLabel = panel.metadataLabel;
    m_metadataLabel->setTextFormat(Qt::RichText);
    m_metadataLabel->setWordWrap(true);

    m_runFrame = new QFrame(left);
    m_runFrame->setObjectName(QStringLiteral("runFrame"));
    auto* runLayout = new QHBoxLayout(m_runFrame);
    runLayout->setObjectName(QStringLiteral("runButtonsLayout"));
    runLayout->setSpacing(0);
    const QMargins rm = runLayout->contentsMargins();
    runLayout->setContentsMargins(rm.left(), 0, 0, 0);
    m_runButton = new QPushButton(m_runFrame);
    m_runButton->setObjectName(QStringLiteral("runButton"));
    QFont bold = m_runButton->font();
    bold.setWeight(75);
    m_runButton->setFont(bold);
    m_runButton->setProperty("ostrel_type", QStringLiteral("BigButton"));
    runLayout->addStretch();
    runLayout->addWidget(m_runButton);
    runLayout->addStretch();
    panel.layout->addWidget(m_runFrame);

    m_mdiArea = new QMdiArea(m_splitter);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    // One tab per module, each filling the page's area: no window lands beside or under another.
    m_mdiArea->setViewMode(QMdiArea::TabbedView);
    m_mdiArea->setDocumentMode(true);
    m_mdiArea->setTabsClosable(true);
    m_mdiArea->setTabsMovable(true);
    m_splitter->addWidget(left);
    m_splitter->addWidget(m_mdiArea);
    m_splitter->setSizes({250, 1000});

    m_metadataFrame->hide();
    m_runFrame->hide();
}

void QAQCWidget::retranslate()
{
    m_titleLabel->setText(tr("QA/QC Modules"));
    m_newButton->setText(tr("New"));
    m_newButton->setToolTip(tr("Create a new QAQC module"));
    m_importButton->setText(tr("Import"));
    m_editButton->setText(tr("Edit"));
    m_editButton->setToolTip(tr("Open an existing QAQC module"));
    m_runButton->setText(tr("Run Module"));
    m_runButton->setToolTip(tr("Run the currently selected QAQC module"));
    if (m_lightBoxLabel) m_lightBoxLabel->setText(tr("Please run a QA/QC module"));
}

void QAQCWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        m_metadataLabel->clear();
    }
    QWidget::changeEvent(event);
}

void QAQCWidget::selectModule(const QModelIndex& index)
{
    const auto md = index.data(Qt::UserRole).value<OstrelPlugin::PluginMetaData>();
    // Names, authors and descriptions come from plug-ins and script headers: shown as text.
    m_metadataLabel->setText(QStringLiteral("<b><u>Name:</u></b> %1<br><b><u>Authors:</u></b> %2<br><b><u>"
                                            "Description:</u></b> %3")
                                 .arg(md.name.toHtmlEscaped(), md.authors.toHtmlEscaped(),
                                      md.description.toHtmlEscaped()));
    m_editButton->setEnabled(!md.scriptPath.isEmpty());
}

void QAQCWidget::runSelectedModule()
{
    m_lightBox->hide();
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        const auto md = index.data(Qt::UserRole).value<OstrelPlugin::PluginMetaData>();
        // One view per module: a module already shown runs again in its own tab, with its settings.
        if (QMdiSubWindow* shown = windowOf(md.name)) {
            m_mdiArea->setActiveSubWindow(shown);
            if (auto* view = qobject_cast<QAQCModuleWidget*>(shown->widget()))
                QAQCModuleWidget::runModule(view->module());
            continue;
        }
        QAQCModule* module = nullptr;
        try {
            if (Plugins().qaqcMetaData().contains(md.name)) module = Plugins().createQAQCModule(md.name);
        } catch (const std::exception& e) {
            OvLog().warning(QStringLiteral("The QA/QC module %1 could not be created: %2")
                                .arg(md.name, QString::fromLocal8Bit(e.what())));
        }
        if (!module) continue;
        openModuleWindow(module, md.name);
        QAQCModuleWidget::runModule(module);
    }
}

QMdiSubWindow* QAQCWidget::windowOf(const QString& name) const
{
    for (QMdiSubWindow* w : m_mdiArea->subWindowList()) {
        auto* view = qobject_cast<QAQCModuleWidget*>(w->widget());
        if (view && view->module() && view->module()->property(kPluginNameProperty).toString() == name) return w;
    }
    return nullptr;
}

void QAQCWidget::newPythonModule()
{
    CUI().createPlugin(OstrelPlugin::Type(3));
}

void QAQCWidget::importPythonModule()
{
    CUI().importPlugin(OstrelPlugin::Type(3));
}

void QAQCWidget::editPythonModule()
{
    pluginpanel::openChosenScript(m_table);
}

void QAQCWidget::reset()
{
    m_mdiArea->closeAllSubWindows();
    Session().clearQAQCModules();
}

QList<QVariant> QAQCWidget::state()
{
    QList<QVariant> list;
    for (QAQCModule* module : Session().qaqcModules()) {
        if (!module) continue;
        QVariantMap entry;
        // The plug-in name the window was opened with: a module hosted for a script names its host
        // in name(), and only the script's name makes it again.
        const QString opened = module->property(kPluginNameProperty).toString();
        entry.insert(QStringLiteral("name"), opened.isEmpty() ? module->name() : opened);
        entry.insert(QStringLiteral("settings"), module->settings());
        list.append(entry);
    }
    return list;
}

void QAQCWidget::restoreState(const QList<QVariant>& state)
{
    for (const QVariant& element : state) {
        // A session file is outside input: an element that is no map has no name and is skipped.
        const QVariantMap map = element.toMap();
        const QString name = map.value(QStringLiteral("name")).toString();
        QAQCModule* module = nullptr;
        try {
            // Names the plug-in manager does not offer are skipped.
            if (name.isEmpty() || !Plugins().qaqcMetaData().contains(name)) continue;
            module = Plugins().createQAQCModule(name);
            if (!module) continue;
            module->setSettings(map.value(QStringLiteral("settings")).toMap());
            module->run();
            openModuleWindow(module, name);
            module = nullptr;
        } catch (const std::exception& e) {
            OvLog().debugWithOrigin(QStringLiteral("Could not restore QA/QC module %1: %2")
                                        .arg(name, QString::fromLocal8Bit(e.what())),
                                    QStringLiteral("%1:%2 QAQCWidget::restoreState")
                                        .arg(QString::fromLatin1(__FILE__))
                                        .arg(__LINE__));
            // A module that threw before its window opened belongs to nobody else.
            if (module) module->deleteLater();
        }
    }
    if (!state.isEmpty()) m_lightBox->hide();
}

void QAQCWidget::openModuleWindow(QAQCModule* module, const QString& title)
{
    module->setProperty(kPluginNameProperty, title);
    auto* window = new QAQCModuleWidget(module, this);
    window->setWindowTitle(title);
    QMdiSubWindow* sub = m_mdiArea->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(CUI().icon(0xF164));
    sub->show();
    m_mdiArea->setActiveSubWindow(sub);
    Session().addQAQCModule(module);
    connect(module, &QAQCModule::finished, this, [this] { Session().setQAQCState(state()); });
    QPointer<QAQCModule> guard(module);
    connect(window, &QObject::destroyed, this, [this, guard] {
        if (!guard) return;
        Session().removeQAQCModule(guard);
        Session().setQAQCState(state());
        guard->deleteLater();
    });
}
