#pragma once

#include "records/autoselectcriterion.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

#include <armadillo>

#include <utility>
#include <vector>

class ASCriteriaModel;
class ASMatchesModel;
class DataManager;
class OstrelCustomPlot;
class OstrelSampleMetaData;
class QCheckBox;
class QComboBox;
class QCPGraph;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QToolButton;
class ReferenceMaterialManager;
class TimeSeriesData;

// "Automatic Selections": criteria on channel values over the session's index time, the matches they
// give (drawn over one channel: blue all matched points, light green the ticked matches), and the
// step that turns ticked matches into a selection group, undoably. The window closes (and is deleted)
// at the start of a session reset, so it never outlives the managers it was given.
class AutoselectFromBeamWidget : public QWidget
{
    Q_OBJECT
public:
    AutoselectFromBeamWidget(DataManager* data, ReferenceMaterialManager* referenceMaterials,
                             QWidget* parent = nullptr);
    ~AutoselectFromBeamWidget() override;

    const QList<OstrelSampleMetaData*>& matches() const { return m_matches; }
    const AutoselectCriteria& criteria() const { return m_criteria; }
    ASCriteriaModel* criteriaModel() const { return m_criteriaModel; }
    ASMatchesModel* matchesModel() const { return m_matchesModel; }
    OstrelCustomPlot* plot() const { return m_plot; }
    QCPGraph* matchedGraph() const { return m_matchedGraph; }
    QCPGraph* tickedGraph() const { return m_tickedGraph; }
    QCPGraph* displayGraph() const { return m_displayGraph; }
    // Why the last evaluation stopped (a criterion's channel is gone, a range runs backwards, …);
    // hidden after an evaluation that ran to its end.
    QLabel* noticeLabel() const { return m_notice; }
    // What the last press of "Add selections" did, or why it did nothing.
    QLabel* addReportLabel() const { return m_addReport; }

public slots:
    void addCriterion();
    void removeCriterion();
    void processCriteria();
    void processMatches();
    void addSelections();
    void populateGroups();
    void labelsCheckBoxClicked(bool checked);
    void changeDisplayChannel(QString newChannelName);

private:
    void buildForm();
    // All graphs in view; a double-click on the plot comes back to it.
    void rescale();
    void deleteMatches();
    void rememberTicks();
    void report(const QString& text, bool done);

    QPointer<DataManager> m_data;
    QPointer<ReferenceMaterialManager> m_referenceMaterials;
    AutoselectCriteria m_criteria;
    QList<OstrelSampleMetaData*> m_matches;
    // The run (first and last index) each match was made from, in the order of the matches, and the
    // runs of the ticked matches in tick order: a match whose run comes back from the next
    // evaluation (after the crop or another limit changed) stays ticked.
    std::vector<std::pair<arma::uword, arma::uword>> m_matchRuns;
    std::vector<std::pair<arma::uword, arma::uword>> m_tickedRuns;
    ASCriteriaModel* m_criteriaModel = nullptr;
    ASMatchesModel* m_matchesModel = nullptr;
    QSortFilterProxyModel* m_matchesProxy = nullptr;
    QSharedPointer<TimeSeriesData> m_displayChannel;
    QCPGraph* m_displayGraph = nullptr;
    QCPGraph* m_matchedGraph = nullptr;
    QCPGraph* m_tickedGraph = nullptr;

    QToolButton* m_addCriteriaButton = nullptr;
    QToolButton* m_removeCriteriaButton = nullptr;
    QTableView* m_criteriaView = nullptr;
    QDoubleSpinBox* m_cropStart = nullptr;
    QDoubleSpinBox* m_cropEnd = nullptr;
    QDoubleSpinBox* m_minDuration = nullptr;
    QDoubleSpinBox* m_maxDuration = nullptr;
    QToolButton* m_selectAll = nullptr;
    QToolButton* m_selectNone = nullptr;
    QTableView* m_matchesView = nullptr;
    QLabel* m_selectedLabel = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_addReport = nullptr;
    OstrelCustomPlot* m_plot = nullptr;
    QComboBox* m_channelBox = nullptr;
    QComboBox* m_groupBox = nullptr;
    QLineEdit* m_labelEdit = nullptr;
    QCheckBox* m_fileLabel = nullptr;
    QCheckBox* m_replace = nullptr;
    QCheckBox* m_baseline = nullptr;
    QPushButton* m_addSelectionsButton = nullptr;
};
