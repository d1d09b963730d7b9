#pragma once

#include "ostrelui_global.h"
#include "resultsmanager/resultsmanager.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>

class DataManager;
class SelectionGroup;
class TimeSeriesData;

// What the two group statistics tables share: the ticked groups (in the order they were ticked) and
// their names, the colours given to groups (by the group object), and the three statistics choices.
struct OSTREL_UI_COMMON_EXPORT GroupStatsChoices
{
    QList<QSharedPointer<SelectionGroup>> ticked;
    // The names of the groups ticked, in the order they were ticked; a name stays while no group
    // carries it, so a group of that name is ticked again when it comes (a reopened session).
    QStringList names;
    QHash<SelectionGroup*, QColor> colors;
    ResultsManager::OutlierRejectionType outliers = ResultsManager::None;
    ResultsManager::AverageType average = ResultsManager::Mean;
    ResultsManager::UncertaintyType uncertainty = ResultsManager::TwoSDabsolute;

    static QColor defaultColor() { return QColor(19, 127, 234, 255); }
    bool isTicked(const QSharedPointer<SelectionGroup>& g) const;
    void toggle(const QSharedPointer<SelectionGroup>& g);
    // Unticks and forgets the groups that are no longer among `groups`, and ticks those among them
    // whose names were chosen; returns how many ticks changed.
    int followGroups(const QList<QSharedPointer<SelectionGroup>>& groups);
    void randomize(const QList<QSharedPointer<SelectionGroup>>& groups);
    // The group's colour, given the default colour first when it has none.
    QColor colorOf(const QSharedPointer<SelectionGroup>& g);
    // A table edit of one group: a tick (check-state role) or a colour (edit role in the colour
    // column). False for any other edit, which changes nothing.
    bool edit(const QSharedPointer<SelectionGroup>& g, int column, int colorColumn, const QVariant& value, int role);
    // Column 0 ticks, the colour column is edited.
    static Qt::ItemFlags flags(Qt::ItemFlags base, int column, int colorColumn);
};

// What the two group statistics tables share besides their channels: a row for every selection group
// of the data manager, column 0 ticking it for the plot, a colour column, and the statistics choices,
// each of which fills the table again. It declares no signals or slots: each table keeps its whole
// interface in its own meta-object, where pages and scripts find it by name, and says through the two
// hooks what the base changed.
class OSTREL_UI_COMMON_EXPORT SelectionGroupStatsModelBase : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    QColor groupColor(QSharedPointer<SelectionGroup> group);
    QList<QSharedPointer<SelectionGroup>> selectedGroups() const { return m_choices.ticked; }
    // The names of the groups ticked, kept while no group carries them; setting them ticks the groups
    // of those names (a page made for a reopened session ticks what the page before it had).
    QStringList chosenGroupNames() const { return m_choices.names; }
    void setChosenGroupNames(const QStringList& names);
    void setOutlierType(ResultsManager::OutlierRejectionType type);
    void setAverageType(ResultsManager::AverageType type);
    void setUncertaintyType(ResultsManager::UncertaintyType type);
    ResultsManager::OutlierRejectionType getOutlierType() const { return m_choices.outliers; }
    ResultsManager::AverageType getAverageType() const { return m_choices.average; }
    ResultsManager::UncertaintyType getUncertType() const { return m_choices.uncertainty; }

protected:
    SelectionGroupStatsModelBase(DataManager* dataManager, int colorColumn, QObject* parent);

    // A tick or a colour changed; the choice of one statistic changed.
    virtual void groupsChosen() = 0;
    virtual void statsChosen() = 0;

    QSharedPointer<SelectionGroup> groupAt(int row) const;
    // What column 0 shows in the check-state role, and what the colour column shows.
    Qt::CheckState tickState(const QSharedPointer<SelectionGroup>& group) const;
    QColor shownColor(const QSharedPointer<SelectionGroup>& group) const;
    // New colours for every group, the whole table changed.
    void randomizeGroupColors();

    QPointer<DataManager> m_data;
    GroupStatsChoices m_choices;

private:
    int m_colorColumn;
};

// The summary statistics of every selection group for one channel: name, count, outliers rejected,
// average, uncertainty, MSWD and the group's plot colour; column 0 ticks the groups to plot.
class OSTREL_UI_COMMON_EXPORT SelectionGroupStatsTableModel : public SelectionGroupStatsModelBase
{
    Q_OBJECT
public:
    // The initial channel is looked up among the data manager's channels by its address.
    SelectionGroupStatsTableModel(DataManager* dataManager, TimeSeriesData* channel = nullptr,
                                  QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QSharedPointer<TimeSeriesData> selectedChannel() const { return m_channel; }
    // The name of the channel last chosen: it is shown again whenever a channel of that name exists,
    // also after a scheme run replaced the channel or while the session is still loading.
    QString chosenChannelName() const { return m_chosenName; }
    void setChosenChannelName(const QString& name);

signals:
    void selectedGroupsChanged();
    // The channel shown changed (chosen, or replaced by the session).
    void timeSeriesChanged();
    void statsChanged();

public slots:
    void setTimeSeries(QSharedPointer<TimeSeriesData> tsd);
    // A name that names no channel leaves a warning in the log and changes nothing.
    void setTimeSeries(QString tsdName);
    void randomizeColors() { randomizeGroupColors(); }
    void refresh();

protected:
    void groupsChosen() override { emit selectedGroupsChanged(); }
    void statsChosen() override { emit statsChanged(); }

private:
    // The group is the primary the channel was calibrated on and its spread is round-off only: its
    // average is shown as the reference value it is, without uncertainty or MSWD.
    bool showsReferenceValue(const QSharedPointer<SelectionGroup>& group, const GroupStatsStruct& stats) const;

    QSharedPointer<TimeSeriesData> m_channel;
    QString m_chosenName;
};

// The statistics of every selection group for an X and a Y channel side by side, with the tick and
// colour columns of the summary table.
class OSTREL_UI_COMMON_EXPORT SelectionGroupXYTableModel : public SelectionGroupStatsModelBase
{
    Q_OBJECT
public:
    explicit SelectionGroupXYTableModel(DataManager* dataManager, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QSharedPointer<TimeSeriesData> selectedXChannel() const { return m_x; }
    QSharedPointer<TimeSeriesData> selectedYChannel() const { return m_y; }

signals:
    void selectedGroupsChanged();
    void timeSeriesChanged(QSharedPointer<TimeSeriesData> selectedXChannel, QSharedPointer<TimeSeriesData> selectedYChannel);
    void statsChanged();

public slots:
    void setXTimeSeries(QString tsdName);
    void setYTimeSeries(QString tsdName);
    void randomizeColors() { randomizeGroupColors(); }
    void refresh();

protected:
    void groupsChosen() override { emit selectedGroupsChanged(); }
    void statsChosen() override { emit statsChanged(); }

private:
    bool setChannel(QSharedPointer<TimeSeriesData>& target, const QString& name);

    QSharedPointer<TimeSeriesData> m_x;
    QSharedPointer<TimeSeriesData> m_y;
};
