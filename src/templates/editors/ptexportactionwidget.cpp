#include "ptexportactionwidget.h"

#include "../pteditor.h"
#include "../ptaction.h"
#include "../ptprompts.h"
#include "ptcodeeditor.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "delegates/itemdelegates.h"
#include "editors/pythonedit.h"
#include "exporter/exportconfig.h"
#include "log/log.h"
#include "models/exportfavoritesmodel.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"
#include "widgets/desktopservices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char* kContext = "PTExportActionWidget";
QString tr2(const char* t)
{
    return QCoreApplication::translate(kContext, t);
}
QLabel* boldText(QWidget* parent, const char* text)
{
    return PTEditorWidget::boldLabel(parent, nullptr, text, kContext);
}
QLineEdit* lineEdit(QWidget* parent, const char* name, bool sized)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (sized) e->setMinimumSize(340, 22);
    return e;
}
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    return b;
}
QString favoriteName(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<ExportConfig>()) return v.value<ExportConfig>().name;
    return v.toMap().value("name").toString();
}

// The report check boxes by key, with their object names and texts.
struct BoxSpec
{
    const char* key;
    const char* name;
    const char* text;
};
const BoxSpec kBoxes[] = {
    {"stats", "statsCheckBox", "Stats"},
    {"timeseries", "timeSeriesCheckBox", "Time series"},
    {"excel", "excelCheckBox", "Excel"},
    {"csv", "csvCheckBox", "CSV"},
    {"mean", "meanCheckBox", "Mean"},
    {"median", "medianCheckBox", "Median"},
    {"points", "pointsCheckBox", "Number of points"},
    {"outliers", "outliersCheckBox", "Number of outliers"},
    {"sd", "standardDeviationCheckBox", "2 Standard Deviation"},
    {"se", "standardErrorCheckBox", "2 Standard Error"},
    {"basic2SE", "basic2SECheckBox", "Basic"},
    {"prop2SE", "prop2SECheckBox", "Propagated"},
    {"rmInc2SE", "rmInc2SECheckBox", "Including the reference material"},
    {"longerich", "longerichCheckBox", "Longerich et al. (1997)"},
    {"howell", "howellCheckBox", "Howell et al. (2013)"},
    {"pettke", "pettkeCheckBox", "Pettke et al. (2014)"},
    {"maskLODs", "maskLODsCheckBox", "Report results below LOD as:"},
    {"groupstats", "groupStatsCheckBox", "Include group summary stats"},
    {"rmvalues", "rmValuesCheckBox", "Include RM values for RM groups"},
    {"reportRMVals", "listRMValuesCheckBox", "List RM values with export"},
    {"qaqc", "qaqcCheckBox", "Include QAQC results"},
    {"log", "logCheckBox", "Include messages log"},
    {"startTime", "startTimeCheckBox", "Selection start time"},
    {"endTime", "endTimeCheckBox", "end time"},
    {"duration", "durationCheckBox", "duration"},
    {"comment", "commentCheckBox", "comment"},
    {"spotxy", "xyCheckBox", "Spot x,y"},
};
} // namespace

PTExportActionWidget::PTExportActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTExportActionWidget"));
    resize(744, 774);
    auto* top = new QVBoxLayout(this);
    auto* methodRow = new QFormLayout;
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("methodComboBox"));
    addStoredItems(m_method, layoutItems(PTAction::Export, "method"), kContext);
    methodRow->addRow(boldText(this, "Method:"), m_method);
    top->addLayout(methodRow);
    top->addWidget(headingRule(this, nullptr));
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    top->addWidget(m_stack, 1);

    // Favourites.
    auto* favouritesPage = new QWidget(m_stack);
    favouritesPage->setObjectName(QStringLiteral("favouritesPage"));
    auto* favLayout = new QVBoxLayout(favouritesPage);
    auto* favRow = new QHBoxLayout;
    m_favorites = new QListView(favouritesPage);
    m_favorites->setObjectName(QStringLiteral("favoritesView"));
    m_favorites->setMinimumSize(500, 400);
    m_favorites->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    favRow->addStretch(1);
    favRow->addWidget(m_favorites, 8);
    favRow->addStretch(1);
    favLayout->addLayout(favRow);
    favLayout->addStretch();
    m_stack->addWidget(favouritesPage);

    // Export to file.
    for (const BoxSpec& b : kBoxes) {
        auto* box = new QCheckBox(tr2(b.text));
        box->setObjectName(QString::fromLatin1(b.name));
        m_boxes.insert(QString::fromLatin1(b.key), box);
    }
    auto* filePage = new QWidget(m_stack);
    filePage->setObjectName(QStringLiteral("exportToFilePage"));
    auto* fileForm = new QFormLayout(filePage);
    fileForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    fileForm->setHorizontalSpacing(12);
    fileForm->setVerticalSpacing(12);
    fileForm->setContentsMargins(12, 12, 12, 12);
    auto row = [](std::initializer_list<QWidget*> widgets) {
        auto* l = new QHBoxLayout;
        for (QWidget* w : widgets) l->addWidget(w);
        return l;
    };
    m_exportPath = lineEdit(filePage, "exportPathLineEdit", true);
    auto* exportPathButton = toolButton(filePage, "exportPathToolButton", QStringLiteral("..."));
    exportPathButton->setMinimumHeight(22);
    fileForm->addRow(boldText(filePage, "Export file path:"), row({m_exportPath, exportPathButton}));
    fileForm->addRow(boldText(filePage, "Export type:"), row({m_boxes["stats"], m_boxes["timeseries"]}));
    fileForm->addRow(boldText(filePage, "Format:"), row({m_boxes["excel"], m_boxes["csv"]}));
    m_groups = lineEdit(filePage, "groupsLineEdit", true);
    m_groupsButton = toolButton(filePage, "groupsToolButton", QString());
    fileForm->addRow(boldText(filePage, "Selection groups:"), row({m_groups, m_groupsButton}));
    m_channels = lineEdit(filePage, "channelsLineEdit", true);
    m_channelsButton = toolButton(filePage, "channelsToolButton", QString());
    fileForm->addRow(boldText(filePage, "Channels:"), row({m_channels, m_channelsButton}));
    for (QToolButton* b : {m_groupsButton, m_channelsButton}) {
        b->setPopupMode(QToolButton::InstantPopup);
        b->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image:none;}"));
    }
    auto* reportFrame = new QFrame(filePage);
    reportFrame->setFrameShape(QFrame::NoFrame);
    auto* reportFrameLayout = new QVBoxLayout(reportFrame);
    reportFrameLayout->setContentsMargins(0, 0, 0, 0);
    auto* report = new QGroupBox(reportFrame);
    report->setObjectName(QStringLiteral("reportOptionsGroupBox"));
    reportFrameLayout->addWidget(report);
    auto* grid = new QGridLayout(report);
    grid->addWidget(m_boxes["mean"], 0, 0);
    grid->addWidget(new QLabel(tr2("Limits of detection:"), report), 0, 1);
    grid->addWidget(m_boxes["median"], 1, 0);
    const char* lods[] = {"longerich", "howell", "pettke"};
    for (int i = 0; i < 3; ++i) {
        auto* indented = new QHBoxLayout;
        indented->addSpacing(20);
        indented->addWidget(m_boxes[lods[i]]);
        grid->addLayout(indented, i + 1, 1);
    }
    grid->addWidget(m_boxes["sd"], 2, 0);
    grid->addWidget(m_boxes["se"], 3, 0);
    auto* seRow = new QHBoxLayout;
    seRow->addSpacing(20);
    for (const char* k : {"basic2SE", "prop2SE", "rmInc2SE"}) seRow->addWidget(m_boxes[k]);
    grid->addLayout(seRow, 4, 0);
    auto* timesRow = new QHBoxLayout;
    for (const char* k : {"startTime", "endTime", "duration", "comment"}) timesRow->addWidget(m_boxes[k]);
    timesRow->addStretch();
    grid->addLayout(timesRow, 5, 0, 1, 2);
    grid->addWidget(m_boxes["points"], 6, 0);
    grid->addWidget(m_boxes["outliers"], 7, 0);
    grid->addWidget(m_boxes["spotxy"], 8, 0);
    m_maskLOD = lineEdit(report, "maskLODLineEdit", false);
    m_maskLOD->setAlignment(Qt::AlignCenter);
    m_maskLOD->setText(QStringLiteral("BelowLOD"));
    auto* maskRow = new QHBoxLayout;
    maskRow->addWidget(m_boxes["maskLODs"]);
    maskRow->addWidget(m_maskLOD);
    grid->addLayout(maskRow, 9, 0, 1, 2);
    grid->setRowMinimumHeight(10, 8);
    int r = 11;
    for (const char* k : {"groupstats", "rmvalues", "reportRMVals", "qaqc", "log"}) grid->addWidget(m_boxes[k], r++, 0);
    fileForm->addRow(boldText(filePage, "Report:"), reportFrame);
    m_sort = new QComboBox(filePage);
    m_sort->setObjectName(QStringLiteral("sortByComboBox"));
    addStoredItems(m_sort, layoutItems(PTAction::Export, "sorting"), kContext);
    fileForm->addRow(new QLabel(tr2("Sort"), filePage), m_sort);
    m_boxes["median"]->setToolTip(tr2("Include a median value for each selection/channel, using 3 MAD outlier rejection"));
    const QString lodTip = tr2("NOTE: to replace values below LOD, please make sure that you select an LOD type above");
    m_boxes["maskLODs"]->setToolTip(lodTip);
    m_maskLOD->setToolTip(lodTip);
    m_boxes["rmvalues"]->setToolTip(
        tr2("<p>Include the accepted values for the reference material below the group mean of each ref mat group</p>"));
    m_boxes["spotxy"]->setToolTip(tr2("Include the x,y position(s) recorded in laser log files for each selection"));
    m_boxes["groupstats"]->setToolTip(tr2("Add a line at the end of each group's results showing the group's mean value "
                                          "(without outlier rejection) and uncertainty"));
    m_boxes["reportRMVals"]->setToolTip(
        tr2("<p>Includes a list of all reference material values as they were at the time of export. In workbook "
            "exports they are a separate page of the workbook. In delimited-text exports they follow the main list of "
            "results as a list of accepted values.</p>"));
    m_stack->addWidget(filePage);

    // Script.
    auto* scriptPage = new QWidget(m_stack);
    scriptPage->setObjectName(QStringLiteral("scriptPage"));
    auto* scriptLayout = new QVBoxLayout(scriptPage);
    auto* scriptForm = new QFormLayout;
    m_source = new QComboBox(scriptPage);
    m_source->setObjectName(QStringLiteral("sourceComboBox"));
    addStoredItems(m_source, layoutItems(PTAction::Export, "pythonSource"), kContext);
    scriptForm->addRow(new QLabel(tr2("Source:"), scriptPage), m_source);
    m_scriptFileLabel = new QLabel(tr2("File: "), scriptPage);
    m_scriptFileLabel->setObjectName(QStringLiteral("scriptFileLabel"));
    m_scriptFile = lineEdit(scriptPage, "scriptFileLineEdit", false);
    m_scriptFile->setMinimumWidth(250);
    m_scriptFileButton = toolButton(scriptPage, "scriptFileButton", QStringLiteral("..."));
    m_openScriptButton = toolButton(scriptPage, "openScriptButton", tr2("Open externally"));
    m_openScriptButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    scriptForm->addRow(m_scriptFileLabel, row({m_scriptFile, m_scriptFileButton, m_openScriptButton}));
    scriptLayout->addLayout(scriptForm);
    m_code = new PythonEdit(scriptPage);
    m_code->setObjectName(QStringLiteral("scriptTextEdit"));
    scriptLayout->addWidget(m_code, 1);
    m_stack->addWidget(scriptPage);

    auto* onlinePage = new QWidget(m_stack);
    onlinePage->setObjectName(QStringLiteral("ostrelOnlinePage"));
    auto* onlineLayout = new QVBoxLayout(onlinePage);
    onlineLayout->addWidget(new QLabel(tr2("Coming soon..."), onlinePage), 0, Qt::AlignCenter);
    m_stack->addWidget(onlinePage);

    m_groupsButton->setIcon(CUI().icon(0xF107, QVariantMap()));
    m_channelsButton->setIcon(CUI().icon(0xF107, QVariantMap()));
    attachPythonTools(m_code);
    connect(m_method, &QComboBox::currentTextChanged, this, [this] {
        m_stack->setCurrentIndex(m_method->currentIndex());
        emitSettings();
    });
    m_favoritesModel = new ExportFavoritesModel(this);
    m_favorites->setModel(m_favoritesModel);
    m_favorites->setItemDelegate(new ExportFavoriteDelegate(m_favorites, false));
    m_stack->setCurrentIndex(0);
    updateGroupsMenu();
    updateChannelsMenu();

    connect(m_favorites->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // A choice in the list replaces a kept favourite that matched none.
        if (!m_filling) m_keptFavorite = QVariant();
        emitSettings();
    });
    for (QLineEdit* e : {m_exportPath, m_groups, m_channels, m_maskLOD})
        connect(e, &QLineEdit::textChanged, this, &PTExportActionWidget::emitSettings);
    for (QCheckBox* b : qAsConst(m_boxes)) connect(b, &QCheckBox::toggled, this, &PTExportActionWidget::emitSettings);
    connect(m_sort, &QComboBox::currentTextChanged, this, &PTExportActionWidget::emitSettings);
    connect(m_source, &QComboBox::currentTextChanged, this, &PTExportActionWidget::emitSettings);
    connect(m_scriptFile, &QLineEdit::textEdited, this, &PTExportActionWidget::emitSettings);
    connect(m_code, &QPlainTextEdit::textChanged, this, &PTExportActionWidget::emitSettings);

    updateFromSettings(settings);

    connect(exportPathButton, &QToolButton::clicked, this, [this] {
        PTFileRequest r;
        r.kind = PTFileRequest::SaveFile;
        r.caption = QStringLiteral("Select an export location");
        r.folder = QSettings().value("lastExportPath", QDir::home().absolutePath()).toString();
        const QString chosen = PTPrompts::ask(r).value(0);
        if (!chosen.isEmpty()) m_exportPath->setText(chosen);
    });
    connect(m_scriptFileButton, &QToolButton::clicked, this, [this] {
        PTFileRequest r;
        r.kind = PTFileRequest::OpenFile;
        r.caption = QStringLiteral("Python script");
        r.folder = QDir::homePath();
        r.filter = QStringLiteral("*.py");
        const QString chosen = PTPrompts::ask(r).value(0);
        if (chosen.isEmpty()) return;
        m_scriptFile->setText(chosen);
        emitSettings();
    });
    connect(m_openScriptButton, &QToolButton::clicked, this, [this] {
        if (!m_scriptFile->text().isEmpty()) desktop::showUrl(QUrl::fromLocalFile(m_scriptFile->text()), this);
    });
    m_openScriptButton->setIcon(CUI().icon(0xF08E, QVariantMap()));
}

QStringList PTExportActionWidget::reportedKeys() const
{
    return {"method",    "favorite",  "favoriteConfig", "exportpath",   "stats",      "timeseries", "excel",
            "csv",       "groups",    "channels",       "mean",         "median",     "points",     "outliers",
            "sd",        "se",        "basic2SE",       "prop2SE",      "rmInc2SE",   "longerich",  "howell",
            "pettke",    "maskLODs",  "maskLODString",  "groupstats",   "rmvalues",   "reportRMVals", "qaqc",
            "log",       "startTime", "endTime",        "duration",     "comment",    "spotxy",     "sorting",
            "pythonSource", "pythonFile", "pythonCode"};
}

void PTExportActionWidget::emitSettings()
{
    // The list's stand-in row of an empty list is no favourite.
    QModelIndex current = m_favorites->currentIndex();
    if (current.isValid() && current.data(Qt::DisplayRole).userType() != qMetaTypeId<ExportConfig>()) current = QModelIndex();
    emit settingChanged("method", storedText(m_method));
    if (m_keptFavorite.isValid()) {
        emit settingChanged("favorite", -1);
        emit settingChanged("favoriteConfig", m_keptFavorite);
    } else {
        emit settingChanged("favorite", current.isValid() ? current.row() : -1);
        emit settingChanged("favoriteConfig", current.isValid() ? current.data(Qt::DisplayRole) : QVariant());
    }
    emit settingChanged("exportpath", m_exportPath->text());
    for (const char* k : {"stats", "timeseries", "excel", "csv"}) emit settingChanged(k, m_boxes[k]->isChecked());
    emit settingChanged("groups", m_groups->text());
    emit settingChanged("channels", m_channels->text());
    for (const char* k : {"mean", "median", "points", "outliers", "sd", "se", "basic2SE", "prop2SE", "rmInc2SE",
                          "longerich", "howell", "pettke", "maskLODs"})
        emit settingChanged(k, m_boxes[k]->isChecked());
    emit settingChanged("maskLODString", m_maskLOD->text());
    for (const char* k : {"groupstats", "rmvalues", "reportRMVals", "qaqc", "log", "startTime", "endTime", "duration",
                          "comment", "spotxy"})
        emit settingChanged(k, m_boxes[k]->isChecked());
    emit settingChanged("sorting", storedText(m_sort));
    emit settingChanged("pythonSource", storedText(m_source));
    emit settingChanged("pythonFile", m_scriptFile->text());
    emit settingChanged("pythonCode", m_code->toPlainText());
    const bool file = m_source->currentIndex() == 0;
    m_code->setVisible(!file);
    for (QWidget* w : std::initializer_list<QWidget*>{m_scriptFileButton, m_scriptFile, m_openScriptButton, m_scriptFileLabel})
        w->setVisible(file);
}

void PTExportActionWidget::selectFavorite(const QVariant& stored, int row)
{
    m_filling = true;
    m_keptFavorite = QVariant();
    const QString name = favoriteName(stored);
    int match = -1;
    if (!name.isEmpty()) {
        // The stored configuration names its favourite; rows move when favourites are added or removed.
        for (int i = 0; i < m_favoritesModel->rowCount(); ++i)
            if (favoriteName(m_favoritesModel->index(i, 0).data(Qt::DisplayRole)) == name) match = i;
        if (match < 0) {
            m_keptFavorite = stored;
            OvLog().warning(QStringLiteral("The export favourite \"%1\" of a template step is not among the saved "
                                           "favourites; the step keeps its stored configuration.")
                                .arg(name));
        }
    } else if (row >= 0 && row < m_favoritesModel->rowCount()
               && m_favoritesModel->index(row, 0).data(Qt::DisplayRole).userType() == qMetaTypeId<ExportConfig>()) {
        match = row;
    }
    m_favorites->selectionModel()->clearSelection();
    if (match >= 0)
        m_favorites->setCurrentIndex(m_favoritesModel->index(match, 0));
    else
        m_favorites->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    m_filling = false;
}

void PTExportActionWidget::updateFromSettings(QVariantMap settings)
{
    selectStored(m_method, settings.value("method").toString());
    selectFavorite(settings.value("favoriteConfig"), settings.contains("favorite") ? settings.value("favorite").toInt() : 0);
    m_exportPath->setText(settings.value("exportpath").toString());
    for (const char* k : {"stats", "timeseries", "excel", "csv"}) m_boxes[k]->setChecked(PTEditors::yesNo(settings.value(k)));
    m_groups->setText(settings.value("groups").toString());
    m_channels->setText(settings.value("channels").toString());
    for (const char* k : {"mean", "median", "points", "outliers", "sd", "se", "basic2SE", "prop2SE", "rmInc2SE",
                          "longerich", "howell", "pettke", "maskLODs"})
        m_boxes[k]->setChecked(PTEditors::yesNo(settings.value(k)));
    m_maskLOD->setText(settings.value("maskLODString").toString());
    for (const char* k : {"groupstats", "rmvalues", "reportRMVals", "qaqc", "log", "startTime", "endTime", "duration",
                          "comment", "spotxy"})
        m_boxes[k]->setChecked(PTEditors::yesNo(settings.value(k)));
    selectStored(m_sort, settings.value("sorting").toString());
    selectStored(m_source, settings.value("pythonSource").toString());
    m_scriptFile->setText(settings.value("pythonFile").toString());
    showCode(m_code, settings.value("pythonCode").toString());
}

void PTExportActionWidget::updateGroupsMenu()
{
    auto* menu = new QMenu(this);
    QStringList names{"All", "Samples", "Reference Materials", "Baselines"};
    auto add = [this, menu](const QString& name) {
        QAction* a = menu->addAction(name);
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, &PTExportActionWidget::groupToggled);
    };
    for (const QString& n : names) add(n);
    menu->addSeparator();
    for (const auto& g : Session().data()->selectionGroups())
        if (g) add(g->name());
    QMenu* old = m_groupsButton->menu();
    m_groupsButton->setMenu(menu);
    if (old) old->deleteLater();
}

void PTExportActionWidget::updateChannelsMenu()
{
    auto* menu = new QMenu(this);
    for (const char* n : {"All", "Inputs", "Intermediates", "Outputs"}) {
        QAction* a = menu->addAction(QString::fromLatin1(n));
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, &PTExportActionWidget::channelToggled);
    }
    QMenu* old = m_channelsButton->menu();
    m_channelsButton->setMenu(menu);
    if (old) old->deleteLater();
}

void PTExportActionWidget::toggleEntry(QLineEdit* edit, bool checked)
{
    auto* entry = qobject_cast<QAction*>(sender());
    if (!entry) return;
    const QString name = entry->text();
    QStringList parts = edit->text().split(';');
    // The text ends with ";", so the last part is empty: whole entries are the parts before it.
    const bool trailing = !parts.isEmpty() && parts.last().isEmpty();
    if (trailing) parts.removeLast();
    parts.removeAll(name);
    QString text;
    for (const QString& p : parts) text += p + QLatin1Char(';');
    if (!trailing && !parts.isEmpty()) text.chop(1);
    if (checked) {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char(';'))) text += QLatin1Char(';');
        text += name + QLatin1Char(';');
    }
    edit->setText(text);
}

void PTExportActionWidget::groupToggled(bool checked)
{
    toggleEntry(m_groups, checked);
}

void PTExportActionWidget::channelToggled(bool checked)
{
    toggleEntry(m_channels, checked);
}
