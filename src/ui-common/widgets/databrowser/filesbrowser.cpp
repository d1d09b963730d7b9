#include "widgets/databrowser/filesbrowser.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "io/importfinish.h"
#include "models/filestablemodel.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "widgets/databrowser/browserparts.h"
#include "widgets/databrowser/importoptionsdialog.h"
#include "widgets/databrowser/tofchannels.h"
#include "widgets/iconbutton.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <stdexcept>

namespace {

const char* const kTableDateFormat = "yyyy-MM-dd hh:mm:ss";

// Column menu entries and the table columns they stand for, in menu order.
const QList<QPair<QString, int>>& dataColumns()
{
    static const QList<QPair<QString, int>> columns{
        {"File Name", 0}, {"Start Time", 1}, {"End Time", 2}, {"Time Loaded", 3},  {"Points", 4},
        {"# of Channels", 5}, {"Channels", 6}, {"Samples", 7}, {"File Path", 8}};
    return columns;
}

const QList<QPair<QString, int>>& logColumns()
{
    static const QList<QPair<QString, int>> columns{
        {"File Name", 0}, {"Start Time", 1}, {"End Time", 2}, {"Time Loaded", 3}, {"Samples", 10},
        {"Offset", 4},    {"Widths", 5},     {"Heights", 6},  {"Spot Type", 7},   {"Speed", 8},
        {"Rep. Rate", 9}, {"File Path", 11}};
    return columns;
}

QMenu* columnsMenu(const QList<QPair<QString, int>>& columns, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (const auto& column : columns) {
        QAction* action = menu->addAction(column.first);
        action->setCheckable(true);
        action->setChecked(column.first != QLatin1String("File Path"));
        action->setData(column.second);
    }
    return menu;
}

void applyColumns(QMenu* menu, QTableView* view)
{
    for (QAction* action : menu->actions()) view->setColumnHidden(action->data().toInt(), !action->isChecked());
}

} // namespace

FilesBrowser::FilesBrowser(DataManager* dataManager, QWidget* parent) : QWidget(parent), m_dataManager(dataManager)
{
    buildForm();

    connect(m_dataButton, &QToolButton::toggled, m_filesGroupBox, &QWidget::setVisible);
    connect(m_logButton, &QToolButton::toggled, m_logsGroupBox, &QWidget::setVisible);

    m_dataModel = new FilesTableModel(m_dataManager, this);
    m_logModel = new FilesTableModel(m_dataManager, this);
    m_logModel->setFileType(OstrelImportedFile::LaserLog);
    // The model counted its rows as a data-file table when it was made.
    m_logModel->resetModel();
    m_dataProxy = new QSortFilterProxyModel(this);
    m_dataProxy->setSourceModel(m_dataModel);
    m_logProxy = new QSortFilterProxyModel(this);
    m_logProxy->setSourceModel(m_logModel);
    m_filesView->setModel(m_dataProxy);
    m_logsView->setModel(m_logProxy);

    connect(m_filterLineEdit, &QLineEdit::textChanged, this, &FilesBrowser::searchTextChanged);
    connect(m_regexButton, &QToolButton::toggled, this, &FilesBrowser::regexChanged);
    connect(m_unloadButton, &QToolButton::clicked, this, &FilesBrowser::unload);
    connect(m_importFileButton, &QToolButton::clicked, this, [] { CommonUI::importFile(); });

    // Import options in the press-and-hold menu of "Import file".
    m_importOptionsMenu = new QMenu(this);
    auto* optionsAction = new QWidgetAction(m_importOptionsMenu);
    m_importOptions = new ImportOptionsDialog;
    m_importOptions->setParent(m_importOptionsMenu);
    m_importOptions->setWindowFlags(Qt::Widget);
    optionsAction->setDefaultWidget(m_importOptions);
    m_importOptionsMenu->addAction(optionsAction);
    m_importFileButton->setMenu(m_importOptionsMenu);
    m_importFileButton->setPopupMode(QToolButton::DelayedPopup);
    connect(m_importOptions, &ImportOptionsDialog::done, m_importOptionsMenu, &QMenu::close);

    // Laser-log import settings in the press-and-hold menu of "Import log".
    m_logSettingsMenu = new QMenu(this);
    auto* logAction = new QWidgetAction(m_logSettingsMenu);
    auto* logSettings = new QWidget(m_logSettingsMenu);
    logSettings->setObjectName(QStringLiteral("logSettings"));
    auto* form = new QFormLayout(logSettings);
    m_minimumDuration = new QDoubleSpinBox(logSettings);
    m_minimumDuration->setObjectName(QStringLiteral("minimumDurationSpinBox"));
    m_minimumDuration->setRange(0, 100000);
    m_minimumDuration->setSuffix(QStringLiteral(" msec."));
    m_minimumDuration->setSingleStep(1);
    m_eventsToKeep = new QComboBox(logSettings);
    m_eventsToKeep->setObjectName(QStringLiteral("eventsToKeepBox"));
    m_eventsToKeep->addItems(
        {QStringLiteral("All"), QStringLiteral("Only first per sample"), QStringLiteral("Only last per sample")});
    form->addRow(QStringLiteral("Minimum event duration"), m_minimumDuration);
    form->addRow(QStringLiteral("Events to keep"), m_eventsToKeep);
    logAction->setDefaultWidget(logSettings);
    m_logSettingsMenu->addAction(logAction);
    connect(m_minimumDuration, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [](double v) { QSettings().setValue(QStringLiteral("MinimumLaserLogOnDuration"), v / 1000.0); });
    connect(m_eventsToKeep, qOverload<int>(&QComboBox::activated), this,
            [](int index) { QSettings().setValue(QStringLiteral("LogEventsToKeep"), index); });
    connect(m_logSettingsMenu, &QMenu::aboutToShow, this, [this] {
        QSettings settings;
        const QSignalBlocker blockSpin(m_minimumDuration);
        m_minimumDuration->setValue(settings.value(QStringLiteral("MinimumLaserLogOnDuration"), 0.0).toDouble() * 1000.0);
        m_eventsToKeep->setCurrentIndex(settings.value(QStringLiteral("LogEventsToKeep"), 0).toInt());
    });
    m_importLogButton->setMenu(m_logSettingsMenu);
    m_importLogButton->setPopupMode(QToolButton::DelayedPopup);

    connect(m_importFolderButton, &QToolButton::clicked, this, [] { CommonUI::importFolder(); });
    connect(m_importLogButton, &QToolButton::clicked, this, [] { CommonUI::importLaserLog(); });
    connect(m_syncButton, &QToolButton::clicked, this, &FilesBrowser::syncLog);
    connect(m_zoomButton, &QToolButton::clicked, this, &FilesBrowser::zoom);

    if (m_dataManager) {
        connect(m_dataManager, &DataManager::dataFileAdded, m_dataModel, &FilesTableModel::addFile);
        connect(m_dataManager, &DataManager::dataFileRemoved, m_dataModel, &FilesTableModel::removeFile);
        connect(m_dataManager, &DataManager::dataChanged, m_dataModel, &FilesTableModel::resetModel);
        connect(m_dataManager, &DataManager::logsChanged, m_logModel, &FilesTableModel::resetModel);
    }

    // Column menus on the headers.
    m_dataColumnsMenu = columnsMenu(dataColumns(), this);
    m_logColumnsMenu = columnsMenu(logColumns(), this);
    for (QAction* a : m_dataColumnsMenu->actions()) connect(a, &QAction::toggled, this, &FilesBrowser::toggleDataColumn);
    for (QAction* a : m_logColumnsMenu->actions()) connect(a, &QAction::toggled, this, &FilesBrowser::toggleLogColumn);
    m_filesView->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_logsView->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_filesView->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &FilesBrowser::showDataColumnMenu);
    connect(m_logsView->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &FilesBrowser::showLogColumnMenu);
    toggleDataColumn();
    toggleLogColumn();

    for (QTableView* view : {m_filesView, m_logsView}) {
        view->setSortingEnabled(true);
        view->sortByColumn(0, Qt::AscendingOrder);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->horizontalHeader()->setStretchLastSection(true);
    }
    // Names, times and counts are short: shown whole; the lists keep the width the user gives them.
    for (int c = 0; c <= 5; ++c) m_filesView->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    for (int c = 0; c <= 4; ++c) m_logsView->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);

    browserparts::keepSplitterState(m_splitter, QStringLiteral("FilesBrowser/SplitterState"));

    m_filesView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_filesView, &QTableView::customContextMenuRequested, this, &FilesBrowser::showFileContextMenu);
}

FilesBrowser::~FilesBrowser() = default;

void FilesBrowser::buildForm()
{
    setObjectName(QStringLiteral("FilesBrowser"));
    const browserparts::ToolRow tools =
        browserparts::addToolRow(this, QStringLiteral("dataButton"), QStringLiteral("logButton"));
    QHBoxLayout* row = tools.row;
    m_dataButton = tools.first;
    m_logButton = tools.second;
    m_importFileButton =
        iconButton(tools.frame, QStringLiteral("importFileButton"), 0xF15C, Qt::ToolButtonTextUnderIcon);
    m_importFolderButton =
        iconButton(tools.frame, QStringLiteral("importFolderButton"), 0xF07B, Qt::ToolButtonTextUnderIcon);
    m_importLogButton =
        iconButton(tools.frame, QStringLiteral("importLogButton"), 0xF0F6, Qt::ToolButtonTextUnderIcon);
    m_syncButton = iconButton(tools.frame, QStringLiteral("syncButton"), 0xF140, Qt::ToolButtonTextUnderIcon);
    m_unloadButton =
        iconButton(tools.frame, QStringLiteral("unloadButton"), 0xF00D, Qt::ToolButtonTextUnderIcon);
    m_zoomButton = iconButton(tools.frame, QStringLiteral("zoomButton"), 0xF002, Qt::ToolButtonTextUnderIcon);
    for (QToolButton* b : {m_importFileButton, m_importFolderButton, m_importLogButton, m_syncButton,
                           m_unloadButton, m_zoomButton}) {
        b->setFocusPolicy(b == m_syncButton || b == m_zoomButton ? Qt::TabFocus : Qt::NoFocus);
        row->addWidget(b);
    }
    row->addStretch();
    m_filterLineEdit = browserparts::searchField(tools.frame, QStringLiteral("filterLineEdit"));
    row->addWidget(m_filterLineEdit);
    m_regexButton = browserparts::regexToggle(tools.frame);
    row->addWidget(m_regexButton);
    tools.layout->addWidget(tools.frame);

    m_filesGroupBox = browserparts::tableGroup(QStringLiteral("filesGroupBox"), m_filesView,
                                               QStringLiteral("filesView"), this);
    m_logsGroupBox = browserparts::tableGroup(QStringLiteral("logsGroupBox"), m_logsView,
                                              QStringLiteral("logsView"), this);
    m_splitter = browserparts::tableSplitter(this, {m_filesGroupBox, m_logsGroupBox});
    tools.layout->addWidget(m_splitter);
    retranslate();
}

void FilesBrowser::retranslate()
{
    setWindowTitle(tr("Form"));
    m_dataButton->setText(tr("Data"));
    m_dataButton->setToolTip(tr("Show/Hide Mass-Spectrometer files"));
    m_logButton->setText(tr("Logs"));
    m_logButton->setToolTip(tr("Show/Hide laser log files"));
    m_importFileButton->setText(tr("Import file"));
    m_importFileButton->setToolTip(
        tr("Click here to import a mass-spectrometer data file\nClick and hold to adjust import settings..."));
    m_importFolderButton->setText(tr("Import folder"));
    m_importFolderButton->setToolTip(tr("Click here to import a folder of mass-spectrometer files"));
    m_importLogButton->setText(tr("Import log"));
    m_importLogButton->setToolTip(tr("Click here to import a laser log file"));
    m_syncButton->setText(tr("Sync"));
    m_syncButton->setToolTip(tr("Re-sync an imported laser log file"));
    m_unloadButton->setText(tr("Unload"));
    m_unloadButton->setToolTip(tr("Unloads the selected mass-spectrometer or laser log file"));
    m_zoomButton->setText(tr("Zoom to"));
    m_zoomButton->setToolTip(tr("Zoom to the start and end time of the selected file in the time series plot"));
    m_filterLineEdit->setPlaceholderText(tr("Search..."));
    m_regexButton->setToolTip(tr("Use regex") + QStringLiteral(" (%1)").arg(browserparts::regexArticle()));
    m_filesGroupBox->setTitle(tr("Data files"));
    m_logsGroupBox->setTitle(tr("Log files"));
}

void FilesBrowser::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

QTableView* FilesBrowser::focusedTable() const
{
    return m_filesView->hasFocus() ? m_filesView : m_logsView;
}

void FilesBrowser::unload()
{
    if (!m_dataManager) return;
    if (m_filesView->hasFocus()) {
        QStringList names;
        for (const QModelIndex& row : m_filesView->selectionModel()->selectedRows()) {
            const auto file = row.data(Qt::UserRole).value<QSharedPointer<ImportedMassSpecFile>>();
            if (file) names << file->fileName();
        }
        // With no file chosen there is nothing to unload, so the derived channels stay too.
        if (names.isEmpty()) return;
        const int derived = m_dataManager->timeSeriesList(TimeSeriesData::tsOutput).size() +
                            m_dataManager->timeSeriesList(TimeSeriesData::tsIntermediate).size();
        if (derived > 0) {
            const auto answer = frontdialogs::question(
                this, tr("Files Browser"),
                tr("You are about to unload input data. This action will also remove all intermediate and output "
                   "channels.\n\nWould you like to continue?"),
                QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes) return;
            m_dataManager->removeTimeSeriesByType(TimeSeriesData::tsOutput | TimeSeriesData::tsIntermediate);
        }
        for (const QString& name : names) m_dataManager->unloadFileData(name);
        return;
    }
    QStringList names;
    for (const QModelIndex& row : m_logsView->selectionModel()->selectedRows()) {
        const auto file = row.data(Qt::UserRole).value<QSharedPointer<ImportedLaserLogFile>>();
        if (file) names << file->fileName();
    }
    for (const QString& name : names) m_dataManager->unloadLaserLogFile(name);
}

void FilesBrowser::zoom()
{
    browserparts::zoomToChosenRows(m_dataManager, focusedTable(), QString::fromLatin1(kTableDateFormat));
}

void FilesBrowser::syncLog()
{
    QStringList names;
    for (const QModelIndex& row : m_logsView->selectionModel()->selectedRows()) {
        const auto file = row.data(Qt::UserRole).value<QSharedPointer<ImportedLaserLogFile>>();
        if (file) names << file->fileName();
    }
    // A press with nothing to synchronise says what it needs instead of doing nothing.
    if (names.isEmpty()) {
        const bool anyLog = m_logsView->model() && m_logsView->model()->rowCount() > 0;
        frontdialogs::information(this, tr("Sync"),
                                  anyLog ? tr("Select the laser log to synchronise in the table of log files, then "
                                              "press Sync.")
                                         : tr("There is no laser log to synchronise: import one with Import log "
                                              "first."));
        return;
    }
    for (const QString& name : names)
        CUI().syncLogFile(name);
}

void FilesBrowser::toggleDataColumn()
{
    applyColumns(m_dataColumnsMenu, m_filesView);
}

void FilesBrowser::toggleLogColumn()
{
    applyColumns(m_logColumnsMenu, m_logsView);
}

void FilesBrowser::showDataColumnMenu(QPoint p)
{
    m_dataColumnsMenu->popup(m_filesView->mapToGlobal(p));
}

void FilesBrowser::showLogColumnMenu(QPoint p)
{
    m_logColumnsMenu->popup(m_logsView->mapToGlobal(p));
}

void FilesBrowser::searchTextChanged(QString searchText)
{
    browserparts::applySearch({m_dataProxy, m_logProxy}, searchText, m_regexButton->isChecked());
}

void FilesBrowser::regexChanged(bool useRegex)
{
    Q_UNUSED(useRegex)
    searchTextChanged(m_filterLineEdit->text());
}

QStringList FilesBrowser::contextEntries(const QSharedPointer<ImportedMassSpecFile>& file)
{
    QStringList entries;
    if (!file) return entries;
    const QString machine = file->machineName();
    if (machine.contains(QLatin1String("tof"), Qt::CaseInsensitive) ||
        machine.contains(QLatin1String("vitesse"), Qt::CaseInsensitive))
        entries << QStringLiteral("Import more channels");
    if (file->property(QStringLiteral("LIBSFile")).isValid()) entries << QStringLiteral("Update LIBS file path(s)");
    return entries;
}

void FilesBrowser::showFileContextMenu(const QPoint& p)
{
    const QModelIndex index = m_filesView->indexAt(p);
    if (!index.isValid()) return;
    const auto file = m_dataProxy->index(index.row(), 0).data(Qt::UserRole).value<QSharedPointer<ImportedMassSpecFile>>();
    if (!file) return;
    const QStringList entries = contextEntries(file);
    if (entries.isEmpty()) return;
    QMenu menu(m_filesView);
    menu.setObjectName(QStringLiteral("fileContextMenu"));
    for (const QString& entry : entries) {
        QAction* action = menu.addAction(entry);
        if (entry == QLatin1String("Import more channels"))
            connect(action, &QAction::triggered, this, [this, file] { importMoreChannels(file); });
        else
            connect(action, &QAction::triggered, this, [this, file] { relocateLibsFiles(file); });
    }
    menu.exec(m_filesView->viewport()->mapToGlobal(p));
}

void FilesBrowser::importMoreChannels(QSharedPointer<ImportedMassSpecFile> file)
{
    try {
        TOFImportMoreDialog dialog(file);
        if (dialog.exec() != QDialog::Accepted) return;
        DataManager* data = Session().data();
        if (!data) return;
        importfinish::finish(*data);
        emit data->dataChanged();
    } catch (const std::exception& e) {
        qDebug() << "Exception caught: " << e.what();
    }
}

QString FilesBrowser::libsBase(const QString& entry)
{
    static const QRegularExpression device(QStringLiteral("\\/Avantes$|\\/Iccd$"));
    QString base = entry;
    base.remove(device);
    return base;
}

QString FilesBrowser::relocatedLibsNames(const QString& names, const QMap<QString, QString>& newPaths)
{
    QStringList out;
    for (const QString& entry : names.split(QLatin1Char(';'))) {
        if (entry.isEmpty()) continue;
        const QString base = libsBase(entry);
        const QString device = entry.mid(base.size());
        out << newPaths.value(base, base) + device;
    }
    return out.join(QLatin1Char(';'));
}

QString FilesBrowser::chooseLibsFile(const QString& missing)
{
    frontdialogs::information(this, QStringLiteral("LIBS"),
                             tr("The file below could not be found. Please select it in the following file "
                                "chooser.\n\n%1")
                                 .arg(missing));
    return frontdialogs::getOpenFileName(this, tr("Select a LIBS h5 file"), QDir::homePath(),
                                        QStringLiteral("LIBS (*.h5);;All files (*.*);;"));
}

void FilesBrowser::relocateLibsFiles(QSharedPointer<ImportedMassSpecFile> file)
{
    if (!file) return;
    bool changed = false;
    const QString path = file->property(QStringLiteral("LIBSFile")).toString();
    if (!path.isEmpty() && !QFileInfo::exists(path)) {
        const QString chosen = chooseLibsFile(path);
        if (chosen.isEmpty()) return;
        file->setProperty(QStringLiteral("LIBSFile"), chosen);
        changed = true;
    }
    const QString names = file->property(QStringLiteral("LIBSFileNames")).toString();
    QMap<QString, QString> newPaths;
    QSet<QString> handled;
    for (const QString& entry : names.split(QLatin1Char(';'))) {
        // Empty parts (a trailing ";", or ";;") name no file; they are dropped.
        if (entry.isEmpty()) continue;
        const QString base = libsBase(entry);
        if (handled.contains(base)) continue;
        handled.insert(base);
        if (QFileInfo::exists(base)) {
            newPaths.insert(base, base);
            continue;
        }
        const QString chosen = chooseLibsFile(base);
        if (chosen.isEmpty()) return;
        newPaths.insert(base, chosen);
        changed = true;
    }
    if (changed) {
        file->setProperty(QStringLiteral("LIBSFileNames"), relocatedLibsNames(names, newPaths));
        return;
    }
    frontdialogs::information(this, QStringLiteral("LIBS"),
                             tr("The associated data files were all found. Nothing needs updating."));
}
