#pragma once

#include "ostrelui_global.h"
#include "records/timeseriesdata.h"

#include <QComboBox>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSharedPointer>
#include <QVariant>

class DataManager;
class QCheckBox;

using TimeSeriesList = QList<QSharedPointer<TimeSeriesData>>;

// Picks one or several channels by type and name: one submenu per channel type, a search field, and
// in multiple-choice mode check boxes with "Toggle all" per type and "Clear". Every change of the
// choice is announced as the chosen channels ordered by their "Mass" property (by name where a mass
// is missing). A chosen name that no longer names a channel is dropped from the choice.
class OSTREL_UI_COMMON_EXPORT ChannelsMenu : public QMenu
{
    Q_OBJECT
public:
    ChannelsMenu(DataManager* dataManager, QWidget* parent = nullptr);

    void updateMenu();
    void setExclusive(bool exclusive);
    bool isExclusive() const { return m_exclusive; }
    void setTimeSeriesTypes(TimeSeriesData::TimeSeriesTypes types);
    QList<TimeSeriesData::TimeSeriesType> timeSeriesTypes() const { return m_types; }
    void selectChannels(QStringList channelNames);
    void deselectChannels(QStringList channelNames);
    // The choice in the order it was made, joined with ";".
    QString channelsString() const;
    QVariantList selection() const { return m_selection; }

signals:
    void channelsChanged(QList<QSharedPointer<TimeSeriesData>> channels);
    void channelTextChanged();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void processChannelNames();
    void clearSelection(QMenu* menu);
    void filter(const QString& text);
    void removeName(const QString& name);
    bool isTypeEntry(const QVariant& entry, TimeSeriesData::TimeSeriesType* type = nullptr) const;
    void channelDeleted(const QString& name);

    QPointer<DataManager> m_data;
    QVariantList m_selection;
    bool m_exclusive = true;
    QList<TimeSeriesData::TimeSeriesType> m_types{TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate, TimeSeriesData::tsOutput};
};

// A combo box whose popup is a channel menu and whose face lists the chosen channel names.
class OSTREL_UI_COMMON_EXPORT ChannelsComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ChannelsComboBox(QWidget* parent = nullptr);
    ChannelsMenu* menu() const { return m_menu; }

    void showPopup() override;
    void hidePopup() override;

signals:
    void channelsChanged(QList<QSharedPointer<TimeSeriesData>> channels);

public slots:
    void setExclusive(bool b);
    void setTimeSeriesTypes(TimeSeriesData::TimeSeriesTypes types);
    QString channelsString();
    void selectChannels(QStringList channelNames);
    void deselectChannels(QStringList channelNames);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChannelsMenu* m_menu = nullptr;
};
