#pragma once

#include "ostrelui_global.h"
#include "widgets/popupwidget.h"

#include <QDateTime>
#include <QList>
#include <QSharedPointer>

class DataManager;
class OverlayButton;
class QCustomPlot;
class QLineEdit;
class QMouseEvent;
class Selection;
class SelectionGroup;
class TimeSeriesData;

// A small floating plot of one or more channels around a selection (or over a time span). The
// selection shows as a translucent red band spanning the primary channel's mean plus and minus its
// standard error; dragging its edges or its middle edits the selection in place, and the form below
// renames, comments, moves, copies or deletes it, or shows it in the time-series view.
class OSTREL_UI_COMMON_EXPORT PopupPlot : public PopupWidget
{
    Q_OBJECT
public:
    explicit PopupPlot(QWidget* parent = nullptr);
    ~PopupPlot() override;

    void setupPlot(DataManager* dataManager, const QList<QSharedPointer<TimeSeriesData>>& channels,
                   QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection);
    void setupPlot(DataManager* dataManager, const QList<QSharedPointer<TimeSeriesData>>& channels,
                   QSharedPointer<SelectionGroup> group, const QDateTime& start, const QDateTime& end);
    void setupPlot(DataManager* dataManager, QSharedPointer<TimeSeriesData> channel,
                   QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection);
    void setupPlot(DataManager* dataManager, QSharedPointer<TimeSeriesData> channel,
                   QSharedPointer<SelectionGroup> group, const QDateTime& start, const QDateTime& end);

    void updatePlot();

    QCustomPlot* plotWidget() const { return m_plot; }
    QSharedPointer<TimeSeriesData> primaryChannel() const { return m_primaryChannel; }
    int dragMode() const { return m_dragMode; }
    OverlayButton* showButton() const { return m_showButton; }
    OverlayButton* logButton() const { return m_logButton; }
    OverlayButton* nextChannelButton() const { return m_nextChannelButton; }
    QWidget* formWidget() const { return m_formWidget; }
    QLineEdit* nameEdit() const { return m_nameEdit; }
    QLineEdit* commentEdit() const { return m_commentEdit; }

public slots:
    void moveSelection();
    void copySelection();
    void deleteSelection();
    void selectNextChannel();

protected slots:
    void mainMousePress(QMouseEvent* event);
    void mainMouseRelease(QMouseEvent* event);
    void mainMouseMove(QMouseEvent* event);

private:
    void setupCommon(DataManager* dataManager, const QList<QSharedPointer<TimeSeriesData>>& channels,
                     QSharedPointer<SelectionGroup> group, bool several);
    void toggleLog(bool on);
    QSharedPointer<SelectionGroup> askForGroup(const QString& title, const QString& label);

    QCustomPlot* m_plot = nullptr;
    DataManager* m_dataManager = nullptr;
    QList<QSharedPointer<TimeSeriesData>> m_channels;
    QSharedPointer<TimeSeriesData> m_primaryChannel;
    QSharedPointer<SelectionGroup> m_group;
    QSharedPointer<Selection> m_selection;
    QWidget* m_actionsWidget = nullptr;
    QWidget* m_formWidget = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_commentEdit = nullptr;
    OverlayButton* m_showButton = nullptr;
    OverlayButton* m_logButton = nullptr;
    OverlayButton* m_nextChannelButton = nullptr;
    int m_dragMode = 0;
    double m_pressKey = 0;
    double m_pressStart = 0;
    double m_pressEnd = 0;
    bool m_firstUpdate = true;
    QMetaObject::Connection m_showConnection;
};
