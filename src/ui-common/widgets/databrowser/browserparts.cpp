/*
 * Builds the widgets the data page's tabs share and wires the few behaviours that go with them:
 * stored splitter sizes, searching, zooming to chosen rows and refusing a blank group name. The
 * builders parent what they make to the widget they are given, so Qt's ownership tree frees it.
 * The functions keep no state of their own; only the splitter sizes outlive a call, in the
 * settings. On a tree tab the order matters: addTreePane comes first, then addDetailsPane with the
 * splitter it returned.
 */
#include "widgets/databrowser/browserparts.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "widgets/animatedcontainers.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace browserparts {

QString regexArticle()
{
    return QStringLiteral("https://en.wikipedia.org/wiki/Regular_expression");
}

// The view comes back through the reference, so a caller can pass its own pointer member to be
// filled. The group owns the table, and the title's text is not set here, only its font.
QGroupBox* tableGroup(const QString& name, QTableView*& view, const QString& viewName, QWidget* parent)
{
    auto* group = new QGroupBox(parent);
    group->setObjectName(name);
    QFont font = group->font();
    font.setPointSize(10);
    font.setBold(true);
    group->setFont(font);
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(3);
    layout->setContentsMargins(3, 3, 3, 3);
    view = new QTableView(group);
    view->setObjectName(viewName);
    // The group's title is bold; the rows are not.
    QFont rows = QApplication::font();
    rows.setBold(false);
    rows.setPointSizeF(rows.pointSizeF());
    // Without a font of its own the table would inherit the group's bold one, as child widgets
    // take over their parent's font.
    view->setFont(rows);
    layout->addWidget(view);
    return group;
}

QSplitter* tableSplitter(QWidget* parent, std::initializer_list<QGroupBox*> groups)
{
    auto* splitter = new QSplitter(Qt::Vertical, parent);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    for (QGroupBox* group : groups)
        splitter->addWidget(group);
    return splitter;
}

// The browser must not have a layout yet, since a widget takes only one. The frame is parented to
// the browser but not added to the layout, so its place is left to the caller.
ToolRow addToolRow(QWidget* browser, const QString& firstName, const QString& secondName)
{
    ToolRow tools;
    tools.layout = new QVBoxLayout(browser);
    tools.layout->setSpacing(0);
    tools.layout->setContentsMargins(0, 0, 0, 0);
    tools.frame = new QFrame(browser);
    tools.frame->setObjectName(QStringLiteral("toolsFrame"));
    tools.row = new QHBoxLayout(tools.frame);
    tools.row->setContentsMargins(3, 3, 3, 3);
    tools.first = new QToolButton(tools.frame);
    tools.first->setObjectName(firstName);
    tools.first->setProperty("ostrel_position", QStringLiteral("Left"));
    tools.second = new QToolButton(tools.frame);
    tools.second->setObjectName(secondName);
    tools.second->setProperty("ostrel_position", QStringLiteral("Right"));
    for (QToolButton* b : {tools.first, tools.second}) {
        b->setProperty("ostrel_type", QStringLiteral("ButtonGroup"));
        b->setCheckable(true);
        // Both toggles start checked, matching tables that are visible at first. This happens
        // before a caller can connect to them, so no handler hears of it.
        b->setChecked(true);
        tools.row->addWidget(b);
    }
    tools.row->addSpacing(12);
    return tools;
}

QLineEdit* searchField(QWidget* parent, const QString& name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setMaximumWidth(175);
    field->setMinimumWidth(120);
    field->setClearButtonEnabled(true);
    return field;
}

QToolButton* regexToggle(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("regexButton"));
    button->setCheckable(true);
    button->setFixedSize(25, 25);
    button->setText(QStringLiteral(".*"));
    return button;
}

// Call this once the splitter holds its widgets: stored sizes are given only to widgets already in
// it. The key must differ for each splitter, or they would overwrite each other's sizes.
void keepSplitterState(QSplitter* splitter, const QString& key)
{
    const QVariant state = QSettings().value(key);
    // On a first run nothing is stored under the key, and the splitter keeps its default sizes.
    if (state.isValid()) splitter->restoreState(state.toByteArray());
    // The splitter is also the context object, so the connection ends with it and the captured
    // pointer is never used after its deletion.
    QObject::connect(splitter, &QSplitter::splitterMoved, splitter,
                     [splitter, key] { QSettings().setValue(key, splitter->saveState()); });
}

// With "a.b" a plain search finds just that text, while a regular expression also finds "axb". An
// empty text lets every row through in both modes.
void applySearch(std::initializer_list<QSortFilterProxyModel*> proxies, const QString& text, bool useRegex)
{
    for (QSortFilterProxyModel* proxy : proxies) {
        if (useRegex)
            proxy->setFilterRegExp(text);
        else
            proxy->setFilterFixedString(text);
    }
}

// Rows chosen as 08:00 to 09:00 and 10:00 to 12:00 ask for 08:00 to 12:00, gaps included. The date
// format must be the one the table displays, because the times are read back from the cells' text.
void zoomToChosenRows(DataManager* data, QTableView* view, const QString& dateFormat)
{
    if (!data) return;
    // selectedRows reports only rows selected across all their columns, so single chosen cells
    // count as no choice.
    const QModelIndexList starts = view->selectionModel()->selectedRows(1);
    const QModelIndexList ends = view->selectionModel()->selectedRows(2);
    // No chosen row: there is no range to show.
    if (starts.isEmpty()) return;
    // The start is seeded with the present moment and can only move earlier; cells that do not
    // parse are passed over.
    QDateTime start = QDateTime::currentDateTime();
    QDateTime end;
    for (const QModelIndex& index : starts) {
        const QDateTime t = QDateTime::fromString(index.data().toString(), dateFormat);
        if (t.isValid() && t < start) start = t;
    }
    for (const QModelIndex& index : ends) {
        const QDateTime t = QDateTime::fromString(index.data().toString(), dateFormat);
        // The end has no seed: the first valid time is taken as it is, and later ones replace it
        // only when they are greater.
        if (t.isValid() && (!end.isValid() || end < t)) end = t;
    }
    data->requestTimeRange(start, end, QSharedPointer<Selection>());
}

TreePane addTreePane(QWidget* browser)
{
    TreePane pane;
    auto* layout = new QVBoxLayout(browser);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    pane.splitter = new QSplitter(Qt::Horizontal, browser);
    pane.splitter->setObjectName(QStringLiteral("splitter"));
    pane.splitter->setHandleWidth(0);
    layout->addWidget(pane.splitter);

    auto* left = new QWidget(pane.splitter);
    left->setObjectName(QStringLiteral("layoutWidget"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setSpacing(0);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    pane.frame = new QFrame(left);
    pane.frame->setObjectName(QStringLiteral("frame"));
    pane.frame->setFrameShape(QFrame::NoFrame);
    pane.frame->setFrameShadow(QFrame::Raised);
    pane.row = new QHBoxLayout(pane.frame);
    pane.row->setSpacing(0);
    pane.row->setContentsMargins(3, 3, 3, 3);
    pane.filter = new QLineEdit(pane.frame);
    pane.filter->setObjectName(QStringLiteral("filterLineEdit"));
    pane.filter->setClearButtonEnabled(true);
    pane.row->addWidget(pane.filter);
    leftLayout->addWidget(pane.frame);
    pane.tree = new QTreeView(left);
    pane.tree->setObjectName(QStringLiteral("treeView"));
    leftLayout->addWidget(pane.tree);
    // The tree side goes in first and so holds index 0; addDetailsPane relies on that when it sets
    // the stretch of index 1.
    pane.splitter->addWidget(left);
    return pane;
}

void addDetailsPane(QSplitter* splitter, QWidget* pane, const QString& name, QSizePolicy::Policy policy)
{
    pane->setObjectName(name);
    QSizePolicy sizes(policy, policy);
    sizes.setHorizontalStretch(3);
    pane->setSizePolicy(sizes);
    splitter->addWidget(pane);
    splitter->setStretchFactor(1, 3);
}

QVBoxLayout* detailsHead(QWidget* pane, std::initializer_list<QToolButton*> buttons)
{
    auto* layout = new QVBoxLayout(pane);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(3);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* row = new QHBoxLayout;
    // The expanding spacer takes up the free width and so pushes the buttons to the right edge, in
    // the order given.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (QToolButton* button : buttons)
        row->addWidget(button);
    layout->addLayout(row);
    auto* line = new QFrame(pane);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    layout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));
    return layout;
}

QLightBoxWidget* promptLightBox(QWidget* pane, const QString& prompt)
{
    auto* box = new QLightBoxWidget(pane);
    auto* layout = new QVBoxLayout(box);
    // The prompt is placed inside rich text, so characters such as "<" in it would be read as
    // markup.
    auto* label = new QLabel(
        QStringLiteral("<span style=\"font-size:18pt; font-weight:600; color:white;\">%1</span>").arg(prompt),
        box);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0, Qt::AlignCenter);
    box->show();
    return box;
}

void addGroupDialogButtons(QDialog* dialog, QVBoxLayout* layout, QComboBox* groupBox)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, groupBox] {
        // Trimming serves the test alone: "  " is refused, while " A " is accepted and stays in
        // the box with its spaces.
        if (groupBox->currentText().trimmed().isEmpty()) {
            QToolTip::showText(groupBox->mapToGlobal(QPoint(0, 0)),
                               QStringLiteral("Please enter a group name"), groupBox);
            return;
        }
        dialog->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

} // namespace browserparts
