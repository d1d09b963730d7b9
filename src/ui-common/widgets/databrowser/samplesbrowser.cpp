/*
 * Shows the samples from data files and from laser logs in two tables under one tool row. Each
 * table reads its sample model through its own filter proxy, and search text, regex mode, path
 * filter and advanced criteria go to both proxies alike. buildForm creates the widgets, after
 * which the constructor adds models, connections and stored settings. Keyboard focus is the state
 * that ties the parts together: zooming, copying and clearing the other table's selection all
 * depend on which table has it.
 */
#include "widgets/databrowser/samplesbrowser.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "delegates/itemdelegates.h"
#include "models/invertablesortfilterproxymodel.h"
#include "models/laserlogsamplesmodel.h"
#include "models/samplemetadatamodel.h"
#include "widgets/databrowser/browserparts.h"
#include "widgets/iconbutton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace {

// Handed by zoomSamples to the zoom helper along with the rows; "zzz" keeps the milliseconds,
// always as three digits.
const char* const kSampleTimeFormat = "yyyy-MM-dd hh:mm:ss.zzz";
// The "Source File" columns of the two tables.
constexpr int kDataSourceColumn = 4;
// The constructor sizes the columns before each source column to their contents and passes the
// same numbers, 4 and 9, as literals. A column added to a model has to be counted in both places.
constexpr int kLogSourceColumn = 9;

} // namespace

// buildForm has to come first, since everything after it uses the widgets it creates. The models,
// proxies and menus are children of this widget and go with it.
SamplesBrowser::SamplesBrowser(DataManager* dataManager, ReferenceMaterialManager* rmManager, QWidget* parent)
    : QWidget(parent), m_dataManager(dataManager), m_refMatManager(rmManager)
{
    buildForm();

    connect(m_dataButton, &QToolButton::toggled, m_dataGroupBox, &QWidget::setVisible);
    connect(m_logsButton, &QToolButton::toggled, m_logsGroupBox, &QWidget::setVisible);

    m_samplesModel = new SampleMetadataModel(m_dataManager, this);
    m_samplesModel->setCheckable(false);
    m_samplesProxy = new InvertableSortFilterProxyModel(this);
    m_samplesProxy->setSourceModel(m_samplesModel);
    // Searches start as plain text, so characters such as "." or "(" in a sample name match
    // themselves until the regex button is toggled.
    m_samplesProxy->enableRegex(false);
    m_logSamplesModel = new LaserLogSamplesModel(m_dataManager, this);
    m_logSamplesModel->setCheckable(false);
    m_logSamplesProxy = new InvertableSortFilterProxyModel(this);
    m_logSamplesProxy->setSourceModel(m_logSamplesModel);
    m_logSamplesProxy->enableRegex(false);

    m_dataSamplesView->setModel(m_samplesProxy);
    m_logSamplesView->setModel(m_logSamplesProxy);
    for (QTableView* view : {m_dataSamplesView, m_logSamplesView}) {
        // Rows start in the data manager's order (the order of acquisition); a click on a header
        // sorts. Sorting by the time columns formats local times at every comparison, which a
        // re-filter of thousands of samples would pay again.
        view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        // Turning sorting on sorts at once by the header's indicator, so the indicator must
        // already be -1 here; with it the proxy keeps the source order.
        view->setSortingEnabled(true);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->horizontalHeader()->setStretchLastSection(true);
    }
    // Without a data manager the tables are still set up, but nothing resets them. Each signal
    // resets its own model, so a change of the logs leaves the data table's rows and selection
    // alone.
    if (m_dataManager) {
        connect(m_dataManager, &DataManager::logsChanged, m_logSamplesModel, &LaserLogSamplesModel::resetModel);
        connect(m_dataManager, &DataManager::dataChanged, m_samplesModel, &SampleMetadataModel::resetModel);
    }

    connect(m_zoomSampleButton, &QToolButton::clicked, this, &SamplesBrowser::zoomSamples);
    connect(m_createSelectionButton, &QToolButton::clicked, this, &SamplesBrowser::createSelections);
    connect(m_searchLineEdit, &QLineEdit::textChanged, this, &SamplesBrowser::searchTextChanged);
    connect(m_regexButton, &QToolButton::toggled, this, &SamplesBrowser::regexChanged);
    connect(m_pathsButton, &QToolButton::toggled, this, &SamplesBrowser::filterByPaths);
    // setModel gives a view a new selection model, so these connections are valid only when made
    // after it. A later setModel would need them made again.
    connect(m_dataSamplesView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SamplesBrowser::selectionChanged);
    connect(m_logSamplesView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SamplesBrowser::selectionChanged);

    QSettings settings;
    // Sets up one table's header: column sizing and a context menu with the "full file paths"
    // switch. It returns the stored state for the caller to apply to the model. settings is
    // captured by reference, which holds because the lambda is called only inside this
    // constructor.
    auto headerMenu = [this, &settings](QTableView* view, int sizedColumns, const QString& key, QMenu*& menu,
                                        void (SamplesBrowser::*toggle)(bool), void (SamplesBrowser::*show)(QPoint)) {
        QHeaderView* header = view->horizontalHeader();
        for (int c = 0; c < sizedColumns; ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
        header->setStretchLastSection(true);
        menu = new QMenu(this);
        QAction* action = menu->addAction(QStringLiteral("Show full file paths"));
        action->setCheckable(true);
        // Set before toggled is connected, so restoring the stored state does not call the slot
        // that writes it back to the settings.
        action->setChecked(settings.value(key, false).toBool());
        connect(action, &QAction::toggled, this, toggle);
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(header, &QHeaderView::customContextMenuRequested, this, show);
        return action->isChecked();
    };
    m_samplesModel->showFullPath(headerMenu(m_dataSamplesView, 4, QStringLiteral("SamplesBrowser/ShowFullDataFilePath"),
                                            m_samplesHeaderMenu, &SamplesBrowser::toggleDataPathsColumn,
                                            &SamplesBrowser::showDataSamplesContextMenu));
    m_logSamplesModel->showFullPath(headerMenu(m_logSamplesView, 9,
                                               QStringLiteral("SamplesBrowser/ShowFullLogFilePath"),
                                               m_logSamplesHeaderMenu, &SamplesBrowser::toggleLogsPathsColumn,
                                               &SamplesBrowser::showLogSamplesContextMenu));

    browserparts::keepSplitterState(m_splitter, QStringLiteral("SamplesBrowser/SplitterState"));

    connect(m_autoToolButton, &QToolButton::clicked, this, &SamplesBrowser::autoSetupSelections);
    // The filter sees the key events of the views before they do, which lets Copy take whole
    // selections instead of the view's own handling of the key.
    m_dataSamplesView->installEventFilter(this);
    m_logSamplesView->installEventFilter(this);

    // Advanced search: property criteria in the button's menu.
    m_advancedSearchButton->setIcon(CUI().icon(0xF022));
    m_advancedSearchButton->setToolTip(QStringLiteral("Toggle to enable or disable advanced search criteria"));
    // Switches the criteria on or off in both proxies. The table in the menu keeps its ticks and
    // values meanwhile.
    connect(m_advancedSearchButton, &QToolButton::toggled, this, [this](bool b) {
        m_samplesProxy->setAdvancedSearch(b);
        m_logSamplesProxy->setAdvancedSearch(b);
    });
    m_advancedSearchMenu = new QMenu(this);
    // A QWidgetAction lets the menu show a whole widget as its entry. setDefaultWidget gives the
    // action ownership of holder, and the table goes with it.
    auto* action = new QWidgetAction(m_advancedSearchMenu);
    auto* holder = new QWidget(m_advancedSearchMenu);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_advancedSearchTable = new QTableWidget(holder);
    m_advancedSearchTable->setObjectName(QStringLiteral("advancedSearchTable"));
    m_advancedSearchTable->setFixedSize(400, 400);
    m_advancedSearchTable->verticalHeader()->setVisible(false);
    m_advancedSearchTable->setColumnCount(3);
    m_advancedSearchTable->setHorizontalHeaderLabels(
        {QStringLiteral("Property"), QStringLiteral("Comparator"), QStringLiteral("Value")});
    // These texts are more than labels: criteriaChanged passes them to the proxies as the name of
    // the property to test, so rewording one changes the criterion too.
    const QStringList properties{QStringLiteral("Start Time"),
                                 QStringLiteral("End Time"),
                                 QStringLiteral("Duration (sec)"),
                                 QStringLiteral("Source File"),
                                 QStringLiteral("Spot Type"),
                                 QString::fromUtf8("Spot Width (µm)"),
                                 QString::fromUtf8("Spot Height (µm)"),
                                 QStringLiteral("Rep. Rate (Hz)"),
                                 QString::fromUtf8("Speed (µm/s)")};
    m_advancedSearchTable->setRowCount(properties.size());
    for (int row = 0; row < properties.size(); ++row) {
        auto* property = new QTableWidgetItem(properties.at(row));
        // The user can tick a property but not rename it. Setting a check state is also what makes
        // the box appear.
        property->setFlags((property->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        property->setCheckState(Qt::Unchecked);
        m_advancedSearchTable->setItem(row, 0, property);
        // A ticked row starts as "= nothing" until the user picks a comparator and types a value.
        m_advancedSearchTable->setItem(row, 1, new QTableWidgetItem(QStringLiteral("=")));
        m_advancedSearchTable->setItem(row, 2, new QTableWidgetItem(QString()));
    }
    m_advancedSearchTable->setItemDelegateForColumn(
        1, new ComboBoxDelegate({QStringLiteral("="), QStringLiteral("!="), QStringLiteral("<"), QStringLiteral(">"),
                                 QStringLiteral("in range"), QStringLiteral("not in range"),
                                 QStringLiteral("contains"), QStringLiteral("does not contain")},
                                m_advancedSearchTable));
    m_advancedSearchTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_advancedSearchTable->horizontalHeader()->setStretchLastSection(true);
    holderLayout->addWidget(m_advancedSearchTable);
    action->setDefaultWidget(holder);
    m_advancedSearchMenu->addAction(action);
    m_advancedSearchButton->setMenu(m_advancedSearchMenu);
    // Connected last, because filling the table also emits itemChanged: nine rows of three items
    // would otherwise rebuild the criteria 27 times.
    connect(m_advancedSearchTable, &QTableWidget::itemChanged, this, &SamplesBrowser::criteriaChanged);
}

SamplesBrowser::~SamplesBrowser() = default;

// Creates and arranges the widgets only; they have no models yet. Called once, at the start of the
// constructor.
void SamplesBrowser::buildForm()
{
    setObjectName(QStringLiteral("SamplesBrowser"));
    resize(1044, 709);
    const browserparts::ToolRow toolRow =
        browserparts::addToolRow(this, QStringLiteral("dataButton"), QStringLiteral("logsButton"));
    QFrame* tools = toolRow.frame;
    QHBoxLayout* row = toolRow.row;
    row->setSpacing(0);
    m_dataButton = toolRow.first;
    m_logsButton = toolRow.second;
    // No button in this row takes the focus on a click, so the table the user worked in still has
    // it when the handler runs. Otherwise a click on the zoom button would make zoomSamples lose
    // track of the chosen table.
    m_dataButton->setFocusPolicy(Qt::NoFocus);
    m_logsButton->setFocusPolicy(Qt::NoFocus);
    m_createSelectionButton =
        iconButton(tools, QStringLiteral("createSelectionButton"), 0xF0FE, Qt::ToolButtonTextBesideIcon);
    m_autoToolButton =
        iconButton(tools, QStringLiteral("autoToolButton"), 0xF0D0, Qt::ToolButtonTextBesideIcon);
    m_zoomSampleButton =
        iconButton(tools, QStringLiteral("zoomSampleButton"), 0xF002, Qt::ToolButtonTextBesideIcon);
    for (QToolButton* b : {m_createSelectionButton, m_autoToolButton, m_zoomSampleButton}) {
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }
    row->addSpacing(10);
    m_autoZoomCheckBox = new QCheckBox(tools);
    m_autoZoomCheckBox->setObjectName(QStringLiteral("autoZoomCheckBox"));
    m_autoZoomCheckBox->setLayoutDirection(Qt::RightToLeft);
    m_autoZoomCheckBox->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_autoZoomCheckBox);
    row->addStretch();
    m_searchLineEdit = browserparts::searchField(tools, QStringLiteral("searchLineEdit"));
    row->addWidget(m_searchLineEdit);
    m_regexButton = browserparts::regexToggle(tools);
    m_regexButton->setIconSize(QSize(16, 16));
    m_pathsButton = new QToolButton(tools);
    m_pathsButton->setObjectName(QStringLiteral("pathsButton"));
    m_pathsButton->setCheckable(true);
    m_pathsButton->setFixedSize(25, 25);
    m_advancedSearchButton = new QToolButton(tools);
    m_advancedSearchButton->setObjectName(QStringLiteral("advancedSearchButton"));
    m_advancedSearchButton->setCheckable(true);
    m_advancedSearchButton->setFixedSize(38, 25);
    // Splits the button in two: its face toggles the advanced search and its arrow opens the
    // criteria. With an instant popup the toggle could not be reached by a click.
    m_advancedSearchButton->setPopupMode(QToolButton::MenuButtonPopup);
    for (QToolButton* b : {m_regexButton, m_pathsButton, m_advancedSearchButton}) {
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }
    toolRow.layout->addWidget(tools);

    m_dataGroupBox = browserparts::tableGroup(QStringLiteral("dataGroupBox"), m_dataSamplesView,
                                              QStringLiteral("dataSamplesView"), this);
    m_logsGroupBox = browserparts::tableGroup(QStringLiteral("logsGroupBox"), m_logSamplesView,
                                              QStringLiteral("logSamplesView"), this);
    m_splitter = browserparts::tableSplitter(this, {m_dataGroupBox, m_logsGroupBox});
    toolRow.layout->addWidget(m_splitter);
    // Comes last because it sets texts on the group boxes as well as on the tool row.
    retranslate();
}

// Run at construction and again on a language change, so it may set only texts and must not create
// or connect anything.
void SamplesBrowser::retranslate()
{
    setWindowTitle(tr("Form"));
    m_dataButton->setText(tr("Data"));
    m_dataButton->setToolTip(tr("Show/Hide samples from mass-spectrometer files"));
    m_logsButton->setText(tr("Logs"));
    m_logsButton->setToolTip(tr("Show/Hide samples from laser log files"));
    m_createSelectionButton->setText(tr("Create selection from sample"));
    m_createSelectionButton->setToolTip(tr("Create a new selection(s) from the selected sample start and end time"));
    m_autoToolButton->setText(tr("Auto selections"));
    m_zoomSampleButton->setText(tr("Zoom to sample(s)"));
    m_zoomSampleButton->setToolTip(tr("Zoom the time series plot to the start and end times of the selected sample"));
    m_autoZoomCheckBox->setText(tr("Auto zoom"));
    m_autoZoomCheckBox->setToolTip(tr("When checked, will automatically zoom the time series plot to the start and "
                                      "end time of the currently selected sample"));
    m_searchLineEdit->setPlaceholderText(tr("Search..."));
    m_searchLineEdit->setToolTip(tr("Search for a sample by sample name"));
    m_regexButton->setToolTip(tr("Use regex") + QStringLiteral(" (%1)").arg(browserparts::regexArticle()));
    m_pathsButton->setText(QStringLiteral("[P]"));
    m_pathsButton->setToolTip(tr("Search within file paths"));
    m_advancedSearchButton->setText(QStringLiteral("A"));
    m_dataGroupBox->setTitle(tr("Samples from data"));
    m_logsGroupBox->setTitle(tr("Samples from laser logs"));
}

void SamplesBrowser::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Null when the focus is elsewhere, for instance in the search field, so callers have to test the
// result.
QTableView* SamplesBrowser::focusedTable() const
{
    if (m_dataSamplesView->hasFocus()) return m_dataSamplesView;
    if (m_logSamplesView->hasFocus()) return m_logSamplesView;
    return nullptr;
}

void SamplesBrowser::searchTextChanged(QString searchText)
{
    browserparts::applySearch({m_samplesProxy, m_logSamplesProxy}, searchText, m_regexButton->isChecked());
}

// The mode is changed first and the search then applied again, since the text itself did not
// change and textChanged will not fire.
void SamplesBrowser::regexChanged(bool useRegex)
{
    m_samplesProxy->enableRegex(useRegex);
    m_logSamplesProxy->enableRegex(useRegex);
    searchTextChanged(m_searchLineEdit->text());
}

// Column 0 is searched by default, the source file column when the button is on. Its number
// differs between the two tables. Changing the key column makes a sort-filter proxy filter again,
// so the search text need not be set anew.
void SamplesBrowser::filterByPaths(bool filterPaths)
{
    m_samplesProxy->setFilterKeyColumn(filterPaths ? kDataSourceColumn : 0);
    m_logSamplesProxy->setFilterKeyColumn(filterPaths ? kLogSourceColumn : 0);
}

// Rebuilds the whole list from the ticked rows at every edit, so unticking a row drops its
// criterion and no tick at all gives an empty list. With only row 4 ticked, "contains" chosen and
// "round" typed, the list is one map: property "Spot Type", comparator "contains", value "round".
void SamplesBrowser::criteriaChanged()
{
    QList<QVariant> criteria;
    QList<int> rows;
    for (int row = 0; row < m_advancedSearchTable->rowCount(); ++row) {
        QTableWidgetItem* property = m_advancedSearchTable->item(row, 0);
        if (!property || property->checkState() != Qt::Checked) continue;
        QTableWidgetItem* comparator = m_advancedSearchTable->item(row, 1);
        QTableWidgetItem* value = m_advancedSearchTable->item(row, 2);
        QVariantMap criterion;
        criterion.insert(QStringLiteral("property"), property->text());
        criterion.insert(QStringLiteral("comparator"), comparator ? comparator->text() : QString());
        criterion.insert(QStringLiteral("value"), value ? value->text() : QString());
        criteria << criterion;
        rows << row;
    }
    qDebug() << "Item changed..." << rows << criteria;
    m_samplesProxy->setAdvancedSearchCriteria(criteria);
    m_logSamplesProxy->setAdvancedSearchCriteria(criteria);
}

// The key must be the one the constructor reads, or the choice would not come back the next time a
// browser is created. The same goes for the logs' slot below.
void SamplesBrowser::toggleDataPathsColumn(bool b)
{
    QSettings().setValue(QStringLiteral("SamplesBrowser/ShowFullDataFilePath"), b);
    m_samplesModel->showFullPath(b);
}

void SamplesBrowser::toggleLogsPathsColumn(bool b)
{
    QSettings().setValue(QStringLiteral("SamplesBrowser/ShowFullLogFilePath"), b);
    m_logSamplesModel->showFullPath(b);
}

// popup returns at once, unlike exec; the menu is a member and so outlives this call.
void SamplesBrowser::showDataSamplesContextMenu(QPoint p)
{
    m_samplesHeaderMenu->popup(m_dataSamplesView->mapToGlobal(p));
}

void SamplesBrowser::showLogSamplesContextMenu(QPoint p)
{
    m_logSamplesHeaderMenu->popup(m_logSamplesView->mapToGlobal(p));
}

void SamplesBrowser::zoomButtonClicked()
{
    zoomSamples();
}

void SamplesBrowser::zoomSamples()
{
    // The log table is used whenever the data table lacks the focus, including when neither has
    // it.
    QTableView* view = m_dataSamplesView->hasFocus() ? m_dataSamplesView : m_logSamplesView;
    browserparts::zoomToChosenRows(m_dataManager, view, QString::fromLatin1(kSampleTimeFormat));
}

// Keeps the selection in one table at a time: choosing rows in the focused table clears the other.
// Clearing emits selectionChanged and enters this slot again, but the other selection is empty by
// then and clearing it emits nothing, so it stops there. With auto zoom on, that second pass zooms
// to the same rows again.
void SamplesBrowser::selectionChanged()
{
    if (m_autoZoomCheckBox->isChecked()) zoomSamples();
    if (m_dataSamplesView->hasFocus()) m_logSamplesView->selectionModel()->clearSelection();
    if (m_logSamplesView->hasFocus()) m_dataSamplesView->selectionModel()->clearSelection();
}

// Accepting ShortcutOverride for Copy tells Qt to deliver the key as a normal key press, not to a
// shortcut such as a window's Copy action. That key press then arrives here too.
bool SamplesBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_dataSamplesView || watched == m_logSamplesView) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            // Both event types pass through for one key stroke, so the copying is tied to KeyPress
            // to happen once. Returning true keeps the view from putting its current cell on the
            // clipboard afterwards.
            if (event->type() == QEvent::KeyPress) keyPressEvent(key);
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SamplesBrowser::keyPressEvent(QKeyEvent* event)
{
    if (!event->matches(QKeySequence::Copy)) return;
    QModelIndexList indexes;
    if (QTableView* view = focusedTable()) indexes = view->selectionModel()->selectedIndexes();
    // selectedIndexes promises no order. Model indexes compare by row and then by column, so
    // sorting gives the cells in reading order, with the rows as the proxy currently sorts them.
    std::sort(indexes.begin(), indexes.end());
    QString text;
    int previousRow = -1;
    for (const QModelIndex& index : indexes) {
        // A tab joins cells of one row and a line feed starts the next, with none at the end.
        // Cells a and b of row 2 and c and d of row 5 become "a, tab, b, feed, c, tab, d"; the
        // unselected rows between leave no blank lines.
        if (!text.isEmpty()) text += index.row() == previousRow ? QLatin1Char('\t') : QLatin1Char('\n');
        text += index.data().toString();
        previousRow = index.row();
    }
    QApplication::clipboard()->setText(text);
}
