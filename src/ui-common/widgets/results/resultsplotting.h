#pragma once

// What the results page's two plots share: the frame of a tab (the groups table and the options
// above the plot), the statistics choices their boxes list, the absolute form of an uncertainty
// choice, the guarded group statistics and slots, the plot below the tables and its colours, the
// head of a selection's tool tip and the list of a linked selection's components, the nearest data
// point of a plottable and the signal pop-up. With the data table, the silence of a model while the
// data manager goes.

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "delegates/itemdelegates.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/popupplot.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "widgets/channelsmenu.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalBlocker>
#include <QSharedPointer>
#include <QSplitter>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <exception>
#include <initializer_list>
#include <mutex>

// Diagnostics of the results page's plots.
Q_DECLARE_LOGGING_CATEGORY(lcResultsPlots)

namespace resultsplotting {

// The statistics choices of the plots' option boxes: averages and uncertainties in the order of
// their types.
inline const QStringList outlierItems{QStringLiteral("None"), QStringLiteral("3 SD Outlier Rejection"),
                                      QStringLiteral("2 SD Outlier Rejection")};
inline const QStringList averageItems{QStringLiteral("Mean"), QStringLiteral("Median"), QStringLiteral("Weighted Mean")};
inline const QStringList uncertaintyItems{QStringLiteral("2SD (absolute)"), QStringLiteral("2SD (%)"),
                                          QStringLiteral("2SD (ppm)"),      QStringLiteral("2SE (absolute)"),
                                          QStringLiteral("2SE (%)"),        QStringLiteral("2SE (ppm)")};

// Fills the three statistics boxes with their choices.
inline void fillStatsBoxes(QComboBox* outliers, QComboBox* averages, QComboBox* uncertainties)
{
    outliers->addItems(outlierItems);
    averages->addItems(averageItems);
    uncertainties->addItems(uncertaintyItems);
}

// The upper part of a results tab, as buildTabFrame makes it.
struct TabFrame
{
    QVBoxLayout* outer = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* upper = nullptr;
    QHBoxLayout* row = nullptr;
    QGroupBox* groupsBox = nullptr;
    QTableView* table = nullptr;
    QGroupBox* optionsBox = nullptr;
    QVBoxLayout* options = nullptr;
    QFormLayout* form = nullptr;
};

// A vertical splitter filling the tab, whose upper part is a row of the groups box (holding the
// groups table) and the options box (a column that starts with the form of its choices). The plot
// goes below with addLowerPlot.
inline TabFrame buildTabFrame(QWidget* tab, const QString& groupsBoxName, const QString& tableName,
                              const QString& optionsBoxName)
{
    TabFrame f;
    f.outer = new QVBoxLayout(tab);
    f.splitter = new QSplitter(Qt::Vertical, tab);
    f.splitter->setObjectName(QStringLiteral("splitter"));
    f.outer->addWidget(f.splitter);
    f.upper = new QWidget(f.splitter);
    f.row = new QHBoxLayout(f.upper);
    f.row->setContentsMargins(0, 0, 0, 0);
    f.groupsBox = new QGroupBox(f.upper);
    f.groupsBox->setObjectName(groupsBoxName);
    auto* groupsLayout = new QVBoxLayout(f.groupsBox);
    f.table = new QTableView(f.groupsBox);
    f.table->setObjectName(tableName);
    groupsLayout->addWidget(f.table);
    f.row->addWidget(f.groupsBox);
    f.optionsBox = new QGroupBox(f.upper);
    f.optionsBox->setObjectName(optionsBoxName);
    f.options = new QVBoxLayout(f.optionsBox);
    f.form = new QFormLayout();
    f.options->addLayout(f.form);
    f.row->addWidget(f.optionsBox);
    return f;
}

// The groups table shows the model: columns as wide as their contents and movable, the colour column
// a fixed 100 pixels with its colour button.
inline void setUpGroupsTable(QTableView* table, QAbstractItemModel* model, int colorColumn)
{
    table->setModel(model);
    table->setItemDelegateForColumn(colorColumn, new ColorButtonDelegate(table));
    QHeaderView* header = table->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(colorColumn, QHeaderView::Fixed);
    header->resizeSection(colorColumn, 100);
}

// The groups ticked on a page are ticked again on the page made after it (a reopened session builds
// new pages), by name: the names live in the setting `key`.
template <typename Model>
void keepTickedGroups(Model* model, const char* key)
{
    model->setChosenGroupNames(QSettings().value(QLatin1String(key)).toStringList());
    QObject::connect(model, &Model::selectedGroupsChanged, model, [model, key] {
        QSettings().setValue(QLatin1String(key), model->chosenGroupNames());
    });
}

// Hands the model the statistics choice that text names; false when it names none of them.
template <typename Model>
bool applyStatsChoice(Model* model, const QString& text)
{
    if (int i = outlierItems.indexOf(text); i >= 0) {
        // The box lists 3 SD before 2 SD.
        static const ResultsManager::OutlierRejectionType types[] = {ResultsManager::None, ResultsManager::ThreeSDRejection,
                                                                      ResultsManager::TwoSDRejection};
        model->setOutlierType(types[i]);
    } else if (int a = averageItems.indexOf(text); a >= 0) {
        model->setAverageType(ResultsManager::AverageType(a));
    } else if (int u = uncertaintyItems.indexOf(text); u >= 0) {
        model->setUncertaintyType(ResultsManager::UncertaintyType(u));
    } else {
        return false;
    }
    return true;
}

// Makes every box that lists text show it, without announcing a pick: the boxes show the choices
// also when they came from elsewhere than the box.
inline void showChoice(std::initializer_list<QComboBox*> boxes, const QString& text)
{
    for (QComboBox* box : boxes) {
        const int at = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at >= 0) {
            const QSignalBlocker blocker(box);
            box->setCurrentIndex(at);
        }
    }
}

// Runs work for a slot of signals and mouse handlers, from which nothing may leave: an exception
// is logged after the slot's name.
template <typename Work>
void guarded(const char* slot, Work&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        qCDebug(lcResultsPlots) << slot << e.what();
    }
}

// When the data manager goes (a new session, or the end of the program while the page is still
// there), the model would rebuild itself for views that may be past their application: it falls
// silent first, and speaks again (again()) on the next turn of a running event loop. Call before
// the model exists, so this runs before its own handlers: *model is read when the manager goes.
template <typename Model>
void silenceWhileDataGoes(QObject* owner, DataManager* data, Model* const* model, void (Model::*again)())
{
    if (!data) return;
    QObject::connect(data, &QObject::destroyed, owner, [model, again] {
        Model* m = *model;
        if (!m) return;
        m->blockSignals(true);
        if (!QCoreApplication::instance()) return;
        QTimer::singleShot(0, m, [m, again] {
            m->blockSignals(false);
            (m->*again)();
        });
    });
}

// The plot under the tables of a results tab, four times as tall as they are.
inline OstrelCustomPlot* addLowerPlot(QSplitter* splitter, const QString& name)
{
    auto* plot = new OstrelCustomPlot(splitter);
    plot->setObjectName(name);
    // No legend: its items would be rebuilt at every plottable removed, which makes clearing
    // thousands of plottables take minutes.
    plot->setAutoAddPlottableToLegend(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setVerticalStretch(4);
    plot->setSizePolicy(policy);
    splitter->setStretchFactor(1, 4);
    return plot;
}

// The plot's surroundings take the colour of the page around it.
inline void matchPageBackground(QSplitter* splitter, OstrelCustomPlot* plot)
{
    splitter->setAutoFillBackground(true);
    plot->setBackground(splitter->palette().color(QPalette::Window));
}

// The axes' labels and tick labels in the theme's text colour.
inline void inkAxes(std::initializer_list<QCPAxis*> axes)
{
    const QColor text = CUI().palette().color(QPalette::Active, QPalette::WindowText);
    for (QCPAxis* axis : axes) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
}

// The top and right axes of the rect frame it: shown, with neither ticks nor labels.
inline void frameWithBareAxes(QCPAxisRect* rect)
{
    for (QCPAxis::AxisType type : {QCPAxis::atTop, QCPAxis::atRight}) {
        QCPAxis* axis = rect->axis(type);
        axis->setVisible(true);
        axis->setTicks(false);
        axis->setTickLabels(false);
    }
}

// Opens the signal pop-up of the channel (or channels) around the selection, pointing at global; it
// deletes itself when dismissed.
template <typename Channels>
void openSignalPopup(DataManager* data, const Channels& channels, const QSharedPointer<SelectionGroup>& group,
                     const QSharedPointer<Selection>& selection, const QPoint& global)
{
    auto* popup = new PopupPlot(nullptr);
    popup->setDeleteOnDismissed(true);
    popup->setupPlot(data, channels, group, selection);
    popup->pointTo(global);
}

// The head of a selection's tool tip: its name, its place in its group and its times.
inline QString selectionHeadHtml(const QSharedPointer<Selection>& s, int number, int total)
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    QString text = QStringLiteral("<h2>") + s->name().toHtmlEscaped() + QStringLiteral("</h2>");
    text += QStringLiteral("Selection %1 of %2").arg(number).arg(total);
    text += QStringLiteral("<p><b>Start time:</b> ") + s->startDateTime().toString(format) + QStringLiteral("<br>");
    text += QStringLiteral("<b>End time:</b> ") + s->endDateTime().toString(format) + QStringLiteral("<br>");
    return text;
}

// Shows text as the plot's tool tip where the mouse is, while it stays within ten pixels.
inline void showTip(OstrelCustomPlot* plot, const QMouseEvent* event, const QString& text)
{
    QToolTip::showText(plot->mapToGlobal(event->pos()), text, plot, QRect(event->pos() - QPoint(10, 10), QSize(20, 20)));
}

// The group of that name, or null: the data manager throws for a name it does not hold, and the
// plots ask from mouse handlers, where nothing may be thrown.
inline QSharedPointer<SelectionGroup> groupNamed(DataManager* data, const QString& name)
{
    if (!data) return {};
    try {
        return data->selectionGroup(name);
    } catch (const std::exception&) {
        return {};
    }
}

// The channel of that name among all types, or null.
inline QSharedPointer<TimeSeriesData> channelNamed(DataManager* data, const QString& name)
{
    if (!data) return {};
    try {
        return data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception&) {
        return {};
    }
}

// The plots draw absolute bands whatever unit the table shows.
inline ResultsManager::UncertaintyType absoluteForm(ResultsManager::UncertaintyType type)
{
    switch (type) {
    case ResultsManager::TwoSDpercent:
    case ResultsManager::TwoSDppm: return ResultsManager::TwoSDabsolute;
    case ResultsManager::TwoSEpercent:
    case ResultsManager::TwoSEppm: return ResultsManager::TwoSEabsolute;
    default: return type;
    }
}

// Group statistics formed under the session's statistics lock, held for this call only. A lock
// that cannot be taken throws std::system_error, as does the standard mutex.
inline GroupStatsStruct lockedGroupStats(const QSharedPointer<SelectionGroup>& group, const QSharedPointer<TimeSeriesData>& channel,
                                         ResultsManager::OutlierRejectionType outliers, ResultsManager::AverageType average,
                                         ResultsManager::UncertaintyType uncertainty)
{
    ResultsManager* results = Session().results();
    if (!results || !group || !channel) return GroupStatsStruct();
    GroupStatsStruct stats;
    {
        std::lock_guard<std::mutex> lock(Session().statsMutex());
        stats = results->groupStats(group, channel, outliers, average, uncertainty, true);
    }
    return stats;
}

// "Link consisting of:<br>" and one line per component (its UUID when it has no name), for a
// linked selection; empty for any other. Names come from instrument files: shown as text.
inline QString linkedComponentsHtml(const QSharedPointer<Selection>& s)
{
    if (!s || !s->isLinked()) return QString();
    QString html = QStringLiteral("Link consisting of:<br>");
    for (const QSharedPointer<Selection>& component : s->linkedSelections()) {
        if (!component) continue;
        const QString name = component->name().isEmpty() ? component->property(QStringLiteral("UUID")).toString() : component->name();
        html += name.toHtmlEscaped() + QStringLiteral("<br>");
    }
    return html;
}

// The index of the data point of the plottable nearest to pos, or -1 when none lies within the
// distance in pixels; its distance in pixels goes to *distance when one does.
inline int nearestPoint(QCPAbstractPlottable* plottable, const QPointF& pos, double within = 10.0,
                        double* distance = nullptr)
{
    if (!plottable) return -1;
    QVariant details;
    const double d = plottable->selectTest(pos, false, &details);
    const QCPDataSelection hit = details.value<QCPDataSelection>();
    if (d < 0 || d > within || hit.dataRangeCount() == 0) return -1;
    if (distance) *distance = d;
    return hit.dataRange(0).begin();
}

// Makes the box show the name as its pick (its face draws the picked channels) without announcing
// a pick: the box's own signals are the user's choices.
inline void showOnBox(ChannelsComboBox* box, const QString& name)
{
    if (!box) return;
    const QSignalBlocker blocker(box);
    if (!name.isEmpty()) box->selectChannels({name});
    box->setCurrentText(name);
}

inline QString number(double x) { return QString::number(x, 'g', 6); }

} // namespace resultsplotting
