#pragma once

#include "ostreltypes.h"
#include "ostrelui_global.h"

#include <QHash>
#include <QSharedPointer>
#include <QWidget>

#include <qcustomplot.h>

class SampleSyncItem;
class ImportedLaserLogFile;
class LaserLogSample;
class TimeSeriesData;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QToolButton;

// The window in which the user lines a laser log up with the mass-spectrometer signal: the whole log
// moved (typed, dragged with Shift, or found by cross-correlation), stretched against a clock running
// at another rate, and each sample adjusted on its own. While it is open only the log's laser-time
// array follows the screen; Done writes the samples and the log, Cancel (or closing) puts back what
// the window found at opening.
class OSTREL_UI_COMMON_EXPORT LaserSyncWindow : public QWidget
{
    Q_OBJECT
public:
    // Builds and shows the window; throws std::runtime_error, with canSynchronise's reason, for a log
    // it cannot align.
    LaserSyncWindow(QWidget* parent, QSharedPointer<ImportedLaserLogFile> log, bool resync);
    ~LaserSyncWindow() override;

    // Whether a window can be built for the log: it needs laser times with at least one finite entry
    // and mass-spectrometer data. The reason goes to *why otherwise.
    static bool canSynchronise(const QSharedPointer<ImportedLaserLogFile>& log, QString* why);

    // The sample's start and end as shown before the global offset: its times at opening, stretched by
    // the dilation along the straight line through (reference start, 0) and (reference end, dilation).
    Q_INVOKABLE double dilatedSampleStartTimestamp(QSharedPointer<LaserLogSample> sample) const;
    Q_INVOKABLE double dilatedSampleEndTimestamp(QSharedPointer<LaserLogSample> sample) const;

    double globalOffset() const { return m_globalOffset; }
    double dilation() const { return m_dilation; }
    double referenceStart() const { return m_referenceStart; }
    double referenceEnd() const { return m_referenceEnd; }
    double sampleOffset(const QSharedPointer<LaserLogSample>& sample) const
    {
        return m_sampleOffsets.value(sample);
    }
    bool sampleSyncOn() const { return m_sampleSyncOn; }
    QCustomPlot* plot() const { return m_plot; }
    SampleSyncItem* arrow(const QSharedPointer<LaserLogSample>& sample) const
    {
        return m_arrows.value(sample);
    }

public slots:
    void mainMousePress(QMouseEvent* event);
    void mainMouseRelease(QMouseEvent* event);
    void mainMouseMove(QMouseEvent* event);
    void mainMouseWheel(QWheelEvent* event);
    void doneButtonPress();
    void cancelButtonPress();
    void adjustTimeOffset(double value);
    void setTimeOffset(double value);
    void doSync(bool rescale);
    void doSync() { doSync(true); }
    void updateLabelVisibility();
    void updateLabelPositions();
    void sampleSync();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct SampleTimes
    {
        double start = 0.0;
        double end = 0.0;
        double offset = 0.0;
    };

    void buildPlot();
    void buildControls();
    // Writes base time + global offset + dilation into the log's own laser-time array, in place.
    void applyLaserTime();
    void showLaserData();
    double dilationShift(double baseTime) const;
    void placeArrow(const QSharedPointer<LaserLogSample>& sample);
    void placeArrows();
    // Shows the log at the current offset and dilation: its trace, its sample labels and, while the
    // per-sample sync is on, its arrows.
    void showShiftedLog();
    void showOffsetInBox();
    void setSyncChannel(const QString& name);
    void setDilation(double value);
    void setSampleSyncOn(bool on);
    void runSampleSync();
    void plotItemPressed(QMouseEvent* event);
    void plotItemMoved(QMouseEvent* event);
    void plotItemReleased();
    void itemDoubleClicked(QCPAbstractItem* item);
    // Puts the laser times and the samples back as they were at opening.
    void restoreOpeningState();

    QSharedPointer<ImportedLaserLogFile> m_log;
    bool m_resync = false;
    QString m_logFileName;
    QSharedPointer<OstrelArray> m_laserTime;
    QSharedPointer<OstrelArray> m_laserState;
    QSharedPointer<OstrelArray> m_indexTime;
    QSharedPointer<OstrelArray> m_totalBeam;
    QSharedPointer<TimeSeriesData> m_syncChannel;
    OstrelArray m_openingLaserTime; // the array as it was handed over
    OstrelArray m_baseLaserTime;    // the array without the stored offset
    QHash<LaserLogSample*, SampleTimes> m_openingSamples;
    QHash<LaserLogSample*, SampleTimes> m_baseSamples;
    double m_globalOffset = 0.0;
    double m_referenceStart = 0.0;
    double m_referenceEnd = 0.0;
    bool m_dashed = false;
    bool m_sampleSyncOn = false;
    double m_sampleSyncRange = 15.0;
    double m_dilation = 0.0;
    double m_dragStart = 0.0;
    double m_dragShift = 0.0;
    bool m_finished = false;
    SampleSyncItem* m_draggedArrow = nullptr;
    QHash<QSharedPointer<LaserLogSample>, double> m_sampleOffsets;
    QHash<QSharedPointer<LaserLogSample>, SampleSyncItem*> m_arrows;

    QCustomPlot* m_plot = nullptr;
    QComboBox* m_channelBox = nullptr;
    QToolButton* m_logScaleButton = nullptr;
    QDoubleSpinBox* m_offsetBox = nullptr;
    QToolButton* m_autoSyncButton = nullptr;
    QToolButton* m_dashedButton = nullptr;
    QToolButton* m_sampleSyncButton = nullptr;
    QDoubleSpinBox* m_rangeBox = nullptr;
    QToolButton* m_dilationButton = nullptr;
    QDoubleSpinBox* m_dilationBox = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_doneButton = nullptr;
};
