#pragma once

#include "records/selection.h"
#include "records/selectiongroup.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QSharedPointer>
#include <QVariantMap>
#include <QWidget>

class OstrelCustomPlot;
class QCPGraph;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace uitool {
class SessionFollower;
}

// The rare-earth-element diagram window: for every selection of the active group, the results of the
// chosen elements' output channels divided by the chosen normalisation set, on a log axis, the active
// selection drawn last in thick black. It follows the active selection and the groups of the current
// session (also after a session reset, when it drops everything of the old session), edits the
// active selection's comment, and saves the figure as PDF and the table as text or a workbook.
class ReelensWidget : public QWidget
{
    Q_OBJECT
public:
    ReelensWidget();
    ~ReelensWidget() override;

    // Redraws the diagram: the whole group with `rebuild`, else only the active selection.
    void updatePlot(bool rebuild);
    // The element list the chooser names, keyed by element symbol (a later entry wins).
    QMap<QString, QVariantMap> currentElements() const;
    // The normalisation set the chooser names.
    QMap<QString, double> currentNormSet() const;
    void refreshElementListChooser();
    void refreshNormSetChooser();

    // The context menu of the window and the plot at a position of `origin`.
    void showPlotMenu(QWidget* origin, QPoint pos);
    QMenu* buildPlotMenu();
    void selectPickedSelection();
    void setShowGroup(bool show);

    // The setup dialogs; afterwards the chooser of that collection is refilled.
    void setupElementLists();
    void setupNormSets();

    // Asks for a file and writes the figure (PDF) or the table; a failure is reported to the user
    // and leaves the last save path as it was.
    void saveFigure();
    void saveData();
    // The same without asking: false, with the reason, when nothing could be written.
    bool exportFigure(const QString& fileName, QString* error = nullptr);
    bool exportData(const QString& fileName, QString* error = nullptr);

    OstrelCustomPlot* plot() const { return m_plot; }
    QComboBox* elementListChooser() const { return m_elementListChooser; }
    QComboBox* normSetChooser() const { return m_normSetChooser; }
    QToolButton* autoRescaleButton() const { return m_autoRescaleButton; }
    // Says what is missing when the diagram cannot show every point (no group, no selections, no
    // channels or normalisation values for elements of the list); hidden when nothing is missing.
    QLabel* noticeLabel() const { return m_notice; }
    QSharedPointer<Selection> pickedSelection() const { return m_pickedSelection; }
    QSharedPointer<SelectionGroup> currentGroup() const { return m_currentGroup; }
    QCPGraph* graphFor(const QSharedPointer<Selection>& selection) const { return m_graphs.value(selection); }
    int graphCount() const { return m_graphs.size(); }
    bool showGroup() const { return m_showGroup; }

private:
    void buildPlot();
    void connectToData(class DataManager* data);
    // Everything that belongs to the session being replaced.
    void forgetSession();
    void pickPlottable(int index);
    void setNotice(const QStringList& lines);
    // The selections of the diagram in column order: the group's order, then any other.
    QList<QSharedPointer<Selection>> plottedSelections() const;

    OstrelCustomPlot* m_plot = nullptr;
    QComboBox* m_elementListChooser = nullptr;
    QComboBox* m_normSetChooser = nullptr;
    QToolButton* m_elementSetupButton = nullptr;
    QToolButton* m_normSetupButton = nullptr;
    QToolButton* m_autoRescaleButton = nullptr;
    QLineEdit* m_commentEdit = nullptr;
    QLabel* m_notice = nullptr;
    QSharedPointer<SelectionGroup> m_currentGroup;
    QSharedPointer<Selection> m_activeSelection;
    QSharedPointer<Selection> m_pickedSelection;
    bool m_showGroup = true;
    QHash<QSharedPointer<Selection>, QCPGraph*> m_graphs;
    uitool::SessionFollower* m_follower = nullptr;
};
