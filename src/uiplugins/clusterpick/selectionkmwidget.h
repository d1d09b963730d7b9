#pragma once

#include <QWidget>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QListView;
class QSpinBox;
class QStringListModel;

// "K-Means Clustering": splits the selections of the chosen groups into k new sample groups
// (root_1 … root_k, marked "Source" = "KMeans") by their results for the chosen channels; "Clear
// cluster groups" removes every group so marked.
class SelectionKMWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SelectionKMWidget(QWidget* parent = nullptr);

    void calculate();
    void clearClusterGroups();

private:
    void warn(const QString& text);

    QListView* m_channels = nullptr;
    QListView* m_groups = nullptr;
    QStringListModel* m_channelModel = nullptr;
    QStringListModel* m_groupModel = nullptr;
    QSpinBox* m_clusters = nullptr;
    QSpinBox* m_iterations = nullptr;
    QComboBox* m_seedMode = nullptr;
    QLineEdit* m_root = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
