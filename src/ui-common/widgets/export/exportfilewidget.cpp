/*
 * Shows the form that decides what an export contains, and converts its state to an ExportConfig
 * and back. The kBoxes table drives this: its rows create the check boxes, caption them, and name
 * the options that are stored and restored. configForFile() gathers the form into m_config for the
 * export and favourite signals, while setupFromConfig() fills the form from a given configuration.
 * The groups and channels line edits hold the actual choice as text with semicolons; the menus
 * beside them are rebuilt from that text and write their toggles back into it. The widgets must
 * exist before followDataManager() runs, since it reads those line edits.
 */
#include "widgets/export/exportfilewidget.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "delegates/itemdelegates.h"
#include "datamanager/datamanager.h"
#include "ostrellogging.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One check box of the tab: its option key, object name, caption and tooltip (untranslated).
struct BoxEntry
{
    // Serves both as the key of the box in m_boxes and as the option name in a stored
    // configuration. Renaming one makes configurations saved under the old name read as unchecked.
    const char* key;
    const char* objectName;
    const char* caption;
    // May be null, in which case retranslate() sets an empty tooltip.
    const char* toolTip;
};

// In the order of the options table; the captions of the three detection-limit methods are their
// short citations.
const BoxEntry kBoxes[] = {
    {"stats", "statsCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Stats"),
     QT_TRANSLATE_NOOP("ExportFileWidget", "Export mean/median etc results for each selection")},
    {"timeseries", "timeSeriesCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Time series"),
     QT_TRANSLATE_NOOP("ExportFileWidget",
                       "Export the individual results for each channel within the time period of each selection")},
    {"excel", "excelCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Excel"),
     QT_TRANSLATE_NOOP("ExportFileWidget", "Export as an xlsx file, with multiple datasheets")},
    {"csv", "csvCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "CSV"),
     QT_TRANSLATE_NOOP("ExportFileWidget", "Export as a csv file, with all data within a single file, except for "
                                           "time series, which are saved as one file per selection")},
    {"mean", "meanCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Mean"), nullptr},
    {"median", "medianCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Median"),
     QT_TRANSLATE_NOOP("ExportFileWidget",
                       "Include a median value for each selection/channel, using 3 MAD outlier rejection")},
    {"points", "pointsCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Number of points"), nullptr},
    {"se", "standardErrorCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "2 Standard Error"), nullptr},
    {"sd", "standardDeviationCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "2 Standard Deviation"), nullptr},
    {"basic2SE", "basic2SECheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Basic"), nullptr},
    {"prop2SE", "prop2SECheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Propagated"), nullptr},
    {"rmInc2SE", "rmInc2SECheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Including the reference material"),
     QT_TRANSLATE_NOOP("ExportFileWidget", "<p>The 2SE with the uncertainty of the reference material's accepted "
                                           "values added.</p>")},
    {"seFallback", "seFallbackCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Fallback to basic"),
     QT_TRANSLATE_NOOP("ExportFileWidget", "<p>If propagated is selected but unavailable for a channel, the basic "
                                           "2SE will be reported instead.</p>")},
    {"outliers", "outliersCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Number of outliers"), nullptr},
    {"longerich", "longerichCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Longerich et al. (1996)"),
     QT_TRANSLATE_NOOP("ExportFileWidget",
                       "<p style=\"width:500px\">Longerich, H. P., Jackson, S. E. and Günther, D. (1996): "
                       "Inter-laboratory note. Laser ablation inductively coupled plasma mass spectrometric "
                       "transient signal data acquisition and analyte concentration calculation. Journal of "
                       "Analytical Atomic Spectrometry 11, 899-904.</p>")},
    {"howell", "howellCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Howell et al. (2013)"),
     QT_TRANSLATE_NOOP("ExportFileWidget",
                       "<p style=\"width:500px\">Howell, D., Griffin, W. L., Pearson, N. J., Powell, W., Wieland, "
                       "P. and O'Reilly, S. Y. (2013): Trace element partitioning in mixed-habit diamonds. "
                       "Chemical Geology 355, 134-143.</p>")},
    {"pettke", "pettkeCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Pettke et al. (2012)"),
     QT_TRANSLATE_NOOP("ExportFileWidget",
                       "<p style=\"width:500px\">Pettke, T., Oberli, F., Audétat, A., Guillong, M., Simon, A. C., "
                       "Hanley, J. J. and Klemm, L. M. (2012): Recent developments in element concentration and "
                       "isotope ratio analysis of individual fluid inclusions by laser ablation single and "
                       "multiple collector ICP-MS. Ore Geology Reviews 44, 10-38.</p>")},
    {"maskLODs", "maskLODsCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Report results below LOD as:"),
     QT_TRANSLATE_NOOP("ExportFileWidget",
                       "NOTE: to replace values below LOD, please make sure that you select an LOD type above")},
    {"groupstats", "groupStatsCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Include group summary stats"),
     QT_TRANSLATE_NOOP("ExportFileWidget", "Add a line at the end of each group's results showing the group's mean "
                                           "value (without outlier rejection) and uncertainty")},
    {"excludeCompSels", "excludeCompSelsCheckBox",
     QT_TRANSLATE_NOOP("ExportFileWidget", "Exclude selections that make up linked selections"), nullptr},
    {"rmvalues", "rmValuesCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Include RM values for RM groups"),
     QT_TRANSLATE_NOOP("ExportFileWidget", "<p>Include the accepted values for the reference material below the "
                                           "group mean of each ref mat group</p>")},
    {"reportRMVals", "listRMValuesCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "List RM values with export"),
     QT_TRANSLATE_NOOP("ExportFileWidget",
                       "<p>Include a list of all reference materials values at export time. For Excel format "
                       "exports, this will be a separate datasheet. For csv file exports, this will be a list of "
                       "accepted values after the main list of results</p>")},
    {"qaqc", "qaqcCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Include QAQC results"), nullptr},
    {"log", "logCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Include messages log"), nullptr},
    {"startTime", "startTimeCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Selection start time"), nullptr},
    {"endTime", "endTimeCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "end time"), nullptr},
    {"duration", "durationCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "duration"), nullptr},
    {"comment", "commentCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "comment"), nullptr},
    {"spotxy", "xyCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Spot x,y"),
     QT_TRANSLATE_NOOP("ExportFileWidget",
                       "Include the x,y position(s) recorded in laser log files for each selection")},
    {"spotz", "zCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "z"), nullptr},
    {"spotxyz_cols", "xyzSepColsCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "separate columns"), nullptr},
    {"spotsize", "spotSizeCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Spot Size"), nullptr},
    {"groupColumns", "groupColumnsCheckBox",
     QT_TRANSLATE_NOOP("ExportFileWidget", "Group means, uncertainties and LODs"),
     QT_TRANSLATE_NOOP("ExportFileWidget", "<p>When checked, the data table will group all each of the column types "
                                           "together rather than mean/uncertainty/LOD.</p>")},
    {"sum", "sumCheckBox", QT_TRANSLATE_NOOP("ExportFileWidget", "Sum"), nullptr},
};

// The position in this array is the row in the sort box and the row in kSortTranslations, so the
// three must keep the same order and length. The English text itself is what a configuration
// stores.
const char* const kSortTexts[] = {
    QT_TRANSLATE_NOOP("ExportFileWidget", "by time"),
    QT_TRANSLATE_NOOP("ExportFileWidget", "by group then time"),
    QT_TRANSLATE_NOOP("ExportFileWidget", "by label then time"),
    QT_TRANSLATE_NOOP("ExportFileWidget", "by group then label then time"),
};

// The sort texts earlier versions stored in the interface language, entry by entry.
const char* const kSortTranslations[4][2] = {
    {"por hora", "時間"},
    {"por grupo y hora", "群组,時間"},
    {"por etiqueta y hora", "文件名,時間"},
    {"por grupo, etiqueta y hora", "群组,文件名,時間"},
};

// The boxes that refine "se"; setErrorTypesEnabled() switches them together.
const char* const kErrorTypeKeys[] = {"basic2SE", "prop2SE", "rmInc2SE", "seFallback"};

QLabel* rowLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    QFont f = label->font();
    f.setWeight(75);
    label->setFont(f);
    return label;
}

// The layout starts without a parent; the form or layout it is later added to takes ownership.
QHBoxLayout* row(const char* name, int spacing = 0)
{
    auto* layout = new QHBoxLayout;
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

ExportFileWidget::ExportFileWidget(QWidget* parent) : QWidget(parent)
{
    // Registering the type by name lets Qt copy an ExportConfig into queued signal deliveries.
    qRegisterMetaType<ExportConfig>("ExportConfig");
    // Must precede the rest of the constructor, which uses the boxes, buttons and line edits
    // created here.
    buildForm();
    // Row 1 is "by group then time", the default order until a configuration sets another.
    m_sortBox->setCurrentIndex(1);

    followDataManager();
    // A new or loaded session replaces the data manager: the menus follow the new one.
    connect(&Session(), &SessionManager::endSessionReset, this, &ExportFileWidget::followDataManager);

    m_favButton->setIcon(CUI().icon(0xF005));
    m_exportButton->setIcon(CUI().icon(0xF0C7));
    m_exportButton->setProperty("ostrel_type", QStringLiteral("BigButton"));
    m_groupsButton->setIcon(CUI().icon(0xF0CA));
    m_channelsButton->setIcon(CUI().icon(0xF0CA));

    connect(m_exportButton, &QPushButton::clicked, this, &ExportFileWidget::sendExportInfo);
    connect(m_favButton, &QPushButton::clicked, this, &ExportFileWidget::sendFavouriteInfo);
    // clicked() reports user clicks only, not setChecked(). Code that changes "se" itself
    // therefore has to call setErrorTypesEnabled() as well, as setupFromConfig() does.
    connect(box(QStringLiteral("se")), &QCheckBox::clicked, this, &ExportFileWidget::setErrorTypesEnabled);

    // A new check box starts unchecked, so "se" is off here and the boxes that depend on it start
    // disabled.
    setErrorTypesEnabled(false);
    box(QStringLiteral("reportRMVals"))->setChecked(true);
}

ExportFileWidget::~ExportFileWidget() = default;

// Moves the connections to the session's present data manager and rebuilds both menus from it. It
// runs once from the constructor and again after each session reset.
void ExportFileWidget::followDataManager()
{
    // Drops the connections from the previous manager to this widget. Without this, a manager that
    // stays the same over a reset would be connected twice and rebuild the menus twice per change.
    if (m_data) disconnect(m_data, nullptr, this, nullptr);
    m_data = Session().data();
    updateGroupsMenu();
    updateChannelsMenu();
    connect(m_data, &DataManager::selectionGroupsChanged, this, &ExportFileWidget::updateGroupsMenu);
    connect(m_data, &DataManager::dataChanged, this, &ExportFileWidget::updateChannelsMenu);
}

// Lists the options stored as true or false, in table order. Together with textKeys() it covers
// the keys that configForFile() writes.
QStringList ExportFileWidget::booleanKeys()
{
    QStringList keys;
    for (const BoxEntry& e : kBoxes) keys << QLatin1String(e.key);
    return keys;
}

// Lists the options stored as strings; configForFile() inserts these by hand, so a new text option
// has to be added in both places.
QStringList ExportFileWidget::textKeys()
{
    return {QStringLiteral("groups"), QStringLiteral("channels"), QStringLiteral("maskLODString"),
            QStringLiteral("sorting")};
}

// Returns the untranslated texts, the same ones the sort box keeps as item data.
QStringList ExportFileWidget::sortingTexts()
{
    QStringList texts;
    for (const char* t : kSortTexts) texts << QLatin1String(t);
    return texts;
}

// Finds the sort row for a stored text, whether it is English, in the current interface language,
// or one of the older translations. For example "by time" gives 0 and "por grupo y hora" gives 1.
// An unknown or empty text gives -1, which setupFromConfig() takes as "leave the box alone".
int ExportFileWidget::sortingIndex(const QString& text) const
{
    // The bound is the number of rows in both sort tables and has to grow with them.
    for (int i = 0; i < 4; ++i) {
        if (text == QLatin1String(kSortTexts[i]) || text == tr(kSortTexts[i]) ||
            text == QString::fromUtf8(kSortTranslations[i][0]) || text == QString::fromUtf8(kSortTranslations[i][1]))
            return i;
    }
    return -1;
}

// Creates the widgets and their layout without captions, then lets retranslate() fill in the
// texts. A language change can thus reuse the same texts without rebuilding the form.
void ExportFileWidget::buildForm()
{
    setObjectName(QStringLiteral("ExportFileWidget"));
    resize(961, 760);

    // The boxes come first because the layout helpers below fetch them by key through box(). A new
    // table row also needs a place in one of the layouts below.
    for (const BoxEntry& e : kBoxes) {
        auto* b = new QCheckBox(this);
        b->setObjectName(QLatin1String(e.objectName));
        m_boxes.insert(QLatin1String(e.key), b);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_6"));
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QVBoxLayout;
    inner->setObjectName(QStringLiteral("verticalLayout_5"));
    inner->setSpacing(0);
    outer->addLayout(inner);

    auto* buttons = row("horizontalLayout_3", 4);
    buttons->addStretch();
    m_favButton = new QPushButton(this);
    m_favButton->setObjectName(QStringLiteral("favButton"));
    m_exportButton = new QPushButton(this);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    buttons->addWidget(m_favButton);
    buttons->addWidget(m_exportButton);
    inner->addLayout(buttons);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setWidgetResizable(true);
    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it.
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto* contentLayout = new QVBoxLayout(contents);
    contentLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    contentLayout->setSpacing(0);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addSpacing(20);
    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(12);
    form->setContentsMargins(12, 12, 12, 12);
    contentLayout->addLayout(form);
    // Takes up the spare height, so the form stays at the top when the scroll area is taller than
    // its contents.
    contentLayout->addStretch();
    scroll->setWidget(contents);
    inner->addWidget(scroll);

    // The check boxes were made with the tab as parent; the layouts below give them their places.
    auto pair = [this](const char* name, const char* first, const char* second) {
        auto* l = row(name);
        l->addWidget(box(QLatin1String(first)));
        l->addSpacing(40);
        l->addWidget(box(QLatin1String(second)));
        return l;
    };
    // The order here fixes the index of each label: the rows below use 0 to 5, and retranslate()
    // gives label i the text at index i. For example, index 4 ("label_9") stands beside the report
    // options and reads "Report:".
    for (const char* name : {"label_5", "label_6", "label_7", "label_8", "label_9", "label_11"})
        m_rowLabels << rowLabel(contents, name);
    form->addRow(m_rowLabels.at(0), pair("exportTypeLayout", "stats", "timeseries"));
    form->addRow(m_rowLabels.at(1), pair("formatLayout", "excel", "csv"));

    // Builds a line edit with a menu button beside it. The two are returned through the reference
    // parameters, so the members are set by the time the row is added to the form.
    auto lineRow = [contents](const char* layoutName, const char* editName, const char* buttonName,
                              QLineEdit*& edit, QToolButton*& button) {
        auto* l = row(layoutName);
        edit = new QLineEdit(contents);
        edit->setObjectName(QLatin1String(editName));
        // Users can't type here. The text changes through the menu entries, "Clear all" or a
        // loaded configuration, which keeps it in the form that toggleEntry() splits and joins.
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setMinimumSize(380, 22);
        button = new QToolButton(contents);
        button->setObjectName(QLatin1String(buttonName));
        button->setMinimumHeight(22);
        // A plain click opens the menu at once, as the button has no action of its own.
        button->setPopupMode(QToolButton::InstantPopup);
        l->addWidget(edit);
        l->addWidget(button);
        return l;
    };
    form->addRow(m_rowLabels.at(2), lineRow("groupsLayout", "groupsLineEdit", "groupsToolButton", m_groupsEdit,
                                            m_groupsButton));
    form->addRow(m_rowLabels.at(3), lineRow("channelsLayout", "channelsLineEdit", "channelsToolButton",
                                            m_channelsEdit, m_channelsButton));

    auto* group = new QGroupBox(contents);
    group->setObjectName(QStringLiteral("reportOptionsGroupBox"));
    auto* grid = new QGridLayout(group);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto at = [this, grid](const char* key, int r, int c) { grid->addWidget(box(QLatin1String(key)), r, c); };
    // Sets a box 20 pixels in from its column, to show that it belongs under a heading. The
    // detection-limit boxes use it below m_lodLabel.
    auto indented = [this, grid](const char* key, int r, int c) {
        auto* l = new QHBoxLayout;
        l->addSpacing(20);
        l->addWidget(box(QLatin1String(key)));
        grid->addLayout(l, r, c);
    };
    // Grid rows need not be consecutive: 2, 5, 10, 12, 13, 16 and 18 stay empty. The order on
    // screen follows the row numbers, not the order of these calls.
    at("mean", 0, 0);
    m_lodLabel = new QLabel(group);
    m_lodLabel->setObjectName(QStringLiteral("lodLabel"));
    grid->addWidget(m_lodLabel, 0, 1);
    at("median", 1, 0);
    indented("longerich", 1, 1);
    at("sd", 3, 0);
    indented("howell", 3, 1);
    at("se", 4, 0);
    indented("pettke", 4, 1);
    auto* errorTypes = new QHBoxLayout;
    errorTypes->setObjectName(QStringLiteral("errorTypeLayout"));
    errorTypes->addSpacing(20);
    auto* errorColumn = new QVBoxLayout;
    auto* errorRow = new QHBoxLayout;
    for (const char* key : {"basic2SE", "prop2SE", "rmInc2SE"}) errorRow->addWidget(box(QLatin1String(key)));
    errorColumn->addLayout(errorRow);
    errorColumn->addWidget(box(QStringLiteral("seFallback")));
    errorTypes->addLayout(errorColumn);
    grid->addLayout(errorTypes, 6, 0);
    at("sum", 7, 0);
    // Puts several boxes side by side across both grid columns. The layout is returned so that a
    // caller can add to it, as the mask row does.
    auto spanRow = [this, grid](std::initializer_list<const char*> keys, int r) {
        auto* l = new QHBoxLayout;
        for (const char* key : keys) l->addWidget(box(QLatin1String(key)));
        l->addStretch();
        grid->addLayout(l, r, 0, 1, 2);
        return l;
    };
    spanRow({"startTime", "endTime", "duration", "comment"}, 8);
    at("excludeCompSels", 9, 0);
    spanRow({"points", "outliers"}, 11);
    at("spotsize", 14, 0);
    spanRow({"spotxy", "spotz", "spotxyz_cols"}, 15);
    QHBoxLayout* maskRow = spanRow({"maskLODs"}, 17);
    m_maskEdit = new QLineEdit(group);
    m_maskEdit->setObjectName(QStringLiteral("maskLODLineEdit"));
    m_maskEdit->setAlignment(Qt::AlignCenter);
    // The row already holds the check box at index 0 and a stretch at index 1. Inserting at 1 puts
    // the field right after its box; adding it at the end would push it behind the stretch.
    maskRow->insertWidget(1, m_maskEdit);
    at("groupstats", 19, 0);
    at("rmvalues", 20, 0);
    at("reportRMVals", 21, 0);
    at("qaqc", 22, 0);
    at("log", 23, 0);
    at("groupColumns", 24, 0);
    form->addRow(m_rowLabels.at(4), group);

    m_sortBox = new QComboBox(contents);
    m_sortBox->setObjectName(QStringLiteral("sortByComboBox"));
    // The visible text is left empty for retranslate(); the English text goes into the item data,
    // which doesn't change with the language.
    for (const char* t : kSortTexts) m_sortBox->addItem(QString(), QLatin1String(t));
    form->addRow(m_rowLabels.at(5), m_sortBox);

    // Has to come after all labels, edits and the sort box exist, because it sets texts on each of
    // them.
    retranslate();
    m_maskEdit->setText(tr("BelowLOD"));
}

// Sets captions, tooltips, placeholders and shortcuts for the current language. It leaves the
// check states, chosen names and sort row as they are, so it can run on a form in use.
void ExportFileWidget::retranslate()
{
    for (const BoxEntry& e : kBoxes) {
        QCheckBox* b = box(QLatin1String(e.key));
        b->setText(tr(e.caption));
        b->setToolTip(e.toolTip ? tr(e.toolTip) : QString());
    }
    // Ordered like m_rowLabels. The loop below runs over m_rowLabels, so this array needs at least
    // as many entries, or the loop would read past its end.
    const char* labels[] = {QT_TRANSLATE_NOOP("ExportFileWidget", "Export type:"),
                            QT_TRANSLATE_NOOP("ExportFileWidget", "Format:"),
                            QT_TRANSLATE_NOOP("ExportFileWidget", "Selection groups:"),
                            QT_TRANSLATE_NOOP("ExportFileWidget", "Channels:"),
                            QT_TRANSLATE_NOOP("ExportFileWidget", "Report:"),
                            QT_TRANSLATE_NOOP("ExportFileWidget", "Sort:")};
    for (int i = 0; i < m_rowLabels.size(); ++i) m_rowLabels.at(i)->setText(tr(labels[i]));
    m_lodLabel->setText(tr("Limits of detection:"));
    m_exportButton->setText(tr("Export"));
    // Must follow setText(), since setting a button's text replaces its shortcut with the one
    // marked in the text, or clears it if there is none.
    m_exportButton->setShortcut(QKeySequence(tr("Return")));
    m_favButton->setShortcut(QKeySequence(tr("F")));
    m_favButton->setToolTip(tr("Add to Export Favourites"));
    m_groupsEdit->setPlaceholderText(tr("Use the menu to the right to select some groups..."));
    m_channelsEdit->setPlaceholderText(tr("Use the menu to the right to select some channels..."));
    m_groupsEdit->setToolTip(tr("Selection groups to export. Group names must be separated by semicolons"));
    m_channelsEdit->setToolTip(tr("Channels to be exported. Channel names should be separated by semicolons"));
    m_maskEdit->setToolTip(
        tr("<p>NOTE: to replace values below LOD, please make sure that you select an LOD type above. You can enter "
           "expressions in this field to be evaluated by python where [value] and [LOD] will be replaced by the "
           "value and LOD for the selection and channel.</p>"));
    // Changes only what is displayed; currentData() still gives the English text that
    // configForFile() stores.
    for (int i = 0; i < m_sortBox->count(); ++i) m_sortBox->setItemText(i, tr(kSortTexts[i]));
}

void ExportFileWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        m_favButton->setToolTip(tr("Adding this export configuration to favourites"));
        m_maskEdit->setText(tr("BelowLOD"));
    }
    QWidget::changeEvent(event);
}

// Changes only whether the boxes can be clicked. Their check marks stay, so a configuration can
// hold "prop2SE" as true while "se" is false.
void ExportFileWidget::setErrorTypesEnabled(bool enabled)
{
    for (const char* key : kErrorTypeKeys) box(QLatin1String(key))->setEnabled(enabled);
}

// Writes the form's state into m_config and returns a pointer to that member. The next call or
// setupFromConfig() overwrites it, so callers must use or copy the result at once and must not
// delete it.
ExportConfig* ExportFileWidget::configForFile()
{
    // An empty name means no configuration has been loaded or made yet. Otherwise the name, type
    // and times already in m_config are kept and only the options are replaced; a second export
    // therefore still carries the creation time of the first.
    if (m_config.name.isEmpty()) {
        m_config = ExportConfig();
        m_config.name = QStringLiteral("MyConfig");
        m_config.type = 1;
        m_config.lastUsed = QDateTime::currentDateTime();
        m_config.created = m_config.lastUsed;
    }
    // Starts from an empty map, so options of a loaded configuration that the form doesn't know
    // are not carried over.
    QVariantMap options;
    for (const BoxEntry& e : kBoxes) options.insert(QLatin1String(e.key), box(QLatin1String(e.key))->isChecked());
    options.insert(QStringLiteral("groups"), m_groupsEdit->text());
    options.insert(QStringLiteral("channels"), m_channelsEdit->text());
    options.insert(QStringLiteral("maskLODString"), m_maskEdit->text());
    // The untranslated entry, so that a configuration means the same in every interface language.
    options.insert(QStringLiteral("sorting"), m_sortBox->currentData().toString());
    m_config.config = options;
    return &m_config;
}

// Fills the form from a configuration, which also becomes the base for the next configForFile().
// The line edits are set before the menus are rebuilt, as the menus take their check marks from
// that text.
void ExportFileWidget::setupFromConfig(ExportConfig config)
{
    m_config = config;
    const QVariantMap& o = config.config;
    for (const BoxEntry& e : kBoxes) {
        const QString key = QLatin1String(e.key);
        // A map without "sum" comes from before the option existed: the box keeps its state.
        if (key == QLatin1String("sum") && !o.contains(key)) continue;
        // A missing key gives an invalid QVariant, which reads as false. Except for "sum", an
        // option absent from the map therefore ends up unchecked, whatever the box showed before.
        box(key)->setChecked(o.value(key).toBool());
    }
    // setChecked() above doesn't emit clicked(), so the dependent boxes have to be brought into
    // line here.
    setErrorTypesEnabled(o.value(QStringLiteral("se")).toBool());
    m_groupsEdit->setText(o.value(QStringLiteral("groups")).toString());
    m_channelsEdit->setText(o.value(QStringLiteral("channels")).toString());
    m_maskEdit->setText(o.value(QStringLiteral("maskLODString")).toString());
    const int sort = sortingIndex(o.value(QStringLiteral("sorting")).toString());
    // An unrecognised sort text leaves the present choice in place.
    if (sort >= 0) m_sortBox->setCurrentIndex(sort);
    // Setting the line edits doesn't touch existing menu entries, so both menus are built anew to
    // show the loaded choice.
    updateChannelsMenu();
    updateGroupsMenu();
}

// Emits the configuration only if at least one file format is checked; otherwise it warns and
// emits nothing. Both formats may be checked together.
void ExportFileWidget::sendExportInfo()
{
    if (box(QStringLiteral("excel"))->isChecked() || box(QStringLiteral("csv"))->isChecked()) {
        emit exportClicked(*configForFile());
        return;
    }
    frontdialogs::warning(this, tr("Export options"),
                         tr("Please select either an Excel or CSV export type before proceeding."), QMessageBox::Ok);
}

// Unlike sendExportInfo(), this asks for no file format, so a configuration with neither Excel nor
// CSV can be passed on too.
void ExportFileWidget::sendFavouriteInfo()
{
    emit makeFavourite(*configForFile());
}

// Adds a checkable entry whose text is exactly what lands in the line edit. The menu showing the
// entry may be a submenu, while the owner is the top menu that deletes it.
void ExportFileWidget::addNameEntry(QMenu* menu, QMenu* owner, const QString& text, const QStringList& chosen,
                                    bool channels)
{
    // Entries belong to the top menu also when a submenu shows them, so "Clear all" finds them all.
    auto* action = new QAction(text, owner);
    action->setCheckable(true);
    // Set before the connection is made. Afterwards, each entry checked during a rebuild would
    // call the slot and rewrite the line edit, moving its name to the end.
    action->setChecked(chosen.contains(text));
    connect(action, &QAction::toggled, this,
            channels ? &ExportFileWidget::channelToggled : &ExportFileWidget::groupToggled);
    menu->addAction(action);
}

// Adds an entry that empties the line edit and unchecks the menu's names. The action is a child of
// the menu, so the connection ends when the menu is deleted and the captured pointer is not used
// after that.
void ExportFileWidget::addClearAll(QMenu* menu, QLineEdit* edit)
{
    QAction* clear = menu->addAction(tr("Clear all"));
    clear->setObjectName(QStringLiteral("clearAllAction"));
    connect(clear, &QAction::triggered, this, [menu, edit] {
        edit->clear();
        for (QAction* a : menu->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Skips separators and the "Clear all" action itself, which are direct children of the
            // menu as well.
            if (!a->isCheckable()) continue;
            // The edit is already empty; without the block, each unchecked entry would call
            // toggleEntry() for nothing.
            const QSignalBlocker block(a);
            a->setChecked(false);
        }
    });
}

// Starts a top menu with its fixed words and a separator. The words stay untranslated because they
// go into the line edit and from there into stored configurations.
QMenu* ExportFileWidget::newNamesMenu(const QString& objectName, std::initializer_list<const char*> words,
                                      const QStringList& chosen, bool channels)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(objectName);
    menu->installEventFilter(this);
    for (const char* word : words)
        addNameEntry(menu, menu, QLatin1String(word), chosen, channels);
    menu->addSeparator();
    return menu;
}

// Completes a menu, gives it to the button and retires the one it replaces. Updating the current
// pointer matters for eventFilter(), which keeps only the menus recorded there open on a click.
void ExportFileWidget::installNamesMenu(QMenu* menu, QLineEdit* edit, QToolButton* button,
                                        QPointer<QMenu>& current)
{
    menu->addSeparator();
    addClearAll(menu, edit);
    button->setMenu(menu);
    // Deletion waits for the event loop, so the old menu can finish an event it may still be
    // handling.
    if (current) current->deleteLater();
    current = menu;
}

// Rebuilds the menu with one submenu per series type. The line edit is only read: a chosen channel
// that the present data lacks gets no entry but stays in the text, and is checked again if a later
// rebuild finds it.
void ExportFileWidget::updateChannelsMenu()
{
    const QStringList chosen = m_channelsEdit->text().split(QLatin1Char(';'));
    QMenu* menu = newNamesMenu(QStringLiteral("channelsMenu"), {"All", "Inputs", "Intermediates", "Outputs"},
                               chosen, true);
    for (TimeSeriesData::TimeSeriesType type :
         {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate, TimeSeriesData::tsOutput}) {
        QMenu* sub = menu->addMenu(TimeSeriesData::typeAsString(type));
        // A submenu receives its own mouse events, so it needs the filter too.
        sub->installEventFilter(this);
        // Without a data manager the submenus are still made, but empty.
        const QStringList names = m_data ? m_data->channelList(type, QString()) : QStringList();
        for (const QString& name : names) addNameEntry(sub, menu, name, chosen, true);
    }
    installNamesMenu(menu, m_channelsEdit, m_channelsButton, m_channelsMenu);
}

// Works like updateChannelsMenu(), but the group names go straight into the top menu. Null group
// pointers are skipped, and without a data manager only the fixed words appear.
void ExportFileWidget::updateGroupsMenu()
{
    const QStringList chosen = m_groupsEdit->text().split(QLatin1Char(';'));
    QMenu* menu = newNamesMenu(QStringLiteral("groupsMenu"),
                               {"All", "Samples", "Reference Materials", "Baselines"}, chosen, false);
    if (m_data) {
        for (const QSharedPointer<SelectionGroup>& g : m_data->selectionGroups())
            if (g) addNameEntry(menu, menu, g->name(), chosen, false);
    }
    installNamesMenu(menu, m_groupsEdit, m_groupsButton, m_groupsMenu);
}

// Adds or removes one name in the semicolon list. With "A;RM_A;", unchecking "A" splits into "A",
// "RM_A" and an empty part, drops the empty part and then "A", and writes "RM_A;". Checking "B"
// next gives "RM_A;B;".
void ExportFileWidget::toggleEntry(QLineEdit* edit, const QString& text, bool checked)
{
    // Whole entries only: unchecking "A" leaves "RM_A" chosen.
    QStringList entries = edit->text().split(QLatin1Char(';'));
    // The closing semicolon leaves an empty last part, and an empty text splits into one empty
    // part; kept, it would put a stray semicolon into the result.
    if (!entries.isEmpty() && entries.last().isEmpty()) entries.removeLast();
    // Removing first also when checking means a name can't be listed twice; one that was already
    // there moves to the end.
    entries.removeAll(text);
    if (checked) entries << text;
    edit->setText(entries.isEmpty() ? QString() : entries.join(QLatin1Char(';')) + QLatin1Char(';'));
}

// Takes the name from the action that sent the signal, so it works only while a slot is being
// called by a signal. Called directly, sender() is null and nothing changes.
void ExportFileWidget::toggleSenderEntry(QLineEdit* edit, bool checked)
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    qCDebug(lcExport) << "entry toggled" << edit->objectName() << action->text();
    toggleEntry(edit, action->text(), checked);
}

// toggled() carries only the new state, so there is one slot per line edit, and addNameEntry()
// picks which to connect.
void ExportFileWidget::channelToggled(bool checked)
{
    toggleSenderEntry(m_channelsEdit, checked);
}

void ExportFileWidget::groupToggled(bool checked)
{
    toggleSenderEntry(m_groupsEdit, checked);
}

// Keeps a names menu open while several entries are clicked. QMenu would trigger the entry and
// close on mouse release, so the filter triggers it instead and returns true to hold the event
// back. Other events, such as key presses, go the usual way.
bool ExportFileWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* menu = qobject_cast<QMenu*>(watched);
        // Accepts the two current top menus and the submenus of the channels menu, whose parent is
        // that menu. A replaced menu awaiting deletion no longer matches.
        if (menu && (menu == m_channelsMenu || menu == m_groupsMenu || menu->parent() == m_channelsMenu)) {
            QAction* active = menu->activeAction();
            // An entry that opens a submenu is left to QMenu, as is a release with no entry
            // active.
            if (active && !active->menu()) {
                active->trigger();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
