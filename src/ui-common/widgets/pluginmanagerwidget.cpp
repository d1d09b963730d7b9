/*
 * Builds the plug-in dialog and keeps its details pane in step with the list. Rows pass from the
 * plug-in model, narrowed by the four kind buttons, through a proxy, narrowed by the search text,
 * to the list view. A new selection stores the row's name in m_current, and showPlugin looks that
 * name up in the plug-in manager and the settings. toggleStatus and showFolder act on m_current,
 * so they do nothing until a row has been selected. Between those calls the on or off state is
 * carried by the text of the status button, not by a field.
 */
#include "widgets/pluginmanagerwidget.h"

#include "commonui/commonui.h"
#include "delegates/itemdelegates.h"
#include "models/pluginlistmodel.h"
#include "plugins/pluginmanager.h"
#include "widgets/desktopservices.h"

#include <QDebug>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The script path wins when a plug-in has both paths, so the details name the script and the Show
// button opens the script's folder.
QString pluginPath(const OstrelPlugin::PluginMetaData& md)
{
    return md.scriptPath.isEmpty() ? md.libraryPath : md.scriptPath;
}

// The numbers are the plug-in type cast to int and have to agree with the types array in the
// constructor: 2 gives "Data reduction scheme" here and belongs to the DRS button there. A number
// without a case, such as 1, is shown as unknown. A free function has no tr of its own, so the
// class's is used, which keeps the texts in the dialog's translation context.
QString typeText(int type)
{
    switch (type) {
    case 0: return PluginManagerWidget::tr("Importer");
    case 2: return PluginManagerWidget::tr("Data reduction scheme");
    case 3: return PluginManagerWidget::tr("QA/QC");
    case 4: return PluginManagerWidget::tr("User interface");
    default: return PluginManagerWidget::tr("Unknown");
    }
}

} // namespace

PluginManagerWidget::PluginManagerWidget(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PluginManagerWidget"));
    setWindowTitle(tr("Plugin Manager"));
    resize(1128, 657);

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top, 1);

    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("leftWidget"));
    left->setMaximumWidth(275);
    auto* leftColumn = new QVBoxLayout(left);
    auto* search = new QLineEdit(left);
    search->setObjectName(QStringLiteral("searchLineEdit"));
    search->setMaximumWidth(275);
    search->setClearButtonEnabled(true);
    search->setPlaceholderText(tr("Search..."));
    leftColumn->addWidget(search);
    auto* typeRow = new QHBoxLayout;
    typeRow->setContentsMargins(0, 0, 0, 0);
    // Object name and label of each kind button. QT_TR_NOOP only marks a label for the translation
    // tools; the lookup itself happens in the loop, through tr.
    const std::pair<const char*, const char*> typeButtons[] = {
        {"importButton", QT_TR_NOOP("Import")}, {"drsButton", QT_TR_NOOP("DRS")},
        {"qaqcButton", QT_TR_NOOP("QAQC")},     {"uiButton", QT_TR_NOOP("UI")}};
    // Runs parallel to typeButtons: index 1 is the DRS button there and type 2 here. A further
    // button needs an entry at the same index in both arrays and a higher loop bound.
    const int types[] = {0, 2, 3, 4};
    m_model = new PluginListModel(this);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(left);
        b->setObjectName(QLatin1String(typeButtons[i].first));
        b->setText(tr(typeButtons[i].second));
        b->setCheckable(true);
        // Checked before the connection is made, so the starting state sends no setTypeVisible
        // call to the model.
        b->setChecked(true);
        const int type = types[i];
        connect(b, &QToolButton::toggled, this, [this, type](bool on) { m_model->setTypeVisible(type, on); });
        typeRow->addWidget(b);
    }
    typeRow->addStretch();
    leftColumn->addLayout(typeRow);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_list = new QListView(left);
    m_list->setObjectName(QStringLiteral("pluginListView"));
    m_list->setMaximumWidth(275);
    // setModel also creates the selection model that is connected further down. That connection
    // has to come after this line, and would have to be made again if the view were given another
    // model.
    m_list->setModel(m_proxy);
    m_list->setItemDelegate(new PluginManagerDelegate(m_list));
    leftColumn->addWidget(m_list, 1);
    auto* createRow = new QHBoxLayout;
    auto* create = new QPushButton(tr("Create"), left);
    create->setObjectName(QStringLiteral("createButton"));
    auto* load = new QPushButton(tr("Load script"), left);
    load->setObjectName(QStringLiteral("loadButton"));
    createRow->addWidget(create);
    createRow->addWidget(load);
    leftColumn->addLayout(createRow);
    top->addWidget(left);

    auto* details = new QGroupBox(tr("Details"), this);
    details->setObjectName(QStringLiteral("detailsGroupBox"));
    details->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QFont font = details->font();
    font.setPointSize(13);
    details->setFont(font);
    auto* form = new QFormLayout(details);
    const auto value = [details](const char* name) {
        auto* l = new QLabel(details);
        l->setObjectName(QLatin1String(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    const auto caption = [details](const QString& text) {
        auto* l = new QLabel(text, details);
        QFont f = l->font();
        f.setBold(true);
        f.setPointSize(13);
        l->setFont(f);
        return l;
    };
    m_name = value("nameLabel");
    m_authors = value("authorsLabel");
    m_contact = value("contactLabel");
    m_description = value("descriptionLabel");
    m_description->setWordWrap(true);
    m_refs = value("refsLabel");
    m_type = value("typeLabel");
    m_version = value("versionLabel");
    m_status = value("statusLabel");
    m_path = value("pathLabel");
    form->addRow(caption(tr("Name: ")), m_name);
    form->addRow(caption(tr("Authors: ")), m_authors);
    form->addRow(caption(tr("Contact:")), m_contact);
    form->addRow(caption(tr("Description: ")), m_description);
    form->addRow(caption(tr("References:")), m_refs);
    form->addRow(caption(tr("Plugin Type:")), m_type);
    form->addRow(caption(tr("Version:")), m_version);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_status);
    m_statusButton = new QToolButton(details);
    m_statusButton->setObjectName(QStringLiteral("statusButton"));
    m_statusButton->setText(tr("Enable"));
    statusRow->addWidget(m_statusButton);
    statusRow->addStretch();
    form->addRow(caption(tr("Status:")), statusRow);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path);
    auto* show = new QToolButton(details);
    show->setObjectName(QStringLiteral("showButton"));
    show->setText(tr("Show"));
    pathRow->addWidget(show);
    pathRow->addStretch();
    form->addRow(caption(tr("Path:")), pathRow);
    top->addWidget(details, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(tr("Note: ostrel will need to be restarted to reflect status changes here."), this));
    bottom->addStretch();
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    bottom->addWidget(close);
    outer->addLayout(bottom);

    // The text is matched literally, so "." or "*" has no special meaning in a search.
    connect(search, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
        // The selection can become empty, for instance when the search text hides the chosen row.
        // The details and m_current then keep the last plug-in, which is why showFolder also asks
        // for a selection.
        if (selected.isEmpty()) return;
        // The row's display text doubles as the plug-in's key: the same string goes to metaData,
        // setEnabled and the settings path.
        m_current = selected.first().data().toString();
        showPlugin(m_current);
    });
    connect(m_statusButton, &QToolButton::clicked, this, &PluginManagerWidget::toggleStatus);
    connect(show, &QToolButton::clicked, this, &PluginManagerWidget::showFolder);
    // The type is chosen in the facade's dialog, or read from the script's header.
    connect(create, &QPushButton::clicked, this, [] { CUI().createPlugin(false, OstrelPlugin::UI); });
    connect(load, &QPushButton::clicked, this, [] { CUI().importPlugin(false, OstrelPlugin::UI); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Reads the metadata and the setting afresh on each call and settles on one of three states.
// Broken is tested first and wins over the setting, since switching such a plug-in on or off is
// not offered.
void PluginManagerWidget::showPlugin(const QString& name)
{
    const OstrelPlugin::PluginMetaData md = Plugins().metaData(name);
    m_name->setText(md.name);
    m_authors->setText(md.authors);
    m_description->setText(md.description);
    m_version->setText(md.version);
    m_contact->setText(md.contact);
    m_refs->setText(md.references);
    m_type->setText(typeText(int(md.type)));
    m_path->setText(QFileInfo(pluginPath(md)).fileName());
    // A plug-in without a stored entry counts as enabled. For the name X the key is
    // Plugins/X/disabled.
    const bool disabled = QSettings().value(QStringLiteral("Plugins/%1/disabled").arg(name), false).toBool();
    if (!md.valid) {
        m_status->setText(tr("This plugin seems to be broken."));
        // Only the enabled state changes here and the button keeps its earlier text, so the other
        // two branches must set both.
        m_statusButton->setEnabled(false);
    } else if (disabled) {
        m_status->setText(tr("Disabled and appears to work."));
        m_statusButton->setText(tr("Enable"));
        m_statusButton->setEnabled(true);
    } else {
        m_status->setText(tr("Enabled and appears to work."));
        m_statusButton->setText(tr("Disable"));
        m_statusButton->setEnabled(true);
    }
}

void PluginManagerWidget::toggleStatus()
{
    if (m_current.isEmpty()) return;
    // The button names the action it offers, so "Disable" means that the plug-in is enabled now.
    // The comparison relies on showPlugin using the same source text; rewording it in one place
    // alone would send each click to the else branch.
    if (m_statusButton->text() == tr("Disable")) {
        m_statusButton->setText(tr("Enable"));
        Plugins().setEnabled(m_current, false);
    } else {
        m_statusButton->setText(tr("Disable"));
        Plugins().setEnabled(m_current, true);
    }
    // Comes after setEnabled, so that whatever reads the state in response finds the new one.
    m_model->announceChange();
}

void PluginManagerWidget::showFolder()
{
    if (!m_list->selectionModel()->hasSelection() || m_current.isEmpty()) return;
    const QString path = pluginPath(Plugins().metaData(m_current));
    // absolutePath drops the file name: for /a/b/c.py the folder /a/b is opened.
    desktop::showUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()), this);
}
