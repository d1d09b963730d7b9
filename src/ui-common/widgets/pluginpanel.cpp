/*
 * Builds the widgets that the pages have in common and hands back plain pointers to them. addPanel
 * lays out the column from top to bottom and leaves the title text, the table's model and the
 * button connections to its caller. addLightBox lays a centred label over a widget.
 * openChosenScript reads the plug-in from the table's selection, so it can be used only once the
 * table has a model.
 */
#include "widgets/pluginpanel.h"

#include "plugins/pluginmetadata.h"
#include "widgets/animatedcontainers.h"
#include "widgets/desktopservices.h"
#include "widgets/iconbutton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pluginpanel {

// The page must not have a layout yet, because a widget accepts only one. Everything made here is
// a child of the page, directly or through other widgets, so Qt deletes it with the page; the
// returned Panel owns nothing.
Panel addPanel(QWidget* page, const Names& names)
{
    Panel panel;
    auto* outer = new QVBoxLayout(page);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    panel.splitter = new QSplitter(Qt::Horizontal, page);
    panel.splitter->setObjectName(QStringLiteral("splitter"));
    panel.splitter->setHandleWidth(2);
    panel.splitter->setProperty("ostrel_type", QStringLiteral("PanelSplitter"));
    outer->addWidget(panel.splitter);

    // A splitter takes in a widget created with it as parent, without an addWidget call. The order
    // of creation gives the order of the sides, so whatever the page adds later lands to the right
    // of the column.
    panel.column = new QWidget(panel.splitter);
    panel.column->setObjectName(QStringLiteral("layoutWidget"));
    panel.layout = new QVBoxLayout(panel.column);
    panel.layout->setSpacing(3);
    panel.layout->setContentsMargins(0, 3, 0, 3);
    panel.title = new QLabel(panel.column);
    panel.title->setObjectName(names.title);
    panel.title->setProperty("ostrel_type", QStringLiteral("PanelTitle"));
    panel.layout->addWidget(panel.title);

    auto* buttonFrame = new QFrame(panel.column);
    buttonFrame->setObjectName(names.buttonFrame);
    buttonFrame->setFrameShape(QFrame::NoFrame);
    buttonFrame->setFrameShadow(QFrame::Raised);
    panel.buttons = new QHBoxLayout(buttonFrame);
    panel.buttons->setSpacing(6);
    panel.buttons->setContentsMargins(6, 0, 6, 0);
    panel.newButton = iconButton(buttonFrame, names.newButton, 0xF067, Qt::ToolButtonTextUnderIcon);
    panel.importButton = iconButton(buttonFrame, names.importButton, 0xF019, Qt::ToolButtonTextUnderIcon);
    panel.editButton = iconButton(buttonFrame, names.editButton, 0xF044, Qt::ToolButtonTextUnderIcon);
    for (QToolButton* b : {panel.newButton, panel.importButton, panel.editButton})
        panel.buttons->addWidget(b);
    panel.layout->addWidget(buttonFrame);

    panel.table = new QTableView(panel.column);
    panel.table->setObjectName(names.table);
    panel.table->setSelectionMode(QAbstractItemView::SingleSelection);
    // openChosenScript depends on this: selectedRows reports a row only if all its columns are
    // selected.
    panel.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With whole rows selected, the header would otherwise highlight all its sections.
    panel.table->horizontalHeader()->setHighlightSections(false);
    panel.table->horizontalHeader()->setStretchLastSection(true);
    panel.table->verticalHeader()->hide();
    panel.table->setAttribute(Qt::WA_MacShowFocusRect, false);
    panel.layout->addWidget(panel.table);

    panel.metadataFrame = new QFrame(panel.column);
    panel.metadataFrame->setObjectName(QStringLiteral("metadataFrame"));
    panel.metadataFrame->setFrameShape(QFrame::NoFrame);
    panel.metadataFrame->setFrameShadow(QFrame::Raised);
    auto* meta = new QVBoxLayout(panel.metadataFrame);
    meta->setSpacing(0);
    meta->setContentsMargins(0, 0, 0, 0);
    panel.metadataLabel = new QLabel(panel.metadataFrame);
    panel.metadataLabel->setObjectName(QStringLiteral("metadataLabel"));
    meta->addWidget(panel.metadataLabel);
    panel.layout->addWidget(panel.metadataFrame);
    return panel;
}

LightBox addLightBox(QWidget* covered)
{
    LightBox light;
    light.box = new QLightBoxWidget(covered, false);
    light.box->setObjectName(QStringLiteral("lightBox"));
    auto* layout = new QVBoxLayout(light.box);
    layout->setAlignment(Qt::AlignCenter);
    light.label = new QLabel(light.box);
    light.label->setObjectName(QStringLiteral("lightBoxLabel"));
    light.label->setProperty("ostrel_type", QStringLiteral("LightBoxLabel"));
    light.label->setAlignment(Qt::AlignCenter);
    layout->addWidget(light.label, 0, Qt::AlignCenter);
    return light;
}

// selectedRows gives the index in column 0, so the model has to return the PluginMetaData under
// Qt::UserRole there. Without a model the table's selection model is null.
void openChosenScript(QTableView* table)
{
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const auto md = rows.first().data(Qt::UserRole).value<OstrelPlugin::PluginMetaData>();
    if (md.scriptPath.isEmpty()) return;
    desktop::showUrl(QUrl::fromLocalFile(md.scriptPath), table);
}

} // namespace pluginpanel
