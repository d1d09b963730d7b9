#pragma once

#include "records/timeseriesdata.h"

#include <QSharedPointer>
#include <QWidget>

class ChannelsComboBox;
class OstrelCustomPlot;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;

// The stacked-plot window: one channel over every selection of a group, aligned on the beam-seconds
// channel or on a sample of each selection, with the time-resolved mean ("Avg"), its band and the
// group's statistics on request. Every change of a choice redraws; the choices are remembered.
class LayerplotWidget : public QWidget
{
    Q_OBJECT
public:
    enum Mode { ByBeamSeconds = 0, BySelection = 1 };
    Q_ENUM(Mode)
    enum SelectionAlignment { SelectionStarts = 0, SelectionEnds = 1, SelectionCenters = 2 };
    Q_ENUM(SelectionAlignment)

    explicit LayerplotWidget(QWidget* parent = nullptr);

    void updatePlot();
    void updateBeamSecondsControls();

    QComboBox* groupComboBox() const { return m_groupComboBox; }
    ChannelsComboBox* channelComboBox() const { return m_channelComboBox; }
    QTabWidget* tabWidget() const { return m_tabWidget; }
    QComboBox* bsMethodComboBox() const { return m_bsMethodComboBox; }
    ChannelsComboBox* beamSecondsChannelComboBox() const { return m_beamSecondsChannelComboBox; }
    QLineEdit* beamSecondsParamLineEdit() const { return m_beamSecondsParamLineEdit; }
    QComboBox* selAlignmentComboBox() const { return m_selAlignmentComboBox; }
    QCheckBox* statsCheckBox() const { return m_statsCheckBox; }
    QCheckBox* meanCheckBox() const { return m_meanCheckBox; }
    QCheckBox* meanStatsCheckBox() const { return m_meanStatsCheckBox; }
    OstrelCustomPlot* plot() const { return m_plot; }
    // Says why nothing (or not everything) is drawn; hidden while the plot shows what was asked for.
    QLabel* noticeLabel() const { return m_notice; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();
    void setNotice(const QString& text);
    // The beam seconds to align on: the session's channel when it has one, else made by the chosen
    // method for this drawing only (the session is left as it was); null, with the notice set, when
    // they cannot be made.
    QSharedPointer<TimeSeriesData> beamSecondsForDrawing(const QString& method, const QString& channelName,
                                                         double parameter);

    QComboBox* m_groupComboBox = nullptr;
    ChannelsComboBox* m_channelComboBox = nullptr;
    QTabWidget* m_tabWidget = nullptr;
    QComboBox* m_bsMethodComboBox = nullptr;
    QLabel* m_beamSecondsChannelLabel = nullptr;
    ChannelsComboBox* m_beamSecondsChannelComboBox = nullptr;
    QLabel* m_beamSecondsParamLabel = nullptr;
    QLineEdit* m_beamSecondsParamLineEdit = nullptr;
    QComboBox* m_selAlignmentComboBox = nullptr;
    QCheckBox* m_statsCheckBox = nullptr;
    QCheckBox* m_meanCheckBox = nullptr;
    QCheckBox* m_meanStatsCheckBox = nullptr;
    QLabel* m_notice = nullptr;
    OstrelCustomPlot* m_plot = nullptr;
};
