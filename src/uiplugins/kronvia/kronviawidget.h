#pragma once

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QMap>
#include <QPen>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

class OstrelCustomPlot;
class OverlayMessage;
class QCPAbstractPlottable;
class QCPCurve;
class QCPLayer;
class QLabel;
class QLineEdit;
class QMenu;
class Selection;
class SelectionGroup;
class TimeSeriesData;

// The live concordia window: the final U-Pb ratios of the session's active group on a Wetherill or
// Tera-Wasserburg concordia, one error ellipse per selection, the active selection in blue (with its
// time partitions and points on request), corrected results of the active selection, the reference
// values of a reference-material group and the group's concordia and discordia ages. It follows the
// active selection, the active group and selection changes; a context menu changes what it draws.
class KronviaWidget : public QWidget
{
    Q_OBJECT
public:
    KronviaWidget();

    // Brings the plot up to date; force rebuilds the concordia and the group picture.
    void updatePlot(bool force);
    void updateParameters();
    void updateCalculations();

    QCPCurve* drawSelection(const QSharedPointer<Selection>& selection, const QSharedPointer<TimeSeriesData>& xChannel,
                            const QSharedPointer<TimeSeriesData>& yChannel, const QBrush& brush, const QPen& pen,
                            QCPLayer* layer);
    static double selectionCorrelation(const QSharedPointer<Selection>& selection,
                                       const QSharedPointer<TimeSeriesData>& xChannel,
                                       const QSharedPointer<TimeSeriesData>& yChannel);
    static double rangeCorrelation(quint64 first, quint64 last, const QSharedPointer<TimeSeriesData>& xChannel,
                                   const QSharedPointer<TimeSeriesData>& yChannel);
    void clearLayer(QCPLayer* layer);
    static QBrush translucentBrush(const QColor& color, int alpha);

    // The marker ages (Ma) the rule gives for the current minimum, maximum and step: a step below 1
    // counts as 1 and a minimum above the maximum is swapped with it.
    QVector<double> markerAges() const;

    // The context menu, built for each request; the hover handler remembers the selection last pointed at.
    void showContextMenu(const QPoint& position);
    void onClosestPlottable(int index);
    // The menu as showContextMenu builds it, not yet run (for tests); the caller deletes it.
    QMenu* buildContextMenu();

    OstrelCustomPlot* plot() const { return m_plot; }
    OverlayMessage* overlay() const { return m_overlay; }
    QLabel* groupLabel() const { return m_groupLabel; }
    QLineEdit* nameEdit() const { return m_nameEdit; }
    QLineEdit* commentEdit() const { return m_commentEdit; }
    QLabel* ageLabel(int which) const { return m_ageLabels[which]; }
    // The texts of the calculations drawn by the last update ("" when none).
    QString discordiaText() const { return m_discordiaText; }
    QString concordiaText() const { return m_concordiaText; }

    // Display options and state (the context menu edits them).
    bool toolsVisible = true;
    bool teraWasserburg = false;
    int resizeMode = 0;
    bool ellipseWhole = true;
    bool ellipsePartitioned = false;
    bool ellipseIndividualPoints = false;
    bool showGroupData = true;
    bool showReferenceData = false;
    bool showConcordiaAge = false;
    bool showDiscordiaAge = false;
    int errorMode = 1;
    QColor groupColour = Qt::red;
    QSharedPointer<SelectionGroup> currentGroup;
    QSharedPointer<Selection> currentSelection;
    int markerMinimum = 100;
    int markerMaximum = 4500;
    int markerStep = 100;
    // Guarded: a plottable removed with its layer reads as null, never as a dangling pointer.
    QMap<QSharedPointer<Selection>, QPointer<QCPAbstractPlottable>> selectionPlottables;
    QSharedPointer<Selection> hoveredSelection;
    QStringList enabledCorrections;
    QHash<QString, QPen> correctionPens;
    QHash<QString, QBrush> correctionBrushes;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void drawConcordia();
    void drawReferenceValues();
    void setRanges(const QSharedPointer<TimeSeriesData>& x, const QSharedPointer<TimeSeriesData>& y);
    QCPLayer* layer(const char* name) const;
    void renameActive(const QString& text);
    void recommentActive(const QString& text);

    OstrelCustomPlot* m_plot = nullptr;
    OverlayMessage* m_overlay = nullptr;
    QLabel* m_groupLabel = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_commentEdit = nullptr;
    QLabel* m_ageLabels[4] = {nullptr, nullptr, nullptr, nullptr};
    QString m_discordiaText;
    QString m_concordiaText;
};
